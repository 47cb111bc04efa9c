// The NV6200 receiver panel and the upgrade dialogs against sim_iptv on loopback, through the
// real socket objects and command engine: Update then Read, a move to a new address, and whole
// firmware uploads that succeed or fail.
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "network/iptvfakes.h"
#include "network/netfixtures.h"
#include "network/socketserver.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/tasknv6200properties.h"
#include "panels/upgradedialog.h"
#include "ui/coloredit.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Apart from the other end-to-end tests' addresses.
// Each test has its own subnet, as ctest runs them side by side: 127.0.2.x and 127.0.3.x.
constexpr uint32_t kSessionProgram = (127u << 24) | (2u << 8) | 1u;  // 127.0.2.1
constexpr uint32_t kUpgradeProgram = (127u << 24) | (3u << 8) | 1u;  // 127.0.3.1
// The scan goes to a port of its own, so that the units of other tests running at the same
// time neither hear it nor answer it.
constexpr uint16_t kScanPort = 9102;

class Simulator {
public:
  explicit Simulator(const QStringList& args) {
    m_process.start(SimPath("/sim_iptv"), args);
    ready = m_process.waitForReadyRead(30000) && m_process.readLine().startsWith("READY");
  }
  ~Simulator() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000))
      m_process.kill();
  }
  // The next line the simulator prints (a hang guard, not a time bound).
  QString Line() {
    if (!m_process.canReadLine())
      m_process.waitForReadyRead(30000);
    return QString::fromLatin1(m_process.readLine()).trimmed();
  }
  bool ready = false;

private:
  QProcess m_process;
};

class Frame : public FakePropertiesFrame {
public:
  CIPCommandEngine* IPCommandEngine() override { return engine; }
  CIPCommandEngine* engine = nullptr;
};

class NV6200Session : public ::testing::Test {
protected:
  // The program's sockets at its address.
  void Open(uint32_t program) {
    kProgram = program;
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, iptv::kCommandPort}, {kProgram, iptv::kScanPort});
    server.SetBroadcastSource(kProgram);
    server.Start();
    ASSERT_TRUE(server.IsRunning() && server.IsListening());
    engine.PrepareRequestHeader(kProgram);
  }
  void SetUp() override {
    frame.engine = &engine;
    host.m_pMainFrame = &frame;
    frame.host = &host;
    ASSERT_TRUE(host.Create(&window));
    ASSERT_TRUE(dir.isValid());
  }
  // Scans and returns the receiver's index; -1 when it did not answer.
  int Scan(const QString& name) {
    engine.ScanRunning = true;  // as the network scan sets it around its broadcasts
    const auto scan = engine.ComposeScanRequest(kProgram);
    server.SendTo("", kScanPort, scan.data(), scan.size());
    for (int i = 0; i < 300; ++i) {  // a hang guard of 15 s: the loop ends at the answer
      poster.WaitFor(qxms::WM_IPTV_REPLY, poster.Count(qxms::WM_IPTV_REPLY) + 1, 50);
      engine.OnIPCommandData();
      for (int r = 0; r < engine.ReceiverCount; ++r)
        if (engine.Receivers[static_cast<size_t>(r)].Name == name)
          return r;
    }
    return -1;
  }
  // Sends everything queued, each with time for its answer; then, with `done`, takes in the
  // answers until it holds (the last answer may come after the queue is empty: a hang guard of
  // 30 s, not a time the answer must beat).
  void Drain(const std::function<bool()>& done = {}) {
    for (int i = 0; i < 60 && engine.QueuedCount() > 0; ++i) {
      engine.OnCommandTimer();
      // A request's connects end on the sockets' worker, which posts when they have: its
      // answer comes after that.
      for (int t = 0; t < 150 && engine.RequestSendInFlight(); ++t) {
        poster.WaitFor(qxms::WM_IPTV_REPLY, poster.Count(qxms::WM_IPTV_REPLY) + 1, 20);
        engine.OnIPCommandData();
      }
      poster.WaitFor(qxms::WM_IPTV_REPLY, poster.Count(qxms::WM_IPTV_REPLY) + 1, 300);
      engine.OnIPCommandData();
    }
    for (int i = 0; done && !done() && i < 300; ++i) {
      poster.WaitFor(qxms::WM_IPTV_REPLY, poster.Count(qxms::WM_IPTV_REPLY) + 1, 100);
      engine.OnIPCommandData();
      engine.OnCommandTimer();
    }
  }
  // One upgrade on the dialog's ticks; a request awaiting its answer gets up to `waitMs`, then
  // counts as unanswered. An answer the simulator does give may take its time on a loaded machine
  // (one second was seen to pass with the suite at two entries a core beside busy loops): kAnswered waits for it.
  static constexpr int kAnswered = 30000;
  bool RunUpgrade(CUpgradeDialog& d, bool timeoutFirst, int waitMs) {
    for (int i = 0; i < 3000 && d.IsRunning(); ++i) {
      d.OnTick();
      engine.OnCommandTimer();
      if (!engine.ReplyWait)
        continue;
      if (timeoutFirst) {
        engine.OnReplyTimeout();
        const size_t before = poster.Count(qxms::WM_IPTV_REPLY);
        poster.WaitFor(qxms::WM_IPTV_REPLY, before + 1, waitMs);  // the late answer still comes
        engine.OnIPCommandData();
        continue;
      }
      for (int t = 0; t < waitMs / 20 && engine.ReplyWait; ++t) {
        poster.WaitFor(qxms::WM_IPTV_REPLY, poster.Count(qxms::WM_IPTV_REPLY) + 1, 20);
        engine.OnIPCommandData();
      }
      if (engine.ReplyWait)
        engine.OnReplyTimeout();  // what the 10 s reply timer does
    }
    return !d.IsRunning();
  }
  QString MakeFile(const QString& name, int size) {
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    content = bytes;
    return file.fileName();
  }
  void Start(CUpgradeDialog& d, const QString& address) {
    d.m_pMainFrame = &frame;
    d.m_strAddress = address;
    d.SetTimerEnabled(false);
    d.Create(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.FileReadUnderway(); }, 10000));
  }

  uint32_t kProgram = 0;
  RecordingPoster poster;
  CSocketServer server;
  CSocketServerSockets sockets{server};
  FakeIPHost ipHost;
  CIPCommandEngine engine{&ipHost, &sockets};
  QWidget window;
  Frame frame;
  CDialogProperties host;
  FakePrompts prompts;
  QTemporaryDir dir;
  QByteArray content;
};

TEST_F(NV6200Session, UpdateComesBackOnReadAndTheUnitMoves) {
  ASSERT_NO_FATAL_FAILURE(Open(kSessionProgram));
  Simulator sim({"--unit", "rx:127.0.2.2:Lobby", "--scan-port", QString::number(kScanPort)});
  ASSERT_TRUE(sim.ready);
  const int index = Scan("Lobby");
  ASSERT_GE(index, 0);
  IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(index)];
  engine.SelectedRx = index;
  auto* panel = static_cast<CTaskNV6200RXProperties*>(host.Panel(CDialogProperties::SLOT_NV6200_RX));
  host.ShowProperties(CDialogProperties::PAGE_RX_RECORD, &r);
  Drain();  // the identity reads the scan queued

  panel->FieldEdit(CTaskNV6200Properties::FIELD_NAME)->setText("Hall");
  panel->GroupIdEdit()->setText("42");
  host.UpdateDeviceSettings();
  // The wait before the reboot is the program's own dialog: here it ends at once.
  ipHost.duringWait = [this] { engine.WaitSeconds = 0; };
  Drain();
  r.Name = r.PendingName = "?";
  r.GroupID = r.PendingGroupID = 0;
  ipHost.log.clear();
  host.ReadDeviceSettings();
  Drain([&] { return !ipHost.log.filter("Read of").isEmpty(); });
  EXPECT_EQ(r.Name, "Hall");
  EXPECT_EQ(r.GroupID, 42);
  // Once the last value is in, one line says the read is done.
  EXPECT_EQ(ipHost.log.filter("Read of").size(), 1) << ipHost.log.join("").toStdString();
  EXPECT_TRUE(ipHost.log.filter("Read of").value(0).endsWith("Read of receiver \"Hall\" (127.0.2.2) done.\r\n"))
      << ipHost.log.join("").toStdString();

  panel->FieldEdit(CTaskNV6200Properties::FIELD_IP)->setText("127.0.2.12");
  host.UpdateDeviceSettings();
  Drain([&] { return r.IPAddress == "127.000.002.012"; });
  EXPECT_EQ(r.IPAddress, "127.000.002.012");
  r.Name = r.PendingName = "?";
  host.ReadDeviceSettings();
  Drain([&] { return r.Name == "Hall"; });
  EXPECT_EQ(r.Name, "Hall") << "the unit answers at its new address";
}

TEST_F(NV6200Session, FirmwareArrivesByteForByteOrFails) {
  ASSERT_NO_FATAL_FAILURE(Open(kUpgradeProgram));
  const QString image = dir.filePath("received.img");
  const QString encoderImage = dir.filePath("encoder.img");
  Simulator sim({"--unit", "rx:127.0.3.3:Lobby:image=" + image + ":state=1,1,2", "--unit",
                 "rx:127.0.3.4:Drop:drop37=6", "--unit", "rx:127.0.3.5:Late:late37=100", "--unit",
                 "tx:127.0.3.6:Cam:image=" + encoderImage, "--scan-port", QString::number(kScanPort + 1)});
  ASSERT_TRUE(sim.ready);
  for (const char* name : {"Lobby", "Drop", "Late"}) {
    IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
    r.Name = name;
  }
  engine.Receivers[0].IPAddress = "127.0.3.3";
  engine.Receivers[1].IPAddress = "127.0.3.4";
  engine.Receivers[2].IPAddress = "127.0.3.5";
  engine.Transmitters[0].IPAddress = "127.0.3.6";
  engine.TransmitterCount = 1;

  {
    CRxUpgradeDialog d;
    d.m_strFirmwarePath = MakeFile("RX_test.pkg", 20000);
    Start(d, "127.0.3.3");
    ASSERT_TRUE(RunUpgrade(d, false, kAnswered));
    EXPECT_EQ(d.StatusText(), "Successfully Done!!!");
    EXPECT_EQ(sim.Line(), "IMAGE 0 20000");
    QFile received(image);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), content);
  }
  for (auto [address, late] : {std::pair{"127.0.3.4", false}, std::pair{"127.0.3.5", true}}) {
    SCOPED_TRACE(address);
    CRxUpgradeDialog d;
    d.m_strFirmwarePath = MakeFile("RX_test.pkg", 100);
    Start(d, address);
    ASSERT_TRUE(RunUpgrade(d, late, late ? 400 : 100));
    EXPECT_EQ(d.StatusText(), "Firmware Upload Is Failed.");
  }
  {
    CTxUpgradeDialog d;
    d.m_strEncoderPath = MakeFile("video.bin", 9000);
    d.m_bEncoderChosen = true;
    Start(d, "127.0.3.6");
    ASSERT_TRUE(RunUpgrade(d, false, kAnswered));
    EXPECT_EQ(d.StatusText(), "Successfully Done!!!");
    EXPECT_EQ(sim.Line(), "IMAGE 2 9000");
  }
}

}  // namespace
