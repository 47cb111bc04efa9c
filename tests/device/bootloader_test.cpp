// The bootloader byte exchange and the download driver on a manual ticker: the program's side
// over the fake TCP link (or a serial link that never opens), the device's bytes fed by hand.
#include "firmwarefakes.h"

#include "device/csdevice.h"
#include "device/commthread.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class Bootloader : public ::testing::Test {
protected:
  void SetUp() override { qxms::SetClock(&clock); }
  void TearDown() override { qxms::SetClock(nullptr); }

  // A device of `kind` already in its bootloader with an image of `length` bytes, its DownFW
  // acknowledged: the next byte from the device is the bootloader's "A".
  void Start(int kind, int length, bool serial = false, const std::string& image = {}) {
    d.SetOwner(&host);
    d.m_nKind = kind;
    d.m_nMode = 1;
    if (serial) {
      d.m_pComm = std::make_unique<CCommThread>(nullptr);
      d.m_nLinkType = 0;
    }
    host.tcp.connected = true;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    const std::string bytes = image.empty() ? TestImage(length) : image;
    d.m_pFirmwareImage = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    d.m_nFirmwareLength = length;
    d.StartBootloader();
    ASSERT_NE(host.Dialog(), nullptr);
    // The session's open command and DownFW went out and were answered.
    d.m_pController->m_nTail = d.m_pController->m_nHead;
    d.m_bDialogShown = 1;  // what the main window's 6309 handler does
    d.OnDownloadStep(8, 0);
  }
  std::string Sent() {
    std::string s;
    s.swap(host.tcp.raw);
    return s;
  }
  void Feed(const std::string& bytes) {
    d.OnDataReceived(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  // "A", the two handshakes and "A" again; the first chunk is then out.
  void Handshake() {
    Feed("A");
    ASSERT_EQ(Sent(), "01");
    Feed("01");
    ASSERT_EQ(Sent(), "00");
    Feed("00");
    ASSERT_EQ(Sent(), "O");
    Feed("A");
  }
  // Echoes the 16 chunks of a page; returns their text and what followed ("F" or "X").
  std::pair<std::string, std::string> EchoPage() {
    std::string page;
    for (int i = 0; i < 16; ++i) {
      const std::string chunk = Sent();
      EXPECT_EQ(chunk.size(), 32u) << "chunk " << i;
      page += chunk;
      Feed(chunk);
    }
    return {page, Sent()};
  }
  static std::string Hex(const std::string& bytes) {
    std::string out(bytes.size() * 2, '\0');
    CSDevice::BytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), out.data(), static_cast<int>(bytes.size()));
    return out;
  }

  qxms::FakeClock clock;
  FirmwareHost host;
  CSDevice d;
};

TEST_F(Bootloader, BytesToHexIsUpperCaseHighNibbleFirst) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
  char text[11] = {};
  EXPECT_EQ(CSDevice::BytesToHex(bytes, text, 5), 5);
  EXPECT_STREQ(text, "000FA5FF10");
}

TEST_F(Bootloader, OnePageEndsWithXAndOneAFinishes) {
  Start(KIND_HC4100, 256);
  EXPECT_EQ(host.tcp.sent, QStringList{"S"});
  EXPECT_EQ(d.m_nDownloadStep, 10);
  Handshake();
  EXPECT_EQ(host.Dialog()->statuses.first(), "Bootloader Started");
  const auto [page, end] = EchoPage();
  EXPECT_EQ(page, Hex(TestImage(256)));
  EXPECT_EQ(end, "X");
  Feed("A");
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_EQ(d.m_nDownloadStep, 10);
  EXPECT_EQ(host.Dialog()->status, "Download Finished. Please WAIT until device reboots ...");
  EXPECT_EQ(host.Dialog()->result, 2);
  EXPECT_EQ(d.m_bDialogShown, 0);
  // The controller gets its version, date and the jump back (SaveAV, SaveRD, JumpAP).
  EXPECT_EQ(d.m_pController->QueuedWords(), (std::vector<int>{10, 11, 9}));
  // Further bytes are the controller's again.
  Feed("A");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Bootloader, ThreeHundredBytesAreTwoPagesTheSecondPaddedWithZeros) {
  Start(KIND_TAR8X8, 300);
  Handshake();
  const auto first = EchoPage();
  EXPECT_EQ(first.second, "F");
  Feed("A");
  const auto second = EchoPage();
  EXPECT_EQ(second.second, "X");
  const std::string image = TestImage(300);
  EXPECT_EQ(second.first, Hex(image.substr(256)) + std::string(212 * 2, '0'));
  Feed("A");
  // The Tar8x8 saves no version: only the jump back.
  EXPECT_EQ(d.m_pController->QueuedWords(), std::vector<int>{9});
  EXPECT_EQ(host.Dialog()->progress, (std::vector<int>{50, 100}));
}

TEST_F(Bootloader, ProgressOverThreePagesAndTheRefusedImage) {
  Start(KIND_RL300, 700);
  Handshake();
  EchoPage();
  Feed("A");
  EXPECT_EQ(host.Dialog()->status, "Download Page [  1] from [  3]");
  EchoPage();
  Feed("Q");  // not "A": traced and ignored
  EXPECT_EQ(d.m_nDownloadStep, 15);
  Feed("A");
  EXPECT_EQ(EchoPage().second, "X");
  Feed("F");
  EXPECT_EQ(host.Dialog()->progress, (std::vector<int>{33, 66}));
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_EQ(d.m_nDownloadStep, 16);
  EXPECT_EQ(host.Dialog()->status, "Download Failed : Not Finished.");
  EXPECT_EQ(host.Dialog()->result, 0);
  EXPECT_EQ(d.m_bImageAccepted, 0);
  EXPECT_EQ(d.m_pController->QueuedWords(), std::vector<int>{9});
}

TEST_F(Bootloader, AnAInsideAChunkEchoIsAnEchoCharacter) {
  Start(KIND_RL300, 256, false, std::string(256, '\xAA'));
  Handshake();
  const std::string chunk = Sent();
  EXPECT_EQ(chunk, std::string(32, 'A'));
  Feed(chunk.substr(0, 31));
  EXPECT_TRUE(Sent().empty()) << "31 of 32 echoed: nothing more goes out";
  Feed("A");
  EXPECT_EQ(Sent(), std::string(32, 'A'));
}

TEST_F(Bootloader, AWrongEchoSendsNothingMoreAndTimesOut) {
  struct Case {
    int kind;
    bool serial;
    int ticks;
  };
  for (const Case c : {Case{KIND_RL300, false, 100}, Case{KIND_RL300, true, 50}, Case{KIND_HC4100, false, 300},
                       Case{KIND_HC4100, true, 150}, Case{KIND_TAR8X8, false, 300}, Case{KIND_TAR8X8, true, 150}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.serial ? " serial" : " network"));
    host = FirmwareHost();
    d.m_pComm.reset();
    d.m_nLinkType = 1;
    Start(c.kind, 256, c.serial);
    host.ticker.AddTimer(&d, 0.01, 3);
    Feed("A");
    Sent();
    Feed("0");
    Feed("2");  // the second character of "01" comes back wrong
    EXPECT_TRUE(Sent().empty()) << "no \"00\"";
    host.ticker.Tick(c.ticks - 1);
    EXPECT_TRUE(d.m_bDownloading);
    host.ticker.Tick(1);
    EXPECT_FALSE(d.m_bDownloading);
    EXPECT_EQ(host.log, "12:00:00    Timeout Error.\r\n");
    EXPECT_EQ(host.Dialog()->status, "Timeout Error.");
    EXPECT_EQ(host.Dialog()->result, 0);
    EXPECT_EQ(d.m_nMode, 1) << "the device keeps its mode";
  }
}

TEST_F(Bootloader, AWrongChunkEchoIsTracedAndTimesOut) {
  static QStringList traces;
  traces.clear();
  CSDevice::SetDownloadTrace([](const QString& line) { traces << line; });
  Start(KIND_RL300, 512);
  host.ticker.AddTimer(&d, 0.01, 3);
  Handshake();
  std::string chunk = Sent();
  chunk[3] = chunk[3] == '0' ? '1' : '0';
  Feed(chunk);
  Feed("AB");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(traces.filter("Error001").size(), 3);
  host.ticker.Tick(100);
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_EQ(host.Dialog()->status, "Timeout Error.");
  CSDevice::SetDownloadTrace(nullptr);
}

TEST_F(Bootloader, ChecksumVariantRepeatsAChunkWithAnUpperCaseChecksum) {
  Start(KIND_VEL8X8R, 256);
  Feed("A");
  Feed("01");
  Feed("00");
  ASSERT_EQ(Sent(), "0100O");
  Feed("Z");  // not ready: "O" again
  EXPECT_EQ(Sent(), "O");
  Feed("A");
  const auto checksum = [](const std::string& text) {
    unsigned sum = 0;
    for (char c : text)
      sum += static_cast<uint8_t>(c);
    return sum & 0xFF;
  };
  bool resent = false;
  for (int i = 0; i < 16; ++i) {
    const std::string chunk = Sent();
    ASSERT_EQ(chunk.size(), 32u);
    // The first checksum with a letter comes back in upper case once.
    const bool wrongOnce =
        !resent && QString::asprintf("%02x", checksum(chunk)) != QString::asprintf("%02X", checksum(chunk));
    Feed(QString::asprintf(wrongOnce ? "A%02X" : "A%02x", checksum(chunk)).toStdString());
    if (wrongOnce) {
      resent = true;
      EXPECT_EQ(Sent(), "E");
      EXPECT_EQ(d.m_nDownloadStep, 17);
      Feed("E");  // any byte: the same chunk again
      ASSERT_EQ(Sent(), chunk);
      Feed(QString::asprintf("A%02x", checksum(chunk)).toStdString());
    }
  }
  EXPECT_TRUE(resent);
  EXPECT_EQ(Sent(), "X");
  Feed("A");
  // Both firmware texts and the jump back, then a pause before the controller sends them.
  EXPECT_EQ(d.m_pController->QueuedWords(), (std::vector<int>{10, 11, 9}));
  EXPECT_EQ(d.m_LinkSteps.size(), 1u);
}

// A bootloader that keeps answering wrong checksums gets each page again at most ten times;
// then the download ends as a failed one and nothing more is sent (the link stays as it is).
TEST_F(Bootloader, ChecksumVariantGivesUpAPageAfterTenResends) {
  static QStringList traces;
  traces.clear();
  CSDevice::SetDownloadTrace([](const QString& line) { traces << line; });
  Start(KIND_VEL8X8R, 512);
  host.ticker.AddTimer(&d, 0.01, 3);
  Feed("A");
  Feed("01");
  Feed("00");
  ASSERT_EQ(Sent(), "0100O");
  Feed("A");
  const auto reply = [](const std::string& chunk, int off) {
    unsigned sum = 0;
    for (char c : chunk)
      sum += static_cast<uint8_t>(c);
    return QString::asprintf("A%02x", (sum + static_cast<unsigned>(off)) & 0xFF).toStdString();
  };
  // A wrong reply, "E" back, any byte: the same chunk again.
  const auto refuse = [&](const std::string& chunk) {
    Feed(reply(chunk, 1));
    ASSERT_EQ(Sent(), "E");
    Feed("E");
    ASSERT_EQ(Sent(), chunk);
  };
  // Page 1: ten resends spread over its chunks are allowed, and the page goes through.
  for (int i = 0; i < 16; ++i) {
    const std::string chunk = Sent();
    ASSERT_EQ(chunk.size(), 32u) << i;
    const int resends = i < 10 && i % 2 == 0 ? 2 : 0;  // chunks 0, 2, 4, 6 and 8, twice each
    for (int k = 0; k < resends; ++k)
      refuse(chunk);
    Feed(reply(chunk, 0));
  }
  ASSERT_EQ(Sent(), "F");
  Feed("A");
  host.ticker.Tick(1);
  // Page 2 counts afresh: ten resends of its first chunk, then the eleventh wrong reply ends it.
  const std::string chunk = Sent();
  ASSERT_EQ(chunk.size(), 32u);
  for (int k = 0; k < 10; ++k)
    refuse(chunk);
  Feed(reply(chunk, 1));
  EXPECT_EQ(Sent(), "") << "no \"E\" and no jump back";
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_FALSE(d.m_bImageAccepted);
  EXPECT_EQ(host.Dialog()->status, "Download Failed : Not Finished.");
  EXPECT_EQ(host.Dialog()->result, 0);
  EXPECT_EQ(host.lines.filter("Download Failed : Not Finished.").size(), 1);
  EXPECT_EQ(traces.filter("Download Step8").size(), 20);
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  EXPECT_EQ(host.tcp.resets, 0) << "the link stays open for a new try";
  EXPECT_TRUE(host.tcp.connected);
  // No step time-out is left to end it a second time.
  host.ticker.Tick(400);
  EXPECT_EQ(host.Dialog()->finishes, 1);
  EXPECT_TRUE(host.lines.filter("Timeout").isEmpty());
  CSDevice::SetDownloadTrace(nullptr);
}

TEST_F(Bootloader, ChecksumVariantPacesTheNextPage) {
  Start(KIND_VEL8X8R, 300);
  host.ticker.AddTimer(&d, 0.01, 3);
  Feed("A");
  Feed("01");
  Feed("00");
  ASSERT_EQ(Sent(), "0100O");
  Feed("A");
  for (int i = 0; i < 16; ++i) {
    unsigned sum = 0;
    for (char c : Sent())
      sum += static_cast<uint8_t>(c);
    Feed(QString::asprintf("A%02x", sum & 0xFF).toStdString());
  }
  EXPECT_EQ(Sent(), "F");
  Feed("A");
  EXPECT_TRUE(Sent().empty()) << "the next chunk waits its 10 ms";
  host.ticker.Tick(1);
  EXPECT_EQ(Sent().size(), 32u);
}

TEST_F(Bootloader, NoImageNoMachine) {
  d.SetOwner(&host);
  d.m_nKind = KIND_RL300;
  host.tcp.connected = true;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.StartDownloadIfReady();
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  d.m_bDownloading = 1;  // a flag without an image: bytes stay the controller's
  d.m_nDownloadStep = 10;
  Feed("A");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(d.m_nDownloadStep, 10);
  d.StartBootloader();
  EXPECT_TRUE(host.dialogs.empty());
}

// --- the driver

class Driver : public Bootloader {
protected:
  void Prepare(int kind, bool serial) {
    d.SetOwner(&host);
    d.m_nKind = kind;
    d.m_strModel = DeviceModelText(kind);
    d.m_Dev.m_strName = "Rack";
    d.m_Dev.m_strIP = "127.0.0.2";
    d.m_Dev.m_strTcpPort = "23";
    if (serial) {
      d.m_pComm = std::make_unique<CCommThread>(nullptr);
      d.m_nLinkType = 0;
      d.m_nPortIndex = 0;
      qputenv("QXMS_SERIAL_PORTS", "/nonexistent/ttyQX0");
      ReloadComPortTable();
    }
    host.tcp.connected = true;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    const std::string bytes = TestImage(256);
    d.m_pFirmwareImage = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    d.m_nFirmwareLength = 256;
    d.StartTimer(serial ? 0.02 : 0.01);
  }
  void TearDown() override {
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
    Bootloader::TearDown();
  }
};

TEST_F(Driver, JumpBPOnAUsbLinkThatNeverComesBack) {
  Prepare(KIND_RL300, true);
  host.canvasDevice = &d;
  d.OnDownloadStep(12, 0);
  EXPECT_EQ(d.m_nMode, 1);
  EXPECT_TRUE(d.m_bDownloading);
  EXPECT_EQ(d.m_nDownloadStep, 8);
  ASSERT_NE(host.Dialog(), nullptr);
  EXPECT_EQ(host.Dialog()->status, "Bootloader Starting...");
  EXPECT_EQ(host.Dialog()->device, "QX-RL300 (Rack) IP Address: 127.0.0.2");
  d.m_bDialogShown = 1;
  // Kinds 32 and 11 wait 150 ticks on a serial link, then six attempts 150 ticks apart.
  host.ticker.Tick(149);
  EXPECT_TRUE(host.log.isEmpty());
  host.ticker.Tick(1);
  EXPECT_EQ(host.lines.size(), 1);
  host.ticker.Tick(150 * 5);
  EXPECT_EQ(host.lines.filter("Retry to Open USB connection.").size(), 5);
  EXPECT_EQ(host.lines.last(), "12:00:00    USB connection was not  DETECTED.\r\n");
  EXPECT_FALSE(d.m_bDownloading);
  EXPECT_FALSE(host.ticker.Has(&d));
  EXPECT_EQ(host.Dialog()->status, "USB connection was not  DETECTED.");
  EXPECT_EQ(host.Dialog()->result, 0);
  EXPECT_EQ(host.canvasDevice, nullptr);
}

TEST_F(Driver, JumpBPOnANetworkLinkRetriesThreeTimes) {
  Prepare(KIND_HC4100, false);
  host.tcp.acceptConnect = false;
  d.OnDownloadStep(12, 0);
  d.m_bDialogShown = 1;
  EXPECT_EQ(host.tcp.resets, 1);
  host.ticker.Tick(300 * 4);
  EXPECT_EQ(host.tcp.reconnects.size(), 4);
  EXPECT_EQ(host.lines.filter("Retry to Open TCPIP connection.").size(), 3);
  EXPECT_EQ(host.lines.last(), "12:00:00    IP connection Failed.\r\n");
  EXPECT_EQ(host.Dialog()->result, 0);
}

TEST_F(Driver, ReopenedNetworkLinkWaitsASecondThenDownFW) {
  Prepare(KIND_HC4100, false);
  d.OnDownloadStep(12, 0);
  host.ticker.Tick(300);
  ASSERT_EQ(host.tcp.reconnects, QStringList{"127.0.0.2:23"});
  host.ticker.Tick(99);
  EXPECT_EQ(d.m_nDownloadStep, 8) << "a second passes first";
  host.ticker.Tick(1);
  EXPECT_EQ(d.m_nDownloadStep, 9);
  EXPECT_EQ(d.m_nStepTimeout, 200);
  // Step 9 runs the sender: the open command, then DownFW once the bootloader answered.
  host.ticker.Tick(1);
  EXPECT_EQ(host.tcp.sent.last(), "(OpenIP)");
  Feed("(OpenIP)(TAMBORIX)");
  host.ticker.Tick(1);
  EXPECT_EQ(host.tcp.sent.last(), "(DownFW)");
  // No answer: the download ends after its 200 ticks.
  host.ticker.Tick(197);
  EXPECT_TRUE(d.m_bDownloading);
  host.ticker.Tick(1);
  EXPECT_FALSE(d.m_bDownloading);
}

TEST_F(Driver, ReturnToTheApplicationOverUsb) {
  struct Case {
    int kind;
    int closedTicks;  // the wait after the port closed
  };
  for (const Case c : {Case{KIND_HC4100, 500}, Case{KIND_NV540DEC, 650}, Case{KIND_RL300, 5}}) {
    SCOPED_TRACE(c.kind);
    host = FirmwareHost();
    d.m_LinkSteps.clear();
    Prepare(c.kind, true);
    d.m_nMode = 1;
    d.m_bPortOpen = 1;
    d.m_bImageAccepted = 1;
    d.m_pProgressDialog = std::make_unique<FakeLoadingDialog>();
    auto* dialog = static_cast<FakeLoadingDialog*>(d.m_pProgressDialog.get());
    d.OnDownloadStep(9, 0);
    EXPECT_EQ(d.m_nMode, 2);
    // The wait after closing, 5 s, then an attempt every 4 s: five retries, then the end.
    host.ticker.Tick(c.closedTicks + 250 - 1);
    EXPECT_TRUE(host.lines.isEmpty());
    host.ticker.Tick(1);
    EXPECT_EQ(host.lines.filter("Retry to Open USB connection.").size(), 1);
    host.ticker.Tick(200 * 5);
    EXPECT_EQ(host.lines.filter("Retry to Open USB connection.").size(), 5);
    EXPECT_EQ(host.lines.last(), "12:00:00    USB connection was not  DETECTED.\r\n");
    EXPECT_FALSE(host.ticker.Has(&d));
    EXPECT_EQ(dialog->status, "USB connection was not  DETECTED.");
    EXPECT_EQ(dialog->result, 0);
    EXPECT_EQ(d.m_nMode, 2);
  }
}

TEST_F(Driver, ReturnOverTheNetworkIsASuccessOnlyForAnAcceptedImage) {
  for (const bool accepted : {true, false}) {
    host = FirmwareHost();
    d.m_LinkSteps.clear();
    Prepare(KIND_HC4100, false);
    d.m_bImageAccepted = accepted ? 1 : 0;
    d.m_pProgressDialog = std::make_unique<FakeLoadingDialog>();
    auto* dialog = static_cast<FakeLoadingDialog*>(d.m_pProgressDialog.get());
    dialog->status = "Download Failed : Not Finished.";
    d.OnDownloadStep(9, 0);
    EXPECT_EQ(host.tcp.resets, 1);
    host.ticker.Tick(499);
    EXPECT_TRUE(host.tcp.reconnects.isEmpty());
    host.ticker.Tick(1);
    EXPECT_EQ(host.tcp.reconnects, QStringList{"127.0.0.2:23"});
    host.ticker.Tick(1);
    // Read all again: the session's open command (after HC4100's sequence text).
    EXPECT_EQ(d.m_pController->m_nPurpose, 1);
    EXPECT_EQ(dialog->status, accepted ? "Download Syccessfully Done!" : "Download Failed : Not Finished.");
    EXPECT_EQ(dialog->result, accepted ? 1 : -1);
  }
}

TEST_F(Driver, SaveAVAndSaveRDTakeTheFileTexts) {
  Prepare(KIND_HC4100, false);
  d.m_strFwFileVersion = "1.07";
  d.m_strFwFileDate = "2026-11-30";
  EXPECT_EQ(d.OnDownloadStep(10, 0), 1);
  EXPECT_EQ(d.OnDownloadStep(11, 0), 1);
  EXPECT_EQ(d.m_strFirmwareVersion, "1.07");
  EXPECT_EQ(d.m_strReleaseDate, "2026-11-30");
  EXPECT_EQ(host.shown.size(), 2u);
}

TEST_F(Driver, VideoUploadNamesTheDecoderImageAllcBin) {
  for (const int kind : {KIND_NV540ENC, KIND_NV540DEC}) {
    host = FirmwareHost();
    Prepare(kind, false);
    d.m_pVideoImage = std::make_shared<std::vector<uint8_t>>(100, 7);
    d.m_nVideoLength = 100;
    d.StartVideoFirmwareUpload();
    ASSERT_EQ(host.transfers.size(), 1u);
    EXPECT_EQ(host.transfers[0].name, kind == KIND_NV540DEC ? "allc.bin" : "all.bin");
    EXPECT_EQ(host.transfers[0].ip, "127.0.0.2");
    EXPECT_EQ(host.transfers[0].length, 100);
    EXPECT_EQ(host.Dialog()->status, "Video Firmware File Reading...");
    EXPECT_EQ(host.tcp.resets, 1);
  }
  // A refused transfer ends the dialog with no success.
  host.transferResult = -1;
  d.StartVideoFirmwareUpload();
  EXPECT_EQ(host.Dialog()->result, 0);
  EXPECT_EQ(host.Dialog()->finishes, 1);
}

}  // namespace
