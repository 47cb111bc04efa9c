#include "app/unsent/sendbeforedrop.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "platform/prompts.h"
#include "project/timerservice.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProgressBar>
#include <QProgressDialog>

#include <algorithm>
#include <utility>

namespace {

using H = CDialogProperties;

bool IsRecord(int kind) { return kind == H::PAGE_RX_RECORD || kind == H::PAGE_TX_RECORD; }

// A receiver's or transmitter's addresses: the unit's and the one the user set.
struct RecordFields {
  QString* ip;
  QString* pendingIp;
};

template <class R>
RecordFields FieldsOf(R& r) {
  return {&r.IPAddress, &r.PendingIPAddress};
}

RecordFields FieldsOf(int kind, void* object) {
  return kind == H::PAGE_RX_RECORD ? FieldsOf(*static_cast<IPReceiverInfo*>(object))
                                   : FieldsOf(*static_cast<IPTransmitterInfo*>(object));
}

// Nothing queued, nothing awaited, no write or read of the user's under way: the unit's turn.
bool IsIdle(const CControllerLink& link) {
  return link.IsQueueEmpty() && link.m_bReady && !link.IsWriteFollowed() && !link.IsReadFollowed();
}

}  // namespace

// The user's keys, clicks and wheel on the window while the sends wait, on the unit the pane
// shows: a unit set again after Yes is never counted as taken nor dropped by Ignore, and the
// command asks about it again. What goes to the wait's dialog or the box is not a setting.
class CSendBeforeDrop::InputWatch : public QObject {
public:
  explicit InputWatch(CSendBeforeDrop& owner) : m_owner(owner) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: {
      auto* widget = qobject_cast<QWidget*>(watched);
      QWidget* window = m_owner.m_host.DialogParent();
      if (!widget || !window || widget->window() != window->window() || m_owner.m_bAsking)
        break;
      if (CDialogProperties* host = m_owner.m_host.PropertiesHost())
        if (const void* shown = host->CurrentObject())
          m_owner.m_Touched.insert(shown);
      break;
    }
    default:
      break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  CSendBeforeDrop& m_owner;
};

CSendBeforeDrop::~CSendBeforeDrop() {
  StopWatch();
  CloseProgress();
}

void CSendBeforeDrop::StartWatch() {
  m_Touched.clear();
  if (!m_pWatch) {
    m_pWatch = std::make_unique<InputWatch>(*this);
    qApp->installEventFilter(m_pWatch.get());
  }
}

void CSendBeforeDrop::StopWatch() {
  if (m_pWatch && qApp)
    qApp->removeEventFilter(m_pWatch.get());
  m_pWatch.reset();
  m_Touched.clear();
}

CSendBeforeDrop::CSendBeforeDrop(ISendBeforeDropHost& host) : m_host(host) {
  m_Finish.setSingleShot(true);
  m_Finish.setInterval(0);
  QObject::connect(&m_Finish, &QTimer::timeout, [this] {
    m_bFinishing = false;
    Finish();
  });
}

CDialogProperties& CSendBeforeDrop::Host() const { return *m_host.PropertiesHost(); }

QString CSendBeforeDrop::UnitName(int kind, const void* object) {
  if (kind == H::PAGE_DEVICE) {
    const auto* d = static_cast<const CSDevice*>(object);
    return d->m_strModel + QStringLiteral(" \"") + d->m_Dev.m_strName + QLatin1Char('"');
  }
  if (kind == H::PAGE_RX_RECORD)
    return QStringLiteral("QX-NV6200RX \"%1\"").arg(static_cast<const IPReceiverInfo*>(object)->Name);
  if (kind == H::PAGE_TX_RECORD)
    return QStringLiteral("QX-NV6200TX \"%1\"").arg(static_cast<const IPTransmitterInfo*>(object)->Name);
  return QStringLiteral("a unit");
}

QString CSendBeforeDrop::NameList(const QStringList& names) {
  if (names.size() <= kNamesShown + 1)
    return names.size() < 2 ? names.join(QString())
                            : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                                  names.last();
  return names.mid(0, kNamesShown).join(QStringLiteral(", ")) +
         QStringLiteral(" and %1 more").arg(names.size() - kNamesShown);
}

std::vector<H::Unsent> CSendBeforeDrop::DroppedUnsent(const Drops& drops) {
  std::vector<H::Unsent> units = Host().UnsentUnits();
  if (drops)
    std::erase_if(units, [&](const H::Unsent& unit) { return !drops(unit.kind, unit.object); });
  return units;
}

bool CSendBeforeDrop::AskBeforeDrop(std::function<void()> again, const Drops& drops) {
  if (m_bAsking)
    return false;
  if (Waiting()) {
    QStringList waiting;
    for (const Send& send : m_Sends)
      if (send.step == Step::Turn || send.step == Step::Sent)
        waiting << (send.object ? UnitName(send.kind, send.object) : send.name);
    m_host.AddStatusLineTimed(QStringLiteral("Device settings: waiting for %1 to take them.\r\n").arg(NameList(waiting)));
    return false;
  }
  if (!m_host.PropertiesHost())
    return true;
  // A text still being typed is whole: the question then knows of it.
  m_host.TakeTypedField();
  const std::vector<H::Unsent> units = DroppedUnsent(drops);
  if (units.empty())
    return true;
  QStringList names;
  for (const H::Unsent& unit : units)
    names << UnitName(unit.kind, unit.object);
  CDialogIsSave dialog(m_host.DialogParent());
  dialog.m_nMode = 2;
  dialog.m_strUnits = QStringLiteral("Not sent to %1.").arg(NameList(names));
  dialog.m_nUnits = static_cast<int>(names.size());
  m_bAsking = true;
  const int answer = dialog.DoModal();
  m_bAsking = false;
  if (answer != qxms::IDOK)
    return false;
  if (dialog.m_bNo) {
    // Their settings go with the units: the log says which were never sent.
    m_host.AddStatusLineTimed(QStringLiteral("Device settings dropped: not sent to %1.\r\n").arg(NameList(names)));
    return true;
  }
  m_Again = std::move(again);
  // Judged again after the modal question: a unit may have gone or answered meanwhile.
  StartSends(DroppedUnsent(drops));
  return false;
}

void CSendBeforeDrop::StartSends(const std::vector<H::Unsent>& units) {
  m_Sends.clear();
  m_pLinkHolder = nullptr;
  for (const H::Unsent& unit : units) {
    Send send;
    send.kind = unit.kind;
    send.object = unit.object;
    send.name = UnitName(unit.kind, unit.object);
    send.network = unit.kind == H::PAGE_DEVICE && !static_cast<const CSDevice*>(unit.object)->m_pComm;
    m_Sends.push_back(std::move(send));
  }
  if (m_Sends.empty()) {
    Finish();  // nothing left to send (the units went or were set meanwhile): the command goes on
    return;
  }
  QStringList names;
  for (const Send& send : m_Sends)
    names << send.name;
  m_host.AddStatusLineTimed(
      QStringLiteral("Device settings: sending to %1; the command goes on once the units have taken them.\r\n")
          .arg(NameList(names)));
  StartWatch();
  if (CTimerService* timers = m_host.CanvasTimers())
    timers->AddTimerMs(nullptr, kTimerKind, kTickMs);
  ShowProgress();
  OnTick();  // the idle units' turn is now
}

void CSendBeforeDrop::ForgetUnit(const void* object) {
  m_Touched.erase(object);
  for (Send& send : m_Sends)
    if (send.object == object && IsOpen(send)) {
      send.step = Step::Failed;
      send.why = QStringLiteral("the unit left the list");
      send.object = nullptr;
    }
  // The link's holder forgets it by itself; the next tick passes the link on.
  if (m_pLinkHolder == object)
    m_pLinkHolder = nullptr;
}

void CSendBeforeDrop::OnTick() {
  if (m_Sends.empty() || m_bAsking || m_bFinishing)
    return;
  const CIPCommandEngine& engine = m_host.IPEngine();
  // A unit's reboot wait runs: nothing is judged and no question comes over it.
  if (engine.WaitBusy || engine.WaitDialog)
    return;
  PassNetworkLink();
  bool open = false;
  for (Send& send : m_Sends) {
    // A network unit waits for its turn on the link without spending its ticks.
    if (IsOpen(send) && !(send.network && send.object != m_pLinkHolder)) {
      if (send.kind == H::PAGE_DEVICE)
        StepDevice(send);
      else if (IsRecord(send.kind))
        StepRecord(send);
      else
        send.step = Step::Failed;
    }
    open = open || IsOpen(send);
  }
  if (open) {
    UpdateProgress();
    return;
  }
  // Every send has ended: the link goes back to the selection's device.
  PassNetworkLink();
  // The box and the command that goes on run from the window's loop, not inside a tick.
  if (CTimerService* timers = m_host.CanvasTimers())
    timers->KillTimerByKind(kTimerKind);
  m_bFinishing = true;
  m_Finish.start();
}

void CSendBeforeDrop::PassNetworkLink() {
  const auto holder = std::find_if(m_Sends.begin(), m_Sends.end(),
                                   [&](const Send& send) { return send.object && send.object == m_pLinkHolder; });
  if (holder != m_Sends.end() && IsOpen(*holder))
    return;
  const auto next =
      std::find_if(m_Sends.begin(), m_Sends.end(), [](const Send& send) { return send.network && send.object && IsOpen(send); });
  void* unit = next != m_Sends.end() ? next->object : nullptr;
  if (unit == m_pLinkHolder && unit)
    return;
  const bool held = m_pLinkHolder != nullptr || unit != nullptr;
  m_pLinkHolder = unit;
  if (held)
    m_host.HoldNetworkLink(static_cast<CSDevice*>(unit));
}

void CSendBeforeDrop::StepDevice(Send& send) {
  auto* device = static_cast<CSDevice*>(send.object);
  CControllerLink* link = device->m_pController.get();
  if (!link) {
    send.step = Step::Failed;
    send.why = QStringLiteral("no link to the unit");
    return;
  }
  if (send.step == Step::Turn) {
    // Its link's own steps (a connect, the read that opening it starts) go first. A network
    // unit that cannot be reached, or left a word of its last read unanswered (the one its turn
    // opens with), is silent or in doubt: it fails now, nothing is sent on a guess, and the
    // link goes on to the next unit.
    if (send.network && link->m_nLinkDownTicks > kLinkDownLimitTicks) {
      send.step = Step::Failed;
      send.why = QStringLiteral("the unit could not be reached");
      return;
    }
    if (send.network && device->m_LinkSteps.empty() && link->m_nReadMissed > 0) {
      send.step = Step::Failed;
      send.why = QStringLiteral("the unit did not answer");
      return;
    }
    if (!IsIdle(*link) || !device->m_LinkSteps.empty() || (send.network && !device->IsLinkOpen())) {
      if (++send.ticks > kTurnTicks) {
        send.step = Step::Failed;
        send.why = QStringLiteral("the unit's link stayed busy");
      }
      return;
    }
    send.written = link->WritesEnded();
    m_Touched.erase(send.object);  // what is set from now on was not in this send
    Host().SendUnsentOf(send.kind, send.object);
    send.step = Step::Sent;
    send.ticks = 0;
    link = device->m_pController.get();
    if (!link) {
      send.step = Step::Failed;
      send.why = QStringLiteral("no link to the unit");
      return;
    }
    if (!link->IsWriteFollowed() && link->WritesEnded() == send.written) {
      send.step = Step::Failed;
      send.why = QStringLiteral("not sent");
      return;
    }
  }
  // Taken: the followed write ended with every word answered, whatever the send queued beside
  // it (a control's type) has left and had its answer, and nothing of what was sent is still
  // unsent. An empty write ("nothing to write") ends at once as answered: it is no answer
  // while the unit still holds settings it did not send.
  if (link->WritesEnded() > send.written && !link->IsWriteFollowed()) {
    if (!link->LastWriteTaken()) {
      send.step = Step::Failed;
      send.why = QStringLiteral("the unit did not answer them all");
      return;
    }
    if (IsIdle(*link)) {
      if (Host().IsUnsent(send.kind, send.object) && !SetSinceSent(send.object)) {
        send.step = Step::Failed;
        send.why = QStringLiteral("not sent: the unit's update had nothing to write for them");
      } else {
        send.step = Step::Taken;
      }
      return;
    }
  }
  if (++send.ticks > kTakeTicks) {
    send.step = Step::Failed;
    send.why = QStringLiteral("no answer in time");
  }
}

void CSendBeforeDrop::StepRecord(Send& send) {
  CIPCommandEngine& engine = m_host.IPEngine();
  if (send.step == Step::Turn) {
    // The engine's ring keeps each unit's requests in their order: the sets queue behind what
    // the unit already has coming.
    const RecordFields f = FieldsOf(send.kind, send.object);
    send.address = FormatIPAddress(*f.ip);
    send.newAddress = FormatIPAddress(*f.pendingIp);
    send.failures = engine.SetFailuresFor(send.address) + engine.SetFailuresFor(send.newAddress);
    send.refusals = engine.SetRefusalsFor(send.address) + engine.SetRefusalsFor(send.newAddress);
    m_Touched.erase(send.object);  // what is set from now on was not in this send
    Host().SendUnsentOf(send.kind, send.object);
    send.step = Step::Sent;
    send.ticks = 0;
  }
  const bool failed = engine.SetFailuresFor(send.address) + engine.SetFailuresFor(send.newAddress) > send.failures;
  if (!engine.HasRequestsFor(send.address) && !engine.HasRequestsFor(send.newAddress)) {
    send.step = failed ? Step::Failed : Step::Taken;
    // A refusal is the unit's answer, not its silence: the box says which it was.
    if (failed)
      send.why = engine.SetRefusalsFor(send.address) + engine.SetRefusalsFor(send.newAddress) > send.refusals
                     ? QStringLiteral("the unit answered that it did not take them")
                     : QStringLiteral("the unit did not answer them all");
  } else if (++send.ticks > kTakeTicks) {
    send.step = Step::Failed;
    send.why = QStringLiteral("no answer in time");
  }
}

void CSendBeforeDrop::StopSends() {
  if (CTimerService* timers = m_host.CanvasTimers())
    timers->KillTimerByKind(kTimerKind);
  if (m_pLinkHolder) {
    m_pLinkHolder = nullptr;
    m_host.HoldNetworkLink(nullptr);
  }
  CloseProgress();
}

void CSendBeforeDrop::CancelWait() {
  if (m_Sends.empty() || m_bAsking)
    return;
  QStringList names;
  for (const Send& send : m_Sends)
    if (send.step != Step::Taken)
      names << (send.object ? UnitName(send.kind, send.object) : send.name);
  m_Sends.clear();
  m_Again = nullptr;
  m_bFinishing = false;
  m_Finish.stop();
  StopSends();
  StopWatch();
  // As Abort: the window stays, and what the units have not taken stays unsent.
  m_host.AddStatusLineTimed(QStringLiteral("Device settings: the wait was cancelled; not taken by %1.\r\n")
                                .arg(names.isEmpty() ? QStringLiteral("none") : NameList(names)));
}

void CSendBeforeDrop::ShowProgress() {
  CloseProgress();
  auto* dialog = new QProgressDialog(m_host.DialogParent());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Device Settings"));
  dialog->setCancelButtonText(QStringLiteral("Cancel"));
  // It holds the window: no command, no choice and no second Exit while the units answer.
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  // Its own bar is set directly: the dialog's setValue runs the event loop of a modal dialog,
  // inside the tick.
  m_pBar = new QProgressBar(dialog);
  dialog->setBar(m_pBar);
  dialog->setRange(0, static_cast<int>(m_Sends.size()));
  QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { CancelWait(); });
  m_pProgress = dialog;
  UpdateProgress();
  dialog->show();
}

void CSendBeforeDrop::UpdateProgress() {
  if (!m_pProgress)
    return;
  QStringList lines;
  int ended = 0;
  for (const Send& send : m_Sends) {
    if (!IsOpen(send))
      ++ended;
    if (lines.size() >= kProgressLines)
      continue;
    QString state;
    switch (send.step) {
    case Step::Turn:
      state = send.network && send.object != m_pLinkHolder ? QStringLiteral("waiting for the network link")
                                                           : QStringLiteral("waiting for its link");
      break;
    case Step::Sent: state = QStringLiteral("sent, waiting for its answer"); break;
    case Step::Taken: state = QStringLiteral("taken"); break;
    case Step::Failed: state = QStringLiteral("not taken: ") + send.why; break;
    }
    lines << (send.object ? UnitName(send.kind, send.object) : send.name) + QStringLiteral(": ") + state;
  }
  if (m_Sends.size() > static_cast<size_t>(kProgressLines))
    lines << QStringLiteral("and %1 more").arg(m_Sends.size() - kProgressLines);
  m_pProgress->setLabelText(QStringLiteral("Sending the device settings; the command goes on once every unit has "
                                           "taken them.\n\n") +
                            lines.join(QLatin1Char('\n')));
  if (m_pBar)
    m_pBar->setValue(ended);
}

void CSendBeforeDrop::CloseProgress() {
  if (!m_pProgress)
    return;
  QProgressDialog* dialog = m_pProgress;
  m_pProgress = nullptr;
  QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
  dialog->close();  // deleted on close
}

void CSendBeforeDrop::Finish() {
  StopSends();
  std::vector<Send> sends = std::move(m_Sends);
  m_Sends.clear();
  std::function<void()> again = std::move(m_Again);
  m_Again = nullptr;
  std::vector<const Send*> failed;
  for (Send& send : sends)
    if (send.step != Step::Taken) {
      // Named as the window names the unit now: a part of the send it took may have renamed it.
      if (send.object)
        send.name = UnitName(send.kind, send.object);
      failed.push_back(&send);
    }
  // The pane shows what the units have now.
  if (CDialogProperties* host = m_host.PropertiesHost())
    if (host->CurrentObject())
      host->ShowProperties(host->CurrentPage(), host->CurrentObject());
  if (failed.empty()) {
    StopWatch();
    if (!sends.empty())
      m_host.AddStatusLineTimed(QStringLiteral("Device settings: every unit has taken them.\r\n"));
    if (again)
      again();
    return;
  }
  QStringList lines, names;
  for (const Send* send : failed) {
    names << send->name;
    if (lines.size() < kNamesShown)
      lines << send->name + QStringLiteral(": ") + send->why;
  }
  if (failed.size() > static_cast<size_t>(kNamesShown))
    lines << QStringLiteral("and %1 more").arg(failed.size() - kNamesShown);
  m_host.AddStatusLineTimed(QStringLiteral("Device settings not taken by %1.\r\n").arg(NameList(names)));
  const QString text = QStringLiteral("These units have not taken their settings:\n") + lines.join(QLatin1Char('\n')) +
                       QStringLiteral("\n\nRetry: send them again.\nIgnore: go on; their settings are dropped.\n"
                                      "Abort: stay; their settings stay unsent.");
  m_bAsking = true;
  const int answer = qxms::Prompts().MessageBox(m_host.DialogParent(), text, QStringLiteral("Device Settings were not Sent!"),
                                                qxms::MB_ABORTRETRYIGNORE | qxms::MB_ICONWARNING);
  m_bAsking = false;
  // Units that left the list meanwhile have nothing left to send or drop: said, never counted
  // as taken.
  QStringList gone;
  for (const Send* send : failed)
    if (!send->object)
      gone << send->name;
  if (answer == qxms::IDRETRY) {
    std::vector<H::Unsent> retry;
    for (const Send* send : failed)
      if (send->object && Host().IsUnsent(send->kind, send->object))
        retry.push_back({send->kind, send->object});
    if (!gone.isEmpty())
      m_host.AddStatusLineTimed(
          QStringLiteral("Device settings: not sent again to %1: the unit left the list.\r\n").arg(NameList(gone)));
    if (!retry.empty()) {
      m_Again = std::move(again);
      StartSends(retry);
      return;
    }
    // Nothing is left to send again: the command goes on, and asks about what was set meanwhile.
    StopWatch();
    m_host.AddStatusLineTimed(QStringLiteral("Device settings: nothing is left to send again.\r\n"));
    if (again)
      again();
    return;
  }
  if (answer == qxms::IDIGNORE) {
    // What the box named goes, and only that: a unit set again on the window after Yes keeps
    // its settings, and the command asks about it.
    for (const Send* send : failed)
      if (send->object && !SetSinceSent(send->object))
        Host().DropUnsentOf(send->kind, send->object);
    StopWatch();
    if (again)
      again();
    return;
  }
  StopWatch();
  // Abort: the window stays; the settings stay unsent and shown so.
}
