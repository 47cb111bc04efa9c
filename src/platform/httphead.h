// What an HTTP answer is, judged from what curl itself read of it: the transfers ask for HTTP/1.1
// and no content coding, curl frames the answer, and the fields that say what the body is are
// taken from curl's own view of the final answer (its status, version and header store: interim
// 1xx answers and trailers are not part of it), never from a second reading of the raw head. An
// answer is a file only when it is a final 200 with no content coding (none is asked for) and an
// end that can be known (one length, or chunks), and that end was met.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace qxms {

// Far above the head of any answer a file server gives.
inline constexpr qint64 kMaxHeadBytes = 64 * 1024;

struct HttpAnswerHead {
  int status = 0;             // 0: no readable head
  qint64 contentLength = -1;  // -1: none announced (or one that is refused, see fault)
  bool chunked = false;       // the transfer coding is exactly "chunked"
  QByteArray contentType;     // the media type in lower case, without parameters
  // Why the head, its length, or its codings cannot be taken, naming what came; "" when they can.
  QString fault;

  // Whether the end of the body can be known: chunked framing or one announced length.
  bool Framed() const { return fault.isEmpty() && (chunked || contentLength >= 0); }
  // Whether a body of `size` bytes is whole by that framing (a chunked body ends only with its
  // last chunk, which the transfer itself checks).
  bool Whole(qint64 size) const { return Framed() && (chunked || contentLength == size); }
  // Why the answer is no file whatever its body: no readable head, a status other than 200, a
  // coding or a length that is refused; "" when none of these.
  QString Unplain() const;
  // Why a body of `size` bytes is not known to be whole; "" when it is.
  QString Unwhole(qint64 size) const;
  // Why the answer with a body of `size` bytes is not a file; "" when it is one.
  QString NotAFile(qint64 size) const;
};

// text/... or an XHTML type (lower case, no parameters): a page, never a binary file.
bool IsTextType(const QByteArray& contentType);

// What curl read of the final answer.
struct CurlAnswerView {
  int status = 0;          // 0: no answer was read
  QByteArray version;      // "1.0", "1.1", "2", "3"; empty when unknown
  qint64 headBytes = 0;    // of every head of the transfer, interim answers' included
  bool fieldsKnown = true; // false: the tool did not report its header store
  // The values of each of kJudgedFields that came, as curl keeps them, in the order they came.
  QMap<QByteArray, QList<QByteArray>> fields;
  // The tool's list of the fields is not JSON (curl 7.88 writes `"name":]` for some repeated
  // fields it leaves out).
  bool fieldsUnreadable = false;
  // The tool's list left out judged fields whose later values no view gives: curl 7.88's list
  // leaves out every field that stands between two fields of one repeated name, and the tool's
  // line for a judged field gives only its first value. libcurl is asked field by field.
  bool fieldsLeftOut = false;
};

// The fields (lower case) that say what the body is: all a view needs to hold.
inline constexpr const char* kJudgedFields[] = {"content-length", "transfer-encoding", "content-encoding",
                                               "content-type"};

HttpAnswerHead JudgeAnswer(const CurlAnswerView& view);

// The --write-out format that makes the download tool (curl 7.84 or later) report its view of
// the final answer on its standard output.
QString AnswerReportFormat();
// A report the tool wrote by that format.
CurlAnswerView ParseAnswerReport(const QByteArray& report);
// The same, read from the file the report went to; a missing file gives a head without status.
HttpAnswerHead ReadAnswerReport(const QString& reportFile);

}  // namespace qxms
