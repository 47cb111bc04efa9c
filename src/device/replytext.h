// Reading device replies: plain text read by key search, from a working position that only
// moves forward.
//
// Text from a device is outside input. Every read here stops at the end of the text: an
// offset or width taken from a report layout never reaches past it, so a truncated reply
// gives shorter fields, never a read out of bounds. Nothing here rescans text it has passed,
// so a parser built on it stays linear in the reply length.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// The part of `text` from `pos`, at most `n` characters (n < 0: to the end); clamped to the
// text, so a position past the end gives the empty text.
QStringView MidClamped(QStringView text, qsizetype pos, qsizetype n = -1);

// `text` with every blank (code 32) removed; tabs and line ends stay.
QString RemoveBlanksFrom(QStringView text);

// A value the unit reports that the program shows and logs (a MAC, a version): blanks removed
// and control characters replaced, as the names are, so that none reaches the status log.
QString ReportedText(QStringView text);

// The number in a fixed-width field: leading white space skipped, digits read up to the first
// non-digit, no digit gives 0 (ParseUnsignedInt of the field).
uint32_t ReadNumberField(QStringView field);

// The working text of a reply: the reply from a position on.
class ReplyCursor {
public:
  // The terminator of a value that runs to the end of its line: two dashes and a CR.
  static constexpr QStringView kTerminator = u"--\r";

  explicit ReplyCursor(QStringView text, qsizetype pos = 0);

  QStringView Text() const { return m_text; }  // the whole reply
  qsizetype Pos() const { return m_pos; }
  QStringView Rest() const { return MidClamped(m_text, m_pos); }  // the working text
  qsizetype Size() const { return m_text.size() - m_pos; }

  // Offset of the first occurrence of `key` in the working text (case-sensitive), -1 if none.
  qsizetype Find(QStringView key) const;
  // Finds `key` and continues behind it; a key not found leaves the working text unchanged.
  bool Consume(QStringView key);
  // Moves n characters on (clamped at the end); negative n does nothing.
  void Skip(qsizetype n);
  // Up to n characters at `offset` from the working position.
  QStringView Mid(qsizetype offset, qsizetype n) const { return MidClamped(m_text, m_pos + offset, n); }
  // Word test: the working text begins with `word`.
  bool StartsWith(QStringView word) const { return Rest().startsWith(word); }
  // The number field of `width` characters at `offset`.
  uint32_t Number(qsizetype width, qsizetype offset = 0) const { return ReadNumberField(Mid(offset, width)); }

  // A terminated value: the text after `key` up to the next "--\r". On success the working
  // text continues at that terminator; without the key or the terminator nothing moves.
  bool TakeTerminated(QStringView key, QStringView& value);

private:
  QStringView m_text;
  qsizetype m_pos = 0;
};
