// The text of the toolkit state file, in the INI form QSettings writes ("[General]",
// "Key=@ByteArray(...)"), read line by line so that a save rewrites only the lines of the keys
// the program set: every other line, one we cannot read or whose bytes are no UTF-8 too, is
// written back byte for byte.
//
// A line is the bytes up to "\n" (a "\r" before it belongs to the line end). Its leading blanks
// aside, it is a section header when it starts with "[" (the name up to "]" or the line's end;
// "General" in any case is the general section, as QSettings reads it), a comment when it starts
// with ";", a key line when it holds "=" (the key is the blank-trimmed text before the first
// "="), and otherwise a line we cannot read, which is kept and changes nothing. Lines before
// any header are in the general section. Only the general section's keys are looked up and set,
// by the key's bytes as they stand in the file: the program's keys are plain names, which
// QSettings writes unescaped.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <optional>
#include <vector>

class CToolkitStoreText {
public:
  CToolkitStoreText() = default;
  // Finds the lines of the general section's keys: the one pass over the file.
  explicit CToolkitStoreText(const QByteArray& bytes);
  // The index holds views into the bytes: a copy would be a second set of the same views.
  CToolkitStoreText(const CToolkitStoreText&) = delete;
  CToolkitStoreText& operator=(const CToolkitStoreText&) = delete;
  CToolkitStoreText(CToolkitStoreText&&) = default;
  CToolkitStoreText& operator=(CToolkitStoreText&&) = default;

  const QByteArray& Bytes() const { return m_Bytes; }
  bool Contains(QByteArrayView key) const { return m_Keys.contains(key); }
  // The byte array on the key's last line (the one QSettings takes); empty when the key is
  // absent or its value is no byte array (a text, a list, another type).
  QByteArray Value(QByteArrayView key) const;

  // The text with each key of `set` in the general section holding its value: the key's first
  // line takes the value and its later lines go; a key not there is added after the section's
  // last key (a "[General]" header first when the file has no general section). Every other
  // line is kept as it stands. Keys must be plain (IsPlainKey).
  QByteArray With(const QMap<QByteArray, QByteArray>& set) const;

  // Letters, digits, '_', '-' and '.': what QSettings writes as it is.
  static bool IsPlainKey(QByteArrayView key);
  // `bytes` as QSettings writes a byte array's value, "@ByteArray(...)", escaped and quoted
  // exactly as it does, so that files written before read back the same way.
  static QByteArray EncodeByteArray(QByteArrayView bytes);
  // The byte array of a value as QSettings reads it (escapes, quotes, blanks, lists), with bytes
  // outside escapes kept as they are; nothing when it is no "@ByteArray(...)".
  static std::optional<QByteArray> DecodeByteArray(QByteArrayView value);

private:
  struct KeyLine {
    qint32 begin = 0;       // the line's first byte
    qint32 valueBegin = 0;  // after the "="
    qint32 contentEnd = 0;  // before the line end
    qint32 end = 0;         // after the line end ("\n", "\r\n", or none at the file's end)
    qint32 next = -1;       // the same key's next line
  };
  struct Occurrences {
    qint32 first = -1, last = -1;
  };

  QByteArray m_Bytes;
  std::vector<KeyLine> m_Lines;                  // the general section's key lines, in file order
  QHash<QByteArrayView, Occurrences> m_Keys;     // views into m_Bytes, which never changes
  qint32 m_nGeneralHeaderEnd = -1;               // after the first "[General]" line, when there is one
};
