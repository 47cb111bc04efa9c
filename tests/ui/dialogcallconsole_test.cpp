#include "ui/dialogcallconsole.h"

#include "common/faketool.h"
#include "common/localserver.h"
#include "core/filecipher.h"
#include "core/imagepack.h"
#include "modal.h"
#include "platform/appglobals.h"
#include "platform/filereader.h"
#include "platform/httphead.h"
#include "platform/projectserver.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QPlainTextEdit>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// The console text after each piece, applied the way the edit control applies them.
struct Console {
  QString text;
  int lineStart = 0;
  Console& operator<<(const QByteArray& piece) {
    const ConsoleEdit e = ConvertConsoleOutput(piece, static_cast<int>(text.size()), lineStart);
    text = text.left(e.from) + e.text;
    lineStart = e.lineStart;
    return *this;
  }
};

TEST(ConsoleOutput, CarriageReturnsRewriteTheLine) {
  struct Case {
    const char* name;
    std::vector<QByteArray> pieces;
    QString expected;
  };
  const Case cases[] = {
      {"progress in one piece", {"10%\r20%\r30%\n"}, "30%\n"},
      {"progress piece by piece", {"start\n", "10%\r", "20%\r", "30%\n", "done"}, "start\n30%\ndone"},
      // A bare carriage return before any line feed of its piece clears the console's last line.
      {"abc then a bare return", {"old\nxyz", "abc\r"}, "old\n"},
      {"def stands on the cleared line", {"old\nxyz", "abc\r", "def"}, "old\ndef"},
      {"CR LF is one line break", {"a\r\nb\r\n"}, "a\nb\n"},
      {"after a line feed only this piece's line", {"keep\n", "x\ny\rz"}, "keep\nx\nz"},
      {"bytes are Latin-1 characters", {QByteArray("\xe9\xff\x01", 3)}, QStringLiteral("\u00e9\u00ff\u0001")},
  };
  for (const Case& c : cases) {
    Console console;
    for (const QByteArray& piece : c.pieces)
      console << piece;
    EXPECT_EQ(console.text, c.expected) << c.name;
  }
}

// An image pack of `entries` copies of one solid picture, as the program writes it.
QByteArray ImagePack(const QString& name, int entries = 1, QSize size = {4, 3}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer pngBuffer(&png);
  pngBuffer.open(QIODevice::WriteOnly);
  image.save(&pngBuffer, "PNG");
  QByteArray pack;
  QBuffer packBuffer(&pack);
  packBuffer.open(QIODevice::WriteOnly);
  for (int i = 0; i < entries; ++i) {
    QByteArray data = png;
    WritePackEntry(packBuffer, name, data);
  }
  return pack;
}

// A data-file container of `kind` holding `payload`.
QByteArray Container(QByteArray payload, int kind) {
  auto length = static_cast<uint64_t>(payload.size());
  CFileCipher().EncryptMemory(payload, length, kind);
  return payload.left(static_cast<qsizetype>(length));
}

// A temporary program folder with the project "Hall" in it and a loopback server address.
class ConsoleTest : public ::testing::Test {
protected:
  ConsoleTest() {
    InitFolderGlobals(m_dir.path());
    QDir().mkpath(g_strProjectResFolder);
    g_strProjectName = QStringLiteral("Hall.qsp");
    qxms::SetProjectServer({QStringLiteral("http://127.0.0.1:9"), {}, {}});
  }
  ~ConsoleTest() override {
    qxms::SetProjectServer({});
    InitFolderGlobals(QString());
  }

  QString Folder() const { return g_strAppFolder; }
  QString Upl() const { return Folder() + "curl/upl"; }
  QString Curl() const { return Folder() + "curl/curl"; }
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  static QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void Prepare(CDialogCallConsole& dlg, bool upload) {
    dlg.m_bUpload = upload;
    dlg.m_strUser = QStringLiteral("bob");
    dlg.m_strPassword = QStringLiteral("pw");
    dlg.m_strServerProject = QStringLiteral("Hall");
    dlg.m_strLocalFolder = Folder();
    dlg.m_strLocalPrefix = Folder() + "Hall";
  }
  static QString Text(CDialogCallConsole& dlg) {
    return dlg.Item<QPlainTextEdit>(CDialogCallConsole::IDC_CONSOLE_EDIT)->toPlainText();
  }

  QTemporaryDir m_dir;
};

TEST_F(ConsoleTest, UploadRunsTheProjectFilesAndEachControllerByItsIsRem) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "sent\n", 0));
  WriteFile(Folder() + "Hall_prj.qcp", R"({"controllers": [
      {"name": "Two", "id": "i2", "is_rem": 2},
      {"name": "One", "id": "i1", "is_rem": 1},
      {"name": "None", "id": "i0"},
      {"name": "Text", "id": "it", "is_rem": "1"},
      {"name": "../x", "id": "ix"},
      {"name": "NoId"}]})");
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  EXPECT_EQ(RunModal(dlg, [] {}), qxms::IDOK);

  const QString url = QStringLiteral("http://127.0.0.1:9/RERIDedoVaruz/home/UploadFiles");
  const QString f = Folder();
  // -u <file> <user> - <server project> <extra> <address>; "is_rem" 2 runs nothing, 1 passes no
  // extra, absent (or not a number) passes the controller's id.
  const std::vector<QStringList> expected = {
      {"-u", f + "Hall.qsp", "bob", "-", "Hall", "", url},
      {"-u", f + "Hall_prj.qcp", "bob", "-", "Hall", "", url},
      {"-u", f + "Hall_prj.lib", "bob", "-", "Hall", "", url},
      {"-u", f + "Hall_prj.png", "bob", "-", "Hall", "", url},
      {"-u", f + "Hall_prj.drv", "bob", "-", "Hall", "", url},
      {"-u", f + "HallOne.qcp", "bob", "-", "Hall", "", url},
      {"-u", f + "HallNone.qcp", "bob", "-", "Hall", "i0", url},
      {"-u", f + "HallText.qcp", "bob", "-", "Hall", "it", url},
  };
  ASSERT_EQ(FakeTool::Runs(Upl()), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(FakeTool::Argv(Upl(), static_cast<int>(i + 1)), expected[i]) << i;
    EXPECT_EQ(FakeTool::Stdin(Upl(), static_cast<int>(i + 1)), "pw\n") << i;  // the password, on stdin only
  }
  EXPECT_TRUE(Text(dlg).contains(QStringLiteral("Skipped \"../x\"")));
  EXPECT_EQ(Text(dlg).count(QStringLiteral("sent")), 8);
  // The log holds every piece of output, and no password.
  const QByteArray log = ReadFile(g_strProjectResFolder + "_console.log");
  EXPECT_EQ(log.count("sent\n"), 8);
  EXPECT_FALSE(log.contains("pw"));
}

// How a run ends decides whether the next one starts.
TEST_F(ConsoleTest, ExitStatusAndErrorWordDecideTheResult) {
  struct Case {
    const char* name;
    QByteArray output;
    int exitCode;
    QByteArray tail;
    int result;
    int runs;
  };
  const Case cases[] = {
      {"all succeed", "ok\n", 0, {}, qxms::IDOK, 5},
      {"lower-case error is no error", "no error here\n", 0, {}, qxms::IDOK, 5},
      {"Error in the output", "Error: refused\n", 0, {}, qxms::IDCANCEL, 1},
      {"exit 7", "", 7, {}, qxms::IDCANCEL, 1},
      {"a crash", "", 0, "kill -SEGV $$", qxms::IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(Upl() + ".count");
    ASSERT_TRUE(FakeTool::Write(Upl(), c.output, c.exitCode, {}, c.tail));
    CDialogCallConsole dlg;
    Prepare(dlg, true);
    EXPECT_EQ(RunModal(dlg, [] {}), c.result);
    EXPECT_EQ(FakeTool::Runs(Upl()), c.runs);
  }
}

TEST_F(ConsoleTest, OnlyAnExistingErrorLogGetsTheErrorText) {
  const QString errorLog = Folder() + "error_log.txt";
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    QFile::remove(errorLog);
    if (exists)
      WriteFile(errorLog, "before\n");
    for (const char* output : {"an error\n", "Error 5\n"}) {
      ASSERT_TRUE(FakeTool::Write(Upl(), output, 0));
      CDialogCallConsole dlg;
      Prepare(dlg, true);
      RunModal(dlg, [] {});
    }
    if (exists)
      EXPECT_EQ(ReadFile(errorLog), "before\nError 5\n");
    else
      EXPECT_FALSE(QFile::exists(errorLog));
  }
}

TEST_F(ConsoleTest, AToolThatIsMissingEndsWithTheRedirectError) {
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  EXPECT_EQ(RunModal(dlg, [] {}), qxms::IDCANCEL);
  EXPECT_TRUE(Text(dlg).contains(QStringLiteral("Error message: Redirect console error: 2\n"))) << Text(dlg).toStdString();
}

TEST_F(ConsoleTest, DownloadFetchesTheProjectFileThenTheRestAndTheControllers) {
  const QString server = Folder() + "server/";
  QDir().mkpath(server);
  WriteFile(server + "_prj.qcp", R"({"controllers": [{"name": "K1", "id": "a"}, {"name": "K2", "id": "b", "is_rem": 2},
                                                    {"name": "..", "id": "c"}]})");
  // Each file holds its id; the panel files and the library as JSON, which they must parse as.
  const auto content = [](const QString& id) {
    return id.endsWith(".qcp") || id == "_prj.lib" ? "{\"id\": \"" + id.toUtf8() + "\"}"
           : id == "_prj.png"                      ? ImagePack(id)
                                                   : id.toUtf8();
  };
  for (const char* id : {"Hall.qsp", "_prj.lib", "_prj.png", "_prj.drv", "K1.qcp", "K2.qcp"})
    WriteFile(server + id, content(id));
  ASSERT_TRUE(FakeTool::Write(Curl(), "", 0, server));
  CDialogCallConsole dlg;
  Prepare(dlg, false);
  EXPECT_EQ(RunModal(dlg, [] {}), qxms::IDOK);

  const QString f = Folder();
  const std::vector<std::pair<QString, QString>> expected = {
      {"_prj.qcp", f + "Hall_prj.qcp"}, {"Hall.qsp", f + "Hall.qsp"},     {"_prj.lib", f + "Hall_prj.lib"},
      {"_prj.png", f + "Hall_prj.png"}, {"_prj.drv", f + "Hall_prj.drv"}, {"K1.qcp", f + "HallK1.qcp"},
      {"K2.qcp", f + "HallK2.qcp"},
  };
  ASSERT_EQ(FakeTool::Runs(Curl()), 7);  // 1 + 4 + 2: ".." is no file name
  QString staging;
  for (int i = 0; i < 7; ++i) {
    const QStringList argv = FakeTool::Argv(Curl(), i + 1);
    ASSERT_EQ(argv.size(), 14) << i;
    // Every file is fetched into one staging folder beside the project.
    const QFileInfo staged(argv[12]);
    if (staging.isEmpty())
      staging = staged.absolutePath();
    EXPECT_EQ(staged.absolutePath(), staging) << i;
    EXPECT_TRUE(staged.fileName().endsWith(QFileInfo(expected[i].second).fileName())) << i;
    // Each within what its reader takes: the panel files as JSON documents, the rest as binary files.
    const qint64 limit = expected[i].first.endsWith(".qcp") ? qxms::kMaxDocumentFileBytes : qxms::kMaxBinaryFileBytes;
    // Over HTTP/1.1 without content coding: the body is the file as it is.
    EXPECT_EQ(argv, (QStringList{"-q", "--config", "-", "--fail", "--http1.1", "--header", "Accept-Encoding: identity",
                                 "--max-filesize", QString::number(limit), "--write-out", qxms::AnswerReportFormat(), "-o",
                                 argv[12],
                                 "http://127.0.0.1:9/RERIDedoVaruz/home/GetFile"}))
        << i;
    EXPECT_EQ(FakeTool::Stdin(Curl(), i + 1), "form-string = \"UserName=bob\"\nform-string = \"Password=pw\"\n"
                                              "form-string = \"ProjectName=Hall\"\nform-string = \"FileID=" +
                                                  expected[i].first.toUtf8() + "\"\n")
        << i;
  }
  EXPECT_EQ(QDir::cleanPath(QFileInfo(staging).absolutePath()), QDir::cleanPath(QFileInfo(f).absoluteFilePath()));
  EXPECT_TRUE(QFileInfo(staging).fileName().startsWith(".download-"));
  for (size_t i = 1; i < expected.size(); ++i)
    EXPECT_EQ(ReadFile(expected[i].second), content(expected[i].first)) << i;
  EXPECT_TRUE(Text(dlg).contains(QStringLiteral("Skipped \"..\"")));
}

TEST_F(ConsoleTest, InvalidProjectJsonStartsNothingAndCancelEndsTheDialog) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "", 0));
  WriteFile(Folder() + "Hall_prj.qcp", "{\"controllers\": [");
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  bool openBeforeCancel = false;
  EXPECT_EQ(RunModal(dlg,
                     [&] {
                       QTest::qWait(200);
                       openBeforeCancel = dlg.isVisible();
                       dlg.Item<QPushButton>(CDialogCallConsole::IDC_CANCEL_TRANSFER)->click();
                     }),
            qxms::IDCANCEL);
  EXPECT_TRUE(openBeforeCancel);
  EXPECT_EQ(FakeTool::Runs(Upl()), 0);
}

TEST_F(ConsoleTest, CancelLetsTheRunningToolFinishAndStartsNoOther) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "", 0, {}, "sleep 0.5; echo done > \"$0.finished\""));
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  EXPECT_EQ(RunModal(dlg,
                     [&] {
                       EXPECT_TRUE(QTest::qWaitFor([&] { return FakeTool::Runs(Upl()) == 1; }, 3000));
                       dlg.Item<QPushButton>(CDialogCallConsole::IDC_CANCEL_TRANSFER)->click();
                     }),
            qxms::IDCANCEL);
  EXPECT_EQ(ReadFile(Upl() + ".finished"), "done\n");
  EXPECT_EQ(FakeTool::Runs(Upl()), 1);
}

TEST_F(ConsoleTest, ClosingTheDialogEndsTheRunningTool) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "", 0, {}, "exec sleep 30"));
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  EXPECT_EQ(RunModal(dlg,
                     [&] {
                       EXPECT_TRUE(QTest::qWaitFor([&] { return FakeTool::Pid(Upl()) > 0; }, 3000));
                       QTest::keyClick(&dlg, Qt::Key_Escape);
                     }),
            qxms::IDCANCEL);
  const auto pid = static_cast<pid_t>(FakeTool::Pid(Upl()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 4000));
  EXPECT_EQ(FakeTool::Runs(Upl()), 1);
}

TEST_F(ConsoleTest, WithoutAUsableAddressNothingStarts) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "", 0));
  ASSERT_TRUE(FakeTool::Write(Curl(), "", 0));
  for (const char* address : {"", "http://192.0.2.1"}) {
    SCOPED_TRACE(address);
    qxms::SetProjectServer({QString::fromLatin1(address), {}, {}});
    for (const bool upload : {true, false}) {
      CDialogCallConsole dlg;
      Prepare(dlg, upload);
      EXPECT_EQ(RunModal(dlg, [] {}), qxms::IDCANCEL);
      EXPECT_EQ(Text(dlg).count(QLatin1Char('\n')), 1) << Text(dlg).toStdString();
    }
  }
  EXPECT_EQ(FakeTool::Runs(Upl()) + FakeTool::Runs(Curl()), 0);
  EXPECT_TRUE(ReadFile(g_strProjectResFolder + "_console.log").startsWith("The project server address must use https://"));
}

// The console while a tool rewrites its progress line as curl does (a carriage return before
// each figure): the last line shows only the newest figure. With QXMS_SCREENSHOT_DIR set (scripts/dialog_screenshots.sh under Xvfb) the picture
// is saved there.
TEST_F(ConsoleTest, ScreenshotOfARewrittenProgressLine) {
  ASSERT_TRUE(FakeTool::Write(Upl(), "Sending Hall.qsp\n\r  10% of 48 kB\r  55% of 48 kB", 0, {}, "exec sleep 30"));
  CDialogCallConsole dlg;
  Prepare(dlg, true);
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  QString shown;
  QImage shot;
  RunModal(dlg, [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(dlg).contains(QStringLiteral("55%")); }, 3000));
    shown = Text(dlg);
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QTest::qWaitForWindowExposed(&dlg))
      QTest::qWait(300);
    shot = dlg.grab().toImage();
    if (!folder.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
      dlg.screen()
          ->grabWindow(0, dlg.frameGeometry().x(), dlg.frameGeometry().y(), dlg.frameGeometry().width(),
                       dlg.frameGeometry().height())
          .save(QDir(folder).filePath("console_progress_framed.png"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  const auto pid = static_cast<pid_t>(FakeTool::Pid(Upl()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 4000));
  EXPECT_EQ(shown, QStringLiteral("Sending Hall.qsp\n  55% of 48 kB"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Upload to Tessaly Server"));
  EXPECT_TRUE(QFontInfo(dlg.Item<QPlainTextEdit>(CDialogCallConsole::IDC_CONSOLE_EDIT)->font()).fixedPitch());
  ASSERT_FALSE(shot.isNull());
  if (!folder.isEmpty())
    shot.save(QDir(folder).filePath("console_progress.png"));
}

// A project server on loopback for the real curl: it answers the form's FileID with the file of
// that name in its folder; "<id>.cut" beside it makes it drop the connection half-way through a
// body whose length it announced, "<id>.open" half-way through one without a length (so that
// the answer looks whole to curl), "<id>.nolen" send it whole without a length, "<id>.chunked"
// send it whole in chunks; "<id>.raw" is sent instead, byte for byte, as the whole answer (head
// and body), with "@gzip@" in it replaced by the file gzipped, "@length@" by that one's length and
// "@chunks@" by the file in chunks (without the last); a missing file gets 404. A request that does not ask for HTTP/1.1 without content
// coding gets 400.
constexpr char kProjectServerScript[] = R"(
import gzip, http.server, os, re, socket, sys
root = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        m = re.search(rb'name="FileID"\r\n\r\n(.*?)\r\n', body)
        name = m.group(1).decode('latin-1') if m else ''
        path = os.path.join(root, name)
        if self.request_version != 'HTTP/1.1' or self.headers.get('Accept-Encoding') != 'identity':
            self.send_response(400); self.send_header('Content-Length', '0'); self.end_headers(); return
        if not name or '/' in name or not os.path.isfile(path):
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        data = open(path, 'rb').read()
        if os.path.exists(path + '.raw'):
            packed = gzip.compress(data)
            chunks = b''.join(b'%x\r\n' % len(data[at:at + 1000]) + data[at:at + 1000] + b'\r\n'
                              for at in range(0, len(data), 1000))
            answer = open(path + '.raw', 'rb').read().replace(b'@gzip@', packed).replace(b'@chunks@', chunks)
            self.wfile.write(answer.replace(b'@length@', b'%d' % len(packed))); self.wfile.flush()
            self.close_connection = True
            return
        cut, open_end = os.path.exists(path + '.cut'), os.path.exists(path + '.open')
        chunked = os.path.exists(path + '.chunked')
        self.send_response(200)
        self.close_connection = True
        if chunked:
            self.send_header('Transfer-Encoding', 'chunked')
        elif open_end or os.path.exists(path + '.nolen'):
            self.send_header('Connection', 'close')
        else:
            self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        if cut or open_end:
            self.wfile.write(data[:len(data) // 2]); self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        elif chunked:
            for at in range(0, len(data), 1000):
                piece = data[at:at + 1000]
                self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
        else:
            self.wfile.write(data)
    def log_message(self, *a): pass
    def handle(self):
        try: super().handle()
        except OSError: pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print('port %d' % s.server_address[1], flush=True)
s.serve_forever()
)";

class ProjectServerProcess : public LocalServerProcess {
public:
  explicit ProjectServerProcess(const QString& root) : LocalServerProcess({"-u", "-c", kProjectServerScript, root}) {}
};

// The real curl against a server that fails in the ways a network does: the local project is
// replaced whole or not at all, the console names the file that failed, and a file the server
// does not hold is skipped with the local copy kept.
class RealDownload : public ConsoleTest {
protected:
  static constexpr qint64 kLimit = 16 * 1024;  // every file's limit here: an oversized file stays small

  // One server for the suite (Python starts slowly); each case writes its files afresh.
  static void SetUpTestSuite() {
    s_root = new QTemporaryDir;
    s_process = new ProjectServerProcess(s_root->path() + "/");
  }
  static void TearDownTestSuite() {
    delete s_process;
    delete s_root;
  }

  RealDownload() : m_server(s_root->path() + "/"), m_process(s_process) {
    qxms::SetProjectServer({m_process->address, {}, {}});
    const QString f = Folder();
    // The server's project (two controllers, so that one may be missing) and the local one.
    m_served = {
        {"_prj.qcp", R"({"controllers": [{"name": "K1", "id": "a"}, {"name": "K2", "id": "b", "is_rem": 2}],)"
                     R"( "padding": ")" + QByteArray(4000, 'p') + "\"}"},
        {"Hall.qsp", Container(QByteArray(3000, 'q'), kCipherProject)},
        {"_prj.lib", Container("{\"library\": \"" + QByteArray(3000, 'l') + "\"}", kCipherLibrary)},
        {"_prj.png", ImagePack(QString(40, u'n') + ".png", 2)},  // cut half-way: between its entries
        {"_prj.drv", QByteArray(3000, 'd')},
        {"K1.qcp", "{\"k1\": \"" + QByteArray(3000, '1') + "\"}"},
        {"K2.qcp", "{\"k2\": \"" + QByteArray(3000, '2') + "\"}"},
    };
    m_local = {f + "Hall_prj.qcp", f + "Hall.qsp", f + "Hall_prj.lib", f + "Hall_prj.png",
               f + "Hall_prj.drv", f + "HallK1.qcp", f + "HallK2.qcp"};
  }

  void Reset() {
    for (size_t i = 0; i < m_served.size(); ++i) {
      WriteFile(m_server + m_served[i].first, m_served[i].second);
      for (const char* mark : {".cut", ".open", ".nolen", ".chunked", ".raw"})
        QFile::remove(m_server + m_served[i].first + mark);
      WriteFile(m_local[i], Old(i));
    }
  }
  QByteArray Old(size_t i) const { return "old " + m_served[i].first.toUtf8(); }
  bool LocalUnchanged() const {
    for (size_t i = 0; i < m_served.size(); ++i)
      if (ReadFile(m_local[i]) != Old(i))
        return false;
    return true;
  }
  // Runs a download with every file's (and header file's) limit; the console's text.
  QString Download(int expected, qint64 limit = kLimit) {
    CDialogCallConsole dlg;
    Prepare(dlg, false);
    dlg.m_nMaxFileBytes = limit;
    EXPECT_EQ(RunModal(dlg, [] {}), expected) << Text(dlg).toStdString();
    EXPECT_EQ(QDir(Folder()).entryList({".download-*"}, QDir::AllEntries | QDir::Hidden), QStringList())
        << "the staging folder goes";
    return Text(dlg);
  }

  static inline QTemporaryDir* s_root = nullptr;
  static inline ProjectServerProcess* s_process = nullptr;
  QString m_server;
  ProjectServerProcess* m_process;
  std::vector<std::pair<QString, QByteArray>> m_served;
  std::vector<QString> m_local;
};

// One spoiled file per case: each case runs real curl for the whole download, up to seven
// transfers, which takes a few seconds on a loaded machine.
struct SpoiledFile {
  const char* file;  // the file the server spoils
  const char* mark;  // ".cut", ".open", ".nolen", or ".nolen" / "" for an oversized file
  bool oversized;
  const char* said;  // what the console says about it
};

class RealDownloadSpoiled : public RealDownload, public ::testing::WithParamInterface<SpoiledFile> {};

TEST_P(RealDownloadSpoiled, LeavesTheLocalProjectAsItWas) {
  ASSERT_FALSE(m_process->address.isEmpty());
  const SpoiledFile& c = GetParam();
  Reset();
  const bool oversized = c.oversized;
  if (oversized)
    WriteFile(m_server + c.file, QByteArray(kLimit * 3, 'x'));
  if (*c.mark)
    WriteFile(m_server + c.file + c.mark, "");
  const QString text = Download(qxms::IDCANCEL);
  EXPECT_TRUE(text.contains(QString::fromLatin1(c.said))) << text.toStdString();
  EXPECT_TRUE(text.contains("The local project is left as it was.")) << text.toStdString();
  EXPECT_TRUE(LocalUnchanged());
  // curl refuses an announced length up front (63); an answer without one stops at the limit,
  // where the write fails (23).
  if (oversized)
    EXPECT_TRUE(text.contains(*c.mark ? "curl: (23)" : "curl: (63)")) << text.toStdString();
}

constexpr char kEndUnknown[] =
    "failed: it may be cut short: the answer had no length and no chunked framing, so its end cannot be known";

INSTANTIATE_TEST_SUITE_P(
    Files, RealDownloadSpoiled,
    ::testing::Values(
        // With a length, curl itself sees the loss.
        SpoiledFile{"_prj.qcp", ".cut", false, "\"_prj.qcp\" failed"},
        SpoiledFile{"Hall.qsp", ".cut", false, "\"Hall.qsp\" failed"},
        SpoiledFile{"_prj.lib", ".cut", false, "\"_prj.lib\" failed"},
        SpoiledFile{"_prj.png", ".cut", false, "\"_prj.png\" failed"},
        SpoiledFile{"_prj.drv", ".cut", false, "\"_prj.drv\" failed"},
        SpoiledFile{"K2.qcp", ".cut", false, "\"K2.qcp\" failed"},
        // Without one the answer's end cannot be known, however whole the content looks: the image
        // pack is cut between its two entries.
        SpoiledFile{"_prj.qcp", ".open", false, kEndUnknown},
        SpoiledFile{"Hall.qsp", ".open", false, kEndUnknown}, SpoiledFile{"_prj.lib", ".open", false, kEndUnknown},
        SpoiledFile{"_prj.png", ".open", false, kEndUnknown}, SpoiledFile{"_prj.drv", ".open", false, kEndUnknown},
        SpoiledFile{"K1.qcp", ".open", false, kEndUnknown}, SpoiledFile{"_prj.drv", ".nolen", false, kEndUnknown},
        // Above the limit: refused up front with a length, stopped at the limit without one.
        SpoiledFile{"_prj.png", "", true, "\"_prj.png\" failed"},
        SpoiledFile{"_prj.png", ".nolen", true, "\"_prj.png\" failed"},
        SpoiledFile{"K1.qcp", ".nolen", true, "\"K1.qcp\" failed"}));

// Only a whole, plain 200 answer is a file: curl ends well on any status below 400 and keeps a
// coded body as it came, so curl's view of the answer decides. Each refusal names what came,
// leaves the local project as it was, and fetches nothing more. One case per test: each runs real curl for
// the download up to the refused file (up to six transfers, a few seconds on a loaded machine).
struct RefusedAnswer {
  const char* file;    // the file the server answers so
  const char* answer;  // the answer's kind, see Answer
  const char* said;    // what the console says about it
};

// The whole answer, head and body, byte for byte ("@gzip@" and "@length@" the server fills in).
QByteArray Answer(const QByteArray& kind) {
  const QByteArray page = "<html><head><title>Moved</title></head><body><a href=\"/elsewhere\">here</a></body></html>\n";
  const QByteArray moved = "\r\nLocation: /elsewhere\r\nContent-Type: text/html\r\nContent-Length: " +
                           QByteArray::number(page.size()) + "\r\n\r\n" + page;
  if (kind == "302" || kind == "301")
    return "HTTP/1.1 " + kind + " Moved" + moved;
  if (kind == "500")
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\nbroken";
  if (kind == "206")
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1499/3000\r\nContent-Length: 1500\r\n\r\n" +
           QByteArray(1500, 'd');
  if (kind == "gzip")
    return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: @length@\r\n\r\n@gzip@";
  if (kind == "two lengths")
    return "HTTP/1.1 200 OK\r\nContent-Length: 3009\r\nContent-Length: 3010\r\n\r\n{\"k1\": \"" + QByteArray(3000, '1') +
           "\"}";
  if (kind == "length list")
    return "HTTP/1.1 200 OK\r\nContent-Length: 3000, 3000\r\n\r\n" + QByteArray(3000, 'd');
  if (kind == "long head") {
    // An interim answer that passes 64 KiB before the final one.
    QByteArray head = "HTTP/1.1 103 Early Hints\r\n";
    for (int i = 0; head.size() <= 64 * 1024; ++i)
      head += "Link: </p" + QByteArray::number(i) + ".css>; rel=preload; " + QByteArray(80, 'x') + "\r\n";
    return head + "\r\nHTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + QByteArray(3000, 'n');
  }
  // curl takes a name with a blank before its colon for another field than the coding: the body
  // ends where the connection does.
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding :chunked\r\n\r\n" + QByteArray(1500, 'q');
}

class RealDownloadRefused : public RealDownload, public ::testing::WithParamInterface<RefusedAnswer> {};

TEST_P(RealDownloadRefused, NamesWhatCameAndLeavesTheLocalProjectAsItWas) {
  ASSERT_FALSE(m_process->address.isEmpty());
  const RefusedAnswer& c = GetParam();
  Reset();
  const QByteArray answer = Answer(c.answer);
  WriteFile(m_server + c.file + ".raw", answer);
  const QString text = Download(qxms::IDCANCEL, 4 * kLimit + answer.size());  // room for the long head
  EXPECT_TRUE(text.contains(QString::fromLatin1(c.said))) << text.toStdString();
  EXPECT_TRUE(text.contains("The local project is left as it was.")) << text.toStdString();
  EXPECT_FALSE(text.contains("Checking the downloaded files")) << "the download ends at the refused file";
  EXPECT_TRUE(LocalUnchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RealDownloadRefused,
    ::testing::Values(
        RefusedAnswer{"Hall.qsp", "302", "\"Hall.qsp\" failed: the server answered HTTP 302, not 200."},
        RefusedAnswer{"_prj.qcp", "301", "\"_prj.qcp\" failed: the server answered HTTP 301, not 200."},
        RefusedAnswer{"_prj.drv", "206", "\"_prj.drv\" failed: the server answered HTTP 206, not 200."},
        // curl fails at 400 and above: the status is still named.
        RefusedAnswer{"_prj.png", "500", "\"_prj.png\" failed: the server answered HTTP 500, not 200."},
        RefusedAnswer{"_prj.lib", "gzip",
                      "\"_prj.lib\" failed: the answer came encoded (Content-Encoding: gzip), and no coding was asked for."},
        RefusedAnswer{"K1.qcp", "two lengths",
                      "\"K1.qcp\" failed: the answer announced two different lengths (Content-Length: 3009 and 3010)."},
        RefusedAnswer{"_prj.drv", "length list",
                      "\"_prj.drv\" failed: the answer announced its length as a list (Content-Length: 3000, 3000)."},
        RefusedAnswer{"_prj.png", "long head", "\"_prj.png\" failed: the answer's head is larger than 65536 bytes."},
        RefusedAnswer{"Hall.qsp", "blank before the colon",
                      "\"Hall.qsp\" failed: it may be cut short: the answer had no length and no chunked framing, so "
                      "its end cannot be known."}));

TEST_F(RealDownload, AllWholeEveryFileIsReplaced) {
  ASSERT_FALSE(m_process->address.isEmpty());
  Reset();
  WriteFile(m_server + "_prj.drv.chunked", "");  // one without a length, in chunks
  // One in chunks with trailers, which curl writes after the head.
  WriteFile(m_server + "K1.qcp.raw", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n\r\n"
                                     "@chunks@0\r\nX-Checksum: 1\r\n\r\n");
  Download(qxms::IDOK);
  for (size_t i = 0; i < m_served.size(); ++i)
    EXPECT_EQ(ReadFile(m_local[i]), m_served[i].second) << m_served[i].first.toStdString();
}

TEST_F(RealDownload, FilesTheServerLacksAreSkippedAndTheRestArrives) {
  ASSERT_FALSE(m_process->address.isEmpty());
  // A controller never uploaded ("is_rem" 2) and the image pack are not on the server.
  Reset();
  QFile::remove(m_server + "K2.qcp");
  QFile::remove(m_server + "_prj.png");
  const QString text = Download(qxms::IDOK);
  for (const char* file : {"K2.qcp", "_prj.png"})
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\" is not on the server: skipped, the local copy is left as it was.")
                                  .arg(file)))
        << text.toStdString();
  for (size_t i = 0; i < m_served.size(); ++i) {
    const bool lacking = m_served[i].first == "K2.qcp" || m_served[i].first == "_prj.png";
    EXPECT_EQ(ReadFile(m_local[i]), lacking ? Old(i) : m_served[i].second) << m_served[i].first.toStdString();
  }
}

// The library is JSON: a whole container of a cut document is refused.
TEST_F(RealDownload, TheLibraryMustBeJson) {
  ASSERT_FALSE(m_process->address.isEmpty());
  Reset();
  WriteFile(m_server + "_prj.lib", Container("{\"library\": \"" + QByteArray(3000, 'l'), kCipherLibrary));
  const QString text = Download(qxms::IDCANCEL);
  EXPECT_TRUE(text.contains("\"_prj.lib\" failed: it is not whole JSON")) << text.toStdString();
  EXPECT_TRUE(LocalUnchanged());
}

// The final check runs beside the window: a Cancel pressed while it decodes a large pack ends
// the download at once, and nothing moves in.
TEST_F(RealDownload, ACancelDuringTheCheckEndsItAndNothingMovesIn) {
  ASSERT_FALSE(m_process->address.isEmpty());
  Reset();
  // Sixty pictures of 2000 x 2000 pixels (below the cap): far longer to decode than a Cancel takes.
  WriteFile(m_server + "_prj.png", ImagePack("big.png", 60, {2000, 2000}));
  CDialogCallConsole dlg;
  Prepare(dlg, false);
  dlg.m_nMaxFileBytes = 64 * 1024 * 1024;
  bool sawCheck = false;
  EXPECT_EQ(RunModal(dlg,
                     [&] {
                       sawCheck = QTest::qWaitFor([&] { return Text(dlg).contains("Checking the downloaded files..."); },
                                                  20000);
                       dlg.Item<QPushButton>(CDialogCallConsole::IDC_CANCEL_TRANSFER)->click();
                     }),
            qxms::IDCANCEL);
  EXPECT_TRUE(sawCheck);
  EXPECT_TRUE(Text(dlg).contains("The download was cancelled. The local project is left as it was."))
      << Text(dlg).toStdString();
  EXPECT_TRUE(LocalUnchanged());
}

TEST_F(RealDownload, WithoutTheProjectFileNothingIsDownloaded) {
  ASSERT_FALSE(m_process->address.isEmpty());
  Reset();
  QFile::remove(m_server + "_prj.qcp");
  EXPECT_TRUE(Download(qxms::IDCANCEL).contains("The download of \"_prj.qcp\" failed"));
  EXPECT_TRUE(LocalUnchanged());
}

}  // namespace
