// A whole scan through the main window against simulated units: transmitters and a receiver
// (sim_iptv), NV540 encoders and a decoder, and a relay interface; what registration lists,
// reports and builds from them, and the Devices tree it shows.
#include "common/probetimings.h"
#include "common/scanframe.h"
#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "common/testwindow.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/ipsystem/ipsystemcommands.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "network/ipcommandengine.h"
#include "common/fakedevicetree.h"
#include "common/switcherfile.h"
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/devicetimers.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/taskvirtualproperties.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "platform/socket.h"
#include "network/networkscan.h"
#include "network/rescan.h"
#include "project/childview.h"
#include "project/timerservice.h"
#include "project/deviceproject.h"
#include "app/panes/propertiesview.h"
#include "ui/dialognetscan.h"
#include "ui/dragdroptreectrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidgetItemIterator>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <thread>

namespace {

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

// The scan dialog's loop, driven as the shared scan frame drives it.
using BindingFrame = ScanFrame;

// The configuration being edited (entry 2): `macs` on its inputs in order.
CSDevice& AddEditedSwitcher(CTestWindow& frame, int kind, const QStringList& macs) {
  auto sw = std::make_unique<CSDevice>();
  sw->SetOwner(&frame.DeviceLinks());
  sw->m_nKind = kind;
  sw->m_strModel = DeviceModelText(kind);
  frame.Panes().IPSwitcher().CreateIPSwitcher(*sw, QStringLiteral("Hall"), static_cast<int>(macs.size()), 1, 1);
  for (int i = 0; i < macs.size(); ++i)
    sw->m_Inputs[static_cast<size_t>(i)]->m_strMAC = macs[i];
  EXPECT_EQ(frame.DeviceLinks().m_SwitcherDevices.size(), 2u);
  frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(sw));
  return *frame.DeviceLinks().m_SwitcherDevices.back();
}

// The IP System tree's item whose text begins with `start`; null when there is none.
QTreeWidgetItem* IPSystemItem(CTestWindow& frame, const QString& start) {
  for (QTreeWidgetItemIterator it(frame.Panes().ControllerView()->Tree()); *it; ++it)
    if ((*it)->text(0).startsWith(start))
      return *it;
  return nullptr;
}

// A property of an element of the switcher's panel; "<missing>" without one.
QString PanelProperty(const CSDevice& sw, const QString& subPage, const QString& element, const QString& property) {
  CElement* e = sw.m_pProject ? sw.m_pProject->FindElement(element, "Main_Page", subPage, QString()) : nullptr;
  return e ? e->GetProperty(property) : QStringLiteral("<missing>");
}

// Runs the window by its messages and ticks until `done` holds, at most `limit`: the posted
// socket messages, then one tick of each running timer but the scan's. A device link that
// awaits a reply gets no tick until the reply is in (up to kReplyWait), so a slow reply under
// load is waited for instead of being passed over after the link's tick count.
bool RunWindowUntil(CTestWindow& frame, const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  constexpr auto kReplyWait = std::chrono::seconds(3);
  CTimerService& timers = frame.View()->Timers();
  std::map<const void*, std::chrono::steady_clock::time_point> awaiting;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now > end)
      return false;
    QCoreApplication::sendPostedEvents(&frame.Window(), qxms::QxmsMessageEvent::EventType());
    for (int slot = 1; slot <= CTimerService::kSlotCount; ++slot) {
      const void* owner = timers.SlotOwner(slot);
      const int kind = timers.SlotKind(slot);
      if ((!owner && kind == 0) || (!owner && kind == scan::kTimerKindScan))
        continue;
      if (owner && kind == kTimerKindDeviceLink) {
        const auto* device = static_cast<const CSDevice*>(owner);
        if (device->m_pController && !device->m_pController->m_bReady) {
          const auto since = awaiting.emplace(owner, now).first->second;
          if (now - since < kReplyWait)
            continue;
        }
        awaiting.erase(owner);
      }
      timers.Tick(slot + 1);
      if (done())
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A new network scan or Add to Scan with its dialog loop, both of its command steps taken.
void Scan(CTestWindow& frame, bool add) {
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  if (add)
    frame.Panes().OnAddToScan();
  else
    frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  ShowScanPanel(frame);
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

// 1 to 10 s: a whole scan of the /24 through the main window, the probe's pauses and read windows
// scaled down only as far as this machine's wake-up times allow (common/probetimings.h), with
// the NV540 units' captures read over real sockets under the sanitizers.
TEST(FrameBinding, ScanRegistersBuildsTheSwitchersAndShowsTheDevicesTree) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"),
             {"--unit", "tx:127.0.0.10:CamA:mac=001C91000010:group=5", "--unit",
              "tx:127.0.0.11:CamB:mac=001C91000010:group=6", "--unit", "rx:127.0.0.12:Screen"});
  ASSERT_TRUE(iptv.waitForReadyRead(30000) && iptv.readLine().startsWith("READY"));  // a hang guard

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
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
    frame.Panes().OnNetworkScan();
    frame.Scan().NetworkScan().OnCommandStep();
    frame.Scan().NetworkScan().OnCommandStep();

    const QString log = frame.Log().m_StatusLog.Text();
    EXPECT_TRUE(log.contains("NV6200/NV070: Same MAC Address:00:1C:91:00:00:10 - \"CamA\" and \"CamB\r\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("Same Group ID"));
    EXPECT_TRUE(log.contains("127.0.0.6 - \"QX-RL300\" Device found\r\n"));

    QStringList encoders;
    for (const auto& e : frame.DeviceLinks().m_TransmitterDevices)
      encoders << e->m_Dev.m_strIP;
    EXPECT_EQ(encoders, (QStringList{"127.000.000.002", "127.000.000.003"}));
    ASSERT_EQ(frame.DeviceLinks().m_ReceiverDevices.size(), 1u);
    ASSERT_EQ(frame.DeviceLinks().m_FoundDevices.size(), 1u);  // the relay, once

    ASSERT_GE(frame.DeviceLinks().m_SwitcherDevices.size(), 2u);
    CSDevice& ip = *frame.DeviceLinks().m_SwitcherDevices[0];
    EXPECT_EQ(ip.m_Edit.m_strName, "Video Over IP Switcher 2x1");
    CSDevice& nv = *frame.DeviceLinks().m_SwitcherDevices[1];
    EXPECT_EQ(nv.m_pLinkedUnit, frame.DeviceLinks().m_TransmitterDevices[1].get());
    EXPECT_EQ(nv.m_Edit.m_strName, "Video Over NV540 Switcher 2x1");
    ASSERT_EQ(nv.m_Inputs.size(), 2u);
    EXPECT_EQ(nv.m_Inputs[0]->m_nIndex, 1);  // Enc3's own row, bound to the found Enc3
    EXPECT_EQ(nv.m_Inputs[1]->m_nIndex, 0);
    EXPECT_EQ(nv.m_Outputs[0]->m_nIndex, 0);
    EXPECT_EQ(nv.m_VideoWalls.size(), 1u);
    EXPECT_EQ(frame.DeviceLinks().m_ReceiverDevices[0]->m_nFlags & CSDevice::kFlagInSwitcher,
              CSDevice::kFlagInSwitcher);

    RecordingTree tree;
    frame.Panes().BuildNetworkTree(&tree, nullptr);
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
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    frame.Scan().RecreateIPSwitchers();
    qsizetype before = frame.Log().m_StatusLog.Text().size();
    ASSERT_TRUE(frame.Panes().RescanSelectedDevice("127.0.0.5"));
    EXPECT_FALSE(frame.Panes().RescanSelectedDevice("127.0.0.5")) << "one rescan at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.DeviceLinks().IsRescanActive(); }, 4000));
    // With the verbose switch at 0 only the found line is written.
    EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(before + 12), "127.0.0.5 - \"Dec5\" Device found\r\n");
    ASSERT_EQ(frame.DeviceLinks().m_ReceiverDevices.size(), 1u);
    EXPECT_EQ(frame.Panes().GetSelectedDevice(), frame.DeviceLinks().m_ReceiverDevices[0].get());
    EXPECT_EQ(frame.Panes().GetCanvasObject(), frame.DeviceLinks().m_SwitcherDevices[1].get());

    before = frame.Log().m_StatusLog.Text().size();
    frame.Panes().RescanSelectedDevice("127.0.0.7");  // nothing listens there
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.DeviceLinks().IsRescanActive(); }, 4000));
    EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(before + 12), "Selected Device (127.0.0.7) not found.\r\n");
    EXPECT_EQ(frame.DeviceLinks().m_ReceiverDevices.size(), 1u);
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
  // The peer's waits end when the test wakes it; the window's start may take long on a loaded
  // machine.
  std::thread flood([&] {
    if (qxms::net::WaitReadable(listener, waker, 60000) != qxms::net::WaitResult::Readable)
      return;
    qxms::net::Socket peer = qxms::net::Accept(listener);
    char command[16];
    if (qxms::net::WaitReadable(peer, waker, 60000) != qxms::net::WaitResult::Readable ||
        qxms::net::Receive(peer, command, sizeof command) <= 0)
      return;
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i)  // 4 MB, or until the rescan closes the link
      if (!qxms::net::SendAll(peer, chunk.data(), chunk.size()))
        return;
    qxms::net::WaitReadable(peer, waker, 60000);
  });
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    const qsizetype before = frame.Log().m_StatusLog.Text().size();
    // The rescan's passes are 10 ms ticks of the window's loop; a 10 ms timer beside them counts
    // as many on a quiet machine and a loaded one alike, where a wall-clock bound would not.
    int ticks = 0;
    QTimer beside;
    QObject::connect(&beside, &QTimer::timeout, [&] { ++ticks; });
    beside.start(10);
    ASSERT_TRUE(frame.Panes().RescanSelectedDevice("127.0.0.8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.DeviceLinks().IsRescanActive(); }, 60000));  // a hang guard only
    beside.stop();
    EXPECT_LT(ticks, rescan::kPasses / 2) << "it waited for its passes";
    const QString log = frame.Log().m_StatusLog.Text().mid(before);
    EXPECT_TRUE(log.contains("Rescan: the reply of 127.0.0.8 exceeds 262144 characters.\r\n")) << log.left(300).toStdString();
    EXPECT_TRUE(log.endsWith("Selected Device (127.0.0.8) not found.\r\n"));
    EXPECT_TRUE(frame.DeviceLinks().m_ReceiverDevices.empty() && frame.DeviceLinks().m_TransmitterDevices.empty());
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
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  frame.Scan().RecreateIPSwitchers();
  frame.DeviceLinks().m_TransmitterDevices.push_back(std::make_unique<CSDevice>(&frame.DeviceLinks()));
  frame.DeviceLinks().m_SwitcherDevices[1]->m_pLinkedUnit = frame.DeviceLinks().m_TransmitterDevices[0].get();
  frame.DeviceLinks().m_pConfigDevice = frame.DeviceLinks().m_TransmitterDevices[0].get();
  frame.Panes().OnConnectLanDevice();
  frame.Scan().NetworkScan().OnCommandStep();
  EXPECT_TRUE(frame.DeviceLinks().m_TransmitterDevices.empty());
  EXPECT_EQ(frame.DeviceLinks().m_SwitcherDevices[1]->m_pLinkedUnit, nullptr);
  EXPECT_EQ(frame.DeviceLinks().m_pConfigDevice, nullptr);
}


// End to end on simulated NV540 units: the scan builds the NV540 switcher from the one encoder's
// table, a configuration bound to that encoder is linked, and the user renames the encoder
// through its own settings. The unit's confirmation reaches the scan switcher's panel list and
// the configuration's entry in the IP System tree.
// (One encoder only: a scan takes one system-table capture, from whichever encoder answers
// first, so with two the switcher's source would depend on the probe's timing.)
TEST(FrameUnitRename, ARenamedUnitShowsInThePanelListAndTheIPSystemTree) {
  TempHome home;
  ASSERT_TRUE(CopyPanelTemplates(home));
  ASSERT_TRUE(EnterPrivateNetNamespace());
  const std::string table = SimNV540Table(
      {Row("Enc2", "127.0.0.2", "00:1A:2B:00:10:02", 1), Row("Cam9", "127.0.0.9", "00:1A:2B:00:10:09", 2)},
      {Row("Dec4", "127.0.0.4", "00:1A:2B:00:10:04", 3)});
  std::vector<std::unique_ptr<SimNV540Server>> units;
  for (const auto& [address, id, name, decoder] :
       {std::tuple{"127.0.0.2", "2", "Enc2", false}, {"127.0.0.4", "4", "Dec4", true}}) {
    SimNV540Options o;
    o.id = id;
    o.name = name;
    o.decoder = decoder;
    o.systemId = decoder ? 0 : 3;
    o.table = decoder ? "" : table;
    units.push_back(std::make_unique<SimNV540Server>());
    ASSERT_TRUE(units.back()->Start(Ip(address), 23, o, "NV540"));
  }
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    Scan(frame, false);
    ASSERT_EQ(frame.DeviceLinks().m_TransmitterDevices.size(), 1u) << frame.Log().m_StatusLog.Text().toStdString();
    CSDevice& enc2 = *frame.DeviceLinks().m_TransmitterDevices[0];
    CSDevice& nv540 = *frame.Panes().SwitcherAt(1);
    ASSERT_EQ(frame.Panes().GetCanvasObject(), &nv540);
    ASSERT_EQ(nv540.m_Inputs.size(), 2u) << frame.Log().m_StatusLog.Text().toStdString();
    ASSERT_EQ(nv540.m_Inputs[0]->m_nIndex, 0);
    EXPECT_EQ(PanelProperty(nv540, "Switcher_Page", "NameInput_1", "value"), "Enc2");

    CSDevice& edited = AddEditedSwitcher(frame, KIND_NV540_SWITCHER, {"00:1A:2B:00:10:02"});
    frame.IPSystem().IPMatrix().LinkRealDevices();
    ASSERT_TRUE(RunWindowUntil(frame, [&] { return !frame.Panes().IPSwitcher().IsPassRunning(); }));
    ASSERT_TRUE(IPSystemItem(frame, "01. Enc2"));

    // The user selects the unit; once its settings are read, a new name is written once.
    frame.Selection().SelectDevice(&enc2, true);
    const auto idle = [&] {
      const CControllerLink* link = enc2.m_pController.get();
      return link && link->IsQueueEmpty() && link->m_bReady && enc2.m_Dev.m_strName == "Enc2" &&
             !enc2.m_Dev.m_strMAC.isEmpty();
    };
    ASSERT_TRUE(RunWindowUntil(frame, idle)) << frame.Log().m_StatusLog.Text().toStdString();
    enc2.m_Edit.m_strName = QStringLiteral("Lectern");
    enc2.WriteChangedSettings();
    ASSERT_FALSE(enc2.m_pController->IsQueueEmpty()) << "the write was queued";
    ASSERT_TRUE(RunWindowUntil(frame, [&] { return enc2.m_Dev.m_strName == "Lectern"; }))
        << frame.Log().m_StatusLog.Text().toStdString();

    EXPECT_EQ(nv540.m_Inputs[0]->m_strName, "Lectern");
    EXPECT_EQ(PanelProperty(nv540, "Switcher_Page", "NameInput_1", "value"), "Lectern");
    EXPECT_EQ(PanelProperty(nv540, "Switcher_Page", "NameInput_2", "value"), "Cam9") << "a row without a unit";
    EXPECT_EQ(edited.m_Inputs[0]->m_strName, "Lectern");
    EXPECT_TRUE(IPSystemItem(frame, "01. Lectern"));
    EXPECT_FALSE(IPSystemItem(frame, "01. Enc2"));
  }
  for (auto& u : units)
    u->Stop();
}

// A unit that a later scan finds, end to end on sim_iptv units. Add to Scan makes the switchers
// anew and loads the chosen configuration again from its file; the registration's refresh of
// every switcher binds the configuration's entries to the units found, the late one's among
// them: its panel row turns from the unbound colour to the bound one. The scan's own IP
// switcher comes back with a row for the unit.
// (Two whole scans against simulator processes under the sanitizers: the entry may take over
// five seconds on a loaded machine.)
TEST(FrameLaterScan, AUnitFoundByALaterScanTurnsItsRowsColour) {
  TempHome home;
  ASSERT_TRUE(CopyPanelTemplates(home));
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 2, "n_out" : 0,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:1C:91:00:00:10", "name" : "Input 1"},
            {"host" : "0.0.0.0", "id" : 2, "mac" : "00:1C:91:00:00:11", "name" : "Input 2"}],
"outputs" : []}})"));
  auto startUnit = [](QProcess& process, const char* unit) {
    process.start(SimPath("/sim_iptv"), {"--unit", unit});
    return process.waitForReadyRead(20000) && process.readLine().startsWith("READY");
  };
  // The configuration is not linked; its template is drawn dark, where the bound blue is lightened.
  constexpr char kUnbound[] = "F00A40FF", kBound[] = "9999FFFF";
  QProcess first, later;
  ASSERT_TRUE(startUnit(first, "tx:127.0.0.10:Cam:mac=001C91000010"));
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    Scan(frame, false);
    ASSERT_EQ(frame.Panes().TransmitterCount(), 1);

    CControllerView& ip = *frame.Panes().ControllerView();
    ChooseConfiguration(ip, "Hall");
    ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
    ASSERT_EQ(frame.Panes().GetCanvasObject(), frame.Panes().SwitcherAt(2));
    EXPECT_EQ(PanelProperty(*frame.Panes().SwitcherAt(2), QString(), "NameInput_2", "color"), kUnbound);

    ASSERT_TRUE(startUnit(later, "tx:127.0.0.11:Late:mac=001C91000011"));
    Scan(frame, true);
    ASSERT_EQ(frame.Panes().TransmitterCount(), 2);
    // The unit's MAC, which binding goes by, came in while the scan ran.
    ASSERT_FALSE(frame.Panes().TransmitterAt(1)->MACAddress.isEmpty());

    // The configuration, loaded again: the late unit's entry is bound to its record.
    ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
    CSDevice& hall = *frame.Panes().SwitcherAt(2);
    const IODeviceInfo& late = *hall.m_Inputs[1];
    EXPECT_EQ(late.m_nState & 1, 1);
    ASSERT_GE(late.m_nIndex, 0);
    EXPECT_EQ(frame.Panes().TransmitterAt(late.m_nIndex)->Name, "Late");
    // The IP System tree shows the configuration loaded again (its items are black whatever
    // the binding).
    EXPECT_EQ(IPSystemItem(frame, "02. "), static_cast<QTreeWidgetItem*>(late.m_hItem));

    // The scan drew its own IP switcher, built again with a row for each unit.
    CSDevice& scanned = *frame.Panes().SwitcherAt(0);
    ASSERT_EQ(frame.Panes().GetCanvasObject(), &scanned);
    EXPECT_EQ(PanelProperty(scanned, QString(), "NameInput_2", "value"), "Late");

    // Drawn again, the configuration shows the late unit's row in the bound colour.
    frame.Panes().ShowDeviceOnCanvas(&hall, true);
    frame.Selection().ShowCanvasPanelNow();
    EXPECT_EQ(PanelProperty(hall, QString(), "NameInput_2", "color"), kBound);
    EXPECT_EQ(PanelProperty(hall, QString(), "NameInput_1", "color"), kBound);
  }
  for (QProcess* p : {&first, &later}) {
    p->closeWriteChannel();
    if (!p->waitForFinished(3000))
      p->kill();
  }
}

// An NV540 configuration beside the site's NV6200 units, through the window: the scan finds a
// transmitter and a receiver (sim_iptv) and an NV540 encoder and decoder, each first of its
// table or list; the configuration "(4K) Wall" is chosen in the IP System pane. A click on its
// input opens the encoder's own panel, on the wall's first output the decoder's, never the
// transmitter or receiver at the same position; an output whose unit is not on the network
// shows its definition, whose panel says so.
// (A whole scan against simulated units under the sanitizers: 1 to 10 s, as the scan above.)
TEST(FrameEntry, AConfigurationsEntryOpensItsOwnUnitNeverAnotherModelAtItsIndex) {
  TempHome home;
  ASSERT_TRUE(CopyPanelTemplates(home));
  ASSERT_TRUE(QDir().mkpath(home.Path() + "Switchers"));
  {
    QFile file(home.Path() + "Switchers/Wall.qsw");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"switcher" : {"name" : "Wall", "start" : 1, "n_in" : 1, "n_out" : 3,
"inputs" : [{"host" : "127.0.0.7", "id" : 1, "mac" : "00:1A:2B:00:10:07", "name" : "Lobby Enc", "sysid" : 1}],
"outputs" : [{"host" : "127.0.0.6", "id" : 1, "mac" : "00:1A:2B:00:10:06", "name" : "Wall Dec", "sysid" : 1},
             {"host" : "127.0.0.8", "id" : 1, "mac" : "00:1A:2B:00:10:08", "name" : "Wall Dec 2", "sysid" : 2},
             {"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 3", "sysid" : 3}],
"videowalls" : [{"first" : 1, "name" : "Lobby Wall", "nh" : 2, "nv" : 1}]}})");
  }
  ASSERT_TRUE(WriteSwitcherFile(home, "Site", R"({"switcher" : {"name" : "Site", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "127.0.0.2", "id" : 1, "mac" : "00:1C:91:00:00:02", "name" : "Camera 1"}],
"outputs" : [{"host" : "127.0.0.4", "id" : 1, "mac" : "00:1C:91:00:00:04", "name" : "Screen 1"}]}})"));
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"), {"--unit", "tx:127.0.0.2:Camera 1:mac=001C91000002:group=1", "--unit",
                                    "rx:127.0.0.4:Screen 1:mac=001C91000004"});
  ASSERT_TRUE(iptv.waitForReadyRead(30000) && iptv.readLine().startsWith("READY"));  // a hang guard
  const std::string table = SimNV540Table({Row("Lobby Enc", "127.0.0.7", "00:1A:2B:00:10:07", 1)},
                                          {Row("Wall Dec", "127.0.0.6", "00:1A:2B:00:10:06", 1)});
  std::vector<std::unique_ptr<SimNV540Server>> units;
  for (const auto& [address, id, name, decoder] :
       {std::tuple{"127.0.0.7", "7", "Lobby Enc", false}, {"127.0.0.6", "6", "Wall Dec", true}}) {
    SimNV540Options o;
    o.id = id;
    o.name = name;
    o.decoder = decoder;
    o.systemId = 1;
    o.table = decoder ? "" : table;
    units.push_back(std::make_unique<SimNV540Server>());
    ASSERT_TRUE(units.back()->Start(Ip(address), 23, o, "NV540"));
  }
  {
    BindingFrame frame;
    ASSERT_TRUE(frame.Create());
    for (int pane : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_PROPERTIES})
      frame.m_Panes.ShowPane(pane, true);
    Scan(frame, false);
    const std::string log = frame.Log().m_StatusLog.Text().toStdString();
    ASSERT_EQ(frame.DeviceLinks().m_TransmitterDevices.size(), 1u) << log;
    ASSERT_EQ(frame.DeviceLinks().m_ReceiverDevices.size(), 1u) << log;
    ASSERT_EQ(frame.Panes().TransmitterCount(), 1) << log;
    ASSERT_EQ(frame.Panes().ReceiverCount(), 1) << log;
    CSDevice& encoder = *frame.DeviceLinks().m_TransmitterDevices[0];
    CSDevice& decoder = *frame.DeviceLinks().m_ReceiverDevices[0];

    CControllerView& ip = *frame.Panes().ControllerView();
    ChooseConfiguration(ip, "(4K) Wall");
    ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
    CSDevice& wall = *frame.Panes().SwitcherAt(2);
    ASSERT_EQ(wall.m_nKind, KIND_NV540_SWITCHER);
    // Each entry bound to its unit: position 0 in the NV540 lists, as the records' in their tables.
    ASSERT_EQ(wall.m_Inputs[0]->m_nIndex, 0);
    ASSERT_EQ(wall.m_Outputs[0]->m_nIndex, 0);

    auto& properties = frame.Panes().m_pPropertiesView->Host();
    const auto click = [&](const IODeviceInfo& e) {
      ip.Tree()->m_hLastSelected = static_cast<QTreeWidgetItem*>(e.m_hItem);
      ip.OnTreeSelect();
    };
    click(*wall.m_Inputs[0]);
    EXPECT_EQ(frame.Panes().GetSelectedDevice(), &encoder);
    EXPECT_EQ(frame.IPEngine().SelectedTx, -1) << "Camera 1, the transmitter at the same position";
    EXPECT_EQ(properties.ShownPanel(), properties.Panel(CDialogProperties::SLOT_NV540_TX));

    click(*wall.m_Outputs[0]);
    EXPECT_EQ(frame.Panes().GetSelectedDevice(), &decoder);
    EXPECT_EQ(frame.IPEngine().SelectedRx, -1) << "Screen 1, the receiver at the same position";
    EXPECT_EQ(properties.ShownPanel(), properties.Panel(CDialogProperties::SLOT_NV540_RX));

    // Not on the network, and none named: the definition shows and says which.
    auto* definition = static_cast<CTaskVirtualEndpointProperties*>(properties.Panel(CDialogProperties::SLOT_VIRTUAL_RX));
    click(*wall.m_Outputs[1]);
    EXPECT_EQ(frame.Panes().GetSelectedDevice(), nullptr);
    EXPECT_EQ(frame.Selection().m_pSelectedPort, wall.m_Outputs[1].get());
    ASSERT_EQ(properties.ShownPanel(), definition);
    EXPECT_EQ(definition->UnitNote()->text(),
              "Not on the network: no NV540 decoder with MAC address 00:1A:2B:00:10:08 was found. Only the "
              "configuration's definition is shown; scan the network (New Network Scan or Add to Scan) to find it.");
    click(*wall.m_Outputs[2]);
    EXPECT_TRUE(definition->UnitNote()->text().startsWith("No unit: this entry names no MAC address."));

    // The site's own configuration of NV6200 units opens their records.
    ChooseConfiguration(ip, "Site");
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    click(*sw.m_Inputs[0]);
    EXPECT_EQ(frame.IPEngine().SelectedTx, 0);
    EXPECT_EQ(frame.Panes().GetSelectedDevice(), nullptr);
    EXPECT_EQ(properties.ShownPanel(), properties.Panel(CDialogProperties::SLOT_NV6200_TX));
  }
  for (auto& u : units)
    u->Stop();
  iptv.closeWriteChannel();
  if (!iptv.waitForFinished(3000))
    iptv.kill();
}

