// A New Network Scan answered from many addresses: the whole window shown with the program's
// whole res/ installed in its home, its real timers and its real scan dialog (closed once the
// scan has ended, as the user presses OK). Once the scan takes replies, a child process answers
// discovery from N distinct addresses outside the scanned 127.0.0.0/24 (127.32.0.1 on), every
// other one as a relay and the rest as encoders, each once, at a fixed rate (UDP lets one host
// name any source address). Each scan runs in a process of its own (peak memory is per
// process), beside a scan that nobody floods. Prints per size min / median / max of: the time
// from the click (the command's handler) to the scan dialog's first paint, and the longest turn
// of the window's loop until then; the longest turn of the scan (the click to the scan's end and
// the Devices tree built), and of the two seconds after, beside the same meter over an empty
// step (the window idle before the scan: the host's own pauses), and the most of the window
// thread's CPU in one turn of each step (ours, apart from the host's pauses); the discovery list and the
// controllers at the end, whether the log says the units kept out; resident memory before the
// click and after the scan, and peak RSS.
//   scanflood_bench [runs] [addresses, default 100000] [rate a second, default 36000]
//   scanflood_bench one <addresses> <rate>     (inside a fresh network namespace: bench/scanflood.sh)
#include "benchstats.h"
#include "common/sitescan.h"
#include "network/discovery.h"
#include "network/udpserver.h"
#include "platform/heaptuning.h"

#include <QApplication>
#include <QProcess>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Field {
  const char* name;
};
const Field kFields[] = {
    {"click to dialog shown ms"}, {"turn: click ms"},      {"turn: scan ms"},         {"turn: after ms"},
    {"turn: empty step ms"},      {"discovery list"},      {"controllers"},          {"kept-out line"},
    {"RSS before MB"},            {"RSS after MB"},        {"peak RSS MB"},          {"scan s"},
    {"turn CPU: click ms"},       {"turn CPU: scan ms"},   {"turn CPU: after ms"},   {"turn CPU: empty ms"},
};
constexpr int kFieldCount = static_cast<int>(std::size(kFields));

// The window thread's CPU between two ticks of a precise 1 ms timer, the most in the step under
// way: what of a long turn is ours, apart from the host's pauses (a turn of little CPU is the
// machine's).
class CpuTurnMeter {
public:
  CpuTurnMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const double now = sitescan::ThreadCpuMs();
      if (m_pFigure)
        *m_pFigure = std::max(*m_pFigure, now - m_dLast);
      m_dLast = now;
    });
  }
  void ChargeTo(double* figure) {
    const double now = sitescan::ThreadCpuMs();
    if (m_pFigure)
      *m_pFigure = std::max(*m_pFigure, now - m_dLast);
    m_dLast = now;
    m_pFigure = figure;
    if (!m_timer.isActive())
      m_timer.start(1);
  }

private:
  QTimer m_timer;
  double m_dLast = 0;
  double* m_pFigure = nullptr;
};

// Every event passes here: the scan dialog's first paint is noted.
class FloodApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Paint && shownAtNs < 0 && clickAtNs >= 0 && qobject_cast<CDialogNetScan*>(receiver)) {
      shownAtNs = clock.nsecsElapsed();
      if (onShown)
        onShown();
    }
    return QApplication::notify(receiver, event);
  }
  QElapsedTimer clock;
  qint64 clickAtNs = -1, shownAtNs = -1;
  std::function<void()> onShown;
  sitescan::TurnMeter turns;
  CpuTurnMeter cpuTurns;
  // Both meters charge the step under way.
  void ChargeTo(double* turn, double* cpu) {
    turns.ChargeTo(turn);
    cpuTurns.ChargeTo(cpu);
  }
};
FloodApplication* g_pApp = nullptr;

// Address i of the flood: 127.32.0.1 on, never .0 or .255 in the last place.
uint32_t FloodAddress(int i) {
  return (127u << 24) | ((32u + static_cast<uint32_t>(i / (254 * 256))) << 16) |
         (static_cast<uint32_t>(i / 254 % 256) << 8) | static_cast<uint32_t>(i % 254 + 1);
}

// The child: waits for a byte on `go`, then sends one reply a source address to the discovery
// reply port of 127.0.0.1, `rate` a second, from one socket (IP_PKTINFO names the source).
[[noreturn]] void Flood(int go, int addresses, int rate) {
  char b;
  if (::read(go, &b, 1) != 1)
    ::_exit(0);
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(CUdpServer::kDiscoveryReplyPort);
  to.sin_addr.s_addr = htonl(0x7F000001u);
  const auto start = std::chrono::steady_clock::now();
  constexpr int kBatch = 100;
  for (int i = 0; i < addresses; ++i) {
    const uint32_t from = FloodAddress(i);
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", from >> 24, (from >> 16) & 255, (from >> 8) & 255, from & 255);
    const std::string text =
        discovery::FormatReply(discovery::kProducts[i % 2 ? 2 : 0].header, "Flood", std::to_string(i), dotted);
    iovec io{const_cast<char*>(text.data()), text.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(from);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ::sendmsg(s, &m, 0);
    if ((i + 1) % kBatch == 0)
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(i + 1) * 1000000 / rate));
  }
  ::close(s);
  ::_exit(0);
}

int RunOne(int addresses, int rate) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return 1;
  const pid_t child = addresses > 0 ? ::fork() : -1;
  if (child == 0) {
    ::close(pipeFds[1]);
    Flood(pipeFds[0], addresses, rate);
  }
  ::close(pipeFds[0]);

  TempHome home;
  if (!InstallResources(home)) {
    std::fprintf(stderr, "res/ could not be installed\n");
    return 1;
  }
  std::vector<double> f(kFieldCount, 0.0);
  {
    sitescan::SiteFrame frame;
    if (!frame.Create())
      return 1;
    frame.resize(1280, 800);
    frame.showNormal();
    for (int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_STATUS})
      frame.m_Panes.ShowPane(id, false);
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
    };
    // The window's first paints, then an empty step: the host's own pauses.
    runUntil([] { return false; }, 500);
    double empty = 0, clickTurn = 0, scanTurn = 0, afterTurn = 0;
    double emptyCpu = 0, clickCpu = 0, scanCpu = 0, afterCpu = 0;
    g_pApp->ChargeTo(&empty, &emptyCpu);
    runUntil([] { return false; }, 3000);
    f[8] = sitescan::RssMb();

    // The click: the command's handler in a turn of its own, as the ribbon button runs it. The
    // dialog's first paint ends the click's step and starts the scan's (the dialog's loop may
    // run inside the click's, so the steps change where the paint is seen, not where a loop
    // returns); the flood starts once the scan takes replies, whichever loop turns then.
    g_pApp->ChargeTo(&clickTurn, &clickCpu);
    g_pApp->onShown = [&] { g_pApp->ChargeTo(&scanTurn, &scanCpu); };
    bool started = false;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
      if (!started && frame.NetworkScan().ScanRunning()) {
        started = true;
        if (child > 0 && ::write(pipeFds[1], "g", 1) != 1)
          std::fprintf(stderr, "the flood did not start\n");
      }
    });
    flood.start(5);
    QTimer::singleShot(0, &frame, [&frame] {
      g_pApp->clickAtNs = g_pApp->clock.nsecsElapsed();
      frame.SendCommand(scan::kCmdNetworkScan);
    });
    runUntil([&] { return frame.m_bScanDone; }, 300000);
    flood.stop();
    f[0] = g_pApp->shownAtNs >= 0 ? (g_pApp->shownAtNs - g_pApp->clickAtNs) / 1e6 : -1;
    f[11] = (g_pApp->clock.nsecsElapsed() - g_pApp->clickAtNs - frame.m_ScanEnded.nsecsElapsed()) / 1e9;
    g_pApp->ChargeTo(&afterTurn, &afterCpu);
    runUntil([] { return false; }, 2000);
    g_pApp->ChargeTo(nullptr, nullptr);
    g_pApp->onShown = nullptr;
    f[1] = clickTurn;
    f[2] = scanTurn;
    f[3] = afterTurn;
    f[4] = empty;
    f[5] = static_cast<double>(frame.m_DiscoveredDevices.size());
    f[6] = static_cast<double>(frame.m_FoundDevices.size());
    f[7] = frame.m_StatusLog.Text().contains(QStringLiteral("were not kept")) ? 1 : 0;
    f[9] = sitescan::RssMb();
    f[10] = sitescan::PeakRssMb();
    f[12] = clickCpu;
    f[13] = scanCpu;
    f[14] = afterCpu;
    f[15] = emptyCpu;
  }
  ::close(pipeFds[1]);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  std::printf("FIG");
  for (double v : f)
    std::printf(" %.3f", v);
  std::printf("\n");
  return 0;
}

bool Child(int addresses, int rate, std::vector<double>& out) {
  return RunFigureChild({"one", QString::number(addresses), QString::number(rate)}, kFieldCount, 600000, out);
}

}  // namespace

int main(int argc, char** argv) {
  qxms::KeepFreedHeap();  // as the program's start-up does
  FloodApplication app(argc, argv);
  app.clock.start();
  g_pApp = &app;
  if (argc >= 4 && QByteArray(argv[1]) == "one")
    return RunOne(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int addresses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  const int rate = argc > 3 ? std::max(1, std::atoi(argv[3])) : 36000;
  std::map<int, std::vector<std::vector<double>>> figures;  // [addresses][field][run]
  for (int run = 0; run < runs; ++run) {
    std::vector<int> order{0, addresses};
    if (run % 2)
      std::swap(order[0], order[1]);
    for (int n : order) {
      std::vector<double> f;
      if (!Child(n, rate, f)) {
        std::fprintf(stderr, "a scan answered from %d addresses failed\n", n);
        return 1;
      }
      std::fprintf(stderr, "run %d, %d addresses: click to shown %.1f ms, turns click %.1f / scan %.1f / after %.1f "
                           "beside the empty step's %.1f ms (their CPU %.1f / %.1f / %.1f, empty %.1f); list %.0f, "
                           "controllers %.0f, RSS %.1f -> %.1f MB, peak %.1f\n",
                   run + 1, n, f[0], f[1], f[2], f[3], f[4], f[12], f[13], f[14], f[15], f[5], f[6], f[8], f[9], f[10]);
      figures[n].resize(kFieldCount);
      for (int i = 0; i < kFieldCount; ++i)
        figures[n][i].push_back(f[i]);
    }
  }
  std::printf("%-28s%28s%28s\n", "addresses (at a rate a s)", "0", qPrintable(QString::asprintf("%d (%d)", addresses, rate)));
  for (int i = 0; i < kFieldCount; ++i) {
    std::printf("%-28s", kFields[i].name);
    for (int n : {0, addresses}) {
      const Summary s = Summarise(figures[n][i]);
      std::printf("%28s", qPrintable(QString::asprintf("%.1f / %.1f / %.1f", s.min, s.median, s.max)));
    }
    std::printf("\n");
  }
  return 0;
}
