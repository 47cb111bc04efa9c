// The head of an HTTP answer as a transfer keeps it (raw header lines, possibly several answers
// in a row: an interim 100, a redirect): what the last answer says about its body.
#pragma once

#include <QByteArray>
#include <QString>

namespace qxms {

struct HttpAnswerHead {
  int status = 0;             // 0: no status line
  qint64 contentLength = -1;  // -1: none announced (or one that does not parse)
  bool chunked = false;       // the last transfer coding is "chunked"
  bool streams = false;       // HTTP/2 or later: each body ends with its stream's own end mark
  QByteArray contentType;     // the media type in lower case, without parameters

  // Whether the end of the body can be known: chunked framing, a stream, or an announced length.
  bool Framed() const { return chunked || streams || contentLength >= 0; }
  // Whether a body of `size` bytes is whole by that framing (a chunked body ends only with its
  // last chunk and a stream with its end mark, both of which the transfer itself checks).
  bool Whole(qint64 size) const { return chunked || streams || contentLength == size; }
  // Why a body of `size` bytes is not known to be whole; "" when it is.
  QString Unwhole(qint64 size) const;
};

// text/... or an XHTML type (lower case, no parameters): a page, never a binary file.
bool IsTextType(const QByteArray& contentType);

// The last answer's head in `headers` (lines ending with CR LF or LF).
HttpAnswerHead ParseHttpHead(const QByteArray& headers);
// The same, read from a header file a transfer wrote (its first 64 KiB); a missing file gives
// a head without status.
HttpAnswerHead ReadHttpHead(const QString& headerFile);

}  // namespace qxms
