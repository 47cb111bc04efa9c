#include "platform/httphead.h"

#include <QFile>
#include <QList>

namespace qxms {
namespace {

constexpr qint64 kMaxHeaderFileBytes = 64 * 1024;  // far above the headers of one answer

}  // namespace

QString HttpAnswerHead::Unwhole(qint64 size) const {
  if (!Framed())
    return QStringLiteral("the answer had no length and no chunked framing, so its end cannot be known");
  if (!Whole(size))
    return QStringLiteral("%1 of the %2 bytes the answer announced arrived").arg(size).arg(contentLength);
  return {};
}

bool IsTextType(const QByteArray& contentType) {
  return contentType.startsWith("text/") || contentType == "application/xhtml+xml";
}

HttpAnswerHead ParseHttpHead(const QByteArray& headers) {
  HttpAnswerHead head;
  bool lengthSpoiled = false;  // a length that does not parse, or two that differ
  for (const QByteArray& raw : headers.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith("HTTP/")) {
      // A new answer: what an earlier one said does not count.
      head = HttpAnswerHead();
      lengthSpoiled = false;
      const QList<QByteArray> words = line.simplified().split(' ');
      bool ok = false;
      const int code = words.size() >= 2 ? words[1].toInt(&ok) : 0;
      head.status = ok ? code : 0;
      head.streams = !words[0].startsWith("HTTP/1.") && !words[0].startsWith("HTTP/0.");
      continue;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
      continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      bool ok = false;
      const qint64 length = value.toLongLong(&ok);
      // Two lengths that differ leave the end unknown.
      lengthSpoiled = lengthSpoiled || !ok || length < 0 || (head.contentLength >= 0 && head.contentLength != length);
      head.contentLength = lengthSpoiled ? -1 : length;
    } else if (name == "transfer-encoding") {
      head.chunked = value.split(',').last().trimmed().toLower() == "chunked";
    } else if (name == "content-type") {
      head.contentType = value.split(';').first().trimmed().toLower();
    }
  }
  return head;
}

HttpAnswerHead ReadHttpHead(const QString& headerFile) {
  QFile file(headerFile);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return ParseHttpHead(file.read(kMaxHeaderFileBytes));
}

}  // namespace qxms
