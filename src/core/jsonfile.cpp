/*
 * Moves JSON between disk, text and Json::Value trees. Loading reads the file up to a byte limit,
 * has JsonRefusal judge the text, and then parses it with JsonCpp; saving runs the same refusal
 * before the disk is touched, so both directions share one set of limits. The styled and the
 * compact writer walk a tree recursively and meet in ScalarText and QuoteJson for their scalars.
 * Failures travel as a return value plus an optional text. The getters at the end check a member's
 * type before converting it.
 */
#include "core/jsonfile.h"

#include "platform/filewriter.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <memory>

namespace {

// Used twice by IsMultilineArray: against the measured line and, at 3 columns an item, against the
// bare item count.
constexpr unsigned kRightMargin = 160;

// Length of a well-formed UTF-8 sequence at p and its code point; 0 when it is not one.
size_t WellFormedUtf8(const unsigned char* p, size_t left, unsigned& cp) {
  const unsigned char b = p[0];
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 up would pass 0x10FFFF, so neither
  // counts as a lead byte; nor does a stray continuation byte (0x80 to 0xBF).
  const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || len > left)
    return 0;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E2 82 AC,
  // 0xE2 gives 2, the next byte makes it 0x82, and the last makes it 0x20AC.
  cp = b & (0x7Fu >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (p[k] & 0x3Fu);
  }
  static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects what has the right shape but is no valid code point: overlong forms (E0 80 80 gives 0,
  // below 0x800), values past 0x10FFFF and encoded surrogates.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

void AppendHex16(std::string& out, unsigned unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(unit >> shift) & 0xF];
}

// JsonCpp's quoting (short escapes, "\u" and lower-case digits for controls and for UTF-8),
// but by length: a NUL is "\u0000", not the end. A byte that is not part of well-formed UTF-8
// stays as it is, since the reader keeps such bytes as they stand in another program's file
// and no escape reads back as a single byte.
// With `raw`, bytes from 128 up go out as they stand (the 8-bit files of the driver library).
std::string QuoteJson(const char* s, size_t n, bool raw = false) {
  std::string out;
  out.reserve(n + 2);
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // Each `continue` moves on to the next byte of the loop; `default` only leaves the switch, so
    // the range tests below see just the bytes without a short escape.
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      AppendHex16(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (unsigned cp = 0; const size_t len = raw ? 0 : WellFormedUtf8(p + i, n - i, cp)) {
      if (cp < 0x10000) {
        AppendHex16(out, cp);
      } else {
        // Beyond 16 bits JSON needs a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give d83d and whose low ten bits 0x200 give de00.
        cp -= 0x10000;
        AppendHex16(out, 0xD800 + (cp >> 10));
        AppendHex16(out, 0xDC00 + (cp & 0x3FF));
      }
      i += len;
    } else {
      // Advances by one byte only, so a valid sequence right after a stray byte is still
      // recognised. With `raw` the length is forced to 0 and every byte from 128 up comes through
      // here.
      out += static_cast<char>(c);
      ++i;
    }
  }
  out += '"';
  return out;
}

std::string QuoteJson(const std::string& s, bool raw = false) { return QuoteJson(s.data(), s.size(), raw); }

std::string QuotedStringOf(const Json::Value& value, bool raw = false) {
  const char* begin = nullptr;
  const char* end = nullptr;
  return value.getString(&begin, &end) ? QuoteJson(begin, static_cast<size_t>(end - begin), raw) : "\"\"";
}

// The scalar forms both writers share.
std::string ScalarText(const Json::Value& value, bool raw = false) {
  switch (value.type()) {
    // The largest integer types are used because asInt() throws on a value outside 32 bits.
    case Json::intValue: return Json::valueToString(value.asLargestInt());
    case Json::uintValue: return Json::valueToString(value.asLargestUInt());
    case Json::realValue: return Json::valueToString(value.asDouble());
    case Json::stringValue: return QuotedStringOf(value, raw);
    case Json::booleanValue: return Json::valueToString(value.asBool());
    // Arrays and objects would also end up here as null, so both writers branch on them before
    // calling.
    default: return "null";
  }
}

// JsonCpp's styled writer layout, with indentation 0 and a 160-column margin.
class StyledWriter {
public:
  explicit StyledWriter(bool raw) : m_raw(raw) {}
  std::string Write(const Json::Value& root) {
    m_doc.clear();
    m_addChildValues = false;
    WriteValue(root);
    m_doc += '\n';
    return m_doc;
  }

private:
  // Scalars and empty containers go through PushValue and may be collected instead of written; a
  // non-empty container writes straight to m_doc. It must therefore not be reached while
  // m_addChildValues is set, which the scan in IsMultilineArray ensures.
  void WriteValue(const Json::Value& value) {
    switch (value.type()) {
      case Json::nullValue:
      case Json::intValue:
      case Json::uintValue:
      case Json::realValue:
      case Json::stringValue:
      case Json::booleanValue: PushValue(ScalarText(value, m_raw)); break;
      case Json::arrayValue: WriteArray(value); break;
      case Json::objectValue: {
        // JsonCpp holds members in a sorted map, so keys come out in sorted order and not in the
        // order of the file that was read.
        const Json::Value::Members members = value.getMemberNames();
        if (members.empty()) {
          PushValue("{}");
          break;
        }
        WriteWithIndent("{");
        for (size_t i = 0; i < members.size(); ++i) {
          WriteWithIndent(QuoteJson(members[i], m_raw));
          // The trailing space is a signal as well as layout: WriteIndent sees it and keeps an
          // opening bracket on the key's line.
          m_doc += " : ";
          WriteValue(value[members[i]]);
          if (i + 1 < members.size())
            m_doc += ',';
        }
        WriteWithIndent("}");
        break;
      }
    }
  }

  void WriteArray(const Json::Value& value) {
    const unsigned size = value.size();
    if (size == 0) {
      PushValue("[]");
      return;
    }
    // This call also fills m_childValues, which both branches below rely on; it has to run before
    // anything is written for the array.
    if (IsMultilineArray(value)) {
      WriteWithIndent("[");
      // Taken once before the loop, because writing a nested array clears and refills
      // m_childValues. The list is filled only when no item is a non-empty container, so in that
      // case no recursion disturbs it; otherwise it is empty and each item is written by
      // WriteValue.
      const bool hasChildValues = !m_childValues.empty();
      for (unsigned i = 0; i < size; ++i) {
        if (hasChildValues) {
          WriteWithIndent(m_childValues[i]);
        } else {
          WriteIndent();
          WriteValue(value[i]);
        }
        if (i + 1 < size)
          m_doc += ',';
      }
      WriteWithIndent("]");
    } else {
      m_doc += "[ ";
      for (unsigned i = 0; i < size; ++i) {
        if (i > 0)
          m_doc += ", ";
        m_doc += m_childValues[i];
      }
      m_doc += " ]";
    }
  }

  bool IsMultilineArray(const Json::Value& value) {
    const unsigned size = value.size();
    // An item takes at least one character and a two-column separator, so 54 items (162) go
    // multiline without being rendered, while 53 (159) are still measured.
    bool multi = size * 3 >= kRightMargin;
    m_childValues.clear();
    for (unsigned i = 0; i < size && !multi; ++i) {
      const Json::Value& child = value[i];
      multi = (child.isArray() || child.isObject()) && !child.empty();
    }
    if (!multi) {
      m_childValues.reserve(size);
      // Diverts PushValue into m_childValues while the items are rendered. Each item then adds
      // exactly one text, which makes m_childValues[i] valid below; the flag must be off again
      // before the array itself is written.
      m_addChildValues = true;
      // For the items 1, 22 and 333 this starts at 4 + 4 = 8, and their 6 characters make 14, the
      // length of "[ 1, 22, 333 ]". A key in front of the array is not counted.
      unsigned lineLength = 4 + (size - 1) * 2;  // "[ " + ", " * (n-1) + " ]"
      for (unsigned i = 0; i < size; ++i) {
        WriteValue(value[i]);
        lineLength += static_cast<unsigned>(m_childValues[i].size());
      }
      m_addChildValues = false;
      multi = lineLength >= kRightMargin;
    }
    return multi;
  }

  void PushValue(const std::string& text) {
    if (m_addChildValues)
      m_childValues.push_back(text);
    else
      m_doc += text;
  }

  // Starts a new line unless the text is empty, already at a line start, or just after a key;
  // calling it twice in a row therefore adds no blank line.
  void WriteIndent() {
    if (!m_doc.empty()) {
      const char last = m_doc.back();
      if (last == ' ')  // right after "key : "
        return;
      if (last != '\n')
        m_doc += '\n';
    }
  }

  void WriteWithIndent(const std::string& text) {
    WriteIndent();
    m_doc += text;
  }

  std::string m_doc;
  // Rendered items of the array measured last; valid only until the next IsMultilineArray call.
  std::vector<std::string> m_childValues;
  bool m_addChildValues = false;
  bool m_raw;
};

}  // namespace

std::string WriteStyledJson(const Json::Value& root) { return StyledWriter(false).Write(root); }
std::string WriteStyledJson8Bit(const Json::Value& root) { return StyledWriter(true).Write(root); }

namespace {
// Quotes without `raw`, so well-formed UTF-8 leaves as escapes here too.
void WriteFast(const Json::Value& value, std::string& out) {
  if (value.isArray()) {
    out += '[';
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      if (i > 0)
        out += ',';
      WriteFast(value[i], out);
    }
    out += ']';
  } else if (value.isObject()) {
    out += '{';
    bool first = true;
    for (const std::string& name : value.getMemberNames()) {
      if (!first)
        out += ',';
      first = false;
      out += QuoteJson(name);
      out += ':';
      WriteFast(value[name], out);
    }
    out += '}';
  } else {
    out += ScalarText(value);
  }
}
}  // namespace

std::string WriteFastJson(const Json::Value& root) {
  std::string out;
  WriteFast(root, out);
  out += '\n';
  return out;
}

namespace {

// 1 MiB of text; shorter documents parse without touching the cursor.
constexpr size_t kWaitCursorJsonBytes = size_t{1} << 20;

bool ParseJsonText(const std::string& text, Json::Value& root, std::string* error) {
  // JsonCpp throws when the stack limit is passed, and allocation can throw too; both become an
  // ordinary false with a text.
  try {
    Json::CharReaderBuilder builder;
    // Comments in the text are still accepted, just not stored in the tree.
    builder["collectComments"] = false;
    // The count before the parse refused deeper documents; this holds the line all the same.
    builder["stackLimit"] = kMaxJsonDepth + 1;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    // Parsed into a local and moved out only on success, so a failed parse leaves the caller's
    // root as it was.
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errs)) {
      if (error)
        *error = errs;
      return false;
    }
    root = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    if (error)
      *error = e.what();
    return false;
  }
}

}  // namespace

JsonRead ReadJsonText(const std::string& text, Json::Value& root, QString* why) {
  const QString refusal = JsonRefusal(text);
  if (!refusal.isEmpty()) {
    if (why)
      *why = refusal;
    return JsonRead::Refused;
  }
  // A large document takes a moment on the UI thread: the user sees that it works.
  const QCoreApplication* app = QCoreApplication::instance();
  // The cast yields null without an application or with a console one, which also keeps
  // app->thread() from being reached on null. The cursor may be changed only on the GUI thread.
  const bool wait = text.size() >= kWaitCursorJsonBytes && qobject_cast<const QGuiApplication*>(app) &&
                    QThread::currentThread() == app->thread();
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  const bool parsed = ParseJsonText(text, root, &error);
  // Override cursors form a stack, so this pop must match the push above; ParseJsonText turns
  // standard exceptions into a result, so they do not skip it.
  if (wait)
    QGuiApplication::restoreOverrideCursor();
  if (!parsed && why)
    *why = QString::fromStdString(error);
  return parsed ? JsonRead::Read : JsonRead::Malformed;
}

// Folds Refused and Malformed into one false; callers that must tell them apart use ReadJsonText.
bool ParseJson(const std::string& text, Json::Value& root, std::string* error) {
  QString why;
  const bool read = ReadJsonText(text, root, &why) == JsonRead::Read;
  if (!read && error)
    *error = why.toStdString();
  return read;
}

QString JsonFileRefusedText(const QString& name, const QString& why) {
  return QStringLiteral("The file '") + name + QStringLiteral("' ") + why + QStringLiteral(": it is not read.");
}

bool LoadJsonFile(const QString& path, Json::Value& root, QString* error, qint64 limit) {
  QByteArray bytes;
  switch (qxms::ReadWholeFile(path, limit, bytes)) {
  case qxms::WholeFileRead::CannotRead:
    if (error)
      *error = QStringLiteral("cannot read \"%1\"").arg(path);
    return false;
  case qxms::WholeFileRead::TooLarge:
    if (error)
      *error = qxms::FileTooLargeText(QFileInfo(path).fileName(), limit);
    return false;
  case qxms::WholeFileRead::NotRegular:
    if (error)
      *error = qxms::FileNotRegularText(QFileInfo(path).fileName());
    return false;
  case qxms::WholeFileRead::Read:
    break;
  }
  QString why;
  switch (ReadJsonText(bytes.toStdString(), root, &why)) {
  case JsonRead::Read:
    return true;
  case JsonRead::Refused:
    why = JsonFileRefusedText(QFileInfo(path).fileName(), why);
    break;
  // The parser's message goes out unchanged, without the file name that the other failures carry.
  case JsonRead::Malformed:
    break;
  }
  if (error)
    *error = why;
  return false;
}

bool SaveTextFileAtomic(const QString& path, const std::string& bytes, QString* error, qxms::WriteMode mode) {
  return qxms::WriteFileWhole(path, bytes.data(), static_cast<qint64>(bytes.size()), error, mode);
}

bool SaveJsonFile(const QString& path, const Json::Value& root, QString* error) {
  // The byte limit equals LoadJsonFile's default; a file loaded with a smaller limit needs
  // SaveJsonText with that limit.
  return SaveJsonText(path, WriteStyledJson(root), qxms::kMaxDocumentFileBytes, error);
}

namespace {
QString NotSavedText(const QString& path, const QString& refusal) {
  // The refusal starts with a verb, giving for example "its text nests deeper than 200 levels, so
  // it could not be read back".
  return QStringLiteral("The file '") + QFileInfo(path).fileName() + QStringLiteral("' is not saved: its text ") +
         refusal + QStringLiteral(", so it could not be read back. The old file is kept.");
}
}  // namespace

bool SaveJsonText(const QString& path, const std::string& text, qint64 byteLimit, QString* error,
                  qxms::WriteMode mode) {
  // Judges size, depth and cost but not syntax: the text must already be valid JSON.
  const QString refusal = JsonRefusal(text, byteLimit);
  if (refusal.isEmpty())
    return SaveTextFileAtomic(path, text, error, mode);
  if (error)
    *error = NotSavedText(path, refusal);
  return false;
}

qxms::WriteResult SaveJsonTextOver(const QString& path, const std::string& text, qint64 byteLimit,
                                   const qxms::FileIdentity& read, QString* error, qxms::FileIdentity* written) {
  const QString refusal = JsonRefusal(text, byteLimit);
  if (refusal.isEmpty())
    return qxms::WriteOverFileRead(path, text.data(), static_cast<qint64>(text.size()), read, error, written);
  if (error)
    *error = NotSavedText(path, refusal);
  // A refusal shares Failed with write errors, so only *error tells them apart; `written` is left
  // untouched.
  return qxms::WriteResult::Failed;
}

namespace {
const Json::Value* FindMember(const Json::Value& obj, const char* key) {
  // JsonCpp's find() raises an error on a scalar or an array, so those are answered as "no such
  // member". Unlike the non-const operator[], find() does not insert the key.
  if (!obj.isObject())
    return nullptr;
  return obj.find(key, key + std::char_traits<char>::length(key));
}
}  // namespace

const Json::Value* JsonGet(const Json::Value& obj, const char* key, Json::ValueType type) {
  const Json::Value* v = FindMember(obj, key);
  // Compares the exact stored type: a 5 read from text is an intValue, so asking for uintValue
  // returns null.
  return v && v->type() == type ? v : nullptr;
}

bool JsonGetInt(const Json::Value& obj, const char* key, int& out) {
  const Json::Value* v = FindMember(obj, key);
  // isInt() tests the value and not the stored type: 3.0 passes, 3.5 and 3000000000 do not, so
  // asInt() cannot throw.
  if (!v || !v->isInt())
    return false;
  out = v->asInt();
  return true;
}

bool JsonGetUInt(const Json::Value& obj, const char* key, unsigned& out) {
  const Json::Value* v = FindMember(obj, key);
  // Accepts 3000000000, which JsonGetInt turns down, and rejects -1.
  if (!v || !v->isUInt())
    return false;
  out = v->asUInt();
  return true;
}

bool JsonGetDouble(const Json::Value& obj, const char* key, double& out) {
  const Json::Value* v = FindMember(obj, key);
  // Integers count as numeric, so a member written as 7 yields 7.0.
  if (!v || !v->isNumeric())
    return false;
  out = v->asDouble();
  return true;
}

bool JsonGetBool(const Json::Value& obj, const char* key, bool& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isBool())
    return false;
  out = v->asBool();
  return true;
}

bool JsonGetString(const Json::Value& obj, const char* key, std::string& out) {
  const Json::Value* v = FindMember(obj, key);
  // Without this test asString() would turn a number or a bool into text instead of reporting a
  // mismatch.
  if (!v || !v->isString())
    return false;
  out = v->asString();
  return true;
}
