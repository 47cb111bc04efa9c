// Units that are off, on loopback, and the engine run as the window runs it: shared by the
// test of the request sends and their bench.
#pragma once

#include "iptvfakes.h"
#include "network/ipcommandengine.h"
#include "network/socketserver.h"
#include "platform/message.h"
#include "platform/socket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

// A unit that never answers a connect: its listener's accept queue is full, so the system
// drops every further SYN, as it does for an address where nothing is switched on.
class SilentUnit {
public:
  explicit SilentUnit(uint32_t address)
      : m_listener(qxms::net::TcpListen({address, iptv::kCommandPort}, 0)),
        m_filler(qxms::net::TcpConnect({address, iptv::kCommandPort}, 1000)) {}
  bool Ready() const { return m_listener.IsValid() && m_filler.IsValid(); }

private:
  qxms::net::Socket m_listener;
  qxms::net::Socket m_filler;
};

// Hands the command sockets' posted messages to the engine on this thread, as the window does.
class EngineWindow : public QObject {
public:
  void SetEngine(CIPCommandEngine* engine) { m_engine = engine; }
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    if (m_engine && static_cast<qxms::QxmsMessageEvent*>(e)->message == qxms::WM_IPTV_REPLY)
      m_engine->OnIPCommandData();
    return true;
  }

private:
  CIPCommandEngine* m_engine = nullptr;
};

// The command sockets as they were: each request's connects on the calling thread.
class BlockingSockets : public CSocketServerSockets {
public:
  using CSocketServerSockets::CSocketServerSockets;
  int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override {
    return IIPCommandSockets::BeginRequestSend(target, port, bytes, length, retry);
  }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
    return IIPCommandSockets::TakeRequestOutcome(send, outcome);
  }
};

struct WindowTiming {
  double longestGapMs = 0;   // between two ticks of a 100 ms UI timer
  double longestTickMs = 0;  // one scheduler tick on the UI thread
  int ticks = 0;
  double firstLineMs = -1;   // from the start to the first request's log line
};

// Runs the event loop for `length`: the engine's scheduler every 300 ms (timed), a 100 ms
// UI timer (its gaps measured), and `lines` watched for the first log line.
inline WindowTiming RunWindow(CIPCommandEngine& engine, const QStringList& lines, std::chrono::milliseconds length) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  WindowTiming t;
  const auto start = Clock::now();
  Clock::time_point lastUi = start;
  QTimer scheduler, ui;
  scheduler.setTimerType(Qt::PreciseTimer);
  ui.setTimerType(Qt::PreciseTimer);
  QObject::connect(&scheduler, &QTimer::timeout, [&] {
    const auto before = Clock::now();
    engine.OnCommandTimer();
    t.longestTickMs = std::max(t.longestTickMs, ms(Clock::now() - before));
    ++t.ticks;
  });
  QObject::connect(&ui, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    t.longestGapMs = std::max(t.longestGapMs, ms(now - lastUi));
    lastUi = now;
    if (t.firstLineMs < 0 && !lines.isEmpty())
      t.firstLineMs = ms(now - start);
  });
  scheduler.start(300);
  ui.start(100);
  QEventLoop loop;
  QTimer::singleShot(length, &loop, &QEventLoop::quit);
  loop.exec();
  return t;
}

// A unit that is on: the system completes every connect to it (nobody needs to accept for that).
class LiveUnit {
public:
  explicit LiveUnit(uint32_t address) : m_listener(qxms::net::TcpListen({address, iptv::kCommandPort}, 64)) {}
  bool Ready() const { return m_listener.IsValid(); }

private:
  qxms::net::Socket m_listener;
};

// The command sockets, noting each request's send: the tick it began and the tick its end was
// taken, by the tick count the caller keeps in `tick`.
class WatchedSockets : public CSocketServerSockets {
public:
  using CSocketServerSockets::CSocketServerSockets;
  struct Send {
    QString target;
    int code = 0;
    int begun = 0;
    int ended = -1;  // not yet
  };
  int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override {
    const int send = CSocketServerSockets::BeginRequestSend(target, port, bytes, length, retry);
    sends.push_back({target, length > 16 ? (bytes[15] << 8) | bytes[16] : 0, tick});
    if (send >= 0)
      m_current[send] = sends.size() - 1;
    return send;
  }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
    if (!CSocketServerSockets::TakeRequestOutcome(send, outcome))
      return false;
    const auto it = m_current.find(send);
    if (it != m_current.end()) {
      sends[it->second].ended = tick;
      m_current.erase(it);
    }
    return true;
  }
  // The first send to `target` (from `from` on), or none.
  const Send* Find(const QString& target, size_t from = 0) const {
    for (size_t i = from; i < sends.size(); ++i)
      if (sends[i].target == target)
        return &sends[i];
    return nullptr;
  }

  int tick = 0;
  std::vector<Send> sends;

private:
  std::map<int, size_t> m_current;  // sender number -> its send under way
};

// Receivers that are off (and some that are on), each with one request queued, and the engine
// over the real command sockets (or over the blocking ones they replaced). The units that are
// on stand spread over the queue, the last near its end. A unit that is off may hold more than
// one record (a host that answered a scan under two names); it still has one request queued.
struct SilentSite {
  static constexpr uint32_t kProgram = (127u << 24) | (16u << 8) | 1u;  // 127.0.16.1
  explicit SilentSite(bool blocking = false, int off = 3, int on = 0, int recordsPerOff = 1, bool queue = true)
      : engine(&host, blocking ? static_cast<IIPCommandSockets*>(&blockingSockets) : &sockets) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, 0}, {kProgram, 0});
    server.Start();
    window.SetEngine(&engine);
    engine.PrepareRequestHeader(kProgram);
    const int count = off + on;
    const int every = on > 0 ? count / on : count + 1;
    for (int i = 0; i < count; ++i) {
      const uint32_t address = kProgram + 10 + static_cast<uint32_t>(i);
      const QString text = Text(address);
      if ((i + 1) % every == 0 && static_cast<int>(live.size()) < on) {
        live.push_back(std::make_unique<LiveUnit>(address));
        liveAddresses << text;
      } else {
        silent.push_back(std::make_unique<SilentUnit>(address));
        silentAddresses << text;
      }
      unitAddresses << text;
      engine.Receivers[static_cast<size_t>(i)].IPAddress = text;
      engine.Receivers[static_cast<size_t>(i)].Name = "U" + QString::number(i);
    }
    engine.ReceiverCount = count;
    for (int r = 1; r < recordsPerOff; ++r)
      for (const QString& text : silentAddresses) {
        IPReceiverInfo& again = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
        again.IPAddress = text;
        again.Name = "again " + QString::number(r);
      }
    if (queue)
      QueueEach();
  }
  static QString Text(uint32_t address) { return QString::fromStdString(qxms::net::FormatIPv4(address)); }
  // One request to each unit, in the units' order.
  void QueueEach() {
    for (const QString& text : unitAddresses)
      engine.QueueIPCommand(text, iptv::kGetDeviceName, {}, {}, {});
  }
  bool Ready() const {
    if (!server.IsListening())
      return false;
    for (const auto& u : silent)
      if (!u->Ready())
        return false;
    for (const auto& u : live)
      if (!u->Ready())
        return false;
    return true;
  }
  bool Idle() const { return engine.QueuedCount() == 0 && !engine.RequestSendInFlight(); }
  // Runs the scheduler every `period` (as the window's timer would, with the window's events in
  // between) until `done()` holds after a tick, or `limit`; sockets.tick counts the ticks.
  template <typename Done>
  void RunTicks(std::chrono::milliseconds period, std::chrono::milliseconds limit, Done done) {
    QEventLoop loop;
    QTimer scheduler;
    scheduler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&scheduler, &QTimer::timeout, [&] {
      ++sockets.tick;
      engine.OnCommandTimer();
      if (done())
        loop.quit();
    });
    scheduler.start(period);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Unit `index` has been moved to its address as the receiver panel's Update moves it: the new
  // address is written into the record at once, then the address, the name and the wait to the
  // old address and the reboot to the new one are queued. The old address is a unit that is on
  // (the unit before it moved); the change's requests are run to their end, the wait dialogs
  // ending at once, and their lines (and the set requests' outcomes) are taken out of the log.
  void MoveUnit(int index, std::chrono::milliseconds period = std::chrono::milliseconds(50)) {
    const uint32_t from = kProgram + 200;
    live.push_back(std::make_unique<LiveUnit>(from));
    const QString oldAddress = Text(from);
    const QString newAddress = engine.Receivers[static_cast<size_t>(index)].IPAddress;
    engine.QueueIPCommand(oldAddress, iptv::kSetIpAddress, newAddress, "255.255.0.0", Text(kProgram));
    engine.QueueIPCommand(oldAddress, iptv::kSetDeviceName, "Moved", {}, "RX");
    engine.QueueIPCommand(oldAddress, iptv::kWaitBeforeReboot, {}, {}, {});
    engine.QueueIPCommand(newAddress, iptv::kRebootDevice, {}, {}, {});
    // The set requests' outcome lines come once their answer's wait has run out.
    RunTicks(period, std::chrono::seconds(20), [&] { return Idle() && !engine.SetChangeAwaited(); });
    host.log.clear();
  }
  std::vector<std::unique_ptr<SilentUnit>> silent;
  std::vector<std::unique_ptr<LiveUnit>> live;
  QStringList liveAddresses, silentAddresses, unitAddresses;
  EngineWindow window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  WatchedSockets sockets{server};
  BlockingSockets blockingSockets{server};
  FakeIPHost host;
  CIPCommandEngine engine;
};

struct QueueTiming {
  double emptyMs = -1;     // from the start until no entry is left in the ring
  double doneMs = -1;      // until every request's line is written
  double liveDoneMs = -1;  // until the line of every request to a unit that is on is written
  int mostPerTick = 0;     // entries that left the ring at one tick, at most
  double longestTickMs = 0;
};

// Runs the scheduler every 300 ms until every queued request has its line, or `limit`.
inline QueueTiming RunQueue(SilentSite& site, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  QueueTiming t;
  const int requests = site.engine.QueuedCount();
  const auto start = Clock::now();
  QEventLoop loop;
  auto look = [&] {
    const double now = ms(Clock::now() - start);
    if (t.liveDoneMs < 0) {
      int lines = 0;
      for (const QString& line : site.host.log)
        for (const QString& a : site.liveAddresses)
          lines += line.contains("(" + a + ")") ? 1 : 0;
      if (lines == site.liveAddresses.size())
        t.liveDoneMs = now;
    }
    if (site.host.log.size() >= requests) {
      t.doneMs = now;
      loop.quit();
    }
  };
  QTimer scheduler, watch;
  scheduler.setTimerType(Qt::PreciseTimer);
  QObject::connect(&scheduler, &QTimer::timeout, [&] {
    const int before = site.engine.QueuedCount();
    const auto begun = Clock::now();
    site.engine.OnCommandTimer();
    t.longestTickMs = std::max(t.longestTickMs, ms(Clock::now() - begun));
    const int after = site.engine.QueuedCount();
    t.mostPerTick = std::max(t.mostPerTick, before - after);
    if (after == 0 && t.emptyMs < 0)
      t.emptyMs = ms(Clock::now() - start);
    look();
  });
  QObject::connect(&watch, &QTimer::timeout, look);
  scheduler.start(300);
  watch.start(10);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return t;
}
