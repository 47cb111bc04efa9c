// A settings file in the classic private-profile form: "[section]" lines and "key=value" lines.
// Sections and keys match without regard to case; every line we do not change is written back
// byte for byte; a new key goes to the end of its section and a new section to the end of the
// file. Text is 8-bit (Latin-1) at the file.
#pragma once

#include "platform/filereader.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace qxms {

class CIniFile {
public:
  static constexpr int kTextLimit = 255;  // characters a text read returns at most

  // Reads the file; a missing or unreadable file reads as empty, and so does one above
  // kMaxSettingsFileBytes, which Save then leaves as it is (Refused says why). A file that is
  // there but cannot be read is left as it is too (NotWritten says why).
  explicit CIniFile(const QString& path);

  // Blanks, a sign and leading digits, saturating at the 32-bit limits; a value without digits
  // reads 0; an absent key gives `def`.
  int GetProfileInt(const QString& section, const QString& key, int def) const;
  // The value without surrounding blanks, at most kTextLimit characters; `def` when absent.
  QString GetProfileString(const QString& section, const QString& key, const QString& def) const;

  void WriteProfileString(const QString& section, const QString& key, const QString& value);
  void WriteProfileInt(const QString& section, const QString& key, int value);

  // Writes the whole file to a temporary name and renames it over the old one, only while that
  // is still the file read (a missing one: only as a new file); false (the old file untouched)
  // when that fails or the file is not the one read.
  bool Save() const;

  // Why the file was not read ("" when it was, or was missing): said when it is read.
  const QString& Refused() const { return m_strRefused; }
  // Why Save leaves the file as it is, known from the read: it was refused, or it is there and
  // cannot be read, so what it holds is not known ("" when Save writes).
  const QString& NotWritten() const { return m_strRefused.isEmpty() ? m_strUnreadable : m_strRefused; }

  // Reads an integer the way GetProfileInt does.
  static int ParseInt(const QByteArray& text);

private:
  struct Line {
    QByteArray text;  // without its line end
    QByteArray end;   // "\r\n", "\n" or "" (the last line)
  };
  // The index of the section's header line, or -1.
  int FindSection(const QByteArray& section) const;
  // The index of the key's line within the section that starts at `header`, or -1.
  int FindKey(int header, const QByteArray& key) const;
  // Where the section that starts at `header` ends (the index after its last line).
  int SectionEnd(int header) const;

  QString m_strPath;
  std::vector<Line> m_Lines;
  QByteArray m_NewLineEnd = "\n";
  QString m_strRefused;
  QString m_strUnreadable;
  // The file as read or last saved (a save moves it on); nothing read: Save makes a new one.
  mutable FileIdentity m_Read;
};

}  // namespace qxms
