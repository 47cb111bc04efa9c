/*
 * Maps command ids to handlers and keeps the controls that carry those ids in step with them. A
 * CCommandMap holds its rows in order of precedence, and a lookup stops at the first row covering
 * the id. CCommandRouter asks its maps in turn: Dispatch runs the handler found, while Apply has
 * UpdateState work out a state and writes it to the control. A handler that has run and, once
 * StartIdleUpdates has been called, user input both go through RequestUpdate, whose timer leads to
 * RunUpdatePass.
 */
#include "ui/commandrouter.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

bool Covers(int first, int last, int id) { return id >= first && id <= last; }

// Both ends are inclusive, so ranges that share one id overlap: 10..20 and 20..30 do, 10..19 and
// 20..30 do not.
bool Overlaps(int first, int last, int otherFirst, int otherLast) {
  return first <= otherLast && otherFirst <= last;
}

}  // namespace

// --- one map

bool CCommandMap::Place(std::vector<Entry>& list, Entry entry, Kind placeholder) {
  // Before the first placeholder that covers part of the range, so that the new entry wins.
  auto at = list.end();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->kind == placeholder && Overlaps(entry.first, entry.last, it->first, it->last)) {
      at = it;
      break;
    }
  // An earlier entry that is no placeholder keeps winning for the ids it covers.
  bool wins = true;
  // One shared id is enough for false, though the new entry may still win for the rest of its
  // range. With a consumed row 100..104 in front, a handler for 103..106 returns false but answers
  // 105 and 106.
  for (auto it = list.begin(); it != at; ++it)
    if (Overlaps(entry.first, entry.last, it->first, it->last))
      wins = false;
  // The placeholder stays behind the new entry and still answers the ids left over: after unbuilt
  // 100..110, a handler for 105 makes only 105 act.
  list.insert(at, std::move(entry));
  return wins;
}

bool CCommandMap::OnCommand(int first, int last, Handler handler) {
  return Place(m_Commands, Entry{first, last, Kind::Command, std::move(handler), {}, nullptr}, Kind::Unbuilt);
}

// No placeholder is looked for, so an earlier unbuilt row keeps its ids: after unbuilt 100..110,
// appending 100..120 acts for 115 but leaves 105 unbuilt.
void CCommandMap::AppendCommand(int first, int last, Handler handler) {
  m_Commands.push_back(Entry{first, last, Kind::Command, std::move(handler), {}, nullptr});
}

void CCommandMap::OnConsumed(int first, int last) {
  m_Commands.push_back(Entry{first, last, Kind::Consumed, {}, {}, nullptr});
}

void CCommandMap::OnUnbuilt(int first, int last, const char* owner) {
  m_Commands.push_back(Entry{first, last, Kind::Unbuilt, {}, {}, owner});
}

bool CCommandMap::OnUpdate(int first, int last, Updater updater) {
  return Place(m_Updates, Entry{first, last, Kind::Update, {}, std::move(updater), nullptr}, Kind::UpdatePending);
}

void CCommandMap::OnUpdatePending(int first, int last) {
  m_Updates.push_back(Entry{first, last, Kind::UpdatePending, {}, {}, nullptr});
}

void CCommandMap::OnNotify(int id, int code, Notifier notifier) {
  m_Notifies.push_back(NotifyEntry{id, code, std::move(notifier)});
}

CCommandMap::Found CCommandMap::FindCommand(int id) const {
  for (const Entry& e : m_Commands) {
    if (!Covers(e.first, e.last, id))
      continue;
    switch (e.kind) {
      case Kind::Command: return Found{CommandClass::Acts, &e.handler, nullptr};
      case Kind::Consumed: return Found{CommandClass::Consumed, nullptr, nullptr};
      default: return Found{CommandClass::Unbuilt, nullptr, e.owner};
    }
  }
  return {};
}

// The first covering row decides, so a pending row hides a real updater behind it. `pending` tells
// that null apart from the null of an id with no row.
const CCommandMap::Updater* CCommandMap::FindUpdate(int id, bool* pending) const {
  for (const Entry& e : m_Updates) {
    if (!Covers(e.first, e.last, id))
      continue;
    if (pending)
      *pending = e.kind == Kind::UpdatePending;
    return e.kind == Kind::Update ? &e.updater : nullptr;
  }
  if (pending)
    *pending = false;
  return nullptr;
}

const CCommandMap::Notifier* CCommandMap::FindNotify(int id, int code) const {
  for (const NotifyEntry& e : m_Notifies)
    if (e.id == id && e.code == code)
      return &e.notifier;
  return nullptr;
}

// --- the router

CCommandRouter::CCommandRouter(QObject* parent) : QObject(parent) {
  m_pIdleTimer = new QTimer(this);
  m_pIdleTimer->setSingleShot(true);
  m_pIdleTimer->setInterval(kIdleUpdateMs);
  connect(m_pIdleTimer, &QTimer::timeout, this, &CCommandRouter::RunUpdatePass);
}

CCommandRouter::~CCommandRouter() {
  if (m_bIdleFilter && qApp)
    qApp->removeEventFilter(this);
}

bool CCommandRouter::Dispatch(int id) {
  for (CCommandMap* map : m_Targets) {
    const CCommandMap::Found found = map->FindCommand(id);
    switch (found.cls) {
      case CommandClass::Acts:
        // Only a command that acts runs the hook; consumed and unbuilt ids return without it and
        // without asking for an update pass.
        if (m_BeforeCommand)
          m_BeforeCommand(id);
        (*found.handler)(id);
        RequestUpdate();
        return true;
      case CommandClass::Consumed:
        return true;
      case CommandClass::Unbuilt:
        qDebug("Command %d is not built yet (%s)", id, found.owner ? found.owner : "");
        return true;
      default:
        break;
    }
  }
  qDebug("Command %d has no handler", id);
  return false;
}

int CCommandRouter::Notify(int id, int code, QObject* control) {
  for (CCommandMap* map : m_Targets)
    if (const CCommandMap::Notifier* notifier = map->FindNotify(id, code)) {
      const int result = (*notifier)(control);
      RequestUpdate();
      return result;
    }
  return 0;
}

// Command rows of all maps are searched before any update row, so an update row in the first map
// does not hide a handler in the second.
CommandClass CCommandRouter::ClassOf(int id) const {
  for (CCommandMap* map : m_Targets) {
    const CommandClass cls = map->FindCommand(id).cls;
    if (cls != CommandClass::None)
      return cls;
  }
  for (CCommandMap* map : m_Targets) {
    bool pending = false;
    if (map->FindUpdate(id, &pending) || pending)
      return CommandClass::UpdateOnly;
  }
  return CommandClass::None;
}

// The updater and the command row are looked up separately and may come from different maps. A
// pending row ends the search for an updater, leaving the enabled state to the command row.
void CCommandRouter::UpdateState(CCmdUI& ui) const {
  for (CCommandMap* map : m_Targets) {
    bool pending = false;
    const CCommandMap::Updater* updater = map->FindUpdate(ui.m_nID, &pending);
    if (updater) {
      (*updater)(ui);
      break;
    }
    if (pending)
      break;
  }
  CommandClass cls = CommandClass::None;
  for (CCommandMap* map : m_Targets) {
    cls = map->FindCommand(ui.m_nID).cls;
    if (cls != CommandClass::None)
      break;
  }
  // Without an update handler's word a command is enabled while it has a handler; an action
  // not built yet is never enabled, whatever its update handler says.
  if (!ui.m_bEnableChanged)
    ui.m_bEnabled = cls == CommandClass::Acts || cls == CommandClass::Consumed;
  if (cls == CommandClass::Unbuilt)
    ui.m_bEnabled = false;
}

void CCommandRouter::BindAction(QAction* action, int id) {
  action->setData(id);
  if (action->objectName().isEmpty())
    action->setObjectName(QStringLiteral("ID_%1").arg(id));
  m_Bound.push_back(Bound{action, id});
  connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
  Apply(action, id);
}

void CCommandRouter::BindControl(QObject* control, int id) {
  m_Bound.push_back(Bound{control, id});
  Apply(control, id);
}

void CCommandRouter::BindMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* action : menu->actions())
      for (const Bound& b : m_Bound)
        if (b.control == action)
          Apply(action, b.id);
  });
}

// Entries whose object was destroyed hold null, fail the cast and are passed over, as are bound
// controls that are no actions.
QAction* CCommandRouter::FindAction(int id) const {
  for (const Bound& b : m_Bound)
    if (b.id == id)
      if (auto* action = qobject_cast<QAction*>(b.control.data()))
        return action;
  return nullptr;
}

QObject* CCommandRouter::FindControl(int id) const {
  for (const Bound& b : m_Bound)
    if (b.id == id && b.control)
      return b.control.data();
  return nullptr;
}

QShortcut* CCommandRouter::AddShortcut(QWidget* window, const QKeySequence& keys, int id) {
  // A window shortcut yields to the focused widget's shortcut override, so an edit keeps
  // its cut, copy and paste keys.
  auto* shortcut = new QShortcut(keys, window);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setObjectName(QStringLiteral("Key_%1").arg(id));
  connect(shortcut, &QShortcut::activated, this, [this, id] { Dispatch(id); });
  return shortcut;
}

void CCommandRouter::Apply(QObject* control, int id) {
  if (!control || control->property("manualUpdate").toBool())
    return;
  CCmdUI ui(id, control);
  UpdateState(ui);
  if (auto* action = qobject_cast<QAction*>(control)) {
    action->setEnabled(ui.m_bEnabled);
    if (ui.m_bCheckChanged) {
      action->setCheckable(true);
      // setChecked emits toggled but not triggered, so showing a state does not dispatch the
      // command.
      action->setChecked(ui.m_nCheck != 0);
    }
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    widget->setEnabled(ui.m_bEnabled);
  }
}

void CCommandRouter::RunUpdatePass() {
  // A handler may bind or drop controls: walk a copy.
  const std::vector<Bound> bound = m_Bound;
  // The copied pointers are QPointers too: a control destroyed during the pass reads as null and
  // Apply skips it.
  for (const Bound& b : bound)
    Apply(b.control.data(), b.id);
  std::erase_if(m_Bound, [](const Bound& b) { return b.control.isNull(); });
}

void CCommandRouter::RequestUpdate() {
  // A running timer is not restarted, so steady input cannot put the pass off: requests at 0, 30
  // and 80 ms share the pass due at 100 ms.
  if (!m_pIdleTimer->isActive())
    m_pIdleTimer->start();
}

void CCommandRouter::StartIdleUpdates() {
  if (m_bIdleFilter || !qApp)
    return;
  qApp->installEventFilter(this);
  m_bIdleFilter = true;
  RequestUpdate();
}

bool CCommandRouter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::WindowActivate:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::FocusIn:
      RequestUpdate();
      break;
    default:
      break;
  }
  // The base class returns false, so the events are only observed and still reach their targets.
  return QObject::eventFilter(watched, event);
}
