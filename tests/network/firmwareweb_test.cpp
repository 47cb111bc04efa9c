// The web copies of the firmware against python's http.server over a test-made tree.
#include "common/filesizelimit.h"
#include "common/localserver.h"
#include "network/curlapi.h"
#include "network/firmwareweb.h"
#include "platform/appglobals.h"
#include "network/webgrab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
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

// python3 -m http.server on 127.0.0.1 over `root`, on a free port; or a script of the test's own.
class HttpServer : public LocalServerProcess {
public:
  explicit HttpServer(const QString& root, const QStringList& script = {})
      : LocalServerProcess(script.isEmpty() ? QStringList{"-u", "-m", "http.server", "--bind", "127.0.0.1",
                                                          "--directory", root, "0"}
                                            : script) {}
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
    const char* why;  // after "file was not found", the address in place of %1
  };
  const Case cases[] = {
      {"header only", QByteArray(296, 'Q'), ": %1 holds no QX-NV540DEC firmware"},
      {"another model", QxfFile("QX-NV540ENC", 600), ": %1 holds no QX-NV540DEC firmware"},
      {"length beyond the file", QxfFile("QX-NV540DEC", 600, 601), ": %1 holds no QX-NV540DEC firmware"},
      {"no length", QxfFile("QX-NV540DEC", 600, 0), ": %1 holds no QX-NV540DEC firmware"},
      {"not on the server", {}, ": the server answered HTTP 404 for %1"},
  };
  const QString address = host.server + "/downloads/QX-NV540/QXNV540DEC.qxf";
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
    EXPECT_EQ(host.log, QStringList{"Firmware file was not found" + QString::fromLatin1(c.why).arg(address) + "\r\n"});
  }
  EXPECT_FALSE(QFile::exists(data.path() + "/test.qxf"));
}

TEST_F(FirmwareWeb, VideoImageIsTheWholeFile) {
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  EXPECT_FALSE(cache.DownloadVideoFirmware(38)->image);
  EXPECT_EQ(host.log, QStringList{"Video Firmware file was not found: the server answered HTTP 404 for " + host.server +
                                  "/downloads/QX-NV540/QXNV540DEC.bin\r\n"});
  Put("/downloads/QX-NV540/QXNV540ENC.bin", QByteArray(70000, 'v'));
  const FirmwareRecord* record = cache.DownloadVideoFirmware(37);
  ASSERT_TRUE(record->image);
  EXPECT_EQ(record->image->size(), 70000u);
  EXPECT_EQ(record->header.m_nLength, 70000);
  EXPECT_EQ(host.log.last(), "Video Firmware Download Successful\r\n");
  EXPECT_EQ(cache.DownloadVideoFirmware(11), nullptr);
}

namespace {

// A web server whose answer to every GET the file "mode" in its folder chooses: a video image of
// 400,000 bytes whole (with a length, chunked), cut half-way (with a length, chunked, with
// neither: the connection just closes), or an HTML page, a page sent as a binary type, a stub;
// or, sent byte for byte, the image gzipped, half of it as a part, a redirect elsewhere, two
// lengths, a list of lengths, a head over 64 KiB and one whose interim answer passes 64 KiB; or
// the image whole in chunks with trailers.
// A request that does not ask for HTTP/1.1 without content coding gets 400.
const char* kAnswerScript = R"(
import gzip, http.server, os, socket, sys
folder = sys.argv[1]
image = bytes((i * 7 + 3) % 251 for i in range(400000))
page = b'<!DOCTYPE html><html><body>Not here, sorry.</body></html>\n'
packed = gzip.compress(image)
pad = b''.join(b'X-Pad-%d: %s\r\n' % (i, b'p' * 100) for i in range(700))
raw = {
    'gzip': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' % len(packed) + packed,
    'part': b'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-199999/400000\r\n'
            b'Content-Length: 200000\r\n\r\n' + image[:200000],
    'redirect': b'HTTP/1.1 302 Found\r\nLocation: http://127.0.0.9:1/x.bin\r\nContent-Length: %d\r\n\r\n' % len(page)
                + page,
    'two-lengths': b'HTTP/1.1 200 OK\r\nContent-Length: 400000\r\nContent-Length: 200000\r\n\r\n' + image,
    'length-list': b'HTTP/1.1 200 OK\r\nContent-Length: 400000, 400000\r\n\r\n' + image,
    'long-head': b'HTTP/1.1 200 OK\r\n' + pad + b'Content-Length: 400000\r\n\r\n' + image,
    'long-interim': b'HTTP/1.1 103 Early Hints\r\n' + pad + b'\r\nHTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n'
                    + image,
    'chunked-trailers': b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n\r\n'
                        + b''.join(b'%x\r\n' % len(image[at:at + 50000]) + image[at:at + 50000] + b'\r\n'
                                   for at in range(0, len(image), 50000))
                        + b'0\r\nX-Checksum: 1\r\n\r\n',
}
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        mode = open(os.path.join(folder, 'mode')).read().strip()
        if self.request_version != 'HTTP/1.1' or self.headers.get('Accept-Encoding') != 'identity':
            self.send_response(400); self.send_header('Content-Length', '0'); self.end_headers(); return
        if mode in raw:
            self.wfile.write(raw[mode]); self.wfile.flush()
            self.close_connection = True
            return
        kind, body = 'application/octet-stream', image
        if mode in ('page', 'page-as-binary'):
            body = page
            kind = 'text/html; charset=utf-8' if mode == 'page' else kind
        elif mode == 'stub':
            body = image[:1000]
        self.send_response(200)
        self.send_header('Content-Type', kind)
        if mode.startswith('chunked'):
            self.send_header('Transfer-Encoding', 'chunked')
        elif mode == 'cut-open':
            self.send_header('Connection', 'close')
        else:
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        half = len(body) // 2 if mode.startswith('cut') or mode == 'chunked-cut' else len(body)
        if mode.startswith('chunked'):
            for at in range(0, half, 50000):
                piece = body[at:min(at + 50000, half)]
                self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
            if mode == 'chunked':
                self.wfile.write(b'0\r\n\r\n')
        else:
            self.wfile.write(body[:half])
        self.wfile.flush()
        if half < len(body):
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print('port %d' % s.server_address[1], flush=True)
s.serve_forever()
)";

struct VideoAnswer {
  const char* mode;
  const char* line;  // the status line; %1 the address
};

}  // namespace

// Only a whole image is taken: a body cut short (whatever its framing), one whose end cannot be
// known, a page, a stub, and any answer but a plain 200 leave the record without image, each line
// saying why.
TEST(FirmwareWebVideo, OnlyAWholeImageIsTaken) {
  QTemporaryDir folder;
  HttpServer server({}, {"-u", "-c", kAnswerScript, folder.path()});
  ASSERT_FALSE(server.address.isEmpty());
  const QString address = server.address + "/downloads/QX-NV540/QXNV540ENC.bin";
  const VideoAnswer answers[] = {
      {"whole", "Video Firmware Download Successful"},
      {"chunked", "Video Firmware Download Successful"},
      {"chunked-trailers", "Video Firmware Download Successful"},
      {"cut-open", "Video Firmware Download Unsuccessful: %1 was cut short (the answer had no length and no chunked "
                   "framing, so its end cannot be known)"},
      {"cut", "Video Firmware Download Unsuccessful: %1 was cut short ("},
      {"chunked-cut", "Video Firmware Download Unsuccessful: %1 was cut short ("},
      {"page", "Video Firmware file was not found: %1 is a page (text/html), not a video image"},
      {"page-as-binary", "Video Firmware file was not found: %1 is a page (HTML markup), not a video image"},
      {"stub", "Video Firmware file was not found: %1 holds 1000 bytes, fewer than any video image (65536)"},
      // Only a plain, whole 200 answer is a file; a refusal names what came.
      {"gzip", "Video Firmware Download Unsuccessful: %1 was refused: the answer came encoded (Content-Encoding: gzip), "
               "and no coding was asked for"},
      {"part", "Video Firmware file was not found: the server answered HTTP 206 for %1"},
      {"redirect", "Video Firmware file was not found: the server answered HTTP 302 for %1"},
      {"two-lengths", "Video Firmware Download Unsuccessful: %1 was refused: the answer announced two different lengths "
                      "(Content-Length: 400000 and 200000)"},
      {"length-list", "Video Firmware Download Unsuccessful: %1 was refused: the answer announced its length as a list "
                      "(Content-Length: 400000, 400000)"},
      {"long-head", "Video Firmware Download Unsuccessful: %1 was refused: the answer's head is larger than 65536 bytes"},
      {"long-interim",
       "Video Firmware Download Unsuccessful: %1 was refused: the answer's head is larger than 65536 bytes"},
  };
  for (const VideoAnswer& a : answers) {
    SCOPED_TRACE(a.mode);
    QFile mode(folder.filePath("mode"));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mode.write(a.mode);
    mode.close();
    Host host;
    host.server = server.address;
    CFirmwareWebCache cache(&host, "QXMS/1.1.0");
    const FirmwareRecord* record = cache.DownloadVideoFirmware(37);
    ASSERT_TRUE(record);
    ASSERT_EQ(host.log.size(), 1);
    const QString expected = QString::fromLatin1(a.line).arg(address);
    EXPECT_TRUE(host.log[0].startsWith(expected)) << host.log[0].toStdString();
    const QByteArray kind(a.mode);
    const bool whole = kind == "whole" || kind == "chunked" || kind == "chunked-trailers";
    ASSERT_EQ(record->image != nullptr, whole);
    if (whole)
      EXPECT_EQ(record->image->size(), 400000u);
  }
}

// A server that never takes the connection: the line says it did not answer, not that it was
// slow; one that sends more than the download takes says so, not "no connection".
TEST(FirmwareWebFailures, NoAnswerAndTooLargeSayWhatHappened) {
  const char* script = R"(
import socket
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(0)
held = socket.create_connection(s.getsockname())  # fills the queue: later connects get no answer
print('port %d' % s.getsockname()[1], flush=True)
input()
)";
  HttpServer silent({}, {"-u", "-c", script});
  ASSERT_FALSE(silent.address.isEmpty());
  Host host;
  host.server = silent.address;
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  cache.SetConnectTimeOut(1);
  EXPECT_FALSE(cache.DownloadVideoFirmware(38)->image);
  EXPECT_EQ(host.log, QStringList{"Video Firmware Download Unsuccessful: " + silent.address +
                                  " did not answer within 1 s\r\n"});

  QTemporaryDir tree;
  QDir(tree.path()).mkpath("downloads/qx-RL300");
  QFile big(tree.path() + "/downloads/qx-RL300/QX-RL300.qxf");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(CFirmwareWebCache::kFirmwareBufferBytes + 1));
  big.close();
  HttpServer files(tree.path());
  ASSERT_FALSE(files.address.isEmpty());
  host.log.clear();
  host.server = files.address;
  EXPECT_FALSE(cache.DownloadFirmware(32)->image);
  EXPECT_EQ(host.log, QStringList{"Firmware Download Unsuccessful: " + files.address +
                                  "/downloads/qx-RL300/QX-RL300.qxf is larger than the 16777216 bytes a download "
                                  "takes\r\n"});
}

TEST_F(FirmwareWeb, NoServerSettingOrNoServerIsUnsuccessful) {
  host.server.clear();
  CFirmwareWebCache cache(&host, "QXMS/1.1.0");
  EXPECT_FALSE(cache.DownloadFirmware(34)->image);
  host.server = "http://127.0.0.1:1";  // nothing listens
  EXPECT_FALSE(cache.DownloadVideoFirmware(37)->image);
  host.server = "file:///etc";  // only http and https
  EXPECT_FALSE(cache.DownloadFirmware(11)->image);
  ASSERT_EQ(host.log.size(), 4);
  EXPECT_EQ(host.log[0], "Firmware Download Unsuccessful\r\n");
  // Without the setting, the line after it names the setting and the folder of its file.
  EXPECT_EQ(host.log[1], "No firmware web server: set WebServer in section [Firmware] of QXMS.ini (in " +
                             QDir::toNativeSeparators(g_strAppFolder) + ")\r\n");
  // The cause: the connection's own error, or an address that is no web address.
  EXPECT_TRUE(host.log[2].startsWith("Video Firmware Download Unsuccessful: no connection to http://127.0.0.1:1 ("))
      << host.log[2].toStdString();
  EXPECT_EQ(host.log[3], "Firmware Download Unsuccessful: no connection to file:///etc (not an http or https address)\r\n");
}

TEST(WebGrab, StatusTexts) {
  const struct {
    unsigned long status;
    QByteArray information;
    const char* text;  // nullptr: none
  } cases[] = {
      {10, "127.0.0.1", "Resolving name for 127.0.0.1"},
      {11, "127.0.0.1", "Resolved name for 127.0.0.1"},
      {20, {}, "Connecting to socket address "},
      {21, {}, "Connected to socket address"},
      {30, {}, "Sending request..."},
      {31, {}, "Request sent"},
      {40, {}, nullptr},
      {41, {}, "Response received"},
      {50, {}, "Closing the connection to the server"},
      {51, {}, "Connection to the server closed"},
      {60, {}, ""},
      {70, {}, nullptr},
      {100, QByteArray("\x01\0\0\0\x07\0\0\0", 8), "Request complete, dwResult = 00000001, dwError = 00000007"},
      {100, QByteArray("\x01\0\0\0", 4), "Request complete"},
      {42, {}, "Unknown status: 42"},
  };
  for (const auto& c : cases) {
    const QString text = CWebGrabSession::StatusText(c.status, c.information);
    if (c.text)
      EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.status;
    else
      EXPECT_TRUE(text.isNull()) << c.status;
    if (c.text && !*c.text)
      EXPECT_FALSE(text.isNull());
  }
}

// The debug trace as a download writes it.
QStringList g_trace;
void CatchTrace(QtMsgType, const QMessageLogContext&, const QString& text) {
  const QString prefix = QStringLiteral("CWebGrabSession::OnStatusCallback: ");
  if (text.startsWith(prefix))
    g_trace << text.mid(prefix.size()).chopped(1);  // without the line end
}

TEST(WebGrab, ADownloadTracesItsSteps) {
  QTemporaryDir tree;
  QFile file(tree.path() + "/f.bin");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("firmware");
  file.close();
  HttpServer server(tree.path());
  ASSERT_FALSE(server.address.isEmpty());
  g_trace.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CatchTrace);
  {
    CWebGrab grab;
    std::vector<uint8_t> body;
    EXPECT_EQ(grab.GetFile(server.address + "/f.bin", body, 1000, "QXMS/1.1.0"), 8u);
  }
  CWebGrab refused;
  std::vector<uint8_t> body;
  EXPECT_EQ(refused.GetFile("http://127.0.0.1:1/f.bin", body, 1000, "QXMS/1.1.0"), 0u);
  qInstallMessageHandler(previous);
  // The steps in their order (libcurl may add closing lines between them).
  const QStringList steps{"Resolving name for 127.0.0.1", "Resolved name for 127.0.0.1", "Connecting to socket address ",
                          "Sending request...", "Request sent", "Response received",
                          "Request complete, dwResult = 00000001, dwError = 00000000",
                          // nothing listens: no connection, the error is curl's "couldn't connect"
                          "Connecting to socket address ", "Request complete, dwResult = 00000000, dwError = 00000007"};
  qsizetype at = 0;
  for (const QString& step : steps) {
    at = g_trace.indexOf(step, at);
    ASSERT_GE(at, 0) << step.toStdString() << " in\n" << g_trace.join('\n').toStdString();
    ++at;
  }
}

// libcurl comes into the process with the first transfer, not with a grab object: the program
// holds its grab objects from the start and most sessions never download.
TEST(WebGrabLoad, LibcurlComesWithTheFirstTransfer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing loaded it yet
  EXPECT_EXIT(
      {
        CWebGrab grab;
        const bool before = IsCurlLoaded();
        std::vector<uint8_t> body;
        const size_t got = grab.GetFile("http://127.0.0.1:1/f.bin", body, 1000, "QXMS/1.1.0");
        const bool loaded = IsCurlLoaded() && LoadCurlApi() != nullptr;
        std::_Exit(!before && loaded && got == 0 && !grab.GetErrorText().isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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

namespace {

// A server that trickles a firmware file at 2 bytes a second (it would take hours).
const char* kTrickleScript = R"(
import http.server, time
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header('Content-Length', '100000'); self.end_headers()
        try:
            while True:
                self.wfile.write(b'Q'); self.wfile.flush(); time.sleep(0.5)
        except Exception:
            pass
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print('port %d' % s.server_address[1], flush=True)
s.serve_forever()
)";

// The wait dialog as the window shows it: its text, and a Cancel pressed after `cancelAfterMs`.
class WaitingHost : public Host {
public:
  void ShowDownloadWait(const QString& text, std::function<void()> cancel) override {
    shown << text;
    if (cancelAfterMs >= 0)
      QTimer::singleShot(cancelAfterMs, [cancel] { cancel(); });
  }
  void HideDownloadWait() override { ++hidden; }
  QStringList shown;
  int hidden = 0;
  int cancelAfterMs = -1;
};

struct TrickleCase {
  const char* name;
  int cancelAfterMs;  // -1: no Cancel
  long stallSeconds;  // the limit without progress (60 in the program)
  const char* cause;  // what the failure line says after the address
  double atLeastS, atMostS;
};

}  // namespace

// A server that trickles: the download runs behind its wait dialog while the window's loop
// goes on, and ends at the Cancel or at the limit without progress, each saying so after the
// Part's failure text.
TEST(FirmwareWebTrickle, EndsAtTheCancelOrTheStallLimitAndTheWindowGoesOn) {
  HttpServer server({}, {"-u", "-c", kTrickleScript});
  ASSERT_FALSE(server.address.isEmpty());
  const TrickleCase cases[] = {
      {"cancel", 600, 60, ": cancelled while %1 was read", 0.5, 2.5},
      {"stall", -1, 2, ": %1 came too slowly (", 1.8, 4.5},
  };
  for (const TrickleCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    WaitingHost host;
    host.server = server.address;
    host.cancelAfterMs = tc.cancelAfterMs;
    CFirmwareWebCache cache(&host, "QXMS/1.1.0");
    cache.SetStallLimit(CFirmwareWebCache::kStallBytesPerSecond, tc.stallSeconds);
    int uiTicks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++uiTicks; });
    ui.start(100);
    const auto start = std::chrono::steady_clock::now();
    const FirmwareRecord* record = cache.DownloadFirmware(32);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->image);
    EXPECT_GE(took, tc.atLeastS);
    EXPECT_LE(took, tc.atMostS);
    EXPECT_GE(uiTicks, static_cast<int>(tc.atLeastS * 10) - 3) << "the window's timers stopped";
    EXPECT_EQ(host.shown, QStringList{CFirmwareWebCache::kWaitText});
    EXPECT_EQ(host.hidden, 1);
    ASSERT_EQ(host.log.size(), 1);
    const QString cause = QString::fromLatin1(tc.cause).arg(server.address + "/downloads/qx-RL300/QX-RL300.qxf");
    EXPECT_TRUE(host.log[0].startsWith("Firmware Download Unsuccessful" + cause)) << host.log[0].toStdString();
  }
}
