// The view, help and file commands of the main window: zoom steps, the Devices pane's mode,
// the web pages, About, exit, the local network, emulator and snapshot, the library export
// and the whole-file copy.
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/panes/framepanes.h"
#include "app/ribbon/framebars.h"
#include "app/scan/scanconnections.h"
#include "app/view/viewcommands.h"
#include "app/panes/sprojectview.h"
#include "common/fakeprompts.h"
#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/waitpictures.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "platform/webaddress.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/estexture.h"
#include "ui/commandrouter.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <csignal>
#include <set>
#include <sys/resource.h>

namespace {

// Sends numeric command ids through the window's SendCommand, then reads the outcome from the
// window's own objects, from files in a temporary home folder, or from the scripted prompts. Those
// prompts hand out the queued answers and file names and record the boxes, choosers and addresses
// the commands ask for. The fixture creates the window before each test, and the panel is loaded
// only where a test asks for it. Project name, project folder and web base address are process
// globals, so a test sets what it relies on. A pack reader and a file size limit serve the export
// and copy tests.
class ViewFrame : public CTestWindow {
public:
  ViewFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    // Takes the place of the switcher question: each call is counted and answered with keepGoing,
    // so a test can refuse or allow an exit without a dialog.
    hooks.confirmSaveSwitcher = [this] {
      ++questions;
      return keepGoing;
    };
  }
  bool keepGoing = true;
  int questions = 0;
};

// Files may not grow past `bytes` while it lives; a longer write stops short.
class FileSizeLimit {
public:
  // Going over the limit raises SIGXFSZ, whose default action ends the process. It is ignored
  // first, in the initializer, so that an oversized write comes back as an error instead. The
  // limit holds for the whole process, hence the short scopes around its uses.
  explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // Only the soft limit is lowered. The hard limit keeps its saved value, which lets the
    // destructor raise the soft one again without privileges.
    rlimit small = m_saved;
    small.rlim_cur = bytes;
    // A constructor has no result to return, so a refused limit is kept here and tests assert
    // IsSet() before relying on it.
    m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  // Undone in reverse: the old limit comes back before the old handler, so the low limit never
  // meets the default signal action.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  bool IsSet() const { return m_set; }

private:
  rlimit m_saved{};
  void (*m_oldHandler)(int);
  bool m_set = false;
};

// Members are built in declaration order and destroyed in reverse, so the temporary home and the
// prompts exist before the window and are still there while it is torn down.
class ViewCommands : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    ASSERT_TRUE(frame.Create());
  }
  // Loads the fixture project into the view and shows its Main_Page, for commands that need a
  // panel. It returns void because the ASSERT macros require that.
  void ShowPanel() {
    frame.Canvas().m_bCanvasOwner = false;
    auto project = std::make_unique<CDeviceProject>(nullptr, &frame.Canvas());
    // Taken before the move, which leaves the unique_ptr empty; the calls below still need the
    // project.
    CDeviceProject* shown = project.get();
    frame.View()->SetProject(std::move(project));
    ASSERT_TRUE(shown->LoadJson(panelfixture::ProjectRoot(), 0, false));
    shown->ResetRuntime();
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  }
  // An id with no bound action reads as unchecked, the same as an action that is off.
  bool Checked(int id) {
    QAction* a = frame.Router().FindAction(id);
    return a && a->isChecked();
  }
  // WriteOnly truncates, so an existing file is replaced. The bytes are flushed and the file
  // closed when f goes out of scope, before the caller goes on.
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  // An unreadable file gives a marker text rather than empty bytes, so it cannot pass for an empty
  // file in a comparison.
  static QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  TempHome home;
  FakePrompts prompts;
  ViewFrame frame;
};

TEST_F(ViewCommands, ZoomStepsLandOnTensWithinTheRange) {
  // The step rows agree with moving by ten, dropping to the ten at or below, and staying within 10
  // to 500: 95 goes to 105, then 100; 105 goes down to 95, then 90; 15 goes to 5 and is held at
  // 10. A step that changes the zoom turns fit off, while one already at the end of the range
  // leaves fit as it was.
  const struct {
    int zoom, fit, command, zoomAfter, fitAfter;
  } cases[] = {
      {95, 1, 267, 100, 0}, {495, 0, 267, 500, 0}, {500, 1, 267, 500, 1}, {45, 0, 267, 50, 0},
      {15, 1, 268, 10, 0},  {10, 1, 268, 10, 1},   {105, 0, 268, 90, 0},  {45, 0, 268, 30, 0},
      {100, 1, 265, 100, 0}, {250, 1, 4212, 100, 0}, {100, 0, 266, 100, 1}, {100, 1, 4213, 100, 0},
  };
  for (const auto& c : cases) {
    frame.Canvas().SetZoom(c.zoom, true);
    frame.Canvas().SetFitToWindow(c.fit, true);
    EXPECT_TRUE(frame.SendCommand(c.command));
    EXPECT_EQ(frame.Bars().m_nZoom, c.zoomAfter) << c.command << " from " << c.zoom;
    EXPECT_EQ(frame.Bars().m_bFitToWindow, c.fitAfter) << c.command << " from " << c.zoom;
    EXPECT_EQ(frame.View()->FitToWindow(), c.fitAfter) << c.command << " from " << c.zoom;
    // With fit on, only the bar's number is compared, not the view's own zoom.
    if (!c.fitAfter) {
      EXPECT_EQ(frame.View()->Zoom(), c.zoomAfter) << "the canvas follows";
    }
  }
}

TEST_F(ViewCommands, DevicesModeChangesChecksAndRebuildsOnlyOnAChange) {
  QTreeWidget* tree = frame.Panes().ProjectView()->Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_GT(tree->topLevelItemCount(), 0);
  // The ribbon carries neither button; where a bar does, the marks follow the mode.
  for (int id : {251, 252})
    frame.Router().BindAction(new QAction(&frame.Window()), id);
  // A private data role on the first item serves as a tracer: a rebuild makes new items without
  // it, so its presence tells whether the tree was kept.
  constexpr int kMark = Qt::UserRole + 77;
  tree->topLevelItem(0)->setData(0, kMark, 1);

  EXPECT_TRUE(frame.SendCommand(251));  // already the tree
  EXPECT_EQ(frame.ViewCommands().m_nDevicesViewMode, 0);
  EXPECT_EQ(tree->topLevelItem(0)->data(0, kMark).toInt(), 1) << "not rebuilt";

  frame.SendCommand(252);
  EXPECT_EQ(frame.ViewCommands().m_nDevicesViewMode, 1);
  EXPECT_TRUE(Checked(252));
  EXPECT_FALSE(Checked(251));
  ASSERT_GT(tree->topLevelItemCount(), 0);
  EXPECT_FALSE(tree->topLevelItem(0)->data(0, kMark).isValid()) << "rebuilt";

  frame.Panes().ShowDevicesAsTree();  // as the pane's own toolbar does
  EXPECT_EQ(frame.ViewCommands().m_nDevicesViewMode, 0);
  EXPECT_TRUE(Checked(251));
  EXPECT_FALSE(Checked(252));
}

TEST_F(ViewCommands, WebPagesAboutAndLocalNetwork) {
  for (int id : {319, 351, 352, 353, 354})
    EXPECT_TRUE(frame.SendCommand(id)) << id;
  ASSERT_EQ(prompts.opened.size(), 5u);
  for (const QString& address : prompts.opened)
    EXPECT_TRUE(address.startsWith("https://www.tessaly.example/")) << address.toStdString();
  EXPECT_EQ(prompts.opened.back(), "https://www.tessaly.example/");
  // A set drops duplicates, so a size of five shows that no two commands open the same address.
  EXPECT_EQ(std::set<QString>(prompts.opened.begin(), prompts.opened.end()).size(), 5u) << "five pages";
  // A refused open says where the page is; without a base address nothing opens.
  prompts.shellOpenResult = false;
  frame.SendCommand(351);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].text.endsWith("https://www.tessaly.example/support/guides/"))
      << prompts.boxes[0].text.toStdString();
  prompts.boxes.clear();
  qxms::SetWebBaseAddress(QString());
  frame.SendCommand(354);
  // Five opens from the loop and the refused one make six; the refused request is recorded too.
  // Command 354 without a base address adds none.
  EXPECT_EQ(prompts.opened.size(), 6u);
  // The base address is global to the process, so it is put back for whatever runs next.
  qxms::SetWebBaseAddress(QString::fromLatin1(qxms::kDefaultWebBase));

  // The signal is found by its text at run time; if the window's class lacked it, the count would
  // stay 0 and the check below would fail.
  QSignalSpy about(&frame.Window(), SIGNAL(AppAboutRequested()));
  frame.SendCommand(359);
  EXPECT_EQ(about.count(), 1);

  frame.Scan().m_bLanControl = 0;
  // Where an action is bound to 494 it is checked beforehand, so the unchecked state expected
  // below has to come from command 499.
  if (QAction* a = frame.Router().FindAction(494)) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  frame.SendCommand(499);
  EXPECT_EQ(frame.Scan().m_bLanControl, 1);
  EXPECT_FALSE(Checked(494));
}

TEST_F(ViewCommands, EmulatorNeedsAPanelAndSnapshotKeepsTheProjectName) {
  frame.SendCommand(595);
  EXPECT_EQ(frame.Designer().m_bEmulation, 0) << "no panel: the emulation ends again";
  EXPECT_EQ(frame.Designer().m_bEmulationSwitching, 0);
  ShowPanel();
  frame.SendCommand(595);
  EXPECT_EQ(frame.Designer().m_bEmulation, 1);
  EXPECT_EQ(frame.Designer().m_bEmulationSwitching, 0);

  // Folder and project name make up the snapshot's path: "Hall.qsp" loses its extension and gains
  // a two-digit number, giving Hall_00.png.
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("Hall.qsp");
  frame.Window().show();
  QApplication::processEvents();
  frame.SendCommand(819);
  WaitForPictures(frame.Canvas().TextureCache());  // the snapshot waits for the panel's pictures
  // Forces a paint now that the pictures are loaded, instead of depending on the window system to
  // ask for one.
  frame.View()->viewport()->repaint();
  QApplication::processEvents();
  // Written beside the window: asked until it is on disk.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.View()->SnapshotRequested(); }, 4000));
  EXPECT_TRUE(QFileInfo::exists(home.Path() + "Hall_00.png"));
  // Hall_00.png now exists, so the second snapshot has to take the next number and leave the first
  // in place.
  frame.SendCommand(819);
  frame.View()->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.View()->SnapshotRequested(); }, 4000));
  EXPECT_TRUE(QFileInfo::exists(home.Path() + "Hall_01.png"));
}

TEST_F(ViewCommands, ExitClosesAsTheCloseBoxUnlessTheSwitcherQuestionKeepsTheWindow) {
  frame.Window().show();
  // With a module open, the exit command must not reach the switcher question, so the count stays
  // at 0.
  frame.Designer().m_nModuleEditDepth = 1;
  frame.SendCommand(212);
  EXPECT_EQ(frame.questions, 0) << "a module edit only closes the module";
  EXPECT_TRUE(frame.Window().isVisible());
  frame.Designer().m_nModuleEditDepth = 0;
  // The count is cumulative: the refused exit brings it to 1 and the allowed one to 2, so each
  // exit asks exactly once.
  frame.keepGoing = false;
  frame.SendCommand(212);
  EXPECT_EQ(frame.questions, 1);
  EXPECT_TRUE(frame.Window().isVisible());
  frame.keepGoing = true;
  frame.SendCommand(212);
  EXPECT_EQ(frame.questions, 2);
  EXPECT_FALSE(frame.Window().isVisible());
  EXPECT_TRUE(QFileInfo::exists(g_strAppFolder + "QXMS.ini")) << "the close wrote the settings";
}

// The entries of a pack file: name and data.
std::vector<std::pair<QString, QByteArray>> PackEntries(QByteArray pack) {
  std::vector<std::pair<QString, QByteArray>> entries;
  // Eight bytes are the fixed header of an entry. The array is a copy, so consuming it from the
  // front leaves the caller's bytes alone.
  while (pack.size() >= 8) {
    // The mask is counted from the start of each entry, not of the file. As each finished entry is
    // removed, index 0 is again the start of the next one, and a second XOR restores the bytes.
    for (int p = 0; p < kPackMaskedBytes && p < pack.size(); ++p)
      pack[p] = static_cast<char>(static_cast<quint8>(pack[p]) ^ PackMask(p));
    // Reads a little-endian number byte by byte, whatever the host's order: 0x88 0x13 gives
    // 0x1388, which is 5000.
    const auto le = [&](int at, int bytes) {
      quint32 v = 0;
      for (int i = 0; i < bytes; ++i)
        v |= static_cast<quint32>(static_cast<quint8>(pack[at + i])) << (8 * i);
      return v;
    };
    // The data length is in bytes 0 to 3 and the name length in bytes 4 and 5; the other two
    // header bytes are not read here.
    const quint32 length = le(0, 4), nameLength = le(4, 2);
    // An entry cut short ends the reading and is not returned, so a truncated pack shows up as a
    // missing entry. With a 10-byte name and 5000 data bytes, an entry needs 5018.
    if (pack.size() < 8 + static_cast<qsizetype>(nameLength + length))
      break;
    entries.emplace_back(QString::fromLatin1(pack.mid(8, nameLength)), pack.mid(8 + nameLength, length));
    pack.remove(0, 8 + nameLength + length);
  }
  return entries;
}

TEST_F(ViewCommands, ExportLibrariesWritesEachLibraryFileAndKeepsTheProjectName) {
  g_strProjectName = QStringLiteral("Hall.qsp");
  // Cancelled: nothing.
  frame.SendCommand(599);
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Export Libraries");
  EXPECT_EQ(prompts.choosers[0].filter, "Library Export file (*.ldx)");

  // One library with a file: one entry with its bytes; the name gets its extension.
  const QString library = home.Path() + "Elements.lib";
  // Saving gives this library a file, which is what the export packs; the single entry expected
  // below shows that the other libraries add nothing.
  ASSERT_TRUE(frame.Canvas().Library(0).Save(library));
  prompts.files.push_back(home.Path() + "export");
  frame.SendCommand(599);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(g_strProjectName, "Hall.qsp");
  const auto entries = PackEntries(ReadFile(home.Path() + "export.ldx"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "Elements.lib");
  EXPECT_EQ(entries[0].second, ReadFile(library));

  // A library larger than a write can take: the export fails whole and the older file stays.
  const QByteArray exported = ReadFile(home.Path() + "export.ldx");
  // Written before the limit is set, since this helper's own 5000 bytes would not fit under 2048
  // either.
  WriteFile(library, QByteArray(5000, 'L'));
  prompts.files.push_back(home.Path() + "export.ldx");
  prompts.answers.push_back(qxms::IDYES);  // the dialog's replace question
  {
    FileSizeLimit limit(2048);
    ASSERT_TRUE(limit.IsSet());
    frame.SendCommand(599);
  }
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].text, "export.ldx already exists.\nDo you want to replace it?");
  EXPECT_EQ(prompts.boxes[1].text, "Library Export file create failed!");
  EXPECT_EQ(ReadFile(home.Path() + "export.ldx"), exported);
  prompts.boxes.clear();

  // A folder that cannot hold the file.
  WriteFile(home.Path() + "plain", "x");
  // "plain" is a file, not a folder, so nothing can be created below it. No replace question comes
  // first, which leaves a single box.
  prompts.files.push_back(home.Path() + "plain/export.ldx");
  frame.SendCommand(599);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Library Export file create failed!");

  // A library file gone missing is reported and left out; the export is still written.
  QFile::remove(library);
  prompts.files.push_back(home.Path() + "second.ldx");
  frame.SendCommand(599);
  // The box from the failed export above was not cleared, so the missing library's message is the
  // second one.
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text, "Library (" + library + ") export failed!");
  EXPECT_TRUE(QFileInfo::exists(home.Path() + "second.ldx"));
  EXPECT_TRUE(PackEntries(ReadFile(home.Path() + "second.ldx")).empty());
}

// Each save dialog has its extension before it opens, so its replace question is about the file
// that will be written: "Lobby" typed where Lobby.ldx or Lobby.xml is there is asked about, No
// leaves it byte for byte, Yes writes it.
TEST_F(ViewCommands, ASaveDialogAsksAboutTheFileWithItsExtension) {
  ASSERT_TRUE(frame.Canvas().Library(0).Save(home.Path() + "Elements.lib"));
  const struct {
    const char* what;
    int command;
    const char* suffix;
  } cases[] = {
      {"Export Libraries", 599, "ldx"},
      {"Export Layout", 2890, "xml"},
  };
  const QByteArray mine = "the user's own file";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = home.Path() + "Lobby." + c.suffix;
    // Each round starts with the user's bytes in place, so both the No and the Yes run meet an
    // existing file.
    WriteFile(file, mine);
    prompts.boxes.clear();
    prompts.files = {home.Path() + "Lobby"};
    prompts.answers = {qxms::IDNO};
    frame.SendCommand(c.command);
    // Choosers pile up over the rounds, so the last one belongs to the command just sent.
    ASSERT_FALSE(prompts.choosers.empty());
    EXPECT_EQ(prompts.choosers.back().suffix, c.suffix);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text,
              QStringLiteral("Lobby.%1 already exists.\nDo you want to replace it?").arg(c.suffix));
    EXPECT_EQ(ReadFile(file), mine);
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "Lobby")) << "nothing is written under the name as typed";
    // The same name is queued again for a second run of the dialog, this time answered with Yes.
    prompts.files = {home.Path() + "Lobby"};
    prompts.answers = {qxms::IDYES};
    frame.SendCommand(c.command);
    EXPECT_NE(ReadFile(file), mine);
  }
}

TEST_F(ViewCommands, FileCopiesAndPackEntriesFailWholeOnAShortReadOrWrite) {
  const QString source = home.Path() + "source.bin", target = home.Path() + "target.bin";
  QByteArray bytes(5000, '\0');
  // Seven is odd, so the pattern runs through all 256 byte values before it repeats: i = 37 gives
  // 259, stored as 3. Lost or shifted bytes are then unlikely to go unnoticed, as they would in a
  // block of zeros.
  for (int i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  WriteFile(source, bytes);
  WriteFile(target, "old");

  EXPECT_FALSE(CViewCommands::CopyFileWhole(home.Path() + "missing.bin", target));
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_FALSE(CViewCommands::CopyFileWhole(source, home.Path() + "nofolder/target.bin"));
  EXPECT_TRUE(CViewCommands::CopyFileWhole(source, target));
  EXPECT_EQ(ReadFile(target), bytes);

  // A write that stops short (the file size limit) leaves the old destination.
  WriteFile(target, "old");
  // Declared outside the block so that the result is checked once the normal limit is back.
  bool copied = true;
  {
    FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.IsSet());
    copied = CViewCommands::CopyFileWhole(source, target);
  }
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadFile(target), "old");
  // The pattern needs a dot after "target.bin", so the target itself does not match; Hidden takes
  // in names that start with a dot.
  EXPECT_EQ(QDir(home.Path()).entryList({"target.bin.*"}, QDir::Files | QDir::Hidden).size(), 0)
      << "no temporary file left";

  // Pack entries: an empty path and a missing file give false, a refused write too.
  QBuffer pack;
  pack.open(QIODevice::WriteOnly);
  EXPECT_FALSE(frame.ViewCommands().ExportLibraryFile(pack, QString(), "a"));
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_FALSE(frame.ViewCommands().ExportLibraryFile(pack, home.Path() + "missing.bin", "a"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(frame.ViewCommands().ExportLibraryFile(pack, source, "source.bin"));
  // Three calls were made on this buffer, but the two that failed must have left no bytes in it,
  // so a single entry is found.
  const auto entries = PackEntries(pack.data());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, bytes);
  // A device opened only for reading refuses every write, which stands for a failing export file.
  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_FALSE(frame.ViewCommands().ExportLibraryFile(readOnly, source, "source.bin"));
}

TEST_F(ViewCommands, ImportFromBufferNeedsALibraryAndLoadsItsIndexFirst) {
  EXPECT_FALSE(frame.ViewCommands().ImportLibraryFromBuffer(nullptr, QString(), "{}", 2, 0));
  const QString path = home.Path() + "Pages.lib";
  ASSERT_TRUE(frame.Canvas().Library(1).Save(path));
  CLibrary& target = frame.Canvas().Library(0);
  const QByteArray bad = "not json";
  // The import fails on the text, yet the library's index has been loaded from the path by then,
  // as the next check shows.
  EXPECT_FALSE(frame.ViewCommands().ImportLibraryFromBuffer(&target, path, bad.constData(), bad.size(), 0));
  EXPECT_EQ(target.GetPath(), path) << "the index was loaded";
  const QByteArray tabs = R"({"tabs" : [{"name" : "Extra"}]})";
  // Counted after the failed import, which already loaded the index, so the difference is the
  // imported tab alone. That tab is appended, so its index equals the old count.
  const int before = target.GetTabCount();
  EXPECT_TRUE(frame.ViewCommands().ImportLibraryFromBuffer(&target, path, tabs.constData(), tabs.size(), 1));
  EXPECT_EQ(target.GetTabCount(), before + 1);
  EXPECT_EQ(target.GetTabName(static_cast<unsigned>(before)), "Extra");
}

}  // namespace
