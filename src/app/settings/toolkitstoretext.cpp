/*
 * Edits an INI text in place by byte offsets instead of parsing it into values and writing it
 * anew. The constructor records where each key line of the general section begins and ends; Value
 * decodes one of those spans, and With turns a set of new values into replacements and copies the
 * bytes between them. EncodeByteArray and DecodeByteArray translate between raw bytes and the
 * escaped form on a line. With returns new text and leaves the index on the old bytes, so its
 * caller must pass every value set since the parse, not just the newest.
 */
#include "app/settings/toolkitstoretext.h"

#include "core/texthelpers.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace {

constexpr QByteArrayView kByteArrayOpen = "@ByteArray(";
constexpr QByteArrayView kGeneralHeader = "[General]\n";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The result is a view into the same buffer: the constructor stores such views as keys and
// computes file offsets from their pointers.
QByteArrayView Trimmed(QByteArrayView v) {
  while (!v.isEmpty() && IsBlank(v.front()))
    v = v.sliced(1);
  while (!v.isEmpty() && IsBlank(v.back()))
    v.chop(1);
  return v;
}

int HexValue(char c) { return HexDigitValue(static_cast<unsigned char>(c)); }

// A character QSettings made from an escape, as a byte array's byte: what Latin-1 cannot hold
// becomes '?', as QString::toLatin1 makes it.
char EscapedByte(char16_t value) {
  return value > 0xff ? '?' : static_cast<char>(value);
}

// No leading zero is written: 5 becomes "\x5" and 0xe9 "\xe9". The escape has no end mark, so the
// caller must also escape a hex digit that follows.
void AppendHexEscape(QByteArray& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  if (c >= 16)
    out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

}  // namespace

CToolkitStoreText::CToolkitStoreText(const QByteArray& bytes) : m_Bytes(bytes) {
  const char* const data = m_Bytes.constData();
  // Offsets are 32-bit, so the text must stay below 2 GiB.
  const qint32 size = static_cast<qint32>(m_Bytes.size());
  bool general = true;  // lines before any header
  for (qint32 begin = 0; begin < size;) {
    const char* newline = static_cast<const char*>(std::memchr(data + begin, '\n', size - begin));
    const qint32 end = newline ? static_cast<qint32>(newline - data) + 1 : size;
    // For "a=1\r\n" at offset 0, end is 5 and contentEnd 3. A "\r" with no "\n" after it stays
    // part of the content.
    qint32 contentEnd = newline ? end - 1 : end;
    if (newline && contentEnd > begin && data[contentEnd - 1] == '\r')
      --contentEnd;
    const QByteArrayView line = Trimmed(QByteArrayView(data + begin, contentEnd - begin));
    if (line.startsWith('[')) {
      QByteArrayView name = line.sliced(1);
      if (const qsizetype close = name.indexOf(']'); close >= 0)
        name = name.first(close);
      // Each header decides anew, so a second "[General]" further down adds its keys to the same
      // index.
      general = Trimmed(name).compare(QByteArrayView("General"), Qt::CaseInsensitive) == 0;
      if (general && m_nGeneralHeaderEnd < 0)
        m_nGeneralHeaderEnd = end;
    } else if (general && !line.startsWith(';')) {
      const qsizetype equals = line.indexOf('=');
      if (equals >= 0) {
        const QByteArrayView key = Trimmed(line.first(equals));
        const qint32 index = static_cast<qint32>(m_Lines.size());
        // Taken from the pointer because trimming moved the line's start: for "  k=v" at offset 10
        // the line starts at 12 and the value at 14.
        const qint32 valueBegin = static_cast<qint32>(line.constData() + equals + 1 - data);
        m_Lines.push_back(KeyLine{begin, valueBegin, contentEnd, end, -1});
        // A new key starts with first at -1; a repeated one is linked from its previous line, so
        // With can walk them all.
        Occurrences& seen = m_Keys[key];
        if (seen.first < 0)
          seen.first = index;
        else
          m_Lines[seen.last].next = index;
        seen.last = index;
      }
    }
    begin = end;
  }
}

QByteArray CToolkitStoreText::Value(QByteArrayView key) const {
  const auto found = m_Keys.constFind(key);
  if (found == m_Keys.cend())
    return {};
  // The last line decides alone: when it holds no byte array the result is empty, even if an
  // earlier line has one.
  const KeyLine& line = m_Lines[found->last];
  return DecodeByteArray(QByteArrayView(m_Bytes.constData() + line.valueBegin, line.contentEnd - line.valueBegin))
      .value_or(QByteArray());
}

QByteArray CToolkitStoreText::With(const QMap<QByteArray, QByteArray>& set) const {
  struct Edit {
    qint32 from = 0, to = 0;  // the bytes replaced
    QByteArray text;
  };
  std::vector<Edit> edits;
  QByteArray added;
  for (auto it = set.cbegin(); it != set.cend(); ++it) {
    Q_ASSERT(IsPlainKey(it.key()));
    QByteArray keyLine = it.key() + '=' + EncodeByteArray(it.value());
    const auto found = m_Keys.constFind(QByteArrayView(it.key()));
    if (found == m_Keys.cend()) {
      added += keyLine + '\n';
      continue;
    }
    // The replacement stops at contentEnd, so the line keeps its own "\n" or "\r\n".
    const KeyLine& first = m_Lines[found->first];
    if (first.end == first.contentEnd)
      keyLine += '\n';  // the file's last line, cut short of its end: our line is whole
    edits.push_back(Edit{first.begin, first.contentEnd, keyLine});
    // Later duplicates go with their line ends; one left behind would win over the new value,
    // since Value takes the last line.
    for (qint32 i = first.next; i >= 0; i = m_Lines[i].next)
      edits.push_back(Edit{m_Lines[i].begin, m_Lines[i].end, {}});
  }
  if (!added.isEmpty()) {
    // After the general section's last key; else after its header; else a section of its own
    // at the top, as QSettings puts it.
    qint32 at = 0;
    if (!m_Lines.empty())
      at = m_Lines.back().end;
    else if (m_nGeneralHeaderEnd >= 0)
      at = m_nGeneralHeaderEnd;
    else
      added = kGeneralHeader.toByteArray() + added + (m_Bytes.isEmpty() ? "" : "\n");
    edits.push_back(Edit{at, at, added});
  }
  // Edits were gathered in key order, but the copy below only moves forward. They never overlap:
  // each covers its own line, and added text goes in no earlier than the end of the last key line.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
  QByteArray out;
  qint32 copied = 0;
  for (const Edit& e : edits) {
    out.append(m_Bytes.constData() + copied, e.from - copied);
    if (e.from == e.to && !out.isEmpty() && !out.endsWith('\n'))
      out += '\n';  // added after the file's last line, which was cut short of its end
    out += e.text;
    copied = e.to;
  }
  out.append(m_Bytes.constData() + copied, m_Bytes.size() - copied);
  return out;
}

// With writes keys unescaped, so one holding "=" or starting with "[" or ";" would be read back as
// something else.
bool CToolkitStoreText::IsPlainKey(QByteArrayView key) {
  return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

QByteArray CToolkitStoreText::EncodeByteArray(QByteArrayView bytes) {
  QByteArray text = kByteArrayOpen.toByteArray();
  text.append(bytes).append(')');
  QByteArray out;
  out.reserve(text.size() * 2 + 2);
  bool quoted = false;
  // After a numeric escape a hex digit would be read as part of it.
  bool escapeNextDigit = false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bare, a ";" would begin a comment and a "," a list, so a single one puts the whole value in
    // quotes.
    if (c == ';' || c == ',' || c == '=')
      quoted = true;
    if (escapeNextDigit && HexValue(c) >= 0) {
      // The flag stays set, as this escape is open-ended too: byte 1 followed by "12" becomes
      // "\x1\x31\x32".
      AppendHexEscape(out, u);
      continue;
    }
    escapeNextDigit = false;
    switch (c) {
    case '\0':
      out += "\\0";
      escapeNextDigit = true;
      break;
    case '\a': out += "\\a"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\v': out += "\\v"; break;
    case '"':
    case '\\':
      out += '\\';
      out += c;
      break;
    default:
      if (u <= 0x1f || u >= 0x7f) {
        AppendHexEscape(out, u);
        escapeNextDigit = true;
      } else {
        out += c;
      }
    }
  }
  // Quotes can be added last because those inside the value were already escaped.
  if (quoted) {
    out.prepend('"');
    out += '"';
  }
  return out;
}

std::optional<QByteArray> CToolkitStoreText::DecodeByteArray(QByteArrayView value) {
  static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                         {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  QByteArray out;
  bool inQuotes = false, quoted = false;
  qsizetype i = 0;
  qsizetype chopLimit = 0;  // blanks an escape made are not trimmed
  const auto skipBlanks = [&] {
    while (i < value.size() && IsBlank(value[i]))
      ++i;
  };
  skipBlanks();
  while (i < value.size()) {
    const char c = value[i++];
    if (c == '\\') {
      // A lone backslash at the end of the value is dropped.
      if (i >= value.size())
        break;
      const char e = value[i++];
      const auto simple = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const char* p) { return p[0] == e; });
      if (simple != std::end(kEscapes)) {
        out += (*simple)[1];
      } else if (e == 'x' && i < value.size() && HexValue(value[i]) >= 0) {
        // The run of digits has no limit and only the low 16 bits are kept: "\x41" gives 'A',
        // "\x100" gives '?'.
        char16_t v = 0;
        for (; i < value.size() && HexValue(value[i]) >= 0; ++i)
          v = static_cast<char16_t>((v << 4) + HexValue(value[i]));
        out += EscapedByte(v);
      } else if (e >= '0' && e <= '7') {
        // Octal, likewise without a limit on digits: "\101" goes 1, 8, 65 and gives 'A'.
        char16_t v = static_cast<char16_t>(e - '0');
        for (; i < value.size() && value[i] >= '0' && value[i] <= '7'; ++i)
          v = static_cast<char16_t>((v << 3) + (value[i] - '0'));
        out += EscapedByte(v);
      }  // any other escaped character is dropped
      chopLimit = out.size();
    } else if (c == '"') {
      quoted = true;
      inQuotes = !inQuotes;
      // Blanks after a closing quote are skipped, but text after them is still joined on: "ab" in
      // quotes, then c, gives abc.
      if (!inQuotes)
        skipBlanks();
      chopLimit = out.size();
    } else if (c == ',' && !inQuotes) {
      return std::nullopt;  // a list
    } else if (c == ';' && !inQuotes) {
      break;  // the rest of the line is a comment
    } else {
      out += c;
    }
  }
  // Unquoted trailing blanks go, but only back to the last escape: in "a\t  " the escaped tab
  // stays and the two spaces are cut.
  if (!quoted) {
    qsizetype n = out.size();
    while (n > chopLimit && IsBlank(out[n - 1]))
      --n;
    out.truncate(n);
  }
  // The opening is 11 characters and does not end in ")", so a match has at least 12 and the
  // length below cannot be negative. "@ByteArray()" gives an empty array, which differs from no
  // value here, though Value returns empty for both.
  if (!out.startsWith(kByteArrayOpen) || !out.endsWith(')'))
    return std::nullopt;
  return out.sliced(kByteArrayOpen.size(), out.size() - kByteArrayOpen.size() - 1);
}
