// Receive throughput of a serial link through the real path: bytes written on a pty's master
// arrive through the watch thread, the ring, the posted WM_SERIAL_DATA, the drain in
// CSDevice::OnCommRead and the controller link's reply parser, as a stream of 16 KB status
// replies each ending at the controller's prompt. Only replies the parser completed count,
// so a lost byte stops the run rather than flattering it. The reference is `dd` reading the
// same amount from the same kind of pty. Runs alternate; the ratio is our speed over dd's.
// Usage: serial_bench [MiB per run, default 16] [runs, default 7]
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/devicetimers.h"
#include "device/hc_controller.h"
#include "device/switcherpanellogic.h"
#include "platform/message.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReplyBytes = 16384;  // a multiple of dd's block
constexpr char kPrompt[] = "QX-HC4100>";

struct Pty {
  int master = -1, slave = -1;
  QString path;
  Pty() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) == 0)
      path = QString::fromLocal8Bit(name);
  }
  ~Pty() {
    if (master >= 0)
      ::close(master);
    if (slave >= 0)
      ::close(slave);
  }
};

// The controller's status reply, padded with port lines to kReplyBytes, prompt last.
std::string MakeReply() {
  QFile f(QStringLiteral(QXMS_FIXTURES "/device/fixtures/status_hc4100.txt"));
  std::string out = f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("\rTessaly\r------\r");
  for (int i = 0; out.size() < kReplyBytes; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%04d: Device ID = Encoder %04d    , MAC = 00:1A:2B:00:10:%02X\r", i, i, i % 256);
    out += line;
  }
  out.resize(kReplyBytes - (sizeof kPrompt - 1));
  return out + kPrompt;
}

// Writes the replies back to back as fast as the pty takes them, until done or told to stop.
void WriteAll(int fd, const std::string& reply, size_t replies, const std::atomic<bool>* stop) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  for (size_t r = 0; r < replies; ++r) {
    size_t done = 0;
    while (done < reply.size()) {
      if (stop->load())
        return;
      const ssize_t n = ::write(fd, reply.data() + done, reply.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        return;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

// `dd` reads exactly what is written from the pty's slave.
double DdSeconds(const std::string& reply, size_t replies) {
  Pty pty;
  if (pty.path.isEmpty())
    return -1;
  QProcess dd;
  dd.start("dd", {"if=" + pty.path, "of=/dev/null", "bs=4096",
                  QString("count=%1").arg(replies * reply.size() / 4096), "iflag=fullblock", "status=none"});
  if (!dd.waitForStarted(5000))
    return -1;
  std::atomic<bool> stop{false};
  const auto t0 = Clock::now();
  std::thread writer(WriteAll, pty.master, std::cref(reply), replies, &stop);
  dd.waitForFinished(-1);
  const auto t1 = Clock::now();
  stop = true;
  writer.join();
  return dd.exitCode() == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

// Counts the replies the parser completed: each status reply refreshes the canvas once.
class CountingPanel : public ISwitcherPanelLogic {
public:
  void RefreshPanel(CSDevice&) override {}
  void InvalidateCanvas(CSDevice&) override { ++replies; }
  void ShowInProperties(CSDevice&) override {}
  size_t replies = 0;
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
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return &panel; }
  IDeviceTimers* DeviceTimers() override { return this; }
  IControllerTcpLink* ControllerTcpLink() override { return nullptr; }
  qxms::IMessagePoster* MessagePoster() override { return poster; }
  void AddTimer(CSDevice*, double, int) override {}  // no ticks: the command in flight stays
  void KillTimerForObject(CSDevice*) override {}

  qxms::IMessagePoster* poster = nullptr;
  CountingPanel panel;
};

// The main window's handler of WM_SERIAL_DATA: the port's own device drains it.
class Window : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA) {
      if (CSDevice* d = CCommThread::TakeMessage(m->wParam))
        d->OnCommRead(m->wParam, m->lParam);
      ++messages;
    }
    return true;
  }
  long messages = 0;
};

struct OursResult {
  double seconds = -1;
  long messages = 0;
};

OursResult OursSeconds(const std::string& reply, size_t replies) {
  OursResult r;
  Pty pty;
  if (pty.path.isEmpty())
    return r;
  qputenv("QXMS_SERIAL_PORTS", pty.path.toLocal8Bit());
  ReloadComPortTable();
  BenchHost host;
  Window window;
  qxms::QtMessagePoster poster(&window);
  host.poster = &poster;
  CSDevice device;
  device.SetOwner(&host);
  device.StartUsbScan();
  device.OnTimer();  // the first port entry opens
  if (!device.m_bPortOpen || !device.m_pController)
    return r;
  // What the open wrote to the device is not read back here; make sure it does not wait.
  device.m_nKind = KIND_HC4100;
  device.m_pController->m_nLinkKind = KIND_HC4100;
  device.m_pController->m_nCurrentCommand = 95;  // the status read: prompt-terminated replies

  const auto t0 = Clock::now();
  auto last = t0;
  size_t seen = 0;
  std::atomic<bool> stop{false};
  std::thread writer(WriteAll, pty.master, std::cref(reply), replies, &stop);
  while (host.panel.replies < replies) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto now = Clock::now();
    if (host.panel.replies != seen) {
      seen = host.panel.replies;
      last = now;
    } else if (now - last > std::chrono::seconds(5)) {
      std::fprintf(stderr, "stalled at %zu of %zu replies: bytes were lost\n", seen, replies);
      break;
    }
  }
  const auto t1 = Clock::now();
  stop = true;
  writer.join();
  device.CloseLink();
  if (host.panel.replies == replies)
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.messages = window.messages;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const size_t mib = argc > 1 ? static_cast<size_t>(std::max(1, atoi(argv[1]))) : 16;
  const int runs = argc > 2 ? std::max(5, atoi(argv[2])) : 7;
  CSDevice::SetLinkWait([](int) {});
  const std::string reply = MakeReply();
  const size_t replies = (mib << 20) / reply.size();
  const double mb = static_cast<double>(replies * reply.size()) / 1e6;

  std::vector<double> ratios, ours, refs;
  long messages = 0;
  for (int run = 0; run < runs; ++run) {
    // Alternate which side goes first so that neither always gets a warm start.
    double dd = -1;
    OursResult us;
    if (run % 2 == 0) {
      dd = DdSeconds(reply, replies);
      us = OursSeconds(reply, replies);
    } else {
      us = OursSeconds(reply, replies);
      dd = DdSeconds(reply, replies);
    }
    if (dd <= 0 || us.seconds <= 0) {
      std::fprintf(stderr, "run %d failed (dd, the pty, or bytes lost)\n", run);
      return 1;
    }
    ours.push_back(mb / us.seconds);
    refs.push_back(mb / dd);
    ratios.push_back(dd / us.seconds);
    messages = us.messages;
  }
  std::printf("serial receive: %zu replies of %zu bytes (%.1f MB) per run over a pty, %d alternating runs\n", replies,
              reply.size(), mb, runs);
  std::printf("  ours: watch thread -> ring -> WM_SERIAL_DATA -> OnCommRead -> reply parser, median %7.1f MB/s "
              "(%ld messages in the last run)\n",
              Median(ours), messages);
  std::printf("  dd:   raw read of the pty slave,                                   median %7.1f MB/s\n",
              Median(refs));
  std::printf("  ratio ours/dd (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n",
              *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
              *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
