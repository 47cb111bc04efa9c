// Receive-path throughput of a serial link: bytes written on a pty's master arrive through the
// watch thread, the ring, the posted WM_SERIAL_DATA and CSDevice::OnCommRead at the protocol
// driver. Measured side by side with `dd` reading the same kind of pty pair, and printed as a
// ratio. Usage: serial_bench [MiB]
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/devicetimers.h"
#include "device/hc_controller.h"
#include "platform/message.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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

void WriteAll(int fd, size_t total) {
  const std::string block(4096, 'S');
  size_t done = 0;
  while (done < total) {
    const ssize_t n = ::write(fd, block.data(), std::min(block.size(), total - done));
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
}

// `dd` reads exactly `total` bytes from the pty's slave while we write them on the master.
double RawSeconds(size_t total) {
  Pty pty;
  if (pty.path.isEmpty())
    return -1;
  QProcess dd;
  dd.start("dd", {"if=" + pty.path, "of=/dev/null", "bs=4096",
                  QString("count=%1").arg(total / 4096), "iflag=fullblock", "status=none"});
  if (!dd.waitForStarted(5000))
    return -1;
  const auto t0 = Clock::now();
  std::thread writer(WriteAll, pty.master, total);
  dd.waitForFinished(-1);
  const auto t1 = Clock::now();
  writer.join();
  return std::chrono::duration<double>(t1 - t0).count();
}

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
  void AddTimer(CSDevice* d, double, int) override { ticked = d; }
  void KillTimerForObject(CSDevice*) override { ticked = nullptr; }

  qxms::IMessagePoster* poster = nullptr;
  CSDevice* ticked = nullptr;
};

// The main window's handler of WM_SERIAL_DATA.
class Handler : public QObject {
public:
  explicit Handler(CSDevice* d) : m_d(d) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    m_d->OnCommRead(m->wParam, m->lParam);
    ++messages;
    return true;
  }
  long messages = 0;

private:
  CSDevice* m_d;
};

// Bytes the device has taken from its ring so far (capture mode keeps them all).
size_t DeliveredBytes(const CSDevice& d) { return static_cast<size_t>(d.m_strCaptured.size()); }

struct OursResult {
  double seconds = -1;
  int64_t dropped = 0;
  long messages = 0;
};

OursResult OursSeconds(size_t total) {
  OursResult r;
  Pty pty;
  if (pty.path.isEmpty())
    return r;
  qputenv("QXMS_SERIAL_PORTS", pty.path.toLocal8Bit());
  ReloadComPortTable();
  BenchHost host;
  CSDevice device;
  Handler handler(&device);
  qxms::QtMessagePoster poster(&handler);
  host.poster = &poster;
  device.SetOwner(&host);
  device.StartUsbScan();
  device.OnTimer();  // the first port entry opens
  if (!device.m_bPortOpen || !device.m_pController)
    return r;
  device.m_bCapture = 1;  // the received text is kept, so every delivered byte is counted

  const auto t0 = Clock::now();
  std::thread writer(WriteAll, pty.master, total);
  while (DeliveredBytes(device) + static_cast<size_t>(device.m_pComm->DroppedBytes()) < total)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const auto t1 = Clock::now();
  writer.join();
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.dropped = device.m_pComm->DroppedBytes();
  r.messages = handler.messages;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const size_t mib = argc > 1 ? static_cast<size_t>(std::max(1, atoi(argv[1]))) : 16;
  const size_t total = mib << 20;
  CSDevice::SetLinkWait([](int) {});

  double bestRaw = 1e9, bestOurs = 1e9;
  OursResult last;
  for (int round = 0; round < 3; ++round) {
    const double raw = RawSeconds(total);
    const OursResult ours = OursSeconds(total);
    if (raw <= 0 || ours.seconds <= 0) {
      std::fprintf(stderr, "round %d failed (dd or pty unavailable)\n", round);
      return 1;
    }
    bestRaw = std::min(bestRaw, raw);
    if (ours.seconds < bestOurs) {
      bestOurs = ours.seconds;
      last = ours;
    }
  }
  const double mb = static_cast<double>(total) / 1e6;
  const double delivered = static_cast<double>(total - static_cast<size_t>(last.dropped)) / 1e6;
  std::printf("pty receive, %zu MiB written as fast as the pty takes them, best of 3\n", mib);
  std::printf("  dd (raw pty read)              %8.1f MB/s\n", mb / bestRaw);
  std::printf("  CCommThread -> OnCommRead      %8.1f MB/s read from the pty\n", mb / bestOurs);
  std::printf("    delivered to the receive call %7.1f MB/s  (%ld messages, %.1f %% dropped by the full ring)\n",
              delivered / bestOurs, last.messages, 100.0 * static_cast<double>(last.dropped) / static_cast<double>(total));
  std::printf("  ratio ours/dd (read)           %8.2f\n", bestRaw / bestOurs);
  std::printf("  ratio ours/dd (delivered)      %8.2f\n", (delivered / bestOurs) / (mb / bestRaw));
  return 0;
}
