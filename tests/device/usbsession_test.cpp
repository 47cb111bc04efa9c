// End to end over a "USB" port: the simulated controller or matrix switcher on the far side of
// a pty is found by the USB scan, identified, read in one session, and a changed setting is
// written back and confirmed.
#include "common/fakehost.h"
#include "common/testutil.h"
#include "common/fakeswitcherpanel.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/clock.h"
#include "platform/message.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kStartMs = 20000;      // a sanitizer build starts slowly
constexpr int kReplyWaitMs = 3000;   // the most a simulated reply may take
constexpr int kSessionTicks = 3000;  // more than a whole session needs

// The main window's part in WM_SERIAL_DATA: hand the message to the device.
class SerialDataHandler : public QObject {
public:
  explicit SerialDataHandler(CSDevice* device) : m_device(device) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA)
      m_device->OnCommRead(m->wParam, m->lParam);
    return true;
  }

private:
  CSDevice* m_device;
};

// The link paces devices with ticks: a wait on the UI thread fails the test.
void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

class UsbSession : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&NoWaitAllowed);
    qxms::SetClock(&clock);
    host.panelLogic = &panel;
  }
  void TearDown() override {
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

  // Starts the simulator with `profile` (and further `options`) behind a link in the temporary
  // folder, and lists that link as the only serial port.
  bool StartSimulator(const QString& profile, const QStringList& options = {}) {
    link = dir.path() + "/ttySIM0";
    statePath = dir.path() + "/state.json";
    sim.setProgram(SimPath("/sim_controller"));
    sim.setArguments(QStringList{"--profile", profile, "--link", link, "--state", statePath} + options);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(kStartMs)) {
    }
    if (sim.readLine().trimmed().isEmpty())
      return false;
    qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
    ReloadComPortTable();
    return true;
  }

  void Own(CSDevice& d) {
    d.SetOwner(&host);
    handler = std::make_unique<SerialDataHandler>(&d);
    poster = std::make_unique<qxms::QtMessagePoster>(handler.get());
    host.poster = poster.get();
  }

  // Ticks the device's link until `done`; a command sent on a tick gets up to 3 s for the
  // simulator to answer it before the next tick. A reply that does not come by then is left to
  // the sender's own wait, which counts ticks.
  bool RunUntil(CSDevice& d, const std::function<bool()>& done) {
    for (int i = 0; i < kSessionTicks; ++i) {
      const bool wasReady = !d.m_pController || d.m_pController->m_bReady;
      host.ticker.Tick(1);
      // Sent on this tick: from a ready link, or after the wait for an earlier reply ran out.
      const bool sent = d.m_pController && !d.m_pController->m_bReady &&
                        (wasReady || d.m_pController->m_nIdleTicks == 0);
      if (sent)
        (void)QTest::qWaitFor([&] { return d.m_pController->m_bReady != 0; }, replyWaitMs);  // a silent reply is the sender's to time out
      QCoreApplication::processEvents();
      if (done())
        return true;
    }
    return false;
  }

  // The session is over: the device is identified and its driver has nothing left to do.
  static bool SessionOver(const CSDevice& d, int kind) {
    return d.m_nKind == kind && d.m_pController && d.m_pController->IsQueueEmpty() &&
           d.m_pController->m_bReady && d.m_tLastReply > 0;
  }

  // The command texts the device was sent, as the traffic log shows them.
  int SentCommands() const {
    int count = 0;
    for (const QString& line : host.lines)
      count += line.contains(QStringLiteral("TX USB <<")) ? 1 : 0;
    return count;
  }

  Json::Value SimState() const {
    Json::Value state;
    LoadJsonFile(statePath, state);
    return state;
  }

  int replyWaitMs = kReplyWaitMs;  // real time that stands for the sender's reply wait
  qxms::FakeClock clock;
  FakeDeviceHost host;
  FakeSwitcherPanelLogic panel;
  std::unique_ptr<SerialDataHandler> handler;
  std::unique_ptr<qxms::QtMessagePoster> poster;
  QTemporaryDir dir;
  QString link;
  QString statePath;
  QProcess sim;
};

TEST_F(UsbSession, MasterControllerIsFoundReadAndWritten) {
  ASSERT_TRUE(StartSimulator("hc4100"));
  CSDevice d;
  Own(d);
  host.traffic = 1;
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_HC4100); })) << host.log.toStdString();
  // The open command, ReadDN and the 38 reads: the selection that the identification makes
  // starts no second session.
  EXPECT_EQ(SentCommands(), 40);

  EXPECT_EQ(d.m_strModel, "QX-HC4100");
  EXPECT_TRUE(host.log.contains("\"QX-HC4100\" Device found")) << host.log.toStdString();
  EXPECT_EQ(d.m_strBootVersion, "1.02");
  EXPECT_EQ(d.m_Dev.m_strClock, "[7.12-13-26][13:45:00]      ");
  // The status report that ends the session keeps the name ReadUN gave.
  EXPECT_EQ(d.m_Dev.m_strName, "Main");
  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strIP, "192.168.1.100")) << d.m_Dev.m_strIP.toStdString();
  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strMask, "255.255.255.0"));
  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strGateway, "192.168.1.1"));
  EXPECT_TRUE(IsSameMACAddress(d.m_Dev.m_strMAC, "00:1A:2B:3C:4D:5E")) << d.m_Dev.m_strMAC.toStdString();
  EXPECT_EQ(d.m_Dev.m_aPortIOType[3], 3);  // ReadSSM[3]
  EXPECT_EQ(d.m_Dev.m_aPortIOType[5], 2);
  EXPECT_FALSE(panel.refreshes.empty());

  // A new name goes out as SaveUN, is acknowledged and confirmed; nothing else is written.
  d.m_Edit.m_strName = "Stage Rack";
  d.WriteChangedSettings();
  ASSERT_EQ(d.m_pController->QueuedWords(), std::vector<int>{33});
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_Dev.m_strName == "Stage Rack"; }));
  EXPECT_EQ(d.m_pController->m_bReady, 1);
  EXPECT_EQ(SimState()["name"].asString(), "Stage Rack") << SimState().toStyledString();
  // Each write the user asks for ends in one line that says how it went.
  ASSERT_TRUE(RunUntil(d, [&] { return host.log.contains("Update of QX-HC4100"); })) << host.log.toStdString();
  // The line names the unit by the name it took.
  EXPECT_TRUE(host.log.contains("Update of QX-HC4100 \"Stage Rack\" done: the unit answered 1 command(s).\r\n"))
      << host.log.toStdString();
  d.WriteChangedSettings();
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  EXPECT_TRUE(host.log.contains("Update of QX-HC4100 \"Stage Rack\" not sent: nothing to write.\r\n"));
  d.SyncControllerClock();
  ASSERT_TRUE(RunUntil(d, [&] { return host.log.contains("Set Time of QX-HC4100"); })) << host.log.toStdString();
  EXPECT_TRUE(host.log.contains("Set Time of QX-HC4100 \"Stage Rack\" done: the unit answered 2 command(s).\r\n"))
      << host.log.toStdString();
  // Read: one line when the unit has answered every read.
  d.RequestFullRead();
  ASSERT_TRUE(RunUntil(d, [&] { return host.log.contains("Read of QX-HC4100"); })) << host.log.toStdString();
  EXPECT_TRUE(host.log.contains(QRegularExpression(
      "Read of QX-HC4100 \"Stage Rack\" done: the unit answered [1-9][0-9]* command\\(s\\)\\.\r\n")))
      << host.log.toStdString();
  d.StartDownloadIfReady();
  EXPECT_TRUE(host.log.contains("Update Firmware not started: no firmware file chosen; choose one with \"...\" or "
                                "\"WEB\" first.\r\n"));
}

TEST_F(UsbSession, MatrixSwitcherIsFoundReadAndWritten) {
  ASSERT_TRUE(StartSimulator("vel8x8r"));
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_VEL8X8R); })) << host.log.toStdString();

  EXPECT_TRUE(host.log.contains("\"QX-VEL8x8R\" Device found")) << host.log.toStdString();
  EXPECT_EQ(d.m_strFirmwareVersion, "2.10");
  EXPECT_EQ(d.m_Edit.m_strName, "Hall");
  EXPECT_EQ(d.m_Dev.m_strName, "Hall");
  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strIP, "192.168.1.120")) << d.m_Dev.m_strIP.toStdString();
  EXPECT_TRUE(IsSameMACAddress(d.m_Dev.m_strMAC, "00:1A:2B:3C:4D:60")) << d.m_Dev.m_strMAC.toStdString();
  // The names of every input and output.
  ASSERT_EQ(d.m_Inputs.size(), 8u);
  ASSERT_EQ(d.m_Outputs.size(), 8u);
  EXPECT_EQ(d.m_Inputs[0]->m_strName, "Blu-ray");
  EXPECT_EQ(d.m_Inputs[7]->m_strName, "Spare In");
  EXPECT_EQ(d.m_Outputs[1]->m_strName, "Lobby TV");
  EXPECT_EQ(d.m_Outputs[7]->m_strName, "Spare Out");

  d.m_Edit.m_strName = "Ballroom";
  d.WriteChangedSettings();
  ASSERT_EQ(d.m_pController->QueuedWords(), std::vector<int>{33});
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_Dev.m_strName == "Ballroom"; }));
  EXPECT_EQ(SimState()["name"].asString(), "Ballroom") << SimState().toStyledString();
}

// The Vel8x8NT has no prompt: its status text ends a fixed distance after the last output's
// line. Its profile lays the report out so, and its routing is read.
TEST_F(UsbSession, PromptlessMatrixSwitcherIsReadWithItsRouting) {
  ASSERT_TRUE(StartSimulator(QStringLiteral("vel8x8nt")));
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_VEL8X8NT); })) << host.log.toStdString();

  EXPECT_EQ(d.m_Dev.m_strName, "Lobby");
  EXPECT_EQ(d.m_Edit.m_strName, "Lobby");
  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strIP, "192.168.1.130")) << d.m_Dev.m_strIP.toStdString();
  EXPECT_TRUE(IsSameMACAddress(d.m_Dev.m_strMAC, "00:1A:2B:3C:4D:74"));
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{3, 8, 1, 5, 1, 2, 7, 1}));
  ASSERT_EQ(d.m_Inputs.size(), 8u);
  EXPECT_EQ(d.m_Inputs[1]->m_strName, "Blu-ray");
  EXPECT_EQ(d.m_Outputs[0]->m_strName, "Projector");
  EXPECT_TRUE(d.m_pController->m_Reply.IsEmpty());

  d.m_Edit.m_strName = "Foyer";
  d.WriteChangedSettings();
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_Dev.m_strName == "Foyer"; }));
  EXPECT_EQ(SimState()["name"].asString(), "Foyer") << SimState().toStyledString();
}

// The relay interface: per-port reads with parameters, and per-port and global writes.
TEST_F(UsbSession, RelayInterfacePortsAreReadAndWritten) {
  ASSERT_TRUE(StartSimulator("rl300"));
  CSDevice d;
  Own(d);
  host.traffic = 1;
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_RL300); })) << host.log.toStdString();
  EXPECT_EQ(SentCommands(), 30) << "the open command, ReadDN and 28 reads, once";

  EXPECT_TRUE(IsSameIPAddress(d.m_Dev.m_strIP, "192.168.1.130")) << d.m_Dev.m_strIP.toStdString();
  EXPECT_TRUE(IsSameMACAddress(d.m_Dev.m_strMAC, "00:1A:2B:3C:4D:70"));
  EXPECT_EQ(d.m_Dev.m_nDC, 2);
  EXPECT_EQ(d.m_Dev.m_nPC, 1);
  EXPECT_EQ(d.m_Dev.m_aPortRSTX[2], 5.0f);
  EXPECT_EQ(d.m_Dev.m_aPortIOType[1], 4);
  EXPECT_EQ(d.m_Dev.m_aPortIOType[3], 2);
  EXPECT_EQ(d.m_Dev.m_aPortTcpPort[2], 5002);
  EXPECT_EQ(d.m_Dev.m_aPortGroupA[3], 2);
  EXPECT_EQ(d.m_Dev.m_aPortGroupB[2], 2);

  d.m_Edit.m_aPortTcpPort[2] = 6002;
  d.m_Edit.m_nGlobalTcpPort = d.m_Dev.m_nGlobalTcpPort + 1;
  const int global = d.m_Edit.m_nGlobalTcpPort;
  d.WriteChangedSettings();
  ASSERT_EQ(d.m_pController->QueuedWords(), (std::vector<int>{79, 2 * 256 + 79}));
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_Dev.m_aPortTcpPort[2] == 6002; }));
  EXPECT_EQ(d.m_Dev.m_nGlobalTcpPort, global);
  const Json::Value state = SimState();
  EXPECT_EQ(state["ports"][2]["tcp_port"].asInt(), 6002) << state.toStyledString();
  EXPECT_EQ(state["ports"][0]["tcp_port"].asInt(), global) << state.toStyledString();
}

// The audio matrix answers without echoing its frames. Its status report makes one record per
// analog input and output, and the name reads then name them: the main name, and the analog and
// PCM names in the host and MAC texts.
TEST_F(UsbSession, AudioMatrixRecordsAndNamesWithoutEcho) {
  ASSERT_TRUE(StartSimulator("tar8x8", {"--no-echo"}));
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_TAR8X8); })) << host.log.toStdString();

  EXPECT_TRUE(host.log.contains("\"QX-Tar8x8\" Device found")) << host.log.toStdString();
  EXPECT_EQ(d.m_strBootVersion, "1.01");
  EXPECT_EQ(d.m_strFirmwareVersion, "1.05");
  EXPECT_TRUE(IsSameMACAddress(d.m_Dev.m_strMAC, "00:1A:2B:3C:4D:78")) << d.m_Dev.m_strMAC.toStdString();
  ASSERT_EQ(d.m_Inputs.size(), 8u);
  ASSERT_EQ(d.m_Outputs.size(), 8u);
  EXPECT_EQ(d.m_Inputs[0]->m_strName, "Mic 1");
  EXPECT_EQ(d.m_Inputs[0]->m_strHost, "Mic 1 A");
  EXPECT_EQ(d.m_Inputs[0]->m_strMAC, "Mic 1 P");
  EXPECT_EQ(d.m_Inputs[7]->m_strName, "Spare In");
  EXPECT_EQ(d.m_Inputs[7]->m_strMAC, "Spare In P");
  EXPECT_EQ(d.m_Outputs[0]->m_strName, "Main L/R");
  EXPECT_EQ(d.m_Outputs[7]->m_strName, "Spare Out");
  EXPECT_EQ(d.m_aAnalogType, (MatrixInts{1, 3, 2, 4, 1, 3, 2, 4}));
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{2, 1, 2, 1, 2, 1, 2, 1}));  // first source: analog then PCM, or PCM
  EXPECT_EQ(d.m_aVolume, (MatrixInts{40, 41, 42, 43, 44, 45, 46, 47}));
  EXPECT_EQ(d.m_aOutputOn, (MatrixInts{1, 1, 1, 1, 1, 1, 1, 0}));
}

// A name reply that comes after the sender stopped waiting for it (its 300 ticks, 3 s on a
// network link) is not taken as the answer to the next name read: that input keeps the name its
// record was made with, and every later name still lands on its own input. The test lets 1.5 s
// of real time stand for the sender's wait, and the reply comes 0.3 s after that.
// About 2 s of real time: the simulator, a separate program, answers late by its own clock.
TEST_F(UsbSession, AudioMatrixLateReplyIsNotTheNextAnswer) {
  replyWaitMs = 1500;
  // The next answer comes on its own, 0.1 s behind the late one.
  ASSERT_TRUE(StartSimulator("tar4x4", {"--no-echo", "--slow", "SPI02RN:1800", "--slow", "SPI03RN:100"}));
  CSDevice d;
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return SessionOver(d, KIND_TAR8X8); })) << host.log.toStdString();

  EXPECT_TRUE(host.log.contains("\"QX-Tar8x8\" Device found")) << host.log.toStdString();
  EXPECT_EQ(d.m_strModel, "QX-Tar4x4");
  ASSERT_EQ(d.m_Inputs.size(), 4u);
  ASSERT_EQ(d.m_Outputs.size(), 4u);
  EXPECT_EQ(d.m_Inputs[0]->m_strName, "Mic");
  EXPECT_EQ(d.m_Inputs[1]->m_strName, "Input 1");
  EXPECT_EQ(d.m_Inputs[2]->m_strName, "Media");
  EXPECT_EQ(d.m_Inputs[3]->m_strName, "PC Audio");
  EXPECT_EQ(d.m_Inputs[1]->m_strHost, "Lectern A");
  EXPECT_EQ(d.m_Inputs[3]->m_strMAC, "PC Audio P");
  EXPECT_EQ(d.m_Outputs[0]->m_strName, "Hall");
  EXPECT_EQ(d.m_Outputs[3]->m_strName, "Record");
}

}  // namespace
