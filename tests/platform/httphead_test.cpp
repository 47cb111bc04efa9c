#include "platform/httphead.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Interim answers whose head passes 64 KiB before the final one.
QByteArray LongInterimHead(const QByteArray& final) {
  QByteArray head = "HTTP/1.1 103 Early Hints\r\n";
  for (int i = 0; head.size() <= qxms::kMaxHeadBytes; ++i)
    head += "Link: </p" + QByteArray::number(i) + ".css>; rel=preload; as=style; x=" + QByteArray(64, 'x') + "\r\n";
  return head + "\r\n" + final;
}

// What the last answer of a head says about its body, and whether 10 bytes of it are a file; a
// refusal names what came. The head is read as the download tool reads it: anything the HTTP/1.1
// rules do not allow leaves no status and no length.
TEST(HttpHead, OnlyAPlainWholeFinal200IsAFile) {
  struct Case {
    const char* name;
    QByteArray head;
    int status;
    qint64 length;
    bool chunked;
    const char* why;  // of 10 bytes: "" when they are a file
    const char* type;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Type: Application/Octet-Stream\r\n\r\n", 200, 10,
       false, "", "application/octet-stream"},
      {"no reason, LF lines, blanks around the value", "HTTP/1.0 200\nContent-Length: \t10 \n\n", 200, 10, false, "", ""},
      {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 10\r\n\r\n", 200, 10, false, "",
       ""},
      {"length not met", "HTTP/1.1 200 OK\r\ncontent-length:  400\r\n\r\n", 200, 400, false,
       "10 of the 400 bytes the answer announced arrived", ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", 200, -1, true, "", ""},
      {"close-delimited", "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", 200, -1, false,
       "the answer had no length and no chunked framing, so its end cannot be known", "text/html"},
      {"no content coding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 10\r\n\r\n", 200, 10, false,
       "", ""},
      // Codings nobody asked for.
      {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n", 200, -1, false,
       "the answer came encoded (Content-Encoding: gzip), and no coding was asked for", ""},
      {"gzip in a list", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\ncontent-encoding: , br\r\nContent-Length: 10\r\n\r\n",
       200, -1, false, "the answer came encoded (Content-Encoding: identity, , br), and no coding was asked for", ""},
      {"chunked after gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: gzip, chunked)", ""},
      {"chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 200, -1, false,
       "the answer came in a transfer coding that was not asked for (Transfer-Encoding: chunked, gzip)", ""},
      // Lengths that are refused, each named.
      {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 11\r\n\r\n", 200, -1, false,
       "the answer announced two different lengths (Content-Length: 10 and 11)", ""},
      {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 200000, 200000\r\n\r\n", 200, -1, false,
       "the answer announced its length as a list (Content-Length: 200000, 200000)", ""},
      {"not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1O\r\n\r\n", 200, -1, false,
       "the answer's length is not a number (Content-Length: 1O)", ""},
      {"a NUL after the digits", QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\0\r\n\r\n", 40), 200, -1, false,
       "the answer's length is not a number (Content-Length: 10\\x00)", ""},
      {"a sign", "HTTP/1.1 200 OK\r\nContent-Length: +10\r\n\r\n", 200, -1, false,
       "the answer's length is not a number (Content-Length: +10)", ""},
      {"too many digits", "HTTP/1.1 200 OK\r\nContent-Length: 0000000000000000010\r\n\r\n", 200, -1, false,
       "the answer's length is not a number (Content-Length: 0000000000000000010)", ""},
      // Another status than 200, final after interim ones: only the last answer counts.
      {"a redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 10\r\n\r\n", 302, 10, false,
       "the server answered HTTP 302, not 200", ""},
      {"a part", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/20\r\nContent-Length: 10\r\n\r\n", 206, 10,
       false, "the server answered HTTP 206, not 200", ""},
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 200, 10,
       false, "", ""},
      {"an interim answer's length", "HTTP/1.1 103 Early\r\nContent-Length: 10\r\n\r\nHTTP/1.1 200 OK\n\n", 200, -1,
       false, "the answer had no length and no chunked framing, so its end cannot be known", ""},
      // Heads the rules do not allow: nothing is known.
      {"a blank before the colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding :chunked\r\n\r\n", 0, -1, false,
       "the answer's head has a line that is not a header field (\"Transfer-Encoding :chunked\")", ""},
      {"a folded line", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n 20\r\n\r\n", 0, -1, false,
       "the answer's head has a line that is not a header field (\" 20\")", ""},
      {"a line led by a CR", "HTTP/1.1 200 OK\r\n\rTransfer-Encoding: chunked\r\n\r\n", 0, -1, false,
       "the answer's head has a line that is not a header field (\"\\x0DTransfer-Encoding: chunked\")", ""},
      {"a line without a colon", "HTTP/1.1 200 OK\r\nContent-Length 10\r\n\r\n", 0, -1, false,
       "the answer's head has a line that is not a header field (\"Content-Length 10\")", ""},
      {"HTTP/2 on an HTTP/1.1 transfer", "HTTP/2 200\r\ncontent-length: 10\r\n\r\n", 0, -1, false,
       "the answer's status line is not HTTP/1.1 (\"HTTP/2 200\")", ""},
      {"a blank in the version", "HTTP/ 2 200\r\n\r\n", 0, -1, false,
       "the answer's status line is not HTTP/1.1 (\"HTTP/ 2 200\")", ""},
      {"four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 10\r\n\r\n", 0, -1, false,
       "the answer's status line is not HTTP/1.1 (\"HTTP/1.1 2000 OK\")", ""},
      {"no status line", "Content-Length: 10\r\n\r\n", 0, -1, false,
       "the answer has no status line (it began \"Content-Length: 10\")", ""},
      {"a head that does not end", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 0, -1, false,
       "the answer's head did not end", ""},
      {"a head over 64 KiB", LongInterimHead("HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n"), 0, -1, false,
       "the answer's head is larger than 65536 bytes", ""},
      {"nothing", "", 0, -1, false, "no answer head arrived", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qxms::HttpAnswerHead head = qxms::ParseHttpHead(c.head);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.contentLength, c.length);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(head.NotAFile(10), QString::fromLatin1(c.why));
    EXPECT_EQ(head.contentType, QByteArray(c.type));
  }
  // 64 KiB is still a head.
  QByteArray atLimit = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Pad: ";
  atLimit += QByteArray(qxms::kMaxHeadBytes - atLimit.size() - 4, 'p') + "\r\n\r\n";
  ASSERT_EQ(atLimit.size(), qxms::kMaxHeadBytes);
  EXPECT_EQ(qxms::ParseHttpHead(atLimit).NotAFile(10), QString());
  // A message shows what came, cut and with its bytes escaped.
  EXPECT_EQ(qxms::ParseHttpHead("HTTP/1.1 200 OK\r\nX\tY: " + QByteArray(100, 'z') + "\r\n\r\n").fault,
            "the answer's head has a line that is not a header field (\"X\\x09Y: " + QString(43, u'z') + "...\")");
  EXPECT_TRUE(qxms::IsTextType("text/html"));
  EXPECT_TRUE(qxms::IsTextType("application/xhtml+xml"));
  EXPECT_FALSE(qxms::IsTextType("application/octet-stream"));
}

TEST(HttpHead, ReadFromTheFileATransferWrote) {
  QTemporaryDir dir;
  const auto write = [&](const QByteArray& bytes) {
    QFile file(dir.filePath("h"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("h")).status, 404);
  // Too large a head is refused whole: the status of a later line is never read.
  write(LongInterimHead("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("h")).status, 0);
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("h")).fault, "the answer's head is larger than 65536 bytes");
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("missing")).status, 0);
}

}  // namespace
