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
// `chosen` compares two floods of the same size and rate, each beside 253 real units inside the
// scanned /24 (127.0.0.2 to 127.0.0.254, each answering once, spread through the flood): ordinary
// addresses, and addresses chosen to fall into one run of slots of the fixed hash the count of
// units kept out had (computed here against that function); it adds the real units listed and
// the window thread's CPU of the scan a reply, and the datagrams dropped by the scanned network's
// ring, the other ring and the system at the socket. SCANFLOOD_FLOOD_CPU=n puts the flood on core
// n alone (the flood is another machine's; sharing the program's cores it starves the receive
// worker, and the system drops at the socket what the worker could not take).
//   scanflood_bench [runs] [addresses, default 100000] [rate a second, default 36000]
//   scanflood_bench chosen [runs] [addresses, default 100000] [rate a second, default 36000]
// `iptv` floods the video-over-IP scan in place of discovery: IPTV_CMD scan replies to UDP 9002
// from N addresses outside the scanned /24 (receivers and transmitters in turn, each once), with
// 253 real units inside it answering once each, spread through the flood or before it, beside
// the same units alone; it adds the real units registered in the tables and the records from
// outside.
//   scanflood_bench iptv [runs] [addresses, default 2048] [rate a second, default 36000]
//   scanflood_bench one <addresses> <rate> [chosen 0/1] [real units] [iptv 0/1]   (inside a fresh
//   network namespace: bench/scanflood.sh)
#include "benchstats.h"
#include "common/sitescan.h"
#include "network/discovery.h"
#include "network/iptvfakes.h"
#include "network/socketserver.h"
#include "network/udpserver.h"
#include "platform/heaptuning.h"
#include "app/devices/devicelinks.h"

#include <QApplication>
#include <QProcess>
#include <bit>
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
#include <sched.h>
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
    {"real units listed"},        {"scan CPU ms"},         {"scan CPU us a reply"},   {"dropped: inside ring"},
    {"dropped: outside ring"},    {"dropped: socket"},       {"iptv: real units"},      {"iptv: outside records"},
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

// The slot the count of units kept out gave an address before its hash was seeded: a fixed
// multiply into a table of twice kKeptOutCounted slots, probed on linearly.
size_t OldCountSlot(uint32_t address) {
  const size_t mask = std::bit_ceil(discovery::kKeptOutCounted * 2) - 1;
  return static_cast<size_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// `count` addresses from 127.32.0.1 on (never .0 or .255 in the last place) whose old slot is
// among the first few: all of them fell into one run of the old table.
std::vector<uint32_t> ChosenAddresses(int count) {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(count));
  for (size_t window = 1024; out.size() < static_cast<size_t>(count) && window <= (size_t{1} << 18); window *= 2) {
    out.clear();
    for (uint32_t a = (127u << 24) | (32u << 16); a < 0x7FFFFFFFu && out.size() < static_cast<size_t>(count); ++a)
      if ((a & 255) != 0 && (a & 255) != 255 && OldCountSlot(a) < window)
        out.push_back(a);
  }
  return out;
}

// Datagrams the system dropped at the discovery socket for want of room in its buffer.
double SocketDrops() {
  FILE* f = std::fopen("/proc/net/udp", "r");
  if (!f)
    return -1;
  char line[512];
  double drops = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned port = 0;
    if (std::sscanf(line, " %*d: %*x:%x", &port) == 1 && port == CUdpServer::kDiscoveryReplyPort) {
      const QList<QByteArray> fields = QByteArray(line).simplified().split(' ');
      drops += fields.back().toDouble();
    }
  }
  std::fclose(f);
  return drops;
}

// Real unit u of the scanned /24: 127.0.0.2 on.
uint32_t RealUnitAddress(int u) { return (127u << 24) | static_cast<uint32_t>(u + 2); }

// The child: waits for a byte on `go`, then sends one reply a source address to the discovery
// reply port of 127.0.0.1, `rate` a second, from one socket (IP_PKTINFO names the source); the
// real units answer once each, spread through the flood (at once when there is none).
// An IPTV_CMD scan reply of a receiver (or a transmitter) at `from`.
std::string IptvScanReply(uint32_t from, const std::string& name, bool transmitter) {
  std::vector<uint8_t> p(32, 0);
  std::memcpy(p.data(), name.data(), std::min<size_t>(name.size(), 31));
  p.insert(p.end(), {static_cast<uint8_t>(from >> 24), static_cast<uint8_t>(from >> 16), static_cast<uint8_t>(from >> 8),
                     static_cast<uint8_t>(from), 0x23, 0x29, 0, 1, static_cast<uint8_t>(transmitter ? 1 : 0)});
  const std::vector<uint8_t> packet = ReplyPacket(from, iptv::kScanReply, p);
  return std::string(packet.begin(), packet.end());
}

// `iptv`: the replies are the video-over-IP scan's, to its UDP port.
[[noreturn]] void Flood(int go, int addresses, int rate, bool chosen, int units, bool iptv) {
  // The flood is another machine's: given cores of its own (SCANFLOOD_FLOOD_CPU), it takes none
  // of the program's.
  if (const char* cpu = std::getenv("SCANFLOOD_FLOOD_CPU")) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(cpu), &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  const std::vector<uint32_t> picked = chosen ? ChosenAddresses(addresses) : std::vector<uint32_t>{};
  if (chosen && picked.size() < static_cast<size_t>(addresses))
    std::fprintf(stderr, "only %zu chosen addresses\n", picked.size());
  char b;
  // A byte on `go` for each scan the flood answers (two in `iptv`).
  while (::read(go, &b, 1) == 1) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(iptv ? CSocketServer::kScanPort : CUdpServer::kDiscoveryReplyPort);
  to.sin_addr.s_addr = htonl(0x7F000001u);
  const auto start = std::chrono::steady_clock::now();
  constexpr int kBatch = 100;
  const int total = addresses + units;
  int unit = 0;
  for (int i = 0, flood = 0; i < total; ++i) {
    // Unit u goes out after (u + 1) / (units + 1) of the flood.
    const bool real = unit < units && (addresses == 0 || static_cast<int64_t>(flood) * (units + 1) >=
                                                             static_cast<int64_t>(unit + 1) * addresses);
    const uint32_t from = real ? RealUnitAddress(unit) : chosen ? picked[static_cast<size_t>(flood) % picked.size()]
                                                                : FloodAddress(flood);
    const int product = real ? 2 : flood % 2 ? 2 : 0;
    const std::string id = std::to_string(real ? unit : flood);
    (real ? unit : flood)++;
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", from >> 24, (from >> 16) & 255, (from >> 8) & 255, from & 255);
    const std::string text =
        iptv ? IptvScanReply(from, (real ? "Real " : "Flood ") + id, product == 2)
             : discovery::FormatReply(discovery::kProducts[product].header, real ? "Real" : "Flood", id, dotted);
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
  }
  ::_exit(0);
}

int RunOne(int addresses, int rate, bool chosen, int units, bool iptv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return 1;
  const pid_t child = addresses + units > 0 ? ::fork() : -1;
  if (child == 0) {
    ::close(pipeFds[1]);
    Flood(pipeFds[0], addresses, rate, chosen, units, iptv);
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
    frame.Window().resize(1280, 800);
    frame.Window().showNormal();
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
      if (!started && frame.Scan().NetworkScan().ScanRunning()) {
        started = true;
        if (child > 0 && ::write(pipeFds[1], "g", 1) != 1)
          std::fprintf(stderr, "the flood did not start\n");
      }
    });
    flood.start(5);
    QTimer::singleShot(0, &frame.Window(), [&frame] {
      g_pApp->clickAtNs = g_pApp->clock.nsecsElapsed();
      frame.SendCommand(scan::kCmdNetworkScan);
    });
    const double scanCpuStart = sitescan::ThreadCpuMs();
    runUntil([&] { return frame.m_bScanDone; }, 300000);
    if (iptv) {
      // Rescan Network to Add Devices with the tables as the first scan left them (its start
      // asks which addresses are known), answered as the first was.
      runUntil([] { return false; }, 500);
      frame.m_bScanDone = false;
      started = false;
      QTimer::singleShot(0, &frame.Window(), [&frame] { frame.SendCommand(scan::kCmdAddToScan); });
      runUntil([&] { return frame.m_bScanDone; }, 300000);
    }
    f[17] = sitescan::ThreadCpuMs() - scanCpuStart;
    f[18] = addresses + units > 0 ? f[17] * 1e3 / (addresses + units) : 0;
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
    f[5] = static_cast<double>(frame.DeviceLinks().m_DiscoveredDevices.size());
    f[6] = static_cast<double>(frame.DeviceLinks().m_FoundDevices.size());
    f[7] = frame.Log().m_StatusLog.Text().contains(QStringLiteral("were not kept")) ? 1 : 0;
    f[9] = sitescan::RssMb();
    f[10] = sitescan::PeakRssMb();
    f[12] = clickCpu;
    f[13] = scanCpu;
    f[14] = afterCpu;
    f[15] = emptyCpu;
    f[19] = static_cast<double>(frame.Scan().DiscoverySocket().InsideRing().Dropped());
    f[20] = static_cast<double>(frame.Scan().DiscoverySocket().Ring().Dropped());
    f[21] = SocketDrops();
    CIPCommandEngine& engine = frame.IPEngine();
    auto countRecords = [&](const auto& table, int count) {
      for (int i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!ParseDottedAddress(table[static_cast<size_t>(i)].IPAddress, at))
          continue;
        if ((at >> 8) == (127u << 16) && (at & 255) >= 2)
          ++f[22];
        else
          ++f[23];
      }
    };
    countRecords(engine.Receivers, engine.ReceiverCount);
    countRecords(engine.Transmitters, engine.TransmitterCount);
    for (const auto& device : frame.DeviceLinks().m_DiscoveredDevices) {
      uint32_t at = 0;
      if (ParseDottedAddress(device->m_Dev.m_strIP, at) && (at >> 8) == (127u << 16) && (at & 255) >= 2)
        ++f[16];
    }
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

bool Child(int addresses, int rate, bool chosen, int units, std::vector<double>& out, bool iptv = false) {
  return RunFigureChild({"one", QString::number(addresses), QString::number(rate), QString::number(chosen ? 1 : 0),
                         QString::number(units), QString::number(iptv ? 1 : 0)},
                        kFieldCount, 600000, out);
}

// The video-over-IP scan answered by the 253 real units of the scanned /24 alone, and beside
// replies from `addresses` outside it (the units spread through them), taking turns.
int CompareIptv(int runs, int addresses, int rate) {
  constexpr int kRealUnits = 253;
  std::map<int, std::vector<std::vector<double>>> figures;  // [flood][field][run]
  for (int run = 0; run < runs; ++run) {
    for (int pick : {run % 2, 1 - run % 2}) {
      std::vector<double> f;
      if (!Child(pick ? addresses : 0, rate, false, kRealUnits, f, true)) {
        std::fprintf(stderr, "a video-over-IP scan beside %d addresses failed\n", pick ? addresses : 0);
        return 1;
      }
      std::fprintf(stderr, "run %d, %d outside: real units registered %.0f of %d, outside records %.0f; turns scan "
                           "%.1f / after %.1f beside the empty step's %.1f ms (their CPU %.1f / %.1f, empty %.1f); scan "
                           "CPU %.0f ms\n",
                   run + 1, pick ? addresses : 0, f[22], kRealUnits, f[23], f[2], f[3], f[4], f[13], f[14], f[15],
                   f[17]);
      figures[pick].resize(kFieldCount);
      for (int i = 0; i < kFieldCount; ++i)
        figures[pick][i].push_back(f[i]);
    }
  }
  std::printf("%-28s%28s%28s\n", "video-over-IP scan", "units alone",
              qPrintable(QString::asprintf("%d outside (%d a s)", addresses, rate)));
  for (int i = 0; i < kFieldCount; ++i) {
    std::printf("%-28s", kFields[i].name);
    for (int pick : {0, 1}) {
      const Summary s = Summarise(figures[pick][i]);
      std::printf("%28s", qPrintable(QString::asprintf("%.1f / %.1f / %.1f", s.min, s.median, s.max)));
    }
    std::printf("\n");
  }
  return 0;
}

// Two floods of the same size taking turns, ordinary and chosen addresses, each beside the real
// units of the scanned /24.
int CompareChosen(int runs, int addresses, int rate) {
  constexpr int kRealUnits = 253;
  std::map<int, std::vector<std::vector<double>>> figures;  // [chosen][field][run]
  for (int run = 0; run < runs; ++run) {
    for (int pick : {run % 2, 1 - run % 2}) {
      std::vector<double> f;
      if (!Child(addresses, rate, pick == 1, kRealUnits, f)) {
        std::fprintf(stderr, "a scan answered from %d %s addresses failed\n", addresses, pick ? "chosen" : "ordinary");
        return 1;
      }
      std::fprintf(stderr, "run %d, %s: real units listed %.0f of %d, turns scan %.1f / after %.1f beside the empty "
                           "step's %.1f ms (their CPU %.1f / %.1f, empty %.1f); scan CPU %.0f ms, %.2f us a reply; "
                           "list %.0f, peak %.1f MB\n",
                   run + 1, pick ? "chosen" : "ordinary", f[16], kRealUnits, f[2], f[3], f[4], f[13], f[14], f[15],
                   f[17], f[18], f[5], f[10]);
      figures[pick].resize(kFieldCount);
      for (int i = 0; i < kFieldCount; ++i)
        figures[pick][i].push_back(f[i]);
    }
  }
  std::printf("%-28s%28s%28s\n", qPrintable(QString::asprintf("%d addresses, %d a s", addresses, rate)), "ordinary",
              "chosen for the old hash");
  for (int i = 0; i < kFieldCount; ++i) {
    std::printf("%-28s", kFields[i].name);
    for (int pick : {0, 1}) {
      const Summary s = Summarise(figures[pick][i]);
      std::printf("%28s", qPrintable(QString::asprintf("%.1f / %.1f / %.1f", s.min, s.median, s.max)));
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qxms::KeepFreedHeap();  // as the program's start-up does
  FloodApplication app(argc, argv);
  app.clock.start();
  g_pApp = &app;
  if (argc >= 4 && QByteArray(argv[1]) == "one")
    return RunOne(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])), argc > 4 && std::atoi(argv[4]) != 0,
                  argc > 5 ? std::max(0, std::atoi(argv[5])) : 0, argc > 6 && std::atoi(argv[6]) != 0);
  if (argc >= 2 && QByteArray(argv[1]) == "iptv")
    return CompareIptv(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3, argc > 3 ? std::max(1, std::atoi(argv[3])) : 2048,
                       argc > 4 ? std::max(1, std::atoi(argv[4])) : 36000);
  if (argc >= 2 && QByteArray(argv[1]) == "chosen")
    return CompareChosen(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                         argc > 3 ? std::max(1, std::atoi(argv[3])) : 100000,
                         argc > 4 ? std::max(1, std::atoi(argv[4])) : 36000);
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
      if (!Child(n, rate, false, 0, f)) {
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
