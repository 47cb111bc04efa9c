/*
 * Reads fields out of a device reply by clamped slicing and forward key search. The cursor works
 * on views into the caller's text and copies nothing, so that text must outlive the cursor and the
 * values taken from it.
 */
#include "device/replytext.h"

#include "core/nettext.h"
#include "core/texthelpers.h"

QStringView MidClamped(QStringView text, qsizetype pos, qsizetype n) {
  if (pos < 0)
    pos = 0;
  if (pos >= text.size())
    return {};
  // Comparing n with what is left avoids adding pos and n, which could overflow; 5 characters at 8
  // of a 10-character text give 2.
  const qsizetype left = text.size() - pos;
  return text.sliced(pos, n < 0 || n > left ? left : n);
}

QString RemoveBlanksFrom(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c != QLatin1Char(' '))
      out.append(c);
  return out;
}

QString ReportedText(QStringView text) { return ReplaceControlCharacters(RemoveBlanksFrom(text)); }

uint32_t ReadNumberField(QStringView field) { return ParseUnsignedInt(field.toString()); }

ReplyCursor::ReplyCursor(QStringView text, qsizetype pos) : m_text(text) {
  // Keeps m_pos between 0 and the text size, so Size() is never negative.
  m_pos = pos < 0 ? 0 : (pos > text.size() ? text.size() : pos);
}

qsizetype ReplyCursor::Find(QStringView key) const {
  const qsizetype at = m_text.indexOf(key, m_pos, Qt::CaseSensitive);
  return at < 0 ? -1 : at - m_pos;
}

bool ReplyCursor::Consume(QStringView key) {
  const qsizetype at = Find(key);
  if (at < 0)
    return false;
  m_pos += at + key.size();
  return true;
}

void ReplyCursor::Skip(qsizetype n) {
  if (n > 0)
    m_pos = n > Size() ? m_text.size() : m_pos + n;
}

bool ReplyCursor::TakeTerminated(QStringView key, QStringView& value) {
  const qsizetype at = Find(key);
  if (at < 0)
    return false;
  // A second cursor looks for the terminator, so a failure leaves both m_pos and value untouched.
  ReplyCursor after(m_text, m_pos + at + key.size());
  const qsizetype end = after.Find(kTerminator);
  if (end < 0)
    return false;
  value = after.Mid(0, end);
  m_pos = after.Pos() + end;
  return true;
}
