// What an answer is, judged from curl's own view of it, through both transfers as the program
// runs them (the curl tool of the project download, libcurl of the firmware download) against a
// local server that sends each answer byte for byte.
#include "network/webgrab.h"
#include "platform/childprocess.h"
#include "platform/httphead.h"
#include "platform/projectserver.h"

#include "common/localserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers a request for "/<name>/..." with the bytes of the file <name> in its folder, then
// closes its side; the request's body is read first, so that closing resets nothing.
constexpr char kRawServerScript[] = R"(
import os, socket, sys, threading
folder = sys.argv[1]
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(128)
print('port %d' % s.getsockname()[1], flush=True)
def serve(c):
    try:
        c.settimeout(20)
        data = b''
        while b'\r\n\r\n' not in data:
            d = c.recv(65536)
            if not d: return
            data += d
        head, _, body = data.partition(b'\r\n\r\n')
        lines = head.split(b'\r\n')
        length = 0
        for line in lines[1:]:
            if line.lower().startswith(b'content-length:'): length = int(line.split(b':', 1)[1])
        while len(body) < length:
            d = c.recv(65536)
            if not d: break
            body += d
        name = lines[0].split(b' ')[1].split(b'/')[1].decode()
        c.sendall(open(os.path.join(folder, name), 'rb').read())
        c.shutdown(socket.SHUT_WR)
        while c.recv(65536): pass
    except OSError: pass
    finally: c.close()
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)";

class RawServer : public LocalServerProcess {
public:
  explicit RawServer(const QString& folder) : LocalServerProcess({"-u", "-c", kRawServerScript, folder}) {}
};

// Interim answers whose heads pass 64 KiB before the final one.
QByteArray LongInterimHead(const QByteArray& final) {
  QByteArray head = "HTTP/1.1 103 Early Hints\r\n";
  for (int i = 0; head.size() <= qxms::kMaxHeadBytes; ++i)
    head += "Link: </p" + QByteArray::number(i) + ".css>; rel=preload; as=style; x=" + QByteArray(64, 'x') + "\r\n";
  return head + "\r\n" + final;
}

// A final answer whose head is exactly `size` bytes, with a length of 5.
QByteArray HeadOfSize(qint64 size) {
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Pad: ";
  head += QByteArray(size - head.size() - 4, 'p') + "\r\n\r\n";
  return head + "hello";
}

struct Case {
  const char* name;
  QByteArray answer;  // byte for byte, head and body
  bool ends;          // the curl tool ends well (it fails at 400 and above)
  int status;
  qint64 length;
  bool chunked;
  const char* why;  // of the body that arrived: "" when it is a file
};

// Each answer as the program's two transfers get it: the curl tool run as the project download
// runs it (its report of the final answer, the body it wrote) and libcurl as the firmware
// download runs it. Both judge from curl's view, so they agree, and the refusal names what came;
// the shapes a strict reader and the head as curl wrote it disagree on are judged as curl framed
// them. It starts the curl tool once per case (all at once) and libcurl once per case in turn:
// 8 s at a load of 56 on 8 cores, far less on a quiet machine.
TEST(HttpHead, CurlsViewOfTheFinalAnswerDecides) {
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: Application/Octet-Stream\r\n\r\nhello", true,
       200, 5, false, ""},
      {"no reason, LF lines, blanks around the value", "HTTP/1.0 200\nContent-Length: \t5 \n\nhello", true, 200, 5,
       false, ""},
      {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", true, 200, 5,
       false, ""},
      {"length not met", "HTTP/1.1 200 OK\r\ncontent-length:  9\r\n\r\nhello", false, 200, 9, false,
       "5 of the 9 bytes the answer announced arrived"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", true, 200, -1,
       true, ""},
      // curl writes the trailers after the head: they are no answer of their own.
      {"chunked with trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 5\r\n"
       "Content-Length: 99\r\n\r\n",
       true, 200, -1, true, ""},
      // Whether the last chunk came is curl's to say: it fails the transfer.
      {"chunked cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", false, 200, -1, true, ""},
      {"close-delimited", "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\nhello", true, 200, -1, false,
       "the answer had no length and no chunked framing, so its end cannot be known"},
      {"no content coding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello", true, 200,
       5, false, ""},
      // Codings nobody asked for.
      {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello", true, 200, -1, false,
       "the answer came encoded (Content-Encoding: gzip), and no coding was asked for"},
      {"gzip in a list",
       "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\ncontent-encoding: , br\r\nContent-Length: 5\r\n\r\nhello", true,
       200, -1, false, "the answer came encoded (Content-Encoding: identity, , br), and no coding was asked for"},
      {"a long coding, shown cut", "HTTP/1.1 200 OK\r\nContent-Encoding: x\ty" + QByteArray(100, 'z') +
                                       "\r\nContent-Length: 5\r\n\r\nhello",
       true, 200, -1, false, ""},  // the text: see below
      {"chunked after gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false,
       200, -1, false, "the answer came in a transfer coding that was not asked for (Transfer-Encoding: gzip, chunked)"},
      {"chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nhello", false, 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: chunked, gzip)"},
      {"chunked twice",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       true, 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: chunked, chunked)"},
      // Lengths that are refused, each named.
      {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, 200, -1,
       false, "the answer announced two different lengths (Content-Length: 5 and 6)"},
      {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello", true, 200, -1, false,
       "the answer announced its length as a list (Content-Length: 5, 5)"},
      {"not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1O\r\n\r\nhello", true, 200, -1, false,
       "the answer's length is not a number (Content-Length: 1O)"},
      {"a sign", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", true, 200, -1, false,
       "the answer's length is not a number (Content-Length: +5)"},
      {"too many digits", "HTTP/1.1 200 OK\r\nContent-Length: 0000000000000000005\r\n\r\nhello", true, 200, -1, false,
       "the answer's length is not a number (Content-Length: 0000000000000000005)"},
      // Another status than 200, final after interim ones: only the final answer counts.
      {"a redirect", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.9/x\r\nContent-Length: 5\r\n\r\nmoved", true, 302, 5, false,
       "the server answered HTTP 302, not 200"},
      {"a part", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/20\r\nContent-Length: 5\r\n\r\nhello", true,
       206, 5, false, "the server answered HTTP 206, not 200"},
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true,
       200, 5, false, ""},
      {"an interim answer's length", "HTTP/1.1 103 Early\r\nContent-Length: 5\r\n\r\nHTTP/1.1 200 OK\r\n\r\nhello", true,
       200, -1, false, "the answer had no length and no chunked framing, so its end cannot be known"},
      {"heads over 64 KiB", LongInterimHead("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), true, 0, -1, false,
       "the answer's head is larger than 65536 bytes"},
      {"a head of 64 KiB", HeadOfSize(qxms::kMaxHeadBytes), true, 200, 5, false, ""},
      {"HTTP/2 on an HTTP/1.1 transfer", "HTTP/2 200\r\ncontent-length: 5\r\n\r\nhello", true, 0, -1, false,
       "the answer's status line is not HTTP/1.1 (HTTP/2)"},
      // No answer curl can read.
      {"four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 5\r\n\r\nhello", false, 0, -1, false,
       "no answer head arrived"},
      {"no status line", "Content-Length: 5\r\n\r\nhello", false, 0, -1, false, "no answer head arrived"},
      {"nothing", "", false, 0, -1, false, "no answer head arrived"},
      // Heads a strict reader refuses or reads otherwise: as curl framed them. A name with a blank
      // before its colon is another field; a line led by a CR ends the head; a folded line
      // continues the value; a line without a colon or with a NUL fails the transfer.
      {"a blank before the colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding :chunked\r\n\r\nhello", true, 200, -1, false,
       "the answer had no length and no chunked framing, so its end cannot be known"},
      {"a line led by a CR", "HTTP/1.1 200 OK\r\n\rTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello", true,
       200, -1, false, "the answer had no length and no chunked framing, so its end cannot be known"},
      {"a folded line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 20\r\n\r\nhello", true, 200, -1, false,
       "the answer's length is not a number (Content-Length: 5 20)"},
      {"a line without a colon", "HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\nhello", false, 200, -1, false,
       "the answer had no length and no chunked framing, so its end cannot be known"},
      {"a NUL after the digits", QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5") + '\0' + "\r\n\r\nhello", false, 200, -1,
       false, "the answer had no length and no chunked framing, so its end cannot be known"},
      {"a head that does not end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, 200, 5, false,
       "0 of the 5 bytes the answer announced arrived"},
      // Found by a differential fuzz of the head as curl wrote it against a strict reader.
      {"a bare CR inside a line", "HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 3\r\nContent-Length: 5\r\n\r\nhello", true,
       200, 5, false, ""},
      {"a control byte in the length", "HTTP/1.1 200 OK\r\nContent-Length: 5\x01\r\n\r\nhello", true, 200, -1, false,
       "the answer's length is not a number (Content-Length: 5\\x01)"},
      {"a control byte in the coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chun\x01ked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       false, 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: chun\\x01ked)"},
      {"an HTTP/1.0 answer in chunks", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       true, 200, -1, true, ""},
      {"an empty coding beside a length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: \r\nContent-Length: 5\r\n\r\nhello",
       true, 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: \\x0D)"},
      // curl 7.88's list of the fields leaves out every field between two fields of one repeated
      // name; the tool's line for a judged field still gives its first value.
      {"a coding between two fields of one name",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Encoding: gzip\r\nX-A: 2\r\nContent-Length: 5\r\n\r\nhello", true, 200, -1,
       false, "the answer came encoded (Content-Encoding: gzip), and no coding was asked for"},
      {"chunks between two fields of one name",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\nX-A: 2\r\nContent-Length: 99\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       true, 200, 99, true, ""},
      {"a type between two fields of one name",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Type: text/html\r\nX-A: 2\r\nContent-Length: 5\r\n\r\nhello", true, 200, 5,
       false, ""},
      {"a length between two fields of one name",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 5\r\nX-B: 2\r\nX-A: 3\r\n\r\nhello", true, 200, 5, false,
       ""},  // the tool's path: see below
      {"another field between two fields of one name",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\r\nX-A: 3\r\nContent-Length: 5\r\n\r\nhello", true, 200, 5, false, ""},
      // The list leaves out both codings; the line gives only the first.
      {"two codings left out",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Encoding: identity\r\nContent-Encoding: gzip\r\nX-A: 2\r\n"
       "Content-Length: 5\r\n\r\nhello",
       true, 200, -1, false, "the answer came encoded (Content-Encoding: identity, gzip), and no coding was asked for"},
      {"a second coding after the left out first",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Encoding: identity\r\nX-A: 2\r\nContent-Encoding: gzip\r\n"
       "Content-Length: 5\r\n\r\nhello",
       true, 200, -1, false, "the answer came encoded (Content-Encoding: identity, gzip), and no coding was asked for"},
      {"a head ending CR LF CR", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\rhello", false, 200, 5, false,
       "0 of the 5 bytes the answer announced arrived"},
  };
  const QString longCoding = "the answer came encoded (Content-Encoding: x\\x09y" + QString(45, u'z') +
                             "...), and no coding was asked for";

  QTemporaryDir folder;
  RawServer server(folder.path());
  ASSERT_FALSE(server.address.isEmpty());
  const auto whyOf = [&](const Case& c) { return c.name == QLatin1String("a long coding, shown cut") ? longCoding
                                                                                                      : QString(c.why); };
  // Where the tool's list leaves out a judged field that may have come more than once (its line
  // gives only the first value), or whose report cannot be read, the tool's path takes no file:
  // libcurl, asked field by field, knows what came. A count of the fields proves each came once
  // only where no trailers can restart it (not in chunks).
  const auto leftOutByTool = [](const Case& c) {
    for (const char* name : {"two codings left out", "a length between two fields of one name",
                             "chunks between two fields of one name"})
      if (c.name == QLatin1String(name))
        return true;
    return false;
  };
  const auto toolWhyOf = [&](const Case& c) {
    if (leftOutByTool(c))
      return QString("the download tool's report of the answer's header fields left some of them out, so what they say "
                     "cannot be known");
    if (c.name == QLatin1String("a second coding after the left out first"))
      return QString("the download tool's report of the answer's header fields cannot be read");
    return whyOf(c);
  };
  // The curl tool, every case at once.
  const int count = static_cast<int>(std::size(cases));
  std::vector<std::unique_ptr<QProcess>> runs;
  for (int i = 0; i < count; ++i) {
    QFile answer(folder.filePath(QString::number(i)));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.write(cases[i].answer);
    answer.close();
    const QString base = folder.filePath("run" + QString::number(i));
    const qxms::ToolRun run = qxms::DownloadRun(QString(), server.address + "/" + QString::number(i), "f", base + ".body",
                                                "u", "p", "Hall", 0, base + ".answer");
    runs.push_back(std::make_unique<QProcess>());
    ASSERT_TRUE(qxms::StartToolRun(*runs.back(), run));
  }
  for (int i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    QProcess& tool = *runs[static_cast<size_t>(i)];
    ASSERT_TRUE(tool.waitForFinished(30000));  // a hang guard
    EXPECT_EQ(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, c.ends) << tool.readAll().toStdString();
    const QString base = folder.filePath("run" + QString::number(i));
    const qxms::HttpAnswerHead head = qxms::ReadAnswerReport(base + ".answer");
    EXPECT_EQ(head.status, c.status);
    const bool refused = leftOutByTool(c) || c.name == QLatin1String("a second coding after the left out first");
    EXPECT_EQ(head.contentLength, refused ? -1 : c.length);
    EXPECT_EQ(head.chunked, !refused && c.chunked);
    if (c.name == QLatin1String("close-delimited") || c.name == QLatin1String("a type between two fields of one name"))
      EXPECT_EQ(head.contentType, "text/html");
    const QFileInfo body(base + ".body");
    const QString why = head.NotAFile(body.isFile() ? body.size() : 0);
    if (c.ends)
      EXPECT_EQ(why, toolWhyOf(c));
    else if (!toolWhyOf(c).isEmpty())
      EXPECT_EQ(why, toolWhyOf(c));
  }
  // libcurl, as the firmware download runs it: a failed transfer takes nothing, an answer of
  // another status is the caller's to judge, a 200 only when it is a file.
  for (int i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    CWebGrab grab;
    std::vector<uint8_t> buffer;
    const size_t got = grab.GetFile(server.address + "/" + QString::number(i) + "/f.bin", buffer, 1 << 20, "QXMS");
    if (!c.ends) {
      EXPECT_EQ(got, 0u);
      continue;
    }
    if (c.status != 200 && c.status != 0) {
      EXPECT_EQ(grab.GetStatusCode(), c.status);
      continue;
    }
    const qxms::HttpAnswerHead& head = grab.GetAnswerHead();
    if (i == 0)
      EXPECT_EQ(head.contentType, "application/octet-stream");
    if (c.name == QLatin1String("a type between two fields of one name"))
      EXPECT_EQ(head.contentType, "text/html");
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.contentLength, c.length);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(got > 0, whyOf(c).isEmpty()) << grab.GetErrorText().toStdString();
    if (got > 0)
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(buffer.size())), "hello");
    else
      EXPECT_EQ(grab.GetErrorText(), whyOf(c));
  }
}

// The report as a tool that knows no header store writes it (curl before 7.84 leaves out what it
// cannot fill in): a 404 still tells a missing file, and nothing else is taken.
TEST(HttpHead, AReportWithoutTheHeaderStoreIsNoFile) {
  const qxms::HttpAnswerHead missing = qxms::JudgeAnswer(qxms::ParseAnswerReport(
      "status 404\nversion 1.1\nhead-bytes 40\nfield-count 1\ncontent-length 0\ntransfer-encoding \ncontent-encoding \ncontent-type \n"
      "fields \n"));
  EXPECT_EQ(missing.status, 404);
  const qxms::HttpAnswerHead head = qxms::JudgeAnswer(qxms::ParseAnswerReport(
      "status 200\nversion 1.1\nhead-bytes 40\nfield-count 1\ncontent-length 5\ntransfer-encoding \ncontent-encoding \ncontent-type \n"
      "fields \n"));
  EXPECT_EQ(head.NotAFile(5),
            "the download tool did not report the answer's header fields (curl 7.84 or later does)");
  EXPECT_EQ(qxms::ReadAnswerReport(QDir::temp().filePath("no such report")).status, 0);
}

TEST(HttpHead, PagesAreTextTypes) {
  EXPECT_TRUE(qxms::IsTextType("text/html"));
  EXPECT_TRUE(qxms::IsTextType("application/xhtml+xml"));
  EXPECT_FALSE(qxms::IsTextType("application/octet-stream"));
}

}  // namespace
