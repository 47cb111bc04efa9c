// The network scan end to end through the main window: simulated units on their own loopback
// addresses, the window's discovery socket and message path, the probe, driven ticks.
#include "app/mainfrm.h"
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "platform/netpolicy.h"
#include "ui/dialognetscan.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class LoopbackNetwork : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster*) override {}
  bool GetLocalAddresses(QStringList& out) override {
    out = {"127.0.0.1"};
    return true;
  }
  void CloseSockets() override {}
};

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

// A reply from 127.0.0.9 that claims another unit's address.
void SendForgedReply() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(Ip("127.0.0.9"));
  to.sin_addr.s_addr = htonl(Ip("127.0.0.1"));
  to.sin_port = htons(4578);
  const std::string r = SimDiscoveryReply("QX-NV540ENC", "Forged", "66", "192.0.2.7");
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  ::sendto(s, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(s);
}

// The modal dialog's loop, driven: the dialog's start begins the timers; each pass is one
// scan tick and the posted socket messages. `stopAtTick` presses Stop there.
class ScanFrame : public CMainFrame {
public:
  ScanFrame() : CMainFrame(std::make_unique<LoopbackNetwork>()) {}
  void RunScanDialog(const QString& network) override {
    CDialogNetScan dialog;
    dialog.m_pOwner = DialogOwner();
    dialog.m_strNetwork = network;
    NetworkScan().SetScanDialog(&dialog);
    dialog.m_pOwner->StartScanTimers();
    SendForgedReply();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
      if (pass == stopAtTick) {
        dialog.OnStop();
        break;
      }
      OnScanTimer();
      QCoreApplication::sendPostedEvents(this, qxms::QxmsMessageEvent::EventType());
      if (NetworkScan().m_nScanProgress == 0 && NetworkScan().m_nScanTicks > 0)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    status = dialog.m_strStatus;
    result = dialog.m_nResult;
    shownNetwork = network;
    busyAfter = NetworkScan().Probe().BusySlots();
    NetworkScan().SetScanDialog(nullptr);
  }
  int stopAtTick = -1;
  QString status, shownNetwork;
  int result = -1, busyAfter = -1;
};

// The real modal dialog; inside its loop the test drives the ticks in place of the 30 ms
// timer and takes a picture mid-scan and one of the summary.
class ShotFrame : public CMainFrame {
public:
  ShotFrame() : CMainFrame(std::make_unique<LoopbackNetwork>()) {}
  void RunScanDialog(const QString& network) override {
    CDialogNetScan dialog(this);
    dialog.m_pOwner = DialogOwner();
    dialog.m_strNetwork = network;
    NetworkScan().SetScanDialog(&dialog);
    QTimer::singleShot(0, &dialog, [&] {
      KillTimerByKind(scan::kTimerKindScan);
      for (int pass = 0; pass < 5000; ++pass) {
        OnScanTimer();
        QCoreApplication::sendPostedEvents(this, qxms::QxmsMessageEvent::EventType());
        if (pass == 300) {
          QCoreApplication::processEvents();
          running = dialog.grab().toImage();
          runningStatus = dialog.m_strStatus;
        }
        if (NetworkScan().m_nScanProgress == 0 && NetworkScan().m_nScanTicks > 0)
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      QCoreApplication::processEvents();
      summary = dialog.grab().toImage();
      summaryStatus = dialog.m_strStatus;
      dialog.EndDialog(1);
    });
    dialogResult = dialog.DoModal();
    NetworkScan().SetScanDialog(nullptr);
  }
  QImage running, summary;
  QString runningStatus, summaryStatus;
  int dialogResult = -1;
};

struct Units {
  std::vector<std::unique_ptr<SimNV540Server>> servers;
  void Add(const char* address, bool decoder, const char* family, const char* name, bool silent = false) {
    SimNV540Options o;
    o.decoder = decoder;
    o.name = name;
    o.silentCapture = silent;
    o.id = std::to_string(servers.size() + 1);
    auto s = std::make_unique<SimNV540Server>();
    ASSERT_TRUE(s->Start(Ip(address), 23, o, family));
    servers.push_back(std::move(s));
  }
};

}  // namespace

TEST(FrameScan, UnitsAnswerDiscoveryAndProbeAndTheForgeryIsIgnored) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  std::vector<std::string> violations;
  auto previous = qxms::SetEgressViolationHandler([&](const std::string& r) { violations.push_back(r); });
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  units.Add("127.0.0.3", true, "NV540", "Dec3");
  units.Add("127.0.0.4", false, "NV540", "Enc4", true);
  units.Add("127.0.0.5", false, "NV540", "Enc5");
  units.Add("127.0.0.6", false, "RL300", "Relay6");
  units.Add("127.0.1.9", true, "NV540", "Far");

  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.NetworkScan().Probe().SetTimings(ProbeTimings{}.Scaled(0.02));
  frame.OnNetworkScan();
  frame.NetworkScan().OnCommandStep();  // after the 300 ms wait: the query
  frame.NetworkScan().OnCommandStep();  // after the 100 ms spacing: the scan request, the dialog

  const QString log = frame.m_StatusLog.Text();
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.1.9"})
    EXPECT_EQ(log.count(QStringLiteral(" IP:%1\r\n").arg(QLatin1String(address))), 1) << address;
  EXPECT_EQ(log.count(QStringLiteral("UDP Scan found ")), 6) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("UDP Scan found RL300:Relay6 ID:5 IP:127.0.0.6")), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("192.0.2.7")));
  EXPECT_EQ(log.count(QStringLiteral("T >> \"Scan\"\r\n")), 3);

  ProbeTable& table = frame.NetworkScan().Table();
  EXPECT_EQ(table.entries[256].address, "127.0.1.9");
  EXPECT_EQ(table.entries[256].alive, 1);
  for (int e = 2; e <= 6; ++e)
    EXPECT_EQ(table.entries[e].alive, 1) << e;
  EXPECT_EQ(table.entries[7].alive, 0);
  EXPECT_EQ(frame.shownNetwork, "127.0.0.***");
  EXPECT_EQ(frame.status, "Found Tessaly Devices:  Video over IP - 5 ,  Other - 1");
  EXPECT_EQ(frame.result, 1);
  EXPECT_EQ(frame.m_nRegisteredAlive, 6);
  EXPECT_TRUE(violations.empty()) << violations.front();
  qxms::SetEgressViolationHandler(previous);
}

TEST(FrameScan, StopEndsTheScanAndNoWorkerOutlivesRegistration) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.stopAtTick = 30;
  frame.OnNetworkScan();
  frame.NetworkScan().OnCommandStep();
  frame.NetworkScan().OnCommandStep();
  EXPECT_EQ(frame.status, "Network Scan was Terminated");
  EXPECT_EQ(frame.result, 0);
  EXPECT_EQ(frame.busyAfter, 0);
  EXPECT_EQ(frame.NetworkScan().Probe().Cursor(), probe::kCursorEnd);
}

// With QXMS_SCREENSHOT_DIR set (scripts/scan_screenshots.sh under Xvfb) the pictures are saved.
TEST(FrameScan, ScreenshotsOfTheDialogMidScanAndWithItsSummary) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  units.Add("127.0.0.3", true, "NV540", "Dec3");
  ShotFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.NetworkScan().Probe().SetTimings(ProbeTimings{}.Scaled(0.02));
  frame.OnNetworkScan();
  frame.NetworkScan().OnCommandStep();
  frame.NetworkScan().OnCommandStep();
  EXPECT_EQ(frame.dialogResult, 1);
  EXPECT_TRUE(frame.runningStatus.startsWith("Scanning ... ( ")) << frame.runningStatus.toStdString();
  EXPECT_EQ(frame.summaryStatus, "Found Tessaly Devices:  Video over IP - 2 ,  Other - 0");
  ASSERT_FALSE(frame.running.isNull());
  ASSERT_FALSE(frame.summary.isNull());
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    frame.running.save(QDir(folder).filePath("netscan_running.png"));
    frame.summary.save(QDir(folder).filePath("netscan_summary.png"));
  }
}
