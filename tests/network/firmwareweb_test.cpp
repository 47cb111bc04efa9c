// The web copies of the firmware against python's http.server over a test-made tree.
#include "common/filesizelimit.h"
#include "network/firmwareweb.h"
#include "network/webgrab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A ".qxf" file: the 296-byte header naming the model, then the image.
QByteArray QxfFile(const char* model, int imageBytes, int claimedLength = -1) {
  QByteArray file(296, '\0');
  std::memcpy(file.data(), model, std::strlen(model));
  std::memcpy(file.data() + 17, "1.2.3", 5);
  const uint32_t length = static_cast<uint32_t>(claimedLength < 0 ? imageBytes : claimedLength);
  for (int i = 0; i < 4; ++i)
    file[292 + i] = static_cast<char>(length >> (8 * i));
  for (int i = 0; i < imageBytes; ++i)
    file.append(static_cast<char>(i * 5 + 1));
  return file;
}

class Host : public IFirmwareWebHost {
public:
  void AddStatusLineTimed(const QString& text) override { log << text; }
  QString FirmwareWebServer() override { return server; }
  QString FirmwareDataFolder() override { return folder; }
  QStringList log;
  QString server;
  QString folder;
};

// The system's python3 (a version manager's wrapper in PATH may take seconds to start).
QString Python() {
  const QString system = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
  return system.isEmpty() ? QStringLiteral("python3") : system;
}

// python3 -m http.server on 127.0.0.1 over `root`, on a free port.
class HttpServer {
public:
  explicit HttpServer(const QString& root, const QStringList& script = {}) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(Python(), script.isEmpty() ? QStringList{"-u", "-m", "http.server", "--bind", "127.0.0.1",
                                                               "--directory", root, "0"}
                                                 : script);
    const QRegularExpression port(R"(port (\d+))");
    for (int i = 0; i < 50 && address.isEmpty(); ++i) {
      m_process.waitForReadyRead(100);
      m_text += m_process.readAll();
      const QRegularExpressionMatch m = port.match(QString::fromLatin1(m_text));
      if (m.hasMatch())
        address = "http://127.0.0.1:" + m.captured(1);
    }
  }
  ~HttpServer() {
    m_process.terminate();
    if (!m_process.waitForFinished(2000))
      m_process.kill();
  }
  QString address;

private:
  QProcess m_process;
  QByteArray m_text;
};

}  // namespace

class FirmwareWeb : public ::testing::Test {
protected:
  void SetUp() override {
    host.folder = data.path() + "/";
    host.server = server.address;
    ASSERT_FALSE(server.address.isEmpty());
  }
  void Put(const QString& path, const QByteArray& bytes) {
    QDir(tree.path()).mkpath(QFileInfo(tree.path() + path).path());
    QFile file(tree.path() + path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir tree, data;
  HttpServer server{tree.path()};
  Host host;
};

TEST_F(FirmwareWeb, ModelFileIsDownloadedOnceCheckedAndCopied) {
  const QByteArray file = QxfFile("QX-RL300", 4000);
  Put("/downloads/qx-RL300/QX-RL300.qxf", file + QByteArray(10, 'x'));  // bytes after the image stay out
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  const FirmwareRecord* record = cache.DownloadFirmware(32);
  ASSERT_TRUE(record && record->image);
  EXPECT_EQ(host.log, QStringList{"Firmware Download Successful\r\n"});
  EXPECT_EQ(record->header.Model(), "QX-RL300");
  EXPECT_EQ(record->header.Version(), "1.2.3");
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record->image->data()), 4000), file.mid(296));
  QFile copy(data.path() + "/test.qxf");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), file);

  QFile::remove(tree.path() + "/downloads/qx-RL300/QX-RL300.qxf");
  EXPECT_EQ(cache.DownloadFirmware(32), record);
  EXPECT_EQ(host.log.size(), 1);
  EXPECT_EQ(cache.DownloadFirmware(36), nullptr);
  EXPECT_EQ(host.log.size(), 1);
}

// The copy is written whole or not at all: cut short (as on a full disk) it keeps the old copy
// and says so, while the downloaded image itself is still good.
TEST_F(FirmwareWeb, ACopyCutShortKeepsTheOldCopyAndSaysSo) {
  const QByteArray file = QxfFile("QX-RL300", 4000);
  Put("/downloads/qx-RL300/QX-RL300.qxf", file);
  QFile old(data.path() + "/test.qxf");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the old copy");
  old.close();
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  const FirmwareRecord* record = nullptr;
  {
    FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Active());
    record = cache.DownloadFirmware(32);
  }
  ASSERT_TRUE(record && record->image);
  ASSERT_EQ(host.log.size(), 2);
  EXPECT_TRUE(host.log[0].startsWith("Firmware copy not saved: cannot write")) << host.log[0].toStdString();
  EXPECT_EQ(host.log[1], "Firmware Download Successful\r\n");
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the old copy");
  EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList{"test.qxf"});
}

TEST_F(FirmwareWeb, ShortForeignMissingOrOverlongFilesKeepNoImage) {
  struct Case {
    const char* name;
    QByteArray file;  // empty: not on the server (404)
  };
  const Case cases[] = {
      {"header only", QByteArray(296, 'Q')},
      {"another model", QxfFile("QX-NV540ENC", 600)},
      {"length beyond the file", QxfFile("QX-NV540DEC", 600, 601)},
      {"no length", QxfFile("QX-NV540DEC", 600, 0)},
      {"not on the server", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(tree.path() + "/downloads/QX-NV540/QXNV540DEC.qxf");
    if (!c.file.isEmpty())
      Put("/downloads/QX-NV540/QXNV540DEC.qxf", c.file);
    host.log.clear();
    CFirmwareWebCache cache(&host, "QXMS/1.1.0");
    const FirmwareRecord* record = cache.DownloadFirmware(38);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->image);
    EXPECT_EQ(host.log, QStringList{"Firmware file was not found\r\n"});
  }
  EXPECT_FALSE(QFile::exists(data.path() + "/test.qxf"));
}

TEST_F(FirmwareWeb, VideoImageIsTheWholeFile) {
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  EXPECT_FALSE(cache.DownloadVideoFirmware(38)->image);
  EXPECT_EQ(host.log, QStringList{"Video Firmware file was not found\r\n"});
  Put("/downloads/QX-NV540/QXNV540ENC.bin", QByteArray(70000, 'v'));
  const FirmwareRecord* record = cache.DownloadVideoFirmware(37);
  ASSERT_TRUE(record->image);
  EXPECT_EQ(record->image->size(), 70000u);
  EXPECT_EQ(record->header.m_nLength, 70000);
  EXPECT_EQ(host.log.last(), "Video Firmware Download Successful\r\n");
  EXPECT_EQ(cache.DownloadVideoFirmware(11), nullptr);
}

TEST_F(FirmwareWeb, NoServerSettingOrNoServerIsUnsuccessful) {
  host.server.clear();
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  EXPECT_FALSE(cache.DownloadFirmware(34)->image);
  host.server = "http://127.0.0.1:1";  // nothing listens
  EXPECT_FALSE(cache.DownloadVideoFirmware(37)->image);
  host.server = "file:///etc";  // only http and https
  EXPECT_FALSE(cache.DownloadFirmware(11)->image);
  EXPECT_EQ(host.log, (QStringList{"Firmware Download Unsuccessful\r\n", "Video Firmware Download Unsuccessful\r\n",
                                   "Firmware Download Unsuccessful\r\n"}));
}

TEST(WebGrab, RedirectsStayOnTheHostAndTheAgentIsOurs) {
  // Answers /here with a redirect to the same server, /away to another host, /agent with the
  // user agent it was sent.
  const char* script = R"(
import http.server, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        port = self.server.server_address[1]
        if self.path == '/here':
            self.send_response(302); self.send_header('Location', '/agent'); self.end_headers()
        elif self.path == '/away':
            self.send_response(302); self.send_header('Location', 'http://127.0.0.2:%d/agent' % port); self.end_headers()
        else:
            body = self.headers.get('User-Agent', '').encode()
            self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
            self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print('port %d' % s.server_address[1], flush=True)
s.serve_forever()
)";
  HttpServer server({}, {"-u", "-c", script});
  ASSERT_FALSE(server.address.isEmpty());
  CWebGrab grab;
  std::vector<uint8_t> body;
  EXPECT_EQ(grab.GetFile(server.address + "/here", body, 1000, "QXMS/1.1.0"), 10u);
  EXPECT_EQ(grab.GetStatusCode(), 200);
  EXPECT_EQ(std::string(body.begin(), body.end()), "QXMS/1.1.0");
  grab.GetFile(server.address + "/away", body, 1000, "QXMS/1.1.0");
  EXPECT_EQ(grab.GetStatusCode(), 302);
  EXPECT_EQ(grab.GetFile(server.address + "/agent", body, 5, "QXMS/1.1.0"), 0u);  // does not fit
}
