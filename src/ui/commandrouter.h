// Command ids reach their handlers through one router. The router asks its command maps in
// order (the canvas's first, then the main window's); inside one map the first entry that
// covers an id wins, as in a message map. An update pass gives every bound control its
// enabled and checked state from the same maps.
//
// A command whose action another part of the program has not built yet is declared as
// unbuilt: its controls show disabled, and dispatching it anyway writes a debug line and
// changes nothing. The part that builds the action registers its handler with OnCommand,
// which takes the unbuilt entry's place, and the next update pass enables its controls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QKeySequence>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QTimer;
class QWidget;

// One control's state as an update handler sets it.
class CCmdUI {
public:
  CCmdUI(int id, QObject* control) : m_nID(id), m_pOther(control) {}
  void Enable(bool on = true) {
    m_bEnabled = on;
    m_bEnableChanged = true;
  }
  // 0 unchecked, 1 checked.
  void SetCheck(int check = 1) {
    m_nCheck = check;
    m_bCheckChanged = true;
  }

  const int m_nID;
  QObject* const m_pOther;  // the control updated (a QAction, a gallery, ...); may be null
  bool m_bEnabled = false;
  bool m_bEnableChanged = false;
  int m_nCheck = 0;
  bool m_bCheckChanged = false;
};

// How a map answers a command id.
enum class CommandClass {
  None,        // no entry: nothing happens
  Acts,        // a handler runs
  Consumed,    // the command is taken and nothing changes
  UpdateOnly,  // an update entry and no command entry
  Unbuilt,     // the action is not built yet: shown disabled, dispatching changes nothing
};

// One command target's map: command entries, update entries and notification entries.
class CCommandMap {
public:
  using Handler = std::function<void(int id)>;
  using Updater = std::function<void(CCmdUI& ui)>;
  // A notification (code) from a control; the result is the notification's answer.
  using Notifier = std::function<int(QObject* control)>;

  // Handlers of the ids first..last. An unbuilt entry covering any of them loses to the new
  // one (which goes just before it); otherwise the entry goes last, after the entries that
  // already win. False when an earlier entry still wins for some id of the range: the map's
  // own rows decide there (for example the update row that enables every id from 211 to 359
  // without touching its check mark), and a part that must show a state on such an id sets
  // its controls itself (CCommandRouter::FindAction).
  bool OnCommand(int first, int last, Handler handler);
  bool OnCommand(int id, std::function<void()> handler) {
    return OnCommand(id, id, [handler = std::move(handler)](int) { handler(); });
  }
  // A handler behind every entry already there, unbuilt ones too: for a map's own range that
  // a later part's entries must win over.
  void AppendCommand(int first, int last, Handler handler);
  // Ids that are consumed and change nothing.
  void OnConsumed(int first, int last);
  // Ids whose action `owner` (a short name for the debug line) builds later.
  void OnUnbuilt(int first, int last, const char* owner);
  // Update handlers; placed like OnCommand (a pending update entry gives way).
  bool OnUpdate(int first, int last, Updater updater);
  bool OnUpdate(int id, Updater updater) { return OnUpdate(id, id, std::move(updater)); }
  // An update entry that the part building the action fills in later.
  void OnUpdatePending(int first, int last);
  void OnNotify(int id, int code, Notifier notifier);

  struct Found {
    CommandClass cls = CommandClass::None;
    const Handler* handler = nullptr;
    const char* owner = nullptr;
  };
  // The winning command entry of `id`.
  Found FindCommand(int id) const;
  // The winning update handler of `id`; null when none or still pending.
  const Updater* FindUpdate(int id, bool* pending = nullptr) const;
  const Notifier* FindNotify(int id, int code) const;

private:
  enum class Kind { Command, Consumed, Unbuilt, Update, UpdatePending };
  struct Entry {
    int first, last;
    Kind kind;
    Handler handler;
    Updater updater;
    const char* owner = nullptr;
  };
  struct NotifyEntry {
    int id, code;
    Notifier notifier;
  };
  static bool Place(std::vector<Entry>& list, Entry entry, Kind placeholder);

  std::vector<Entry> m_Commands;
  std::vector<Entry> m_Updates;
  std::vector<NotifyEntry> m_Notifies;
};

class CCommandRouter : public QObject {
  Q_OBJECT
public:
  // The update pass runs at most this often while the user works.
  static constexpr int kIdleUpdateMs = 100;

  explicit CCommandRouter(QObject* parent = nullptr);
  ~CCommandRouter() override;

  // The maps, asked in the order added.
  void AddTarget(CCommandMap* map) { m_Targets.push_back(map); }

  // Runs the command `id`. True when some map took it (a handler, a consumed or an unbuilt id).
  bool Dispatch(int id);
  // Runs before every command that acts, with its id (the window takes what is being typed
  // first).
  void SetBeforeCommand(std::function<void(int)> hook) { m_BeforeCommand = std::move(hook); }
  // Passes a notification to the first map with an entry; its answer, 0 when none.
  int Notify(int id, int code, QObject* control);

  // The class of `id` as the first map with an entry answers it.
  CommandClass ClassOf(int id) const;
  // Computes the state of `id` for `control` (null: a query) from the update entries and
  // whether a built handler exists.
  void UpdateState(CCmdUI& ui) const;

  // Controls carrying a command id: a triggered action dispatches its id; the update pass
  // sets its state. An action or widget with the property "manualUpdate" set keeps the state
  // its owner gives it.
  void BindAction(QAction* action, int id);
  // Any other control (a gallery): only the update pass reaches it, through CCmdUI::m_pOther.
  void BindControl(QObject* control, int id);
  // The menu's actions are brought up to date just before it shows.
  void BindMenu(QMenu* menu);
  // The bound actions and controls with this id (the first when several).
  QAction* FindAction(int id) const;
  QObject* FindControl(int id) const;
  // A key of the window that dispatches `id`. A focused text field that uses the key keeps it.
  QShortcut* AddShortcut(QWidget* window, const QKeySequence& keys, int id);

  // The state of every bound control.
  void RunUpdatePass();
  // Asks for an update pass soon (throttled); user input in `watched`'s application asks too.
  void RequestUpdate();
  void StartIdleUpdates();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Apply(QObject* control, int id);
  struct Bound {
    QPointer<QObject> control;
    int id;
  };
  std::vector<CCommandMap*> m_Targets;
  std::vector<Bound> m_Bound;
  QTimer* m_pIdleTimer = nullptr;
  bool m_bIdleFilter = false;
  std::function<void(int)> m_BeforeCommand;
};
