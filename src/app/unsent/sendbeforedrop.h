// What every command that drops units or their panels asks first (Exit and the close button,
// New Network Scan, Add to Scan, the Connect commands, USB Device): the units the record of unsent settings
// names, Yes / No / Cancel. Yes sends each unit's settings through that unit's own queue (a
// busy link is waited for, never passed over) and holds the command until every unit has
// answered that it took them. The units on the network link take it in turn, one send at a
// time: the link connects to the unit whose send holds it and its bytes go to that unit, whatever
// the window shows; a unit waiting its turn spends none of its ticks. A unit that does not
// answer within its ticks is named in a box where the user tries again, goes on (what the box
// named is dropped) or stays (it stays unsent). Meanwhile a modal progress dialog names each
// unit and its state and holds the window; its Cancel stays, as the box's Abort does. The main
// window owns it.
#pragma once

#include "panels/dialogproperties.h"

#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class CIPCommandEngine;
class CSDevice;
class CTimerService;
class QWidget;

// What the question and its sends ask of the window.
class ISendBeforeDropHost {
public:
  virtual ~ISendBeforeDropHost() = default;
  // The Properties view's host (the record of unsent settings is read and sent through it);
  // null before the view is made.
  virtual CDialogProperties* PropertiesHost() = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // The field being typed in is judged whole, so that the question knows of it.
  virtual void TakeTypedField() = 0;
  // The canvas's timers (the wait's tick); null before the canvas view is made.
  virtual CTimerService* CanvasTimers() = 0;
  // The request ring's engine: a record's sets and a unit's reboot wait.
  virtual CIPCommandEngine& IPEngine() = 0;
  // The network link held for one unit's send (its connection, its ticks, its bytes); null
  // gives it back to the selection's device, whose panel then reads its unit again.
  virtual void HoldNetworkLink(CSDevice* unit) = 0;
  // The parent of the question and the box.
  virtual QWidget* DialogParent() = 0;
};

class CSendBeforeDrop {
public:
  // The timer service's kind of the wait's tick, its period, and the waits in ticks.
  static constexpr int kTimerKind = 33;
  static constexpr int kTickMs = 100;
  // A unit's link busy with work of its own (a connect, a read, its poll) before the unit's
  // turn: 60 s. A unit waiting for the network link spends none of them.
  static constexpr int kTurnTicks = 600;
  // The unit's answer once its settings have left (the link's own reply waits end sooner): 30 s.
  // Ticks while a unit's reboot wait shows are not counted.
  static constexpr int kTakeTicks = 300;
  // Units named by name in the question and the box; the rest are counted.
  static constexpr int kNamesShown = 3;
  // Units the progress dialog names with their state; the rest are counted.
  static constexpr int kProgressLines = 12;

  explicit CSendBeforeDrop(ISendBeforeDropHost& host);
  ~CSendBeforeDrop();

  // Asked before a command drops units: true when it may go on now (nothing unsent, or No).
  // False: Cancel, or Yes (the sends have started, and `again` runs the command anew once they
  // have ended as the user chose; the command then asks again, about what was set meanwhile),
  // or a wait already under way.
  // `drops` chooses the units the command drops (by their page kind and object); without it,
  // every unit with unsent settings. The others keep theirs, unasked.
  using Drops = std::function<bool(int kind, const void* object)>;
  bool AskBeforeDrop(std::function<void()> again, const Drops& drops = {});
  bool Waiting() const { return !m_Sends.empty(); }
  // One step of the wait (the timer service's tick of kTimerKind).
  void OnTick();
  // The progress dialog of the wait (null when none shows); its Cancel stays, as Abort.
  QProgressDialog* Progress() const { return m_pProgress.data(); }
  void CancelWait();
  // A unit is about to go: the wait no longer waits for it.
  void ForgetUnit(const void* object);

  // "QX-HC4100 "Main"" for a device, the model and name of a receiver's or transmitter's record.
  static QString UnitName(int kind, const void* object);
  // The names, a few of them, then "and N more".
  static QString NameList(const QStringList& names);

private:
  enum class Step { Turn, Sent, Taken, Failed };
  struct Send {
    int kind = 0;
    void* object = nullptr;
    QString name;
    Step step = Step::Turn;
    int ticks = 0;
    QString why;       // why it failed
    int written = 0;   // a device link's writes ended before the send
    int failures = 0;  // a record's failed sets before the send (both addresses)
    int refusals = 0;  // and those of them the unit refused
    bool network = false;  // a device on the network link: it sends in its turn
    QString address;   // a record's address when sent, and the one it was asked to take
    QString newAddress;
  };

  CDialogProperties& Host() const;
  void StartSends(const std::vector<CDialogProperties::Unsent>& units);
  // The units with unsent settings that the command drops.
  std::vector<CDialogProperties::Unsent> DroppedUnsent(const Drops& drops);
  static bool IsOpen(const Send& send) { return send.step == Step::Turn || send.step == Step::Sent; }
  // The network link goes to the first network send still open (null when none is left).
  void PassNetworkLink();
  void StepDevice(Send& send);
  void StepRecord(Send& send);
  // Every send has ended: the command goes on, or the box asks what to do.
  void Finish();

  // The wait's dialog: shown at the sends' start, its lines renewed each tick, gone at their end.
  void ShowProgress();
  void UpdateProgress();
  void CloseProgress();
  // The sends end where they stand (the timer, the link's hold, the dialog).
  void StopSends();

  class InputWatch;
  void StartWatch();
  void StopWatch();
  bool SetSinceSent(const void* object) const { return object && m_Touched.count(object) > 0; }

  ISendBeforeDropHost& m_host;
  std::unique_ptr<InputWatch> m_pWatch;
  std::set<const void*> m_Touched;
  QPointer<QProgressDialog> m_pProgress;
  QPointer<QProgressBar> m_pBar;
  std::vector<Send> m_Sends;
  const void* m_pLinkHolder = nullptr;  // the network send that holds the link
  std::function<void()> m_Again;
  bool m_bAsking = false;
  bool m_bFinishing = false;  // every send has ended; the end comes on the window's loop
  QTimer m_Finish;            // runs it there, outside the tick
};
