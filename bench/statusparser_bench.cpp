// Parsing a whole status dump (identification, network block, matrix section) of 1 KB, 16 KB
// and 256 KB: the time per byte must stay flat as the reply grows. The same for an NV540
// decoder's dump with its unit tables and walls, and for the master controller's transmitter
// and receiver tables (up to 256 rows each). bench/statusparser_bench.sh compares with grep.
//
//   statusparser_bench                      run, then print the time per byte of each size
//   statusparser_bench --write-reports DIR  write the reports for the comparison script
//   statusparser_bench --parse-file FILE SIZE  parse a file of reports of SIZE bytes each
#include "perbytereporter.h"
#include "device/csdevice.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <utility>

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

// An NV540 decoder's dump: control ports, its own status, two encoders and as many decoder rows
// as half of `bytes` holds (at most 256, four to a 2 x 2 wall), filler between the rows.
QString MakeDecoderReport(int bytes) {
  QString head = QStringLiteral(
      "\rTessaly Electronics\rQX-NV540DEC F/W Version : BV1.0,MV2.1,AV3.2--\r------\r"
      "Device Name = Wall TL         System Group ID = 0012\rMAC Address = 00:11:22:33:55:01--\r"
      "Host IP Address = 192.168.001.041--\rNet Mask = 255.255.255.000--\rRouter IP Address = 192.168.001.001--\r"
      "TCP Port = 5000\rDHCP = Disable\rControl I/O Ports Status\r-- Main : TCP = 5000\r"
      "-- I/O1: CM=Varnak, CFG=IR IN,OSL=3, RS=009600-8-0-1, IRS=2\r--       TCP=5001, IGD=0011, OGD=0012\r"
      "--          Video Output Status\r: DN=Wall TL         , MAC=00:11:22:33:55:01, GID=0201, LINK=ON\r"
      "--       IP=192.168.001.041, IN=0001, OUT=ON, HPD=ON, HCP=ON, DG=OF\r"
      "NV540ENC Video Input Status\r");
  for (int r = 1; r <= 2; ++r)
    head += QString::asprintf(
        "%04d: DN=Encoder %-8d, MAC=00:11:22:33:44:%02d, GID=%04d, LINK=ON\r"
        "--       IP=192.168.001.%03d , VA=HDMI, HPD=ON, HCP=OF, AUD=2CH PCM\r"
        "--       AS=HDMI, AV=50, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r",
        r, r, r, 100 + r, 40 + r);
  head += QStringLiteral("NV540DEC Video Output Status\r");
  auto row = [](int r) {
    const int c = (r - 1) % 4;  // place in its 2 x 2 wall
    return QString::asprintf(
        "%04d: DN=Decoder %-8d, MAC=00:11:22:33:55:%02X, GID=%04d, LINK=ON\r"
        "--       IP=192.168.%03d.%03d, IN=%04d, OUT=ON, HPD=ON, HCP=ON, DG=OF\r"
        "--       AV=40, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r"
        "--       VW=ON , VID=%02d, MWH=02, MWV=02, MWP=%03d, SWH=02, SWV=02\r"
        "--       SWP=%03d, BWL=0010, BHL=0012, SWL=1920, SHL=1080, MSL=000\r"
        "--       MSR=000, MSU=000, MSD=000, SUH=0001, SUV=0001, SRR=0\r",
        r, r, r % 256, 200 + r, r / 250, r % 250, 1 + r % 2, 1 + (r - 1) / 4 % 99, c + 1, c + 1);
  };
  const int rows = std::clamp(static_cast<int>((bytes / 2) / row(1).size()), 1, 256);
  const int fill = std::max(0, static_cast<int>(bytes - head.size()) - rows * static_cast<int>(row(1).size())) / rows;
  QString report = head;
  for (int r = 1; r <= rows; ++r)
    report += row(r) + Filler(fill);
  return report.left(bytes);
}

// The master controller's dump with its transmitter and receiver tables: as many rows as half
// of `bytes` holds (at most 256 in each), filler between the rows.
QString MakeControllerTables(int bytes) {
  const QString head = QStringLiteral(
      "\rTessaly Electronics\rQX-HC4100 F/W Version : 3.12--\r------\rMAC Address = 00:1A:2B:3C:4D:5E--\r"
      "Host IP Address = 192.168.001.020--\rNet Mask = 255.255.255.000--\rRouter IP Address = 192.168.001.001--\r"
      "TCP Port = 2323\rDHCP = Enable \r------\r");
  auto row = [](int r, bool receiver) {
    return QString::asprintf("%04d: Device ID = %-16s    , MAC = 00:11:22:33:%02X:%02X\r--       IP = 10.0.%d.%d%s%04d,"
                             "  LINK = %s\r",
                             r, qPrintable(QString::asprintf(receiver ? "Receiver %d" : "Transmitter %d", r)),
                             receiver ? 0x77 : 0x66, r % 256, r / 250, r % 250,
                             receiver ? ", Video Input = " : ", IGMP Group = ", receiver ? 1 + r % 16 : 100 + r,
                             r % 7 ? "OK" : "NC");
  };
  const int size = static_cast<int>(row(1, false).size());
  const int rows = std::clamp(static_cast<int>((bytes / 2) / (2 * size)), 1, 256);
  const int fill = std::max(0, static_cast<int>(bytes - head.size()) - 2 * rows * size) / (2 * rows);
  QString report = head + "Video Input TX Status\r";
  for (int r = 1; r <= rows; ++r)
    report += row(r, false) + Filler(fill);
  report += "Video Output RX Status\r";
  for (int r = 1; r <= rows; ++r)
    report += row(r, true) + Filler(fill);
  return report.left(bytes);
}

void ParseOnce(benchmark::State& state, const QString& report) {
  for (auto _ : state) {
    CSDevice d;
    d.ParseDeviceReply(report);
    benchmark::DoNotOptimize(d.m_Outputs);
  }
  state.SetBytesProcessed(state.iterations() * report.size());
  state.counters["s/byte"] = benchmark::Counter(static_cast<double>(report.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_ParseDecoderReport(benchmark::State& state) {
  ParseOnce(state, MakeDecoderReport(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseDecoderReport)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

void BM_ParseControllerTables(benchmark::State& state) {
  ParseOnce(state, MakeControllerTables(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseControllerTables)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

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


// Each report as the unit sends it ("\r" line ends, NAME_SIZE.cr, for ours) and with its line
// ends made "\n" (NAME_SIZE.txt, for grep, which reads lines).
int WriteReports(const char* dir) {
  for (int size : kSizes) {
    for (const auto& [name, make] : {std::pair{"status", &MakeReport}, std::pair{"decoder", &MakeDecoderReport},
                                     std::pair{"tables", &MakeControllerTables}}) {
      QByteArray report = make(size).toLatin1();
      QFile cr(QString::asprintf("%s/%s_%d.cr", dir, name, size));
      QFile lines(QString::asprintf("%s/%s_%d.txt", dir, name, size));
      if (!cr.open(QIODevice::WriteOnly) || !lines.open(QIODevice::WriteOnly) || cr.write(report) != report.size())
        return 1;
      report.replace('\r', '\n');
      if (lines.write(report) != report.size())
        return 1;
    }
  }
  return 0;
}

// The whole-process side of the script's comparison: a file of reports of `size` bytes each,
// each read as the link hands a reply over (Latin-1 text) and parsed into a fresh unit; prints
// the count of parsed reports. Timed from outside, as grep is.
int ParseFile(const char* path, int size) {
  QFile f(QString::fromLocal8Bit(path));
  if (size <= 0 || !f.open(QIODevice::ReadOnly))
    return 1;
  QByteArray bytes(size, Qt::Uninitialized);
  int64_t parsed = 0;
  while (f.read(bytes.data(), size) == size) {
    CSDevice d;
    d.ParseDeviceReply(QString::fromLatin1(bytes));
    parsed += !d.m_Dev.m_strMAC.isEmpty();
  }
  std::printf("%lld\n", static_cast<long long>(parsed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-reports") == 0)
    return WriteReports(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--parse-file") == 0)
    return ParseFile(argv[2], std::atoi(argv[3]));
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
  for (const auto& [bench, label] : {std::pair{"BM_ParseDecoderReport/", "decoder report"},
                                     std::pair{"BM_ParseControllerTables/", "controller tables"}}) {
    double base = 0;
    for (int size : kSizes) {
      const auto it = reporter.perByte.find(bench + std::to_string(size));
      if (it == reporter.perByte.end())
        continue;
      if (base == 0)
        base = it->second;
      std::printf("%s %7d bytes: %6.2f ns per byte (%.2f x the 1 KB figure)\n", label, size, it->second * 1e9,
                  it->second / base);
    }
  }
  benchmark::Shutdown();
  return 0;
}
