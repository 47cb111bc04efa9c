#include "platform/httphead.h"

#include "platform/filereader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <algorithm>
#include <climits>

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

// What the final answer's fields say.
struct AnswerFields {
  int status = 0;
  qint64 length = -1;
  QString lengthFault;
  QByteArray transferCodings, contentCodings;  // every value as it came, joined by ", "
  QByteArray contentType;
  bool typeSeen = false;
  bool transferSeen = false;  // a transfer coding field came, even an empty one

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
      transferSeen = true;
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
    else if (transferSeen && !head.chunked)  // an empty coding field is no chunked framing either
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

HttpAnswerHead JudgeAnswer(const CurlAnswerView& view) {
  if (view.status == 0)
    return {};
  // Checked before anything else: the same as when the head was read from a file of bounded size.
  if (view.headBytes > kMaxHeadBytes)
    return Unreadable(QStringLiteral("the answer's head is larger than %1 bytes").arg(kMaxHeadBytes));
  if (!view.fieldsKnown) {
    HttpAnswerHead head;  // its status still tells a missing file
    head.status = view.status;
    head.fault = view.fieldsUnreadable
                     ? QStringLiteral("the download tool's report of the answer's header fields cannot be read")
                     : QStringLiteral("the download tool did not report the answer's header fields (curl 7.84 or later does)");
    return head;
  }
  if (view.fieldsLeftOut) {
    HttpAnswerHead head;
    head.status = view.status;
    head.fault = QStringLiteral("the download tool's report of the answer's header fields left some of them out, so "
                                "what they say cannot be known");
    return head;
  }
  if (view.version != "1.1" && view.version != "1.0")
    return Unreadable(QStringLiteral("the answer's status line is not HTTP/1.1 (HTTP/%1)")
                          .arg(Shown(view.version.isEmpty() ? QByteArray("?") : view.version)));
  AnswerFields answer;
  answer.status = view.status;
  for (const char* name : kJudgedFields)
    for (const QByteArray& value : view.fields.value(name))
      answer.Take(name, WithoutBlanks(value));
  return answer.Head();
}

namespace {

// The report's lines, in this order: the view's scalars, each judged field's first value exactly
// as curl keeps it (a value never holds a line feed), then curl's whole header store as JSON.
constexpr const char* kReportScalars[][2] = {{"status", "%{response_code}"},
                                             {"version", "%{http_version}"},
                                             {"head-bytes", "%{size_header}"},
                                             {"field-count", "%{num_headers}"}};
constexpr char kReportFields[] = "fields";
// A report is far smaller: the head is bounded, and JSON writes a byte in at most 6.
constexpr qint64 kMaxReportBytes = 16 * kMaxHeadBytes;

}  // namespace

QString AnswerReportFormat() {
  QString format;
  for (const auto& scalar : kReportScalars)
    format += QStringLiteral("%1 %2\\n").arg(QLatin1String(scalar[0]), QLatin1String(scalar[1]));
  for (const char* name : kJudgedFields)
    format += QStringLiteral("%1 %header{%1}\\n").arg(QLatin1String(name));
  return format + QStringLiteral("%1 %{header_json}\\n").arg(QLatin1String(kReportFields));
}

CurlAnswerView ParseAnswerReport(const QByteArray& report) {
  CurlAnswerView view;
  view.fieldsKnown = false;
  qsizetype at = 0;
  // The next line when it starts with `key` and a blank: its rest; false when it does not.
  const auto line = [&](const char* key, QByteArray& rest) {
    const QByteArray prefix = QByteArray(key) + ' ';
    const qsizetype end = report.indexOf('\n', at);
    if (end < 0 || report.mid(at, prefix.size()) != prefix)
      return false;
    rest = report.mid(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
    return true;
  };
  QByteArray text;
  if (!line(kReportScalars[0][0], text))
    return view;
  view.status = LengthOf(text) >= 100 && LengthOf(text) <= 999 ? static_cast<int>(LengthOf(text)) : 0;
  if (!line(kReportScalars[1][0], text))
    return view;
  view.version = text == "1" ? QByteArray("1.0") : text == "0" ? QByteArray() : text;  // curl writes 1.0 as "1"
  if (!line(kReportScalars[2][0], text))
    return view;
  view.headBytes = std::max<qint64>(LengthOf(text), 0);
  // What the tool counted: the lines with a colon since the last empty one.
  if (!line(kReportScalars[3][0], text) || LengthOf(text) < 0 || LengthOf(text) > INT_MAX)
    return view;
  const auto fieldCount = static_cast<int>(LengthOf(text));
  QMap<QByteArray, QByteArray> first;
  for (const char* name : kJudgedFields) {
    if (!line(name, text))
      return view;
    first.insert(name, text);
  }
  const QByteArray prefix = QByteArray(kReportFields) + ' ';
  if (report.mid(at, prefix.size()) != prefix)
    return view;
  // curl writes the store's bytes as they came (Latin-1 keeps each one a character) and escapes
  // control bytes.
  QJsonParseError error{};
  const QJsonDocument store =
      QJsonDocument::fromJson(QString::fromLatin1(report.mid(at + prefix.size())).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !store.isObject()) {
    // A tool that knows no header store writes nothing there.
    view.fieldsUnreadable = !report.mid(at + prefix.size()).trimmed().isEmpty();
    return view;
  }
  const QJsonObject fields = store.object();
  int listed = 0, leftOutKnown = 0;
  for (const QJsonValue& values : fields)
    listed += values.isArray() ? static_cast<int>(values.toArray().size()) : 1;
  for (const char* name : kJudgedFields) {
    const QJsonValue values = fields.value(QLatin1String(name));
    if (values.isUndefined()) {
      // Left out of the list, its line still gives its first value (curl keeps a field that
      // came empty as "\r").
      if (!first.value(name).isEmpty()) {
        view.fields[name] << first.value(name);
        ++leftOutKnown;
      }
      continue;
    }
    if (!values.isArray())
      return view;
    QList<QByteArray>& list = view.fields[name];
    for (const QJsonValue& value : values.toArray()) {
      if (!value.isString())
        return view;
      list << value.toString().toLatin1();
    }
    // The first value as curl keeps it (some curl versions write control bytes in JSON
    // without their escape).
    if (!list.isEmpty())
      list.first() = first.value(name);
  }
  // A judged field left out of the list is known whole only when the tool's count of the head's
  // fields says each such field came once. The count restarts at a chunked answer's trailers,
  // which the server chooses: it proves nothing there.
  const QList<QByteArray> transfer = view.fields.value("transfer-encoding");
  const bool chunked =
      std::any_of(transfer.begin(), transfer.end(), [](const QByteArray& v) { return v.toLower().contains("chunked"); });
  view.fieldsLeftOut = leftOutKnown > 0 && (chunked || fieldCount - listed != leftOutKnown);
  view.fieldsKnown = true;
  return view;
}

HttpAnswerHead ReadAnswerReport(const QString& reportFile) {
  QFile file(reportFile);
  if (!OpenRegularFile(file, QIODevice::ReadOnly))
    return {};
  return JudgeAnswer(ParseAnswerReport(file.read(kMaxReportBytes)));
}

}  // namespace qxms
