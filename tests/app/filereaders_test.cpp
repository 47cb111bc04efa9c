// Every reader of a whole file on the UI thread, given a file one byte above its limit, a named
// pipe or a link to a device: each refuses it at once, without reading and without waiting for a
// writer, says so naming the file (and the limit), and keeps what it had open.
#include "app/docking/dockinglayout.h"
#include "app/filetestfixture.h"
#include "app/folderwork.h"
#include "app/devtools/devtools.h"
#include "app/log/framelog.h"
#include "app/view/viewcommands.h"
#include "common/loopbacknetwork.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/firmwareread.h"
#include "ipswitch/ipswitchfakes.h"
#include "platform/filereader.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "project/library.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A sparse file of `size` bytes: nothing of it is written, so a large one costs nothing.
void PutSparseFile(const QString& path, qint64 size) {
  // Opening a file for writing does not make its folder, and several readers take theirs from a
  // subfolder such as Switchers/ or Firmware/.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_TRUE(file.resize(size));
}

// The file as the system sees it: a reader that refused it left it as it was.
std::pair<ino_t, off_t> Identity(const QString& path) {
  // lstat looks at the entry itself: for the link to a device it gives the link's own inode, so a
  // link replaced by a plain file shows, and a pipe is examined without being opened.
  struct stat st {};
  // A missing file gives size -1, which no existing file has, so a reader that deleted its file
  // fails the comparison too.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair{st.st_ino, st.st_size}
                                                                   : std::pair<ino_t, off_t>{0, -1};
}

class FileReadersTest : public FileTestFixture {};

// Two tables are crossed: three kinds of bad file against twelve readers, less the one reader
// without a limit in the oversize round, so 11 + 12 + 12 = 35 cases. The rows share the objects
// declared in the loop and run in table order; the library import relies on the library that the
// element library row left open.
TEST_F(FileReadersTest, AnOversizeFileAPipeOrADeviceIsRefusedAndSaidAndWhatIsOpenStays) {
  struct Reader {
    const char* name;
    QString file;                    // the file given
    // The largest size in bytes the reader still takes; the oversize kind makes a file of limit +
    // 1. The video row's 32 << 20 is 33554432, so its file has 33554433 bytes. Zero means no limit
    // to pass, and that row skips the oversize round.
    qint64 limit;
    // Null where a row needs no state of its own, or uses what an earlier row left.
    std::function<void()> prepare;   // what is open before
    std::function<QString()> read;   // reads the file; gives the texts the program showed
    std::function<void()> kept;      // what was open is still there
  };

  // A pipe's open would wait for a writer that never comes: the case returns only when none does.
  const struct {
    const char* name;
    bool oversize;
    // Returns void because the ASSERT_ macros inside need it; a failure is recorded by gtest, not
    // handed back.
    void (*put)(const QString& path, qint64 limit);
    // Takes the expected text from its second quote mark on, so the match does not depend on
    // whether the program shows a bare name or a full path. The text must keep the name between
    // single quotes for this to leave something to compare; the name itself is checked apart.
    QString (*said)(const QString& name, qint64 limit);  // what the text says beside the name
  } kinds[] = {
      {"oversize", true, [](const QString& path, qint64 limit) { PutSparseFile(path, limit + 1); },
       [](const QString& name, qint64 limit) { return qxms::FileTooLargeText(name, limit).section('\'', 2); }},
      {"pipe", false, [](const QString& path, qint64) { ASSERT_TRUE(PutPipe(path)); },
       [](const QString& name, qint64) { return qxms::FileNotRegularText(name).section('\'', 2); }},
      {"device", false, [](const QString& path, qint64) { ASSERT_TRUE(PutDeviceLink(path)); },
       [](const QString& name, qint64) { return qxms::FileNotRegularText(name).section('\'', 2); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Window, library, switcher and devices are new for each kind, so one round's state cannot
    // satisfy the next. The temporary folder and the recorded boxes belong to the fixture and live
    // on through the rounds.
    CTestWindow frame(std::make_unique<LoopbackNetwork>());
    Json::Value root;
    QString error;
    CLibrary library;
    FakeIPSwitcherHost switcherHost;
    switcherHost.folder = Path("Switchers/");
    CIPSwitcher switcherModel(&switcherHost);
    CSDevice switcher;
    CDockingPaneLayout layout;
    CSDevice unit;
    const QByteArray video(1000, 'v');
    const auto statusLog = [&] { return frame.Log().m_StatusLog.Text(); };

    const Reader readers[] = {
        {"JSON file", Path("data.json"), qxms::kMaxDocumentFileBytes, [&] { root["kept"] = 1; },
         [&] {
           EXPECT_FALSE(LoadJsonFile(Path("data.json"), root, &error));
           return error;
         },
         [&] { EXPECT_EQ(root["kept"].asInt(), 1); }},
        {"element library", Path("big.json"), qxms::kMaxDocumentFileBytes,
         [&] {
           // The library is new in this round, so this is its one tab, and the save gives it
           // lib.json as its path.
           library.AddTab("Kept");
           QFile::remove(Path("lib.json"));  // the last round's: a new library makes a new file
           ASSERT_TRUE(library.Save(Path("lib.json")));
         },
         [&] {
           EXPECT_FALSE(library.Load(Path("big.json")));
           return Boxes();
         },
         [&] {
           // A refused load must neither take over the refused file's path nor clear the tabs
           // already there.
           EXPECT_EQ(library.GetPath(), Path("lib.json"));
           ASSERT_EQ(library.GetTabCount(), 1);
           EXPECT_EQ(library.GetTabName(0), "Kept");
         }},
        {"library import", Path("big.json"), qxms::kMaxDocumentFileBytes, nullptr,
         [&] {
           // The buffer carries a tab of its own, so a merge that went ahead would show as a
           // second one beside "Kept".
           const QByteArray tabs = R"({"tabs": [{"name": "Merged"}]})";
           EXPECT_FALSE(frame.ViewCommands().ImportLibraryFromBuffer(&library, Path("big.json"), tabs.constData(), tabs.size(), 1));
           return Boxes();
         },
         [&] {
           EXPECT_EQ(library.GetPath(), Path("lib.json"));
           EXPECT_EQ(library.GetTabCount(), 1) << "nothing merged into the open library";
         }},
        {"switcher file", Path("Switchers/Big.swt"), ipswitch::kMaxFileBytes,
         [&] {
           switcher.m_nKind = KIND_IP_SWITCHER;
           ASSERT_TRUE(switcherModel.CreateIPSwitcher(switcher, "Hall", 16, 16, 1));
         },
         [&] {
           // The name is relative to the host's folder, set above to Switchers/, where the bad
           // file was put.
           EXPECT_FALSE(switcherModel.LoadIPSwitcherJson(switcher, "Big.swt"));
           return Boxes();
         },
         [&] {
           EXPECT_EQ(switcher.m_Edit.m_strName, "Hall");
           EXPECT_EQ(switcher.m_Inputs.size(), 16u);
         }},
        {"QXMS.ini", Path("QXMS.ini"), qxms::kMaxSettingsFileBytes, nullptr,
         [&] {
           qxms::CIniFile ini(Path("QXMS.ini"));
           // The default comes back, which shows that no value was taken from the file.
           EXPECT_EQ(ini.GetProfileInt("Window", "left", -7), -7);
           ini.WriteProfileInt("Window", "left", 3);
           EXPECT_FALSE(ini.Save()) << "a file not read is not written over";
           return ini.Refused();
         },
         nullptr},
        {"docking layout", Path("ControlLayout.xml"), CDockingPaneLayout::kMaxFileSize,
         [&] { layout.m_State = "kept"; },
         [&] {
           EXPECT_FALSE(layout.Load(Path("ControlLayout.xml"), "ControlLayout", &error));
           return error;
         },
         [&] { EXPECT_EQ(layout.m_State, "kept"); }},
        {"library export", Path("big.lib"), qxms::kMaxDocumentFileBytes, nullptr,
         [&] {
           QByteArray packed;
           QBuffer pack(&packed);
           pack.open(QIODevice::WriteOnly);
           EXPECT_FALSE(frame.ViewCommands().ExportLibraryFile(pack, Path("big.lib"), "big.lib"));
           // The refusal must come before the first byte goes to the pack, or a half-made entry
           // would stay in it.
           EXPECT_TRUE(packed.isEmpty());
           return Boxes();
         },
         nullptr},
        {"encipher tool", Path("tools/big.qcp"), qxms::kMaxBinaryFileBytes, nullptr,
         [&] {
           frame.DevTools().EncryptAllFiles(Path("tools/"));
           // The folder work goes on after the call returns, so the log is read once it has ended.
           EXPECT_TRUE(WaitForFolderWork(frame));
           return statusLog();
         },
         [&] { EXPECT_FALSE(QFile::exists(Path("tools/crypt/big.qcp"))); }},
        {"decipher tool", Path("tools2/big.qcp"), qxms::kMaxBinaryFileBytes, nullptr,
         [&] {
           frame.DevTools().DecryptFileToBackup(Path("tools2/big.qcp"));
           EXPECT_TRUE(WaitForFolderWork(frame));
           return statusLog();
         },
         [&] { EXPECT_FALSE(QFile::exists(Path("tools2/back/big.qcp"))); }},
        {"TGA to PNG", Path("shots/big.tga"), qxms::kMaxBinaryFileBytes, nullptr,
         [&] {
           frame.DevTools().ConvertAllTgaToPng(Path("shots/"));
           EXPECT_TRUE(WaitForFolderWork(frame));
           return statusLog();
         },
         [&] { EXPECT_FALSE(QFile::exists(Path("shots/png/big.png"))); }},
        {"video firmware", Path("big.bin"), qint64{32} << 20,
         [&] {
           PutFile(Path("video.bin"), video);
           unit.LoadVideoFirmwareFile(Path("video.bin"));
           ASSERT_TRUE(WaitForFirmwareRead(unit));
           // Proves that a good image is loaded first; without it the later comparison of path and
           // length would say nothing.
           ASSERT_EQ(unit.m_nVideoLength, video.size());
         },
         [&] {
           unit.LoadVideoFirmwareFile(Path("big.bin"));
           EXPECT_TRUE(WaitForFirmwareRead(unit));
           return Boxes();
         },
         [&] {
           EXPECT_EQ(unit.m_strFwVideoPath, Path("video.bin"));
           EXPECT_EQ(unit.m_nVideoLength, video.size());
         }},
        // Read by its header's length, not whole: no size of its own to pass.
        {"firmware", Path("Firmware/fw.bin"), 0, nullptr,
         [&] {
           unit.LoadFirmwareFile(Path("Firmware/fw.bin"));
           EXPECT_TRUE(WaitForFirmwareRead(unit));
           return Boxes();
         },
         [&] { EXPECT_TRUE(unit.m_strFwFilePath.isEmpty()); }},
    };

    for (const Reader& r : readers) {
      if (kind.oversize && r.limit == 0)
        continue;
      SCOPED_TRACE(r.name);
      // The boxes pile up in the fixture, so an earlier reader's message could otherwise pass for
      // this one's.
      prompts.boxes.clear();
      error.clear();
      if (r.prepare)
        r.prepare();
      // Put after prepare, so that what is open was made while the bad file was not yet there, and
      // before Identity, which records it untouched.
      kind.put(r.file, r.limit);
      const auto before = Identity(r.file);
      const QString shown = r.read();
      EXPECT_TRUE(shown.contains(kind.said(QFileInfo(r.file).fileName(), r.limit))) << "why: " << shown.toStdString();
      EXPECT_TRUE(shown.contains(QFileInfo(r.file).fileName())) << "the file: " << shown.toStdString();
      EXPECT_EQ(Identity(r.file), before) << "the file was written over";
      if (r.kept)
        r.kept();
      // The next row or round may use the same path (two rows share big.json), and the system
      // makes neither a pipe nor a link over an existing name. For the link to a device this
      // removes the link, not the device.
      QFile::remove(r.file);
    }
  }
}

}  // namespace
