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
  void BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override {
    IIPCommandSockets::BeginRequestSend(target, port, bytes, length, retry);
  }
  bool TakeRequestOutcome(RequestOutcome& outcome) override { return IIPCommandSockets::TakeRequestOutcome(outcome); }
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

// Three receivers that are off, each with a request queued, and the engine over the real
// command sockets (or over the blocking ones they replaced).
struct SilentSite {
  static constexpr uint32_t kProgram = (127u << 24) | (16u << 8) | 1u;  // 127.0.16.1
  explicit SilentSite(bool blocking = false)
      : engine(&host, blocking ? static_cast<IIPCommandSockets*>(&blockingSockets) : &sockets) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, 0}, {kProgram, 0});
    server.Start();
    window.SetEngine(&engine);
    engine.PrepareRequestHeader(kProgram);
    for (int i = 0; i < 3; ++i) {
      const QString address = QString::asprintf("127.0.16.%d", 11 + i);
      engine.Receivers[static_cast<size_t>(i)].IPAddress = address;
      engine.QueueIPCommand(address, iptv::kGetDeviceName, {}, {}, {});
    }
    engine.ReceiverCount = 3;
  }
  bool Ready() const {
    return server.IsListening() && units[0].Ready() && units[1].Ready() && units[2].Ready();
  }
  SilentUnit units[3] = {SilentUnit(kProgram + 10), SilentUnit(kProgram + 11), SilentUnit(kProgram + 12)};
  EngineWindow window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  CSocketServerSockets sockets{server};
  BlockingSockets blockingSockets{server};
  FakeIPHost host;
  CIPCommandEngine engine;
};
