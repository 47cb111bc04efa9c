// Discovery's replies from a LAN of many answering addresses: the window thread's CPU to take
// every reply of N distinct addresses, each answering twice (a scan's queries), through the
// discovery list (one device per address) and the probe's outside entries, the lines within
// the log's budget. Four sizes and the exponent of the growth (1: each reply costs the same).
//   discovery_bench [runs]
#include "core/linebudget.h"
#include "device/csdevice.h"
#include "network/discovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

class Host : public IDiscoveryHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { chars += text.size(); }
  void AddLastingStatusLine(const QString& text) override { chars += text.size(); }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    if (budget.Take(kind, source, 0, label, noun, line))
      AddStatusLine(line());
  }
  IDeviceHost* DiscoveryDeviceOwner() override { return nullptr; }
  CLineBudget budget;
  qsizetype chars = 0;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Own address 10.0.0.1; the hosts are 10.1.x.y, outside its /24 (the probe's outside entries).
std::vector<ReceivedMessage> Replies(int hosts) {
  std::vector<ReceivedMessage> out;
  for (int h = 0; h < hosts; ++h) {
    const std::string at = "10.1." + std::to_string(h / 250) + "." + std::to_string(h % 250 + 1);
    const std::string text = discovery::FormatReply(discovery::kProducts[2].header, "Unit", "1", at);
    ReceivedMessage m;
    m.kept = static_cast<uint16_t>(text.size());
    m.received = static_cast<uint32_t>(text.size());
    std::memcpy(m.bytes.data(), text.data(), text.size());
    m.peerAddress = (10u << 24) | (1u << 16) | (static_cast<uint32_t>(h / 250) << 8) | static_cast<uint32_t>(h % 250 + 1);
    out.push_back(m);
  }
  return out;
}

// CPU ms of the window's thread to take the replies (twice each), in passes of the slot table.
double Run(const std::vector<ReceivedMessage>& replies, size_t& listed) {
  Host host;
#if defined(QXMS_DISCOVERY_VECTOR)
  std::vector<std::unique_ptr<CSDevice>> list;
#else
  CDiscoveryList list;
#endif
  ProbeTable probe;
  CDiscovery discovery(&host, list, probe);
  const QString own = QStringLiteral("10.0.0.1");
  const double start = ThreadCpuMs();
  for (int round = 0; round < 2; ++round)
    for (const ReceivedMessage& m : replies) {
      discovery.AddSlot(m);
      if (discovery.SlotCount() == discovery::kSlotTableSize)
        discovery.ParseDiscoveryReplies(own);
    }
  discovery.ParseDiscoveryReplies(own);
  const double ms = ThreadCpuMs() - start;
  listed = list.size();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int sizes[] = {2500, 5000, 10000, 20000};
  std::printf("| hosts | replies | CPU ms min / median / max | per reply us (median) | listed |\n|---|---|---|---|---|\n");
  double first = 0, firstN = 0;
  for (int n : sizes) {
    const std::vector<ReceivedMessage> replies = Replies(n);
    std::vector<double> ms;
    size_t listed = 0;
    for (int r = 0; r < runs; ++r)
      ms.push_back(Run(replies, listed));
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("| %d | %d | %.1f / %.1f / %.1f | %.2f | %zu |\n", n, 2 * n, ms.front(), median, ms.back(),
                median * 1e3 / (2 * n), listed);
    if (first == 0) {
      first = median;
      firstN = n;
    } else if (n == sizes[3]) {
      std::printf("exponent of the growth (%d to %d hosts): %.2f\n", static_cast<int>(firstN), n,
                  std::log(median / first) / std::log(n / firstN));
    }
    std::fflush(stdout);
  }
  return 0;
}
