/*
 * Loads a settings file into a list of lines, each split into text and line end, and answers reads
 * and writes from that list. A lookup goes from section name to header line, then to a key line
 * before the next header, so nothing is indexed and the list is the only state to keep right.
 * Writes change just the list; Save joins it again and replaces the file, provided the load did
 * not leave a reason to refuse.
 */
#include "platform/inifile.h"

#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/text8.h"

#include <QFile>
#include <climits>

namespace qxms {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray Eight(const QString& text) {
  const std::string bytes = ToEightBit(text);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// "[name]" (blanks allowed around and inside the brackets) gives name; else null.
QByteArray SectionName(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  // Text after the closing bracket is ignored, so "[a] ; note" still names section a. The name is
  // null only for a line that is no header, which is why "[]" must give an empty name and not a
  // null one.
  if (t.size() < 2 || t.front() != '[')
    return {};
  const qsizetype close = t.indexOf(']');
  if (close < 0)
    return {};
  QByteArray name = t.mid(1, close - 1).trimmed();
  return name.isNull() ? QByteArray("") : name;
}

bool SameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

CIniFile::CIniFile(const QString& path) : m_strPath(path) {
  QByteArray data;
  // The stamp is taken before the bytes are read, and both together form the identity that Save
  // later hands to the writer.
  const FileStamp before = StampOfFile(path);
  const WholeFileRead read = ReadWholeFile(path, kMaxSettingsFileBytes, data);
  m_strRefused = FileRefusedText(read, path, kMaxSettingsFileBytes);
  // A name that is taken separates a file that exists but cannot be read from a missing one; the
  // missing one sets no reason, so Save may create it.
  if (read == WholeFileRead::CannotRead && IsNameTaken(path))
    m_strUnreadable = FileUnreadableText(path);
  if (read != WholeFileRead::Read)
    return;
  m_Read = IdentityOfRead(before, data);
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype nl = data.indexOf('\n', start);
    Line line;
    if (nl < 0) {
      line.text = data.mid(start);
      start = data.size();
    } else {
      qsizetype textEnd = nl;
      // A '\r' belongs to the line end only directly before '\n': "a\r\nb" becomes {"a", "\r\n"}
      // and {"b", ""}. The check against start keeps the index from going below the line's first
      // byte.
      if (textEnd > start && data[textEnd - 1] == '\r')
        --textEnd;
      line.text = data.mid(start, textEnd - start);
      line.end = data.mid(textEnd, nl + 1 - textEnd);
      start = nl + 1;
    }
    m_Lines.push_back(std::move(line));
  }
  // New lines follow the file's own line ends.
  if (!m_Lines.empty() && m_Lines.front().end == "\r\n")
    m_NewLineEnd = "\r\n";
}

int CIniFile::FindSection(const QByteArray& section) const {
  // With duplicate sections the first one wins, for reads and writes alike.
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    const QByteArray name = SectionName(m_Lines[i].text);
    if (!name.isNull() && SameName(name, section))
      return static_cast<int>(i);
  }
  return -1;
}

int CIniFile::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < m_Lines.size() && SectionName(m_Lines[i].text).isNull())
    ++i;
  return static_cast<int>(i);
}

int CIniFile::FindKey(int header, const QByteArray& key) const {
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const QByteArray& text = m_Lines[static_cast<size_t>(i)].text;
    const qsizetype eq = text.indexOf('=');
    // Lines without '=' and lines starting with ';' are never keys. The first '=' splits the line,
    // so a value may itself contain '='.
    if (eq < 0 || text.trimmed().startsWith(';'))
      continue;
    if (SameName(text.left(eq).trimmed(), key))
      return i;
  }
  return -1;
}

int CIniFile::ParseInt(const QByteArray& text) {
  qsizetype i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap is one above INT_MAX so that negation still reaches the smallest int: "-9999999999"
    // gives -2147483648, while the same digits without the sign give 2147483647. It also keeps the
    // multiplication by ten far from overflow.
    if (value > static_cast<long long>(INT_MAX) + 1)
      value = static_cast<long long>(INT_MAX) + 1;  // saturated; more digits change nothing
  }
  if (negative)
    return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int CIniFile::GetProfileInt(const QString& section, const QString& key, int def) const {
  const int header = FindSection(Eight(section));
  const int line = header < 0 ? -1 : FindKey(header, Eight(key));
  if (line < 0)
    return def;
  const QByteArray& text = m_Lines[static_cast<size_t>(line)].text;
  // The default covers only an absent section or key; a key that is there with an empty value
  // reads 0.
  return ParseInt(text.mid(text.indexOf('=') + 1));
}

QString CIniFile::GetProfileString(const QString& section, const QString& key, const QString& def) const {
  const int header = FindSection(Eight(section));
  const int line = header < 0 ? -1 : FindKey(header, Eight(key));
  if (line < 0)
    return def.left(kTextLimit);
  const QByteArray& text = m_Lines[static_cast<size_t>(line)].text;
  // A key with nothing after '=' gives an empty string, not the default. Quotes around a value are
  // kept.
  const QByteArray value = text.mid(text.indexOf('=') + 1).trimmed();
  return FromEightBit(value.constData(), static_cast<size_t>(value.size())).left(kTextLimit);
}

void CIniFile::WriteProfileString(const QString& section, const QString& key, const QString& value) {
  const QByteArray name = Eight(section);
  const QByteArray text = Eight(key) + '=' + Eight(value);
  int header = FindSection(name);
  if (header < 0) {
    // The last line gets its line end before the new section follows it.
    if (!m_Lines.empty() && m_Lines.back().end.isEmpty())
      m_Lines.back().end = m_NewLineEnd;
    m_Lines.push_back({'[' + name + ']', m_NewLineEnd});
    m_Lines.push_back({text, m_NewLineEnd});
    return;
  }
  const int line = FindKey(header, Eight(key));
  if (line >= 0) {
    // The whole text is replaced, so "Key = 1" written as key 2 becomes "key=2", but the line
    // keeps its own line end.
    m_Lines[static_cast<size_t>(line)].text = text;
    return;
  }
  // After the section's last line that is not blank.
  int at = SectionEnd(header);
  // Blank lines before the next header stay below the new key. With a header at 0, a key at 1, a
  // blank at 2 and the next header at 3, the key goes in at 2. A section without keys gets it
  // right after its header.
  while (at - 1 > header && m_Lines[static_cast<size_t>(at - 1)].text.trimmed().isEmpty())
    --at;
  // The line end is completed before the insert, because inserting can move the lines and leave
  // this reference dangling.
  Line& before = m_Lines[static_cast<size_t>(at - 1)];
  if (before.end.isEmpty())
    before.end = m_NewLineEnd;
  m_Lines.insert(m_Lines.begin() + at, Line{text, m_NewLineEnd});
}

void CIniFile::WriteProfileInt(const QString& section, const QString& key, int value) {
  WriteProfileString(section, key, QString::number(value));
}

bool CIniFile::Save() const {
  // What a refused or unreadable file holds is not known here: written over, it would be lost.
  if (!NotWritten().isEmpty())
    return false;
  QByteArray bytes;
  for (const Line& line : m_Lines)
    bytes += line.text + line.end;
  // A new settings file may come to hold the service password: only its owner reads it. It is
  // made empty with those rights first, and the writer keeps an existing file's rights.
  const bool created = !QFile::exists(m_strPath);
  if (created) {
    QFile empty(m_strPath);
    // NewOnly makes the open fail if another process has created the file since the check above,
    // so that file is not emptied.
    if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      return false;
    if (!empty.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      empty.remove();
      return false;
    }
  }
  // The file read, while it is still that one; a file made just now, as it was made.
  const FileIdentity over = created ? IdentityOfFileNow(m_strPath) : m_Read;
  // The writer also receives m_Read to update, so a second Save compares against what the first
  // one wrote.
  if (WriteOverFileRead(m_strPath, bytes.constData(), bytes.size(), over, nullptr, &m_Read) == WriteResult::Written)
    return true;
  // Only the file made by this call is removed; one that existed before is left in place.
  if (created)
    QFile::remove(m_strPath);
  return false;
}

}  // namespace qxms
