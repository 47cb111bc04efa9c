// The receive paths of the socket objects, timed through the whole real path: the worker
// fills its ring and posts its message, the UI thread's event loop delivers the message, the
// handler drains the ring and hands the bytes on (the IPTV_CMD reply parser, which writes a line
// per reply into the status log, with the Status pane closed and shown; the controller link's
// consumer). Only what arrives there is counted, never what a ring dropped.
//
// The reference is a plain socket loop on the same machine: one thread that receives the
// same bytes and counts them, the least work that still receives them. Each pair runs
// alternately (ours first, then the reference first, ...) and every run gives one ratio,
// speed of ours over speed of the reference: above 1 we are faster. Run inside `unshare -n`
// (netreceive.sh does).
#include "app/log/statuslog.h"
#include "app/log/statusview.h"
#include "device/csdevice.h"
#include "network/ipcommandengine.h"
#include "network/mastercontrollerlink.h"
#include "network/socketserver.h"
#include "platform/message.h"
#include "platform/socket.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qxms::net::Endpoint;
constexpr uint32_t kHost = (127u << 24) | (77u << 8) | 1u;  // 127.0.77.1: the program
constexpr uint32_t kPeer = (127u << 24) | (77u << 8) | 2u;  // 127.0.77.2: the unit
constexpr int kRuns = 7;
constexpr int kDatagrams = 20000;  // UDP replies per run
constexpr int kBatch = 100;        // sent before waiting: below the ring's 255 slots and the
                                   // system's socket buffer, on both sides alike
constexpr int kTcpReplies = 20000; // replies per run in one TCP stream
constexpr int kTextBytes = 4 << 20;  // controller text per run
constexpr auto kStall = std::chrono::seconds(3);

// One DHCP-mode reply from the unit, as it sends it.
std::vector<uint8_t> Reply() {
  std::vector<uint8_t> p = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D', 127, 0, 77, 2, 0x23, 0x29, 0x74, 0, 22, 0, 3};
  p.push_back(static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]));
  p.insert(p.end(), {0, 1, 1});
  return p;
}

// The main window's part: the engine with a host that writes each reply's line into the
// status log as the main window does (into the Status pane when it is shown) and counts it, and
// the controller link with a host that counts the bytes handed to the device.
class CountingHost : public IIPCommandHost, public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return CStatusLog::FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override {
    log.AddStatusLine(text);
    ++replies;
  }
  void AddLastingStatusLine(const QString& text) override { log.AddLastingStatusLine(text); }
  // Every reply's line is written, as before the log had a budget: the bench times the parse.
  void WriteSourceLine(LineSource, uint32_t, const std::function<QString()>&, const char*,
                       const std::function<QString()>& line) override {
    AddStatusLine(line());
  }
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  void RunWaitDialog(int) override {}
  void SetWaitDialogSeconds(int) override {}
  void EndWaitDialog() override {}
  void ShowTransmitterProperties(int) override {}
  void ShowReceiverProperties(int) override {}
  void RefreshAllDevicesAfterFailure(int, int) override {}
  void RefreshAllSwitchers() override {}
  void RefreshDevicesTree() override {}
  int EncoderCount() override { return 0; }
  CSDevice* EncoderAt(int) override { return nullptr; }
  int DecoderCount() override { return 0; }
  CSDevice* DecoderAt(int) override { return nullptr; }

  int VerboseLevel() const override { return 0; }
  CSDevice* CanvasDevice() override { return &device; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice*, const char*, int count) override { textBytes += static_cast<uint64_t>(count); }
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  // The link's timer: the bench ticks the link itself while it is asked for.
  void StartLinkTimer(double) override { linkTimer = true; }
  void StopLinkTimer() override { linkTimer = false; }
  bool linkTimer = false;

  uint64_t replies = 0;
  uint64_t textBytes = 0;
  CSDevice device;
  CStatusLog log;
};

// The Status pane, shown beside the log, or closed (the log has no view then, as in the main
// window until the pane is first shown).
struct StatusPane {
  explicit StatusPane(CountingHost& host, bool shown) {
    if (!shown)
      return;
    view.EnsureCreated();
    view.resize(800, 300);
    view.show();
    host.log.SetView(&view);
  }
  CStatusView view;
};

// The window: its event handler drains as the main window's 6303 and 6300 handlers do.
class Window : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    const auto* m = static_cast<const qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_IPTV_REPLY && engine)
      engine->OnIPCommandData();
    else if (m->message == qxms::WM_CONTROLLER_TCP_DATA && link)
      link->OnControllerData();
    return true;
  }
  CIPCommandEngine* engine = nullptr;
  CMasterControllerLink* link = nullptr;
};

// The worst lateness of a 10 ms timer on the UI thread while ours runs: whether the window
// keeps answering under the flood (the tests bound the UI thread's own work between two ticks;
// how late a tick comes on this machine is this figure).
constexpr auto kUiTimer = std::chrono::milliseconds(10);
double g_worstLateMs = 0;

// Runs the UI thread's event loop until `done` or a stall; false on a stall.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kStall;
  QTimer ui;
  ui.setTimerType(Qt::PreciseTimer);
  Clock::time_point last = Clock::now();
  QObject::connect(&ui, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    g_worstLateMs = std::max(g_worstLateMs, std::chrono::duration<double, std::milli>(now - last - kUiTimer).count());
    last = now;
  });
  ui.start(kUiTimer);
  while (!done()) {
    if (Clock::now() > deadline)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

bool SpinUntil(const std::atomic<uint64_t>& counter, uint64_t target) {
  const auto deadline = Clock::now() + kStall;
  while (counter.load(std::memory_order_acquire) < target) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// The reference receiver: one thread, recv/recvfrom in a loop, counting bytes.
class PlainReceiver {
public:
  PlainReceiver(qxms::net::Socket socket, bool stream) : m_socket(std::move(socket)) {
    m_thread = std::thread([this, stream] {
      char buffer[2048];
      for (;;) {
        if (qxms::net::WaitReadable(m_socket, m_waker) != qxms::net::WaitResult::Readable)
          return;
        const ssize_t n = stream ? qxms::net::Receive(m_socket, buffer, 1024)
                                 : qxms::net::ReceiveFrom(m_socket, buffer, 1024, nullptr);
        if (n <= 0)
          return;
        bytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_release);
      }
    });
  }
  ~PlainReceiver() {
    m_waker.Wake();
    m_thread.join();
  }
  std::atomic<uint64_t> bytes{0};

private:
  qxms::net::Socket m_socket;
  qxms::net::Waker m_waker;
  std::thread m_thread;
};

// Seconds one run took, or a negative value when it stalled (something was lost).
using Run = std::function<double()>;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --- UDP: datagram replies into the command sockets' slot ring, parsed by the engine.
struct UdpPair {
  explicit UdpPair(bool paneShown) : pane(host, paneShown) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kHost, 0}, {kHost, 0});
    server.Start();
    engine.PrepareRequestHeader(kHost);
    engine.Receivers[0].IPAddress = "127.0.77.2";
    engine.ReceiverCount = 1;
    window.engine = &engine;
  }
  double Ours() {
    const uint64_t before = host.replies;
    const auto start = Clock::now();
    for (int sent = kBatch; sent <= kDatagrams; sent += kBatch) {
      for (int i = 0; i < kBatch; ++i)
        qxms::net::SendDatagram(tx, {kHost, server.BoundUdpPort()}, reply.data(), reply.size());
      if (!PumpUntil([&] { return host.replies - before >= static_cast<uint64_t>(sent); }))
        return -1;
    }
    return Seconds(start);
  }
  Window window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  CSocketServerSockets sockets{server};
  CountingHost host;
  StatusPane pane;
  CIPCommandEngine engine{&host, &sockets};
  qxms::net::Socket tx = qxms::net::OpenUdp({kPeer, 0}, false, false);
  std::vector<uint8_t> reply = Reply();
};

double UdpReference() {
  qxms::net::Socket s = qxms::net::OpenUdp({kHost, 0}, false, false);
  const uint16_t port = qxms::net::LocalEndpoint(s).port;
  PlainReceiver rx(std::move(s), false);
  qxms::net::Socket tx = qxms::net::OpenUdp({kPeer, 0}, false, false);
  const std::vector<uint8_t> reply = Reply();
  const auto start = Clock::now();
  for (int sent = kBatch; sent <= kDatagrams; sent += kBatch) {
    for (int i = 0; i < kBatch; ++i)
      qxms::net::SendDatagram(tx, {kHost, port}, reply.data(), reply.size());
    if (!SpinUntil(rx.bytes, static_cast<uint64_t>(sent) * reply.size()))
      return -1;
  }
  return Seconds(start);
}

// --- TCP: one stream of replies into the command sockets' listener, cut into packets, into
// the slot ring (waiting for room when it is full), parsed by the engine.
std::string ReplyStream(int count) {
  const std::vector<uint8_t> one = Reply();
  std::string all;
  all.reserve(one.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    all.append(reinterpret_cast<const char*>(one.data()), one.size());
  return all;
}

struct TcpPair {
  explicit TcpPair(bool paneShown) : pane(host, paneShown) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kHost, 0}, {kHost, 0});
    server.Start();
    engine.PrepareRequestHeader(kHost);
    engine.Receivers[0].IPAddress = "127.0.77.2";
    engine.ReceiverCount = 1;
    window.engine = &engine;
  }
  double Ours() {
    const uint64_t before = host.replies;
    const auto start = Clock::now();
    std::thread sender([&] {
      qxms::net::Socket s = qxms::net::TcpConnect({kHost, server.BoundTcpPort()}, 1000, nullptr, {kPeer, 0});
      qxms::net::SendAll(s, stream.data(), stream.size());
    });
    const bool whole = PumpUntil([&] { return host.replies - before >= static_cast<uint64_t>(kTcpReplies); });
    sender.join();
    return whole ? Seconds(start) : -1;
  }
  Window window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  CSocketServerSockets sockets{server};
  CountingHost host;
  StatusPane pane;
  CIPCommandEngine engine{&host, &sockets};
  std::string stream = ReplyStream(kTcpReplies);
};

// The reference for both TCP pairs: a plain loop on an accepted connection.
double TcpReference(const std::string& stream) {
  qxms::net::Socket listener = qxms::net::TcpListen({kHost, 0}, 1);
  const auto start = Clock::now();
  std::thread sender([&] {
    qxms::net::Socket s = qxms::net::TcpConnect({kHost, qxms::net::LocalEndpoint(listener).port}, 1000, nullptr,
                                                {kPeer, 0});
    qxms::net::SendAll(s, stream.data(), stream.size());
  });
  PlainReceiver rx(qxms::net::Accept(listener), true);
  const bool whole = SpinUntil(rx.bytes, stream.size());
  sender.join();
  return whole ? Seconds(start) : -1;
}

// --- Controller text: one stream into the controller link's byte ring (waiting for room),
// drained by the link's 6300 handler and handed to the device.
struct ControllerPair {
  ControllerPair() : text(kTextBytes, 'S') {
    for (size_t i = 63; i < text.size(); i += 64)
      text[i] = '\r';
    window.link = &link;
    link.SetWindow(&poster);
  }
  double Ours() {
    // Each run starts unconnected, so the connect never waits out the reset pauses.
    link.CloseNow();
    qxms::net::Socket listener = qxms::net::TcpListen({kHost, 0}, 1);
    if (link.ReconnectController("127.0.77.1", QString::number(qxms::net::LocalEndpoint(listener).port)) != 1)
      return -1;
    qxms::net::Socket peer = qxms::net::Accept(listener);
    for (int i = 0; host.linkTimer && i < 1000; ++i)
      link.OnTick();  // the connect completes on the link's tick
    if (host.linkTimer)
      return -1;
    const uint64_t before = host.textBytes;
    const auto start = Clock::now();
    std::thread sender([&] { qxms::net::SendAll(peer, text.data(), text.size()); });
    const bool whole = PumpUntil([&] { return host.textBytes - before >= text.size(); });
    sender.join();
    return whole ? Seconds(start) : -1;
  }
  Window window;
  qxms::QtMessagePoster poster{&window};
  CountingHost host;
  CMasterControllerLink link{&host};
  std::string text;
};

struct Summary {
  std::vector<double> ratios;
  double oursBest = 0, referenceBest = 0;
  double worstLateMs = 0;  // of the UI timer, over our runs
  int stalled = 0;
};

Summary Alternate(const Run& ours, const Run& reference) {
  Summary s;
  g_worstLateMs = 0;
  for (int run = 0; run < kRuns; ++run) {
    double a, b;
    if (run % 2 == 0) {
      a = ours();
      b = reference();
    } else {
      b = reference();
      a = ours();
    }
    if (a <= 0 || b <= 0) {
      ++s.stalled;
      continue;
    }
    s.ratios.push_back(b / a);  // speed of ours over speed of the reference
    s.oursBest = s.oursBest == 0 ? a : std::min(s.oursBest, a);
    s.referenceBest = s.referenceBest == 0 ? b : std::min(s.referenceBest, b);
  }
  s.worstLateMs = g_worstLateMs;
  return s;
}

void Print(const char* what, const Summary& s, double units, const char* unit) {
  if (s.ratios.empty()) {
    std::printf("%-20s every run stalled (%d): nothing to compare\n", what, s.stalled);
    return;
  }
  std::vector<double> r = s.ratios;
  std::sort(r.begin(), r.end());
  std::printf("%-20s ours %10.0f %s/s  reference %10.0f %s/s  ratio ours/reference min %.2f median %.2f max %.2f"
              "  (%zu runs%s); a 10 ms UI timer at most %.0f ms late\n",
              what, units / s.oursBest, unit, units / s.referenceBest, unit, r.front(), r[r.size() / 2], r.back(),
              r.size(), s.stalled ? ", some stalled: left out" : "", s.worstLateMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("receive paths: worker, ring, posted message, drain, parser, status log; reference: a plain socket "
              "loop\n");
  for (const bool shown : {false, true}) {
    UdpPair udp(shown);
    Print(shown ? "UDP, Status shown" : "UDP, Status closed", Alternate([&] { return udp.Ours(); }, UdpReference),
          kDatagrams, "replies");
  }
  for (const bool shown : {false, true}) {
    TcpPair tcp(shown);
    Print(shown ? "TCP, Status shown" : "TCP, Status closed",
          Alternate([&] { return tcp.Ours(); }, [&] { return TcpReference(tcp.stream); }), kTcpReplies, "replies");
  }
  {
    ControllerPair controller;
    Print("controller text", Alternate([&] { return controller.Ours(); },
                                       [&] { return TcpReference(controller.text); }),
          kTextBytes / 1048576.0, "MB");
  }
  return 0;
}
