// Firmware downloads against the simulated bootloader, over a pty ("USB") and over loopback TCP
// through the real controller link: the image arrives byte for byte, every fault ends in its
// text with no success, and the device is read again once it is back in its application.
// The entry takes 10-30 s: whole images go page by page through a real pty and a real TCP link
// to the simulator under the sanitizers, and the link-away cases wait out the reconnect steps.
#include "firmwarefakes.h"
#include "common/testutil.h"

#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/firmwareread.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/controllerlinkhost.h"
#include "network/mastercontrollerlink.h"
#include "platform/clock.h"
#include "platform/message.h"

#include <thread>
#include <chrono>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <functional>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly
constexpr int kMaxTicks = 6000;

void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

// The main window's part in messages 6300, 6302, 6308 and 6309 (the loading dialog is marked
// shown, as the modal run would).
class Window : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA && device)
      device->OnCommRead(m->wParam, m->lParam);
    else if (m->message == qxms::WM_BOOTLOADER_STARTED && device && device->m_pProgressDialog)
      device->m_bDialogShown = 1;
    else if (m->message == qxms::WM_CONTROLLER_TCP_DATA && link)
      link->OnControllerData();
    else if (m->message == qxms::WM_CONTROLLER_TCP_LOST && link)
      link->OnControllerClosed(m->wParam);
    return true;
  }
  CSDevice* device = nullptr;
  CMasterControllerLink* link = nullptr;
};

// What the controller link needs of the main window: the device is the canvas device.
class LinkHost : public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString&) override {}
  int VerboseLevel() const override { return 0; }
  CSDevice* CanvasDevice() override { return device; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice* d, const char* bytes, int count) override {
    d->OnDataReceived(reinterpret_cast<const uint8_t*>(bytes), count);
  }
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  void StartLinkTimer(double) override {}
  void StopLinkTimer() override {}
  CSDevice* device = nullptr;
};

class TcpHost : public FirmwareHost {
public:
  IControllerTcpLink* ControllerTcpLink() override { return adapter ? adapter : FirmwareHost::ControllerTcpLink(); }
  IControllerTcpLink* adapter = nullptr;
};

class FirmwareSim : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&NoWaitAllowed);
    qxms::SetClock(&clock);
    window.device = &d;
    host.poster = &poster;
    d.SetOwner(&host);
  }
  void TearDown() override {
    d.StopTimer();
    d.m_pComm.reset();
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(kStartMs))
        sim.kill();
    }
    CSDevice::SetLinkWait(nullptr);
    qxms::SetClock(nullptr);
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }

  // Starts the simulator; returns its first line (the pty or the address it listens at).
  QString StartSim(QStringList args) {
    imagePath = dir.path() + "/written.bin";
    sim.setProgram(SimPath("/sim_controller"));
    sim.setArguments(args << "--image" << imagePath);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(kStartMs)) {
    }
    return QString::fromLatin1(sim.readLine()).trimmed();
  }

  // A device of `kind` on the simulator's pty, its port open and its driver idle.
  bool OverPty(const QString& profile, int kind, QStringList more = {}) {
    link = dir.path() + "/ttySIM0";
    if (StartSim(QStringList{"--profile", profile, "--link", link} + more).isEmpty())
      return false;
    qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
    ReloadComPortTable();
    d.m_nKind = kind;
    d.m_strModel = DeviceModelText(kind);
    d.m_nLinkType = 0;
    d.m_nPortIndex = 0;
    d.m_pComm = std::make_unique<CCommThread>(&poster);
    if (!d.m_pComm->OpenPort(link, 115200, CSDevice::SerialMessagePort(0)))
      return false;
    d.m_bPortOpen = 1;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    d.StartTimer(0.02);
    return true;
  }

  // A device of `kind` reached through the real controller link at the simulator's address.
  bool OverTcp(const QString& profile, int kind, QStringList more = {}) {
    const QString address = StartSim(QStringList{"--profile", profile, "--tcp", "127.0.0.2:0"} + more);
    const qsizetype colon = address.indexOf(':');
    if (colon < 0)
      return false;
    tcpLink = std::make_unique<CMasterControllerLink>(&linkHost);
    tcpLink->SetWindow(&poster);
    adapter = std::make_unique<CControllerTcpAdapter>(*tcpLink);
    host.adapter = adapter.get();
    linkHost.device = &d;
    window.link = tcpLink.get();
    d.m_nKind = kind;
    d.m_strModel = DeviceModelText(kind);
    d.m_Dev.m_strIP = address.left(colon);
    d.m_Dev.m_strTcpPort = address.mid(colon + 1);
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    d.m_nLinkType = 1;
    d.StartTimer(0.01);
    tcpLink->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort);
    return Run([&] { return tcpLink->IsControllerConnected(); });
  }

  void Load(int length, const std::string& model = "QX-HC4100") {
    image = TestImage(length);
    const QString path = dir.path() + "/fw.qxf";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const std::string bytes = QxfBytes(model, length, image);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    d.LoadFirmwareFile(path);
    ASSERT_TRUE(WaitForFirmwareRead(d));
  }

  static void PumpMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::array<int, 5> Progress() const {
    return {d.m_nDownloadStep, d.m_nReplyCount, d.m_nPageChunks, d.m_nPagesAcked, d.m_nImagePosition};
  }
  // Ticks the device (and the TCP link) with a millisecond of events between ticks. While the
  // byte exchange runs, a tick passes only once the device has had 10 ms to answer: a loaded
  // machine must not turn a slow answer into a time-out.
  bool Run(const std::function<bool()>& done, int maxTicks = kMaxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
      host.ticker.Tick(1);
      if (tcpLink)
        tcpLink->OnTick();
      if (d.IsDownloadRunning() && d.m_nDownloadStep >= 9) {
        const auto before = Progress();
        for (int ms = 0; ms < 10 && Progress() == before && !done(); ++ms)
          PumpMs(1);
      } else {
        PumpMs(1);
      }
      if (done())
        return true;
    }
    return false;
  }

  FakeLoadingDialog* Dialog() const { return host.Dialog(); }
  // The download is over: a verdict in the last dialog, and no step left pending.
  bool Over() const {
    const FakeLoadingDialog* dialog = Dialog();
    return dialog && !d.m_bDownloading && dialog->result >= 0 && dialog->result != 2 && d.m_LinkSteps.empty();
  }
  // The pages the simulator took, the padding checked and cut.
  std::string Written() const {
    QFile f(imagePath);
    if (!f.open(QIODevice::ReadOnly))
      return {};
    const QByteArray all = f.readAll();
    const std::string bytes(all.constData(), static_cast<size_t>(all.size()));
    if (bytes.size() < image.size() || bytes.size() % 256 != 0 ||
        bytes.find_first_not_of('\0', image.size()) != std::string::npos)
      return "bad padding";
    return bytes.substr(0, image.size());
  }
  // The simulator, another process, writes the image once its transfer has ended: wait for it.
  bool ImageWritten() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
    while (Written() != image) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  int Lines(const char* text) const { return host.lines.filter(text).size(); }

  qxms::FakeClock clock;
  Window window;
  qxms::QtMessagePoster poster{&window};
  TcpHost host;
  LinkHost linkHost;
  std::unique_ptr<CMasterControllerLink> tcpLink;
  std::unique_ptr<CControllerTcpAdapter> adapter;
  CSDevice d;
  QTemporaryDir dir;
  QString link;
  QString imagePath;
  std::string image;
  QProcess sim;
};

// Each case moves whole images through the real serial or TCP path to the simulated bootloader
// (2-4 s under the sanitizers); the suite's ctest entry runs them together, about 19 s.
TEST_F(FirmwareSim, UsbImagesArriveWholeAndTheDeviceIsReadAgain) {
  ASSERT_TRUE(OverPty("hc4100", KIND_HC4100));
  Load(300);
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Over(); })) << host.log.toStdString();
  EXPECT_EQ(Dialog()->status, "Download Syccessfully Done!") << host.log.toStdString();
  EXPECT_EQ(Dialog()->result, 1);
  EXPECT_TRUE(ImageWritten()) << Written().size();
  EXPECT_EQ(d.m_nMode, 2);
  // SaveAV and SaveRD gave the device the file's texts; then every setting is read again.
  EXPECT_EQ(d.m_strFirmwareVersion, "1.07");
  EXPECT_EQ(d.m_strReleaseDate, "2026-11-30");
  ASSERT_TRUE(Run([&] { return d.m_pController->QueuedWords().size() > 5; })) << "the reads follow the open";
}

TEST_F(FirmwareSim, ChecksumVariantOverUsbRecoversFromAnUpperCaseChecksum) {
  ASSERT_TRUE(OverPty("vel8x8r", KIND_VEL8X8R, {"--fault", "upper-checksum"}));
  Load(300, "QX-Vel8x8R");
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Over(); })) << host.log.toStdString();
  EXPECT_EQ(Dialog()->status, "Download Syccessfully Done!");
  EXPECT_TRUE(ImageWritten()) << Written().size();
}

// A bootloader that answers every chunk with a wrong checksum: the download ends after ten
// resends of the page with the failure text, and the port stays open for a new try.
TEST_F(FirmwareSim, ChecksumVariantEndsWhenEveryChecksumIsWrong) {
  static int resends = 0;
  resends = 0;
  CSDevice::SetDownloadTrace([](const QString& line) { resends += line == "Download Step8" ? 1 : 0; });
  ASSERT_TRUE(OverPty("vel8x8r", KIND_VEL8X8R, {"--bootloader", "--fault", "wrong-checksum"}));
  d.m_nMode = 1;
  Load(300, "QX-Vel8x8R");
  d.StartDownloadIfReady();
  const bool ended = Run([&] { return Dialog() && !d.m_bDownloading && Dialog()->result == 0; }, 2000);
  CSDevice::SetDownloadTrace(nullptr);
  ASSERT_TRUE(ended) << "resent " << resends << " times";
  EXPECT_EQ(Dialog()->status, "Download Failed : Not Finished.");
  EXPECT_EQ(resends, 10);
  EXPECT_TRUE(d.m_bPortOpen);
  ASSERT_NE(d.m_pComm, nullptr);
  EXPECT_TRUE(d.m_pComm->IsConnected());
}

TEST_F(FirmwareSim, ChecksumVariantTakes32KiBWhole) {
  ASSERT_TRUE(OverPty("vel8x8r", KIND_VEL8X8R, {"--bootloader"}));
  d.m_nMode = 1;
  Load(32 * 1024, "QX-Vel8x8R");  // 2048 stop-and-wait chunks over the pty in well under 5 s
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Dialog() && !d.m_bDownloading && d.m_bImageAccepted; })) << host.log.toStdString();
  EXPECT_TRUE(ImageWritten()) << Written().size();
}

// Each fault ends the download in its text with result 0, never in success or a hang.
class FirmwareFault : public FirmwareSim {
protected:
  void Expect(const char* fault, const char* text) {
    ASSERT_TRUE(OverPty("rl300", KIND_RL300, {"--fault", fault}));
    Load(300, "QX-RL300");
    d.StartDownloadIfReady();
    ASSERT_TRUE(Run([&] { return Dialog() && !d.m_bDownloading && Dialog()->result == 0; })) << host.log.toStdString();
    EXPECT_EQ(Dialog()->status, text);
  }
};

TEST_F(FirmwareFault, WrongHandshakeEcho) { Expect("bad-handshake", "Timeout Error."); }
TEST_F(FirmwareFault, WrongChunkEcho) { Expect("bad-echo", "Timeout Error."); }
TEST_F(FirmwareFault, DownFWUnanswered) { Expect("silent-downfw", "Timeout Error."); }

TEST_F(FirmwareFault, RefusedImageIsReadAgainButStaysAFailure) {
  Expect("fail-end", "Download Failed : Not Finished.");
  // The jump back still reads the device, and leaves the failure as it is.
  ASSERT_TRUE(Run([&] { return d.m_nMode == 2 && d.m_LinkSteps.empty() && d.m_pController->m_nPurpose == 1; }));
  ASSERT_TRUE(Run([&] { return d.m_pController->IsQueueEmpty() && d.m_pController->m_bReady && d.m_tLastReply; }));
  EXPECT_EQ(Dialog()->status, "Download Failed : Not Finished.");
  EXPECT_EQ(Dialog()->result, 0);
}

TEST_F(FirmwareSim, AUsbLinkAwayForGood) {
  ASSERT_TRUE(OverPty("rl300", KIND_RL300, {"--away", "-1"}));
  Load(300, "QX-RL300");
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Lines("DETECTED") > 0; })) << host.log.toStdString();
  EXPECT_EQ(Lines("Retry to Open USB connection."), 5);
  ASSERT_GE(host.lines.size(), 2);
  EXPECT_EQ(host.lines[host.lines.size() - 2], "12:00:00    USB connection was not  DETECTED.\r\n");
  // The update's own end, where the status bar shows it.
  EXPECT_EQ(host.lines.last().toStdString(), "12:00:00    Update Firmware of QX-RL300 \" \" failed: the link to the unit did not open "
                               "again for its bootloader.\r\n");
  EXPECT_EQ(Dialog()->result, 0);
  EXPECT_FALSE(d.m_bDownloading);
}

TEST_F(FirmwareSim, AUsbLinkAwayForTwoAttempts) {
  ASSERT_TRUE(OverPty("rl300", KIND_RL300, {"--away", "-1"}));
  Load(300, "QX-RL300");
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Lines("Retry to Open USB connection.") == 2; })) << host.log.toStdString();
  ::kill(static_cast<pid_t>(sim.processId()), SIGUSR1);
  // Back in its application the device is let back as soon as it went away.
  ASSERT_TRUE(Run([&] {
    if (d.m_nMode == 2 && !QFile::exists(link))
      ::kill(static_cast<pid_t>(sim.processId()), SIGUSR1);
    return Over();
  })) << host.log.toStdString();
  EXPECT_EQ(Lines("Retry to Open USB connection."), 2);
  EXPECT_EQ(Dialog()->status, "Download Syccessfully Done!");
  EXPECT_TRUE(ImageWritten()) << Written().size();
}

TEST_F(FirmwareSim, ADeviceAlreadyInItsBootloaderSkipsJumpBP) {
  ASSERT_TRUE(OverPty("rl300", KIND_RL300, {"--bootloader"}));
  host.traffic = 1;
  d.m_nMode = 1;
  Load(300, "QX-RL300");
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Over(); })) << host.log.toStdString();
  EXPECT_EQ(Lines("(JumpBP)"), 0);
  EXPECT_EQ(Lines("(DownFW)"), 1);
  EXPECT_EQ(Dialog()->status, "Download Syccessfully Done!");
  EXPECT_TRUE(ImageWritten()) << Written().size();
}

TEST_F(FirmwareSim, TcpImagesArriveWholeThroughTheControllerLink) {
  // Already in its bootloader, so the 64 KiB go out at once; the way back over TCP is the
  // 300-byte case's.
  ASSERT_TRUE(OverTcp("hc4100", KIND_HC4100, {"--bootloader"}));
  d.m_nMode = 1;
  Load(64 * 1024);
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Dialog() && !d.m_bDownloading && d.m_bImageAccepted; })) << host.log.toStdString();
  EXPECT_EQ(Dialog()->progress.back(), 100);
  EXPECT_TRUE(ImageWritten()) << Written().size();
}

TEST_F(FirmwareSim, TcpDownloadGoesThroughJumpBPAndBack) {
  ASSERT_TRUE(OverTcp("hc4100", KIND_HC4100));
  Load(300);
  d.StartDownloadIfReady();
  ASSERT_TRUE(Run([&] { return Over(); })) << host.log.toStdString();
  EXPECT_EQ(Dialog()->status, "Download Syccessfully Done!") << host.log.toStdString();
  EXPECT_TRUE(ImageWritten()) << Written().size();
  EXPECT_EQ(d.m_pController->m_nPurpose, 1);
}

TEST_F(FirmwareSim, AppNetOverTcpReconnectsAtTheNewAddressAndReadsAgain) {
  ASSERT_TRUE(OverTcp("hc4100", KIND_HC4100));
  d.m_Edit = d.m_Dev;
  d.m_Edit.m_strIP = "127.0.0.3";
  d.m_pController->QueueCommand(0, 19);  // SaveIP
  d.m_pController->QueueCommand(0, 22);  // SavePT: the port the simulator listens at
  d.m_pController->QueueCommand(0, 23);  // AppNET
  ASSERT_TRUE(Run([&] { return !host.waits.empty(); }));
  EXPECT_EQ(host.waits, std::vector<int>{15});
  EXPECT_EQ(d.m_Dev.m_strIP, "127.0.0.3");
  // 15 s of ticks, then the new address and a read of every setting.
  ASSERT_TRUE(Run([&] { return tcpLink->IsControllerConnected(); }, 2000));
  EXPECT_EQ(d.m_pController->m_nPurpose, 1);
  // The device at its new address answers the session's open command: the reads follow.
  ASSERT_TRUE(Run([&] { return d.m_pController->QueuedWords().size() > 5; }, 2000));
}

}  // namespace
