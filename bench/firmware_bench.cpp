// Firmware download throughput over a pty: pages (256 image bytes) per second of the bootloader
// exchange, the program's side through its real serial path (watch thread, ring, posted
// WM_SERIAL_DATA, CSDevice's byte machine) and the simulated bootloader on the pty's master,
// beside XMODEM (`sz -X` sending to `rz -X`) moving a file of the same size over the same kind
// of pty pair. Both are stop-and-wait: a block goes out only once the previous one is answered.
// Usage: firmware_bench [KiB, default 64] [rounds, default 5]   (needs lrzsz: apt-get install lrzsz)
#include "benchstats.h"
#include "controller/simbootloader.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/devicetimers.h"
#include "platform/message.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) == 0)
      path = name;
  }
  ~Pty() {
    if (master >= 0)
      ::close(master);
    if (slave >= 0)
      ::close(slave);
  }
};

class BenchHost : public IDeviceHost, public IDeviceTimers {
public:
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  void AddStatusLineTimed(const QString&) override {}
  void ShowDevicePropertiesIfSelected(CSDevice*) override {}
  int TrafficLogLevel() const override { return 0; }
  void SelectDevice(CSDevice*, bool) override {}
  void SelectCanvasDevice(CSDevice*, bool) override {}
  void RefreshProjectView() override {}
  void RefreshIPSwitcher() override {}
  void InvalidateCanvas() override {}
  IDeviceTimers* DeviceTimers() override { return this; }
  IControllerTcpLink* ControllerTcpLink() override { return nullptr; }
  qxms::IMessagePoster* MessagePoster() override { return poster; }
  void AddTimer(CSDevice*, double, int) override {}
  void KillTimerForObject(CSDevice*) override {}
  qxms::IMessagePoster* poster = nullptr;
};

class Handler : public QObject {
public:
  explicit Handler(CSDevice* d) : m_d(d) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    m_d->OnCommRead();
    return true;
  }

private:
  CSDevice* m_d;
};

// The bootloader on the master side until the transfer ended or `stop` is set.
void PlayBootloader(int fd, SimBootloader& loader, const std::atomic<bool>& stop) {
  char buf[4096];
  std::string out;
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0)
      continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
      return;
    out.clear();
    for (ssize_t i = 0; i < n; ++i)
      loader.OnByte(buf[i], out);
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t w = ::write(fd, out.data() + done, out.size() - done);
      if (w <= 0)
        return;
      done += static_cast<size_t>(w);
    }
    if (loader.TakeFinished())
      return;
  }
}

// Seconds of our exchange from "S" to the last page's "A"; -1 on failure.
double OursSeconds(const std::vector<uint8_t>& image) {
  Pty pty;
  if (pty.path.empty())
    return -1;
  BenchHost host;
  CSDevice d;
  Handler handler(&d);
  qxms::QtMessagePoster poster(&handler);
  host.poster = &poster;
  d.SetOwner(&host);
  d.m_nKind = KIND_RL300;
  d.m_nLinkType = 0;
  d.m_pComm = std::make_unique<CCommThread>(&poster);
  if (!d.m_pComm->OpenPort(QString::fromStdString(pty.path), 115200, CSDevice::SerialMessagePort(0)))
    return -1;
  d.m_bPortOpen = 1;
  d.m_pFirmwareImage = std::make_shared<std::vector<uint8_t>>(image);
  d.m_nFirmwareLength = static_cast<int>(image.size());
  d.m_bDownloading = 1;
  d.m_nDownloadStep = 10;
  d.m_nStepTimeout = 1 << 30;

  SimBootloader loader(false, {});
  loader.Arm();
  std::atomic<bool> stop{false};
  const auto t0 = Clock::now();
  std::thread device(PlayBootloader, pty.master, std::ref(loader), std::cref(stop));
  d.SendCommand(QStringLiteral("S"));
  const auto deadline = t0 + std::chrono::seconds(30);
  while (d.m_bDownloading && Clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const auto t1 = Clock::now();
  stop = true;
  device.join();
  const bool whole = !d.m_bDownloading && d.m_bImageAccepted &&
                     std::equal(image.begin(), image.end(), loader.Image().begin());
  return whole ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

// Starts a program with `in` as its stdin and `out` as its stdout.
pid_t Spawn(int in, int out, const std::vector<std::string>& args, const std::string& dir) {
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  dup2(in, 0);
  dup2(out, 1);
  for (int other = 3; other < 1024; ++other)
    ::close(other);
  const int null = ::open("/dev/null", O_WRONLY);
  dup2(null, 2);
  if (chdir(dir.c_str()) != 0)
    _exit(127);
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Copies between the pty's master and the sender's pipes until `stop`.
void Relay(int master, int toSender, int fromSender, const std::atomic<bool>& stop) {
  char buf[4096];
  while (!stop.load()) {
    pollfd p[2] = {{master, POLLIN, 0}, {fromSender, POLLIN, 0}};
    if (::poll(p, 2, 20) <= 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP)))
        continue;
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        if (i == 1)
          return;  // the sender is gone
        continue;
      }
      const int to = i == 0 ? toSender : master;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
        if (w <= 0)
          return;
        done += w;
      }
    }
  }
}

// Seconds of `sz -X` sending `file` to `rz -X` over a pty pair; -1 on failure. rz holds the
// slave; sz talks to the master through pipes and a relay, so that it does not share (and
// fight over) the one set of terminal settings that a pty pair has.
double XmodemSeconds(const std::string& dir, const std::string& file, size_t size) {
  Pty pty;
  int toSender[2], fromSender[2];
  if (pty.path.empty() || pipe(toSender) != 0 || pipe(fromSender) != 0)
    return -1;
  const std::string out = dir + "/received.bin";
  ::unlink(out.c_str());
  std::atomic<bool> stop{false};
  const auto t0 = Clock::now();
  const pid_t sender = Spawn(toSender[0], fromSender[1], {"sz", "-X", "-q", file}, dir);
  ::close(toSender[0]);
  ::close(fromSender[1]);
  std::thread relay(Relay, pty.master, toSender[1], fromSender[0], std::cref(stop));
  const pid_t receiver = Spawn(pty.slave, pty.slave, {"rz", "-X", "-q", "received.bin"}, dir);
  int rs = 0, ss = 0;
  const auto deadline = t0 + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(receiver, &rs, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const auto t1 = Clock::now();
  if (done == 0)
    kill(receiver, SIGKILL), waitpid(receiver, &rs, 0);
  kill(sender, SIGKILL);
  waitpid(sender, &ss, 0);
  stop = true;
  relay.join();
  ::close(toSender[1]);
  ::close(fromSender[0]);
  std::ifstream f(out, std::ios::binary | std::ios::ate);
  const bool ok = done != 0 && WIFEXITED(rs) && WEXITSTATUS(rs) == 0 && f && static_cast<size_t>(f.tellg()) >= size;
  if (!ok && std::getenv("QXMS_BENCH_VERBOSE"))
    std::fprintf(stderr, "xmodem %s: ended %d status %d, %lld bytes\n", file.c_str(), done != 0, rs,
                 f ? static_cast<long long>(f.tellg()) : -1LL);
  return ok ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int kib = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
  const int rounds = argc > 2 ? std::max(5, atoi(argv[2])) : 5;
  const size_t size = static_cast<size_t>(kib) * 1024;
  const double pages = static_cast<double>(size) / 256.0;

  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i)
    image[i] = static_cast<uint8_t>(i * 131 + i / 256);
  QTemporaryDir dir;
  {
    std::ofstream f(dir.path().toStdString() + "/image.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(size));
  }

  // XMODEM's start costs lrzsz about a second of its own: it is measured on one page and taken
  // off, so that both sides count the transfer alone.
  const size_t small = 256;
  {
    std::ofstream f(dir.path().toStdString() + "/small.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(small));
  }
  const std::string folder = dir.path().toStdString();
  // A run whose start lrzsz loses is killed and tried again (at most three times).
  const auto attempt = [&](const char* file, size_t bytes) {
    for (int i = 0; i < 3; ++i) {
      const double t = XmodemSeconds(folder, file, bytes);
      if (t > 0)
        return t;
    }
    return -1.0;
  };
  const auto xmodem = [&] {
    const double big = attempt("image.bin", size);
    const double one = attempt("small.bin", small);
    return big > 0 && one > 0 && big > one ? big - one : -1.0;
  };
  std::vector<double> ratios, ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    double o = 0, x = 0;
    TakeTurns(r, [&] { o = OursSeconds(image); }, [&] { x = xmodem(); });
    if (o <= 0 || x <= 0) {
      std::fprintf(stderr, "round %d failed (%s)\n", r, o <= 0 ? "our download" : "sz/rz: is lrzsz installed?");
      return 1;
    }
    ours.push_back(pages / o);
    theirs.push_back((pages - 1) / x);
    ratios.push_back(ours.back() / theirs.back());
  }
  const auto stats = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
  };
  const auto a = stats(ours), b = stats(theirs), c = stats(ratios);
  std::printf("firmware download over a pty, %d KiB (%.0f pages of 256 bytes), %d rounds taking turns\n", kib, pages,
              rounds);
  std::printf("  ours (echo variant)     pages/s  min %8.1f  median %8.1f  max %8.1f\n", a[0], a[1], a[2]);
  std::printf("  sz -X / rz -X (XMODEM)  pages/s  min %8.1f  median %8.1f  max %8.1f\n", b[0], b[1], b[2]);
  std::printf("  ratio ours/xmodem               min %8.2f  median %8.2f  max %8.2f\n", c[0], c[1], c[2]);
  return 0;
}
