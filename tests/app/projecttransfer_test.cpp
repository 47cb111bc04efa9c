// The project transfer against real peers: curl and the python file server of tests/sim on
// loopback, an openssl self-signed https server, and fake tools that record what they got.
#include "app/log/framelog.h"
#include "app/project/projecttransfer.h"
#include "common/fakeprompts.h"
#include "common/faketool.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "platform/appglobals.h"
#include "platform/httphead.h"
#include "project/timerservice.h"
#include "ui/commandrouter.h"
#include "ui/serverdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>

namespace {

const QString kUser = QStringLiteral("bob");
// A literal to the server: curl must not read a file for the '@' or '<', nor stop at the quote.
const QString kPassword = QStringLiteral(R"(@pa"ss\w<rd)");
const QString kFixtures = FixturePath("/app/fixtures/fileserver");

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QString SystemProgram(const char* name) {
  const QString system = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/bin")});
  return system.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name)) : system;
}

// tests/sim/fileserver on 127.0.0.1, recording what it received.
class FileServer {
public:
  bool Start(const QString& record, const QStringList& extra = {}) {
    m_record = record;
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(SystemProgram("python3"), QStringList{"-u", FixturePath("/sim/fileserver/fileserver.py"),
                                                         "--root", kFixtures, "--user", kUser, "--password", kPassword,
                                                         "--record", record} +
                                                 extra);
    // Python starts slowly on a loaded machine: its port line is awaited up to 20 s.
    if (!m_server.waitForStarted(20000))
      return false;
    QByteArray banner;
    while (!banner.contains('\n') && m_server.waitForReadyRead(20000))
      banner += m_server.readAll();
    port = banner.startsWith("port ") ? banner.mid(5).trimmed().toInt() : 0;
    return port > 0;
  }
  ~FileServer() {
    m_server.kill();
    m_server.waitForFinished(3000);
  }
  // The requests received, in order.
  std::vector<QJsonObject> Requests() const {
    std::vector<QJsonObject> out;
    for (const QByteArray& line : ReadFile(m_record).split('\n'))
      if (!line.isEmpty() && line != "<missing>")
        out.push_back(QJsonDocument::fromJson(line).object());
    return out;
  }
  int port = 0;

private:
  QProcess m_server;
  QString m_record;
};

class TransferTest : public ::testing::Test {
protected:
  TransferTest() { InitFolderGlobals(m_dir.path()); }
  ~TransferTest() override {
    qxms::SetProjectServer({});
    InitFolderGlobals(QString());
  }
  QString Folder() const { return g_strAppFolder; }
  QString Tool(const char* name) const { return Folder() + "curl/" + name; }
  // The real curl behind a recording wrapper where the program looks for its own.
  void WrapRealCurl() {
    ASSERT_TRUE(FakeTool::Write(Tool("curl"), "", 0, {}, "exec '" + SystemProgram("curl").toUtf8() + "' \"$@\" < \"$0.stdin.$n\""));
  }
  static bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }  // a hang guard

  QTemporaryDir m_dir;
  CProjectTransfer m_transfer{nullptr, {}};
};

TEST_F(TransferTest, SingleFileArgumentVectorsAndExitCodes) {
  qxms::SetProjectServer({QStringLiteral("http://127.0.0.1:9/"), {}, {}});
  ASSERT_TRUE(FakeTool::Write(Tool("upl"), "", 0));
  ASSERT_TRUE(FakeTool::Write(Tool("curl"), "", 2));
  int calls = 0;
  bool uploaded = false, downloaded = true;
  m_transfer.UploadFile("a b.qsp", "user", "secret", "Hall", "", [&](bool ok) { uploaded = ok, ++calls; });
  m_transfer.DownloadFile("_prj.qcp", "/tmp/out x", "user", "", "Hall", [&](bool ok) { downloaded = ok, ++calls; });
  ASSERT_TRUE(Wait([&] { return calls == 2; }));
  EXPECT_TRUE(uploaded);
  EXPECT_FALSE(downloaded);  // exit code 2
  EXPECT_EQ(FakeTool::Argv(Tool("upl"), 1),
            (QStringList{"-u", "a b.qsp", "user", "-", "Hall", "", "http://127.0.0.1:9/RERIDedoVaruz/home/UploadFiles"}));
  EXPECT_EQ(FakeTool::Stdin(Tool("upl"), 1), "secret\n");
  const QStringList argv = FakeTool::Argv(Tool("curl"), 1);
  // HTTP/1.1 without content coding; the answer goes to a folder beside the output, and curl
  // reports its view of it (on its standard output, which goes to a file of the run's own).
  ASSERT_EQ(argv.size(), 12);
  EXPECT_TRUE(argv[10].startsWith("/tmp/.download-") && argv[10].endsWith("out x")) << argv[10].toStdString();
  EXPECT_EQ(argv, (QStringList{"-q", "--config", "-", "--fail", "--http1.1", "--header", "Accept-Encoding: identity",
                               "--write-out", qxms::AnswerReportFormat(), "-o", argv[10],
                               "http://127.0.0.1:9/RERIDedoVaruz/home/GetFile"}));
  EXPECT_EQ(FakeTool::Stdin(Tool("curl"), 1),
            "form-string = \"UserName=user\"\nform-string = \"Password=\"\n"
            "form-string = \"ProjectName=Hall\"\nform-string = \"FileID=_prj.qcp\"\n");

  // Without an address nothing starts.
  qxms::SetProjectServer({});
  bool result = true;
  m_transfer.UploadFile("f", "u", "p", "n", "", [&](bool ok) { result = ok, ++calls; });
  ASSERT_TRUE(Wait([&] { return calls == 3; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(FakeTool::Runs(Tool("upl")), 1);
}

TEST_F(TransferTest, ATimeLimitKillsTheToolWhileTheCanvasTicksGoOn) {
  ASSERT_TRUE(FakeTool::Write(Tool("upl"), "", 0, {}, "exec sleep 30"));
  CTimerService timers;
  int ticks = 0;
  timers.SetJobHandler(7, [&] { ++ticks; });
  timers.AddTimerMs(nullptr, 7, 10);
  unsigned result = 99;
  QElapsedTimer clock;
  clock.start();
  m_transfer.RunExternalProcess({Tool("upl"), {}, {}}, 1, [&](unsigned r) { result = r; });
  EXPECT_EQ(result, 99u);  // the call returned at once
  ASSERT_TRUE(Wait([&] { return result != 99u; }));
  EXPECT_EQ(result, CProjectTransfer::kFailed);
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_GT(ticks, 40);
  const auto pid = static_cast<pid_t>(FakeTool::Pid(Tool("upl")));
  EXPECT_TRUE(Wait([&] { return ::kill(pid, 0) != 0; }));

  // A program that is not there reports its error code, also from the event loop.
  result = 99;
  m_transfer.RunExternalProcess({Folder() + "missing", {}, {}}, 1, [&](unsigned r) { result = r; });
  EXPECT_EQ(result, 99u);
  ASSERT_TRUE(Wait([&] { return result == ENOENT; }));
}

TEST_F(TransferTest, RealCurlFetchesTheFileByteForByteWithTheSecretsOffItsCommandLine) {
  FileServer server;
  ASSERT_TRUE(server.Start(m_dir.filePath("record.jsonl")));
  qxms::SetProjectServer({"http://127.0.0.1:" + QString::number(server.port), {}, {}});
  WrapRealCurl();
  int calls = 0;
  bool good = false, wrong = true;
  m_transfer.DownloadFile("_prj.png", Folder() + "got.png", kUser, kPassword, "Hall", [&](bool ok) { good = ok, ++calls; });
  ASSERT_TRUE(Wait([&] { return calls == 1; }));
  m_transfer.DownloadFile("_prj.png", Folder() + "bad.png", kUser, "@pa", "Hall", [&](bool ok) { wrong = ok, ++calls; });
  ASSERT_TRUE(Wait([&] { return calls == 2; }));

  EXPECT_TRUE(good);
  EXPECT_EQ(ReadFile(Folder() + "got.png"), ReadFile(kFixtures + "/Hall/_prj.png"));
  EXPECT_FALSE(wrong);  // refused by the server: no file
  EXPECT_FALSE(QFile::exists(Folder() + "bad.png"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const QJsonObject fields = requests[0]["fields"].toObject();
  EXPECT_EQ(fields["UserName"].toString(), kUser);
  EXPECT_EQ(fields["Password"].toString(), kPassword);
  EXPECT_EQ(fields["FileID"].toString(), QStringLiteral("_prj.png"));
  for (int run = 1; run <= 2; ++run)
    for (const QString& arg : FakeTool::Argv(Tool("curl"), run)) {
      EXPECT_FALSE(arg.contains(kUser)) << arg.toStdString();
      EXPECT_FALSE(arg.contains(QStringLiteral("@pa"))) << arg.toStdString();
    }
}

// An answer without a length ends where the connection closed: it may be cut anywhere, so the
// run is no success even though curl ended well.
TEST_F(TransferTest, AnAnswerWithoutALengthIsNoSuccess) {
  FileServer server;
  ASSERT_TRUE(server.Start(m_dir.filePath("record.jsonl"), {"--no-length"}));
  qxms::SetProjectServer({"http://127.0.0.1:" + QString::number(server.port), {}, {}});
  WrapRealCurl();
  bool result = true, finished = false;
  m_transfer.DownloadFile("_prj.png", Folder() + "got.png", kUser, kPassword, "Hall", [&](bool ok) {
    result = ok;
    finished = true;
  });
  ASSERT_TRUE(Wait([&] { return finished; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Only a whole, plain 200 answer is a file: curl ends well on a redirect, a part or a gzipped
// body, and the output then stays as it was; a chunked answer with trailers is whole.
TEST_F(TransferTest, OnlyAWholePlain200AnswerReplacesTheOutput) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("Hall"));
  const QString served = root.filePath("Hall/_prj.drv");
  WriteBytes(served, QByteArray(3000, 'd'));
  FileServer server;
  ASSERT_TRUE(server.Start(m_dir.filePath("record.jsonl"), {"--root", root.path(), "--raw-answers"}));
  qxms::SetProjectServer({"http://127.0.0.1:" + QString::number(server.port), {}, {}});
  const QByteArray page = "<html><body>Moved</body></html>\n";
  const struct {
    const char* name;
    QByteArray answer;  // "" for the file as it is
    bool taken;
  } cases[] = {
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: " + QByteArray::number(page.size()) +
                       "\r\n\r\n" + page, false},
      {"part", "HTTP/1.1 206 Partial Content\r\nContent-Length: 1500\r\n\r\n" + QByteArray(1500, 'd'), false},
      {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 3000\r\n\r\n" + QByteArray(3000, 'd'),
       false},
      {"whole", "", true},
      // curl writes the trailers after the head: they are no answer of their own.
      {"chunked with trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n\r\nbb8\r\n" + QByteArray(3000, 'd') +
           "\r\n0\r\nX-Checksum: 3000\r\n\r\n",
       true},
  };
  const QString output = Folder() + "Hall_prj.drv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(output, "old");
    QFile::remove(served + ".raw");
    if (!c.answer.isEmpty())
      WriteBytes(served + ".raw", c.answer);
    bool result = !c.taken, finished = false;
    m_transfer.DownloadFile("_prj.drv", output, kUser, kPassword, "Hall", [&](bool ok) {
      result = ok;
      finished = true;
    });
    ASSERT_TRUE(Wait([&] { return finished; }));
    EXPECT_EQ(result, c.taken);
    EXPECT_EQ(ReadFile(output), c.taken ? QByteArray(3000, 'd') : QByteArray("old"));
    EXPECT_EQ(QDir(Folder()).entryList({".download-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
  }
}

TEST_F(TransferTest, ASelfSignedHttpsServerIsRefused) {
  const QString key = m_dir.filePath("key.pem"), cert = m_dir.filePath("cert.pem");
  QProcess openssl;
  openssl.start(SystemProgram("openssl"), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                           "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                           "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_TRUE(openssl.waitForFinished(4000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  FileServer server;
  ASSERT_TRUE(server.Start(m_dir.filePath("record.jsonl"), {"--cert", cert, "--key", key}));
  const QString address = "https://127.0.0.1:" + QString::number(server.port);
  qxms::SetProjectServer({address, {}, {}});

  bool result = true, finished = false;
  m_transfer.DownloadFile("_prj.png", Folder() + "got.png", kUser, kPassword, "Hall", [&](bool ok) {
    result = ok;
    finished = true;
  });
  ASSERT_TRUE(Wait([&] { return finished; }));
  EXPECT_FALSE(result);
  EXPECT_FALSE(QFile::exists(Folder() + "got.png"));
  EXPECT_TRUE(server.Requests().empty());

  // The same server with its certificate trusted answers: the refusal was the check.
  QProcess trusted;
  trusted.start(SystemProgram("curl"), {"-sS", "--fail", "--cacert", cert, "-F", "UserName=" + kUser, "-F",
                                        "Password=x", address + qxms::kDownloadPath});
  ASSERT_TRUE(trusted.waitForFinished(4000));
  EXPECT_EQ(trusted.exitCode(), 22);  // the server's own 403
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The main window's commands, as the user runs them.
class TransferCommandTest : public ::testing::Test {
protected:
  ~TransferCommandTest() override { qxms::SetProjectServer({}); }
  void WriteSettings(const QString& address) {
    QFile ini(home.Path() + "QXMS.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ProjectServer]\naddress=" + address.toUtf8() + "\n");
  }
  // Runs `drive` on the server dialog once it is shown; a dialog left open is ended.
  static void OnServerDialog(const std::function<void(CGetIDDlg&)>& drive) {
    QTimer::singleShot(0, [drive] {
      CGetIDDlg* dlg = nullptr;
      (void)QTest::qWaitFor([&] { return (dlg = qobject_cast<CGetIDDlg*>(QApplication::activeModalWidget())) != nullptr; },
                      3000);
      ASSERT_NE(dlg, nullptr);
      drive(*dlg);
      if (dlg->IsWindowOpen() && dlg->isVisible())
        dlg->EndDialog(qxms::IDCANCEL);
    });
  }
  static void Fill(CGetIDDlg& dlg) {
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_LOGIN)->setText(kUser);
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_PASSWORD)->setText(kPassword);
  }
  TempHome home;
  FakePrompts prompts;
};

TEST_F(TransferCommandTest, DownloadCommandFetchesTheWholeProjectFromTheServer) {
  FileServer server;
  ASSERT_TRUE(server.Start(home.Path() + "record.jsonl"));
  WriteSettings("http://127.0.0.1:" + QString::number(server.port));
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.Router().ClassOf(CProjectTransfer::ID_DOWNLOAD_SYSTEM_PROJECT), CommandClass::Acts);
  EXPECT_EQ(f.Router().ClassOf(CProjectTransfer::ID_UPLOAD_SYSTEM_PROJECT), CommandClass::Acts);
  const QString target = home.Path() + "projects/";
  QDir().mkpath(target);
  prompts.folders.push_back(home.Path() + "projects");

  OnServerDialog([](CGetIDDlg& dlg) {
    EXPECT_FALSE(dlg.m_bUpload);
    EXPECT_EQ(dlg.m_cmbProjects->count(), 0);  // no server list
    dlg.m_cmbProjects->setEditText("Hall");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_BROWSE)->click();
    Fill(dlg);
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
  });
  // The system's curl (none beside the program); returns when the console ended.
  EXPECT_TRUE(f.SendCommand(CProjectTransfer::ID_DOWNLOAD_SYSTEM_PROJECT));

  const std::vector<std::pair<QString, QString>> files = {
      {"Hall_prj.qcp", "_prj.qcp"}, {"Hall.qsp", "Hall.qsp"},   {"Hall_prj.lib", "_prj.lib"}, {"Hall_prj.png", "_prj.png"},
      {"Hall_prj.drv", "_prj.drv"}, {"HallK1.qcp", "K1.qcp"}, {"HallK2.qcp", "K2.qcp"},
  };
  QStringList names;
  for (const auto& [local, remote] : files) {
    names << local;
    EXPECT_EQ(ReadFile(target + local), ReadFile(kFixtures + "/Hall/" + remote)) << local.toStdString();
  }
  // The controllers "../x" and "/../../x" wrote nothing, here or anywhere above.
  names.sort();
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), names);
  EXPECT_FALSE(QFile::exists(home.Path() + "x.qcp"));
  EXPECT_FALSE(QFile::exists(target + "Hall../x.qcp"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const QJsonObject fields = requests[i]["fields"].toObject();
    EXPECT_EQ(fields["FileID"].toString(), files[i].second) << i;
    EXPECT_EQ(fields["ProjectName"].toString(), QStringLiteral("Hall"));
    EXPECT_EQ(fields["UserName"].toString(), kUser);
    EXPECT_EQ(fields["Password"].toString(), kPassword);
  }
  // The console ends by itself, often before it can be read: the status log says how it went.
  const QString log = f.Log().m_StatusLog.Text();
  EXPECT_TRUE(log.contains("Download System Project \"Hall\" done: its files are in " + target + ".")) << log.toStdString();
}

TEST_F(TransferCommandTest, AFailedDownloadSaysWhyInTheStatusLog) {
  FileServer server;
  ASSERT_TRUE(server.Start(home.Path() + "record.jsonl"));
  WriteSettings("http://127.0.0.1:" + QString::number(server.port));
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  prompts.folders.push_back(home.Path() + "projects");
  QDir().mkpath(home.Path() + "projects");
  OnServerDialog([](CGetIDDlg& dlg) {
    dlg.m_cmbProjects->setEditText("Hall");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_BROWSE)->click();
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_LOGIN)->setText(kUser);
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_PASSWORD)->setText("not the password");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
  });
  EXPECT_TRUE(f.SendCommand(CProjectTransfer::ID_DOWNLOAD_SYSTEM_PROJECT));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(QDir(home.Path() + "projects").isEmpty());
  // The console's last line, in the log the user reads.
  const QString log = f.Log().m_StatusLog.Text();
  EXPECT_TRUE(log.contains("Download System Project \"Hall\" failed: The download of \"_prj.qcp\" failed: "))
      << log.toStdString();
}

TEST_F(TransferCommandTest, UploadCommandSendsTheProjectUnderItsRecordName) {
  WriteSettings(QStringLiteral("http://127.0.0.1:9"));
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  ASSERT_TRUE(FakeTool::Write(g_strAppFolder + "curl/upl", "", 0));
  OnServerDialog([](CGetIDDlg& dlg) {
    EXPECT_TRUE(dlg.m_bUpload);
    EXPECT_EQ(dlg.m_strNameShown, QStringLiteral("New CS Project"));
    Fill(dlg);
    dlg.Item<QPushButton>(CGetIDDlg::IDC_UPLOAD)->click();
  });
  EXPECT_TRUE(f.SendCommand(CProjectTransfer::ID_UPLOAD_SYSTEM_PROJECT));
  const QString upl = g_strAppFolder + "curl/upl";
  ASSERT_EQ(FakeTool::Runs(upl), 5);
  EXPECT_EQ(FakeTool::Argv(upl, 1).value(1), g_strAppFolder + g_strProjectName);
  EXPECT_EQ(FakeTool::Argv(upl, 2).value(1), g_strAppFolder + "New CS Project_prj.qcp");
  EXPECT_EQ(FakeTool::Argv(upl, 2).value(4), QStringLiteral("New CS Project"));
}

}  // namespace
