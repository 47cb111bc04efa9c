// The main window as the device and network layers see it: device link ticks, the selection
// slots, the controller TCP link and the video-over-IP request header.
#include "common/loopbacknetwork.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "network/ipcommandengine.h"
#include "common/ptypair.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/iptvpacket.h"
#include "platform/appglobals.h"

#include "platform/socket.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class FrameLinks : public ::testing::Test {
protected:
  FrameLinks() : frame(std::make_unique<LoopbackNetwork>()) { EXPECT_TRUE(frame.Create()); }
  ~FrameLinks() override { g_strCommandLine.clear(); }
  int SlotOf(const void* owner) {
    for (int s = 1; s <= CTimerService::kSlotCount; ++s)
      if (frame.View()->Timers().SlotOwner(s) == owner)
        return s;
    return 0;
  }
  TempHome home;
  CTestWindow frame;
};

TEST_F(FrameLinks, ADevicesLinkTickRunsInTheCanvasTimerServiceAndEndsWithTheDevice) {
  auto device = std::make_unique<CSDevice>();
  device->SetOwner(&frame.DeviceLinks());
  device->StartTimer(0.02);
  const int slot = SlotOf(device.get());
  ASSERT_GT(slot, 0);
  EXPECT_EQ(frame.View()->Timers().SlotKind(slot), 3);
  EXPECT_EQ(frame.View()->Timers().SlotPeriodMs(slot), 20);
  frame.View()->Timers().Tick(slot + 1);  // a tick reaches the device's link work
  const void* gone = device.get();
  device.reset();
  EXPECT_EQ(SlotOf(gone), 0);  // no tick can reach the deleted device
}

TEST_F(FrameLinks, SelectionSlotsHoldOneDeviceAtATime) {
  CSDevice a, b;
  for (CSDevice* d : {&a, &b}) {
    d->SetOwner(&frame.DeviceLinks());
    d->m_Dev.m_strIP = "127.0.0.1";  // nothing listens: the link's connect fails at once
    d->m_Dev.m_strTcpPort = "9";
  }
  frame.Selection().SelectDevice(&a, false);
  EXPECT_EQ(frame.Selection().m_pSelectedDevice, &a);
  frame.Selection().SelectCanvasDevice(&b, false);
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, &b);
  EXPECT_EQ(frame.Selection().m_pSelectedDevice, nullptr);  // the canvas takes over the link
  EXPECT_EQ(frame.DeviceLinks().LinkedDevice(), &b);
  frame.Selection().SelectCanvasDevice(nullptr, false);
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, nullptr);
  EXPECT_EQ(frame.DeviceLinks().LinkedDevice(), nullptr);
  frame.View()->Timers().KillTimerForObject(&a);
  frame.View()->Timers().KillTimerForObject(&b);
}

TEST_F(FrameLinks, ControllerTextReachesTheCanvasDeviceThroughTheWindowsMessages) {
  using namespace qxms::net;
  Socket listener = TcpListen({0x7F000001, 0}, 1);
  ASSERT_TRUE(listener.IsValid());
  IControllerTcpLink* tcp = frame.DeviceLinks().ControllerTcpLink();
  const QString port = QString::number(LocalEndpoint(listener).port);
  ASSERT_EQ(tcp->ReconnectController("127.0.0.1", port), 1);
  // The connect is finished by the link's own tick in the canvas timer service.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.DeviceLinks().IsControllerConnected(); }, 5000));
  Socket peer = Accept(listener);
  ASSERT_TRUE(peer.IsValid());

  CSDevice device;
  device.SetOwner(&frame.DeviceLinks());
  device.m_bCapture = 1;  // keep what arrives, so the test can read it
  frame.Selection().m_pCanvasDevice = &device;
  const std::string text = std::string(3000, 'x') + "\r";
  ASSERT_TRUE(SendAll(peer, text.data(), text.size()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.m_strCaptured.size() == 3001; }, 5000))
      << device.m_strCaptured.size();
  frame.Selection().m_pCanvasDevice = nullptr;
  tcp->ResetControllerLink();
}

// The main window's own selection (not a fake's): a device identified by its ReadDN reply is
// made the canvas device without its open link starting a second session, so its settings are
// read once.
TEST_F(FrameLinks, AnIdentifiedDeviceIsSelectedWithoutASecondSession) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  CSDevice d;
  d.SetOwner(&frame.DeviceLinks());
  d.m_pComm = std::make_unique<CCommThread>();
  ASSERT_TRUE(d.m_pComm->OpenPort(pty.slavePath, CSDevice::kUsbBaud, CSDevice::SerialMessagePort(0)));
  d.m_bPortOpen = 1;
  d.m_nLinkType = 0;
  d.m_pController = std::make_unique<CControllerLink>(&d, 0);
  ASSERT_TRUE(d.IdentifyFromReply("QX-HC4100       "));
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, &d);
  const std::vector<int> words = d.m_pController->QueuedWords();
  EXPECT_EQ(words.size(), 38u) << "the read of all settings, once";
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), 2) << "no open command of a new session before it";
  EXPECT_EQ(pty.Read(1, 50), "") << "no session's sequence text";
  frame.Selection().SelectCanvasDevice(nullptr, false);
}

// Closing the window ends the canvas controller's session: it leaves sequence mode
// ("SEQFFFFFFFFFFFFF\r") and its TCP link is closed before the window is gone.
TEST_F(FrameLinks, ClosingTheWindowTakesTheControllerOutOfSequenceMode) {
  using namespace qxms::net;
  Socket listener = TcpListen({0x7F000001, 0}, 1);
  ASSERT_TRUE(listener.IsValid());
  CSDevice d;
  d.SetOwner(&frame.DeviceLinks());
  d.m_nKind = KIND_HC4100;
  d.m_Dev.m_strIP = "127.0.0.1";
  d.m_Dev.m_strTcpPort = QString::number(LocalEndpoint(listener).port);
  frame.Selection().SelectCanvasDevice(&d, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.DeviceLinks().IsControllerConnected(); }, 5000));
  Socket peer = Accept(listener);
  ASSERT_TRUE(peer.IsValid());
  // The session starts on the device's ticks and enters sequence mode.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.m_nSequenceMode == 1; }, 5000));
  Waker waker;
  const auto readAll = [&] {
    std::string got;
    char buffer[256];
    while (WaitReadable(peer, waker, 2000) == WaitResult::Readable) {
      const ssize_t n = Receive(peer, buffer, sizeof buffer);
      if (n <= 0)
        return got + "<closed>";
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  };

  frame.Window().close();
  EXPECT_EQ(frame.Selection().m_pCanvasDevice, nullptr);
  EXPECT_EQ(d.m_nSequenceMode, 0);
  const std::string got = readAll();
  EXPECT_TRUE(QString::fromStdString(got).endsWith("SEQFFFFFFFFFFFFF\r<closed>")) << got;
  EXPECT_FALSE(frame.DeviceLinks().IsControllerConnected());
}

TEST_F(FrameLinks, RequestHeaderCarriesTheOwnAddressAndReplyPort) {
  const uint8_t want[] = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D', 127, 0, 0, 1, 0x23, 0x2A};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), frame.Scan().m_NetIdentity.m_Header.begin()));
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), frame.IPEngine().RequestBuffer()));
}

}  // namespace
