// Every writer of a whole file, made to fail half-way by a file-size limit (as on a full disk):
// each must answer failure, leave the old file byte for byte, keep what it holds in memory and
// say so where the program has a place to say it.
#include "app/ipsystem/controllerdefaults.h"
#include "app/docking/dockinglayout.h"
#include "app/filetestfixture.h"
#include "app/folderwork.h"
#include "app/canvas/framecanvas.h"
#include "app/devtools/devtools.h"
#include "app/log/framelog.h"
#include "app/view/viewcommands.h"
#include "app/log/statuslog.h"
#include "common/filesizelimit.h"
#include "common/loopbacknetwork.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "core/filecipher.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitchfakes.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "project/estexture.h"
#include "project/library.h"
#include "ui/dialogcallconsole.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Far below what any writer here writes, so every one of them is cut short.
constexpr rlim_t kLimit = 512;

QByteArray ReadFile(const QString& path) {
  // The marker keeps a file that is gone apart from one that is empty.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}


// The name makes the content differ from writer to writer. For "JSON file" it is 19 + 9 + 300 =
// 328 bytes, below the limit of 512.
QByteArray Old(const char* name) { return QByteArray("the old content of ") + name + QByteArray(300, '.'); }

// A picture that does not compress much: its PNG is far above the limit.
QImage Noise(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  // The fixed seed gives the same picture at each call. At side 48 it has 48 x 48 = 2304 opaque
  // pixels, about 6900 bytes of random colour that PNG cannot pack below 512.
  QRandomGenerator random(7);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.setPixel(x, y, random.generate() | 0xFF000000u);
  return image;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class FileWritersTest : public FileTestFixture {};

// Each row runs in three steps: prepare without the limit, write under it, check after it is
// lifted. The objects below are made once and shared by the rows, so the window's status log and
// the fixture's folder carry over from one row to the next.
TEST_F(FileWritersTest, EveryWriterCutShortAnswersFailureAndKeepsTheOldFile) {
  struct Writer {
    const char* name;
    QString file;                          // the file the writer replaces
    std::function<void()> prepare;         // the old file and the writer's state, before the limit
    std::function<bool()> write;           // under the limit: true when it answered success
    std::function<void()> check;           // afterwards: memory kept, failure said
  };
  // Nearly six times the limit, so a file that holds this text whole cannot fit.
  const QString big(3000, u'x');
  const QByteArray bigBytes(3000, 'y');

  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  CStatusLog statusLog;
  CLibrary library;
  FakeIPSwitcherHost switcherHost;
  switcherHost.folder = Path("Switchers/");
  CIPSwitcher switcherModel(&switcherHost);
  CSDevice switcher;
  CDockingPaneLayout layout;
  CFileCipher cipher;
  CDialogCallConsole console;
  // Null until its row's prepare has run; write and check both use it without a test.
  std::unique_ptr<CControllerDefaults> defaults;
  ESTextureCache textures;
  const QString res = Path("res/");
  const QString tools = Path("tools/");
  const QString tools2 = Path("tools2/");

  const Writer writers[] = {
      {"JSON file", Path("data.json"), nullptr,
       [&] {
         Json::Value root(Json::objectValue);
         root["text"] = big.toStdString();
         return SaveJsonFile(Path("data.json"), root);
       },
       nullptr},
      {"element library", Path("lib.json"),
       [&] { ASSERT_TRUE(library.Save(Path("lib.json"))); },  // its own file, as it wrote it
       [&] {
         library.AddTab(big);
         return library.Save(Path("lib.json"));
       },
       [&] {
         // The failed save must leave the library marked as modified, or the unsaved tab could be
         // taken for saved.
         EXPECT_TRUE(library.IsModified());
         EXPECT_TRUE(Boxed("save failed!"));
       }},
      {"switcher file", Path("Switchers/Hall.swt"),
       [&] {
         switcher.m_nKind = KIND_IP_SWITCHER;
         ASSERT_TRUE(switcherModel.CreateIPSwitcher(switcher, "Hall", 16, 16, 1));
         // Its own file, as it wrote it: the one a save replaces.
         ASSERT_TRUE(switcherModel.SaveIPSwitcherJson(switcher, "Hall.swt"));
         // The long name is what takes the new file over the limit; the first save, made without
         // the limit, had the short one.
         switcher.m_Inputs[0]->m_strName = big;
         switcher.m_bModified = 1;
       },
       [&] { return switcherModel.SaveIPSwitcherJson(switcher, "Hall.swt"); },
       [&] {
         EXPECT_TRUE(switcher.m_bModified);
         EXPECT_TRUE(Boxed("IP Matrix System Configuration was not Saved!"));
       }},
      {"QXMS.ini", Path("QXMS.ini"), nullptr,
       [&] {
         qxms::CIniFile ini(Path("QXMS.ini"));
         // The values alone come to 40 x 100 = 4000 characters.
         for (int i = 0; i < 40; ++i)
           ini.WriteProfileString("Section", QStringLiteral("key%1").arg(i), big.left(100));
         return ini.Save();
       },
       nullptr},
      {"status log", Path("status.txt"), [&] { statusLog.AddStatusLine(big + "\r\n"); },
       [&] { return statusLog.SaveStatusLog(Path("status.txt")); },
       [&] {
         EXPECT_TRUE(statusLog.Text().startsWith(big)) << "the log in memory is kept";
         EXPECT_TRUE(statusLog.Text().contains("Status not saved"));
       }},
      {"docking layout", Path("ControlLayout.xml"), [&] { layout.m_State = bigBytes; },
       [&] { return layout.Save(Path("ControlLayout.xml"), "ControlLayout"); }, nullptr},
      {"controller defaults", qxms::ProgramFolder() + CControllerDefaults::kFileName,
       [&] { defaults = std::make_unique<CControllerDefaults>(); },
       [&] {
         // The name is cut to kNameSize - 1 characters, and that cut name must still be in memory
         // after the failed save.
         defaults->SetName(big);
         return defaults->Save();
       },
       [&] { EXPECT_EQ(defaults->Name(), big.left(CControllerDefaults::kNameSize - 1)); }},
      {"cipher container", Path("pic.png"), nullptr,
       [&] {
         return cipher.EncryptFile(reinterpret_cast<const uint8_t*>(bigBytes.constData()),
                                   static_cast<uint64_t>(bigBytes.size()), Path("pic.png"), kCipherPicture, false);
       },
       nullptr},
      {"texture copy", Path("copies/noise.png"), [&] { PutFile(res + "noise.png", Png(Noise(48))); },
       [&] { return ESTexture("noise.png", res).CopyTo(Path("copies/")); }, nullptr},
      {"texture pack", Path("project_res/_prj.png"),
       [&] {
         PutFile(res + "noise.png", Png(Noise(48)));
         // Brings the picture into the cache, so that the export has something to pack.
         textures.Find("noise.png");
         textures.SetResourceFolder(Path("project_res/"));
       },
       [&] { return textures.ExportAll(QString(), true); },
       [&] { EXPECT_TRUE(Boxed("Images export failed!")); }},
      {"TGA to PNG", Path("shots/noise.png"),
       [&] {
         // An uncompressed picture behind the 18-byte TGA header. Bytes 12 and 14 are the low
         // bytes of width and height; 48 fits in one byte, so the high ones stay zero. With 48 x
         // 48 x 4 = 9216 bytes of pixels the file has 9234.
         QByteArray raw(18, '\0');
         raw[12] = raw[14] = 48;
         const QImage image = Noise(48);
         raw.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
         PutFile(Path("shots/noise.tga"), raw);
       },
       [&] { return ESTexture::ConvertRawToPng(Path("shots/noise.tga"), Path("shots/noise.png")); }, nullptr},
      {"encipher tool", tools + "crypt/c.qcp", [&] { PutFile(tools + "c.qcp", bigBytes); },
       [&] {
         frame.DevTools().EncryptAllFiles(tools);
         // The wait has to be inside write: the limit ends when write returns, and work still
         // running then could finish its file whole.
         EXPECT_TRUE(WaitForFolderWork(frame));
         // The tool gives no result here, so success is read as the absence of its failure line in
         // the log.
         return !frame.Log().m_StatusLog.Text().contains("Encipher failed");
       },
       nullptr},
      {"decipher tool", tools2 + "crypt/back/c.qcp",
       [&] {
         PutFile(tools2 + "c.qcp", bigBytes);
         // The decipher tool needs a truly enciphered file, so one is made here before the limit
         // applies.
         frame.DevTools().EncryptAllFiles(tools2);
         ASSERT_TRUE(WaitForFolderWork(frame));
         ASSERT_TRUE(QFile::exists(tools2 + "crypt/c.qcp"));
       },
       [&] {
         frame.DevTools().DecryptFileToBackup(tools2 + "crypt/c.qcp");
         EXPECT_TRUE(WaitForFolderWork(frame));
         // The encipher row's failure line is still in this shared log; the two tools are told
         // apart by their wording.
         return !frame.Log().m_StatusLog.Text().contains("Decipher failed");
       },
       nullptr},
      {"library export", Path("export.ldx"),
       [&] {
         // The tab and the save come before the limit, so that the export is the write that is cut
         // short.
         frame.Canvas().Library(0).AddTab(big);
         ASSERT_TRUE(frame.Canvas().Library(0).Save(Path("lib0.json")));
         prompts.files = {Path("export.ldx")};
         prompts.answers = {qxms::IDYES};  // the dialog's replace question
       },
       [&] {
         frame.ViewCommands().OnExportLibraries();
         return !Boxed("Library Export file create failed!");
       },
       nullptr},
      {"file copy", Path("copy.bin"), [&] { PutFile(Path("source.bin"), bigBytes); },
       [&] { return CViewCommands::CopyFileWhole(Path("source.bin"), Path("copy.bin")); }, nullptr},
      {"console log", Path("console.log"),
       [&] {
         // The console is set up by hand: its output goes to this edit, where check later looks
         // for the failure message.
         console.m_redirector.m_pEdit = console.Item<QPlainTextEdit>(CDialogCallConsole::IDC_CONSOLE_EDIT);
         console.m_strLogPath = Path("console.log");
         console.m_bLogOpen = true;
         console.WriteLog(bigBytes);
       },
       [&] { return console.SaveLog(); },
       [&] {
         EXPECT_TRUE(console.Item<QPlainTextEdit>(CDialogCallConsole::IDC_CONSOLE_EDIT)
                         ->toPlainText()
                         .contains("cannot be written"));
       }},
  };

  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    prompts.boxes.clear();
    if (w.prepare)
      w.prepare();
    // Rows whose prepare wrote a file of their own keep it; the others get the filler text, so
    // there is an old file to lose in each case.
    if (!QFile::exists(w.file))
      PutFile(w.file, Old(w.name));
    const QByteArray old = ReadFile(w.file);
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    const QStringList before = QDir(QFileInfo(w.file).path()).entryList(QDir::Files | QDir::Hidden);
    bool answered = true;
    {
      // The block ends the limit before the files are read back, check runs and gtest reports.
      FileSizeLimit limit(kLimit);
      // Without a limit in force the writers would simply succeed, and the failures below would
      // mislead.
      ASSERT_TRUE(limit.Active());
      answered = w.write();
    }
    EXPECT_FALSE(answered) << "a cut-short save must not report success";
    EXPECT_EQ(ReadFile(w.file), old) << "the old file must stay byte for byte";
    EXPECT_EQ(QDir(QFileInfo(w.file).path()).entryList(QDir::Files | QDir::Hidden), before)
        << "no temporary file is left beside it";
    if (w.check)
      w.check();
  }
}

}  // namespace
