// The head of an HTTP answer as a transfer keeps it (raw header lines, possibly several answers
// in a row: an interim 1xx before the final one): what the last answer says about its body.
//
// The head is read by the HTTP/1.1 rules that the transfer tool applies to it, and strictly: the
// transfers ask for HTTP/1.1, so only an "HTTP/1.0" or "HTTP/1.1" status line counts; a line that
// is not a well-formed field (blanks before the colon, a folded or CR-led line), a head of more
// than kMaxHeadBytes or one without a status line leaves nothing known (status 0, no length). An
// answer is a file only when it is a final 200 with no content coding (none is asked for) and an
// end that can be known (one length, or chunks), and that end was met.
#pragma once

#include <QByteArray>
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

// The last answer's head in `headers` (lines ending with CR LF or LF).
HttpAnswerHead ParseHttpHead(const QByteArray& headers);
// The same, read from a header file a transfer wrote; a missing file gives a head without status.
HttpAnswerHead ReadHttpHead(const QString& headerFile);

}  // namespace qxms
