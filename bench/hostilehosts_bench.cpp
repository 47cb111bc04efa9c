// The reply listener (the command socket object, its slot ring drained on each posted message)
// beside hosts on the LAN that mean to keep the units' replies out: for each attack shape, the
// share of the units' replies stored whole, the share stored within 2 s of being sent, their
// median and worst delay, replies cut, the messages posted to the window a second, status lines
// that named a unit, and the CPU the listener's side took (the hostile hosts run in a child
// process of their own). The units answer requests the site sends them through the command
// socket object, as the engine does. The first row is the same units with no attack.
// Then hosts that pass for units: asked as the idle poll asks a unit found by a scan, they keep
// eight reply connections each (from 96 addresses, at a descriptor limit of 1024 as well).
// Last, the whole engine (its scheduler every 300 ms) with three live units asked every second,
// beside 100 hosts whose connects fail slowly (a request to one of them always under way, so the
// live units' lines wait behind theirs) that send a valid reply every 100 ms: how long after a
// live unit sent its reply its line is written. And one host that answers a scan under many names
// (20, 60, 300) before three live units do: when the units' identity reads and the user's reads
// of them have their lines (-1: not within the case), and how long the host is asked.
// And the clash flood: one host answers a scan from one address under 600 receiver and 600
// transmitter names (with one MAC for all, or not); at the scan's end the window's turn that
// names the units kept out and writes the clash lines into the status log (the Status pane then
// takes them a piece a turn): the lines and characters written, how long that turn took, and the
// "Not registered" lines the log still holds.
//   hostilehosts_bench [seconds per case] [runs] [units] [case name filter]
#include "network/hostilehosts.h"
#include "network/hostileunits.h"
#include "network/silentunits.h"
#include "benchstats.h"
#include "app/log/statuslog.h"
#include "device/csdevice.h"
#include "network/registration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hostile::Attack;
using hostile::Shape;

struct Case {
  std::string name;
  bool attacked;
  Attack attack;
  hostile::ReplyForm form;  // how the units write their replies
  int placeHolders = 0;     // hosts that pass for units and hold places while asked
  bool limit1024 = false;   // the process's descriptor limit 1024 (768 places)
};

constexpr int kPlaceHolderNet = 14;

// `count` place-holding hosts (127.14.0.x) in a child process until the parent closes `stop`.
pid_t StartPlaceHolders(const qxms::net::Endpoint& program, int count, int& stop) {
  int toChild[2];
  if (::pipe(toChild) != 0)
    std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toChild[1]);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    {
      std::vector<std::unique_ptr<hostile::PlaceHoldingUnit>> hosts;
      for (int i = 0; i < count; ++i)
        hosts.push_back(std::make_unique<hostile::PlaceHoldingUnit>(Loopback(kPlaceHolderNet, i / 250, 1 + i % 250), program));
      char b;
      while (::read(toChild[0], &b, 1) > 0) {
      }
    }
    ::_exit(0);
  }
  ::close(toChild[0]);
  stop = toChild[1];
  return pid;
}

// The idle poll's identity reads (MAC address, group id) to each place-holding host, through
// the command socket object's senders as the engine sends them.
void AskPlaceHolders(CSocketServer& server, int count) {
  const std::vector<uint8_t> mac = ReplyPacket(Loopback(10, 0, 1), iptv::kGetMacAddress, {});
  const std::vector<uint8_t> group = ReplyPacket(Loopback(10, 0, 1), iptv::kGetGroupId, {});
  std::vector<int> busy;
  auto takeOne = [&] {
    for (;;)
      for (size_t i = 0; i < busy.size(); ++i) {
        CRequestSender::Outcome outcome;
        if (server.TakeSendTcp(busy[i], outcome)) {
          busy.erase(busy.begin() + static_cast<std::ptrdiff_t>(i));
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
  };
  for (const auto* request : {&mac, &group})
    for (int i = 0; i < count; ++i) {
      const QString to = QString::fromStdString(qxms::net::FormatIPv4(Loopback(kPlaceHolderNet, i / 250, 1 + i % 250)));
      int sender;
      while ((sender = server.BeginSendTcp(to, iptv::kCommandPort, request->data(), request->size(), false)) < 0)
        takeOne();
      busy.push_back(sender);
    }
  while (!busy.empty())
    takeOne();
}

pid_t StartAttack(const qxms::net::Endpoint& server, const Attack& attack, int& stop, int& result);

// Ends the attacking child: closing `stop` tells it to go; it writes its connect count first.
void StopAttack(pid_t pid, int stop, int result) {
  if (pid <= 0)
    return;
  ::close(stop);
  uint64_t connects = 0;
  (void)!::read(result, &connects, sizeof connects);
  ::close(result);
  ::waitpid(pid, nullptr, 0);
}

// A window host that notes when each live unit's reply line is written.
class TimedHost : public FakeIPHost {
public:
  void AddStatusLine(const QString& text) override {
    const auto now = hostile::Clock::now();
    for (qsizetype u = 0; u < live.size(); ++u)
      if (text.contains("R << (" + live[u] + ")"))
        lines[static_cast<size_t>(u)].push_back(now);
  }
  QStringList live;
  std::vector<std::vector<hostile::Clock::time_point>> lines;
};

struct EngineFigures {
  int sent = 0, written = 0, onTime = 0;
  double medianMs = 0, worstMs = 0;
};

// The engine over the real command sockets on 127.10.0.2, the window's messages handled on
// this thread as the window does.
template <typename Host>
struct BenchEngine {
  BenchEngine() {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, 0}, {kProgram, 0});
    server.Start();
    window.SetEngine(&engine);
    engine.PrepareRequestHeader(kProgram);
    listener = {kProgram, server.BoundTcpPort()};
  }
  static constexpr uint32_t kProgram = (127u << 24) | (10u << 16) | 2u;
  EngineWindow window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  CSocketServerSockets sockets{server};
  Host host;
  CIPCommandEngine engine{&host, &sockets};
  qxms::net::Endpoint listener;
};

// The engine beside 100 hosts whose connects fail slowly, with three live units asked every
// second; `spam`: the slow hosts send a valid reply every 100 ms.
EngineFigures RunEngineCase(int seconds, bool spam) {
  constexpr int kSlowHosts = 100, kLive = 3;
  BenchEngine<TimedHost> site;
  CIPCommandEngine& engine = site.engine;
  TimedHost& host = site.host;
  CSocketServer& server = site.server;
  const qxms::net::Endpoint listener = site.listener;
  auto text = [](uint32_t a) { return QString::fromStdString(qxms::net::FormatIPv4(a)); };
  std::vector<std::unique_ptr<SilentUnit>> slow;
  for (int i = 0; i < kSlowHosts; ++i) {
    slow.push_back(std::make_unique<SilentUnit>(Loopback(12, 0, 1 + i)));
    engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)].IPAddress = text(Loopback(12, 0, 1 + i));
  }
  std::vector<std::unique_ptr<hostile::AnsweringUnit>> live;
  host.lines.resize(kLive);
  for (int i = 0; i < kLive; ++i) {
    live.push_back(std::make_unique<hostile::AnsweringUnit>(Loopback(13, 0, 1 + i), listener));
    host.live << text(Loopback(13, 0, 1 + i));
    engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)].IPAddress = host.live.back();
  }
  int stop = -1, result = -1;
  const pid_t pid = spam ? StartAttack(listener, {Shape::Repeat, 100, kSlowHosts}, stop, result) : -1;
  int next = 0;
  auto lastAsked = hostile::Clock::now();
  const auto end = lastAsked + std::chrono::seconds(seconds);
  QTimer scheduler;
  scheduler.setTimerType(Qt::PreciseTimer);
  QObject::connect(&scheduler, &QTimer::timeout, [&] {
    const auto now = hostile::Clock::now();
    if (now < end) {
      // A request to a slow host always under way, and the live units asked every second.
      if (engine.QueuedCount() < 2)
        engine.QueueIPCommand(text(Loopback(12, 0, 1 + next++ % kSlowHosts)), iptv::kGetLanStatus, {}, {}, {});
      if (now - lastAsked >= std::chrono::seconds(1)) {
        lastAsked = now;
        for (const QString& a : host.live)
          engine.QueueIPCommand(a, iptv::kGetLanStatus, {}, {}, {});
      }
    }
    engine.OnCommandTimer();
  });
  scheduler.start(300);
  QEventLoop loop;
  QTimer::singleShot(std::chrono::seconds(seconds + 6), &loop, &QEventLoop::quit);
  loop.exec();
  StopAttack(pid, stop, result);
  EngineFigures f;
  std::vector<double> delays;
  for (int u = 0; u < kLive; ++u) {
    const auto sent = live[static_cast<size_t>(u)]->SentTimes();
    const auto& lines = host.lines[static_cast<size_t>(u)];
    f.sent += static_cast<int>(sent.size());
    for (size_t k = 0; k < sent.size() && k < lines.size(); ++k) {
      const double ms = std::chrono::duration<double, std::milli>(lines[k] - sent[k]).count();
      delays.push_back(ms);
      ++f.written;
      f.onTime += ms <= 2000;
    }
  }
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    f.medianMs = delays[delays.size() / 2];
    f.worstMs = delays.back();
  }
  server.Close();
  return f;
}

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The attack in a child process until the parent closes `stop`; the child writes its connect
// count to `result`.
pid_t StartAttack(const qxms::net::Endpoint& server, const Attack& attack, int& stop, int& result) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
    std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    uint64_t connects = 0;
    {
      hostile::Attackers attackers(server, attack);
      char b;
      while (::read(toChild[0], &b, 1) > 0) {
      }
      attackers.Stop();
      connects = attackers.connects;
    }
    (void)!::write(fromChild[1], &connects, sizeof connects);
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  stop = toChild[1];
  result = fromChild[0];
  return pid;
}

// A host that answers a scan under `names` names before three live units answer it: it takes
// every request and answers none, answers group reads only, or drops every connect. The engine's
// scheduler every 300 ms. From the scan's end: when the live units' identity reads (MAC address)
// have their lines, and when the name reads the user asks of them then have theirs; the requests
// the host was sent, and when the last of them left.
enum class NamesHost { Unanswering, GroupReadsOnly, Unreachable };

struct NamesFigures {
  double identityS = -1, askS = -1;  // the last live unit's line; -1: not within the case
  int toHost = 0;
  double lastToHostS = 0;
  bool refused = false;
  int waitLines = 0;  // lines that say what waits or was not registered
};

class LineTimes : public FakeIPHost {
public:
  void AddStatusLine(const QString& text) override { timed.push_back({hostile::Clock::now(), text}); }
  std::vector<std::pair<hostile::Clock::time_point, QString>> timed;
};

// `addresses` > 1: the host answers from that many addresses (127.15.x.y), under `names` each.
NamesFigures RunNamesCase(NamesHost kind, int names, int seconds, int addresses = 1) {
  BenchEngine<LineTimes> site;
  CIPCommandEngine& engine = site.engine;
  LineTimes& host = site.host;
  CSocketServer& server = site.server;
  const qxms::net::Endpoint listener = site.listener;
  const qxms::net::Endpoint scanPort{listener.address, server.BoundUdpPort()};
  auto text = [](uint32_t a) { return QString::fromStdString(qxms::net::FormatIPv4(a)); };
  auto hostAt = [](int a) { return Loopback(15, a / 250, 1 + a % 250); };
  std::vector<std::unique_ptr<hostile::ChoosyHost>> choosy;
  std::vector<std::unique_ptr<SilentUnit>> silent;
  for (int a = 0; a < addresses; ++a)
    if (kind == NamesHost::Unreachable)
      silent.push_back(std::make_unique<SilentUnit>(hostAt(a)));
    else
      choosy.push_back(std::make_unique<hostile::ChoosyHost>(
          hostAt(a), listener, kind == NamesHost::GroupReadsOnly ? std::vector<int>{iptv::kGetGroupId} : std::vector<int>{}));
  std::vector<std::unique_ptr<hostile::AnsweringUnit>> live;
  QStringList liveText;
  for (int i = 0; i < 3; ++i) {
    live.push_back(std::make_unique<hostile::AnsweringUnit>(Loopback(16, 0, 1 + i), listener));
    liveText << text(Loopback(16, 0, 1 + i));
  }
  // The scan: the host's replies first, then the units', a scan's burst taken as the window takes it.
  engine.ScanRunning = true;
  for (int a = 0, sent = 0; a < addresses; ++a)
    for (int i = 0; i < names; ++i, ++sent) {
      hostile::SendScanReply(hostAt(a), scanPort, ("Fake " + std::to_string(i)).c_str());
      if (sent % 50 == 49)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  for (int i = 0; i < 3; ++i)
    hostile::SendScanReply(Loopback(16, 0, 1 + i), scanPort, ("Live " + std::to_string(i)).c_str());
  const auto scanUntil = hostile::Clock::now() + std::chrono::seconds(2);
  while (hostile::Clock::now() < scanUntil)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  engine.ScanRunning = false;
  NamesFigures f;
  const auto start = hostile::Clock::now();
  for (const QString& a : liveText)
    f.refused = !engine.QueueIPCommand(a, iptv::kGetDeviceName, {}, {}, {}) || f.refused;
  QTimer scheduler;
  scheduler.setTimerType(Qt::PreciseTimer);
  QObject::connect(&scheduler, &QTimer::timeout, [&] { engine.OnCommandTimer(); });
  scheduler.start(300);
  QEventLoop loop;
  QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
  loop.exec();
  scheduler.stop();
  auto lastLine = [&](const QString& what) {
    double last = 0;
    for (const QString& a : liveText) {
      double at = -1;
      for (const auto& [when, line] : host.timed)
        if (line.contains("T >> (" + a + ") \"" + what)) {
          at = std::chrono::duration<double>(when - start).count();
          break;
        }
      if (at < 0)
        return -1.0;
      last = std::max(last, at);
    }
    return last;
  };
  const double mac = lastLine("Get MAC"), group = lastLine("Get Group ID");
  f.identityS = mac < 0 || group < 0 ? -1 : std::max(mac, group);
  f.askS = lastLine("Get Device Name");
  QStringList hostLines;
  for (int a = 0; a < addresses; ++a)
    hostLines << "T >> (" + text(hostAt(a)) + ")";
  for (const auto& [when, line] : host.timed)
    for (const QString& h : hostLines)
      if (line.contains(h)) {
        ++f.toHost;
        f.lastToHostS = std::chrono::duration<double>(when - start).count();
        break;
      }
  for (const auto& [when, line] : host.timed)
    f.waitLines += line.contains("Not sent yet:") || line.contains("Not registered:");
  server.Close();
  return f;
}

// The status log, as the main window writes it.
class LogHost : public FakeIPHost, public IDiscoveryHost {
public:
  QString FormatTimeStamp() override { return CStatusLog::FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override {
    Count(text);
    log.AddStatusLine(text);
  }
  void AddLastingStatusLine(const QString& text) override {
    Count(text);
    log.AddLastingStatusLine(text);
  }
  IDeviceHost* DiscoveryDeviceOwner() override { return nullptr; }
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    FakeIPHost::WriteSourceLine(kind, sender, label, noun, line);
  }
  void Count(const QString& text) {
    chars += text.size();
    lines += text.count(QLatin1Char('\n'));
    notRegistered += static_cast<int>(text.count(QStringLiteral("Not registered: ")));
  }
  CStatusLog log;
  qint64 chars = 0, lines = 0;
  int notRegistered = 0;
};

struct ClashFigures {
  qint64 lines = 0, chars = 0;
  double turnMs = 0;  // the scan's end
  int keptOutNamed = 0, keptOutHeld = 0;  // "Not registered" lines written, and held at the end
  bool firstHeld = false;                 // the session's first line is still in the log
};

ClashFigures RunClashCase(bool oneMAC) {
  BenchEngine<LogHost> site;
  CIPCommandEngine& engine = site.engine;
  LogHost& host = site.host;
  const qxms::net::Endpoint scanPort{site.listener.address, site.server.BoundUdpPort()};
  const uint32_t at = Loopback(15, 0, 1);
  // The session's first line, and a scan's burst taken as the window takes it.
  host.log.AddStatusLine(CStatusLog::FormatTimeStamp() + "Session start\r\n");
  engine.ScanRunning = true;
  for (int n = 0; n < 1200; ++n) {
    hostile::SendScanReply(at, scanPort, ((n < 600 ? "RX " : "TX ") + std::to_string(n % 600)).c_str(), n >= 600);
    if (n % 50 == 49)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const auto scanUntil = hostile::Clock::now() + std::chrono::seconds(2);
  while (hostile::Clock::now() < scanUntil)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The host answers the MAC reads with one MAC for every name.
  if (oneMAC) {
    for (int i = 0; i < engine.TransmitterCount; ++i)
      engine.Transmitters[static_cast<size_t>(i)].MACAddress = QStringLiteral("00:1C:91:00:00:01");
    for (int i = 0; i < engine.ReceiverCount; ++i)
      engine.Receivers[static_cast<size_t>(i)].MACAddress = QStringLiteral("00:1C:91:00:00:01");
  }
  auto keptOutLines = [&] { return static_cast<int>(host.log.Text().count(QStringLiteral("Not registered: "))); };
  ClashFigures f;
  const qint64 chars0 = host.chars, lines0 = host.lines;
  DeviceList controllers, encoders, decoders;
  CDiscoveryList discovered;
  CSDevice* configuration = nullptr;
  CDeviceRegistration registration(&host, FoundLists{controllers, discovered, encoders, decoders, configuration});
  QElapsedTimer turn;
  turn.start();
  engine.ScanRunning = false;
  engine.NameKeptOutAtScanEnd();
  registration.ReportClashes(engine);
  f.turnMs = static_cast<double>(turn.nsecsElapsed()) / 1e6;
  f.lines = host.lines - lines0;
  f.chars = host.chars - chars0;
  f.keptOutNamed = host.notRegistered;
  f.keptOutHeld = keptOutLines();
  f.firstHeld = host.log.Text().contains(QStringLiteral("Session start"));
  site.server.Close();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int units = argc > 3 ? std::max(1, std::atoi(argv[3])) : 8;
  const std::string filter = argc > 4 ? argv[4] : "";
  using std::chrono::milliseconds;
  std::vector<Case> cases = {{"no attack", false, {}, {}}};
  for (int hosts : {1, 8, 16, 64}) {
    cases.push_back({"", true, {Shape::SlowHead, 0, hosts}, {}});
    cases.push_back({"", true, {Shape::Trickle, 100, hosts}, {}});
    for (int period : {50, 500})
      cases.push_back({"", true, {Shape::Junk, period, hosts}, {}});
    cases.push_back({"", true, {Shape::OpenClose, 0, hosts}, {}});
    cases.push_back({"", true, {Shape::Mix, 0, hosts}, {}});
  }
  cases.push_back({"", true, {Shape::Repeat, 100, 16}, {}});
  for (int hosts : {16, 64}) {
    for (int gap : {300, 1000})
      cases.push_back({"", true, {Shape::SlowHead, 0, hosts}, {milliseconds(gap), 1}});
    cases.push_back({"", true, {Shape::SlowHead, 0, hosts}, {milliseconds(100), 8}});
  }
  for (bool limit : {false, true})
    for (int gap : {0, 300}) {
      Case c{"", false, {}, {milliseconds(gap), 1}, 96, limit};
      c.name = "96 place-holding units" + std::string(limit ? ", descriptor limit 1024" : "") +
               (gap ? ", replies in two segments 300 ms apart" : "");
      cases.push_back(c);
    }
  for (Case& c : cases)
    if (c.name.empty()) {
      c.name = hostile::AttackName(c.attack);
      if (c.form.pieces > 1)
        c.name += ", replies in " + std::to_string(c.form.pieces) + " pieces " + std::to_string(c.form.gap.count()) + " ms apart";
      else if (c.form.gap.count() > 0)
        c.name += ", replies in two segments " + std::to_string(c.form.gap.count()) + " ms apart";
    }

  std::printf("%d units, one reply a second each, %d s a case, %d runs; goal: >= 99%% stored within 2 s, none cut\n",
              units, seconds, runs);
  std::printf("%-56s %8s %8s %14s %9s %9s %5s %9s %8s %8s %6s %7s\n", "case", "stored", "<= 2 s", "min run <= 2 s",
              "median", "worst", "cut", "no conn.", "shed/s", "posts/s", "named", "CPU");
  std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    if (!filter.empty() && c.name.find(filter) == std::string::npos)
      continue;
    int sent = 0, stored = 0, onTime = 0, cut = 0, unconnected = 0;
    std::vector<double> medians, worst, runOnTime;
    double cpu = 0, shed = 0, posts = 0;
    int unitsNamed = 0;
    for (int run = 0; run < runs; ++run) {
      rlimit before{};
      ::getrlimit(RLIMIT_NOFILE, &before);
      if (c.limit1024) {
        rlimit limit = before;
        limit.rlim_cur = std::min<rlim_t>(before.rlim_max, 1024);
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      hostile::ReplySite site(Loopback(10, 0, 1));
      int stop = -1, result = -1;
      const pid_t pid = c.attacked ? StartAttack(site.Listener(), c.attack, stop, result) : -1;
      int holdersStop = -1;
      const pid_t holders = c.placeHolders > 0 ? StartPlaceHolders(site.Listener(), c.placeHolders, holdersStop) : -1;
      if (holders > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // their listeners
        AskPlaceHolders(site.server, c.placeHolders);
      }
      // The attack takes its hold first (a new host is given the benefit of the doubt for the
      // time a unit's reply may take, 2 s).
      std::this_thread::sleep_for(std::chrono::seconds(3));
      const double cpu0 = CpuSeconds();
      const uint64_t shed0 = site.server.ConnectionsShed();
      const uint64_t posts0 = site.Posted();
      const auto t0 = hostile::Clock::now();
      site.StartUnits(units, std::chrono::seconds(1), c.form);
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      site.StopUnits();
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the last ones' time
      const double window = std::chrono::duration<double>(hostile::Clock::now() - t0).count();
      cpu += (CpuSeconds() - cpu0) / window;
      shed += static_cast<double>(site.server.ConnectionsShed() - shed0) / window;
      posts += static_cast<double>(site.Posted() - posts0) / window;
      StopAttack(pid, stop, result);
      if (holders > 0) {
        ::close(holdersStop);
        ::waitpid(holders, nullptr, 0);
      }
      ::setrlimit(RLIMIT_NOFILE, &before);
      const auto f = site.Take(std::chrono::milliseconds(2000));
      for (const QString& line : site.StatusLines())
        unitsNamed += line.contains(QStringLiteral("127.13."));
      sent += f.sent;
      stored += f.stored;
      onTime += f.onTime;
      cut += f.cut;
      unconnected += f.unconnected;
      medians.push_back(f.medianMs);
      worst.push_back(f.worstMs);
      runOnTime.push_back(f.sent ? 100.0 * f.onTime / f.sent : 0);
    }
    std::printf("%-56s %7.1f%% %7.1f%% %13.1f%% %7.0fms %7.0fms %5d %9d %8.0f %8.0f %6d %6.1f%%\n", c.name.c_str(),
                sent ? 100.0 * stored / sent : 0.0, sent ? 100.0 * onTime / sent : 0.0, Summarise(runOnTime).min,
                Summarise(medians).median, Summarise(worst).max, cut, unconnected, shed / runs, posts / runs,
                unitsNamed, 100.0 * cpu / runs);
    std::fflush(stdout);
  }

  std::printf("\nthe engine, 3 live units asked every second, 100 hosts whose connects fail slowly, %d s a case, %d runs;\n"
              "share of the live units' replies whose line was written within 2 s of the reply\n", seconds, runs);
  std::printf("%-56s %8s %8s %9s %9s\n", "case", "written", "<= 2 s", "median", "worst");
  for (bool limit : {false, true})
    for (bool spam : {false, true}) {
      if (limit && !spam)
        continue;
      const std::string name = std::string(spam ? "slow hosts send a reply every 100 ms" : "slow hosts, no replies") +
                               (limit ? ", descriptor limit 1024" : "");
      if (!filter.empty() && name.find(filter) == std::string::npos)
        continue;
      int sent = 0, written = 0, onTime = 0;
      std::vector<double> medians, worst;
      for (int run = 0; run < runs; ++run) {
        rlimit before{};
        ::getrlimit(RLIMIT_NOFILE, &before);
        if (limit) {
          rlimit l = before;
          l.rlim_cur = std::min<rlim_t>(before.rlim_max, 1024);
          ::setrlimit(RLIMIT_NOFILE, &l);
        }
        const EngineFigures f = RunEngineCase(seconds, spam);
        ::setrlimit(RLIMIT_NOFILE, &before);
        sent += f.sent;
        written += f.written;
        onTime += f.onTime;
        medians.push_back(f.medianMs);
        worst.push_back(f.worstMs);
      }
      std::printf("%-56s %7.1f%% %7.1f%% %7.0fms %7.0fms\n", name.c_str(), sent ? 100.0 * written / sent : 0.0,
                  sent ? 100.0 * onTime / sent : 0.0, Summarise(medians).median, Summarise(worst).max);
      std::fflush(stdout);
    }
  std::printf("\nthe engine, one host answering a scan under many names before 3 live units, %d s a case;\n"
              "from the scan's end: the live units' identity reads (MAC and group) and the user's name reads have\n"
              "their lines, the requests the host was sent and when the last left (goal: the user's lines within\n"
              "12 s, none refused, the identity reads within the case)\n",
              seconds * 10);
  std::printf("%-40s %6s %12s %12s %9s %10s %8s\n", "host", "names", "identity s", "user reads s", "to host", "last s",
              "refused");
  const char* kinds[] = {"takes every request, answers none", "answers group reads only", "drops every connect"};
  for (NamesHost kind : {NamesHost::Unanswering, NamesHost::GroupReadsOnly, NamesHost::Unreachable})
    for (int names : {20, 60, 300}) {
      const std::string name = std::string(kinds[static_cast<int>(kind)]);
      if (!filter.empty() && (name + " names").find(filter) == std::string::npos)
        continue;
      const NamesFigures f = RunNamesCase(kind, names, seconds * 10);
      std::printf("%-40s %6d %12.1f %12.1f %9d %10.1f %8s\n", name.c_str(), names, f.identityS, f.askS, f.toHost,
                  f.lastToHostS, f.refused ? "yes" : "no");
      std::fflush(stdout);
    }
  std::printf("\nthe clash flood: one host answers a scan from one address under 600 receiver and 600 transmitter\n"
              "names; the scan's end (units kept out named, clash lines) into the status log (goal: the turn\n"
              "well within 16 ms, the \"Not registered\" lines kept: held / written)\n");
  std::printf("%-40s %9s %10s %10s %15s %11s\n", "case", "lines", "chars", "turn ms", "not registered",
              "first line");
  for (bool oneMAC : {false, true}) {
    const std::string name = std::string("clash flood") + (oneMAC ? ", one MAC" : "");
    if (!filter.empty() && name.find(filter) == std::string::npos)
      continue;
    for (int run = 0; run < runs; ++run) {
      const ClashFigures f = RunClashCase(oneMAC);
      std::printf("%-40s %9lld %10lld %10.1f %7d / %5d %11s\n", name.c_str(), static_cast<long long>(f.lines),
                  static_cast<long long>(f.chars), f.turnMs, f.keptOutHeld, f.keptOutNamed,
                  f.firstHeld ? "held" : "gone");
      std::fflush(stdout);
    }
  }
  // The same host at many addresses, under 4 names each (it takes every request and answers
  // none), for at least 150 s: its addresses' own reads fill the room the ring gives them.
  const int longCase = std::max(150, seconds * 10);
  std::printf("\none host answering the scan from many addresses, 4 names each, takes every request and answers\n"
              "none, before 3 live units, %d s a case; columns as above, and the lines that say what waits\n", longCase);
  std::printf("%-40s %6s %12s %12s %9s %10s %8s %6s\n", "addresses", "names", "identity s", "user reads s", "to host",
              "last s", "refused", "lines");
  for (int addresses : {50, 250}) {
    const std::string name = std::to_string(addresses) + " addresses";
    if (!filter.empty() && name.find(filter) == std::string::npos)
      continue;
    const NamesFigures f = RunNamesCase(NamesHost::Unanswering, 4, longCase, addresses);
    std::printf("%-40s %6d %12.1f %12.1f %9d %10.1f %8s %6d\n", name.c_str(), 4, f.identityS, f.askS, f.toHost,
                f.lastToHostS, f.refused ? "yes" : "no", f.waitLines);
    std::fflush(stdout);
  }
  return 0;
}
