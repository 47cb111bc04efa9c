#include "platform/httphead.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <string_view>

namespace qxms {
namespace {

constexpr int kHttpOk = 200;
constexpr qsizetype kMaxLengthDigits = 18;  // fits a qint64
constexpr qsizetype kShownBytes = 48;       // of a refused line or value in a message

// Bytes from the server as a message shows them: printable ASCII as it is, any other byte as
// \xNN, cut after kShownBytes.
QString Shown(const QByteArray& bytes) {
  QString text;
  for (qsizetype i = 0; i < bytes.size() && i < kShownBytes; ++i) {
    const auto c = static_cast<uchar>(bytes[i]);
    text += c >= 0x20 && c < 0x7f ? QString(QChar(c)) : QString::asprintf("\\x%02X", c);
  }
  return bytes.size() > kShownBytes ? text + QStringLiteral("...") : text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// RFC 9110 tchar: what a field name is made of.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(const QByteArray& text) {
  if (text.isEmpty())
    return false;
  for (const char c : text)
    if (!IsTokenChar(c))
      return false;
  return true;
}

// A field value without the optional blanks (space, tab) around it; nothing else is trimmed.
QByteArray WithoutBlanks(const QByteArray& value) {
  qsizetype from = 0, to = value.size();
  while (from < to && IsBlank(value[from]))
    ++from;
  while (to > from && IsBlank(value[to - 1]))
    --to;
  return value.mid(from, to - from);
}

// The members of a list value, each without its blanks, empty ones dropped, in lower case.
QList<QByteArray> Members(const QByteArray& value) {
  QList<QByteArray> members;
  for (const QByteArray& member : value.split(',')) {
    const QByteArray m = WithoutBlanks(member).toLower();
    if (!m.isEmpty())
      members << m;
  }
  return members;
}

// "HTTP/1.1 " or "HTTP/1.0 ", three digits, then the end or a blank and the reason: the code;
// -1 for anything else.
int StatusCode(const QByteArray& line) {
  if (!line.startsWith("HTTP/1.1 ") && !line.startsWith("HTTP/1.0 "))
    return -1;
  constexpr qsizetype kCodeAt = 9;
  int code = 0;
  for (qsizetype i = kCodeAt; i < kCodeAt + 3; ++i) {
    if (i >= line.size() || line[i] < '0' || line[i] > '9')
      return -1;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > kCodeAt + 3 && line[kCodeAt + 3] != ' ')
    return -1;
  return code >= 100 ? code : -1;
}

// One length: 1*DIGIT and nothing else; -1 otherwise.
qint64 LengthOf(const QByteArray& value) {
  if (value.isEmpty() || value.size() > kMaxLengthDigits)
    return -1;
  qint64 length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9')
      return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

HttpAnswerHead Unreadable(const QString& why) {
  HttpAnswerHead head;
  head.fault = why;
  return head;
}

// What one answer's fields say, gathered until its head ends.
struct AnswerFields {
  int status = 0;
  qint64 length = -1;
  QString lengthFault;
  QByteArray transferCodings, contentCodings;  // every value as it came, joined by ", "
  QByteArray contentType;
  bool typeSeen = false;

  static void Join(QByteArray& list, const QByteArray& value) {
    list += (list.isEmpty() ? "" : ", ") + value;
  }
  void Take(const QByteArray& name, const QByteArray& value) {
    if (name == "content-length") {
      const qint64 n = LengthOf(value);
      if (!lengthFault.isEmpty())
        return;
      if (value.contains(','))
        lengthFault = QStringLiteral("the answer announced its length as a list (Content-Length: %1)").arg(Shown(value));
      else if (n < 0)
        lengthFault = QStringLiteral("the answer's length is not a number (Content-Length: %1)").arg(Shown(value));
      else if (length >= 0 && n != length)
        lengthFault = QStringLiteral("the answer announced two different lengths (Content-Length: %1 and %2)")
                          .arg(length)
                          .arg(n);
      else
        length = n;
    } else if (name == "transfer-encoding") {
      Join(transferCodings, value);
    } else if (name == "content-encoding") {
      Join(contentCodings, value);
    } else if (name == "content-type" && !typeSeen) {
      typeSeen = true;
      contentType = WithoutBlanks(value.split(';').first()).toLower();
    }
  }
  HttpAnswerHead Head() const {
    HttpAnswerHead head;
    head.status = status;
    head.contentType = contentType;
    const QList<QByteArray> transfer = Members(transferCodings);
    const QList<QByteArray> content = Members(contentCodings);
    head.chunked = transfer == QList<QByteArray>{"chunked"};
    const bool encoded = std::any_of(content.begin(), content.end(), [](const QByteArray& c) { return c != "identity"; });
    if (encoded)
      head.fault = QStringLiteral("the answer came encoded (Content-Encoding: %1), and no coding was asked for")
                       .arg(Shown(contentCodings));
    else if (!transfer.isEmpty() && !head.chunked)
      head.fault = QStringLiteral("the answer came in a transfer coding that was not asked for (Transfer-Encoding: %1)")
                       .arg(Shown(transferCodings));
    else
      head.fault = lengthFault;
    head.contentLength = head.fault.isEmpty() ? length : -1;
    return head;
  }
};

}  // namespace

QString HttpAnswerHead::Unplain() const {
  if (status == 0)
    return fault.isEmpty() ? QStringLiteral("no answer head arrived") : fault;
  if (status != kHttpOk)
    return QStringLiteral("the server answered HTTP %1, not 200").arg(status);
  return fault;
}

QString HttpAnswerHead::Unwhole(qint64 size) const {
  if (!fault.isEmpty())
    return fault;
  if (!Framed())
    return QStringLiteral("the answer had no length and no chunked framing, so its end cannot be known");
  if (!Whole(size))
    return QStringLiteral("%1 of the %2 bytes the answer announced arrived").arg(size).arg(contentLength);
  return {};
}

QString HttpAnswerHead::NotAFile(qint64 size) const {
  const QString unplain = Unplain();
  return unplain.isEmpty() ? Unwhole(size) : unplain;
}

bool IsTextType(const QByteArray& contentType) {
  return contentType.startsWith("text/") || contentType == "application/xhtml+xml";
}

HttpAnswerHead ParseHttpHead(const QByteArray& headers) {
  if (headers.isEmpty())
    return {};
  if (headers.size() > kMaxHeadBytes)
    return Unreadable(QStringLiteral("the answer's head is larger than %1 bytes").arg(kMaxHeadBytes));
  AnswerFields answer;
  bool inHead = false;  // after a status line, before the empty line that ends its head
  qsizetype at = 0;
  while (at < headers.size()) {
    qsizetype end = headers.indexOf('\n', at);
    if (end < 0)
      end = headers.size();
    QByteArray line = headers.mid(at, end - at);
    at = end + 1;
    if (line.endsWith('\r'))
      line.chop(1);
    if (!inHead) {
      // A new answer: what an earlier (interim) one said does not count.
      const int code = StatusCode(line);
      if (code < 0)
        return Unreadable(line.startsWith("HTTP/")
                              ? QStringLiteral("the answer's status line is not HTTP/1.1 (\"%1\")").arg(Shown(line))
                              : QStringLiteral("the answer has no status line (it began \"%1\")").arg(Shown(line)));
      answer = AnswerFields();
      answer.status = code;
      inHead = true;
      continue;
    }
    if (line.isEmpty()) {
      inHead = false;
      continue;
    }
    // name ":" value, the name a token right up to its colon: a blank or a CR before the
    // name or the colon (a folded line, a name with blanks) is no field.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!IsToken(name))
      return Unreadable(QStringLiteral("the answer's head has a line that is not a header field (\"%1\")").arg(Shown(line)));
    answer.Take(name.toLower(), WithoutBlanks(line.mid(colon + 1)));
  }
  if (inHead)
    return Unreadable(QStringLiteral("the answer's head did not end"));
  return answer.Head();
}

HttpAnswerHead ReadHttpHead(const QString& headerFile) {
  QFile file(headerFile);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // One byte more than a head may have tells a head that is too large.
  return ParseHttpHead(file.read(kMaxHeadBytes + 1));
}

}  // namespace qxms
