// A whole scan through the main window against simulated units: transmitters and a receiver
// (sim_iptv), NV540 encoders and a decoder, and a relay interface; what registration lists,
// reports and builds from them, and the Devices tree it shows.
#include "common/loopbacknetwork.h"
#include "app/mainfrm.h"
#include "common/fakedevicetree.h"
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "platform/socket.h"
#include "project/deviceproject.h"
#include "ui/dialognetscan.h"
#include "ui/dragdroptreectrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTreeWidgetItemIterator>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(m_name); }

private:
  const char* m_name;
};

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

// The scan dialog's loop, driven: scan ticks, the request scheduler every few of them, and the
// posted socket messages.
class BindingFrame : public CMainFrame {
public:
  BindingFrame() : CMainFrame(std::make_unique<LoopbackNetwork>()) {}
  void RunScanDialog(const QString& network) override {
    CDialogNetScan dialog;
    dialog.m_pOwner = DialogOwner();
    dialog.m_strNetwork = network;
    NetworkScan().SetScanDialog(&dialog);
    dialog.m_pOwner->StartScanTimers();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
      OnScanTimer();
      if (pass % 4 == 0)
        OnCommandTimer();
      QCoreApplication::sendPostedEvents(this, qxms::QxmsMessageEvent::EventType());
      if (NetworkScan().m_nScanProgress == 0 && NetworkScan().m_nScanTicks > 0)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    NetworkScan().SetScanDialog(nullptr);
  }
};

// The configuration being edited (entry 2): `macs` on its inputs in order.
CSDevice& AddEditedSwitcher(CMainFrame& frame, int kind, const QStringList& macs) {
  auto sw = std::make_unique<CSDevice>();
  sw->SetOwner(&frame);
  sw->m_nKind = kind;
  sw->m_strModel = DeviceModelText(kind);
  frame.IPSwitcher().CreateIPSwitcher(*sw, QStringLiteral("Hall"), static_cast<int>(macs.size()), 1, 1);
  for (int i = 0; i < macs.size(); ++i)
    sw->m_Inputs[static_cast<size_t>(i)]->m_strMAC = macs[i];
  EXPECT_EQ(frame.m_SwitcherDevices.size(), 2u);
  frame.m_SwitcherDevices.push_back(std::move(sw));
  return *frame.m_SwitcherDevices.back();
}

// The IP System tree's item whose text begins with `start`; null when there is none.
QTreeWidgetItem* IPSystemItem(CMainFrame& frame, const QString& start) {
  for (QTreeWidgetItemIterator it(frame.ControllerView()->Tree()); *it; ++it)
    if ((*it)->text(0).startsWith(start))
      return *it;
  return nullptr;
}

// A property of an element of the switcher's panel; "<missing>" without one.
QString PanelProperty(const CSDevice& sw, const QString& subPage, const QString& element, const QString& property) {
  CElement* e = sw.m_pProject ? sw.m_pProject->FindElement(element, "Main_Page", subPage, QString()) : nullptr;
  return e ? e->GetProperty(property) : QStringLiteral("<missing>");
}

SimTableRow Row(const char* name, const char* address, const char* mac, int group) {
  SimTableRow r;
  r.name = name;
  r.address = address;
  r.mac = mac;
  r.group = group;
  return r;
}

}  // namespace

TEST(FrameBinding, ScanRegistersBuildsTheSwitchersAndShowsTheDevicesTree) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"),
             {"--unit", "tx:127.0.0.10:CamA:mac=001C91000010:group=5", "--unit",
              "tx:127.0.0.11:CamB:mac=001C91000010:group=6", "--unit", "rx:127.0.0.12:Screen"});
  ASSERT_TRUE(iptv.waitForReadyRead(5000) && iptv.readLine().startsWith("READY"));

  // Encoder 5 never completes a capture; encoder 3 keeps the system table.
  std::vector<std::unique_ptr<SimNV540Server>> units;
  auto add = [&](const char* address, const char* id, const char* name, bool decoder, int sysid, bool silent,
                 const std::string& table, const char* family = "NV540") {
    SimNV540Options o;
    o.id = id;
    o.name = name;
    o.decoder = decoder;
    o.systemId = sysid;
    o.silentCapture = silent;
    o.table = table;
    o.relay = std::string(family) == "RL300";
    units.push_back(std::make_unique<SimNV540Server>());
    ASSERT_TRUE(units.back()->Start(Ip(address), 23, o, family));
  };
  SimTableRow wall = Row("Dec4", "127.0.0.4", "00:1A:2B:00:10:04", 3);
  wall.input = 1;
  wall.wall = 1;
  const std::string table = SimNV540Table(
      {Row("Enc3", "127.0.0.3", "00:1A:2B:00:10:03", 1), Row("Enc2", "127.0.0.2", "00:1A:2B:00:10:02", 2)}, {wall});
  add("127.0.0.2", "2", "Enc2", false, 5, true, "");
  add("127.0.0.3", "3", "Enc3", false, 3, false, table);
  add("127.0.0.4", "4", "Dec4", true, 0, false, "");
  add("127.0.0.6", "6", "Relay", false, 0, false, "", "RL300");

  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.NetworkScan().Probe().SetTimings(ProbeTimings{}.Scaled(0.02));
    frame.OnNetworkScan();
    frame.NetworkScan().OnCommandStep();
    frame.NetworkScan().OnCommandStep();

    const QString log = frame.m_StatusLog.Text();
    EXPECT_TRUE(log.contains("NV6200/NV070: Same MAC Address:00:1C:91:00:00:10 - \"CamA\" and \"CamB\r\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("Same Group ID"));
    EXPECT_TRUE(log.contains("127.0.0.6 - \"QX-RL300\" Device found\r\n"));

    QStringList encoders;
    for (const auto& e : frame.m_TransmitterDevices)
      encoders << e->m_Dev.m_strIP;
    EXPECT_EQ(encoders, (QStringList{"127.000.000.002", "127.000.000.003"}));
    ASSERT_EQ(frame.m_ReceiverDevices.size(), 1u);
    ASSERT_EQ(frame.m_FoundDevices.size(), 1u);  // the relay, once

    ASSERT_GE(frame.m_SwitcherDevices.size(), 2u);
    CSDevice& ip = *frame.m_SwitcherDevices[0];
    EXPECT_EQ(ip.m_Edit.m_strName, "Video Over IP Switcher 2x1");
    CSDevice& nv = *frame.m_SwitcherDevices[1];
    EXPECT_EQ(nv.m_pLinkedUnit, frame.m_TransmitterDevices[1].get());
    EXPECT_EQ(nv.m_Edit.m_strName, "Video Over NV540 Switcher 2x1");
    ASSERT_EQ(nv.m_Inputs.size(), 2u);
    EXPECT_EQ(nv.m_Inputs[0]->m_nIndex, 1);  // Enc3's own row, bound to the found Enc3
    EXPECT_EQ(nv.m_Inputs[1]->m_nIndex, 0);
    EXPECT_EQ(nv.m_Outputs[0]->m_nIndex, 0);
    EXPECT_EQ(nv.m_VideoWalls.size(), 1u);
    EXPECT_EQ(frame.m_ReceiverDevices[0]->m_nFlags & CSDevice::kFlagInSwitcher, CSDevice::kFlagInSwitcher);

    RecordingTree tree;
    frame.BuildNetworkTree(&tree, nullptr);
    EXPECT_EQ(tree.Print(),
              "127.0.0.*** +\n"
              "  Video Over IP Switcher 2x1\n"
              "  Video Over NV540 Switcher 2x1\n"
              "  Controllers +\n"
              "    127.000.000.006 (QX-RL300)\n");
  }
  for (auto& u : units)
    u->Stop();
  iptv.closeWriteChannel();
  if (!iptv.waitForFinished(3000))
    iptv.kill();
}

TEST(FrameBinding, RescanListsAnAnsweringUnitOrSaysNotFound) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  SimNV540Options o;
  o.decoder = true;
  o.name = "Dec5";
  o.id = "5";
  SimNV540Server unit;
  ASSERT_TRUE(unit.Start(Ip("127.0.0.5"), 23, o, ""));
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.RecreateIPSwitchers();
    qsizetype before = frame.m_StatusLog.Text().size();
    ASSERT_TRUE(frame.RescanSelectedDevice("127.0.0.5"));
    EXPECT_FALSE(frame.RescanSelectedDevice("127.0.0.5")) << "one rescan at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsRescanActive(); }, 4000));
    // With the verbose switch at 0 only the found line is written.
    EXPECT_EQ(frame.m_StatusLog.Text().mid(before + 12), "127.0.0.5 - \"Dec5\" Device found\r\n");
    ASSERT_EQ(frame.m_ReceiverDevices.size(), 1u);
    EXPECT_EQ(frame.SelectedDevice(), frame.m_ReceiverDevices[0].get());
    EXPECT_EQ(frame.GetCanvasObject(), frame.m_SwitcherDevices[1].get());

    before = frame.m_StatusLog.Text().size();
    frame.RescanSelectedDevice("127.0.0.7");  // nothing listens there
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.IsRescanActive(); }, 4000));
    EXPECT_EQ(frame.m_StatusLog.Text().mid(before + 12), "Selected Device (127.0.0.7) not found.\r\n");
    EXPECT_EQ(frame.m_ReceiverDevices.size(), 1u);
  }
  unit.Stop();
}

// A peer that answers the rescan's "STA\r" with an endless stream and never its prompt: the
// rescan keeps no more than its limit, says so and ends at once instead of after its passes.
TEST(FrameBinding, ARescanReplyPastItsLimitEndsTheRescan) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  qxms::net::Socket listener = qxms::net::TcpListen({Ip("127.0.0.8"), 23}, 1);
  ASSERT_TRUE(listener.IsValid());
  qxms::net::Waker waker;
  std::thread flood([&] {
    if (qxms::net::WaitReadable(listener, waker, 5000) != qxms::net::WaitResult::Readable)
      return;
    qxms::net::Socket peer = qxms::net::Accept(listener);
    char command[16];
    if (qxms::net::WaitReadable(peer, waker, 5000) != qxms::net::WaitResult::Readable ||
        qxms::net::Receive(peer, command, sizeof command) <= 0)
      return;
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i)  // 4 MB, or until the rescan closes the link
      if (!qxms::net::SendAll(peer, chunk.data(), chunk.size()))
        return;
    qxms::net::WaitReadable(peer, waker, 5000);
  });
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    const qsizetype before = frame.m_StatusLog.Text().size();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(frame.RescanSelectedDevice("127.0.0.8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.IsRescanActive(); }, 8000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "it waited for its passes";
    const QString log = frame.m_StatusLog.Text().mid(before);
    EXPECT_TRUE(log.contains("Rescan: the reply of 127.0.0.8 exceeds 262144 characters.\r\n")) << log.left(300).toStdString();
    EXPECT_TRUE(log.endsWith("Selected Device (127.0.0.8) not found.\r\n"));
    EXPECT_TRUE(frame.m_ReceiverDevices.empty() && frame.m_TransmitterDevices.empty());
  }
  waker.Wake();
  flood.join();
}

// Commands 494 to 496 empty the lists but keep the scan switchers: the kind-39 switcher must
// not keep the deleted encoder as its command device.
TEST(FrameBinding, EmptiedListsTakeTheCommandDeviceWithThem) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());  // the connect command starts the scan sockets
  BindingFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.RecreateIPSwitchers();
  frame.m_TransmitterDevices.push_back(std::make_unique<CSDevice>(&frame));
  frame.m_SwitcherDevices[1]->m_pLinkedUnit = frame.m_TransmitterDevices[0].get();
  frame.m_pConfigDevice = frame.m_TransmitterDevices[0].get();
  frame.OnConnectLanDevice();
  frame.NetworkScan().OnCommandStep();
  EXPECT_TRUE(frame.m_TransmitterDevices.empty());
  EXPECT_EQ(frame.m_SwitcherDevices[1]->m_pLinkedUnit, nullptr);
  EXPECT_EQ(frame.m_pConfigDevice, nullptr);
}

