#include "common/fakeloadingdialog.h"
#include "netfixtures.h"

#include "common/fakehost.h"
#include "common/ptypair.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/mastercontrollerlink.h"

#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <utility>
#include <thread>

namespace {

class FakeLinkHost : public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { log << text; }
  int VerboseLevel() const override { return verbose; }
  CSDevice* CanvasDevice() override { return canvas; }
  CSDevice* SelectedDevice() override { return selected; }
  CSDevice* DirectConnectionDevice() override { return direct; }
  CSDevice* NetworkLinkHolder() override { return holder; }
  bool IsDownloadCaptureActive() override { return downloadCapture; }
  bool IsRescanActive() override { return rescan; }
  void DeliverControllerData(CSDevice* d, const char* bytes, int count) override {
    delivered.push_back({d, std::string(bytes, static_cast<size_t>(count))});
    if (onDeliver)
      onDeliver();
  }
  // As the main window: the device drains its port.
  void DeliverCommData(CSDevice* d, uintptr_t w, intptr_t l) override {
    comm.push_back({d, w, l});
    d->OnCommRead(w, l);
  }
  void RunLoadingDialog(CSDevice* d) override { dialogRuns.push_back({d, d->m_bDialogShown}); }
  void StartLinkTimer(double seconds) override {
    ++timerStarts;
    period = seconds;
  }
  void StopLinkTimer() override { ++timerStops; }

  int verbose = 0;
  CSDevice *canvas = nullptr, *selected = nullptr, *direct = nullptr, *holder = nullptr;
  bool downloadCapture = false, rescan = false;
  QStringList log;
  std::vector<std::pair<CSDevice*, std::string>> delivered;
  struct Comm { CSDevice* d; uintptr_t w; intptr_t l; };
  std::vector<Comm> comm;
  std::vector<std::pair<CSDevice*, int>> dialogRuns;
  std::function<void()> onDeliver;
  int timerStarts = 0, timerStops = 0;
  double period = 0;
};

// A controller on loopback: accepts the link and can talk back.
struct FakeController {
  explicit FakeController(uint32_t address) : listener(qxms::net::TcpListen({address, 0}, 2)) {}
  QString Port() const { return QString::number(qxms::net::LocalEndpoint(listener).port); }
  qxms::net::Socket listener;
};

// Moves bytes as the 6300 handler would, once the ring holds `count` bytes (or the wait
// ended).
void PumpUntil(CMasterControllerLink& link, size_t count) {
  WaitUntil([&] { return link.Client().Ring().Available() >= count; }, 5000);
  link.OnControllerData();
}

// The main window's message handler: 6308 goes to the link.
class CommDataWindow : public QObject {
public:
  explicit CommDataWindow(CMasterControllerLink& link) : m_link(link) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA)
      m_link.OnCommData(m->wParam, m->lParam);
    return true;
  }

private:
  CMasterControllerLink& m_link;
};

void NoWait(int) {}

}  // namespace

class ControllerLinkTest : public ::testing::Test {
protected:
  void Connect(uint32_t address) {
    controller = std::make_unique<FakeController>(address);
    link.SetWindow(&poster);
    ASSERT_EQ(link.ReconnectController(QString::fromStdString(qxms::net::FormatIPv4(address)),
                                       controller->Port()),
              1);
    ASSERT_TRUE(TickUntilIdle());
    ASSERT_TRUE(link.IsControllerConnected());
    peer = qxms::net::Accept(controller->listener);
  }
  // Ticks the link until its steps are done; a connect on loopback completes in the kernel
  // meanwhile, so the test thread gives it a moment between ticks.
  void Tick(int n) {
    for (int i = 0; i < n; ++i)
      link.OnTick();
  }
  bool TickUntilIdle(int maxTicks = 1000) {
    for (int i = 0; i < maxTicks && link.IsBusy(); ++i) {
      link.OnTick();
      if (link.IsReconnecting())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !link.IsBusy();
  }
  // The connection the last 6302 reported on.
  uintptr_t LostConnection() {
    uintptr_t connection = 0;
    for (const RecordingPoster::Msg& m : poster.Messages())
      if (m.message == qxms::WM_CONTROLLER_TCP_LOST)
        connection = m.wParam;
    return connection;
  }
  void PeerSends(const std::string& bytes) { ASSERT_TRUE(qxms::net::SendAll(peer, bytes.data(), bytes.size())); }

  FakeLinkHost host;
  RecordingPoster poster;
  CMasterControllerLink link{&host};
  std::unique_ptr<FakeController> controller;
  qxms::net::Socket peer;
};

TEST_F(ControllerLinkTest, SeveralThousandBytesOfControllerTextReachTheDeviceWhole) {
  CSDevice device;
  device.m_Edit.m_strName = "HC";
  host.canvas = &device;
  host.verbose = 1;
  Connect(Loopback(0, 20, 1));
  std::string text;
  for (int i = 0; text.size() < 5000; ++i)
    text += "STATUS[" + std::to_string(i) + "]\r";
  PeerSends(text);
  PumpUntil(link, text.size());
  std::string got;
  for (const auto& d : host.delivered) {
    EXPECT_EQ(d.first, &device);
    got += d.second;
  }
  EXPECT_EQ(got, text);
  ASSERT_FALSE(host.log.isEmpty());
  EXPECT_TRUE(host.log[0].startsWith("12:00:00    R(HC)["));
}

TEST_F(ControllerLinkTest, CaptureKeepsTheTailOutsideARescanAndEverythingDuringOne) {
  Connect(Loopback(0, 20, 2));
  host.downloadCapture = true;
  const std::string text = std::string(2999, 'a') + "Z";
  PeerSends(text);
  PumpUntil(link, text.size());
  EXPECT_EQ(link.ReplyBuffer().size(), CMasterControllerLink::kReplyBufferKeep);
  EXPECT_TRUE(link.ReplyBuffer().endsWith("aZ"));

  link.ReplyBuffer().clear();
  poster.Clear();
  host.downloadCapture = false;
  host.rescan = true;
  PeerSends(text);
  PumpUntil(link, text.size());
  EXPECT_EQ(link.ReplyBuffer().size(), 3000);
  EXPECT_TRUE(host.delivered.empty());
}

TEST_F(ControllerLinkTest, TakeControllerReplyCutsAtTheTerminator) {
  link.ReplyBuffer() = "OK\rNEXT";
  EXPECT_EQ(link.TakeControllerReply("\r"), "OK\r");
  EXPECT_EQ(link.ReplyBuffer(), "NEXT");
  EXPECT_EQ(link.TakeControllerReply("\r"), "");
  EXPECT_EQ(link.TakeControllerReply("LONGER-THAN-NEXT"), "");
  EXPECT_EQ(link.ReplyBuffer(), "NEXT");
  EXPECT_EQ(link.TakeControllerReply(""), "NEXT");
  EXPECT_EQ(link.ReplyBuffer(), "");
  EXPECT_EQ(link.CaptureWord(), 0);
}

TEST_F(ControllerLinkTest, TakeControllerReplyInsideADataPassReturnsAtOnce) {
  CSDevice device;
  host.canvas = &device;
  Connect(Loopback(0, 20, 3));
  QString nested = "unset";
  host.onDeliver = [&] { nested = link.TakeControllerReply("\r"); };  // a nested message loop
  PeerSends("AB\r");
  PumpUntil(link, 3);
  EXPECT_EQ(nested, "");
  EXPECT_EQ(link.CaptureWord(), 0);
}

TEST_F(ControllerLinkTest, SendControllerCommandLogsAndSends) {
  CSDevice device;
  device.m_Edit.m_strName = "Hall";
  host.verbose = 1;
  EXPECT_EQ(link.SendControllerCommand("STA\r"), 0);
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_EQ(host.log[0], "12:00:00    Error no Connected: T(unknown)<< STA\r\r\n");

  host.canvas = &device;
  Connect(Loopback(0, 20, 4));
  EXPECT_EQ(link.SendControllerCommand("STA\r"), 1);
  EXPECT_EQ(host.log.back(), "12:00:00    T(Hall)[4]<< STA\r\r\n");
  char buffer[16];
  EXPECT_EQ(qxms::net::Receive(peer, buffer, sizeof buffer), 4);
  const uint8_t raw[2] = {0x02, 0x03};
  EXPECT_EQ(link.SendRawToController(raw, 2), 1);
  EXPECT_EQ(host.log.size(), 2) << "raw sends are not logged";
}

TEST_F(ControllerLinkTest, ReconnectResetsFirstAndLostLinkCloses) {
  Connect(Loopback(0, 20, 5));
  EXPECT_EQ(host.timerStarts, 1);
  EXPECT_EQ(host.timerStops, 1) << "no steps left: the link's tick stops";
  FakeController second(Loopback(0, 20, 6));
  ASSERT_EQ(link.ReconnectController("127.0.20.6", second.Port()), 1);
  EXPECT_DOUBLE_EQ(host.period, 0.01);
  // 300 ms, the disconnect, 100 ms and 1000 ms more: 140 ticks, then the connect starts.
  Tick(29);
  EXPECT_TRUE(link.Client().IsConnected());
  EXPECT_FALSE(link.IsControllerConnected()) << "a reset is pending";
  link.OnTick();
  EXPECT_FALSE(link.Client().IsConnected());
  Tick(109);
  EXPECT_FALSE(link.Client().IsConnecting());
  link.OnTick();
  EXPECT_TRUE(link.Client().IsConnecting() || link.Client().IsConnected());
  ASSERT_TRUE(TickUntilIdle());
  EXPECT_TRUE(link.IsControllerConnected());
  qxms::net::Accept(second.listener).Close();
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 1));
  link.OnControllerClosed(LostConnection());
  EXPECT_FALSE(link.IsControllerConnected());
  link.OnControllerClosed(LostConnection());  // a second 6302 finds the link closed
  // Refused at once: nothing is left pending.
  EXPECT_EQ(link.ReconnectController("127.0.20.7", "1"), 1) << "under way until the refusal arrives";
  ASSERT_TRUE(TickUntilIdle());
  EXPECT_FALSE(link.IsControllerConnected());
  EXPECT_EQ(link.ReconnectController("0.0.0.0", "23"), 0) << "no controller there";
  EXPECT_FALSE(link.IsBusy());
}

// A 6302 still queued from a connection that has since been replaced closes nothing: only the
// report about the current connection does.
TEST_F(ControllerLinkTest, ALateLostMessageOfAnOldConnectionLeavesTheNewOneOpen) {
  Connect(Loopback(0, 20, 9));
  const uintptr_t first = link.Client().ConnectionId();
  EXPECT_NE(first, 0u);
  peer.Close();
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 1));
  ASSERT_EQ(LostConnection(), first);
  // The window has not handled that 6302 yet when a device reconnects the link.
  Connect(Loopback(0, 20, 10));
  const uintptr_t second = link.Client().ConnectionId();
  EXPECT_NE(second, first);
  link.OnControllerClosed(first);
  EXPECT_TRUE(link.IsControllerConnected()) << "the old report closed the new connection";
  host.downloadCapture = true;
  PeerSends("OK\r");
  PumpUntil(link, 3);
  EXPECT_EQ(link.TakeControllerReply(QStringLiteral("\r")), "OK\r");
  // The new connection's own report still closes it.
  peer.Close();
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 2));
  EXPECT_EQ(LostConnection(), second);
  link.OnControllerClosed(second);
  EXPECT_FALSE(link.IsControllerConnected());
}

// A controller that stops answering: its listener's queue is full, so a connect neither
// completes nor fails. Nothing on the UI thread waits for it, a second reconnect while it is
// under way is refused, sends keep their order behind it, and the time-out is counted in ticks.
TEST_F(ControllerLinkTest, ASilentControllerBlocksNothingAndTheSameReconnectIsRefused) {
  using namespace std::chrono;
  qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 20, 8), 0}, 0);
  ASSERT_TRUE(listener.IsValid());
  const QString port = QString::number(qxms::net::LocalEndpoint(listener).port);
  qxms::net::Socket filler = qxms::net::TcpConnect({Loopback(0, 20, 8), qxms::net::LocalEndpoint(listener).port}, 2000);
  ASSERT_TRUE(filler.IsValid());
  link.SetWindow(&poster);
  host.verbose = 1;

  const auto start = steady_clock::now();
  EXPECT_EQ(link.ReconnectController("127.0.20.8", port), 1);
  EXPECT_TRUE(link.IsReconnecting());
  EXPECT_EQ(link.ReconnectController("127.0.20.8", port), 0) << "the same reconnect again is refused";
  EXPECT_EQ(link.SendControllerCommand("STA\r"), 1) << "waits behind the connect";
  EXPECT_TRUE(host.log.isEmpty());
  Tick(CMasterControllerLink::kConnectTimeoutTicks - 1);
  EXPECT_TRUE(link.IsReconnecting());
  EXPECT_FALSE(link.IsControllerConnected());
  link.OnTick();
  // Half the time-out: a blocking connect would have taken all of it; a loaded machine's late
  // wake-ups take far less than the other half.
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), CTcpClient::kConnectTimeoutMs / 2)
      << "a blocking connect would have taken its 3 s time-out";
  // Timed out: the send had its turn and failed, logged as a send without a link.
  EXPECT_FALSE(link.IsBusy());
  EXPECT_FALSE(link.Client().IsConnecting());
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_EQ(host.log[0], "12:00:00    Error no Connected: T(unknown)<< STA\r\r\n");
  EXPECT_EQ(host.timerStops, 1);
}

// The link serves one unit at a time. A reconnect to a second unit asked while the first's is
// under way goes in after it, and the link ends connected to the second; only then is it open
// for the second. While the second unit holds the link, the first's connection speaks to nobody:
// its bytes reach no device, the second's own reach it.
TEST_F(ControllerLinkTest, ASecondUnitsReconnectGoesInAfterTheFirstsAndOnlyItsBytesReachIt) {
  FakeController first(Loopback(0, 20, 11)), second(Loopback(0, 20, 12));
  link.SetWindow(&poster);
  ASSERT_EQ(link.ReconnectController("127.0.20.11", first.Port()), 1);
  ASSERT_EQ(link.ReconnectController("127.0.20.12", second.Port()), 1) << "goes in after the first";
  CSDevice unit(nullptr);
  unit.m_Dev.m_strIP = "127.0.20.12";
  unit.m_Dev.m_strTcpPort = second.Port();
  host.holder = &unit;
  // The first connection is made, and its unit talks while the second's reconnect waits.
  for (int i = 0; i < 1000 && !link.Client().IsConnected(); ++i) {
    link.OnTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(link.Client().IsConnected());
  EXPECT_FALSE(link.IsControllerConnectedTo("127.0.20.12", second.Port()));
  qxms::net::Socket firstPeer = qxms::net::Accept(first.listener);
  ASSERT_TRUE(qxms::net::SendAll(firstPeer, "QX-NV540>", 9));
  PumpUntil(link, 9);
  EXPECT_TRUE(host.delivered.empty()) << "the first unit's bytes reach the second";
  ASSERT_TRUE(TickUntilIdle());
  EXPECT_TRUE(link.IsControllerConnectedTo("127.0.20.12", second.Port()));
  EXPECT_FALSE(link.IsControllerConnectedTo("127.0.20.11", first.Port()));
  peer = qxms::net::Accept(second.listener);
  PeerSends("QX-NV540>");
  PumpUntil(link, 9);
  ASSERT_EQ(host.delivered.size(), 1u);
  EXPECT_EQ(host.delivered[0].first, &unit);
  EXPECT_EQ(host.delivered[0].second, "QX-NV540>");
}

// Sends given while a reset is pending go out in their order, before the disconnect; the
// window's close sends what is pending at once and skips the pauses.
TEST_F(ControllerLinkTest, SendsKeepTheirOrderAmongTheStepsAndCloseNowFlushesThem) {
  Connect(Loopback(0, 20, 10));
  EXPECT_EQ(link.SendControllerCommand("A\r"), 1);
  link.PauseLink(300);
  EXPECT_EQ(link.SendControllerCommand("B\r"), 1);
  link.ResetControllerLink();
  EXPECT_EQ(link.SendControllerCommand("C\r"), 1);
  char buffer[16] = {};
  EXPECT_EQ(qxms::net::Receive(peer, buffer, sizeof buffer), 2) << "A went out at once";
  Tick(29);
  EXPECT_TRUE(link.IsBusy());
  link.OnTick();
  EXPECT_EQ(qxms::net::Receive(peer, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "B\r");
  link.CloseNow();
  EXPECT_FALSE(link.IsBusy());
  EXPECT_FALSE(link.Client().IsConnected());
  EXPECT_EQ(qxms::net::Receive(peer, buffer, sizeof buffer), 0) << "C came after the disconnect";
}

TEST_F(ControllerLinkTest, SerialBytesAndLoaderEventsGoToTheRightDevice) {
  link.OnCommData(3, 7);  // no device: nothing
  EXPECT_TRUE(host.comm.empty());
  CSDevice canvas, selected, direct;
  host.canvas = &canvas;
  host.selected = &selected;
  link.OnCommData(3, 7);
  host.direct = &direct;
  link.OnCommData(4, 8);
  ASSERT_EQ(host.comm.size(), 2u);
  EXPECT_EQ(host.comm[0].d, &canvas);
  EXPECT_EQ(host.comm[1].d, &direct);
  EXPECT_EQ(host.comm[1].w, 4u);

  link.OnBootloaderDone();  // canvas device first, but it has no loading dialog
  EXPECT_TRUE(host.dialogRuns.empty());
  canvas.m_pProgressDialog = std::make_unique<FakeLoadingDialog>();
  link.OnBootloaderDone();
  ASSERT_EQ(host.dialogRuns.size(), 1u);
  EXPECT_EQ(host.dialogRuns[0].first, &canvas);
  EXPECT_EQ(host.dialogRuns[0].second, 1);
  EXPECT_EQ(canvas.m_bDialogShown, 0);
  EXPECT_EQ(canvas.m_pProgressDialog, nullptr);
}

namespace {

void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

// The device layer's main window, with the real controller link in place of the fake one.
class DeviceHostWithRealLink : public FakeDeviceHost {
public:
  explicit DeviceHostWithRealLink(CMasterControllerLink& link) : adapter(link) {}
  IControllerTcpLink* ControllerTcpLink() override { return &adapter; }
  CControllerTcpAdapter adapter;
};

}  // namespace

// A master controller that stops answering its TCP port, selected on the canvas: every call
// the UI thread makes returns at once, the device's own reconnects while the connect is under
// way are refused rather than started again, and the device stays selected while its link
// only connects (those ticks are not link-down ticks).
TEST_F(ControllerLinkTest, ADeviceOnASilentControllerNeverWaitsOnTheUiThread) {
  using namespace std::chrono;
  CSDevice::SetLinkWait(&NoWaitAllowed);
  qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 20, 11), 0}, 0);
  const uint16_t port = qxms::net::LocalEndpoint(listener).port;
  qxms::net::Socket filler = qxms::net::TcpConnect({Loopback(0, 20, 11), port}, 2000);
  ASSERT_TRUE(filler.IsValid());
  link.SetWindow(&poster);
  DeviceHostWithRealLink devices(link);
  CSDevice d;
  d.SetOwner(&devices);
  d.m_nKind = KIND_HC4100;
  d.m_Dev.m_strIP = "127.0.20.11";
  d.m_Dev.m_strTcpPort = QString::number(port);

  auto longest = milliseconds(0);
  const auto timed = [&](const std::function<void()>& call) {
    const auto start = steady_clock::now();
    call();
    longest = std::max(longest, duration_cast<milliseconds>(steady_clock::now() - start));
  };
  timed([&] { devices.SelectCanvasDevice(&d, false); });
  ASSERT_TRUE(link.IsReconnecting());
  EXPECT_EQ(devices.adapter.ReconnectController("127.0.20.11", QString::number(port)), 0)
      << "the same reconnect is refused while it is under way";
  // The connect's time-out, twice over: each tick of the device and of the link returns at once.
  for (int i = 0; i < 2 * CMasterControllerLink::kConnectTimeoutTicks; ++i) {
    timed([&] { devices.ticker.Tick(1); });
    timed([&] { link.OnTick(); });
  }
  EXPECT_EQ(devices.canvasDevice, &d) << "connect ticks are not link-down ticks";
  ASSERT_NE(d.m_pController, nullptr);
  // The session started after the first connect timed out; its sequence text waits behind the
  // reconnect that its send asked for.
  EXPECT_EQ(d.m_pController->m_nPurpose, 1);
  EXPECT_TRUE(link.IsReconnecting());
  timed([&] { devices.SelectCanvasDevice(nullptr, false); });
  EXPECT_FALSE(devices.ticker.Has(&d));
  EXPECT_LT(longest.count(), 200) << "a call on the UI thread blocked";
  CSDevice::SetLinkWait(nullptr);
}

// A 6300 that arrives while a pass is under way (a nested loop further down the thread) is
// not lost: the pass drains again when it ends, even when the full ring has stopped the
// worker from posting anything more.
TEST_F(ControllerLinkTest, ADataMessageSkippedDuringAPassIsDrainedWhenItEnds) {
  CSDevice device;
  host.canvas = &device;
  Connect(Loopback(0, 13, 9));
  PeerSends("first");
  PumpUntil(link, 5);
  ASSERT_EQ(host.delivered.size(), 1u);
  host.delivered.clear();
  bool nested = false;
  host.onDeliver = [&] {
    if (nested)
      return;
    nested = true;
    PeerSends("second");
    WaitUntil([&] { return link.Client().Ring().Available() >= 6; }, 5000);
    link.OnControllerData();  // skipped: this pass is still under way
  };
  PeerSends("again");
  PumpUntil(link, 5);
  ASSERT_EQ(host.delivered.size(), 2u);
  EXPECT_EQ(host.delivered[0].second, "again");
  EXPECT_EQ(host.delivered[1].second, "second");
}

// A pass takes the bytes that come while it delivers only before its deadline (the window
// gives what is left of its turn); past it they wait, in order, for the message their worker
// posted.
TEST_F(ControllerLinkTest, BytesThatComeDuringAPassWaitForTheNextOnceItsDeadlineHasPassed) {
  CSDevice device;
  host.canvas = &device;
  Connect(Loopback(0, 20, 11));
  struct Case {
    const char* what;
    DrainDeadline deadline;
    size_t inThePass;
  };
  const Case cases[] = {
      {"deadline passed", [](std::chrono::nanoseconds) { return qxms::TurnStop::WallAfter({}); }, 1},
      {"deadline ahead", [](std::chrono::nanoseconds) { return qxms::TurnStop::Never(); }, 2},
  };
  for (const Case& c : cases) {
    link.SetDrainDeadline(c.deadline);
    host.delivered.clear();
    poster.Clear();
    bool sent = false;
    host.onDeliver = [&] {
      if (std::exchange(sent, true))
        return;
      PeerSends("second");
      WaitUntil([&] { return link.Client().Ring().Available() >= 6; }, 5000);
    };
    PeerSends("first");
    PumpUntil(link, 5);
    ASSERT_EQ(host.delivered.size(), c.inThePass) << c.what;
    if (c.inThePass == 1) {
      EXPECT_EQ(poster.Count(qxms::WM_CONTROLLER_TCP_DATA), 2u) << "the bytes left are announced";
      link.OnControllerData();
    }
    ASSERT_EQ(host.delivered.size(), 2u) << c.what;
    EXPECT_EQ(host.delivered[0].second, "first") << c.what;
    EXPECT_EQ(host.delivered[1].second, "second") << c.what;
  }
}

// A USB device stays open while the window shows another device: its bytes still reach it, and
// a message the window handles cannot leave its port silent.
TEST_F(ControllerLinkTest, SerialBytesReachTheDeviceThatOwnsThePortWhicheverIsShown) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  qputenv("QXMS_SERIAL_PORTS", pty.slavePath.toLocal8Bit());
  ReloadComPortTable();
  CSDevice::SetLinkWait(&NoWait);
  CommDataWindow window(link);
  qxms::QtMessagePoster toWindow(&window);
  FakeDeviceHost deviceHost;
  deviceHost.poster = &toWindow;

  CSDevice usb, other;
  usb.SetOwner(&deviceHost);
  usb.StartUsbScan();
  usb.OnTimer();  // the first port entry opens
  ASSERT_EQ(usb.m_bPortOpen, 1);
  usb.m_bCapture = 1;  // keep what the device receives
  pty.Read(4096, 100);  // what the open sent

  host.selected = &other;  // the window shows another device
  const auto received = [&] { return usb.TakeCapturedText(QString()); };
  QString got;
  ASSERT_TRUE(pty.Write("(abc)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)"; }, 10000)) << got.toStdString();

  host.selected = nullptr;  // and then none
  ASSERT_TRUE(pty.Write("(def)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)(def)"; }, 10000)) << got.toStdString();

  host.selected = &usb;
  ASSERT_TRUE(pty.Write("(ghi)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)(def)(ghi)"; }, 10000))
      << got.toStdString();

  usb.CloseLink();
  CSDevice::SetLinkWait(nullptr);
  qunsetenv("QXMS_SERIAL_PORTS");
  ReloadComPortTable();
}
