/*
 * Watches the whole application's events and tells the project when the user is active in the
 * window, by mouse button or key. Keys are also offered to a hook, which may take them before
 * shortcuts and widgets do. A key usually arrives twice, as ShortcutOverride and then as KeyPress,
 * so the first pass stores its decision and the second only carries it out. Events climbing from a
 * widget to its parents are counted once.
 */
#include "app/project/inputactivity.h"

#include "app/project/sproject.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr QKeySequence::StandardKey kEditingKeys[] = {QKeySequence::Copy, QKeySequence::Cut,  QKeySequence::Paste,
                                                     QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll};
constexpr int kEditingPlainKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Left,
                                     Qt::Key_Right,     Qt::Key_Up,     Qt::Key_Down};

// The widget that would do the typing: an editable combo box stands for its line edit, and one
// that only offers a list has none.
QWidget* TextInputOf(QObject* target) {
  if (auto* combo = qobject_cast<QComboBox*>(target))
    return combo->isEditable() ? combo->lineEdit() : nullptr;
  if (qobject_cast<QLineEdit*>(target) || qobject_cast<QTextEdit*>(target) || qobject_cast<QPlainTextEdit*>(target) ||
      qobject_cast<QAbstractSpinBox*>(target))
    return static_cast<QWidget*>(target);
  return nullptr;
}

}  // namespace

CInputActivityFilter::CInputActivityFilter(QWidget* window, std::function<CSProject*()> project)
    : QObject(window), m_pWindow(window), m_Project(std::move(project)) {}

void CInputActivityFilter::Install() {
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(this);
}

bool CInputActivityFilter::IsInWindow(const QObject* object) const {
  if (!m_pWindow || !object || !object->isWidgetType())
    return false;
  // Across window borders too: floating panes and popup menus are windows of their own.
  for (auto* widget = static_cast<const QWidget*>(object); widget; widget = widget->parentWidget())
    if (widget == m_pWindow)
      return true;
  return false;
}

bool CInputActivityFilter::IsKeyTarget(const QObject* object) const {
  if (!m_pWindow || !object || !object->isWidgetType())
    return false;
  // A dialog, a menu or any other popup (a combo box's list) keeps its keys to itself.
  for (auto* widget = static_cast<const QWidget*>(object); widget; widget = widget->parentWidget()) {
    // Tested before the dialog check, so a main window that is itself a dialog still gets its
    // keys.
    if (widget == m_pWindow)
      return true;
    if (qobject_cast<const QDialog*>(widget) || qobject_cast<const QMenu*>(widget) ||
        (widget->isWindow() && widget->windowType() == Qt::Popup))
      return false;
  }
  return false;
}

void CInputActivityFilter::Stamp() {
  // Both an empty supplier and a null project are allowed; the input then goes unrecorded.
  if (CSProject* project = m_Project ? m_Project() : nullptr)
    project->NoteInput();
}

bool CInputActivityFilter::TextInputClaims(QObject* target, const QKeyEvent& key) {
  QWidget* input = TextInputOf(target);
  if (!input)
    return false;
  // Modifiers are not looked at, so Ctrl+Left belongs to the text field as much as Left does.
  for (int plain : kEditingPlainKeys)
    if (key.key() == plain)
      return true;
  for (QKeySequence::StandardKey standard : kEditingKeys)
    if (key.matches(standard))
      return true;
  // For other keys the widget itself is asked with a copy of the event. Calling event() directly
  // bypasses the event filters, so this filter does not see its own probe.
  QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                  static_cast<quint16>(key.count()));
  // A new event starts out accepted; without this each key would seem claimed.
  probe.ignore();
  static_cast<QObject*>(input)->event(&probe);
  return probe.isAccepted();
}

bool CInputActivityFilter::IsFirstDelivery(const QEvent* e, QObject* watched) {
  // An ignored key event climbs to the parents; each step comes through here again.
  auto* widget = qobject_cast<QWidget*>(watched);
  auto* seen = qobject_cast<QWidget*>(m_pSeenReceiver.data());
  // The same event now at an ancestor of the last receiver is climbing: a key ignored by a line
  // edit comes again at its parent and is not counted twice. The event's address alone would not
  // do, since a later event may reuse it.
  const bool climbing = e == m_pSeenEvent && e->type() == m_nSeenType && widget && seen && widget != seen &&
                        widget->isAncestorOf(seen);
  m_pSeenEvent = e;
  m_nSeenType = e->type();
  m_pSeenReceiver = watched;
  return !climbing;
}

// The hook may clear `activity` to keep a key from counting as input. Keys the hook is not
// offered, such as those typed in a text field, still count.
bool CInputActivityFilter::PreTranslate(QObject* watched, const QKeyEvent& key) {
  bool activity = true;
  bool taken = false;
  if (m_KeyHook && IsKeyTarget(watched) && !TextInputClaims(watched, key))
    taken = m_KeyHook(key, activity);
  if (activity)
    Stamp();
  return taken;
}

bool CInputActivityFilter::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    const Qt::MouseButton button = static_cast<const QMouseEvent*>(e)->button();
    if ((button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) &&
        IsInWindow(watched))
      Stamp();
    break;
  }
  case QEvent::ShortcutOverride: {
    // A key press shows itself here before any shortcut may take it; the press follows
    // unless a shortcut did.
    if (!IsInWindow(watched) || !IsFirstDelivery(e, watched))
      break;
    const auto* key = static_cast<const QKeyEvent*>(e);
    const bool taken = PreTranslate(watched, *key);
    m_Decision = {true, key->key(), static_cast<int>(key->modifiers()), taken};
    if (taken) {
      e->accept();  // no shortcut; the press comes and is swallowed below
      return true;
    }
    break;
  }
  case QEvent::KeyPress: {
    if (!IsInWindow(watched) || !IsFirstDelivery(e, watched))
      break;
    const auto* key = static_cast<const QKeyEvent*>(e);
    const Decision decided = m_Decision;
    // A decision serves one press only.
    m_Decision = {};
    // A press with no matching decision, such as one sent straight to a widget, is judged here for
    // the first time.
    if (decided.valid && decided.key == key->key() && decided.modifiers == static_cast<int>(key->modifiers())) {
      if (decided.taken)
        return true;
      // Already stamped and offered to the hook in the first pass.
      break;
    }
    if (PreTranslate(watched, *key))
      return true;
    break;
  }
  case QEvent::KeyRelease:
    // Drops a decision whose press a shortcut took, so that it cannot answer for a later press of
    // the same key.
    m_Decision = {};
    break;
  case QEvent::Show:
    // A menu of the window reports its highlighted item.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && IsInWindow(menu))
      connect(menu, &QMenu::hovered, this, &CInputActivityFilter::OnMenuHovered, Qt::UniqueConnection);
    break;
  default:
    break;
  }
  return QObject::eventFilter(watched, e);
}
