// TFTP and HTTP transfers beside the public tools, on loopback in a namespace of the bench's
// own (bench/tftp.sh):
//  - put: our video firmware upload (one block per tick, the ticks back to back) of one file to
//    tftpd-hpa, beside `tftp -m binary 127.0.0.1 -c put` of the same file;
//  - get: our preview download (receive thread, posted 6310) of one file from tftpd-hpa, beside
//    `tftp -m binary 127.0.0.1 -c get`;
//  - http: our web copy of a 32 MiB video image (libcurl on a worker, the UI thread waiting)
//    from python's http.server, beside `curl -s -o /dev/null`.
// Usage: tftp_bench [KiB for put and get, default 1024, at most 1953] [rounds, default 5]
#include "network/firmwareupload.h"
#include "network/firmwareweb.h"
#include "network/tftp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Work that fails gives -1, which Compare rejects as not above zero. The checks inside the work
// count towards its time.
double Seconds(const std::function<bool()>& work) {
  const auto t0 = Clock::now();
  const bool ok = work();
  return ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
}

// One object is both the upload's host and its loading dialog: FirmwareLoadingDialog returns this,
// so progress arrives in SetProgress. The timer calls do nothing because ourPut drives the ticks
// itself.
class UploadHost : public IFirmwareUploadHost, public ILoadingDialog {
public:
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  void DropReplySlots() override {}
  ILoadingDialog* FirmwareLoadingDialog() override { return this; }
  void PostStatusLine(const QString&) override {}
  void SetStatusText(const QString&) override {}
  void SetProgress(int percent) override { last = percent; }
  void SetResult(int) override {}
  void OnLoadFinished() override {}
  void RunModal() override {}
  int last = -1;
};

// Turns the message posted at a download's end into something the main thread can block on.
// PostMessage ignores its arguments, so whichever message comes first releases Wait.
class Observer : public ITftpObserver, public qxms::IMessagePoster {
public:
  int StartFirmwareTimer() override { return 0; }
  void OnFirmwareLoadProgress(int) override {}
  void OnFirmwareLoadFinished() override {}
  void PostTftpLogLine(const QString&) override {}
  void PostMessage(unsigned, uintptr_t, intptr_t) override {
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  }
  bool Wait() {
    // The predicate also covers a message posted before the wait began. Clearing done under the
    // same lock makes the next round wait for its own message; after 60 seconds the result is
    // false.
    std::unique_lock lock(m);
    const bool ok = cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    done = false;
    return ok;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

class WebHost : public IFirmwareWebHost {
public:
  void AddStatusLineTimed(const QString& text) override { last = text; }
  QString FirmwareWebServer() override { return server; }
  QString FirmwareDataFolder() override { return folder; }
  QString server, folder, last;
};

// A program that fails to start, crashes, exits non-zero or runs past 60 seconds gives false. One
// still running then is killed as p is destroyed.
bool Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes a copy, so sorting leaves the caller's round order alone. The list must not be empty. With
// an even count the median is the upper middle value: of 6, the one at index 3.
std::array<double, 3> Stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// Rounds taking turns (each side first in every other round): seconds of ours and theirs.
bool Compare(const char* title, double units, const char* unit, int rounds, const std::function<double()>& ours,
             const std::function<double()>& theirs, const char* theirName) {
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; ++i) {
    double o = 0, t = 0;
    if (i % 2 == 0) {
      o = ours();
      t = theirs();
    } else {
      t = theirs();
      o = ours();
    }
    // If both sides failed, the message names ours. One failed round ends the comparison without
    // printing figures.
    if (o <= 0 || t <= 0) {
      std::fprintf(stderr, "%s: round %d failed (%s)\n", title, i, o <= 0 ? "ours" : theirName);
      return false;
    }
    // Times become speeds, so higher is better: 2048 blocks in 0.5 s is 4096 blocks/s. The ratio
    // is taken within each round, so its median need not equal the ratio of the two medians.
    a.push_back(units / o);
    b.push_back(units / t);
    r.push_back(a.back() / b.back());
  }
  const auto x = Stats(a), y = Stats(b), z = Stats(r);
  std::printf("%s, %d rounds taking turns\n", title, rounds);
  std::printf("  ours %-28s %s  min %9.1f  median %9.1f  max %9.1f\n", "", unit, x[0], x[1], x[2]);
  std::printf("  %-33s %s  min %9.1f  median %9.1f  max %9.1f\n", theirName, unit, y[0], y[1], y[2]);
  std::printf("  ratio ours/reference %-13s %s  min %9.2f  median %9.2f  max %9.2f\n", "", unit, z[0], z[1], z[2]);
  return true;
}

void WriteFile(const QString& path, size_t size, int seed) {
  std::ofstream f(path.toStdString(), std::ios::binary);
  std::vector<char> bytes(size);
  // i * 31 repeats every 256 bytes, so alone it would make all 512-byte blocks alike. The i / 511
  // term sets neighbours apart: with seed 1, block 0 starts with 1 and block 1 with 2.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 31 + static_cast<size_t>(seed) + i / 511);
  f.write(bytes.data(), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that atoi reads as 0 becomes 1 KiB here, and fewer than 5 rounds are raised to 5 below.
  const int kib = argc > 1 ? std::clamp(atoi(argv[1]), 1, 1953) : 1024;
  const int rounds = argc > 2 ? std::max(5, atoi(argv[2])) : 5;
  const size_t size = static_cast<size_t>(kib) * 1024;
  const QString server = QStandardPaths::findExecutable("in.tftpd", {"/usr/sbin", "/sbin"});
  const QString client = QStandardPaths::findExecutable("tftp");
  const QString curl = QStandardPaths::findExecutable("curl");
  const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
  if (server.isEmpty() || client.isEmpty() || curl.isEmpty() || python.isEmpty()) {
    std::fprintf(stderr, "needs in.tftpd, tftp (tftpd-hpa, tftp-hpa), curl and python3\n");
    return 1;
  }
  // The servers publish root; work receives what the clients fetch, so a download does not
  // overwrite its source.
  QTemporaryDir root, work;
  const QString dir = root.path();
  WriteFile(dir + "/source.bin", size, 1);
  WriteFile(dir + "/picture.bin", size, 2);
  std::vector<uint8_t> image(size);
  {
    std::ifstream f((dir + "/source.bin").toStdString(), std::ios::binary);
    f.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size));
  }
  // Loaded before any timing, so our put starts from memory, while the tftp client reads
  // source.bin within its measured time.
  const auto shared = std::make_shared<const std::vector<uint8_t>>(image);

  // tftpd-hpa on any address: with loopback alone it refuses a numeric one; it answers from
  // 127.0.0.1.
  const passwd* me = getpwuid(getuid());
  // -L keeps the server in the foreground, as a child that terminate can reach. -c lets a put
  // create a file that does not exist yet, and -u runs it as the current user, who owns the
  // temporary folder.
  QProcess tftpd;
  tftpd.start(server, {"-L", "-a", ":69", "-c", "-u", me ? me->pw_name : "root", "-s", dir});
  if (!tftpd.waitForStarted(3000))
    return 1;
  // waitForStarted tells only that the process runs, not that its socket is bound yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // TFTP's default block is 512 bytes, so 1024 KiB counts as 2048 blocks.
  const double blocks = static_cast<double>(size) / 512.0;
  UploadHost uploadHost;
  CFirmwareUpload upload(&uploadHost);
  const auto ourPut = [&] {
    return Seconds([&] {
      // Without this reset, the 100 left by an earlier round could pass for success.
      uploadHost.last = -1;
      if (upload.StartFirmwareTransfer("127.0.0.1", "ours.bin", shared, static_cast<int>(size)) != 0)
        return false;
      const auto end = Clock::now() + std::chrono::seconds(60);
      // Ticks run back to back instead of on a timer, until no transfer ticks remain or 60 seconds
      // pass. The final progress then decides success.
      while (upload.TransferTicks() != 0 && Clock::now() < end)
        upload.OnWaitTick();
      return uploadHost.last == 100;
    });
  };
  const auto theirPut = [&] {
    return Seconds([&] { return Run(client, {"-m", "binary", "127.0.0.1", "-c", "put", dir + "/source.bin", "theirs.bin"}); });
  };
  // Declared before the client that holds its address, so it is destroyed after it.
  Observer observer;
  CTftpClient download;
  download.SetTarget(&observer, "127.0.0.1");
  download.SetWindow(&observer);
  const auto ourGet = [&] {
    return Seconds([&] {
      if (download.StartDownload("picture.bin") != 0 || !observer.Wait())
        return false;
      // The message may come before the receive thread has finished, so join it before reading the
      // count and starting another round.
      download.Join();
      return download.ReceivedCount() == static_cast<int>(size);
    });
  };
  const auto theirGet = [&] {
    return Seconds([&] {
      return Run(client, {"-m", "binary", "127.0.0.1", "-c", "get", "picture.bin", work.path() + "/picture.bin"});
    });
  };

  bool ok = Compare(QString::asprintf("TFTP put of %d KiB to tftpd-hpa", kib).toUtf8().constData(), blocks,
                    "blocks/s", rounds, ourPut, theirPut, "tftp -c put (tftp-hpa)");
  // A failed comparison skips the later ones, but the servers are still stopped and the exit code
  // is 1.
  ok = ok && Compare(QString::asprintf("TFTP get of %d KiB from tftpd-hpa", kib).toUtf8().constData(), blocks,
                     "blocks/s", rounds, ourGet, theirGet, "tftp -c get (tftp-hpa)");
  tftpd.terminate();
  tftpd.waitForFinished(2000);

  // 32 MiB over HTTP: the largest video image the web copy takes.
  const size_t webSize = CFirmwareWebCache::kVideoBufferBytes;
  QDir(dir).mkpath("downloads/QX-NV540");
  WriteFile(dir + "/downloads/QX-NV540/QXNV540ENC.bin", webSize, 3);
  QProcess http;
  http.setProcessChannelMode(QProcess::MergedChannels);
  // Port 0 lets the system pick a free port, which is read from the server's start line. -u is
  // needed because Python would otherwise buffer that line when writing to a pipe.
  http.start(python, {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir, "0"});
  QString address;
  for (int i = 0; i < 50 && address.isEmpty(); ++i) {
    http.waitForReadyRead(100);
    const QRegularExpressionMatch m = QRegularExpression(R"(port (\d+))").match(QString::fromLatin1(http.readAll()));
    if (m.hasMatch())
      address = "http://127.0.0.1:" + m.captured(1);
  }
  if (address.isEmpty())
    return 1;
  WebHost webHost;
  webHost.server = address;
  webHost.folder = work.path() + "/";
  const auto ourWeb = [&] {
    return Seconds([&] {
      // A new cache object each round, so no record held in memory by the previous one can answer.
      CFirmwareWebCache cache(&webHost, "QXMS/1.1.0");
      const FirmwareRecord* record = cache.DownloadVideoFirmware(37);
      return record && record->image && record->image->size() == webSize;
    });
  };
  const auto theirWeb = [&] {
    // -f makes an HTTP error a failed exit; without it an error page would be timed as a download.
    return Seconds([&] { return Run(curl, {"-s", "-f", "-o", "/dev/null", address + "/downloads/QX-NV540/QXNV540ENC.bin"}); });
  };
  // The size in MiB is the unit count: 32 MiB in 0.1 s prints as 320. The unit is padded to the
  // width of "blocks/s" to keep the columns aligned.
  ok = ok && Compare("HTTP get of 32 MiB from python3 -m http.server", static_cast<double>(webSize) / 1048576.0,
                     "MiB/s   ", rounds, ourWeb, theirWeb, "curl -o /dev/null");
  http.terminate();
  http.waitForFinished(2000);
  return ok ? 0 : 1;
}
