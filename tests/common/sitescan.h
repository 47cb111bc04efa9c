// A whole site against the whole main window: sim_iptv plays N units (half transmitters, half
// receivers, each with its own address, MAC and group), and a New Network Scan runs with the
// window shown, its real timers and its real scan dialog, which is closed once the scan has
// ended; the scan's switcher then shows its panel of N/2 x N/2 ports on the canvas. With the
// units' identities in, a few receivers take other groups while that panel is on the canvas
// (what a user sees after a scan); then the site's configuration (every transmitter on an
// input, every receiver on an output) is chosen, shows its panel and binds every unit, and a
// few receivers take other groups again. A 10 ms timer on the UI thread records how late it
// comes in each step, each step on its own clock. Shared by the site test and the site bench;
// call it inside a network namespace of its own (loopback only), with the program's whole res/
// installed in the home (InstallResources): the panels' pictures are read as a user's are.
#pragma once

#include "app/ipsystem/controllerview.h"
#include "app/canvas/framecanvas.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "network/ipcommandengine.h"
#include "common/loopbacknetwork.h"
#include "common/testwindow.h"
#include "common/testutil.h"
#include "core/texthelpers.h"
#include "network/iptvpacket.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "ui/dialognetscan.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

struct SiteFigures {
  int units = 0;
  int registered = 0;       // transmitter and receiver records after the scan
  int clashLines = 0;       // every unit is unique: each clash line is false
  long ringDrops = 0;       // replies the full receive ring dropped, as the log tells them
  bool scanPanel = false;   // the scan's switcher was on the canvas with its panel
  bool sitePanel = false;   // the configuration was chosen and is on the canvas with its panel
  int bound = 0;            // configuration entries bound to a unit
  int answeredWhileFitting = 0;  // turns of the watch timer while a panel was being fitted
  int siteLines = -1;       // the lines of the configuration's inputs list before any scroll
  double uiCpuMs = 0;       // UI thread CPU from the scan command to the end of the watch after it
  double scanLateMs = 0;    // worst lateness of a 10 ms UI timer during the scan and its end
  double endOfScanMs = 0;   // UI thread CPU of the end-of-scan step until its panel is whole
  double afterLateMs = 0;   // worst lateness in the watch after the scan
  double chooseMs = -1;     // UI thread CPU of choosing the configuration until its panel is whole
  double chooseLateMs = 0;  // worst lateness then
  double refreshAllMs = -1; // UI thread CPU of RefreshAllSwitchers, the configuration bound and shown
  // UI thread CPU of one group reply that moves a route (median of the moves), the worst
  // lateness while they move and the replies taken: with the scan's switcher on the canvas
  // (its routes move on its panel), then with the configuration there.
  double scanRouteMs = -1;
  double scanRouteLateMs = 0;
  int scanRoutesMoved = 0;
  double routeMs = -1;
  double routeLateMs = 0;
  int routesMoved = 0;
  double peakRssMb = 0;     // of the process so far
  // With SiteSteps::firstRead: seconds from the scan's end until the chosen receiver was chosen,
  // and until the first request to it left (-1: not within the limit).
  double chosenAtS = -1, firstReadS = -1;
  // The longest turn of the window's loop in each step: the longest gap of a 1 ms timer, what
  // a key or a click waits for (ms; 0 without a turn meter).
  double scanTurnMs = 0, afterTurnMs = 0, scanRouteTurnMs = 0, chooseTurnMs = 0, refreshTurnMs = 0, routeTurnMs = 0;
  double shownLateMs = 0, shownTurnMs = 0;  // the window's first paints, before the scan
  // The same meter over a step that does nothing of ours (the window left idle for a few
  // seconds before the scan): the host's own pauses.
  double emptyTurnMs = 0;
  // The whole window, unchanged, repainted after it drew nothing for as long as the empty step,
  // then at once again: nothing of ours differs between the two, so what does is the host's
  // price for touching memory that rested (this host makes it slow for a while).
  double restedPaintTurnMs = 0, warmPaintTurnMs = 0;
  // A list of the configuration's panel scrolled from its start to its end by a drag.
  double scrollLateMs = 0, scrollTurnMs = 0, scrollCpuMs = -1;
  int scrollMoves = 0;       // pointer moves until the list stood at its end
  int scrolledPx = 0;        // the list's scrolled distance at its end, page pixels
  // The zoom made one step smaller and back, as the zoom slider's line buttons do.
  double zoomLateMs = 0, zoomTurnMs = 0, zoomCpuMs = -1;
  // Show-or-choose cycles: the scan's switcher shown (as the devices tree does), then the
  // configuration chosen again, each until its panel is whole.
  int cycles = 0;
  double cycleLateMs = 0, cycleTurnMs = 0, cycleCpuMs = -1;  // CPU: median of a cycle
  double cycleShowCpuMs = -1;  // CPU: median of a cycle's show of the scan's switcher
  double rssFirstCycleMb = 0, rssLastCycleMb = 0;              // resident now, after the first and last
};

namespace sitescan {

// Unit k (0-based) of a site: transmitters first, then receivers.
inline QString Address(int k) { return QString::asprintf("127.1.%d.%d", k / 250, k % 250 + 1); }
inline QString Mac(int k) { return QString::asprintf("001C91%06X", k + 1); }
inline QString MacText(int k) {
  return QString::asprintf("00:1C:91:%02X:%02X:%02X", ((k + 1) >> 16) & 255, ((k + 1) >> 8) & 255, (k + 1) & 255);
}

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline long ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

inline double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Resident memory now (not the peak), MB.
inline double RssMb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1048576.0) : 0;
}

// The turns of the window's loop as input waits for them: a precise 1 ms timer on the
// window's thread, and the longest gap between two of its timeouts in the step under way. A
// fitting turn, a paint and a reply drain that run back to back are one gap, as a key pressed
// then waits for all three; a nested loop (a modal dialog) turns the timer too, so its waits
// count to no turn. QXMS_TURN_LOG set: each turn over a frame (or over the milliseconds it
// gives) goes to stderr with the thread's CPU and page faults in it and its span on the
// monotonic clock (QXMS_STRETCH_LOG then names the events in it).
class TurnMeter {
public:
  // From now on the turns count to `figure` (null: to none); the turn under way counts to the
  // step that ends.
  void ChargeTo(double* figure) {
    Start();
    if (m_bLog) {
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      std::fprintf(stderr, "step %d from monotonic %.6f\n", m_nStep++, static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
    }
    const qint64 now = m_Clock.nsecsElapsed();
    Charge(now - m_nLast);
    Mark(now);
    m_pFigure = figure;
  }

  // The bench's own work since the last mark (a lookup no user makes) counts to no turn.
  void LeaveOut() {
    if (m_pTimer)
      Mark(m_Clock.nsecsElapsed());
  }

private:
  void Start() {
    if (m_pTimer)
      return;
    m_Clock.start();
    Mark(0);
    m_pTimer = std::make_unique<QTimer>();
    m_pTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] {
      const qint64 now = m_Clock.nsecsElapsed();
      const qint64 gap = now - m_nLast;
      Charge(gap);
      if (m_bLog && gap > m_nLoggedNs) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        const double end = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        std::fprintf(stderr, "turn %.1f ms (CPU %.1f ms, %ld page faults), monotonic %.6f,%.6f\n", gap / 1e6,
                     ThreadCpuMs() - m_dCpuMs, ThreadFaults() - m_nFaults, end - static_cast<double>(gap) / 1e9, end);
      }
      Mark(now);
    });
    m_pTimer->start(1);
  }
  void Mark(qint64 now) {
    m_nLast = now;
    if (m_bLog) {
      m_dCpuMs = ThreadCpuMs();
      m_nFaults = ThreadFaults();
    }
  }
  void Charge(qint64 ns) {
    if (m_pFigure)
      *m_pFigure = std::max(*m_pFigure, ns / 1e6);
  }
  static qint64 LoggedTurnNs() {
    if (!qEnvironmentVariableIsSet("QXMS_TURN_LOG"))
      return -1;
    const int ms = qEnvironmentVariableIntValue("QXMS_TURN_LOG");
    return (ms > 1 ? ms : 16) * qint64{1'000'000};
  }
  std::unique_ptr<QTimer> m_pTimer;
  QElapsedTimer m_Clock;
  qint64 m_nLast = 0;
  double* m_pFigure = nullptr;
  qint64 m_nLoggedNs = LoggedTurnNs();
  bool m_bLog = m_nLoggedNs >= 0;
  double m_dCpuMs = 0;
  long m_nFaults = 0;
  int m_nStep = 0;
};

// The window's thread busy in one go: from an event's dispatch to its return, at the loop
// level it came from. Events sent from inside a handler belong to its stretch; a nested loop
// (a modal dialog) ends the stretch of the handler that opened it, and its own events are
// stretches of their own. While a nested loop waits for events the thread is free: the
// handler that opened it is charged up to the wait and counts again only from what the loop
// does after it. A bench's application passes every event through Dispatch; the longest
// stretch goes into the figure of the step under way.
class StretchMeter {
public:
  StretchMeter() { m_Clock.start(); }
  void ChargeTo(double* figure) {
    m_pFigure = figure;
    WatchWaits();
  }
  template <class Deliver>
  bool Dispatch(const QObject* receiver, const QEvent* event, Deliver&& deliver) {
    QThread* thread = QThread::currentThread();
    if (thread != m_pThread)
      return deliver();
    const int level = thread->loopLevel();
    if (!m_Open.empty() && m_Open.back().level >= level)
      return deliver();  // sent from inside a handler
    const qint64 t = m_Clock.nsecsElapsed();
    if (!m_Open.empty() && !m_bWaited)
      Charge(t - m_Open.back().start);
    m_bWaited = false;
    m_Open.push_back({level});
    Restart(m_Open.back(), t);
    const int type = event->type();  // the event may be gone once delivered
    const QByteArray what = m_bLog ? QByteArray(receiver->metaObject()->className()) +
                                         (receiver->objectName().isEmpty() ? QByteArray()
                                                                           : " " + receiver->objectName().toUtf8())
                                   : QByteArray();
    const bool result = deliver();
    const qint64 end = m_Clock.nsecsElapsed();
    if (m_bLog && end - m_Open.back().start > m_nLoggedNs)
      LogStretch(end - m_Open.back().start, ThreadCpuMs() - m_Open.back().cpuMs, ThreadFaults() - m_Open.back().faults,
                 what, type);
    Charge(end - m_Open.back().start);
    m_Open.pop_back();
    if (!m_Open.empty())
      Restart(m_Open.back(), end);
    return result;
  }

private:
  // QXMS_STRETCH_LOG set: each stretch over a frame (or over the milliseconds it gives) goes to
  // stderr with its receiver, its CPU and page faults, and its span on the monotonic clock, so a
  // profile taken with `perf record -k CLOCK_MONOTONIC` can be cut to it.
  static qint64 LoggedStretchNs() {
    if (!qEnvironmentVariableIsSet("QXMS_STRETCH_LOG"))
      return -1;
    const int ms = qEnvironmentVariableIntValue("QXMS_STRETCH_LOG");
    return (ms > 1 ? ms : 16) * qint64{1'000'000};
  }
  static void LogStretch(qint64 ns, double cpuMs, long faults, const QByteArray& receiver, int type) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double end = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    std::fprintf(stderr, "stretch %.1f ms (CPU %.1f ms, %ld page faults, %s event %d), monotonic %.6f,%.6f\n",
                 static_cast<double>(ns) / 1e6, cpuMs, faults, receiver.constData(), type, end - static_cast<double>(ns) / 1e9,
                 end);
  }
  struct Open {
    int level;
    qint64 start = 0;
    double cpuMs = 0;  // the thread's CPU and page faults at `start`, when stretches are logged
    long faults = 0;
  };
  // An open handler counts from `at`: its dispatch, or where a nested loop gave it back.
  void Restart(Open& open, qint64 at) const {
    open.start = at;
    if (m_bLog) {
      open.cpuMs = ThreadCpuMs();
      open.faults = ThreadFaults();
    }
  }
  // The dispatcher says when its loop is about to wait and when it is awake again; a
  // dispatcher may also say it is awake with no wait before, which changes nothing here.
  void WatchWaits() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_pThread);
    if (m_bWatching || !dispatcher)
      return;
    m_bWatching = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
      if (m_Open.empty())
        return;
      Charge(m_Clock.nsecsElapsed() - m_Open.back().start);
      m_bWaited = true;
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
      if (m_Open.empty() || !m_bWaited)
        return;
      Restart(m_Open.back(), m_Clock.nsecsElapsed());
      m_bWaited = false;
    });
  }
  void Charge(qint64 ns) {
    if (m_pFigure)
      *m_pFigure = std::max(*m_pFigure, ns / 1e6);
  }
  QThread* m_pThread = QThread::currentThread();
  QElapsedTimer m_Clock;
  std::vector<Open> m_Open;
  double* m_pFigure = nullptr;
  bool m_bWatching = false;
  bool m_bWaited = false;  // a nested loop waited since the open handler last counted
  qint64 m_nLoggedNs = LoggedStretchNs();
  bool m_bLog = m_nLoggedNs >= 0;
};

// The length of the empty step before the scan.
constexpr int kEmptyStepMs = 5000;

// The steps beyond the scan and the configuration's routes a bench asks for.
struct SiteSteps {
  TurnMeter* turns = nullptr;
  StretchMeter* meter = nullptr;  // logs the events of long stretches (QXMS_STRETCH_LOG)
  bool scroll = false;  // a list of the configuration's panel dragged from its start to its end
  bool zoom = false;    // the zoom one step smaller and back
  int cycles = 0;       // show-or-choose cycles
  // Only the scan, then a unit chosen as the user does, and the time from the scan's end
  // until the first request to it leaves (its line is written).
  bool firstRead = false;
};

// The configuration "Site": every transmitter on an input, every receiver on an output.
inline bool WriteSiteConfiguration(const QString& home, int units) {
  const int half = units / 2;
  auto entries = [&](int first, int count, bool input) {
    QStringList list;
    for (int i = 0; i < count; ++i)
      list << QString::asprintf("{\"host\" : \"%s\", \"id\" : %d, \"mac\" : \"%s\", \"name\" : \"%s %d\"}",
                                qPrintable(Address(first + i)), input ? i + 1 : 1, qPrintable(MacText(first + i)),
                                input ? "Tx" : "Rx", i + 1);
    return list.join(",\n");
  };
  const QString json = QString::asprintf("{\"switcher\" : {\"name\" : \"Site\", \"start\" : 1, \"n_in\" : %d, "
                                         "\"n_out\" : %d,\n\"inputs\" : [",
                                         half, units - half) +
                       entries(0, half, true) + "],\n\"outputs\" : [" + entries(half, units - half, false) + "]}}";
  if (!QDir().mkpath(home + "Switchers"))
    return false;
  QFile file(home + "Switchers/Site.swt");
  const QByteArray bytes = json.toUtf8();
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// sim_iptv playing the site; false when it did not start.
inline bool StartSite(QProcess& sim, const QString& program, int units) {
  QStringList args;
  for (int k = 0; k < units; ++k)
    args << "--unit"
         << QString::asprintf("%s:%s:%s %d:mac=%s:group=%d", k < units / 2 ? "tx" : "rx", qPrintable(Address(k)),
                              k < units / 2 ? "Tx" : "Rx", k + 1, qPrintable(Mac(k)), k + 1);
  sim.start(program, args);
  return sim.waitForReadyRead(60000) && sim.readLine().startsWith("READY");
}

// The main window whose scan dialog is the real one, closed by a timer once the scan is over
// (as the user presses OK). It notes when the end-of-scan step starts and times the group
// replies that reach the switchers while asked to.
class SiteFrame : public CTestWindow {
public:
  SiteFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    // The one the window made ahead, the scan reporting into it.
    hooks.runScanDialog = [this](CDialogNetScan& dialog, const Base&) {
      QTimer over;
      QObject::connect(&over, &QTimer::timeout, [&] {
        if (Scan().NetworkScan().m_nScanProgress == 0 && Scan().NetworkScan().m_nScanTicks > 0)
          dialog.EndDialog(1);
      });
      over.start(50);
      dialog.DoModal();
      m_bScanDone = true;
      m_ScanEnded.start();
    };
    // The scan's end: what was found is registered next.
    hooks.scanRunning = [this](bool running, const Base& base) {
      if (!running && m_dEndOfScanCpu < 0)
        m_dEndOfScanCpu = ThreadCpuMs();
      base();
    };
    hooks.reportedGroups = [this](bool, const std::vector<int>&, const Base& base) {
      const double t0 = ThreadCpuMs();
      base();
      if (m_bTimeGroups)
        m_GroupCpuMs.push_back(ThreadCpuMs() - t0);
    };
  }
  // A switcher panel shown on the canvas and not yet whole.
  bool PanelFitPending() const { return View() && View()->PanelFitPending(); }
  // The device whose panel the canvas shows; null for none.
  CSDevice* PanelDevice() const {
    return View() && View()->GetProject() ? View()->GetProject()->GetControllingDevice() : nullptr;
  }

  bool m_bScanDone = false;
  QElapsedTimer m_ScanEnded;
  double m_dEndOfScanCpu = -1;
  bool m_bTimeGroups = false;
  std::vector<double> m_GroupCpuMs;
};

// What a unit's MAC and group reads leave in its record, for every record whose reads are still
// queued: at the scheduler's pace (a request every 300 ms) the reads of 2048 units take about
// twenty minutes, which no bench waits for. The queued reads go; the groups reach the scan's
// switcher as the group reads would take them there.
inline void TakeIdentities(SiteFrame& frame, int units) {
  CIPCommandEngine& engine = frame.IPEngine();
  QHash<QString, int> unitByAddress;
  for (int k = 0; k < units; ++k)
    unitByAddress.insert(Address(k), k);
  auto take = [&](auto& table, int count, bool receivers) {
    std::vector<int> records;
    for (int i = 0; i < count && i < static_cast<int>(table.size()); ++i) {
      auto& record = table[static_cast<size_t>(i)];
      const int k = unitByAddress.value(FormatIPAddress(record.IPAddress), -1);
      if (k < 0)
        continue;
      record.MACAddress = record.PendingMACAddress = MacText(k);
      record.GroupID = record.PendingGroupID = k + 1;
      record.GroupRead = true;
      record.IdentityReads = 0;
      records.push_back(i);
    }
    frame.TakeReportedGroups(receivers, records);
  };
  engine.ResetRequestRing();
  take(engine.Transmitters, engine.TransmitterCount, false);
  take(engine.Receivers, engine.ReceiverCount, true);
}

// The list of the panel that the scroll drags: the first of the two shown. The bench's search
// by name is no work of the user's scroll, and the scroll's turns and CPU leave it out.
inline CElement* ListToScroll(SiteFrame& frame) {
  CChildView* view = frame.View();
  CDeviceProject* project = view ? view->GetProject() : nullptr;
  for (const char* name : {"Outputs_List", "Inputs_List"})
    if (CElement* e = project ? project->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
        e && !e->GetVisibleRect().IsEmpty())
      return e;
  return nullptr;
}

// Drags `list` on the canvas from its start to its end as a user does: a press on the list,
// the pointer moved up by about a row a turn until the list stands still, a release and the
// glide after it. `moves` counts the pointer's moves, `scrolled` the list's scrolled distance
// at its end (page pixels).
template <class RunUntil>
void ScrollListToItsEnd(SiteFrame& frame, CElement* list, RunUntil& runUntil, int& moves, int& scrolled) {
  CChildView* view = frame.View();
  auto* body = list ? dynamic_cast<CListElement*>(list->GetBody()) : nullptr;
  if (!body)
    return;
  runUntil([&] { return !view->HasObjectTimers(); }, 5000);  // a press while one runs is refused
  const PanelRect r = list->GetVisibleRect();
  const CanvasRect d = view->Layout().display;
  const int zoom = view->Zoom();
  const int x = d.left + (r.left + r.right) / 2 * zoom / 100;
  int y = d.top + (r.bottom - 10) * zoom / 100;
  QWidget* viewport = view->viewport();
  auto post = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(x, y);
    QCoreApplication::postEvent(viewport, new QMouseEvent(type, at, viewport->mapToGlobal(at), button, buttons,
                                                          Qt::NoModifier));
  };
  constexpr int kStep = 40;      // client pixels a move
  constexpr int kStill = 8;      // moves that leave the list where it was: its end
  constexpr int kMaxMoves = 20000;
  int still = 0, last = body->GetScrollPosition().y;
  bool released = false;
  std::function<void()> step = [&] {
    const int now = body->GetScrollPosition().y;
    still = now == last ? still + 1 : 0;
    last = now;
    if (still >= kStill || moves >= kMaxMoves) {
      post(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
      released = true;
      return;
    }
    y -= kStep;
    ++moves;
    post(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    QTimer::singleShot(0, step);
  };
  post(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  QTimer::singleShot(0, step);
  runUntil([&] { return released; }, 600000);
  runUntil([&] { return !view->HasObjectTimers(); }, 10000);  // the glide to a row's start
  scrolled = -body->GetScrollPosition().y;
}

// One scan of a running site with the window shown and the panes shown or closed, then the
// site's configuration chosen, every switcher refreshed and a few routes moved by the units'
// group replies. `watchMs` after the scan's end the timer keeps watching. Without
// `wholePanels` the steps go on while the panels are still being filled (the end-of-scan and
// choosing figures then stop short of the whole panel).
inline SiteFigures ScanSite(int units, bool panesShown, int watchMs = 2000, bool wholePanels = true,
                            const SiteSteps& steps = {}) {
  SiteFigures f;
  f.units = units;
  SiteFrame frame;
  if (!frame.Create())
    return f;
  frame.Window().resize(1280, 800);
  frame.Window().showNormal();  // as the program shows its window
  if (panesShown)
    for (int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_IP_RECEIVERS,
                   CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, CDockingPaneManager::ID_PANE_STATUS})
      frame.m_Panes.ShowPane(id, false);

  // The 10 ms timer writes its lateness into the figure of the step under way. Each step
  // starts its own clock and, when it ends, takes the wait since the timer last came (work
  // that ended the step before the timer could come again); what runs between two steps is
  // the bench's own bookkeeping or a figure timed on its own, charged to neither.
  double* late = &f.scanLateMs;
  QTimer watch;
  watch.setTimerType(Qt::PreciseTimer);
  QElapsedTimer since;
  auto waited = [&] { return since.nsecsElapsed() / 1e6 - 10.0; };
  QObject::connect(&watch, &QTimer::timeout, [&] {
    *late = std::max(*late, waited());
    since.restart();
    if (frame.PanelFitPending())
      ++f.answeredWhileFitting;
  });
  auto startStep = [&](double* figure, double* turn) {
    late = figure;
    if (steps.turns)
      steps.turns->ChargeTo(turn);
    if (steps.meter)
      steps.meter->ChargeTo(nullptr);
    since.start();
  };
  auto endStep = [&] { *late = std::max(*late, waited()); };
  // Turns the event loop until `done` holds or `limitMs` have passed.
  auto runUntil = [](const std::function<bool()>& done, int limitMs) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (done() || t.elapsed() >= limitMs)
        loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
  };
  // The panel on the canvas is whole: its fitting is over and the canvas has painted the whole
  // page since (its bodies are made over its first paints). A repaint is asked for once the
  // fitting is seen over; it joins the one the fitting's last step asked for when that has not
  // come yet.
  auto paintsOf = [&] { return frame.View() ? frame.View()->WholePagePaints() : 0; };
  int paintsAtFitEnd = -1;
  auto panelWhole = [&] {
    if (frame.PanelFitPending()) {
      paintsAtFitEnd = -1;
      return false;
    }
    if (paintsAtFitEnd < 0) {
      paintsAtFitEnd = paintsOf();
      if (frame.View())
        frame.View()->viewport()->update();
      return !frame.View();
    }
    return paintsOf() > paintsAtFitEnd;
  };

  // Receivers spread over the site take transmitters' groups through their set-group
  // requests; each one's answer is a group reply that moves its output's route. `salt` picks
  // other transmitters for each round, so every round moves every route again.
  CIPCommandEngine& engine = frame.IPEngine();
  auto moveRoutes = [&](int salt, double& cpuMs, int& moved) {
    constexpr int kMoves = 4;
    const int tx = engine.TransmitterCount, rx = engine.ReceiverCount;
    frame.m_GroupCpuMs.clear();
    frame.m_bTimeGroups = true;
    QTimer::singleShot(0, [&] {
      for (int m = 0; m < kMoves && tx > 0 && rx > 0; ++m) {
        IPReceiverInfo& record = engine.Receivers[static_cast<size_t>(m * rx / kMoves)];
        const int group = engine.Transmitters[static_cast<size_t>((m * 7 + salt) % tx)].GroupID;
        record.GroupID = record.PendingGroupID = group;
        engine.QueueIPCommand(FormatIPAddress(record.IPAddress), iptv::kSetGroupId, QString::number(group), QString(),
                              QStringLiteral("RX"));
      }
    });
    runUntil([&] { return static_cast<int>(frame.m_GroupCpuMs.size()) >= kMoves; }, kMoves * 300 + 5000);
    endStep();
    frame.m_bTimeGroups = false;
    std::vector<double> times = frame.m_GroupCpuMs;
    moved = static_cast<int>(times.size());
    if (!times.empty()) {
      std::sort(times.begin(), times.end());
      cpuMs = times[times.size() / 2];
    }
  };

  // The window's first paints come before the scan, as on a user's screen: a user starts a
  // scan in a window already drawn. They are a step of their own, the same at every size.
  startStep(&f.shownLateMs, &f.shownTurnMs);
  runUntil([] { return false; }, 500);
  endStep();
  // An empty step: the window shown and idle, no unit yet, nothing of ours to do.
  if (steps.turns) {
    double emptyLate = 0;
    startStep(&emptyLate, &f.emptyTurnMs);
    runUntil([] { return false; }, kEmptyStepMs);
    endStep();
  }

  const double cpu0 = ThreadCpuMs();
  startStep(&f.scanLateMs, &f.scanTurnMs);
  watch.start(10);
  frame.Panes().OnNetworkScan();  // its waits and the dialog run as the loop turns
  // The scan's switcher shows its panel on a turn after the scan's end: the step waits for it
  // whenever a unit was registered.
  auto scanPanelShown = [&] {
    return engine.TransmitterCount + engine.ReceiverCount == 0 || frame.PanelDevice() == frame.Panes().SwitcherAt(0);
  };
  runUntil([&] { return frame.m_bScanDone && scanPanelShown() && (!wholePanels || panelWhole()); }, 300000);
  endStep();
  if (frame.m_dEndOfScanCpu >= 0)
    f.endOfScanMs = ThreadCpuMs() - frame.m_dEndOfScanCpu;
  f.registered = engine.TransmitterCount + engine.ReceiverCount;
  f.scanPanel = units > 0 && frame.PanelDevice() && frame.PanelDevice() == frame.Panes().SwitcherAt(0);
  if (steps.firstRead) {
    // The unit whose identity reads were queued last (the longest wait behind its own reads),
    // chosen as soon as the scan's panel is whole.
    QString address;
    for (int i = engine.QueuedCount() - 1; i >= 0 && address.isEmpty(); --i) {
      const IPCommandInfo e = engine.QueuedAt(i);
      if (e.CommandCode == iptv::kGetMacAddress || e.CommandCode == iptv::kGetGroupId)
        address = e.Address;
    }
    IPReceiverInfo* rx = nullptr;
    IPTransmitterInfo* tx = nullptr;
    for (int i = 0; i < engine.ReceiverCount && !rx; ++i)
      if (IsSameIPAddress(engine.Receivers[static_cast<size_t>(i)].IPAddress, address))
        rx = &engine.Receivers[static_cast<size_t>(i)];
    for (int i = 0; i < engine.TransmitterCount && !rx && !tx; ++i)
      if (IsSameIPAddress(engine.Transmitters[static_cast<size_t>(i)].IPAddress, address))
        tx = &engine.Transmitters[static_cast<size_t>(i)];
    if (rx || tx) {
      // The choice's first read is its name's; the unit's own reads are no user read.
      // Looked for in what the log holds after each turn: the line's turn is the one that wrote it.
      const QString watched = "T >> (" + FormatIPAddress(address) + ") \"Get Device Name\"";
      const qsizetype from = frame.Log().m_StatusLog.Text().size();
      f.chosenAtS = frame.m_ScanEnded.nsecsElapsed() / 1e9;
      if (rx)
        frame.Panes().SelectIPReceiver(rx, true, true);
      else
        frame.Panes().SelectIPTransmitter(tx, true, true);
      runUntil([&] {
        const QString text = frame.Log().m_StatusLog.Text();
        if (text.indexOf(watched, std::min(from, text.size())) < 0)
          return false;
        f.firstReadS = frame.m_ScanEnded.nsecsElapsed() / 1e9;
        return true;
      }, 600000);
    }
    return f;
  }
  // The identities are the bench's shortcut for twenty minutes of replies the program takes one
  // a tick: the call that hands them over in one go is no turn a user waits for, and counts to
  // no step. What it leaves for the loop's next turns counts to the step after the scan.
  if (steps.turns)
    steps.turns->ChargeTo(nullptr);
  TakeIdentities(frame, units);
  startStep(&f.afterLateMs, &f.afterTurnMs);
  runUntil([] { return false; }, watchMs);
  endStep();
  f.uiCpuMs = ThreadCpuMs() - cpu0;

  // The routes move on the scan's switcher, whose panel the canvas shows.
  if (f.scanPanel) {
    startStep(&f.scanRouteLateMs, &f.scanRouteTurnMs);
    moveRoutes(3, f.scanRouteMs, f.scanRoutesMoved);
  }

  const QString log = frame.Log().m_StatusLog.Text();
  f.clashLines = static_cast<int>(log.count(QStringLiteral("NV6200/NV070: Same ")));
  static const QRegularExpression lost(QStringLiteral("R << (\\d+) replies lost"));
  for (auto m = lost.globalMatch(log); m.hasNext();)
    f.ringDrops += m.next().captured(1).toLong();

  // The site's configuration chosen in the IP System pane as the user does, in a pass of the loop.
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, false);
  CControllerView& ip = *frame.Panes().ControllerView();
  // The list the scan's start read comes in beside the window.
  runUntil([&] { return !frame.Panes().SwitcherListUnderway(); }, 10000);
  const int site = ip.Combo()->findText(QStringLiteral("Site"));
  if (site >= 0) {
    startStep(&f.chooseLateMs, &f.chooseTurnMs);
    bool chosen = false;
    const double c0 = ThreadCpuMs();
    QTimer::singleShot(0, [&] {
      ip.Combo()->setCurrentIndex(site);
      ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
      chosen = true;
    });
    // Choosing runs in turns: the step lasts until the configuration's panel is the one shown.
    auto sitePanelShown = [&] { return frame.PanelDevice() && frame.PanelDevice() == frame.Panes().SwitcherAt(2); };
    runUntil([&] { return chosen && sitePanelShown() && !ip.ChoiceUnderway() && (!wholePanels || panelWhole()); },
             120000);
    endStep();
    f.chooseMs = ThreadCpuMs() - c0;
    CSDevice* configuration = frame.Panes().SwitcherAt(2);  // the configuration the IP System pane edits
    f.sitePanel = configuration && frame.PanelDevice() == configuration;
    if (configuration)
      for (const auto* side : {&configuration->m_Inputs, &configuration->m_Outputs})
        for (const auto& e : *side)
          f.bound += e && e->m_nIndex >= 0 && (e->m_nState & 1) ? 1 : 0;
    // On the UI thread's clock: a busy machine's waits are no part of it. In a turn of the
    // loop, as a command runs it.
    double refreshLate = 0;
    startStep(&refreshLate, &f.refreshTurnMs);
    QTimer::singleShot(0, [&] {
      const double r0 = ThreadCpuMs();
      frame.RefreshAllSwitchers();
      f.refreshAllMs = ThreadCpuMs() - r0;
    });
    runUntil([&] { return f.refreshAllMs >= 0; }, 60000);

    // The routes move again with the configuration on the canvas.
    startStep(&f.routeLateMs, &f.routeTurnMs);
    moveRoutes(5, f.routeMs, f.routesMoved);

    if (f.sitePanel && frame.View()->GetProject())
      if (CElement* e = frame.View()->GetProject()->FindElement("Inputs_List", "Main_Page", QString(), QString()))
        if (auto* inputs = dynamic_cast<CListElement*>(e->GetBody()))
          f.siteLines = inputs->GetRowCount();
    if (steps.scroll && f.sitePanel) {
      startStep(&f.scrollLateMs, &f.scrollTurnMs);
      CElement* list = ListToScroll(frame);
      if (steps.turns)
        steps.turns->LeaveOut();
      const double s0 = ThreadCpuMs();
      ScrollListToItsEnd(frame, list, runUntil, f.scrollMoves, f.scrolledPx);
      endStep();
      f.scrollCpuMs = ThreadCpuMs() - s0;
    }
    if (steps.zoom && frame.View()) {
      startStep(&f.zoomLateMs, &f.zoomTurnMs);
      const double z0 = ThreadCpuMs();
      const int zoom = frame.View()->Zoom();
      for (int to : {std::max(10, (zoom / 10 - 1) * 10), zoom}) {
        QTimer::singleShot(0, [&frame, to] {
          frame.Canvas().SetZoom(to, true);
          frame.Canvas().SetFitToWindow(0, true);
        });
        const int paints = paintsOf();
        runUntil([&] { return frame.View()->Zoom() == to && paintsOf() > paints; }, 10000);
      }
      endStep();
      f.zoomCpuMs = ThreadCpuMs() - z0;
    }
    if (steps.cycles > 0 && f.scanPanel && f.sitePanel) {
      std::vector<double> cpu, showCpu;
      startStep(&f.cycleLateMs, &f.cycleTurnMs);
      for (int c = 0; c < steps.cycles; ++c) {
        const double c0 = ThreadCpuMs();
        // The scan's switcher, as the devices tree shows it.
        QTimer::singleShot(0, [&] { frame.Panes().ShowDeviceOnCanvas(frame.Panes().SwitcherAt(0), false); });
        runUntil([&] { return frame.PanelDevice() == frame.Panes().SwitcherAt(0) && panelWhole(); }, 120000);
        showCpu.push_back(ThreadCpuMs() - c0);
        // The configuration chosen again; its changes are not kept (the save question answered
        // No, as the bench changed nothing the user made).
        if (CSDevice* configuration = frame.Panes().SwitcherAt(2))
          configuration->m_bModified = false;
        bool chosen = false;
        QTimer::singleShot(0, [&] {
          ip.Combo()->setCurrentIndex(site);
          ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
          chosen = true;
        });
        runUntil([&] { return chosen && sitePanelShown() && !ip.ChoiceUnderway() && panelWhole(); }, 120000);
        cpu.push_back(ThreadCpuMs() - c0);
        ++f.cycles;
        // Memory is read once the panel shown before is taken apart (a few turns on): read
        // while that is under way it would count what is being let go.
        if (c == 0 || c == steps.cycles - 1)
          runUntil([&] { return !frame.View()->ReleasePending(); }, 5000);
        if (c == 0)
          f.rssFirstCycleMb = RssMb();
      }
      endStep();
      f.rssLastCycleMb = RssMb();
      std::sort(cpu.begin(), cpu.end());
      f.cycleCpuMs = cpu[cpu.size() / 2];
      std::sort(showCpu.begin(), showCpu.end());
      f.cycleShowCpuMs = showCpu[showCpu.size() / 2];
    }
  }
  if (steps.turns) {
    runUntil([] { return false; }, kEmptyStepMs);
    double paintLate = 0;
    for (double* turn : {&f.restedPaintTurnMs, &f.warmPaintTurnMs}) {
      startStep(&paintLate, turn);
      QTimer::singleShot(0, &frame.Window(), [&frame] { frame.Window().update(); });
      runUntil([] { return false; }, 300);
      endStep();
    }
    steps.turns->ChargeTo(nullptr);
  }
  watch.stop();
  f.peakRssMb = PeakRssMb();
  return f;
}

}  // namespace sitescan
