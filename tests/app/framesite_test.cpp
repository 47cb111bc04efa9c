// The Devices and IP System panes against a simulated site, through the main window: a network
// scan of sim_iptv units, the site's configuration chosen in the IP System pane with a found
// transmitter dropped onto one of its inputs, the USB connection to a simulated HC4100 on a pty,
// and a MAC address typed into an input's panel binding a unit.
// (Each FrameSite case starts its simulators and drives the whole window under the sanitizers:
// 0.7-1.2 s a case, the suite's entry about 5 s alone and up to 12 s on a loaded machine.)
#include "common/probetimings.h"
#include "common/questionanswers.h"
#include "app/panes/propertiesview.h"
#include "common/scanframe.h"
#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "common/testwindow.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "app/view/viewcommands.h"
#include "network/ipcommandengine.h"
#include "app/log/messagepane.h"
#include "common/fakeprompts.h"
#include "device/devicetree.h"
#include "common/switcherfile.h"
#include "app/panes/sprojectview.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/iptvpacket.h"
#include "pagemodel/element.h"
#include "panels/dialogproperties.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "panels/taskvirtualproperties.h"
#include "panels/tasknv6200properties.h"
#include "panels/upgradedialog.h"
#include "platform/appglobals.h"
#include "platform/clock.h"
#include "ui/coloredit.h"
#include "ui/dialognetscan.h"
#include "ipswitch/ipswitcher.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly

// The texts of the tree, depth first, indented two blanks a level.
QStringList Texts(QTreeWidget* tree) {
  QStringList out;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
      ++depth;
    out << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
  }
  return out;
}

// With QXMS_SCREENSHOT_DIR set (scripts/scan_screenshots.sh with a filter) the window is shown
// and it and the canvas's page are saved there.
void Shoot(CTestWindow& frame, const QString& name) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty())
    return;
  frame.Window().resize(1500, 900);
  frame.Window().show();
  QTest::qWait(300);
  EXPECT_TRUE(frame.Window().grab().save(QDir(folder).filePath(name + "_window.png")));
  EXPECT_TRUE(frame.View()->RenderPage(1.0f).save(QDir(folder).filePath(name + ".png")));
}

// The simulated HC4100 behind a pty that the USB connection scans.
class UsbController {
public:
  ~UsbController() {
    m_hc.terminate();
    if (!m_hc.waitForFinished(kStartMs))
      m_hc.kill();
    ::unsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }
  bool Start() {
    if (!CopyPanelTemplates(m_home))
      return false;
    const QString link = m_home.Path() + "ttyHC";
    m_hc.start(SimPath("/sim_controller"), {"--profile", "hc4100", "--link", link});
    while (!m_hc.canReadLine() && m_hc.waitForReadyRead(kStartMs)) {
    }
    if (m_hc.readLine().trimmed().isEmpty())
      return false;
    ::setenv("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData(), 1);
    ReloadComPortTable();
    return true;
  }
  // "Connect to Single Device through the USB"; the device it connects.
  CSDevice* Connect(CTestWindow& frame) {
    frame.Panes().OnConnectUsbDevice();
    frame.Scan().NetworkScan().OnCommandStep();  // after the 300 ms wait
    return frame.DeviceLinks().DirectConnectionDevice();
  }

private:
  TempHome m_home;
  QProcess m_hc;
};

const char kSite[] = R"({"switcher" : {"name" : "Site", "start" : 1, "n_in" : 2, "n_out" : 1,
"inputs" : [{"host" : "127.000.000.002", "id" : 1, "mac" : "00:1C:91:00:00:02", "name" : "Camera 1"},
            {"host" : "0.0.0.0", "id" : 2, "mac" : "00:00:00:00:00:00", "name" : "Input 2"}],
"outputs" : [{"host" : "127.000.000.004", "id" : 1, "mac" : "00:1C:91:00:00:04", "name" : "Screen 1"}]}})";

}  // namespace

TEST(FrameSite, AScanAndTheSitesConfigurationWithAFoundTransmitterDropped) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  ASSERT_TRUE(WriteSwitcherFile(home, "Site", kSite));
  ASSERT_TRUE(CopyPanelTemplates(home));
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"),
             {"--unit", "tx:127.0.0.2:Camera 1:mac=001C91000002:group=1", "--unit",
              "tx:127.0.0.3:Camera 2:mac=001C91000003:group=2", "--unit", "rx:127.0.0.4:Screen 1:mac=001C91000004"});
  ASSERT_TRUE(iptv.waitForReadyRead(kStartMs) && iptv.readLine().startsWith("READY"));
  {
    ScanFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    CControllerView& ip = *frame.Panes().ControllerView();
    QTreeWidget& devices = *frame.Panes().ProjectView()->Tree();
    ASSERT_TRUE(WaitForSwitcherList(ip));
    ASSERT_EQ(ip.Combo()->findText("Site"), 0);  // listed beside the window, a moment after the start

    frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
    frame.Panes().OnNetworkScan();
    frame.Scan().NetworkScan().OnCommandStep();
    frame.Scan().NetworkScan().OnCommandStep();
    // The Devices tree comes a few passes after registration.
    for (int pass = 0; pass < 20 && frame.Panes().ProjectView()->TreeBuildPending(); ++pass)
      QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Texts(&devices), (QStringList{"127.0.0.***", "  Video Over IP Switcher 2x1"}));

    // The site's configuration, chosen in the combo: its inputs and outputs, bound by MAC.
    ChooseConfiguration(ip, "Site");
    ASSERT_GT(frame.Panes().SwitcherCount(), 2);
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    EXPECT_EQ(frame.Panes().GetCanvasObject(), &sw);
    EXPECT_EQ(Texts(ip.Tree()), (QStringList{"IP Matrix System Configuration", "  Site", "    Inputs",
                                             "      01. Camera 1", "      02. Input 2", "    Outputs",
                                             "      01. Screen 1"}));

    // A found transmitter, selected and dropped onto input 2, fills it; with addresses on the
    // input shows where the unit is.
    int camera2 = -1;
    for (int i = 0; i < frame.Panes().TransmitterCount(); ++i)
      if (frame.Panes().TransmitterAt(i)->IPAddress.endsWith(".3"))
        camera2 = i;
    ASSERT_GE(camera2, 0);
    frame.Panes().SelectIPTransmitter(frame.Panes().TransmitterAt(camera2), true, false);
    ip.Tree()->m_hHoverItem = static_cast<QTreeWidgetItem*>(sw.m_Inputs[1]->m_hItem);
    ip.Tree()->m_nInsertPosition = INSERT_ONTO_LOWER;
    CCommandSender::SendCommandTo(&ip, CMD_DRAG_OVER_FROM_OUTSIDE);
    CCommandSender::SendCommandTo(&ip, CMD_DROPPED);
    EXPECT_EQ(sw.m_Inputs[1]->m_strMAC, "00:1C:91:00:00:03");
    FinishCanvasShow(frame.Panes());  // the panel shown again
    // The panel shows each address as its record holds it: the binding and the drop took the
    // found units' "127.0.0.2" and "127.0.0.3" over the file's "127.000.000.002".
    ASSERT_NE(frame.View()->GetProject(), nullptr);
    ASSERT_EQ(sw.m_pProject, frame.View()->GetProject());
    const auto shown = [&](const char* name) {
      CElement* e = frame.View()->GetProject()->FindElement(name, "Main_Page", QString(), QString());
      return e ? e->GetProperty("value") : QStringLiteral("<missing>");
    };
    EXPECT_EQ(sw.m_Inputs[0]->m_strHost, "127.0.0.2");
    EXPECT_EQ(sw.m_Inputs[1]->m_strHost, "127.0.0.3");
    EXPECT_EQ(shown("AddressInput_1"), "127.0.0.2");
    EXPECT_EQ(shown("AddressInput_2"), "127.0.0.3");
    ip.OnToolbarCommand(CControllerView::ID_SHOW_ADDRESSES);
    const QString text = static_cast<QTreeWidgetItem*>(sw.m_Inputs[1]->m_hItem)->text(0);
    EXPECT_EQ(text, "02. (.000.003 / :00:00:03) - Camera 2");
  }
  iptv.closeWriteChannel();
  if (!iptv.waitForFinished(3000))
    iptv.kill();
}

// The site's four units scanned: what the log counts and does not write is said in a count line
// only where it stands for more than one line; a single line past its source's share is that
// line itself, written when the count would have been.
TEST(FrameSite, AScanOfTheSiteSaysNoCountThatStandsForOneLine) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  qxms::FakeClock clock(QDateTime(QDate(2024, 1, 7), QTime(9, 0, 0)));
  qxms::SetClock(&clock);
  struct Restore {
    ~Restore() { qxms::SetClock(nullptr); }
  } restore;
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"), {"--unit", "tx:127.0.0.2:Camera 1:mac=001C91000002", "--unit",
                                    "tx:127.0.0.3:Camera 2:mac=001C91000003", "--unit",
                                    "rx:127.0.0.4:Screen 1:mac=001C91000004", "--unit",
                                    "rx:127.0.0.5:Screen 2:mac=001C91000005"});
  ASSERT_TRUE(iptv.waitForReadyRead(kStartMs) && iptv.readLine().startsWith("READY"));
  {
    ScanFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
    frame.Panes().OnNetworkScan();
    frame.Scan().NetworkScan().OnCommandStep();
    frame.Scan().NetworkScan().OnCommandStep();
    ASSERT_EQ(frame.Panes().TransmitterCount() + frame.Panes().ReceiverCount(), 4);
    // The units' own reads answered, then their sources' intervals over.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return frame.IPEngine().QueuedCount() == 0 && !frame.IPEngine().RequestSendInFlight();
    }, kStartMs));
    QTest::qWait(500);
    clock.Advance(2 * 30000 + 1000);
    frame.Log().m_StatusLog.SayDueCounts();
    const QString& log = frame.Log().m_StatusLog.Text();
    static const QRegularExpression count(QStringLiteral(" (\\d+) more lines( from other sources)? not written\\."));
    for (auto it = count.globalMatch(log); it.hasNext();)
      EXPECT_GT(it.next().captured(1).toInt(), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("replies not written"))) << log.toStdString();
    // Each unit answers every scan request; the answers past the first change nothing, and the
    // one past their source's share is written when its interval ends.
    const qsizetype scans = log.count(QStringLiteral("T >> \"Scan\""));
    EXPECT_GT(scans, 2);
    for (const char* unit : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      const QRegularExpression said(QStringLiteral("R << \\(%1\\) (\\d+) more").arg(QRegularExpression::escape(QString::fromLatin1(unit))));
      const QRegularExpressionMatch counted = said.match(log);
      EXPECT_EQ(log.count(QStringLiteral("R << (%1) Scan Return").arg(QLatin1String(unit))) +
                    (counted.hasMatch() ? counted.captured(1).toInt() : 0),
                scans)
          << unit;
    }
  }
  iptv.closeWriteChannel();
  if (!iptv.waitForFinished(3000))
    iptv.kill();
}

TEST(FrameSite, TheUsbConnectionShowsTheSimulatedController) {
  UsbController hc;
  ASSERT_TRUE(hc.Start());
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  QTreeWidget& devices = *frame.Panes().ProjectView()->Tree();
  // The USB connection finds the simulated controller behind the pty.
  CSDevice* direct = hc.Connect(frame);
  ASSERT_NE(direct, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return direct->m_nKind == KIND_HC4100; }, kStartMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Texts(&devices).size() == 4; }, kStartMs));
  const QStringList shown = Texts(&devices);
  ASSERT_EQ(shown.size(), 4) << shown.join("|").toStdString();
  EXPECT_EQ(shown.mid(0, 3), (QStringList{"Single Direct Connection", "  USB", "    Controllers"}));
  EXPECT_TRUE(shown[3].contains("HC4100")) << shown[3].toStdString();
}

// The controller's panel on the canvas: its title takes the name and address the reads bring
// and the size of the unit's tables once its status report is in.
TEST(FrameUsb, TheControllersPanelIsTitledWithWhatTheUnitReports) {
  UsbController hc;
  ASSERT_TRUE(hc.Start());
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  CSDevice* direct = hc.Connect(frame);
  ASSERT_NE(direct, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return direct->m_pProject != nullptr; }, kStartMs));
  ASSERT_EQ(direct->m_pProject, frame.View()->GetProject());
  frame.View()->viewport()->grab();  // the canvas keeps the page it drew before the reads
  auto title = [&] {
    CElement* e = direct->m_pProject->FindElement("Title_Text", "Main_Page", QString(), QString());
    return e ? e->GetProperty("value") : QStringLiteral("<missing>");
  };
  const QString read = "QX-HC4100 Altavex AV 2x3 \"Main\" (192.168.001.100)";
  EXPECT_TRUE(QTest::qWaitFor([&] { return title() == read; }, kStartMs)) << title().toStdString();
  // The panel was fitted before the tables came: their ports fill its lines once they are in.
  auto shown = [&](const char* name) {
    return direct->m_pProject->FindElement(name, "Main_Page", QString(), QString()) != nullptr;
  };
  EXPECT_TRUE(shown("NameInput_2") && shown("NameOutput_3"));
  EXPECT_FALSE(shown("NameInput_3") || shown("NameOutput_4"));
  EXPECT_FALSE(shown("Inputs_Line") || shown("Outputs_Line")) << "every model line is filled";
  // What the canvas draws from its kept page shows those changes as a whole redraw does.
  const QImage drawn = frame.View()->viewport()->grab().toImage();
  direct->m_pProject->Scene().DamageAll();
  EXPECT_TRUE(drawn == frame.View()->viewport()->grab().toImage());
  Shoot(frame, "usb_controller");
}

// A MAC address typed into an input's panel binds the found transmitter to the linked
// configuration, which gives the unit the input's group id.
TEST(FrameSite, AMacTypedIntoAnInputsPanelBindsTheUnitAndSetsItsGroup) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 3, "mac" : "00:00:00:00:00:00", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})"));
  QProcess iptv;
  iptv.start(SimPath("/sim_iptv"), {"--unit", "tx:127.0.0.2:Camera 1:mac=001C91000002:group=7"});
  ASSERT_TRUE(iptv.waitForReadyRead(kStartMs) && iptv.readLine().startsWith("READY"));
  {
    ScanFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
    frame.Panes().OnNetworkScan();
    frame.Scan().NetworkScan().OnCommandStep();
    frame.Scan().NetworkScan().OnCommandStep();
    ASSERT_EQ(frame.Panes().TransmitterCount(), 1);
    ASSERT_EQ(frame.Panes().TransmitterAt(0)->GroupID, 7);

    for (int pane : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_PROPERTIES})
      frame.m_Panes.ShowPane(pane, true);
    CControllerView& ip = *frame.Panes().ControllerView();
    ASSERT_TRUE(WaitForSwitcherList(ip));
    ip.Combo()->setCurrentIndex(ip.Combo()->findText("Hall"));
    emit ip.Combo()->activated(ip.Combo()->currentIndex());
    FinishChoice(ip);
    ASSERT_GT(frame.Panes().SwitcherCount(), 2);
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    sw.m_bLinked = 1;  // as the Link command leaves it
    ip.Tree()->m_hLastSelected = static_cast<QTreeWidgetItem*>(sw.m_Inputs[0]->m_hItem);
    ip.OnTreeSelect();
    auto* panel = static_cast<CTaskVirtualEndpointProperties*>(
        frame.Panes().m_pPropertiesView->Host().Panel(CDialogProperties::SLOT_VIRTUAL_TX));
    ASSERT_EQ(frame.Panes().m_pPropertiesView->Host().ShownPanel(), panel);
    panel->MacEdit()->setText("00:1c:91:00:00:02");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(panel->MacEdit(), &out);

    EXPECT_EQ(sw.m_Inputs[0]->m_nIndex, 0);
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(sw.m_Inputs[0]->m_hItem)->text(0), "01. Camera 1");
    EXPECT_TRUE(IsSameIPAddress(sw.m_Inputs[0]->m_strHost, "127.0.0.2")) << sw.m_Inputs[0]->m_strHost.toStdString();
    // The unit's own answer: the group it keeps now.
    frame.Panes().TransmitterAt(0)->GroupID = 0;
    frame.IPEngine().QueueIPCommand("127.000.000.002", iptv::kGetGroupId, QString(), QString(), QString());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
    while (frame.Panes().TransmitterAt(0)->GroupID != 3 && std::chrono::steady_clock::now() < end) {
      frame.Canvas().OnCommandTimer();
      QCoreApplication::sendPostedEvents(&frame.Window(), qxms::QxmsMessageEvent::EventType());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(frame.Panes().TransmitterAt(0)->GroupID, 3);
  }
  iptv.closeWriteChannel();
  if (!iptv.waitForFinished(3000))
    iptv.kill();
}

// An entry of the configuration whose new MAC belongs to no found unit is selected in the IP
// System view as a click on its item selects it; an entry of a scan switcher, which the view
// does not show, only on Properties.
TEST(FrameIPSystem, AnEditedEntryWithoutAUnitIsSelectedInTheView) {
  TempHome home;
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 2, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Input 1"},
            {"host" : "0.0.0.0", "id" : 2, "mac" : "00:00:00:00:00:00", "name" : "Input 2"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})"));
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  for (int pane : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_PROPERTIES})
    frame.m_Panes.ShowPane(pane, true);
  frame.Scan().RecreateIPSwitchers();
  CControllerView& ip = *frame.Panes().ControllerView();
  ChooseConfiguration(ip, "Hall");
  ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
  CSDevice& sw = *frame.Panes().SwitcherAt(2);
  const auto item = [](const IODeviceInfo& e) { return static_cast<QTreeWidgetItem*>(e.m_hItem); };
  ip.Tree()->m_hLastSelected = item(*sw.m_Outputs[0]);
  ip.OnTreeSelect();
  ASSERT_EQ(ip.Tree()->currentItem(), item(*sw.m_Outputs[0]));

  auto& properties = frame.Panes().m_pPropertiesView->Host();
  const struct {
    bool input;
    int at;
  } cases[] = {{true, 1}, {false, 0}, {true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.input ? "input" : "output").arg(c.at).toStdString());
    IODeviceInfo& entry = c.input ? *sw.m_Inputs[static_cast<size_t>(c.at)] : *sw.m_Outputs[static_cast<size_t>(c.at)];
    entry.m_strMAC = QStringLiteral("00:1C:91:00:00:%1").arg(90 + c.at);
    if (c.input)
      frame.Panes().IPSwitcher().RebuildIPInputs(sw, &entry);
    else
      frame.Panes().IPSwitcher().RebuildIPOutputs(sw, &entry);
    EXPECT_EQ(ip.Tree()->currentItem(), item(entry));
    EXPECT_EQ(sw.m_nTreeSelectCode, (c.input ? 0x1000 : 0x2000) + c.at);
    EXPECT_EQ(properties.ShownPanel(),
              properties.Panel(c.input ? CDialogProperties::SLOT_VIRTUAL_TX : CDialogProperties::SLOT_VIRTUAL_RX));
    EXPECT_EQ(frame.Selection().m_pSelectedPort, &entry);
  }
  // A rebuild of the tree keeps the selection.
  ip.RefreshTree(true);
  EXPECT_EQ(ip.Tree()->currentItem(), item(*sw.m_Inputs[0]));

  // The scan's IP switcher is not in the view: its entry is shown on Properties alone.
  CSDevice& scanned = *frame.Panes().SwitcherAt(0);
  frame.Panes().IPSwitcher().CreateIPSwitcher(scanned, QStringLiteral("Scan"), 1, 0, 1);
  scanned.m_Inputs[0]->m_strMAC = QStringLiteral("00:1C:91:00:00:99");
  frame.Panes().IPSwitcher().RebuildIPInputs(scanned, scanned.m_Inputs[0].get());
  EXPECT_EQ(frame.Selection().m_pSelectedPort, scanned.m_Inputs[0].get());
  EXPECT_EQ(ip.Tree()->currentItem(), item(*sw.m_Inputs[0]));
}

namespace {

// The site as scripts/run.sh starts it: two transmitters, two receivers and the configuration.
const char kRunSite[] = R"({"switcher" : {"name" : "Site", "start" : 1, "n_in" : 3, "n_out" : 3,
"inputs" : [{"host" : "127.000.000.002", "id" : 1, "mac" : "00:1C:91:00:00:02", "name" : "Camera 1"},
            {"host" : "127.000.000.003", "id" : 2, "mac" : "00:1C:91:00:00:03", "name" : "Camera 2"},
            {"host" : "0.0.0.0", "id" : 3, "mac" : "00:00:00:00:00:00", "name" : "Input 3"}],
"outputs" : [{"host" : "127.000.000.004", "id" : 1, "mac" : "00:1C:91:00:00:04", "name" : "Screen 1"},
             {"host" : "127.000.000.005", "id" : 1, "mac" : "00:1C:91:00:00:05", "name" : "Screen 2"},
             {"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 3"}]}})";

// The request scheduler and the posted socket messages, until `done` holds or the hang guard
// (30 s: a loaded machine takes long) passes.
template <typename Done>
bool Pump(CTestWindow& frame, Done done) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(30);
  auto next = Clock::now();
  while (!done() && Clock::now() < end) {
    // Ticks run fast, but a set request's reply window is counted in ticks: while one is
    // awaited the ticks keep the program's pace, so a loaded machine's slow unit is not
    // declared silent after a few milliseconds.
    if (Clock::now() >= next) {
      frame.Canvas().OnCommandTimer();
      next = Clock::now() + (frame.IPEngine().SetChangeAwaited()
                                 ? std::chrono::milliseconds(qRound(CIPCommandEngine::kSchedulerPeriodSeconds * 1000))
                                 : std::chrono::milliseconds(2));
    }
    QCoreApplication::sendPostedEvents(&frame.Window(), qxms::QxmsMessageEvent::EventType());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// The site that scripts/run.sh starts, less the USB controller and the NV540 units (their
// configuration's walk is FrameEntry's): "Site" in the program folder's Switchers and its units
// in sim_iptv, Screen 1 as the case gives it.
class RunSite {
public:
  ~RunSite() { Stop(); }
  // `configuration` is the text of Site.swt.
  bool Start(const QString& screen1, const char* configuration = kRunSite) {
    if (!CopyPanelTemplates(m_home) || !EnterPrivateNetNamespace() || !WriteSwitcherFile(m_home, "Site", configuration))
      return false;
    QStringList units{"tx:127.0.0.2:Camera 1:mac=001C91000002:group=1", "tx:127.0.0.3:Camera 2:mac=001C91000003:group=2"};
    units << screen1 << "rx:127.0.0.5:Screen 2:mac=001C91000005";
    QStringList arguments;
    for (const QString& unit : units)
      arguments << "--unit" << unit;
    m_iptv.start(SimPath("/sim_iptv"), arguments);
    return m_iptv.waitForReadyRead(kStartMs) && m_iptv.readLine().startsWith("READY");
  }
  void Stop() {
    if (m_iptv.state() == QProcess::NotRunning)
      return;
    m_iptv.closeWriteChannel();
    if (!m_iptv.waitForFinished(3000)) {
      m_iptv.kill();
      m_iptv.waitForFinished(3000);
    }
  }

  QString SiteFile() const { return m_home.Path() + "Switchers/Site.swt"; }

private:
  TempHome m_home;
  ScopedEnv m_tcp{"QXMS_IPTV_TCP_LISTEN", "127.0.0.1"};
  ScopedEnv m_udp{"QXMS_IPTV_UDP_LISTEN", "127.0.0.1"};
  QProcess m_iptv;
};

// Step 1 of the guide's walk (docs/guide.md): "New Network Scan" in the Devices pane finds the
// four units.
void ScanSite(ScanFrame& frame) {
  for (int pane : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_PROPERTIES})
    frame.m_Panes.ShowPane(pane, true);
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  frame.Panes().ProjectView()->OnToolbarCommand(CSProjectView::ID_NETWORK_SCAN);
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  ASSERT_EQ(frame.Panes().TransmitterCount(), 2);
  ASSERT_EQ(frame.Panes().ReceiverCount(), 2);
  // A configuration binds a unit by its MAC address, which comes from the unit after the scan:
  // the walk chooses "Site" once the identity reads are done, as the guide says.
  ASSERT_TRUE(Pump(frame, [&] {
    for (int i = 0; i < frame.Panes().TransmitterCount(); ++i)
      if (frame.Panes().TransmitterAt(i)->IdentityReads & 1)
        return false;
    for (int i = 0; i < frame.Panes().ReceiverCount(); ++i)
      if (frame.Panes().ReceiverAt(i)->IdentityReads & 1)
        return false;
    return true;
  }));
}

// Step 2: "Site" in the IP System pane's combo puts its panel on the canvas.
void ChooseSite(ScanFrame& frame) {
  CControllerView& ip = *frame.Panes().ControllerView();
  ASSERT_TRUE(WaitForSwitcherList(ip));
  ip.Combo()->setCurrentIndex(ip.Combo()->findText("Site"));
  emit ip.Combo()->activated(ip.Combo()->currentIndex());
  FinishChoice(ip);
  ASSERT_GT(frame.Panes().SwitcherCount(), 2);
  CSDevice& sw = *frame.Panes().SwitcherAt(2);
  ASSERT_EQ(frame.Panes().GetCanvasObject(), &sw);
  ASSERT_NE(frame.View()->GetProject(), nullptr);
  ASSERT_EQ(sw.m_pProject, frame.View()->GetProject());
}

void ScanAndChooseSite(ScanFrame& frame) {
  ASSERT_NO_FATAL_FAILURE(ScanSite(frame));
  ASSERT_NO_FATAL_FAILURE(ChooseSite(frame));
}

// True once every found unit's group has come from the unit.
bool GroupsRead(CTestWindow& frame) {
  for (int i = 0; i < frame.Panes().TransmitterCount(); ++i)
    if (!frame.Panes().TransmitterAt(i)->GroupRead)
      return false;
  for (int i = 0; i < frame.Panes().ReceiverCount(); ++i)
    if (!frame.Panes().ReceiverAt(i)->GroupRead)
      return false;
  return true;
}

int ReceiverIndex(CTestWindow& frame, const char* address) {
  for (int i = 0; i < frame.Panes().ReceiverCount(); ++i)
    if (IsSameIPAddress(frame.Panes().ReceiverAt(i)->IPAddress, address))
      return i;
  return -1;
}

}  // namespace

// The guide's walk: a scan, "Site" chosen in the IP System pane, Link, and on the canvas's
// panel Screen 1 then Camera 2. Before Link the press says to press it and sends nothing; after
// it the receiver keeps Camera 2's group in the simulated unit, and the panel shows that input.
TEST(FrameSite, TheReadmeWalkRoutesAScreenInTheSimulatedUnit) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  {
    ScanFrame frame;
    ASSERT_TRUE(frame.Create());
    CControllerView& ip = *frame.Panes().ControllerView();
    // 1. and 2.: the scan and "Site".
    ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    const int screen1 = ReceiverIndex(frame, "127.0.0.4");
    ASSERT_GE(screen1, 0);
    // The panel the canvas shows now: Link draws it anew.
    auto value = [&](const QString& name) {
      CElement* e = frame.View()->GetProject()->FindElement(name, "Main_Page", QString(), QString());
      return e ? e->GetProperty("value") : QStringLiteral("<missing>");
    };
    auto press = [&](const char* element) { sw.OnPanelEvent(QString::fromLatin1(element), frame.View()->GetProject()); };

    // Unlinked, the press sends nothing and says to press Link.
    const qsizetype logged = frame.Log().m_StatusLog.Text().size();
    press("ButtonOutput_1");
    press("ButtonInput_2");
    const QString said = frame.Log().m_StatusLog.Text().mid(logged);
    EXPECT_TRUE(said.contains("Switcher \"Site\": route not sent, the configuration is not linked to the real "
                              "devices: press \"Link\""))
        << said.toStdString();
    EXPECT_FALSE(said.contains("T >>")) << said.toStdString();
    EXPECT_EQ(frame.Panes().ReceiverAt(screen1)->GroupID, 1);
    press("ButtonInput_1");  // back to what the unit has

    // 3. Link.
    ip.OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
    ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked());

    // 4. Screen 1, then Camera 2: the request reaches the unit.
    press("ButtonOutput_1");
    press("ButtonInput_2");
    EXPECT_EQ(value("SwitchOutput_1"), "2");
    const qsizetype sent = frame.Log().m_StatusLog.Text().size();
    ASSERT_TRUE(Pump(frame, [&] { return frame.Log().m_StatusLog.Text().mid(sent).contains("R << (127.0.0.4)"); }))
        << frame.Log().m_StatusLog.Text().mid(sent).toStdString();
    // The unit's own answer: the group it keeps now.
    frame.Panes().ReceiverAt(screen1)->GroupID = 0;
    frame.IPEngine().QueueIPCommand("127.000.000.004", iptv::kGetGroupId, QString(), QString(), QStringLiteral("RX"));
    EXPECT_TRUE(Pump(frame, [&] { return frame.Panes().ReceiverAt(screen1)->GroupID == 2; }))
        << frame.Log().m_StatusLog.Text().mid(sent).toStdString();
    EXPECT_EQ(value("SwitchOutput_1"), "2");
    Shoot(frame, "site_linked");
  }
}

// A route whose group change the receiver never answers, or that cannot reach it, ends in a
// status line that says so, once the scheduler's ticks have sent it and waited for the answer.
TEST(FrameGroupChange, ARouteTheReceiverDoesNotTakeEndsInAFailureLine) {
  struct Case {
    const char* what;
    const char* screen1;  // the receiver's simulator unit
    bool gone;            // the simulator ends before the press
    const char* outcome;
  };
  const Case cases[] = {
      {"the unit ignores it", "rx:127.0.0.4:Screen 1:mac=001C91000004:ignore=5", false,
       "failed: no reply from the unit within 3 s."},
      {"the unit is gone", "rx:127.0.0.4:Screen 1:mac=001C91000004", true,
       "failed: the unit could not be reached at 127.0.0.4:9001."},
  };
  for (const Case& c : cases) {
    RunSite site;
    ASSERT_TRUE(site.Start(c.screen1)) << c.what;
    ScanFrame frame;
    ASSERT_TRUE(frame.Create());
    ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
    ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked()) << c.what;
    if (c.gone)
      site.Stop();

    const qsizetype pressed = frame.Log().m_StatusLog.Text().size();
    sw.OnPanelEvent("ButtonOutput_1", frame.View()->GetProject());
    sw.OnPanelEvent("ButtonInput_2", frame.View()->GetProject());
    auto said = [&] { return frame.Log().m_StatusLog.Text().mid(pressed); };
    // A request's connects end on the command sockets' worker, well within the 300 ms the
    // program leaves between two ticks: each tick here waits for them.
    auto tick = [&] {
      frame.Canvas().OnCommandTimer();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
      for (;;) {
        QCoreApplication::sendPostedEvents(&frame.Window(), qxms::QxmsMessageEvent::EventType());
        if (!frame.IPEngine().RequestSendInFlight() || std::chrono::steady_clock::now() > end)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    // One request a tick: the identity reads the scan queued go first.
    for (int i = 0; i < 40 && !said().contains("T >> (127.0.0.4) \"Set Group ID\""); ++i)
      tick();
    ASSERT_TRUE(said().contains("T >> (127.0.0.4) \"Set Group ID\"")) << c.what << ": " << said().toStdString();
    for (int i = 1; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
      tick();
    tick();
    const QString line = "Group change of receiver \"Screen 1\" (127.0.0.4) to group 2 " + QLatin1String(c.outcome);
    EXPECT_EQ(said().count(line), 1) << c.what << ": " << said().toStdString();
  }
}

namespace {

QString PanelValue(const CSDevice& sw, const QString& element, const char* property = "value") {
  CElement* e = sw.m_pProject ? sw.m_pProject->FindElement(element, "Main_Page", QString(), QString()) : nullptr;
  return e ? e->GetProperty(QString::fromLatin1(property)) : QStringLiteral("<missing>");
}

// The position, from 1, of the input whose group the output carries; 0 none.
int RoutedInput(const CSDevice& sw, int output) {
  for (size_t p = 0; p < sw.m_Inputs.size(); ++p)
    if (sw.m_Inputs[p]->m_nId == sw.m_Outputs[static_cast<size_t>(output - 1)]->m_nId)
      return static_cast<int>(p) + 1;
  return 0;
}

}  // namespace

// Screen 1 routed to Camera 2 on the linked Site: the group is the user's (shown, counted
// unsent) until the unit's own Done makes it the unit's; Link again while it is on its way sends
// nothing more. When the unit answers "Failed" or nothing, its copy stays, the route stays shown
// and unsent, Exit asks about the receiver; routed back to Camera 1 (what the unit has) it is no
// longer unsent, and Camera 2 chosen again sends it again.
// (Three rows, each a scan of the simulated site under the sanitizers, and the no-answer row
// waits out the set's reply window at the program's pace, 3 s: about 12 s in all.)
TEST(FrameGroupChange, ARouteIsTheReceiversOnlyOnItsDone) {
  struct Case {
    const char* what;
    const char* screen1;  // the receiver's simulator unit
    bool taken;
  };
  const Case cases[] = {
      {"Done", "rx:127.0.0.4:Screen 1:mac=001C91000004", true},
      {"Failed", "rx:127.0.0.4:Screen 1:mac=001C91000004:fail=5", false},
      {"no answer", "rx:127.0.0.4:Screen 1:mac=001C91000004:ignore=5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSite site;
    ASSERT_TRUE(site.Start(c.screen1));
    ScanFrame frame;
    QuestionAnswers questions;
    ASSERT_TRUE(frame.Create());
    ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
    ASSERT_TRUE(Pump(frame, [&] { return GroupsRead(frame); }));
    frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
    ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked());
    CSDevice& sw = *frame.Panes().SwitcherAt(2);
    IPReceiverInfo& screen = *frame.Panes().ReceiverAt(ReceiverIndex(frame, "127.0.0.4"));
    ASSERT_EQ(screen.GroupID, 1);
    CDialogProperties& properties = frame.Panes().m_pPropertiesView->Host();
    auto press = [&](const char* element) { sw.OnPanelEvent(QString::fromLatin1(element), frame.View()->GetProject()); };
    const qsizetype pressed = frame.Log().m_StatusLog.Text().size();
    auto sent = [&] { return frame.Log().m_StatusLog.Text().mid(pressed).count("T >> (127.0.0.4) \"Set Group ID\""); };

    press("ButtonOutput_1");
    press("ButtonInput_2");
    EXPECT_EQ(screen.GroupID, 1) << "nothing is taken when it is queued";
    EXPECT_EQ(screen.PendingGroupID, 2);
    EXPECT_TRUE(properties.IsUnsent(CDialogProperties::PAGE_RX_RECORD, &screen));
    auto linkAgain = [&] {
      for (int i = 0; i < 2; ++i)  // off, on
        frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
      ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked());
    };
    // Linked again while the press's change waits in the queue. (Not once it has left: the
    // simulated unit answers at once, and on a loaded machine its answer may already be in
    // when the test links again, which then rightly sends a refused route again.)
    linkAgain();
    ASSERT_TRUE(Pump(frame, [&] { return sent() == 1; })) << frame.Log().m_StatusLog.Text().mid(pressed).toStdString();
    ASSERT_TRUE(Pump(frame, [&] { return !frame.IPEngine().SetChangeAwaited(); }));
    EXPECT_EQ(sent(), 1) << frame.Log().m_StatusLog.Text().mid(pressed).toStdString();

    EXPECT_EQ(screen.GroupID, c.taken ? 2 : 1) << frame.Log().m_StatusLog.Text().mid(pressed).toStdString();
    EXPECT_EQ(screen.PendingGroupID, 2);
    EXPECT_EQ(PanelValue(sw, "SwitchOutput_1"), "2");
    EXPECT_EQ(properties.IsUnsent(CDialogProperties::PAGE_RX_RECORD, &screen), !c.taken);
    if (c.taken) {
      EXPECT_TRUE(properties.UnsentUnits().empty());
      continue;
    }
    frame.Window().show();
    questions.answers = {"Cancel"};
    EXPECT_FALSE(frame.Window().close());
    EXPECT_EQ(questions.asked, 1);
    EXPECT_TRUE(questions.named.contains("QX-NV6200RX \"Screen 1\"")) << questions.named.toStdString();
    EXPECT_TRUE(frame.Window().isVisible());
    press("ButtonOutput_1");
    press("ButtonInput_1");
    EXPECT_FALSE(properties.IsUnsent(CDialogProperties::PAGE_RX_RECORD, &screen));
    press("ButtonInput_2");
    EXPECT_TRUE(Pump(frame, [&] { return sent() == 2; })) << frame.Log().m_StatusLog.Text().mid(pressed).toStdString();
    questions.StopAnswering();
  }
}

// "Site" chosen after a scan: the panel's rows show the binding the IP System tree shows, at
// once. Screen 1 routed to Camera 2 on it: once the unit has its group, the scan's own switcher
// shows it too; after a new scan the Site, read again from its file, shows the file's route
// (it governs the units once linked), the scan's switcher what the unit reports.
// (Two scans against the simulator under the sanitizers: more than five seconds when loaded.)
TEST(FrameWalk, EveryPanelShowsTheBindingAndTheRoutesTheUnitsReport) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
  CSDevice* sw = frame.Panes().SwitcherAt(2);
  // Bound where the tree is blue, unbound where it is red: outputs 1 and 2 have units, 3 none.
  CControllerView& ip = *frame.Panes().ControllerView();
  for (int o = 1; o <= 3; ++o) {
    SCOPED_TRACE(o);
    auto* item = static_cast<QTreeWidgetItem*>(sw->m_Outputs[static_cast<size_t>(o - 1)]->m_hItem);
    ASSERT_NE(item, nullptr);
    const bool treeBound = ip.Tree()->GetItemColor(item) != QColor(DeviceTreeColors::kRed);
    EXPECT_EQ(treeBound, o < 3);
    EXPECT_EQ(PanelValue(*sw, QStringLiteral("NameOutput_%1").arg(o), "color") != "F00A40FF", treeBound);
  }

  // Linked, Screen 1 to Camera 2; the unit answers and reports its group.
  ip.OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  sw = frame.Panes().SwitcherAt(2);
  sw->OnPanelEvent("ButtonOutput_1", frame.View()->GetProject());
  sw->OnPanelEvent("ButtonInput_2", frame.View()->GetProject());
  const int screen1 = ReceiverIndex(frame, "127.0.0.4");
  ASSERT_GE(screen1, 0);
  const qsizetype sent = frame.Log().m_StatusLog.Text().size();
  ASSERT_TRUE(Pump(frame, [&] { return frame.Log().m_StatusLog.Text().mid(sent).contains("R << (127.0.0.4)"); }));
  frame.IPEngine().QueueIPCommand("127.000.000.004", iptv::kGetGroupId, QString(), QString(), QStringLiteral("RX"));
  ASSERT_TRUE(Pump(frame, [&] { return frame.Log().m_StatusLog.Text().mid(sent).contains("Group ID:2"); }));
  // The scan's own switcher: Screen 1 on Camera 2, in its model and on its panel.
  CSDevice& scanned = *frame.Panes().SwitcherAt(0);
  EXPECT_EQ(RoutedInput(scanned, screen1 + 1), 2);
  frame.Panes().ShowDeviceOnCanvas(&scanned, true);
  frame.Selection().ShowCanvasPanelNow();
  EXPECT_EQ(PanelValue(scanned, QStringLiteral("SwitchOutput_%1").arg(screen1 + 1)), "2");

  // A new scan reads "Site" again from its file (Screen 1 on input 1 there): the unit's report
  // of its group leaves it so; the scan's own switcher shows Camera 2 on Screen 1.
  frame.Panes().ProjectView()->OnToolbarCommand(CSProjectView::ID_NETWORK_SCAN);
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  ASSERT_GT(frame.Panes().SwitcherCount(), 2);
  ASSERT_TRUE(Pump(frame, [&] { return GroupsRead(frame); }));
  const int screen1Now = ReceiverIndex(frame, "127.0.0.4");
  ASSERT_GE(screen1Now, 0);
  EXPECT_EQ(frame.Panes().ReceiverAt(screen1Now)->GroupID, 2);
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(0), screen1Now + 1), 2);
  sw = frame.Panes().SwitcherAt(2);
  EXPECT_EQ(RoutedInput(*sw, 1), 1);
  frame.Panes().ShowDeviceOnCanvas(sw, true);
  frame.Selection().ShowCanvasPanelNow();
  EXPECT_EQ(PanelValue(*sw, "SwitchOutput_1"), "1");
  EXPECT_EQ(PanelValue(*sw, "SwitchOutput_2"), "1");
}

namespace {

// "Site" saved with Screen 1 on Camera 2 (the output's id 2).
const char kSavedRouteSite[] = R"({"switcher" : {"name" : "Site", "start" : 1, "n_in" : 2, "n_out" : 2,
"inputs" : [{"host" : "127.000.000.002", "id" : 1, "mac" : "00:1C:91:00:00:02", "name" : "Camera 1"},
            {"host" : "127.000.000.003", "id" : 2, "mac" : "00:1C:91:00:00:03", "name" : "Camera 2"}],
"outputs" : [{"host" : "127.000.000.004", "id" : 2, "mac" : "00:1C:91:00:00:04", "name" : "Screen 1"},
             {"host" : "127.000.000.005", "id" : 1, "mac" : "00:1C:91:00:00:05", "name" : "Screen 2"}]}})";

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// A saved configuration is what Link applies to a site: "Site" has Screen 1 on Camera 2 while
// the receiver shows Camera 1. Chosen after the identity reads it keeps its route, Link sends
// it and says so, the file stays as it was saved, and a second scan leaves the route in place.
// (Two scans against the simulator under the sanitizers: more than five seconds when loaded.)
TEST(FrameSite, LinkAppliesTheSavedRouteToTheUnit) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004:group=1", kSavedRouteSite));
  const QByteArray saved = FileBytes(site.SiteFile());
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_NO_FATAL_FAILURE(ScanSite(frame));
  ASSERT_TRUE(Pump(frame, [&] { return GroupsRead(frame); }));
  const int screen1 = ReceiverIndex(frame, "127.0.0.4");
  ASSERT_GE(screen1, 0);
  ASSERT_EQ(frame.Panes().ReceiverAt(screen1)->GroupID, 1);
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(0), screen1 + 1), 1);

  // Chosen: the configuration's own route, on its model and its panel.
  ASSERT_NO_FATAL_FAILURE(ChooseSite(frame));
  CSDevice* sw = frame.Panes().SwitcherAt(2);
  EXPECT_EQ(RoutedInput(*sw, 1), 2);
  EXPECT_EQ(PanelValue(*sw, "SwitchOutput_1"), "2");

  // Link sends it, and the status line says what went out.
  const qsizetype linked = frame.Log().m_StatusLog.Text().size();
  frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked());
  auto said = [&](qsizetype from) { return frame.Log().m_StatusLog.Text().mid(from); };
  EXPECT_TRUE(said(linked).contains("Switcher \"Site\" linked to the real devices: 1 group change(s) queued."))
      << said(linked).toStdString();
  ASSERT_TRUE(Pump(frame, [&] { return said(linked).contains("R << (127.0.0.4)"); })) << said(linked).toStdString();
  // The unit's own answer: the group it keeps now.
  frame.Panes().ReceiverAt(screen1)->GroupID = 0;
  frame.IPEngine().QueueIPCommand("127.000.000.004", iptv::kGetGroupId, QString(), QString(), QStringLiteral("RX"));
  EXPECT_TRUE(Pump(frame, [&] { return frame.Panes().ReceiverAt(screen1)->GroupID == 2; }))
      << said(linked).toStdString();
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(0), screen1 + 1), 2);
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(2), 1), 2);
  EXPECT_EQ(FileBytes(site.SiteFile()), saved);

  // A second scan, pressed while linked: the unit is read again and keeps Camera 2; nothing
  // changes its group, and the configuration still holds its own route.
  const qsizetype rescanned = frame.Log().m_StatusLog.Text().size();
  ASSERT_NO_FATAL_FAILURE(ScanSite(frame));
  ASSERT_TRUE(Pump(frame, [&] { return GroupsRead(frame); }));
  const int screen1Now = ReceiverIndex(frame, "127.0.0.4");
  ASSERT_GE(screen1Now, 0);
  EXPECT_EQ(frame.Panes().ReceiverAt(screen1Now)->GroupID, 2);
  EXPECT_FALSE(said(rescanned).contains("\"Set Group ID\"")) << said(rescanned).toStdString();
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(0), screen1Now + 1), 2);
  ASSERT_GT(frame.Panes().SwitcherCount(), 2);
  EXPECT_EQ(RoutedInput(*frame.Panes().SwitcherAt(2), 1), 2);
  // The scan unlinked the configuration; linked again, it has nothing left to send.
  EXPECT_FALSE(frame.Panes().IsIPSwitcherLinked());
  const qsizetype relinked = frame.Log().m_StatusLog.Text().size();
  frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  ASSERT_TRUE(frame.Panes().IsIPSwitcherLinked());
  EXPECT_TRUE(said(relinked).contains("Switcher \"Site\" linked to the real devices: every unit already shows its entry."))
      << said(relinked).toStdString();
  EXPECT_EQ(FileBytes(site.SiteFile()), saved);
}

// Presses that had nothing to do answer where the user looks: the status bar's message pane
// shows the newest status line, and the IP System pane's commands a message box.
TEST(FrameWalk, PressesWithNothingToDoSaySo) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  FakePrompts prompts;
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_NE(frame.Log().MessagePane(), nullptr);

  // "Not Selected" in the combo: Link and Add Video Wall say what to choose.
  frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  frame.SendCommand(556);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].caption, "Link Real Devices");
  EXPECT_TRUE(prompts.boxes[0].text.contains("choose one in the combo")) << prompts.boxes[0].text.toStdString();
  EXPECT_EQ(prompts.boxes[1].caption, "Add Video Wall");

  // Website without a browser: the address to open by hand.
  prompts.shellOpenResult = false;
  frame.SendCommand(354);
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_TRUE(prompts.boxes[2].text.contains(frame.ViewCommands().WebPageAddress(354))) << prompts.boxes[2].text.toStdString();

  // Stop Communications with nothing queued.
  frame.SendCommand(498);
  EXPECT_TRUE(frame.Log().MessagePane()->Line().endsWith("Communications stopped: no request was queued."))
      << frame.Log().MessagePane()->Line().toStdString();

  // On the Site's panel: a press before Link, and a line's Preview.
  ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
  CSDevice& sw = *frame.Panes().SwitcherAt(2);
  sw.OnPanelEvent("ButtonOutput_1", frame.View()->GetProject());
  sw.OnPanelEvent("ButtonInput_2", frame.View()->GetProject());
  EXPECT_TRUE(frame.Log().MessagePane()->Line().contains("press \"Link\"")) << frame.Log().MessagePane()->Line().toStdString();
  sw.OnPanelEvent("ButtonPreviewInput_2", frame.View()->GetProject());
  EXPECT_TRUE(frame.Log().MessagePane()->Line().contains("Switcher \"Site\": no preview of input 2: only NV540"))
      << frame.Log().MessagePane()->Line().toStdString();
}

// Step 6 on a receiver: its panel, opened from the unit's output entry in the IP System pane's
// tree, sends the run command's package (64 KiB, eight records) through the window's request
// scheduler in the modal "Firmware Loading" dialog. Its bar moves with every record the unit
// takes, reaches the whole file, and the dialog ends in success.
TEST(FrameWalk, AReceiversPackageMovesTheBarWithEveryRecordTheUnitTakes) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  FakePrompts prompts;
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
  CControllerView& ip = *frame.Panes().ControllerView();
  CSDevice& sw = *frame.Panes().SwitcherAt(2);
  auto* screen1 = static_cast<QTreeWidgetItem*>(sw.m_Outputs[0]->m_hItem);
  ASSERT_NE(screen1, nullptr);
  ip.Tree()->SelectItemAdd(screen1);  // as a click on it leaves the tree
  ip.OnTreeSelect();
  auto* panel = dynamic_cast<CTaskNV6200RXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);

  QTemporaryDir dir;
  const QString package = dir.filePath("NV070_RX_9.99.pkg");
  QFile file(package);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(65536, 'Q'));
  file.close();
  prompts.files.push_back(package);
  panel->OnBrowseFirmware(0);
  ASSERT_EQ(panel->FirmwarePath(), package);

  // The dialog runs modally; every value its bar takes is kept, and OK closes it at the end.
  QList<int> values;
  int maximum = -1;
  QString status;
  QProgressBar* bar = nullptr;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<CUpgradeDialog*>(QApplication::activeModalWidget());
    if (!d || d->FileReadUnderway())
      return;
    if (!bar) {
      bar = d->findChild<QProgressBar*>();
      maximum = d->ProgressMaximum();
      values << d->ProgressValue();
      QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    }
    if (!d->IsRunning() && d->OkButton()->isEnabled()) {
      status = d->StatusText();
      d->OkButton()->click();
    }
  });
  poll.start();
  QTimer::singleShot(60000, &frame.Window(), [&] {  // a hang guard
    if (QWidget* d = QApplication::activeModalWidget())
      d->close();
  });
  panel->OnUpdateFirmware(0);
  EXPECT_EQ(status, "Successfully Done!!!");
  EXPECT_EQ(maximum, 65536);
  // Record by record, each a step of 8192 bytes, up to the whole file, where the success leaves it.
  QList<int> expected{0};
  for (int sent = 8192; sent <= 65536; sent += 8192)
    expected << sent;
  QList<int> moved;
  for (int v : values)
    if (moved.isEmpty() || moved.back() != v)
      moved << v;
  EXPECT_EQ(moved, expected);
}

// The Screen 1 receiver's panel, through the main window: an address typed key by key past a
// number above 255 stays as typed with no line, each key landing where it was typed; left with
// text after its fourth number, the unit's address comes back with one line, and nothing is
// there to write. The window then closes with a field being typed in.
TEST(FrameWalk, TheReceiversPanelJudgesATypedAddressWhenItIsWhole) {
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  ASSERT_NO_FATAL_FAILURE(ScanAndChooseSite(frame));
  CControllerView& ip = *frame.Panes().ControllerView();
  CSDevice& sw = *frame.Panes().SwitcherAt(2);
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
  ip.Tree()->SelectItemAdd(static_cast<QTreeWidgetItem*>(sw.m_Outputs[0]->m_hItem));  // "01. Screen 1"
  ip.OnTreeSelect();
  auto* panel = dynamic_cast<CTaskNV6200RXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  frame.Window().show();
  frame.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  CColorEdit* address = panel->FieldEdit(CTaskNV6200Properties::FIELD_IP);
  const IPReceiverInfo& rx = *panel->Receiver();
  address->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), address);

  const qsizetype logged = frame.Log().m_StatusLog.Text().size();
  QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(address, "10.0.0.2555");
  EXPECT_EQ(address->text(), "10.0.0.2555");
  EXPECT_EQ(rx.PendingIPAddress, "010.000.000.255");  // what "10.0.0.255" gave
  QTest::keyClick(address, Qt::Key_Backspace);
  QTest::keyClick(address, Qt::Key_Backspace);
  TypeKeys(address, "0");
  EXPECT_EQ(address->text(), "10.0.0.250");
  EXPECT_EQ(rx.PendingIPAddress, "010.000.000.250");
  EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(logged), QString());

  QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(address, "10.0.0.5.7");
  EXPECT_EQ(address->text(), "10.0.0.5.7");
  EXPECT_EQ(rx.PendingIPAddress, "010.000.000.005");
  EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(logged), QString());
  QTest::keyClick(address, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), address);
  EXPECT_EQ(address->text(), rx.IPAddress);
  EXPECT_EQ(rx.PendingIPAddress, rx.IPAddress);
  const QStringList lines = frame.Log().m_StatusLog.Text().mid(logged).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << lines.join("|").toStdString();
  EXPECT_TRUE(lines[0].endsWith("IP Address: '10.0.0.5.7' is not an address (at most four numbers with dots "
                                "between, nothing else); put back '" + rx.IPAddress + "'."))
      << lines[0].toStdString();
  EXPECT_FALSE(panel->IsModified());

  // The window closes while a field holds a text that is no value: the field is judged while
  // the receiver's record is still there (a read of it once gone fails under the sanitizer).
  address->setFocus(Qt::MouseFocusReason);
  TypeKeys(address, "300");
  ASSERT_EQ(QApplication::focusWidget(), address);
}

// Read and Update on the Properties panel of the controller behind USB: each ends in a line that
// says how it went, naming the unit by the name it has; the panel's title takes a new name.
TEST(FrameUsb, ReadAndUpdateEndInALineWithTheUnitsName) {
  UsbController hc;
  ASSERT_TRUE(hc.Start());
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  CSDevice* direct = hc.Connect(frame);
  ASSERT_NE(direct, nullptr);
  // The connection's own reads first: a press while they run is told the link is busy.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return direct->m_pProject && PanelValue(*direct, "Title_Text").endsWith("\"Main\" (192.168.001.100)") &&
               direct->m_pController && direct->m_pController->IsQueueEmpty() && direct->m_pController->m_bReady;
      },
      kStartMs));
  auto said = [&](const QString& text) { return frame.Log().m_StatusLog.Text().contains(text); };
  direct->RequestFullRead();
  ASSERT_TRUE(QTest::qWaitFor([&] { return said("Read of QX-HC4100 \"Main\" "); }, kStartMs))
      << frame.Log().m_StatusLog.Text().right(2000).toStdString();
  EXPECT_TRUE(said("Read of QX-HC4100 \"Main\" done: the unit answered "));
  EXPECT_TRUE(frame.Log().MessagePane()->Line().contains("Read of QX-HC4100 \"Main\" done"));

  ASSERT_TRUE(QTest::qWaitFor([&] { return direct->m_pController->IsQueueEmpty(); }, kStartMs));
  direct->m_Edit.m_strName = QStringLiteral("Lobby");
  direct->WriteChangedSettings();
  ASSERT_TRUE(QTest::qWaitFor([&] { return said("Update of QX-HC4100"); }, kStartMs));
  EXPECT_TRUE(said("Update of QX-HC4100 \"Lobby\" done: the unit answered 1 command(s)."))
      << frame.Log().m_StatusLog.Text().right(2000).toStdString();
  EXPECT_TRUE(PanelValue(*direct, "Title_Text").contains("\"Lobby\"")) << PanelValue(*direct, "Title_Text").toStdString();
}

// Pictures of the guide's walk, steps 1 to 5, and of the Black theme, taken only with
// QXMS_SCREENSHOT_DIR set (scripts/scan_screenshots.sh build-test DIR 'FrameWalk.Pictures').
TEST(FrameWalk, Pictures) {
  if (qEnvironmentVariable("QXMS_SCREENSHOT_DIR").isEmpty())
    GTEST_SKIP() << "pictures only";
  RunSite site;
  ASSERT_TRUE(site.Start("rx:127.0.0.4:Screen 1:mac=001C91000004"));
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  // 1. The scan: the Devices pane and the units in the IP Transmitters pane.
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  frame.Panes().ProjectView()->OnToolbarCommand(CSProjectView::ID_NETWORK_SCAN);
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  Pump(frame, [&] { return GroupsRead(frame); });
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, true);
  Shoot(frame, "walk1_scan");
  // 2. "Site" in the IP System pane.
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  ASSERT_TRUE(WaitForSwitcherList(ip));
  ip.Combo()->setCurrentIndex(ip.Combo()->findText("Site"));
  emit ip.Combo()->activated(ip.Combo()->currentIndex());
  FinishChoice(ip);
  Shoot(frame, "walk2_site");
  // 3. A press before Link says to press it, in the status bar; then Link.
  CSDevice* sw = frame.Panes().SwitcherAt(2);
  sw->OnPanelEvent("ButtonOutput_1", frame.View()->GetProject());
  sw->OnPanelEvent("ButtonInput_2", frame.View()->GetProject());
  Shoot(frame, "walk3_before_link");
  sw->OnPanelEvent("ButtonInput_1", frame.View()->GetProject());
  ip.OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  // 4. Screen 1 to Camera 2, with the Status pane open.
  sw = frame.Panes().SwitcherAt(2);
  sw->OnPanelEvent("ButtonOutput_1", frame.View()->GetProject());
  sw->OnPanelEvent("ButtonInput_2", frame.View()->GetProject());
  const qsizetype sent = frame.Log().m_StatusLog.Text().size();
  Pump(frame, [&] { return frame.Log().m_StatusLog.Text().mid(sent).contains("R << (127.0.0.4)"); });
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
  Shoot(frame, "walk4_route");
  // 5. The USB connection (its controller made now: the window keeps the site's folder).
  UsbController hc;
  ASSERT_TRUE(hc.Start());
  CSDevice* direct = hc.Connect(frame);
  ASSERT_NE(direct, nullptr);
  (void)QTest::qWaitFor([&] { return direct->m_pProject && direct->m_Dev.m_strName == "Main"; }, kStartMs);
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
  Shoot(frame, "walk5_usb");
  // The Black theme.
  frame.SendCommand(2790);
  Shoot(frame, "theme_black");
}
