/*
 * Exercises the main window, the application object around it and the about box with real objects,
 * faking only the network, the prompts and the clock. Most window tests build a CMainFrame, call
 * Create() and then read the state of the parts it exposes, such as Scan(), Log(), Project() and
 * Canvas(). What construction alone sets is checked apart from what Create() adds, because the
 * project path, the window's identity and the ready flags come with the second step. The command
 * line, the folder strings, the clock and g_hMainWnd are process-wide, so the tests depend on
 * their being put back or formed anew by the next window.
 */
#include "app/view/aboutdlg.h"
#include "app/mainfrm.h"
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/devices/devicelinks.h"
#include "app/docking/framedocking.h"
#include "app/settings/framesettings.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/project/frameproject.h"
#include "app/ribbon/framebars.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/view/viewcommands.h"
#include "network/ipcommandengine.h"
#include "app/log/messagepane.h"
#include "app/qxtool.h"
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/appglobals.h"
#include "platform/clock.h"
#include "platform/socket.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The frame takes this object over by unique_ptr. A test that wants to look at it afterwards keeps
// a raw pointer, good only while the frame lives, or a copy of closes.
class FakeNetwork : public IFrameNetwork {
public:
  explicit FakeNetwork(QStringList addresses, bool ok = true)
      : addresses(std::move(addresses)), ok(ok) {}
  void SetNotifyWindow(qxms::IMessagePoster* p) override { poster = p; }
  // The list is handed over even when ok is false, so the failing case has to be built with an
  // empty list as well.
  bool GetLocalAddresses(QStringList& out) override {
    out = addresses;
    return ok;
  }
  void CloseSockets() override { ++*closes; }

  QStringList addresses;
  bool ok;
  qxms::IMessagePoster* poster = nullptr;
  // Shared rather than a plain int because the count is read after the frame, and this fake with
  // it, has been destroyed.
  std::shared_ptr<int> closes = std::make_shared<int>(0);
};

class MainFrameTest : public ::testing::Test {
protected:
  // The command line is global and decides which project a window opens with. Clearing it here
  // also covers a test that stopped early at an ASSERT, so a path set there cannot reach the next
  // window.
  ~MainFrameTest() override { g_strCommandLine.clear(); }
  // As a fixture member it exists before a test body builds its window and goes only after that
  // window is destroyed.
  TempHome home;
};

TEST_F(MainFrameTest, ConstructionSetsTheDefaults) {
  // No Create() here: the values below are what the constructor leaves, for instance m_bFrameReady
  // at 0, which Create() turns to 1.
  CMainFrame f;
  struct { const char* name; int value; int expected; } ints[] = {
      {"m_bLanControl", f.Scan().m_bLanControl, 1},
      {"m_nDeviceFilter", f.ViewCommands().m_nDeviceFilter, 65535},
      {"m_bDetailLog", f.Log().m_bDetailLog, 0},
      {"m_bFirmwareControls", f.m_bFirmwareControls, 0},
      {"SelectedTx", f.IPEngine().SelectedTx, -1},
      {"SelectedRx", f.IPEngine().SelectedRx, -1},
      {"TxReadMask", f.IPEngine().TxReadMask, 0},
      {"RxReadMask", f.IPEngine().RxReadMask, 0},
      {"m_nOffice2007Scheme", f.Docking().m_nOffice2007Scheme, 2789},
      {"m_nZoom", f.Bars().m_nZoom, 100},
      {"m_bFitToWindow", f.Bars().m_bFitToWindow, 0},
      {"m_bSampleCheck[0]", f.ViewCommands().m_bSampleCheck[0], 1},
      {"m_bSampleCheck[1]", f.ViewCommands().m_bSampleCheck[1], 0},
      {"m_bSampleCheck[2]", f.ViewCommands().m_bSampleCheck[2], 0},
      {"m_nSampleRadio", f.ViewCommands().m_nSampleRadio, 1},
      {"m_nDevicesViewMode", f.ViewCommands().m_nDevicesViewMode, 0},
      {"m_bFrameReady", f.m_bFrameReady, 0},
      {"m_bLimitsRelease", f.m_bLimitsRelease, 0},
      {"m_bEmulation", f.Designer().m_bEmulation, 0},
      {"m_nEditMode", f.Designer().m_nEditMode, 0},
      {"undo limit", f.Designer().m_UndoHistory.Limit(), 64},
  };
  // One loop with EXPECT, not ASSERT, so a single run reports each default that differs, with its
  // name.
  for (const auto& c : ints)
    EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_EQ(f.Selection().m_pSelectedPort, nullptr);
  EXPECT_EQ(f.Selection().m_pSelectedDevice, nullptr);
  EXPECT_EQ(f.Selection().m_pCanvasDevice, nullptr);
  EXPECT_EQ(f.Panes().GetCanvasObject(), nullptr);
  EXPECT_TRUE(f.Project().m_strProjectPath.isEmpty());
  EXPECT_TRUE(f.Log().m_StatusLog.Text().isEmpty());
  EXPECT_TRUE(f.Canvas().IsCanvasOwner());
  ASSERT_NE(f.Project().m_pProject, nullptr);
  EXPECT_EQ(f.Project().m_pProject->m_strName, QStringLiteral("New CS Project"));
  // The project keeps its owner as an interface pointer. The cast picks that base of the project
  // part, whose address may differ from the object's own.
  EXPECT_EQ(f.Project().m_pProject->m_pOwner, static_cast<ISProjectOwner*>(&f.Project()));
}

TEST_F(MainFrameTest, CanvasMessagesCarryTheApplicationsName) {
  FakePrompts prompts;
  CMainFrame f;
  // Needs no Create(): the message goes out through the prompts, which the fake collects instead
  // of opening a box that would wait for a click.
  f.Canvas().ShowCanvasMessage(QStringLiteral("Snapshot"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].caption, QStringLiteral("Varnak Corvane"));
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Snapshot"));
}

TEST_F(MainFrameTest, TwoBuiltInSwitchersComeFirst) {
  CMainFrame f;
  // ASSERT, because the two lines after it index the list. The constructor has already filled it,
  // and the order counts: kind 40 at index 0, kind 39 at index 1.
  ASSERT_EQ(f.DeviceLinks().m_SwitcherDevices.size(), 2u);
  const CSDevice& first = *f.DeviceLinks().m_SwitcherDevices[0];
  const CSDevice& second = *f.DeviceLinks().m_SwitcherDevices[1];
  EXPECT_EQ(first.m_nKind, 40);
  EXPECT_EQ(first.m_strModel, QStringLiteral("IP-Switcher"));
  EXPECT_EQ(second.m_nKind, 39);
  EXPECT_EQ(second.m_strModel, QStringLiteral("NV540-Switcher"));
  for (const auto& d : f.DeviceLinks().m_SwitcherDevices) {
    EXPECT_EQ(d->m_pOwner, static_cast<IDeviceHost*>(&f.DeviceLinks()));
    EXPECT_EQ(d->m_bLinked, 1);
  }
  EXPECT_TRUE(f.DeviceLinks().m_FoundDevices.empty());
  EXPECT_TRUE(f.DeviceLinks().m_DiscoveredDevices.empty());
}

TEST_F(MainFrameTest, FolderTexts) {
  // The folder is given without a closing slash and every text formed from it ends in one. Until a
  // project is named, the project folder is the program folder, and the project's resource and
  // pack folders are both its res/.
  InitFolderGlobals(QStringLiteral("/opt/tools"));
  EXPECT_EQ(g_strAppFolder, QStringLiteral("/opt/tools/"));
  EXPECT_EQ(g_strResFolder, QStringLiteral("/opt/tools/res/"));
  EXPECT_EQ(g_strSwitchersFolder, QStringLiteral("/opt/tools/Switchers/"));
  EXPECT_EQ(g_strPresetsFolder, QStringLiteral("/opt/tools/Presets/"));
  EXPECT_EQ(g_strProjectFolder, QStringLiteral("/opt/tools/"));
  EXPECT_EQ(g_strProjectResFolder, QStringLiteral("/opt/tools/res/"));
  EXPECT_EQ(g_strPackFolder, QStringLiteral("/opt/tools/res/"));

  // The main window forms them from the program folder; the project name waits for Create().
  CMainFrame f;
  // Building the window replaced the "/opt/tools" texts set above, so construction by itself
  // resets these globals.
  EXPECT_EQ(g_strAppFolder, home.Path());
  EXPECT_EQ(g_strSwitchersFolder, home.Path() + "Switchers/");
  EXPECT_TRUE(g_strProjectName.isEmpty());
}

TEST_F(MainFrameTest, CreateBuildsTheWindowAndItsIdentity) {
  auto network = std::make_unique<FakeNetwork>(QStringList{"192.168.1.20", "127.0.0.1"});
  // Taken before the move below empties the unique_ptr; valid only inside the block in which the
  // frame lives.
  FakeNetwork* net = network.get();
  auto closes = net->closes;
  {
    CMainFrame f(std::move(network));
    ASSERT_TRUE(f.Create());
    EXPECT_EQ(f.m_bFrameReady, 1);
    EXPECT_EQ(f.m_bLimitsRelease, 1);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly Management Software  v.1.1.0"));
    EXPECT_EQ(f.size(), QSize(1400, 800));
    EXPECT_EQ(f.Settings().IniPath(), home.Path() + "QXMS.ini");

    // Every network object posts to this window, and so does anyone holding g_hMainWnd.
    EXPECT_EQ(net->poster, f.DeviceLinks().MessagePoster());
    EXPECT_EQ(g_hMainWnd, f.DeviceLinks().MessagePoster());
    EXPECT_EQ(f.Scan().m_LocalAddresses, (QStringList{"192.168.1.20", "127.0.0.1"}));
    // The first address listed becomes the window's own; the loopback address after it is listed
    // but not used for the identity.
    EXPECT_EQ(f.Scan().m_NetIdentity.m_strOwnIP, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(f.Scan().m_NetIdentity.m_Header[8], 192);
    EXPECT_EQ(f.Scan().m_NetIdentity.m_Header[11], 20);
    // The first three octets with the dot kept, so a host number can be appended directly.
    EXPECT_EQ(f.Scan().m_NetIdentity.m_strSubnetPrefix, QStringLiteral("192.168.1."));

    // The eight panes with their captions.
    QStringList captions;
    // Captions are gathered in id order, so the one comparison below ties each caption to its id:
    // 130 is "Devices" and 134, the fifth, is "Status".
    for (int id = 130; id <= 137; ++id) {
      QDockWidget* pane = f.m_Panes.FindPane(id);
      ASSERT_NE(pane, nullptr) << id;
      captions << pane->windowTitle();
    }
    EXPECT_EQ(captions, (QStringList{"Devices", "IP System", "IP Receivers", "IP Transmitters",
                                     "Status", "Properties", "Auto Configurator", "Tool 8"}));
    // The Status pane's view comes with its first showing.
    EXPECT_NE(f.m_Panes.FindPane(134)->Content(), f.Panes().m_pStatusView);
    f.m_Panes.ShowPane(134, true);
    EXPECT_EQ(f.m_Panes.FindPane(134)->Content(), f.Panes().m_pStatusView);

    // The status bar's indicators.
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
      // Found by object name, so each label must carry its text as its name too.
      auto* label = f.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
      ASSERT_NE(label, nullptr) << name;
      EXPECT_EQ(label->text(), QString::fromLatin1(name));
    }

    // Without a command-line path the project is the program folder's "NewProject.qsp".
    EXPECT_EQ(f.Project().m_strProjectPath, home.Path() + "NewProject.qsp");
    EXPECT_EQ(f.Project().m_strModulePath, home.Path() + "NewModule.mod");
    EXPECT_EQ(g_strProjectName, QStringLiteral("NewProject.qsp"));
    EXPECT_EQ(g_strProjectFolder, home.Path());
    // The resource folder is the project file's name without its extension plus "_res/":
    // NewProject.qsp gives NewProject_res/. The pack folder moves there with it, away from the
    // program's res/.
    EXPECT_EQ(g_strProjectResFolder, home.Path() + "NewProject_res/");
    EXPECT_EQ(g_strPackFolder, g_strProjectResFolder);
  }
  // Read after the block, because the closing is part of the window's destruction. It must happen
  // exactly once, and g_hMainWnd must be null by then so that nothing posts to a window that is
  // gone.
  EXPECT_EQ(*closes, 1);
  EXPECT_EQ(g_hMainWnd, nullptr);
}

TEST_F(MainFrameTest, WithoutAddressesTheHeaderCarriesZeros) {
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}, false));
  ASSERT_TRUE(f.Create());
  EXPECT_TRUE(f.Scan().m_NetIdentity.m_strOwnIP.isEmpty());
  // The prefix keeps its form of three octets and a closing dot even with no address, so text
  // built on it stays well formed.
  EXPECT_EQ(f.Scan().m_NetIdentity.m_strSubnetPrefix, QStringLiteral("0.0.0."));
  for (int i = 8; i < 12; ++i)
    EXPECT_EQ(f.Scan().m_NetIdentity.m_Header[i], 0) << i;
  // Bytes 12 and 13 lie just past the address and show that the header is still filled in when no
  // address was found.
  EXPECT_EQ(f.Scan().m_NetIdentity.m_Header[12], 0x23);
  EXPECT_EQ(f.Scan().m_NetIdentity.m_Header[13], 0x2A);
}

// What the program runs with: the host's interfaces, the loopback address last (the test
// namespace has no other).
TEST_F(MainFrameTest, WithoutANetworkGivenTheWindowTakesTheHostsInterfaces) {
  // The expected list is asked from the host itself, so the test holds on a machine with any
  // number of interfaces, as long as the loopback address comes last.
  QStringList listed;
  ASSERT_TRUE(CHostInterfaces().GetLocalAddresses(listed));
  ASSERT_FALSE(listed.isEmpty());
  EXPECT_EQ(listed.last(), QStringLiteral("127.0.0.1"));
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.Scan().m_LocalAddresses, listed);
  EXPECT_EQ(f.Scan().m_NetIdentity.m_strOwnIP, listed.first());
}

TEST_F(MainFrameTest, CommandLineNamesTheProject) {
  // Set before the window is built, since opening it picks the project from these arguments. The
  // .qsp is taken although the .mod stands before it, and neither file has to exist.
  g_strCommandLine = QStringList{"/opt/qxms/qxms", "/p/m.mod", "/srv/rooms/hall.qsp"};
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.Project().m_strProjectPath, QStringLiteral("/srv/rooms/hall.qsp"));
  EXPECT_EQ(g_strProjectName, QStringLiteral("hall.qsp"));
  EXPECT_EQ(g_strProjectFolder, QStringLiteral("/srv/rooms/"));
  EXPECT_EQ(g_strProjectResFolder, QStringLiteral("/srv/rooms/hall_res/"));
  // Nothing is loaded: the module path stays in the program folder.
  EXPECT_EQ(f.Project().m_strModulePath, home.Path() + "NewModule.mod");
}

// Records which handler ran, with what, on which thread.
class RecordingFrame : public CMainFrame {
public:
  RecordingFrame() : CMainFrame(std::make_unique<FakeNetwork>(QStringList{})) {}
  struct Call { unsigned message; uintptr_t w; intptr_t l; QThread* thread; };
  std::vector<Call> calls;
  // The vector has no lock: the handlers are expected on the UI thread alone, even though the
  // messages are posted from other threads.
  int Record(unsigned m, uintptr_t w, intptr_t l) {
    calls.push_back({m, w, l, QThread::currentThread()});
    return 1;
  }
  // Each override records its own fixed number, not one taken from the message. A message that
  // reached the wrong handler therefore shows up as a number that does not fit its w and l.
  int OnControllerData(uintptr_t w, intptr_t l) override { return Record(6300, w, l); }
  int OnControllerClosed(uintptr_t w, intptr_t l) override { return Record(6302, w, l); }
  int OnIPCommandData(uintptr_t w, intptr_t l) override { return Record(6303, w, l); }
  int OnIPCommandError(uintptr_t w, intptr_t l) override { return Record(6304, w, l); }
  int OnDiscoveryData(uintptr_t w, intptr_t l) override { return Record(6306, w, l); }
  int OnDiscoveryError(uintptr_t w, intptr_t l) override { return Record(6307, w, l); }
  int OnCommData(uintptr_t w, intptr_t l) override { return Record(6308, w, l); }
  int OnBootloaderDone(uintptr_t w, intptr_t l) override { return Record(6309, w, l); }
  int OnPreviewImage(uintptr_t w, intptr_t l) override { return Record(6310, w, l); }
};

TEST_F(MainFrameTest, PostedMessagesReachTheirHandlersOnTheUiThread) {
  RecordingFrame f;
  ASSERT_TRUE(f.Create());
  // Kept in ascending order, because the sorted record is compared with it directly at the end.
  const unsigned messages[] = {6300, 6302, 6303, 6304, 6306, 6307, 6308, 6309, 6310};
  std::vector<std::thread> workers;
  for (unsigned m : messages)
    workers.emplace_back([&, m] { g_hMainWnd.load()->PostMessage(m, m - 6000, -static_cast<intptr_t>(m)); });
  // Joined before any event is delivered, so that all nine messages are in the queue when
  // sendPostedEvents runs.
  for (auto& w : workers)
    w.join();
  f.DeviceLinks().MessagePoster()->PostMessage(6305, 1, 1);  // no handler: consumed quietly
  // Delivers what is queued for the frame here and now, on the test's thread; no handler result is
  // looked at before this.
  QCoreApplication::sendPostedEvents(&f);

  ASSERT_EQ(f.calls.size(), std::size(messages));
  std::vector<unsigned> seen;
  for (const auto& c : f.calls) {
    EXPECT_EQ(c.thread, QApplication::instance()->thread());
    // Both arguments follow from the number: 6303 is posted with w 303 and l -6303. The negative l
    // also shows that the sign survives the trip.
    EXPECT_EQ(c.w, c.message - 6000);
    EXPECT_EQ(c.l, -static_cast<intptr_t>(c.message));
    seen.push_back(c.message);
  }
  // The threads post in no fixed order, so the record is sorted before it is compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), std::begin(messages)));
}

TEST_F(MainFrameTest, StatusLogReachesTheStatusPaneAndStatusTxt) {
  qxms::FakeClock clock(QDateTime(QDate(2024, 1, 7), QTime(9, 5, 7)));
  qxms::SetClock(&clock);
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  IDeviceHost& host = f.DeviceLinks();
  EXPECT_EQ(host.FormatTimeStamp(), QStringLiteral("09:05:07    "));
  f.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
  // With nothing logged yet the pane shows a greeting, which the first logged line replaces
  // instead of following.
  EXPECT_EQ(f.Panes().m_pStatusView->LogEdit()->toPlainText(), QStringLiteral("QX Tool Started!"));
  host.AddStatusLineTimed(QStringLiteral("TX USB << ReadAV\r\n"));
  QCoreApplication::sendPostedEvents();  // the pane takes a pass's lines at once
  // The edit's plain text ends its lines with \n, while the log and the saved file keep \r\n.
  EXPECT_EQ(f.Panes().m_pStatusView->LogEdit()->toPlainText(), QStringLiteral("09:05:07    TX USB << ReadAV\n"));

  // Saving writes the log out and then empties it, so a second save holds only what came later.
  f.Panes().m_pStatusView->OnStatusCommand(CStatusView::ID_SAVE_STATUS);
  QFile saved(home.Path() + "status.txt");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("09:05:07    TX USB << ReadAV\r\n"));
  EXPECT_TRUE(f.Log().m_StatusLog.Text().isEmpty());

  // Save Status into a folder that cannot be written keeps the log.
  host.AddStatusLine(QStringLiteral("more\r\n"));
  // status.txt is a file by now, so a path that uses it as a folder cannot be opened, whatever
  // rights the test runs with.
  g_strAppFolder = home.Path() + "status.txt/";
  EXPECT_FALSE(f.SaveStatusLog());
  EXPECT_TRUE(f.Log().m_StatusLog.Text().startsWith(QStringLiteral("more\r\n")));
  // The clock is a local of this test and was installed by address, so it is taken out before it
  // goes out of scope.
  qxms::SetClock(nullptr);

  EXPECT_EQ(host.TrafficLogLevel(), 0);
  f.Log().m_bDetailLog = 1;
  EXPECT_EQ(host.TrafficLogLevel(), 1);
}

// The status bar shows the newest entry of what was logged at once: an entry of several lines
// (a unit's text after its stamped line) whole on one line, never its last line alone; lines
// logged together (a scan's clash lines) their last.
TEST_F(MainFrameTest, TheStatusBarShowsTheNewestEntryWhole) {
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  IDeviceHost& host = f.DeviceLinks();
  // A line starting with a time opens an entry and lines without one belong to the entry before.
  // In the third case 09:05:08 opens the newest, and "  next line" joins it. Line ends and runs of
  // spaces shrink to one space, so the four after the stamp become one. Text with no stamp at all,
  // as in the last case, is one entry.
  const struct {
    const char* logged;
    const char* shown;
  } cases[] = {
      {"09:05:07    RX USB >>Input 01's Name : Hall\r\nInput 02's Name : Lobby\r\n\r\n",
       "09:05:07 RX USB >>Input 01's Name : Hall Input 02's Name : Lobby"},
      {"09:05:07    Clash: 10.0.0.7 one\r\n09:05:07    Clash: 10.0.0.7 two\r\n", "09:05:07 Clash: 10.0.0.7 two"},
      {"09:05:07    first\r\n09:05:08    second, its own\r\n  next line\r\n", "09:05:08 second, its own next line"},
      {"Read failed:\r\n  2 requests\r\n", "Read failed: 2 requests"},
  };
  for (const auto& c : cases) {
    host.AddStatusLine(QString::fromLatin1(c.logged));
    EXPECT_EQ(f.Log().MessagePane()->Line(), QString::fromLatin1(c.shown)) << c.logged;
  }
  // A line the window stamps shows with its time, as the log has it.
  qxms::FakeClock clock{QDateTime(QDate(2024, 1, 7), QTime(9, 5, 9))};
  // Installed only now, since the cases above bring their own times in the text.
  qxms::SetClock(&clock);
  host.AddStatusLineTimed(QStringLiteral("Snapshot saved: \"a.png\""));
  EXPECT_EQ(f.Log().MessagePane()->Line(), QStringLiteral("09:05:09 Snapshot saved: \"a.png\""));
  // The text was logged without a line end and the log has one. The line logged with its own \r\n
  // in the status.txt test was saved with just that one, so an end is added only where it is
  // lacking.
  EXPECT_TRUE(f.Log().m_StatusLog.Text().endsWith(QStringLiteral("09:05:09    Snapshot saved: \"a.png\"\r\n")));
  qxms::SetClock(nullptr);
}

TEST_F(MainFrameTest, ProjectClockTickRefreshesTheTitle) {
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  // Emptied first, so the title found after the tick can only have been written by it.
  f.setWindowTitle(QString());
  clock.Advance(60 * 1000);
  f.Project().m_pProject->OnTimeTick();  // within two minutes of the last input
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly Management Software  v.1.1.0"));
  clock.Advance(5 * 60 * 1000);
  // The idle time is now 1 + 5 = 6 minutes, over the two-minute limit: the tick still raises
  // m_nTickCount to 2, but m_nActiveTickCount stays at 1.
  f.Project().m_pProject->OnTimeTick();  // idle for six minutes
  EXPECT_EQ(f.Project().m_pProject->m_nTickCount, 2);
  EXPECT_EQ(f.Project().m_pProject->m_nActiveTickCount, 1);
  qxms::SetClock(nullptr);
}

TEST_F(MainFrameTest, TheCanvasRunsTheProjectClockAndReportsItsZoom) {
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  ASSERT_NE(f.View(), nullptr);
  EXPECT_EQ(f.centralWidget(), f.View());
  EXPECT_EQ(f.View()->MainFrame(), static_cast<ICanvasHost*>(&f.Canvas()));
  EXPECT_TRUE(f.View()->Timers().IsClockTimerRunning());
  // The timer's tick is called by its id, so the test need not wait for the real interval.
  f.View()->Timers().Tick(CTimerService::kClockTimerId);
  EXPECT_EQ(f.Project().m_pProject->m_nTickCount, 1);

  // Fit to window passes its zoom up without sending it back.
  f.View()->RenderCanvas(514, 772);
  // The page shows at 100 in a client area of 1028 by 772. Here the width is 514, half of that, at
  // full height, so the width sets the zoom: 50.
  EXPECT_EQ(f.Bars().m_nZoom, 50);
  f.Canvas().SetZoom(80, true);
  EXPECT_EQ(f.View()->Zoom(), 80);
  // The second argument says whether the view is told. With true the view went to 80; with false
  // it stays there, which is what keeps a zoom reported by the view from being sent back to it.
  f.Canvas().SetZoom(90, false);
  EXPECT_EQ(f.View()->Zoom(), 80);
}

// What the devices change on the panel (a title, a route) reaches the screen only through
// this repaint: the canvas draws in its viewport, which a repaint of the view alone skips.
TEST_F(MainFrameTest, InvalidatingTheCanvasRepaintsWhatItShows) {
  CMainFrame f(std::make_unique<FakeNetwork>(QStringList{}));
  ASSERT_TRUE(f.Create());
  f.show();
  // The filter has to sit on the viewport: a paint event of the surrounding view would not prove
  // that the drawn panel was refreshed.
  QWidget* canvas = f.View()->viewport();
  // A window that is not yet exposed gets no paint events, so the count would stay at zero for the
  // wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(50);  // the first paints are over
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      // Returning false lets the event go on to the canvas, so counting does not stop the
      // painting.
      return false;
    }
  } counter;
  canvas->installEventFilter(&counter);
  f.InvalidateCanvas();
  // Waits with the event loop running, as Qt may deliver a repaint only from there. More than one
  // paint is fine; none is the failure.
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 10000));
}

TEST(MainFrameStatic, TagValue) {
  // The value runs from the first opening marker to its closing one, so of two <name> pairs "Hall"
  // is returned. A missing or misplaced marker, or an empty tag, gives an empty text rather than
  // an error.
  struct { const char* text; const char* tag; const char* value; } cases[] = {
      {"<a>1</a>", "a", "1"},
      {"x<name>Hall</name><name>B</name>", "name", "Hall"},
      {"<a></a>", "a", ""},
      {"</a><a>", "a", ""},   // the closing marker comes first
      {"<a>1", "a", ""},
      {"<a>1</a>", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CMainFrame::GetTagValue(QString::fromLatin1(c.text), QString::fromLatin1(c.tag)),
              QString::fromLatin1(c.value))
        << c.text;
}

TEST(Application, StartsShowsTheWindowAndKeepsTheCommandLine) {
  TempHome home;
  {
    CQXToolApp app;
    // The command line is filled by InitInstance, not by constructing the application.
    EXPECT_TRUE(g_strCommandLine.isEmpty());
    ASSERT_TRUE(app.InitInstance({"/opt/qxms/qxms"}));
    EXPECT_EQ(g_strCommandLine, QStringList{"/opt/qxms/qxms"});
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(app.MainFrame()->Project().m_strProjectPath, home.Path() + "NewProject.qsp");
    // Its own icon, the desktop entry's: the lit crossing below the middle on the square's dark
    // blue lower half, and its rounded corners.
    const QImage icon = app.MainFrame()->windowIcon().pixmap(32, 32).toImage();
    // Checked before the pixels are read, so that the coordinates below lie inside the image.
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(15, 22).name().toStdString(), "#ffc000");
    EXPECT_EQ(icon.pixelColor(4, 28).name().toStdString(), "#1f4e79");
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    // The window system is handed the small sizes only; a larger one is drawn when asked, at
    // its size, not the largest listed one.
    const QList<QSize> listed = app.MainFrame()->windowIcon().availableSizes();
    EXPECT_TRUE(listed.contains(QSize(16, 16)) && listed.contains(QSize(48, 48))) << listed.size();
    EXPECT_FALSE(listed.contains(QSize(256, 256)));
    const QImage large = app.MainFrame()->windowIcon().pixmap(256, 256).toImage();
    ASSERT_EQ(large.size(), QSize(256, 256));
    // The same crossing as in the small icon: at eight times the size, (128, 180) corresponds to
    // about (16, 22) there.
    EXPECT_EQ(large.pixelColor(128, 180).name().toStdString(), "#ffc000");
  }
  // The application empties the global as it is destroyed, so no arguments are left for the next
  // one in this process.
  EXPECT_TRUE(g_strCommandLine.isEmpty());
}

// A second copy started while the first holds the scan's ports (as it does after its first scan):
// it names them at start, in a box over its window and in its log, and still starts. A copy that
// finds them free says nothing and holds none of them after its start.
TEST(Application, ASecondCopySaysAtStartThatTheScanPortsAreHeld) {
  TempHome home;
  // Comes before the ports are first tried, so that programs running on the host do not decide
  // whether 9001 and 4578 are free.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  FakePrompts prompts;
  // Declared outside the block so that they stay open after the first application is gone and
  // still hold the ports when the second one starts.
  qxms::net::Socket commands, discovery;
  {
    CQXToolApp first;
    ASSERT_TRUE(first.InitInstance({"/opt/qxms/qxms"}));
    EXPECT_TRUE(prompts.boxes.empty());
    // Opened while the first application is still running: both can only succeed if its own check
    // at start let the ports go again.
    commands = qxms::net::TcpListen({0, 9001}, 5);
    discovery = qxms::net::OpenUdp({0, 4578}, false, false);
    ASSERT_TRUE(commands.IsValid() && discovery.IsValid());
  }
  CQXToolApp app;
  ASSERT_TRUE(app.InitInstance({"/opt/qxms/qxms"}));
  EXPECT_TRUE(app.MainFrame()->isVisible());
  // One line for each held port, 9001 before 4578, then a single closing sentence for both. The
  // box and the log must carry the same text.
  const QString text = "Port 9001 is held by another program: its replies cannot be received.\r\n"
                       "Port 4578 is held by another program: its replies cannot be received.\r\n"
                       "While it runs (another copy of this program, most often), a network scan here cannot "
                       "hear the units on those ports.";
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, text);
  EXPECT_EQ(prompts.boxes[0].caption, "Network Ports");
  // A search, not a comparison, because the log may hold other entries from the start. The box's
  // text has no line end; the log adds it.
  EXPECT_TRUE(app.MainFrame()->Log().m_StatusLog.Text().contains(text + "\r\n"));
}

TEST(Application, AboutBoxShowsTheTitleVersion) {
  CAboutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Tessaly Management Software"));
  auto* version = dlg.findChild<QLabel*>(QStringLiteral("VersionText"));
  ASSERT_NE(version, nullptr);
  // Only the end is compared, which leaves the label free to put words before the version. It has
  // to match the one in the main window's title.
  EXPECT_TRUE(version->text().endsWith(QStringLiteral("v.1.1.0")));
}

}  // namespace
