// Enciphers and deciphers 16 MiB as a container file, side by side with the openssl command
// line doing AES-128 CFB on the same file, and prints our throughput over openssl's.
#include "core/filecipher.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr qint64 kSize = 16 * 1024 * 1024;

struct Files {
  QTemporaryDir dir;
  QString plain, container, opensslOut, opensslBack, back;
  QByteArray key, iv;

  Files() {
    plain = dir.path() + "/payload.bin";
    container = dir.path() + "/payload.prjf";
    opensslOut = dir.path() + "/payload.ossl";
    opensslBack = dir.path() + "/payload.ossl.back";
    QByteArray data(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
      data[i] = char((i * 2654435761u) >> 13);
    QFile f(plain);
    if (f.open(QIODevice::WriteOnly))
      f.write(data);
    f.close();
    // The same key a container of this kind would use with salt 0.
    const FileCipherKeySet keys = FileCipherKeys();
    key = QByteArray(reinterpret_cast<const char*>(keys.KindKey(kCipherProject)), 12) + QByteArray(4, '\0');
    iv = QByteArray(reinterpret_cast<const char*>(keys.chain), 16);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_QxmsEncryptFile(benchmark::State& state) {
  Files& files = TheFiles();
  CFileCipher cipher;
  for (auto _ : state) {
    const QByteArray payload = ReadFile(files.plain);
    if (!cipher.EncryptFile(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size(), files.container,
                            kCipherProject, false))
      state.SkipWithError("EncryptFile failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_QxmsDecryptFile(benchmark::State& state) {
  Files& files = TheFiles();
  CFileCipher cipher;
  const QByteArray payload = ReadFile(files.plain);
  cipher.EncryptFile(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size(), files.container,
                     kCipherProject, false);
  for (auto _ : state) {
    QByteArray out;
    uint64_t length = 0;
    if (!cipher.DecryptFile(out, length, files.container) || length != uint64_t(kSize))
      state.SkipWithError("DecryptFile failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

// The cipher alone, in memory: what the image store pays per picture.
void BM_QxmsDecryptBuffer(benchmark::State& state) {
  CFileCipher cipher;
  QByteArray data(kSize, 'a');
  for (auto _ : state) {
    cipher.DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void RunOpenssl(benchmark::State& state, bool decrypt) {
  Files& files = TheFiles();
  if (decrypt) {
    QProcess::execute("openssl", {"enc", "-e", "-aes-128-cfb", "-nopad", "-K", files.key.toHex(), "-iv",
                                  files.iv.toHex(), "-in", files.plain, "-out", files.opensslOut});
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const int rc = QProcess::execute(
        "openssl", {"enc", decrypt ? "-d" : "-e", "-aes-128-cfb", "-nopad", "-K", files.key.toHex(), "-iv",
                    files.iv.toHex(), "-in", decrypt ? files.opensslOut : files.plain, "-out",
                    decrypt ? files.opensslBack : files.opensslOut});
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (rc != 0)
      state.SkipWithError("openssl failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_OpensslEncryptFile(benchmark::State& state) { RunOpenssl(state, false); }
void BM_OpensslDecryptFile(benchmark::State& state) { RunOpenssl(state, true); }

BENCHMARK(BM_QxmsEncryptFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpensslEncryptFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QxmsDecryptFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpensslDecryptFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QxmsDecryptBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's seconds per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.iterations > 0 && !run.error_occurred)
        m_seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
  }
  void PrintRatios() const {
    auto mibps = [&](const char* name) {
      auto it = m_seconds.find(name);
      return it == m_seconds.end() || it->second <= 0 ? 0.0 : (kSize / 1048576.0) / it->second;
    };
    const struct {
      const char* what;
      const char* ours;
      const char* theirs;
    } pairs[] = {{"encipher 16 MiB file", "BM_QxmsEncryptFile/real_time", "BM_OpensslEncryptFile/manual_time"},
                 {"decipher 16 MiB file", "BM_QxmsDecryptFile/real_time", "BM_OpensslDecryptFile/manual_time"}};
    std::printf("\n%-22s %12s %12s %8s\n", "", "ours MiB/s", "openssl", "ratio");
    for (const auto& p : pairs) {
      const double ours = mibps(p.ours), theirs = mibps(p.theirs);
      std::printf("%-22s %12.1f %12.1f %8.2f\n", p.what, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    std::printf("(our container file is written under a temporary name and flushed to disk before the\n"
                " rename; openssl writes in place without a flush. openssl uses AES instructions, we\n"
                " use the portable table-driven rounds.)\n");
  }

private:
  std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
