/*
 * Text and mask share one index: the character at place n of the text belongs to place n of the
 * mask, so editing overwrites places instead of inserting. keyPressEvent sorts keys into OnChar,
 * ClearSelection, Cut and PasteMasked and passes the remaining ones on to QLineEdit. The editing
 * steps take the affected range from Selection, change a copy of the text, put it back with
 * setText and then set the caret or selection again, since setText moves the caret to the end.
 */
#include "ui/macaddredit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>

namespace {
constexpr int kMinMask = 2;
constexpr int kMaxMask = 254;
}  // namespace

CMACAddrEdit::CMACAddrEdit(QWidget* parent) : QLineEdit(parent) {
  // Input is upper-cased before it is looked up, so the set holds capitals; a set given to
  // SetValidChars needs them too.
  for (char c : QByteArrayLiteral("0123456789ABCDEF"))
    if (c)
      m_ValidChars.push_back(static_cast<unsigned>(c));
  // Text dropped in would bypass the mask.
  setDragEnabled(false);
  setAcceptDrops(false);
}

CMACAddrEdit::~CMACAddrEdit() = default;

bool CMACAddrEdit::SetMask(const QString& mask) {
  if (mask.size() < kMinMask || mask.size() > kMaxMask || !mask.contains(QLatin1Char('#')))
    return false;
  m_strMask = mask;
  // The old text was laid out for the old mask, so its places would no longer match.
  clear();
  return true;
}

bool CMACAddrEdit::SetValidChars(const std::vector<unsigned>& chars) {
  if (chars.empty())
    return false;
  m_ValidChars = chars;
  clear();
  return true;
}

bool CMACAddrEdit::IsValidChar(unsigned c) const {
  return std::find(m_ValidChars.begin(), m_ValidChars.end(), c) != m_ValidChars.end();
}

// A refused character becomes "0" instead of being skipped, so the characters after it keep their
// places: "a" gives "A", "g" gives "0".
QChar CMACAddrEdit::Accepted(QChar c) const {
  const QChar upper = c.toUpper();
  return IsValidChar(upper.unicode()) ? upper : QLatin1Char('0');
}

// A place past the end is appended, so callers must fill places in order without leaving a gap.
void CMACAddrEdit::WriteAt(QString& text, int pos, QChar c) {
  if (pos < text.size())
    text[pos] = c;
  else
    text.append(c);
}

void CMACAddrEdit::Selection(int& start, int& end) const {
  if (hasSelectedText()) {
    start = selectionStart();
    end = selectionEnd();
  } else {
    start = end = cursorPosition();
  }
}

// The loop stops with the last digit, so a separator is written only while another digit waits:
// "001A" gives "00:1A" without a trailing colon. Digits beyond the mask are dropped.
bool CMACAddrEdit::SetDigits(const QString& digits) {
  QString result;
  int k = 0;
  for (int j = 0; j < m_strMask.size() && k < digits.size(); ++j) {
    if (m_strMask[j] == u'#')
      WriteAt(result, j, Accepted(digits[k++]));
    else
      WriteAt(result, j, m_strMask[j]);
  }
  setText(result);
  return true;
}

QString CMACAddrEdit::GetDigits() const {
  const QString shown = text();
  QString digits;
  for (int k = 0; k < m_strMask.size() && k < shown.size(); ++k)
    if (m_strMask[k] == u'#')
      digits.append(Accepted(shown[k]));
  return digits;
}

bool CMACAddrEdit::ClearSelection() {
  int start = 0, end = 0;
  Selection(start, end);
  if (start == end)
    return true;
  QString t = text();
  if (end == t.size()) {
    t.remove(start, end - start);
  } else {
    // Removing places in the middle would shift the rest against the mask, so they are reset:
    // clearing "12" in "12:34" leaves "00:34".
    for (int i = start; i < end && i < t.size(); ++i)
      if (i < m_strMask.size())
        t[i] = m_strMask[i] == u'#' ? QChar(u'0') : m_strMask[i];
  }
  setText(t);
  setSelection(start, std::min<int>(end, t.size()) - start);
  return true;
}

void CMACAddrEdit::Cut() {
  // The selection goes to the clipboard first, so a cut loses nothing.
  if (hasSelectedText())
    QGuiApplication::clipboard()->setText(selectedText());
  ClearSelection();
}

// Each mask place uses up one clipboard character, separators included, so "00:1A" pasted at the
// start lands unchanged.
bool CMACAddrEdit::PasteMasked() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText())
    return false;
  const QString p = data->text();
  QString t = text();
  int start = 0, end = 0;
  Selection(start, end);
  const int maskLen = static_cast<int>(m_strMask.size());
  if (start == end) {
    // Only as many places as the text lacks of a full mask.
    const int limit = maskLen + start - static_cast<int>(t.size());
    for (int j = start; j < limit && j - start < p.size(); ++j)
      WriteAt(t, j, m_strMask[j] == u'#' ? Accepted(p[j - start]) : m_strMask[j]);
    // When the text is already full, limit equals start: nothing is written, end falls below start
    // and only the caret is set.
    end = limit - 1;
  } else {
    for (int i = start; i < end && i - start < p.size() && i < maskLen; ++i)
      WriteAt(t, i, m_strMask[i] == u'#' ? Accepted(p[i - start]) : m_strMask[i]);
  }
  setText(t);
  if (end > start)
    setSelection(start, std::min<int>(end, t.size()) - start);
  else
    setCursorPosition(start);
  return true;
}

void CMACAddrEdit::OnChar(char16_t ch) {
  QString t = text();
  int start = 0, end = 0;
  Selection(start, end);
  const int maskLen = static_cast<int>(m_strMask.size());
  const QChar c = QChar(ch).toUpper();
  if (ch == 8) {
    // Without a selection Backspace takes the place before the caret: in "12:34" with the caret at
    // 2 it gives "10:34" and the caret at 1.
    if (start == end && start > 0)
      --start;
    if (end == t.size()) {
      t.remove(start, end - start);
    } else {
      for (int i = start; i < end && i < maskLen && i < t.size(); ++i)
        if (m_strMask[i] == u'#')
          t[i] = u'0';
    }
  } else if (IsValidChar(c.unicode())) {
    if (start >= maskLen)
      return;
    // A separator that is due is written first: typing "3" after "12" gives "12:3".
    if (m_strMask[start] != u'#') {
      WriteAt(t, start, m_strMask[start]);
      ++start;
    }
    if (start < maskLen && m_strMask[start] == u'#')
      WriteAt(t, start++, c);
  } else if (start < maskLen && c == m_strMask[start]) {
    WriteAt(t, start++, c);
  } else {
    return;  // does not fit: dropped silently
  }
  setText(t);
  setCursorPosition(start);
}

void CMACAddrEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (key == Qt::Key_Insert)
    return;  // no overtype mode
  if (key == Qt::Key_Delete) {
    ClearSelection();
    return;
  }
  if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) {
    if (key == Qt::Key_X)
      Cut();
    else if (key == Qt::Key_C)
      copy();
    else if (key == Qt::Key_V)
      PasteMasked();
    return;  // other control characters do not fit the mask
  }
  if (key == Qt::Key_Backspace) {
    OnChar(8);
    return;
  }
  const QString typed = e->text();
  // Enter, Tab and Escape carry control characters and the arrows no text, so they fall through to
  // the base class.
  if (!typed.isEmpty() && typed[0].unicode() >= 32 && typed[0].unicode() != 127) {
    for (QChar c : typed)
      OnChar(c.unicode());
    return;
  }
  QLineEdit::keyPressEvent(e);  // caret and selection keys
}

void CMACAddrEdit::contextMenuEvent(QContextMenuEvent* e) {
  // The standard menu's cut, paste and delete would bypass the mask.
  QMenu menu(this);
  menu.addAction(tr("Cu&t"), this, &CMACAddrEdit::Cut)->setEnabled(hasSelectedText());
  menu.addAction(tr("&Copy"), this, &QLineEdit::copy)->setEnabled(hasSelectedText());
  menu.addAction(tr("&Paste"), this, &CMACAddrEdit::PasteMasked);
  menu.addAction(tr("&Delete"), this, &CMACAddrEdit::ClearSelection)->setEnabled(hasSelectedText());
  menu.exec(e->globalPos());
}
