/*
 * Puts a CSProject through its activity counting, clearing, destruction and archive reading and
 * writing, first alone and then inside the main window. Time comes from a fake clock that stands
 * still until a test advances it, so an input stamp can be compared for exact equality with the
 * present. NoteInput or an event in the window sets m_LastInput, and OnTimeTick measures the idle
 * time from there. Devices and libraries that count their destructors show when the project lets
 * go of what it owns.
 */
#include "app/panes/framepanes.h"
#include "app/project/frameproject.h"
#include "app/project/sproject.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "library/cslibrarymanager.h"
#include "platform/clock.h"
#include "app/log/statusview.h"
#include "project/childview.h"

#include <QBuffer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CountingOwner : public ISProjectOwner {
public:
  void UpdateTitle() override { ++titles; }
  int titles = 0;
};

// Devices and libraries that count their deletions.
class CountedDevice : public CSDevice {
public:
  // The object holds a reference to the caller's counter and writes to it while dying, so the
  // counter must outlive the project that owns the object. The tests declare the counters before
  // the project for that reason.
  explicit CountedDevice(int& deaths) : m_deaths(deaths) {}
  ~CountedDevice() override { ++m_deaths; }

private:
  int& m_deaths;
};

class CountedLibrary : public CSLibraryManager {
public:
  explicit CountedLibrary(int& deaths) : m_deaths(deaths) {}
  ~CountedLibrary() override { ++m_deaths; }

private:
  int& m_deaths;
};

class ClockTest : public ::testing::Test {
protected:
  // The fake clock is installed here in the base class, before the members of a derived fixture
  // are built, so a window made there already starts on fake time. Teardown runs the other way:
  // the window goes first, then the clock is taken out.
  ClockTest() { qxms::SetClock(&clock); }
  ~ClockTest() override { qxms::SetClock(nullptr); }
  qxms::FakeClock clock;
};

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kDay = 24 * 60 * kMinute;

// Expects an active tick while the idle time, with whole days taken off, is below two minutes:
// 119,999 ms counts and 120,000 ms does not. A day and a minute leaves 60,000 ms and counts, a day
// and three minutes leaves 180,000 ms and does not. A clock set back gives a negative idle time,
// which counts as active.
TEST_F(ClockTest, ActiveTicksFollowTheIdleTimeOfDay) {
  struct {
    const char* name;
    qint64 idleMs;
    int active;
  } cases[] = {
      {"input in the last minute", 59 * 1000, 1},
      {"just under two minutes", 2 * kMinute - 1, 1},
      {"two minutes", 2 * kMinute, 0},
      {"five idle minutes", 5 * kMinute, 0},
      {"a day and a minute", kDay + kMinute, 1},
      {"a day and three minutes", kDay + 3 * kMinute, 0},
      {"clock set back", -10 * kMinute, 1},
      {"clock set back a day", -kDay - 5 * kMinute, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingOwner owner;
    CSProject project;
    project.m_pOwner = &owner;
    // The clock is never reset between rows, so each row stamps a new project at the present time
    // and measures its idle time from there.
    project.NoteInput();
    clock.Advance(c.idleMs);
    project.OnTimeTick();
    EXPECT_EQ(project.m_nTickCount, 1);
    EXPECT_EQ(project.m_nActiveTickCount, c.active);
    EXPECT_EQ(owner.titles, 1) << "each tick sets the title";
  }
}

// The ticks come 1, 2 and 3 minutes after construction. Only the first is below the limit, since
// exactly two minutes is already idle. After NoteInput a tick one minute later counts again, which
// makes two.
TEST_F(ClockTest, TheFirstInputTimeIsTheConstructionTime) {
  CSProject project;
  EXPECT_EQ(project.m_LastInput, clock.LocalNow().toUTC());
  for (int i = 0; i < 3; ++i) {
    clock.Advance(kMinute);
    project.OnTimeTick();  // no owner: only the counts
  }
  EXPECT_EQ(project.m_nTickCount, 3);
  EXPECT_EQ(project.m_nActiveTickCount, 1) << "only the first tick lies within two minutes";
  project.NoteInput();
  clock.Advance(kMinute);
  project.OnTimeTick();
  EXPECT_EQ(project.m_nActiveTickCount, 2);
}

TEST(SProject, ClearKeepsTheNameAndReleasesTheContent) {
  int deviceDeaths = 0, libraryDeaths = 0;
  CSProject project;
  for (int i = 0; i < 3; ++i)
    project.m_Devices.push_back(std::make_unique<CountedDevice>(deviceDeaths));
  // Slot 1 stays null between two filled slots, so Clear has to pass over an empty slot and still
  // release the one after it.
  project.m_pLibraries[0] = std::make_unique<CountedLibrary>(libraryDeaths);
  project.m_pLibraries[2] = std::make_unique<CountedLibrary>(libraryDeaths);
  project.m_TextLists[1] << "a" << "b";
  project.m_strTextA = "text";
  project.m_strTextB = "eight";
  project.m_nValueB = project.m_nValueD = project.m_nValueE = 7;
  project.m_nValueA = project.m_nValueC = 9;
  project.m_nTickCount = 5;
  project.m_nActiveTickCount = 4;
  // Moved 30 seconds away from the construction time, so that a Clear that stamped the present
  // would be noticed.
  const QDateTime lastInput = project.m_LastInput.addSecs(-30);
  project.m_LastInput = lastInput;

  project.Clear();
  EXPECT_EQ(deviceDeaths, 3);
  EXPECT_EQ(libraryDeaths, 2);
  EXPECT_TRUE(project.m_Devices.empty());
  for (const auto& library : project.m_pLibraries)
    EXPECT_EQ(library, nullptr);
  for (const QStringList& list : project.m_TextLists)
    EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(project.m_strName, QStringLiteral("New CS Project"));
  EXPECT_EQ(project.m_LastInput, lastInput);
  EXPECT_TRUE(project.m_strTextA.isEmpty());
  EXPECT_TRUE(project.m_strTextB.isEmpty());
  for (int value : {project.m_nValueB, project.m_nValueD, project.m_nValueE, project.m_nTickCount,
                    project.m_nActiveTickCount})
    EXPECT_EQ(value, 0);
  EXPECT_EQ(project.m_nValueA, 9) << "Clear leaves the others";
  EXPECT_EQ(project.m_nValueC, 9);
}

TEST(SProject, DestructionReleasesWhatClearWould) {
  int deviceDeaths = 0, libraryDeaths = 0;
  {
    // The inner scope ends the project's life without a call to Clear, while the counters live on
    // to be read.
    CSProject project;
    project.m_Devices.push_back(std::make_unique<CountedDevice>(deviceDeaths));
    project.m_pLibraries[1] = std::make_unique<CountedLibrary>(libraryDeaths);
  }
  EXPECT_EQ(deviceDeaths, 1);
  EXPECT_EQ(libraryDeaths, 1);
}

TEST(SProject, SerializeWritesTheNameAndTheDeviceCount) {
  // The marker ff fe ff announces UTF-16 text, 0e is its length of 14 characters, the 28 bytes
  // after it are the name in little-endian order, and the last four bytes are the device count 3.
  const QByteArray golden = QByteArray::fromHex(
      "fffeff0e"
      "4e0065007700200043005300200050007200"
      "6f006a00650063007400"
      "03000000");
  int deaths = 0;
  CSProject project;
  for (int i = 0; i < 3; ++i)
    project.m_Devices.push_back(std::make_unique<CountedDevice>(deaths));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(project.Serialize(out, true));
  EXPECT_EQ(out.data().toHex(), golden.toHex());

  CSProject loaded;
  // A name other than the stored one, so that the comparison after loading proves the name was
  // read.
  loaded.m_strName = "Other";
  QBuffer in;
  in.setData(golden);
  in.open(QIODevice::ReadOnly);
  ASSERT_TRUE(loaded.Serialize(in, false));
  EXPECT_EQ(loaded.m_strName, QStringLiteral("New CS Project"));
  EXPECT_TRUE(loaded.m_Devices.empty()) << "the devices themselves are not stored";
  EXPECT_TRUE(in.atEnd());
}

TEST(SProject, ArchiveStringsReadBothFormsAndRefuseShortData) {
  const QString long300(300, QChar(0x263A));
  const QByteArray wideLong = ArchiveWideString(long300);
  // A length of 300 does not fit the single length byte, so that byte is ff and a 16-bit length
  // follows: 300 is 0x012c, stored as 2c 01.
  EXPECT_EQ(wideLong.left(6).toHex(), QByteArray("fffeffff2c01"));
  struct {
    const char* name;
    QByteArray bytes;
    bool ok;
    QString text;
  } cases[] = {
      {"8-bit", QByteArray::fromHex("03") + "Caf\xe9", true, QString()},  // 3 of 4 bytes read
      {"8-bit Latin-1", QByteArray::fromHex("02") + "\xe9\xff", true, QString::fromLatin1("\xe9\xff")},
      {"wide, long", wideLong, true, long300},
      {"empty wide", QByteArray::fromHex("fffe ff00"), true, QString()},
      {"no bytes", QByteArray(), false, QString()},
      {"cut in the marker", QByteArray::fromHex("ff fe"), false, QString()},
      {"length beyond the data", QByteArray::fromHex("fffeff05") + QByteArray(4, 'a'), false, QString()},
      {"huge 32-bit length", QByteArray::fromHex("ffffff ffffff7f") + "abc", false, QString()},
  };
  cases[0].text = "Caf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer in;
    in.setData(c.bytes);
    in.open(QIODevice::ReadOnly);
    // A failed read must leave the caller's string as it was, and this text makes a partial write
    // visible. The row with a length of 5 needs 10 bytes but has 4, and the huge length claims
    // 0x7fffffff characters with 3 bytes behind it.
    QString text = "unchanged";
    EXPECT_EQ(ReadArchiveString(in, text), c.ok);
    EXPECT_EQ(text, c.ok ? c.text : QStringLiteral("unchanged"));
  }

  // A project read from short bytes keeps its name.
  CSProject project;
  QBuffer in;
  // The name is complete but only two of the count's four bytes follow, so Serialize fails after
  // it has read a good name. That name must not reach the project.
  in.setData(ArchiveWideString("Renamed") + QByteArray::fromHex("0300"));
  in.open(QIODevice::ReadOnly);
  EXPECT_FALSE(project.Serialize(in, false));
  EXPECT_EQ(project.m_strName, QStringLiteral("New CS Project"));
}

// --- the main window stamps the user's input

class FrameClockTest : public ClockTest {
protected:
  FrameClockTest() {
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(frame.Create());
    frame.Window().show();
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
  }
  // Ten minutes pass, so the previous stamp no longer equals the present and Stamped turns true
  // only through a new input.
  void Idle() { clock.Advance(10 * kMinute); }
  bool Stamped() const { return frame.Project().m_pProject->m_LastInput == clock.LocalNow().toUTC(); }

  TempHome home;
  CTestWindow frame;
};

TEST_F(FrameClockTest, PressesKeysAndMenusInTheWindowResetTheReference) {
  // Mouse events of a QPlainTextEdit arrive at its viewport, not at the edit itself.
  QWidget* pane = frame.Panes().m_pStatusView->LogEdit()->viewport();
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    Idle();
    QTest::mousePress(pane, button, {}, QPoint(5, 5));
    EXPECT_TRUE(Stamped()) << button;
    QTest::mouseRelease(pane, button, {}, QPoint(5, 5));
  }
  Idle();
  QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_TRUE(Stamped()) << "double click";

  Idle();
  QTest::keyClick(frame.View(), Qt::Key_A);
  EXPECT_TRUE(Stamped()) << "key";

  Idle();
  QTest::mouseMove(pane, QPoint(8, 8));
  EXPECT_FALSE(Stamped()) << "a move is no input";

  QMenu menu(&frame.Window());
  QAction* item = menu.addAction("Item");
  menu.popup(frame.Window().mapToGlobal(QPoint(20, 20)));
  // The clock moves on after the menu has opened, so only the highlighting can account for the
  // stamp.
  Idle();
  menu.setActiveAction(item);
  EXPECT_TRUE(Stamped()) << "highlighted menu item";
  menu.close();

  // Elsewhere in the program the clock runs on.
  QWidget other;
  other.show();
  Idle();
  QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::keyClick(&other, Qt::Key_B);
  EXPECT_FALSE(Stamped());

  // The last stamp is the highlighted menu item, ten minutes back, so this tick is beyond the two
  // minutes and adds no active one.
  frame.Project().m_pProject->OnTimeTick();
  EXPECT_EQ(frame.Project().m_pProject->m_nActiveTickCount, 0);
}

}  // namespace
