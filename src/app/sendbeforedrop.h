// What every command that drops units or their panels asks first (Exit and the close button,
// New Network Scan, Add to Scan, the Connect commands, USB Device): the units the record of unsent settings
// names, Yes / No / Cancel. Yes sends each unit's settings through that unit's own queue (a
// busy link is waited for, never passed over; an NV540 unit on the network link is chosen for
// its send, one at a time, as a switcher panel's press chooses it) and holds the command until every unit has
// answered that it took them; a unit that does not, within its ticks, is named in a box where
// the user tries again, goes on (what was sent and not taken dropped) or stays (they stay
// unsent). The window stays usable meanwhile: what the user sets during the wait is asked about
// when the command comes again. The main window owns it.
#pragma once

#include "panels/dialogproperties.h"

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
  // The selection's slots and its choice of a device (an NV540 unit on the network link).
  virtual CSDevice* SelectedDevice() = 0;
  virtual CSDevice* CanvasDevice() = 0;
  virtual void SelectDevice(CSDevice* device, bool showAgain) = 0;
  // The parent of the question and the box.
  virtual QWidget* DialogParent() = 0;
};

class CSendBeforeDrop {
public:
  // The timer service's kind of the wait's tick, its period, and the waits in ticks.
  static constexpr int kTimerKind = 33;
  static constexpr int kTickMs = 100;
  // A unit's link busy with work of its own (a read, its poll) before the unit's turn: 60 s.
  static constexpr int kTurnTicks = 600;
  // The unit's answer once its settings have left (the link's own reply waits end sooner): 30 s.
  // Ticks while a unit's reboot wait shows are not counted.
  static constexpr int kTakeTicks = 300;
  // Units named by name in the question and the box; the rest are counted.
  static constexpr int kNamesShown = 3;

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
    QString address;   // a record's address when sent, and the one it was asked to take
    QString newAddress;
  };

  CDialogProperties& Host() const;
  void StartSends(const std::vector<CDialogProperties::Unsent>& units);
  // The units with unsent settings that the command drops.
  std::vector<CDialogProperties::Unsent> DroppedUnsent(const Drops& drops);
  // Whether another unit's send over the network link is under way.
  bool NetworkLinkHeld(const Send& except) const;
  void StepDevice(Send& send);
  void StepRecord(Send& send);
  // Every send has ended: the command goes on, or the box asks what to do.
  void Finish();

  // The user's keys, clicks and wheel while the sends wait, on the unit the pane shows: a unit
  // set again after Yes is never dropped by Ignore, and the command asks about it again.
  class InputWatch;
  void StartWatch();
  void StopWatch();
  bool SetSinceSent(const void* object) const { return object && m_Touched.count(object) > 0; }

  ISendBeforeDropHost& m_host;
  std::unique_ptr<InputWatch> m_pWatch;
  std::set<const void*> m_Touched;
  std::vector<Send> m_Sends;
  std::function<void()> m_Again;
  bool m_bAsking = false;
  bool m_bFinishing = false;  // every send has ended; the end comes on the window's loop
  QTimer m_Finish;            // runs it there, outside the tick
};
