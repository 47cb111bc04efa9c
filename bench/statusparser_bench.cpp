// Parsing a whole status dump (identification, network block, matrix section) of 1 KB, 16 KB
// and 256 KB: the time per byte must stay flat as the reply grows. bench/statusparser_bench.sh
// compares with grep.
//
//   statusparser_bench                      run, then print the time per byte of each size
//   statusparser_bench --write-reports DIR  write the three reports for the comparison script,
//                                           their "\r" line ends made "\n" (grep reads lines)
#include "perbytereporter.h"
#include "device/csdevice.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int kSizes[] = {1 << 10, 16 << 10, 256 << 10};

QString Filler(int bytes) {
  QString out;
  for (int i = 0; out.size() < bytes; ++i)
    out += QString::asprintf("Port %03d : Link = Up, Signal = 1080p60, Temperature = 41C\r", i % 1000);
  return out;
}

// An 8x8 HDMI matrix report of about `bytes` characters: its lines spread between filler, and
// output 5 missing from each group so that some keys are searched to the end.
QString MakeReport(int bytes) {
  QString edid, hdmi, audio;
  for (int p = 1; p <= 8; ++p) {
    if (p == 5)
      continue;
    edid += QString::asprintf("HDMI Input 0%d  : EDID = DEFAULT %02d\r", p, p);
    hdmi += QString::asprintf("HDMI Output 0%d : IN = %02d, OUT = ON\r", p, 9 - p);
    audio += QString::asprintf("Audio Output 0%d : IN = %02d, Balanced = Enabled, PCM = Enabled\r", p, p);
  }
  const QString head = QStringLiteral(
      "\rTessaly Electronics\rQX-LU8x8E System Address : 01 F/W version : 1.20--\r------\r"
      "MAC Address = 00:1A:2B:3C:4D:73--\rHost IP Address = 192.168.001.053--\r"
      "Net Mask = 255.255.255.000--\rRouter IP Address = 192.168.001.001--\rTCP Port =   23\r"
      "DHCP = Disable\r");
  const int fill = std::max(0, static_cast<int>(bytes - head.size() - edid.size() - hdmi.size() - audio.size()) / 4);
  QString report = head + Filler(fill) + edid + Filler(fill) + hdmi + Filler(fill) + audio;
  report += Filler(static_cast<int>(bytes - report.size()));
  return report.left(bytes);
}

void BM_ParseStatusDump(benchmark::State& state) {
  const QString report = MakeReport(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CSDevice d;
    d.ParseDeviceReply(report);
    benchmark::DoNotOptimize(d.m_aVideoInput);
  }
  state.SetBytesProcessed(state.iterations() * report.size());
  state.counters["s/byte"] = benchmark::Counter(static_cast<double>(report.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseStatusDump)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);


int WriteReports(const char* dir) {
  for (int size : kSizes) {
    QFile f(QString::asprintf("%s/status_%d.txt", dir, size));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    QByteArray report = MakeReport(size).toLatin1();
    report.replace('\r', '\n');
    f.write(report);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-reports") == 0)
    return WriteReports(argv[2]);
  benchmark::Initialize(&argc, argv);
  PerByteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double first = 0;
  for (int size : kSizes) {
    const auto it = reporter.perByte.find("BM_ParseStatusDump/" + std::to_string(size));
    if (it == reporter.perByte.end())
      continue;
    if (first == 0)
      first = it->second;
    std::printf("status dump %7d bytes: %6.2f ns per byte (%.2f x the 1 KB figure)\n", size, it->second * 1e9,
                it->second / first);
  }
  benchmark::Shutdown();
  return 0;
}
