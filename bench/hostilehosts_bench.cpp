// The reply listener (the command socket object, its slot ring drained on each posted message)
// beside hosts on the LAN that mean to keep the units' replies out: for each attack shape, the
// share of the units' replies stored whole, the share stored within 2 s of being sent, their
// median and worst delay, replies cut, the messages posted to the window a second, status lines
// that named a unit, and the CPU the listener's side took (the hostile hosts run in a child
// process of their own). The units answer requests the site sends them through the command
// socket object, as the engine does. The first row is the same units with no attack.
//   hostilehosts_bench [seconds per case] [runs] [units] [case name filter]
#include "network/hostilehosts.h"
#include "benchstats.h"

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
};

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

}  // namespace

int main(int argc, char** argv) {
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
      hostile::ReplySite site(Loopback(10, 0, 1));
      int stop = -1, result = -1;
      const pid_t pid = c.attacked ? StartAttack(site.Listener(), c.attack, stop, result) : -1;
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
      if (pid > 0) {
        ::close(stop);
        uint64_t connects = 0;
        (void)!::read(result, &connects, sizeof connects);
        ::close(result);
        ::waitpid(pid, nullptr, 0);
      }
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
  return 0;
}
