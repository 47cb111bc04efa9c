/*
 * Builds fixed-size dialogs laid out in font-based units, copies values between members and
 * controls, and runs the dialogs modal, modeless or as children. AddControl files controls by id
 * in a map, where the DDX functions find them when UpdateData hands a CDataExchange to
 * DoDataExchange. SetTemplate has to come before AddControl, because a control's place is
 * converted to pixels at once with the units then set. EndDialog stores its result, so DoModal can
 * return it even when the dialog ended inside OnInitDialog.
 */
#include "ui/dialog.h"

#include "platform/message.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Multi-line edits hold "\r\n" line ends for their callers; Qt shows "\n".
QString ToDisplay(const QString& text) {
  QString s = text;
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

void TakeMultiLine(const QString& shown, QString& value) {
  if (shown == ToDisplay(value))
    return;  // unchanged: keep the caller's own line ends
  // Once the text was edited, all its line ends become "\r\n", also where the old value had a bare
  // "\n".
  QString s = shown;
  s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  value = s;
}

// A signed decimal between optional blanks, saturating at 32 bits; false when the text holds
// anything else.
bool ParseWholeNumber(const QString& text, int& out) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
    negative = t[i++] == u'-';
  // An empty text or a lone sign has no digit left here and is refused.
  if (i == t.size())
    return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9')
      return false;
    // Clamping after each digit keeps v * 10 well inside 64 bits however long the text is. The
    // limit is one above INT32_MAX to leave room for the negative end: "-9999999999" gives
    // -2147483648, "9999999999" gives 2147483647.
    v = std::min<int64_t>(v * 10 + (t[i].unicode() - u'0'), int64_t{INT32_MAX} + 1);
  }
  v = negative ? -v : std::min<int64_t>(v, INT32_MAX);
  out = static_cast<int>(v);
  return true;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  auto* edit = pDX->m_pDlgWnd->Item<QLineEdit>(id);
  Q_ASSERT_X(edit, "DDX_Text", "no line edit with this id");
  if (!edit)
    return;
  if (!pDX->m_bSaveAndValidate) {
    // A field that spells the same number differently, such as "007", is rewritten as "7".
    const QString text = QString::number(value);
    if (edit->text() != text)
      edit->setText(text);
    return;
  }
  // After one refusal the later fields are not parsed, so a single pass shows one message box at
  // most.
  if (pDX->m_bFailed)
    return;
  int v = 0;
  if (!ParseWholeNumber(edit->text(), v)) {
    // As the classic exchange does: say so, point at the field and stop taking controls.
    pDX->m_bFailed = true;
    qxms::AppMessageBox(QStringLiteral("Please enter an integer."),
                        qxms::MB_OK | qxms::MB_ICONWARNING, pDX->m_pDlgWnd);
    edit->setFocus();
    return;
  }
  value = v;
}

void DDX_Text(CDataExchange* pDX, int id, QString& value) {
  if (pDX->m_bSaveAndValidate && pDX->m_bFailed)
    return;  // an earlier field was refused: the rest stay as they were
  QWidget* w = pDX->m_pDlgWnd->GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (pDX->m_bSaveAndValidate)
      value = edit->text();
    else if (edit->text() != value)
      edit->setText(value);  // unchanged text keeps the cursor where the user left it
  } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
    if (pDX->m_bSaveAndValidate)
      TakeMultiLine(text->toPlainText(), value);
    else {
      // Unlike a line edit, a multi-line edit is refilled even with unchanged text, which resets
      // its cursor and undo history.
      text->setPlainText(ToDisplay(value));
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    if (pDX->m_bSaveAndValidate)
      TakeMultiLine(plain->toPlainText(), value);
    else
      plain->setPlainText(ToDisplay(value));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    if (pDX->m_bSaveAndValidate)
      value = label->text();
    else
      label->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (pDX->m_bSaveAndValidate)
      value = button->text();
    else
      button->setText(value);
  } else {
    Q_ASSERT_X(false, "DDX_Text", "no text control with this id");
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* box = pDX->m_pDlgWnd->Item<QCheckBox>(id);
  Q_ASSERT_X(box, "DDX_Check", "no check box with this id");
  if (!box || (pDX->m_bSaveAndValidate && pDX->m_bFailed))
    return;
  // Any nonzero value ticks the box, but saving gives back 1: a member of 5 becomes 1 after a
  // round trip.
  if (pDX->m_bSaveAndValidate)
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics fm(font);
  const int width = fm.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // width / 26 is twice the average letter width, so adding 1 before halving rounds it: 364 pixels
  // give (14 + 1) / 2 = 7, and 390 give (15 + 1) / 2 = 8.
  m_baseX = (width / 26 + 1) / 2;
  m_baseY = fm.height();
}

int DialogUnits::X(int du) const { return static_cast<int>(std::lround(du * m_baseX / 4.0)); }
int DialogUnits::Y(int du) const { return static_cast<int>(std::lround(du * m_baseY / 8.0)); }

QRect DialogUnits::Map(int x, int y, int cx, int cy) const {
  // Place and size are rounded separately, so an edge can be a pixel off: with a base of 7, x 2
  // and cx 1 end at 4 + 2 = 6, while X(3) is 5.
  return QRect(X(x), Y(y), X(cx), Y(cy));
}

int TitleBarWidth(const QString& title, const QFont& font) {
  constexpr int kFrameRoom = 150;  // the frame's icon and boxes beside the title
  QFont bold = font;
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(title) + kFrameRoom;
}

QFont DialogFont(qreal pointSize, bool bold) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_nTemplate(templateId), m_units(DialogFont(8)) {
  // Caption bar with a system menu, no resizing: the frame of a dialog template.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("IDD_%1").arg(templateId));
}

int CDialog::DoModal() {
  m_bEnded = false;
  m_bOpen = true;
  OnInitDialog();
  // If OnInitDialog already ended the dialog, exec() would open it again and wait, so the stored
  // result is returned instead.
  const int result = m_bEnded ? m_nEndResult : exec();
  m_bOpen = false;
  return result;
}

bool CDialog::Create(QWidget* parent) {
  // The flags are passed along because setParent without them would turn the dialog into an
  // embedded widget.
  if (parent && parent != parentWidget())
    setParent(parent, windowFlags());
  m_bEnded = false;
  m_bOpen = true;
  OnInitDialog();
  if (!m_bEnded)
    show();
  return m_bOpen;
}

bool CDialog::CreateChildDialog(int templateId, CDialog* dialog, const QRect& rect) {
  if (!dialog || dialog->TemplateId() != templateId)
    return false;
  dialog->setParent(this, Qt::Widget);
  dialog->m_bEnded = false;
  dialog->m_bOpen = true;
  dialog->OnInitDialog();
  // The fixed size set by SetTemplate would otherwise win over setGeometry.
  dialog->setMinimumSize(0, 0);  // a child takes the place it is given
  dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  dialog->setGeometry(rect);
  // An explicitly hidden child stays hidden when its parent is shown, until it is shown itself.
  dialog->hide();
  return true;
}

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

void CDialog::EndDialog(int result) {
  // The state is set before done(), whose signals may reach code that asks IsWindowOpen. done() is
  // used because accept() and reject() lead back to OnOK and OnCancel, and so to here.
  m_bEnded = true;
  m_nEndResult = result;
  m_bOpen = false;
  done(result);
}

QWidget* CDialog::GetDlgItem(int id) const {
  const auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second;
}

void CDialog::OnOK() {
  if (UpdateData(true))
    EndDialog(qxms::IDOK);
}

void CDialog::OnCancel() { EndDialog(qxms::IDCANCEL); }

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

bool CDialog::OnMessage(unsigned, uintptr_t, intptr_t) { return false; }

void CDialog::SetTemplate(int cx, int cy, const QFont& font) {
  setFont(font);
  m_units = DialogUnits(font);
  setFixedSize(m_units.X(cx), m_units.Y(cy));
}

QWidget* CDialog::AddControl(int id, QWidget* control, int x, int y, int cx, int cy) {
  control->setParent(this);
  if (auto* label = qobject_cast<QLabel*>(control))
    label->setTextFormat(Qt::PlainText);  // device and file texts are never markup
  control->setGeometry(m_units.Map(x, y, cx, cy));
  // A control with an id of 0 or less is placed but cannot be looked up. The map keeps plain
  // pointers, so a control with an id must live as long as the dialog.
  if (id > 0) {
    control->setObjectName(QString::number(id));
    m_items[id] = control;
  }
  return control;
}

void CDialog::WidenForTitle() {
  const int wanted = TitleBarWidth(windowTitle(), font());
  const int added = wanted - width();
  if (added <= 0)
    return;
  // Half of the added width goes to the left: widening from 400 to 500 moves each direct child 50
  // pixels right. Widgets nested deeper move with their parents.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->move(child->x() + added / 2, child->y());
  setFixedWidth(wanted);
}

void CDialog::customEvent(QEvent* event) {
  if (event->type() == qxms::QxmsMessageEvent::EventType()) {
    const auto* m = static_cast<qxms::QxmsMessageEvent*>(event);
    if (OnMessage(m->message, m->wParam, m->lParam))
      return;
  }
  QDialog::customEvent(event);
}
