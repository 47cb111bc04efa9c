#include "panels/taskpanel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Colours of a theme: the panel's back, the group caption bar and text, the group's client.
struct ThemeColors {
  int theme;
  QRgb back, caption, captionText, client;
};
// Themes without an entry take the first.
constexpr std::array<ThemeColors, 9> kThemes{{
    {0, 0xd6dff7, 0x3169c6, 0xffffff, 0xf7f9fd},
    {1, 0xd5e4fb, 0x5581c8, 0xffffff, 0xf3f7fe},
    {2, 0xe8e8e8, 0x8c8c8c, 0xffffff, 0xf7f7f7},
    {5, 0xe8eef7, 0x7f9cc7, 0xffffff, 0xf7f9fc},
    {8, 0xeeede5, 0x6d87b4, 0xffffff, 0xfbfaf6},
    {13, 0xdfe6ef, 0x7b93b5, 0xffffff, 0xf6f8fb},
    {6, 0xc9d7ee, 0x4a77bd, 0xffffff, 0xeef3fb},
    {7, 0xdfe4ea, 0x6a7b91, 0xffffff, 0xf5f6f8},
    {12, 0x2d2d30, 0x3f3f46, 0xf1f1f1, 0x3a3a3e},
}};

const ThemeColors& ColorsOf(int theme) {
  for (const ThemeColors& c : kThemes)
    if (c.theme == theme)
      return c;
  return kThemes[0];
}

}  // namespace

bool IsSwallowedKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// --- items

CTaskPanelItem::CTaskPanelItem(CTaskPanelGroup* group, QWidget* content)
    : QWidget(nullptr), m_pGroup(group), m_pContent(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 1, 6, 1);
  layout->setSpacing(0);
  layout->addWidget(content);
}

void CTaskPanelItem::SetMargins(int margin) {
  layout()->setContentsMargins(margin, margin, margin, margin);
}

// --- group captions

CTaskPanelCaption::CTaskPanelCaption(QWidget* parent) : QToolButton(parent) {}

QSize CTaskPanelCaption::minimumSizeHint() const {
  // The arrow and the room of an ellipsis: the text gives way to the panel's width.
  QSize size = sizeHint();
  size.setWidth(size.width() - fontMetrics().horizontalAdvance(text()) + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")));
  return size;
}

QString CTaskPanelCaption::ShownText() const {
  const int over = sizeHint().width() - width();
  if (over <= 0)
    return text();
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, fontMetrics().horizontalAdvance(text()) - over));
}

void CTaskPanelCaption::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text = ShownText();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void CTaskPanelCaption::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  setToolTip(ShownText() == text() ? QString() : text());
}

bool CTaskPanelCaption::event(QEvent* event) {
  // A new text or font changes what fits.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
    setToolTip(ShownText() == text() ? QString() : text());
  return QToolButton::event(event);
}

// --- groups

CTaskPanelGroup::CTaskPanelGroup(CTaskPanel* panel, const QString& caption) : m_pPanel(panel) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pCaption = new CTaskPanelCaption(this);
  m_pCaption->setText(caption);
  m_pCaption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_pCaption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_pCaption->setAutoRaise(true);
  m_pCaption->setArrowType(Qt::DownArrow);
  QFont bold = m_pCaption->font();
  bold.setBold(true);
  m_pCaption->setFont(bold);
  m_pCaption->setFocusPolicy(Qt::NoFocus);
  connect(m_pCaption, &QToolButton::clicked, this, [this] {
    if (m_bExpandable)
      SetExpanded(!m_bExpanded);
  });
  layout->addWidget(m_pCaption);
  m_pBody = new QWidget(this);
  m_pBody->setAutoFillBackground(true);
  m_pBodyLayout = new QVBoxLayout(m_pBody);
  m_pBodyLayout->setContentsMargins(0, 4, 0, 6);
  m_pBodyLayout->setSpacing(1);
  layout->addWidget(m_pBody);
  ApplyTheme();
}

QString CTaskPanelGroup::Caption() const { return m_pCaption->text(); }

CTaskPanelItem* CTaskPanelGroup::InsertTextItem(int index, const QString& label) {
  auto* text = new QLabel(label);
  return Insert(index, new CTaskPanelItem(this, text));
}

CTaskPanelItem* CTaskPanelGroup::InsertControlItem(int index, QWidget* control, int id) {
  if (id != 0)
    control->setObjectName(QStringLiteral("id%1").arg(id));
  // A control under a label takes the label's text as its name: screen readers say it, and a
  // panel that puts a value back names the field by it.
  const int at = index < 0 || index > ItemCount() ? ItemCount() : index;
  if (auto* label = at > 0 ? qobject_cast<QLabel*>(m_Items[static_cast<size_t>(at - 1)]->Content()) : nullptr) {
    label->setBuddy(control);
    if (control->accessibleName().isEmpty())
      control->setAccessibleName(label->text());
  }
  auto* item = new CTaskPanelItem(this, control);
  m_pPanel->Attach(control, id);
  return Insert(index, item);
}

CTaskPanelItem* CTaskPanelGroup::Insert(int index, CTaskPanelItem* item) {
  if (index < 0 || index > ItemCount())
    index = ItemCount();
  m_Items.insert(m_Items.begin() + index, item);
  m_pBodyLayout->insertWidget(index, item);
  return item;
}

void CTaskPanelGroup::RemoveItem(CTaskPanelItem* item) {
  auto it = std::find(m_Items.begin(), m_Items.end(), item);
  if (it == m_Items.end())
    return;
  m_Items.erase(it);
  m_pBodyLayout->removeWidget(item);
  delete item;
}

CTaskPanelItem* CTaskPanelGroup::Item(int index) const {
  return index >= 0 && index < ItemCount() ? m_Items[static_cast<size_t>(index)] : nullptr;
}

int CTaskPanelGroup::IndexOf(const CTaskPanelItem* item) const {
  auto it = std::find(m_Items.begin(), m_Items.end(), item);
  return it == m_Items.end() ? -1 : static_cast<int>(it - m_Items.begin());
}

void CTaskPanelGroup::SetExpandable(bool expandable) {
  m_bExpandable = expandable;
  if (!expandable)
    SetExpanded(true);
  m_pCaption->setArrowType(expandable ? (m_bExpanded ? Qt::DownArrow : Qt::RightArrow) : Qt::NoArrow);
}

void CTaskPanelGroup::SetExpanded(bool expanded) {
  if (!m_bExpandable)
    expanded = true;
  m_bExpanded = expanded;
  m_pBody->setVisible(expanded);
  if (m_bExpandable)
    m_pCaption->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

void CTaskPanelGroup::ApplyTheme() {
  QPalette caption = m_pCaption->palette();
  caption.setColor(QPalette::Button, m_pPanel->CaptionColor());
  caption.setColor(QPalette::Window, m_pPanel->CaptionColor());
  caption.setColor(QPalette::ButtonText, m_pPanel->CaptionTextColor());
  m_pCaption->setPalette(caption);
  m_pCaption->setAutoFillBackground(true);
  QPalette body = m_pBody->palette();
  body.setColor(QPalette::Window, m_pPanel->GroupClientColor());
  // Labels stay readable on a dark client.
  body.setColor(QPalette::WindowText, m_pPanel->GroupClientColor().lightness() < 128 ? m_pPanel->CaptionTextColor()
                                                                                    : QColor(Qt::black));
  m_pBody->setPalette(body);
  QPalette frame = palette();
  frame.setColor(QPalette::Window, m_pPanel->CaptionColor());
  setPalette(frame);
  m_pBody->update();
}

// --- the panel

CTaskPanel::CTaskPanel(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // A pane narrower than the controls need scrolls to them; none is cut.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pContent = new QWidget;
  m_pContent->setAutoFillBackground(true);
  m_pLayout = new QVBoxLayout(m_pContent);
  m_pLayout->setContentsMargins(8, 8, 8, 8);
  m_pLayout->setSpacing(10);
  m_pLayout->addStretch(1);
  setWidget(m_pContent);
  SetTheme(0);
}

CTaskPanel::~CTaskPanel() = default;

bool CTaskPanel::Create(const QRect& rect, QWidget* parent) {
  setParent(parent);
  setGeometry(rect);
  show();
  return true;
}

CTaskPanelGroup* CTaskPanel::AddGroup(const QString& caption) {
  auto* group = new CTaskPanelGroup(this, caption);
  m_pLayout->insertWidget(m_pLayout->count() - 1, group);  // before the closing stretch
  m_Groups.push_back(group);
  return group;
}

CTaskPanelGroup* CTaskPanel::Group(int index) const {
  return index >= 0 && index < GroupCount() ? m_Groups[static_cast<size_t>(index)] : nullptr;
}

void CTaskPanel::SetTheme(int theme) {
  m_nTheme = theme;
  QPalette p = m_pContent->palette();
  p.setColor(QPalette::Window, BackColor());
  m_pContent->setPalette(p);
  for (CTaskPanelGroup* group : m_Groups)
    group->ApplyTheme();
  // The sub-dialogs take the new client colour as they paint.
  m_pContent->update();
  const auto children = m_pContent->findChildren<QWidget*>();
  for (QWidget* child : children)
    child->update();
}

QColor CTaskPanel::BackColor() const { return QColor(ColorsOf(m_nTheme).back); }
QColor CTaskPanel::CaptionColor() const { return QColor(ColorsOf(m_nTheme).caption); }
QColor CTaskPanel::CaptionTextColor() const { return QColor(ColorsOf(m_nTheme).captionText); }
QColor CTaskPanel::GroupClientColor() const { return QColor(ColorsOf(m_nTheme).client); }

void CTaskPanel::Attach(QWidget* control, int id) {
  control->installEventFilter(this);
  if (id == 0)
    return;  // no routing for controls without an id
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    connect(edit, &QLineEdit::textChanged, this, [this, id] { OnNotify(id, TaskNotify::Change); });
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, &QComboBox::activated, this, [this, id] { OnNotify(id, TaskNotify::SelEndOk); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnNotify(id, TaskNotify::Clicked); });
  }
}

namespace {

// The id a routed field carries in its name; 0 for anything else.
int FieldId(const QObject* object) {
  const QString name = qobject_cast<const QLineEdit*>(object) ? object->objectName() : QString();
  return name.startsWith(QLatin1String("id")) ? name.mid(2).toInt() : 0;
}

}  // namespace

bool CTaskPanel::eventFilter(QObject* watched, QEvent* event) {
  if (IsSwallowedKey(event)) {
    event->accept();
    // Enter ends the typing as leaving the field does: the text is judged whole, and what the
    // field shows from then on is no longer under the user's keys, so a refresh fills it as it
    // fills a field the user left.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    if (const int id = FieldId(watched);
        id && event->type() == QEvent::KeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      const QPointer<QLineEdit> field(qobject_cast<QLineEdit*>(watched));
      OnNotify(id, TaskNotify::KillFocus);
      if (field)
        field->setModified(false);
    }
    return true;
  }
  // The field's own menu (a right click) takes the focus only while it is open: the typing goes on.
  if (event->type() == QEvent::FocusOut && static_cast<const QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (const int id = FieldId(watched))
      OnNotify(id, TaskNotify::KillFocus);
  }
  return QScrollArea::eventFilter(watched, event);
}

void CTaskPanel::EndTyping() {
  QWidget* focus = QApplication::focusWidget();
  if (const int id = FieldId(focus); id && m_pContent->isAncestorOf(focus))
    OnNotify(id, TaskNotify::KillFocus);
}

void CTaskPanel::RefillKeepingTyping(const std::function<void()>& fill) {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!edit || !m_pContent->isAncestorOf(edit)) {
    fill();
    return;
  }
  const QPointer<QLineEdit> field(edit);
  const QString typed = edit->text();
  const bool user = edit->isModified();  // set by the user's keys, cleared by every setText
  const int caret = edit->cursorPosition();
  const int selectionStart = edit->selectionStart();
  const int selectionLength = edit->selectionLength();
  {
    // What the fill writes into the field does not run its rule: it is not what the user typed.
    const QSignalBlocker quiet(edit);
    fill();
  }
  if (!field)
    return;  // the fill took the field's row away
  if (user && !edit->isReadOnly() && edit->isEnabled()) {
    if (edit->text() != typed) {
      edit->setText(typed);  // its rule runs as after the user's last key
      emit edit->textEdited(typed);  // and what keeps the user's values takes it again
    }
    edit->setModified(true);
  }
  // The caret and the selection as they were, within the text the field now holds.
  const int length = static_cast<int>(edit->text().size());
  if (selectionStart >= 0 && selectionStart + selectionLength <= length) {
    // A selection made leftwards keeps its caret at its start.
    if (caret == selectionStart)
      edit->setSelection(selectionStart + selectionLength, -selectionLength);
    else
      edit->setSelection(selectionStart, selectionLength);
  } else {
    edit->setCursorPosition(std::min(caret, length));
  }
}

void CTaskPanel::keyPressEvent(QKeyEvent* event) {
  if (IsSwallowedKey(event)) {
    event->accept();
    return;
  }
  QScrollArea::keyPressEvent(event);
}
