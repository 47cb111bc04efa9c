// The configuration list's read-ahead over 16 MB of files of the densest elements the counts
// allow (every list of a switcher at its most, each element a number): a list read's worker CPU
// and what it keeps until the next list read, against the same worker keeping each file's
// members as they are parsed (how the read-ahead kept them before they were packed). Each side a
// list read of its own, taking turns; heap in use (malloc's count) and resident memory, each
// after the worker ended, less before the list read.
//   readahead_bench [runs] [MB]
#include "benchstats.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/ipswitcherhost.h"
#include "ipswitch/switcherfiledata.h"
#include "network/ipcommandengine.h"
#include "platform/workerpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class Host : public IIPSwitcherHost {
public:
  explicit Host(const QString& folder) : m_folder(folder) {}
  int EncoderCount() override { return 0; }
  CSDevice* EncoderAt(int) override { return nullptr; }
  int DecoderCount() override { return 0; }
  CSDevice* DecoderAt(int) override { return nullptr; }
  CIPCommandEngine& IPEngine() override { return m_engine; }
  void SelectIPTransmitter(int, bool, bool) override {}
  void SelectIPReceiver(int, bool, bool) override {}
  CSDevice* SelectedDevice() override { return nullptr; }
  bool IsDeviceAlive(const CSDevice*) override { return false; }
  IControllerTcpLink* ControllerTcpLink() override { return nullptr; }
  QString SwitchersFolder() override { return m_folder; }
  void StartPassTimer(double) override {}
  void StopPassTimer() override {}

private:
  QString m_folder;
  CIPCommandEngine m_engine{nullptr, nullptr};
};

std::string DenseFile() {
  const auto list = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i)
      text += i ? ",0" : "0";
    return text + "]";
  };
  return R"({"switcher":{"n_in":1024,"n_out":1024,"inputs":)" + list(ipswitch::kMaxEntries) +
         R"(,"outputs":)" + list(ipswitch::kMaxEntries) + R"(,"videowalls":)" + list(ipswitch::kMaxWalls) +
         R"(},"presets":)" + list(ipswitch::kMaxPresets) + "}";
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double HeapMB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024;
  return 0;
}

struct Figures {
  std::vector<double> cpu, heap, resident;
  void Add(double c, double h, double r) {
    cpu.push_back(c);
    heap.push_back(h);
    resident.push_back(r);
  }
  void Print(const char* name) const {
    const Summary c = Summarise(cpu), h = Summarise(heap), r = Summarise(resident);
    std::printf("%-28s worker CPU %.2f / %.2f / %.2f s   kept heap %+.1f / %+.1f / %+.1f MB   kept resident "
                "%+.1f / %+.1f / %+.1f MB\n",
                name, c.min, c.median, c.max, h.min, h.median, h.max, r.min, r.median, r.max);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const qint64 total = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 16) * qint64{1 << 20};
  QTemporaryDir dir;
  const QString folder = dir.path() + "/Switchers/";
  QDir().mkpath(folder);
  const std::string dense = DenseFile();
  QStringList files;
  for (qint64 bytes = 0; bytes + static_cast<qint64>(dense.size()) <= total; bytes += static_cast<qint64>(dense.size())) {
    files << QStringLiteral("Dense%1.swt").arg(files.size());
    QFile f(folder + files.back());
    if (!f.open(QIODevice::WriteOnly) || f.write(dense.data(), static_cast<qint64>(dense.size())) != static_cast<qint64>(dense.size()))
      return 1;
  }
  std::printf("%lld files of %zu bytes (%.1f MB), %d runs each, min / median / max\n",
              static_cast<long long>(files.size()), dense.size(), files.size() * dense.size() / double(1 << 20), runs);

  Host host(folder);
  Figures parsed, packed;
  for (int round = 0; round < runs; ++round) {
    TakeTurns(
        round,
        [&] {
          CIPSwitcher model(&host);
          malloc_trim(0);
          const double h0 = HeapMB(), r0 = ResidentMB(), c0 = CpuSeconds();
          model.ReadSwitcherFilesAhead(files);
          qxms::FileWorkPool().waitForDone();
          packed.Add(CpuSeconds() - c0, HeapMB() - h0, ResidentMB() - r0);
        },
        [&] {
          // The members kept as parsed, walked by the same rule of bytes, on one worker.
          std::vector<SwitcherFileParse> kept;
          malloc_trim(0);
          const double h0 = HeapMB(), r0 = ResidentMB(), c0 = CpuSeconds();
          std::thread worker([&] {
            qint64 bytes = 0;
            for (const QString& file : files) {
              bytes += std::clamp<qint64>(QFileInfo(folder + file).size(), 0, ipswitch::kMaxFileBytes);
              if (bytes > CIPSwitcher::kReadAheadBytes)
                return;
              kept.push_back(ParseSwitcherFile(folder + file));
            }
          });
          worker.join();
          parsed.Add(CpuSeconds() - c0, HeapMB() - h0, ResidentMB() - r0);
        });
  }
  parsed.Print("members kept as parsed");
  packed.Print("read-ahead (packed)");
  return 0;
}
