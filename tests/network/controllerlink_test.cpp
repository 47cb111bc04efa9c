#include "netfixtures.h"

#include "common/fakehost.h"
#include "common/ptypair.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/mastercontrollerlink.h"

#include <QTest>
#include <gtest/gtest.h>
#include <functional>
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
  void Wait(int ms) override { waited += ms; }

  int verbose = 0;
  CSDevice *canvas = nullptr, *selected = nullptr, *direct = nullptr;
  bool downloadCapture = false, rescan = false;
  QStringList log;
  std::vector<std::pair<CSDevice*, std::string>> delivered;
  struct Comm { CSDevice* d; uintptr_t w; intptr_t l; };
  std::vector<Comm> comm;
  std::vector<std::pair<CSDevice*, int>> dialogRuns;
  std::function<void()> onDeliver;
  int waited = 0;
};

// A controller on loopback: accepts the link and can talk back.
struct FakeController {
  explicit FakeController(uint32_t address) : listener(qxms::net::TcpListen({address, 0}, 2)) {}
  QString Port() const { return QString::number(qxms::net::LocalEndpoint(listener).port); }
  qxms::net::Socket listener;
};

// Moves bytes as the 6300 handler would, once `total` bytes arrived (or the wait ended).
void PumpUntil(RecordingPoster& poster, CMasterControllerLink& link, size_t total) {
  poster.WaitForSum(qxms::WM_CONTROLLER_TCP_DATA, total, 5000);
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
    peer = qxms::net::Accept(controller->listener);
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
  PumpUntil(poster, link, text.size());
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
  PumpUntil(poster, link, text.size());
  EXPECT_EQ(link.ReplyBuffer().size(), CMasterControllerLink::kReplyBufferKeep);
  EXPECT_TRUE(link.ReplyBuffer().endsWith("aZ"));

  link.ReplyBuffer().clear();
  poster.Clear();
  host.downloadCapture = false;
  host.rescan = true;
  PeerSends(text);
  PumpUntil(poster, link, text.size());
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
  PumpUntil(poster, link, 3);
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
  EXPECT_EQ(host.waited, 0);
  FakeController second(Loopback(0, 20, 6));
  ASSERT_EQ(link.ReconnectController("127.0.20.6", second.Port()), 1);
  EXPECT_EQ(host.waited, 1400);
  qxms::net::Accept(second.listener).Close();
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 1));
  link.OnControllerClosed();
  EXPECT_FALSE(link.IsControllerConnected());
  link.OnControllerClosed();  // a second 6302 finds the link closed
  EXPECT_EQ(link.ReconnectController("127.0.20.7", "1"), 0);
  EXPECT_FALSE(link.IsControllerConnected());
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
  canvas.m_pProgressDialog = reinterpret_cast<CDialogMCLoading*>(&canvas);  // only its presence counts
  link.OnBootloaderDone();
  ASSERT_EQ(host.dialogRuns.size(), 1u);
  EXPECT_EQ(host.dialogRuns[0].first, &canvas);
  EXPECT_EQ(host.dialogRuns[0].second, 1);
  EXPECT_EQ(canvas.m_bDialogShown, 0);
  EXPECT_EQ(canvas.m_pProgressDialog, nullptr);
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)"; }, 2000)) << got.toStdString();

  host.selected = nullptr;  // and then none
  ASSERT_TRUE(pty.Write("(def)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)(def)"; }, 2000)) << got.toStdString();

  host.selected = &usb;
  ASSERT_TRUE(pty.Write("(ghi)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (got += received()) == "(abc)(def)(ghi)"; }, 2000))
      << got.toStdString();

  usb.CloseLink();
  CSDevice::SetLinkWait(nullptr);
  qunsetenv("QXMS_SERIAL_PORTS");
  ReloadComPortTable();
}
