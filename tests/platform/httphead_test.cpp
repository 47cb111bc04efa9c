#include "platform/httphead.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the last answer of a head says about its body, and whether 10 bytes are then whole.
TEST(HttpHead, TheLastAnswerSaysWhereItsBodyEnds) {
  struct Case {
    const char* name;
    const char* head;
    int status;
    qint64 length;
    bool chunked, framed, tenWhole;
    const char* type;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Type: Application/Octet-Stream\r\n\r\n", 200, 10,
       false, true, true, "application/octet-stream"},
      {"length not met", "HTTP/1.1 200 OK\r\ncontent-length:  400\r\n\r\n", 200, 400, false, true, false, ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 200, -1, true, true, true, ""},
      {"chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nConnection: close\r\n\r\n", 200, -1,
       false, false, false, ""},
      {"close-delimited", "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", 200, -1, false, false,
       false, "text/html"},
      {"a stream ends itself", "HTTP/2 200\r\ncontent-type: text/plain\r\n\r\n", 200, -1, false, true, true,
       "text/plain"},
      {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 11\r\n\r\n", 200, -1, false,
       false, false, ""},
      {"length that does not parse", "HTTP/1.1 200 OK\r\nContent-Length: 1O\r\n\r\n", 200, -1, false, false, false, ""},
      // An interim answer or a redirect before: only the last one counts.
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 200, 10,
       false, true, true, ""},
      {"after a redirect", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\n\n", 200,
       -1, false, false, false, ""},
      {"nothing", "", 0, -1, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qxms::HttpAnswerHead head = qxms::ParseHttpHead(c.head);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.contentLength, c.length);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(head.Framed(), c.framed);
    EXPECT_EQ(head.Whole(10), c.tenWhole);
    EXPECT_EQ(head.Unwhole(10).isEmpty(), c.tenWhole);
    EXPECT_EQ(head.contentType, QByteArray(c.type));
  }
  EXPECT_EQ(qxms::ParseHttpHead("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n").Unwhole(200),
            "200 of the 400 bytes the answer announced arrived");
  EXPECT_TRUE(qxms::IsTextType("text/html"));
  EXPECT_TRUE(qxms::IsTextType("application/xhtml+xml"));
  EXPECT_FALSE(qxms::IsTextType("application/octet-stream"));
}

TEST(HttpHead, ReadFromTheFileATransferWrote) {
  QTemporaryDir dir;
  QFile file(dir.filePath("h"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  file.close();
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("h")).status, 404);
  EXPECT_EQ(qxms::ReadHttpHead(dir.filePath("missing")).status, 0);
}

}  // namespace
