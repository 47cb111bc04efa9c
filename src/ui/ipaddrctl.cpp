/*
 * Shows four short line edits as one IPv4 address field and moves the address to and from dialog
 * data. Each field sorts its own keys in keyPressEvent and hands moves, a filled field and changes
 * to OnChildChar of the control, which shifts the focus, checks the range or sends a command to
 * the parent. GetAddress checks all four fields when the value is read back, and the DDX functions
 * call it or SetAddress depending on the direction. Fields are numbered 1 to 4 everywhere except
 * in m_Addr, which counts from 0.
 */
#include "ui/ipaddrctl.h"

#include "platform/prompts.h"
#include "ui/controlcommand.h"
#include "ui/dialog.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>
#include <cstdint>

namespace {

constexpr int kEdgeHeight = 2;  // the sunken frame, and the gap above each field
// Shown at the field when a key is refused: the beep alone says nothing on a muted machine.
const char kDigitsOnlyText[] = "An IP address takes digits only: \"%1\" was not typed. A dot or a blank moves to the next part.";
const char kRangeText[] =
    "%d is not a valid entry.  Please specify a value between 0 and 255 for this field.";

// Leading blanks, a sign and decimal digits, as the C runtime reads an int; 0 for no number.
int ReadDecimal(const QString& text) {
  int i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    negative = text[i++] == u'-';
  // Capped at each digit, so no length of input overflows the 64 bits. The cap is one above
  // INT32_MAX so that "-2147483648" comes out exact; a positive number is cut to 2147483647 below.
  // Reading stops at the first other character: "12a" gives 12.
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    v = std::min<int64_t>(v * 10 + (text[i].unicode() - u'0'), int64_t{INT32_MAX} + 1);
  v = negative ? -v : std::min<int64_t>(v, INT32_MAX);
  return static_cast<int>(v);
}

void SystemBeep() { QApplication::beep(); }

bool IsInside(const QWidget* w, const QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor)
      return true;
  return false;
}

}  // namespace

// Called without a null check, so it must point at a function at all times.
void (*CIPAddrCtl::s_pfnBeep)() = &SystemBeep;

// ---- CIPAddrEdit ----

CIPAddrEdit::CIPAddrEdit(QWidget* parent) : QLineEdit(parent) {}
CIPAddrEdit::~CIPAddrEdit() = default;

bool CIPAddrEdit::event(QEvent* e) {
  // Tab would move the focus inside the control; the control moves it past itself.
  if (e->type() == QEvent::KeyPress && m_pParent) {
    auto* k = static_cast<QKeyEvent*>(e);
    // QWidget::event turns Tab into a focus change before keyPressEvent sees it, hence the catch
    // here. Shift is let through because OnChildChar reads it to choose the direction.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      m_pParent->OnChildChar(CIPAddrCtl::kTab, this);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CIPAddrEdit::keyPressEvent(QKeyEvent* e) {
  if (!m_pParent) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  const int key = e->key();
  // An arrow leaves the field only from its edge. In an empty field position 0 is both edges, so
  // either arrow leaves it.
  if ((key == Qt::Key_Left && cursorPosition() == 0) ||
      (key == Qt::Key_Right && cursorPosition() == text().size())) {
    m_pParent->OnChildChar(key == Qt::Key_Left ? CIPAddrCtl::kLeft : CIPAddrCtl::kRight, this);
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (key == Qt::Key_Escape) {
    // In a dialog that sits inside another, Escape cancels the outer one.
    auto* inner = qobject_cast<QDialog*>(m_pParent->parentWidget());
    auto* outer = inner ? qobject_cast<QDialog*>(inner->parentWidget()) : nullptr;
    if (outer) {
      outer->reject();
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The event is not passed to QLineEdit, which would ignore it and let the dialog press its
    // default button a second time.
    m_pParent->OnChildChar(CIPAddrCtl::kEnter, this);
    return;
  }

  // The character the key types: Ctrl+letter types its control code, Backspace code 8.
  char16_t c = 0;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z)
    c = static_cast<char16_t>(key - Qt::Key_A + 1);
  else if (key == Qt::Key_Backspace)
    c = 8;
  else if (!e->text().isEmpty())
    c = e->text().at(0).unicode();
  else {
    QLineEdit::keyPressEvent(e);  // a key that types nothing
    return;
  }

  if (c == u' ' || c == u'.') {
    m_pParent->OnChildChar(c == u' ' ? CIPAddrCtl::kSpace : CIPAddrCtl::kDot, this);
    return;
  }
  // Control codes pass along with the digits so that editing keys keep working: Ctrl+V becomes 22
  // and Backspace is 8, both below 32.
  if ((c >= u'0' && c <= u'9') || c < 32 || c == 127) {
    QLineEdit::keyPressEvent(e);
    if (text().size() == 3)
      m_pParent->OnChildChar(CIPAddrCtl::kFieldComplete, this);
    // Sent after the range check and the move to the next field, and also when the value was
    // refused: typing 6 after "25" reports 256, selects the field again and still notifies the
    // parent.
    m_pParent->OnChildChar(CIPAddrCtl::kNotify, this);
    return;
  }
  CIPAddrCtl::s_pfnBeep();
  QToolTip::showText(mapToGlobal(QPoint(0, height())), QString::fromLatin1(kDigitsOnlyText).arg(QChar(c)), this);
}

// ---- CIPAddrCtl ----

CIPAddrCtl::CIPAddrCtl(QWidget* parent, unsigned style) : QWidget(parent) {
  // The flag silences only the check made when a field fills up; GetAddress tests the range
  // regardless.
  m_bNoValidate = (style & IPS_NOVALIDATE) != 0;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setContentsMargins(kEdgeHeight, kEdgeHeight, kEdgeHeight, kEdgeHeight);
  for (int i = 0; i < 4; ++i) {
    auto* field = new CIPAddrEdit(this);
    field->m_nId = i + 1;
    field->setObjectName(QString::number(i + 1));
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    // Three characters are both the limit and the sign that a field is complete; keyPressEvent
    // tests for that same length.
    field->setMaxLength(3);
    field->setFocusPolicy(Qt::ClickFocus);  // Tab reaches the control, which hands on to field 1
    field->SetParentControl(this);
    m_Addr[i] = field;
  }
  // Both calls walk the whole of m_Addr, so they come after the loop that fills it.
  ApplyFieldColours();
  Layout();
}

CIPAddrCtl::~CIPAddrCtl() = default;

bool CIPAddrCtl::Create(unsigned style, const QRect& rect, QWidget* parent, int id) {
  m_bNoValidate = (style & IPS_NOVALIDATE) != 0;
  // setParent hides the widget, which is why show() has to follow even if it was visible before.
  setParent(parent);
  setGeometry(rect);
  if (id > 0)
    setObjectName(QString::number(id));
  show();
  return true;
}

CIPAddrEdit* CIPAddrCtl::GetEditControl(int field) const {
  // Null for a number outside 1 to 4; FocusField relies on this to ignore such a number.
  return field >= 1 && field <= 4 ? m_Addr[field - 1] : nullptr;
}

void CIPAddrCtl::Layout() {
  const QRect client = contentsRect();
  const int d = fontMetrics().horizontalAdvance(QLatin1Char('.'));
  // Four fields and three dots share the width inside the frame. With a width of 100 and a dot of
  // 4, w is (100 - 12) / 4 = 22: fields start at 0, 26, 52 and 78, dots at 22, 48 and 74. Up to 3
  // pixels left over by the division stay empty at the right.
  const int w = (client.width() - 3 * d) / 4;
  for (int i = 0; i < 4; ++i) {
    const int left = client.left() + i * (w + d);
    m_rcAddr[i] = QRect(QPoint(left, client.top() + kEdgeHeight),
                        QPoint(left + w - 1, client.bottom()));
    m_Addr[i]->setGeometry(m_rcAddr[i]);
  }
  for (int j = 0; j < 3; ++j) {
    const int left = client.left() + w + j * (w + d);
    m_rcDot[j] = QRect(QPoint(left, client.top()), QPoint(left + d - 1, client.bottom()));
  }
  update();
}

void CIPAddrCtl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void CIPAddrCtl::ApplyFieldColours() {
  // The fields show the control's own background: window colour, button face when locked.
  const QPalette::ColorRole role =
      m_bEnabled && !m_bReadOnly ? QPalette::Base : QPalette::Button;
  for (CIPAddrEdit* field : m_Addr) {
    QPalette p = field->palette();
    // All three groups get the control's active colour, so a field does not change shade when the
    // window goes inactive or the control is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      p.setColor(group, QPalette::Base, palette().color(QPalette::Active, role));
    field->setPalette(p);
  }
}

void CIPAddrCtl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette::ColorRole role =
      m_bEnabled && !m_bReadOnly ? QPalette::Base : QPalette::Button;
  // WA_OpaquePaintEvent promises that this handler paints every pixel, so the whole rectangle is
  // filled before the frame and the dots.
  p.fillRect(rect(), palette().color(QPalette::Active, role));
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = kEdgeHeight;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &p, this);
  p.setPen(m_bEnabled ? palette().color(QPalette::Active, QPalette::Text)
                      : palette().color(QPalette::Disabled, QPalette::Text));
  p.setFont(font());
  // Each dot on the fields' own text line, so it sits on their baseline.
  for (const QRect& dot : m_rcDot) {
    const QRect line(dot.left(), m_rcAddr[0].top(), dot.width(), m_rcAddr[0].height());
    p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("."));
  }
}

void CIPAddrCtl::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    const bool enabled = isEnabled();
    if (enabled != m_bEnabled) {
      // Updated before the colours are applied, since ApplyFieldColours and paintEvent choose the
      // background by this flag and not by isEnabled().
      m_bEnabled = enabled;
      for (CIPAddrEdit* field : m_Addr)
        field->setEnabled(enabled);
    }
    ApplyFieldColours();
    update();
  } else if (e->type() == QEvent::FontChange) {
    // The width of a dot comes from the font, and with it the place of every field.
    Layout();
  } else if (e->type() == QEvent::PaletteChange) {
    ApplyFieldColours();
  }
}

void CIPAddrCtl::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The control takes the Tab focus and passes it on at once; with the old value selected, typing
  // replaces it.
  FocusField(1, true);
}

void CIPAddrCtl::FocusField(int id, bool select) {
  CIPAddrEdit* field = GetEditControl(id);
  if (!field)
    return;
  // For a Tab reason QLineEdit would select all its text by itself, and a call with select false
  // would lose its meaning.
  field->setFocus(Qt::OtherFocusReason);
  if (select)
    field->selectAll();
}

bool CIPAddrCtl::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  for (CIPAddrEdit* field : m_Addr)
    field->setReadOnly(readOnly);
  ApplyFieldColours();
  update();
  return true;
}

bool CIPAddrCtl::SetAddress(const uint8_t octets[4]) {
  for (int i = 0; i < 4; ++i)
    m_Addr[i]->setText(QString::asprintf("%u", unsigned{octets[i]}));
  return true;
}

void CIPAddrCtl::ReportRange(int value) {
  qxms::Prompts().MessageBox(this, QString::asprintf(kRangeText, value), QStringLiteral("Error"),
                             qxms::MB_OK | qxms::MB_ICONWARNING);
}

bool CIPAddrCtl::GetAddress(bool report, IPAddrRecord* record) {
  if (!record)
    return false;
  *record = IPAddrRecord{};
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const QString text = m_Addr[i]->text();
    // Empty text becomes -1 because ReadDecimal would return 0 for it, which is a valid octet.
    const int value = text.isEmpty() ? -1 : ReadDecimal(text);
    if (value < 0 || value > 255) {
      record->nInField = static_cast<uint32_t>(i + 1);
      if (report) {
        if (value < 0)
          qxms::Prompts().MessageBox(this, QStringLiteral("Missing value in IP address"),
                                     QStringLiteral("Error"), qxms::MB_OK | qxms::MB_ICONWARNING);
        else
          ReportRange(value);
      }
      // The first bad field gets the focus even when report is false.
      FocusField(i + 1, true);
      return false;
    }
    values[i] = value;
  }
  for (int i = 0; i < 4; ++i)
    record->nAddr[i] = static_cast<uint8_t>(values[i]);
  return true;
}

void CIPAddrCtl::OnChildChar(int code, CIPAddrEdit* field) {
  // Without a field the id is 0, which fails every range test below, so no focus moves.
  const int id = field ? field->FieldId() : 0;
  switch (code) {
  case kTab: {
    // The next (Shift: previous) tab stop of the window around the control.
    const bool back = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    QWidget* w = this;
    // The focus chain is a ring: coming back to the control means no other widget qualifies, and
    // the focus stays put. The counter bounds the walk in any case.
    for (int guard = 0; guard < 1000; ++guard) {
      w = back ? w->previousInFocusChain() : w->nextInFocusChain();
      if (!w || w == this)
        break;
      // The control's own fields are in the chain too and must be passed over, or Tab would land
      // inside the control again.
      if (IsInside(w, this) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
          !w->isVisibleTo(window()) || w->window() != window())
        continue;
      w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      break;
    }
    break;
  }
  case kEnter: {
    QWidget* parent = parentWidget();
    if (!parent)
      break;
    // Looks at direct children of the parent only; a default button inside a nested container is
    // not found.
    for (QPushButton* button : parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
      if (button->isDefault()) {
        button->click();
        break;
      }
    }
    break;
  }
  case kSpace:
  case kDot:
    // A dot or a blank moves on without a range check, even from an empty field, and selects the
    // next value so that typing replaces it. The arrows below leave the selection alone.
    if (id >= 1 && id <= 3)
      FocusField(id + 1, true);
    break;
  case kRight:
    if (id >= 1 && id <= 3)
      FocusField(id + 1, false);
    break;
  case kLeft:
    if (id >= 2 && id <= 4)
      FocusField(id - 1, false);
    break;
  case kNotify:
    CCommandSender::SendCommandTo(parentWidget(), m_nNotifyMode == 0   ? CMD_IPADDR_CHANGED
                                                  : m_nNotifyMode == 2 ? CMD_IPADDR_CHANGED_2
                                                                       : CMD_IPADDR_CHANGED_ALT);
    break;
  case kFieldComplete:
    // One or two digits cannot exceed 99, so a typed value needs this check only once the field is
    // full. A refused value keeps the focus in its field.
    if (!m_bNoValidate && field) {
      const int value = ReadDecimal(field->text());
      if (value < 0 || value > 255) {
        ReportRange(value);
        FocusField(id, true);
        break;
      }
    }
    if (id >= 1 && id <= 3)
      FocusField(id + 1, true);
    break;
  default:
    qDebug("Unexpected call to CIPAddrCtl::OnChildChar!");
    break;
  }
}

// ---- data exchange ----

void DDX_IPAddr(CDataExchange* pDX, int id, uint8_t octets[4]) {
  auto* ctl = pDX->m_pDlgWnd->Item<CIPAddrCtl>(id);
  Q_ASSERT_X(ctl, "DDX_IPAddr", "no address field with this id");
  // The assert disappears from release builds, so a wrong id still has to be stopped here.
  if (!ctl)
    return;
  if (!pDX->m_bSaveAndValidate) {
    ctl->SetAddress(octets);
    return;
  }
  // After one failed field the later ones are not read, so the user gets a single message and the
  // focus stays at the first error.
  if (pDX->m_bFailed)
    return;
  IPAddrRecord record;
  // The caller's octets are written only when all four fields are valid.
  if (ctl->GetAddress(true, &record))
    std::copy(record.nAddr, record.nAddr + 4, octets);
  else
    pDX->m_bFailed = true;
}

void DDX_IPAddr(CDataExchange* pDX, int id, QString& address) {
  auto* ctl = pDX->m_pDlgWnd->Item<CIPAddrCtl>(id);
  Q_ASSERT_X(ctl, "DDX_IPAddr", "no address field with this id");
  if (!ctl)
    return;
  if (pDX->m_bSaveAndValidate) {
    if (pDX->m_bFailed)
      return;
    IPAddrRecord r;
    if (ctl->GetAddress(true, &r))
      address = QString::asprintf("%d.%d.%d.%d", r.nAddr[0], r.nAddr[1], r.nAddr[2], r.nAddr[3]);
    else
      pDX->m_bFailed = true;
    return;
  }
  // Each of the first three octets is the text up to the next "."; without one the octet is 0
  // and the text waits for the next. Every value keeps its low 8 bits.
  uint8_t octets[4] = {};
  QString rest = address;
  for (int i = 0; i < 3; ++i) {
    const int dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
      continue;
    octets[i] = static_cast<uint8_t>(ReadDecimal(rest.left(dot)) & 0xFF);
    rest = rest.mid(dot + 1);
  }
  // ReadDecimal stops at a dot, so anything after a fourth one is dropped: "1.2.3.4.5" ends in 4.
  octets[3] = static_cast<uint8_t>(ReadDecimal(rest) & 0xFF);
  ctl->SetAddress(octets);
}
