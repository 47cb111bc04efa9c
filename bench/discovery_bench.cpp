// Discovery's replies from a LAN of many answering addresses: the window thread's CPU to take
// every reply of N distinct addresses, each answering twice (a scan's queries), through the
// discovery list (one device per address) and the probe's outside entries, the lines within
// the log's budget. Four sizes and the exponent of the growth (1: each reply costs the same).
// Then 100,000 addresses answering once each beside 253 units of the scanned /24 (answering
// once each, spread through them): ordinary addresses, and addresses chosen to fall into one run
// of slots of the fixed hash the count of units kept out had (computed here against that
// function); the CPU a reply and the units of the /24 listed.
//   discovery_bench [runs] [chosen addresses, default 100000]
#include "core/linebudget.h"
#include "device/csdevice.h"
#include "network/discovery.h"

#include <algorithm>
#include <bit>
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

ReceivedMessage Message(const std::string& text, uint32_t from) {
  ReceivedMessage m;
  m.kept = static_cast<uint16_t>(text.size());
  m.received = static_cast<uint32_t>(text.size());
  std::memcpy(m.bytes.data(), text.data(), text.size());
  m.peerAddress = from;
  return m;
}

std::string Dotted(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) + "." +
         std::to_string(a & 255);
}

// The slot the count of units kept out gave an address before its hash was seeded.
size_t OldCountSlot(uint32_t address) {
  const size_t mask = std::bit_ceil(discovery::kKeptOutCounted * 2) - 1;
  return static_cast<size_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// `count` replies from 10.1.0.1 on (never .0 or .255 last), ordinary or all in the first few
// slots of the old count, with the 253 units of 10.0.0.0/24 spread through them.
std::vector<ReceivedMessage> Flood(int count, bool chosen) {
  std::vector<uint32_t> from;
  for (uint32_t a = (10u << 24) | (1u << 16); from.size() < static_cast<size_t>(count); ++a)
    if ((a & 255) != 0 && (a & 255) != 255 && (!chosen || OldCountSlot(a) < 2048))
      from.push_back(a);
  std::vector<ReceivedMessage> out;
  constexpr int kUnits = 253;
  int unit = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    while (unit < kUnits && static_cast<int64_t>(i) * (kUnits + 1) >= static_cast<int64_t>(unit + 1) * count) {
      const uint32_t a = (10u << 24) | static_cast<uint32_t>(unit + 2);
      out.push_back(Message(discovery::FormatReply(discovery::kProducts[2].header, "Real", "1", Dotted(a)), a));
      ++unit;
    }
    const char* header = discovery::kProducts[i % 2 ? 2 : 0].header;
    out.push_back(Message(discovery::FormatReply(header, "Flood", "1", Dotted(from[i])), from[i]));
  }
  return out;
}

// CPU ms of the window's thread to take the replies (twice each), in passes of the slot table.
double Run(const std::vector<ReceivedMessage>& replies, size_t& listed, int rounds = 2, size_t* inside = nullptr) {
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
  for (int round = 0; round < rounds; ++round)
    for (const ReceivedMessage& m : replies) {
      discovery.AddSlot(m);
      if (discovery.SlotCount() == discovery::kSlotTableSize)
        discovery.ParseDiscoveryReplies(own);
    }
  discovery.ParseDiscoveryReplies(own);
  const double ms = ThreadCpuMs() - start;
  listed = list.size();
  if (inside) {
    *inside = 0;
    for (const auto& device : list) {
      uint32_t at = 0;
      if (ParseDottedAddress(device->m_Dev.m_strIP, at) && (at >> 8) == (10u << 16))
        ++*inside;
    }
  }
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
  const int chosen = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  std::printf("\n| %d addresses once, 253 units inside | CPU ms min / median / max | per reply us (median) "
              "| units inside listed |\n|---|---|---|---|\n",
              chosen);
  const std::vector<ReceivedMessage> floods[2] = {Flood(chosen, false), Flood(chosen, true)};
  std::vector<double> ms[2];
  size_t inside[2] = {0, 0}, listed = 0;
  for (int r = 0; r < runs; ++r)
    for (int pick : {r % 2, 1 - r % 2})
      ms[pick].push_back(Run(floods[pick], listed, 1, &inside[pick]));
  for (int pick : {0, 1}) {
    std::sort(ms[pick].begin(), ms[pick].end());
    const double median = ms[pick][ms[pick].size() / 2];
    std::printf("| %s | %.1f / %.1f / %.1f | %.2f | %zu |\n", pick ? "chosen for the old hash" : "ordinary",
                ms[pick].front(), median, ms[pick].back(), median * 1e3 / static_cast<double>(floods[pick].size()),
                inside[pick]);
  }
  return 0;
}
