// The network restart after AppNET, SPCETIPB and SPAETIPB: the wait is the device's own ticks,
// then the link is opened at the confirmed address and every setting read again.
#include "firmwarefakes.h"

#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class NetRestart : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::SetClock(&clock);
    d.SetOwner(&host);
    d.m_Dev.m_strIP = "127.0.0.2";
    d.m_Dev.m_strTcpPort = "23";
    d.m_Edit.m_strIP = "127.0.0.3";
    d.m_Edit.m_strTcpPort = "4001";
    d.m_Edit.m_strMask = "255.0.0.0";
    d.m_Edit.m_strGateway = "127.0.0.1";
    d.m_Edit.m_nND = 1;
    host.tcp.connected = true;
  }
  void TearDown() override {
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
    qxms::SetClock(nullptr);
  }
  void Network(int kind) {
    d.m_nKind = kind;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    d.StartTimer(0.01);
  }

  qxms::FakeClock clock;
  FirmwareHost host;
  CSDevice d;
};

TEST_F(NetRestart, WaitsByKindAndCodeThenReconnectsToTheNewAddress) {
  struct Case {
    int kind;
    int code;
    int seconds;
  };
  for (const Case c : {Case{KIND_HC4100, 23, 15}, Case{KIND_RL300, 23, 5}, Case{KIND_NV540ENC, 25, 5},
                       Case{KIND_NV540DEC, 30, 30}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
    host = FirmwareHost();
    host.tcp.connected = true;
    d.m_Dev.m_strIP = "127.0.0.2";
    d.m_Dev.m_strTcpPort = "23";
    d.m_Dev.m_strMask = d.m_Dev.m_strGateway = QString();
    d.m_Dev.m_nND = 0;
    // The words with an answer of their own took their values at it; the NV540's address and AV
    // network words have none, and the apply takes what they carried.
    d.m_Dev.m_strTcpPort = d.m_Edit.m_strTcpPort;
    d.m_Dev.m_strMask = d.m_Edit.m_strMask;
    d.m_Dev.m_strGateway = d.m_Edit.m_strGateway;
    d.m_Dev.m_nND = d.m_Edit.m_nND;
    if (c.code == 23)
      d.m_Dev.m_strIP = d.m_Edit.m_strIP;
    d.m_nAuxNetModeDev = 0;
    d.m_nAuxNetMode = 1;
    d.m_strAuxIP = "10.0.0.9";
    // The link that sends the words: the record is its words' and goes with it.
    Network(c.kind);
    d.m_Sent = CSDevice::SentValues();
    if (c.code != 23)
      d.NoteWordSent(24);
    if (c.code == 30) {
      d.NoteWordSent(26);
      d.NoteWordSent(27);
    }
    EXPECT_EQ(d.OnDownloadStep(c.code, 0), 0);
    EXPECT_EQ(host.tcp.resets, 1);
    EXPECT_EQ(d.m_Dev.m_strIP, "127.0.0.3");
    EXPECT_EQ(d.m_Dev.m_strTcpPort, "4001");
    EXPECT_EQ(d.m_Dev.m_strMask, "255.0.0.0");
    EXPECT_EQ(d.m_Dev.m_strGateway, "127.0.0.1");
    EXPECT_EQ(d.m_Dev.m_nND, 1);
    // Only SPAETIPB confirms the auxiliary group.
    EXPECT_EQ(d.m_nAuxNetModeDev, c.code == 30 ? 1 : 0);
    EXPECT_EQ(d.m_strAuxIPDev, c.code == 30 ? "10.0.0.9" : "0.0.0.2");
    EXPECT_EQ(host.waits, std::vector<int>{c.seconds});
    EXPECT_EQ(host.shown, std::vector<CSDevice*>{&d});
    EXPECT_EQ(host.projectRefreshes, 1);

    host.ticker.Tick(c.seconds * 100 - 1);
    EXPECT_TRUE(host.tcp.reconnects.isEmpty());
    host.ticker.Tick(1);
    EXPECT_EQ(host.tcp.reconnects, QStringList{"127.0.0.3:4001"});
    EXPECT_EQ(d.m_pController->m_nPurpose, kPurposeReadAll);
    EXPECT_FALSE(d.m_pController->IsQueueEmpty());
  }
}

TEST_F(NetRestart, APortThatDoesNotComeBackIsReportedAndTheTickStops) {
  qputenv("QXMS_SERIAL_PORTS", "/nonexistent/ttyQX0");
  ReloadComPortTable();
  d.m_nKind = KIND_RL300;
  d.m_pComm = std::make_unique<CCommThread>(nullptr);
  d.m_nLinkType = 0;
  d.m_nPortIndex = 0;
  d.m_bPortOpen = 1;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.StartTimer(0.02);
  d.OnDownloadStep(23, 0);
  EXPECT_EQ(host.tcp.resets, 0);
  EXPECT_EQ(host.waits, std::vector<int>{5});
  // 100 ms after the close, then 5 s, at 0.02 s a tick.
  host.ticker.Tick(5 + 250 - 1);
  EXPECT_TRUE(host.log.isEmpty());
  host.ticker.Tick(1);
  EXPECT_EQ(host.log, "12:00:00    USB connection was not  DETECTED.\r\n");
  EXPECT_FALSE(host.ticker.Has(&d));
  EXPECT_TRUE(d.m_pController->IsQueueEmpty()) << "no read";
}

// A value no write carried, or typed after its write was answered, is not the unit's because
// the unit restarted its network: it stays the user's, and the link opens at what the unit took.
TEST_F(NetRestart, AppNETTakesNothingItsWritesDidNotCarry) {
  Network(KIND_TAR8X8);
  d.m_Dev.m_strIP = d.m_Edit.m_strIP;  // answered
  const QString mask = d.m_Dev.m_strMask;
  d.OnDownloadStep(23, 0);
  EXPECT_EQ(d.m_Dev.m_strTcpPort, "23");
  EXPECT_EQ(d.m_Edit.m_strTcpPort, "4001");
  EXPECT_EQ(d.m_Dev.m_nND, 0);
  EXPECT_EQ(d.m_Dev.m_strMask, mask);
  host.ticker.Tick(5 * 100);
  EXPECT_EQ(host.tcp.reconnects, QStringList{"127.0.0.3:23"});
}

// The NV540's address and AV network words have no answer: the apply takes what each carried
// when it went, and a value typed after leaves the user's, unsent.
TEST_F(NetRestart, TheApplyTakesWhatTheWordsCarriedNotWhatWasTypedSince) {
  Network(KIND_NV540DEC);
  d.m_strAuxIP = "10.0.0.9";
  d.NoteWordSent(24);
  d.NoteWordSent(27);
  d.m_Edit.m_strIP = "127.0.0.7";
  d.m_strAuxIP = "10.0.0.7";
  d.OnDownloadStep(30, 0);
  EXPECT_EQ(d.m_Dev.m_strIP, "127.0.0.3");
  EXPECT_EQ(d.m_strAuxIPDev, "10.0.0.9");
  EXPECT_EQ(d.m_Edit.m_strIP, "127.0.0.7");
  EXPECT_EQ(d.m_strAuxIP, "10.0.0.7");
  // The apply takes its words once: another apply with none carried takes nothing.
  d.m_Dev.m_strIP = "127.0.0.2";
  d.OnDownloadStep(25, 0);
  EXPECT_EQ(d.m_Dev.m_strIP, "127.0.0.2");
}

TEST_F(NetRestart, WithoutAMainWindowOnlyTheCopiesChange) {
  CSDevice lone;
  lone.m_Edit.m_strIP = "127.0.0.9";
  lone.NoteWordSent(24);
  lone.OnDownloadStep(25, 0);
  EXPECT_EQ(lone.m_Dev.m_strIP, "127.0.0.9");
  EXPECT_TRUE(lone.m_LinkSteps.empty());
}

}  // namespace
