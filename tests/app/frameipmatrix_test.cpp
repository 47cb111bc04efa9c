// The switcher download through the main window against simulated units on loopback and on a
// pty: command 592, the loading dialog's "Start Load", the controller TCP link or the relay
// interface's USB link, and what the units kept.
#include "common/steppedturnclock.h"
#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "app/frameseams.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/ipsystem/ipsystemcommands.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "network/ipcommandengine.h"
#include "app/log/messagepane.h"
#include "common/fakeprompts.h"
#include "common/switcherfile.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "controller/simnv540.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "ipswitch/switcherrecords.h"
#include "platform/turnbudget.h"
#include "platform/workerpool.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/timerservice.h"
#include "ui/dialogswitcherloading.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <ctime>
#include <functional>

namespace {

constexpr int kStartMs = 20000;  // a sanitizer build starts slowly

// sim_controller with these arguments; the first line it prints is its pty or address.
class SimProcess {
public:
  explicit SimProcess(const QStringList& args) {
    m_process.start(SimPath("/sim_controller"), args);
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kStartMs)) {
    }
    m_first = QString::fromLatin1(m_process.readLine().trimmed());
  }
  ~SimProcess() {
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMs))
      m_process.kill();
  }
  QString FirstLine() const { return m_first; }

private:
  QProcess m_process;
  QString m_first;
};

QJsonObject ReadState(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

class FrameIPMatrix : public ::testing::Test {
protected:
  // Each test in a network of its own: the simulated units take fixed loopback addresses.
  FrameIPMatrix() {
    EXPECT_TRUE(EnterPrivateNetNamespace());
    EXPECT_TRUE(frame.Create());
  }

  // Entry 2: a saved, linked switcher of `kind`.
  CSDevice& Make(int kind, int inputs, int outputs) {
    auto sw = std::make_unique<CSDevice>(nullptr);
    sw->SetOwner(&frame.DeviceLinks());
    sw->m_nKind = kind;
    frame.Panes().IPSwitcher().CreateIPSwitcher(*sw, "Hall", inputs, outputs, 1);
    for (int i = 0; i < inputs; ++i)
      sw->m_Inputs[static_cast<size_t>(i)]->m_strMAC = QString::asprintf("00:1A:2B:00:00:%02X", i + 1);
    for (int o = 0; o < outputs; ++o)
      sw->m_Outputs[static_cast<size_t>(o)]->m_strMAC = QString::asprintf("00:1A:2B:00:01:%02X", o + 1);
    sw->m_bLinked = 1;
    sw->m_bModified = 0;
    frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(sw));
    return *frame.DeviceLinks().m_SwitcherDevices.back();
  }

  bool DownloadTimerRuns() {
    for (int s = 1; s <= CTimerService::kSlotCount; ++s)
      if (frame.View()->Timers().SlotKind(s) == swload::kTimerKind)
        return true;
    return false;
  }

  // Command 592: once the loading dialog shows, "Start Load" (after `before`); the steps run
  // faster than the 0.1 s timer (the test drives them too); the dialog closes when the load has
  // ended and its finish message has come. The dialog's status, result and a picture of it.
  struct Outcome {
    QString status;
    int result = -1;
    QImage picture;
  };
  Outcome RunLoad(const std::function<void(CDialogSwitcherLoading&)>& before = {}) {
    Outcome out;
    bool started = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CDialogSwitcherLoading* d = frame.IPSystem().IPMatrix().LoadingDialog();
      if (!d || !d->isVisible())
        return;
      if (!started) {
        started = true;
        if (before)
          before(*d);
        d->OnStartLoad();
        return;
      }
      if (DownloadTimerRuns()) {
        frame.Canvas().OnSwitcherLoadTimer();
        return;
      }
      if (!d->GetDlgItem(CDialogSwitcherLoading::IDC_START_LOAD)->isEnabled())
        return;  // the finish message is still on its way
      out.status = d->m_strStatus;
      out.result = d->m_nResult;
      out.picture = d->grab().toImage();
      d->EndDialog(1);
    });
    poll.start();
    QTimer::singleShot(15000, &frame.Window(), [&] {
      if (CDialogSwitcherLoading* d = frame.IPSystem().IPMatrix().LoadingDialog())
        d->EndDialog(2);
    });
    frame.SendCommand(ipmatrix::kCmdLoad);
    return out;
  }

  TempHome home;
  FakePrompts prompts;
  CTestWindow frame;
};

TEST_F(FrameIPMatrix, An8x8SwitcherIsLoadedIntoTheControllerOverTcp) {
  QTemporaryDir dir;
  const QString state = dir.path() + "/rl300.json";
  SimProcess sim({"--profile", "rl300", "--tcp", "127.0.0.7:23", "--state", state});
  ASSERT_EQ(sim.FirstLine(), "127.0.0.7:23");
  Make(KIND_IP_SWITCHER, 8, 8);
  frame.IPSystem().IPMatrix().m_Target.address = "127.0.0.7";
  const Outcome out = RunLoad();
  EXPECT_EQ(out.status, "Switcher Configuration Loaded Successfully!!!");
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Switcher Configuration Loaded Successfully.\r\n"));

  const QJsonObject sw = ReadState(state).value("switcher").toObject();
  EXPECT_EQ(sw.value("resets").toInt(), 1);
  EXPECT_EQ(sw.value("finishes").toInt(), 1);
  const QJsonObject inputs = sw.value("inputs").toObject(), outputs = sw.value("outputs").toObject();
  EXPECT_EQ(inputs.size(), 8);
  EXPECT_EQ(outputs.size(), 8);
  EXPECT_EQ(inputs.value("3").toString(), "001A2B000003000000000003");
  EXPECT_EQ(outputs.value("8").toString(), "001A2B000108000000000001");

  const QByteArray shots = qgetenv("QXMS_SHOT_DIR");
  if (!shots.isEmpty())
    out.picture.save(QString::fromLocal8Bit(shots) + "/switcherloading.png");
}

// The dialog's own address as the run command meets it: its namespace has no route there, so
// the connect fails at once and the load ends with its box, its own status line saying the
// same; the window goes on.
TEST_F(FrameIPMatrix, TheDefaultAddressWithoutItsNetworkEndsWithTheSocketBox) {
  UnroutedAddress outside(0xC0A800EFu);  // 192.168.0.239
  ASSERT_TRUE(outside.Allowed());
  Make(KIND_IP_SWITCHER, 2, 2);
  QString address;
  int port = 0;
  const Outcome out = RunLoad([&](CDialogSwitcherLoading& d) {
    address = d.m_strAddress;
    port = d.m_nPort;
  });
  EXPECT_EQ(address, "192.168.0.239");
  EXPECT_EQ(port, 23);
  EXPECT_EQ(out.result, 0);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Create Socket failed. Please check Network connection.");
  EXPECT_EQ(prompts.boxes[0].caption, "Download Switcher configuration is Failed.");
  // The dialog's own line beside its failure mark says what the box said.
  EXPECT_EQ(out.status, "Create Socket failed. Please check Network connection.");
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().endsWith("Downloading switcher not Completed.\r\n"))
      << frame.Log().m_StatusLog.Text().toStdString();
}

// An address or a port that cannot be one is refused at the dialog, which names the field; no
// box blames the network and nothing is connected.
TEST_F(FrameIPMatrix, AnImpossibleAddressOrPortIsRefusedAtTheDialog) {
  Make(KIND_IP_SWITCHER, 2, 2);
  const struct {
    const char* address;
    const char* port;
    const char* status;
  } cases[] = {
      {"300.1.1.1", "23", "IP Address: '300.1.1.1' is not an address (0 to 255 each)."},
      {"127.0.0.7", "70000", "IP Port: '70000' is not a port (1 to 65535)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const Outcome out = RunLoad([&](CDialogSwitcherLoading& d) {
      static_cast<QLineEdit*>(d.GetDlgItem(CDialogSwitcherLoading::IDC_EDIT_ADDRESS))->setText(c.address);
      static_cast<QLineEdit*>(d.GetDlgItem(CDialogSwitcherLoading::IDC_EDIT_PORT))->setText(c.port);
    });
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes.front().text.toStdString();
    EXPECT_FALSE(frame.Log().m_StatusLog.Text().contains("Start Loading to Device"));
  }
}

// The unit in process: no simulator to start.
TEST_F(FrameIPMatrix, ARefusedRecordEndsTheLoad) {
  Make(KIND_IP_SWITCHER, 2, 2);
  frame.IPSystem().IPMatrix().m_Target.address = "127.0.0.7";
  SimNV540Options o;
  ASSERT_TRUE(o.switcherLoad.ParseRefusal("rx/2/241"));
  SimNV540Server unit;
  ASSERT_TRUE(unit.Start(0x7F000007, 23, o, ""));
  const Outcome out = RunLoad();
  EXPECT_EQ(out.status, "Error: RX 2 has Duplicated MAC Address.");
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().endsWith("Downloading switcher not Completed.\r\n"));
}

TEST_F(FrameIPMatrix, ASilentUnitTimesOut) {
  Make(KIND_IP_SWITCHER, 2, 2);
  frame.IPSystem().IPMatrix().m_Target.address = "127.0.0.7";
  SimNV540Options o;
  o.switcherLoad.silent = true;
  SimNV540Server unit;
  ASSERT_TRUE(unit.Start(0x7F000007, 23, o, ""));
  const Outcome out = RunLoad();
  EXPECT_EQ(out.status, "Timeout: HC Device Not Detected.");
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().endsWith("Downloading switcher not Completed.\r\n"));
}

TEST_F(FrameIPMatrix, AllDevicesLoadsBothNV540UnitsThenTheirWall) {
  auto unit = [](bool decoder, const char* mac) {
    SimNV540Options o;
    o.decoder = decoder;
    o.mac = mac;
    return o;
  };
  SimNV540Server enc, dec;
  ASSERT_TRUE(enc.Start(0x7F000008, 23, unit(false, "00:1A:2B:00:00:01"), ""));
  ASSERT_TRUE(dec.Start(0x7F000009, 23, unit(true, "00:1A:2B:00:01:02"), ""));
  const auto found = [](int kind, const char* mac, const char* ip) {
    auto d = std::make_unique<CSDevice>(nullptr);
    d->m_nKind = kind;
    d->m_Dev.m_strMAC = mac;
    d->m_Dev.m_strIP = ip;
    return d;
  };
  frame.DeviceLinks().m_TransmitterDevices.push_back(found(KIND_NV540ENC, "00:1A:2B:00:00:01", "127.000.000.008"));
  frame.DeviceLinks().m_ReceiverDevices.push_back(found(KIND_NV540DEC, "00:1A:2B:00:01:02", "127.000.000.009"));
  CSDevice& sw = Make(KIND_NV540_SWITCHER, 1, 2);
  sw.m_Outputs[0]->m_nSystemId = 21;
  sw.m_Outputs[1]->m_nSystemId = 22;
  sw.m_Outputs[1]->m_nIndex = 0;
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_nFirstOutput = 2;
  wall->m_nColumns = wall->m_nRows = 1;
  sw.m_VideoWalls.push_back(std::move(wall));
  prompts.answers.push_back(qxms::IDOK);  // output 1 has no unit

  const Outcome out = RunLoad();  // "All Devices" is the first choice
  EXPECT_EQ(out.status, "All Switcher Configurations Loaded Successfully!!!");
  EXPECT_EQ(out.result, 1);
  for (const SimNV540Server* server : {&enc, &dec}) {
    const SimNV540State s = server->State();
    EXPECT_EQ(s.switcher.resets, 1);
    EXPECT_EQ(s.switcher.finishes, 1);
    EXPECT_EQ(s.switcher.inputs.size(), 1u);
    ASSERT_EQ(s.switcher.outputs.size(), 2u);
    EXPECT_EQ(s.switcher.outputs.at(2), "001A2B00010200000000" "0022" "Output.2........");
  }
  // The walls go to the last unit: output 1 leaves any wall, output 2 gets its wall's record.
  EXPECT_EQ(dec.State().wallOff, std::vector<int>{21});
  EXPECT_EQ(dec.State().wallSysids, std::vector<int>{22});
  EXPECT_EQ(dec.State().wallRejected, 0);
  EXPECT_TRUE(enc.State().wallOff.empty());
}

TEST_F(FrameIPMatrix, ARelayInterfaceOnUsbReceivesTheSameRecords) {
  QTemporaryDir dir;
  const QString state = dir.path() + "/usb.json";
  SimProcess sim({"--profile", "rl300", "--state", state});
  ASSERT_TRUE(sim.FirstLine().startsWith("/dev/"));
  CSDevice relay;
  relay.SetOwner(&frame.DeviceLinks());
  relay.m_nKind = KIND_RL300;
  relay.m_pComm = std::make_unique<CCommThread>(frame.DeviceLinks().MessagePoster(), &relay);
  ASSERT_TRUE(relay.m_pComm->OpenPort(sim.FirstLine(), CSDevice::kUsbBaud, CSDevice::SerialMessagePort(0)));
  relay.m_bPortOpen = 1;
  relay.m_nLinkType = 0;
  frame.DeviceLinks().m_pDirectDevice = &relay;
  Make(KIND_IP_SWITCHER, 2, 2);
  bool usb = false;
  const Outcome out = RunLoad([&](CDialogSwitcherLoading& d) { usb = d.m_bUsb == 1; });
  frame.DeviceLinks().m_pDirectDevice = nullptr;
  relay.CloseLink();
  EXPECT_TRUE(usb) << "the dialog opens with USB checked";
  EXPECT_EQ(out.status, "Switcher Configuration Loaded Successfully!!!");
  EXPECT_EQ(relay.m_bCapture, 0) << "the link device leaves capture mode";
  const QJsonObject sw = ReadState(state).value("switcher").toObject();
  EXPECT_EQ(sw.value("inputs").toObject().value("2").toString(), "001A2B000002000000000002");
  EXPECT_EQ(sw.value("outputs").toObject().size(), 2);
  EXPECT_EQ(sw.value("finishes").toInt(), 1);
}

}  // namespace

// The IP System pane's presses without a controller or a scan: a configuration that fails to
// load leaves the combo on the one still shown and its box comes once; Save, Link and Load each
// say what they did or why they did nothing.
TEST(FrameIPSystem, EveryPressAnswersAndARefusedFileLeavesTheShownConfiguration) {
  TempHome home;
  FakePrompts prompts;
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:1C:91:00:00:10", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:1C:91:00:00:20", "name" : "Output 1"}]}})"));
  ASSERT_TRUE(WriteSwitcherFile(home, "Broken", "{ not a configuration"));
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  RefreshSwitcherListAndWait(ip);
  const auto shown = [&] { return frame.Log().MessagePane()->Line(); };
  const auto choose = [&](const QString& name) { ChooseConfiguration(ip, name); };

  // Nothing chosen yet.
  frame.SendCommand(ipmatrix::kCmdLoad);
  EXPECT_TRUE(shown().endsWith("Load to the Controller not started: no IP Matrix System Configuration is chosen; "
                               "choose one in the combo of the IP System pane (or create one)."))
      << shown().toStdString();
  frame.SendCommand(ipmatrix::kCmdSave);
  EXPECT_TRUE(shown().contains("Save not done: no IP Matrix System Configuration is chosen")) << shown().toStdString();
  EXPECT_TRUE(prompts.boxes.empty());

  choose("Hall");
  ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
  CSDevice* hall = frame.Panes().SwitcherAt(2);
  choose("Broken");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Unknown format of 'Broken.swt'");
  EXPECT_EQ(ip.Combo()->currentText(), "Hall") << "the combo names what the tree and the panel show";
  EXPECT_EQ(frame.Panes().SwitcherAt(2), hall);

  // Save writes the configuration shown, and says where.
  frame.SendCommand(ipmatrix::kCmdSave);
  EXPECT_TRUE(shown().endsWith(QStringLiteral("IP Matrix System Configuration \"Hall\" saved in \"%1\".")
                                   .arg(QDir::toNativeSeparators(home.Path() + "Switchers/Hall.swt"))))
      << shown().toStdString();
  // The list read again (as a connect does) loads the shown one: no second box.
  RefreshSwitcherListAndWait(ip);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(ip.Combo()->currentText(), "Hall");

  // Link with no scan: nothing to bind, and the line says so.
  frame.SendCommand(ipmatrix::kCmdLink);
  EXPECT_TRUE(frame.IPSystem().IPMatrix().IsIPSwitcherLinked());
  EXPECT_TRUE(shown().contains("Switcher \"Hall\" linked to the real devices: none of its units is found")) << shown().toStdString();
}

// Add to Scan reads the shown configuration again from its file: with an edit not saved it asks
// first, and Cancel keeps the edit and the file and starts nothing.
TEST(FrameIPSystem, AddToScanAsksBeforeItReadsTheConfigurationOverAnEdit) {
  TempHome home;
  FakePrompts prompts;
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:1C:91:00:00:10", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:1C:91:00:00:20", "name" : "Output 1"}]}})"));
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  RefreshSwitcherListAndWait(ip);
  ChooseConfiguration(ip, "Hall");
  ASSERT_EQ(frame.Panes().SwitcherCount(), 3);
  CSDevice* hall = frame.Panes().SwitcherAt(2);
  hall->m_Inputs[0]->m_strName = "Lectern";
  hall->m_bModified = 1;
  QFile file(home.Path() + "Switchers/Hall.swt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  int asked = 0;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* question = qobject_cast<CDialogIsSave*>(QApplication::activeModalWidget());
    if (!question)
      return;
    ++asked;
    for (QPushButton* button : question->findChildren<QPushButton*>())
      if (button->text() == "Cancel")
        button->click();
  });
  answer.start();
  frame.Panes().OnAddToScan();
  answer.stop();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(frame.Scan().NetworkScan().CommandRunning());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(frame.Panes().SwitcherAt(2), hall);
  EXPECT_EQ(hall->m_Inputs[0]->m_strName, "Lectern");
  EXPECT_EQ(hall->m_bModified, 1);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// A folder holding more configurations than the list keeps says so in the combo the user chooses
// from, on a line that cannot be chosen; the names past the bound are still refused as new names.
TEST(FrameIPSystem, TheComboSaysWhatTheListLeavesOut) {
  TempHome home;
  FakePrompts prompts;
  const int files = ipmatrix::kMaxListedConfigurations + 3;
  for (int i = 0; i < files; ++i)
    ASSERT_TRUE(WriteSwitcherFile(home, QStringLiteral("c%1").arg(i), ""));
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  RefreshSwitcherListAndWait(ip);
  QComboBox& combo = *ip.Combo();
  ASSERT_EQ(combo.count(), ipmatrix::kMaxListedConfigurations + 2);
  EXPECT_EQ(combo.itemText(combo.count() - 2), "Not Selected");
  EXPECT_EQ(combo.itemText(combo.count() - 1), "(3 more configurations in the Switchers folder are not listed)");
  EXPECT_FALSE(combo.model()->flags(combo.model()->index(combo.count() - 1, 0)) & Qt::ItemIsEnabled);
  for (int i = 0; i < files; ++i)
    EXPECT_TRUE(frame.IPSystem().IPMatrix().IsSwitcherNameUsed(QStringLiteral("c%1").arg(i))) << i;
}

// Configurations chosen from the keyboard in quick turns, past either end of the list too: after
// every key the combo names the configuration the tree shows ("Not Selected" only while none is
// loaded), and a key onto "Not Selected" leaves the loaded one in place.
TEST(FrameIPSystem, KeysInQuickTurnsKeepTheComboOnTheConfigurationTheTreeShows) {
  TempHome home;
  FakePrompts prompts;
  for (const char* name : {"Hall", "Site"})
    ASSERT_TRUE(WriteSwitcherFile(home, name, QStringLiteral(R"({"switcher" : {"name" : "%1", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})")
                                                    .arg(QLatin1String(name))
                                                    .toUtf8()
                                                    .constData()));
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  RefreshSwitcherListAndWait(ip);
  QComboBox& combo = *ip.Combo();
  ASSERT_EQ(combo.currentText(), "Not Selected");
  // The configuration the tree shows: the text of its one top-level child.
  const auto treeShows = [&] {
    QTreeWidgetItem* root = ip.Tree()->topLevelItemCount() ? ip.Tree()->topLevelItem(0) : nullptr;
    return root && root->childCount() ? root->child(0)->text(0) : QStringLiteral("Not Selected");
  };
  const auto loaded = [&] {
    return frame.Panes().SwitcherCount() > 2 ? frame.Panes().SwitcherAt(2)->m_Edit.m_strName
                                             : QStringLiteral("Not Selected");
  };
  const Qt::Key keys[] = {Qt::Key_Up,   Qt::Key_Up,   Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up,
                          Qt::Key_Down, Qt::Key_Home, Qt::Key_End,  Qt::Key_Up,   Qt::Key_Down, Qt::Key_Down};
  QStringList seen;
  for (Qt::Key key : keys) {
    QTest::keyClick(&combo, key);
    FinishChoice(ip);  // a choice runs in turns of the loop
    seen << combo.currentText();
    EXPECT_EQ(combo.currentText(), treeShows()) << "after " << seen.join(", ").toStdString();
    EXPECT_EQ(combo.currentText(), loaded()) << "after " << seen.join(", ").toStdString();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(combo.currentText(), treeShows());
  // Both names were chosen on the way, and a configuration stays loaded.
  EXPECT_TRUE(seen.contains("Hall") && seen.contains("Site")) << seen.join(", ").toStdString();
  EXPECT_NE(loaded(), "Not Selected");
  EXPECT_TRUE(prompts.boxes.empty());
}

// A configuration chosen in the pane is read and taken in by the command: when it returns the
// configuration is loaded, and whatever acts next finds it. Its panel and its tree come on
// later turns of the loop; after them the canvas shows its panel and the tree and the combo
// name it. The list read again (as a connect does: the configuration is loaded again), Link,
// Save, Save As (which loads the copy) or a second choice before those turns end leave the
// chosen configuration's panel on the canvas; another device shown, the switchers made again (a new scan) or the window closing
// each leave one sound state, and nothing runs on a configuration that went (the sanitizers
// watch).
TEST(FrameIPSystem, AChoiceRunsInTurnsAndWhatComesBeforeTheirEndWins) {
  TempHome home;
  FakePrompts prompts;
  ASSERT_TRUE(CopyPanelTemplates(home));
  for (const char* name : {"Hall", "Lobby"})
    ASSERT_TRUE(WriteSwitcherFile(home, name, QStringLiteral(R"({"switcher" : {"name" : "%1", "start" : 1, "n_in" : 2, "n_out" : 2,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})")
                                                    .arg(QLatin1String(name))
                                                    .toUtf8()
                                                    .constData()));
  enum class Before { Nothing, ListRead, Link, Save, SaveAs, SecondChoice, OtherDeviceShown, SwitchersMadeAgain, WindowClosed };
  const struct {
    const char* what;
    Before before;
    int turns;           // turns of the loop run before it: 1 reads its panel
    const char* loaded;  // entry 2 at the end; null: none
    bool chosenShown;    // the canvas shows entry 2 with its panel
  } cases[] = {
      {"alone", Before::Nothing, 0, "Hall", true},
      {"the list read again before the panel is read", Before::ListRead, 0, "Hall", true},
      {"the list read again before the panel read is shown", Before::ListRead, 1, "Hall", true},
      {"Link before the panel is read", Before::Link, 0, "Hall", true},
      {"Link before the panel read is shown", Before::Link, 1, "Hall", true},
      {"Save before the panel is read", Before::Save, 0, "Hall", true},
      {"Save before the panel read is shown", Before::Save, 1, "Hall", true},
      {"Save As before the panel is read", Before::SaveAs, 0, "Copy", true},
      {"Save As before the panel read is shown", Before::SaveAs, 1, "Copy", true},
      {"a second choice before the first's panel is read", Before::SecondChoice, 0, "Lobby", true},
      {"a second choice before the first's panel is shown", Before::SecondChoice, 1, "Lobby", true},
      {"another device shown before the panel is read", Before::OtherDeviceShown, 0, "Hall", false},
      {"another device shown before the panel read is shown", Before::OtherDeviceShown, 1, "Hall", false},
      {"the switchers made again before the panel is read", Before::SwitchersMadeAgain, 0, nullptr, false},
      {"the switchers made again before the panel read is shown", Before::SwitchersMadeAgain, 1, nullptr, false},
      {"the window closed before the panel is read", Before::WindowClosed, 0, "Hall", false},
      {"the window closed before the panel read is shown", Before::WindowClosed, 1, "Hall", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTestWindow frame;
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    frame.Scan().RecreateIPSwitchers();
    CControllerView& ip = *frame.Panes().ControllerView();
    RefreshSwitcherListAndWait(ip);
    const auto choose = [&](const char* name) {
      ip.Combo()->setCurrentIndex(ip.Combo()->findText(QLatin1String(name)));
      ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
    };
    choose("Hall");
    ASSERT_EQ(frame.Panes().SwitcherCount(), 3) << "not loaded when the command returns";
    EXPECT_EQ(frame.Panes().SwitcherAt(2)->m_Edit.m_strName, "Hall");
    EXPECT_EQ(ip.SwitcherName(), "Hall");
    EXPECT_TRUE(ip.ChoiceUnderway());
    for (int t = 0; t < c.turns; ++t)
      QCoreApplication::processEvents();  // one turn: what a turn posts runs on the next
    ASSERT_NE(frame.Panes().GetCanvasObject(), frame.Panes().SwitcherAt(2)) << "its panel comes on turns of its own";
    switch (c.before) {
    case Before::Nothing: break;
    case Before::ListRead: ip.RefreshSwitcherList(); break;
    case Before::Link: frame.SendCommand(ipmatrix::kCmdLink); break;
    case Before::Save: frame.SendCommand(ipmatrix::kCmdSave); break;
    case Before::SaveAs:
      QFile::remove(home.Path() + "Switchers/Copy.swt");  // an earlier case's: its replace question is no part here
      prompts.files.push_back(home.Path() + "Switchers/Copy.swt");
      frame.SendCommand(ipmatrix::kCmdSaveAs);
      break;
    case Before::SecondChoice: choose("Lobby"); break;
    case Before::OtherDeviceShown:
      frame.Panes().ShowDeviceOnCanvas(frame.Panes().SwitcherAt(0), true);
      break;
    case Before::SwitchersMadeAgain: frame.Scan().RecreateIPSwitchers(); break;
    case Before::WindowClosed: EXPECT_TRUE(frame.Window().close()); break;
    }
    FinishChoice(ip);
    for (int i = 0; i < 5; ++i)
      PassAfterFileWork();  // anything left of the choice would run now
    EXPECT_FALSE(ip.ChoiceUnderway());
    CSDevice* chosen = frame.Panes().SwitcherCount() > 2 ? frame.Panes().SwitcherAt(2) : nullptr;
    EXPECT_EQ(chosen ? chosen->m_Edit.m_strName : QString(), QLatin1String(c.loaded));
    CDeviceProject* panel = frame.View() ? frame.View()->GetProject() : nullptr;
    CSDevice* drawn = panel ? panel->GetControllingDevice() : nullptr;
    EXPECT_EQ(chosen && frame.Panes().GetCanvasObject() == chosen && drawn == chosen, c.chosenShown);
    if (c.before == Before::OtherDeviceShown)
      EXPECT_EQ(frame.Panes().GetCanvasObject(), frame.Panes().SwitcherAt(0)) << "the show asked last wins";
    if (chosen && c.before != Before::WindowClosed) {
      // The tree and the combo name the configuration loaded.
      QTreeWidgetItem* root = ip.Tree()->topLevelItem(0);
      ASSERT_TRUE(root && root->childCount() > 0);
      EXPECT_EQ(root->child(0)->text(0), QLatin1String(c.loaded));
      EXPECT_EQ(ip.Combo()->currentText(), QLatin1String(c.loaded));
    }
    EXPECT_TRUE(prompts.boxes.empty());
  }
}

// A window with the IP System pane shown and a small configuration "Hall" in its list.
struct HallToChoose {
  bool Open() {
    if (!CopyPanelTemplates(home) ||
        !WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "n_in" : 2, "n_out" : 2}})"))
      return false;
    frame = std::make_unique<CTestWindow>();
    if (!frame->Create())
      return false;
    frame->m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    frame->Scan().RecreateIPSwitchers();
    RefreshSwitcherListAndWait(*frame->Panes().ControllerView());
    return true;
  }
  TempHome home;
  FakePrompts prompts;
  std::unique_ptr<CTestWindow> frame;
};

// The turns after a choice: its panel, shown with its first paint, and its tree on a pass of the
// loop after the panel's, a few passes at most, so that neither waits for the other.
TEST(FrameIPSystem, AChoicesTreeComesAPassAfterItsPanel) {
  HallToChoose hall;
  ASSERT_TRUE(hall.Open());
  CTestWindow& frame = *hall.frame;
  FakePrompts& prompts = hall.prompts;
  CControllerView& ip = *frame.Panes().ControllerView();
  ip.Combo()->setCurrentIndex(ip.Combo()->findText("Hall"));
  ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
  int panelPass = -1;
  int treePass = -1;
  for (int pass = 1; pass <= 20 && treePass < 0; ++pass) {
    PassAfterFileWork();  // one pass: what a pass posts runs on the next
    if (panelPass < 0 && frame.Panes().GetCanvasObject() &&
        frame.Panes().GetCanvasObject() == frame.Panes().SwitcherAt(2))
      panelPass = pass;
    const QTreeWidgetItem* root = ip.Tree()->topLevelItem(0);
    if (root && root->childCount() > 0 && root->child(0)->text(0) == "Hall")
      treePass = pass;
  }
  ASSERT_GT(panelPass, 0);
  EXPECT_GT(treePass, panelPass) << "the tree waits for a pass after the panel's";
  EXPECT_LE(treePass, panelPass + 5) << "a few passes at most";
  EXPECT_FALSE(ip.ChoiceUnderway());
  EXPECT_TRUE(prompts.boxes.empty());
}

// Choosing a configuration again, as going back and forth between two does, takes the list's
// read of its unchanged file again: the switcher is the one the first choice made, entry by
// entry and bound alike. A file changed in between is read as it is now, and kept so.
TEST(FrameIPSystem, ChoosingAgainTakesTheSameConfigurationAndAChangedFileAsItIsNow) {
  TempHome home;
  FakePrompts prompts;
  ASSERT_TRUE(CopyPanelTemplates(home));
  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "n_in" : 3, "n_out" : 2, "start" : 5,
"inputs" : [{"host" : "10.0.0.9", "id" : 7, "mac" : "00:1A:2B:00:10:02", "name" : "Cam"}, {"mac" : "00:1A:2B:00:10:03", "name" : "Unbound"}],
"outputs" : [{"host" : "10.0.0.8", "id" : 1, "mac" : "00:1A:2B:00:20:02", "name" : "Screen"}],
"videowalls" : [{"first" : 1, "name" : "Wall", "nh" : 2, "nv" : 1}]},
"presets" : [{"name" : "Morning", "number" : 2, "outputs" : "2,1"}]})"));
  ASSERT_TRUE(WriteSwitcherFile(home, "Lobby", R"({"switcher" : {"name" : "Lobby", "n_in" : 1, "n_out" : 1}})"));
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  frame.Scan().RecreateIPSwitchers();
  CControllerView& ip = *frame.Panes().ControllerView();
  RefreshSwitcherListAndWait(ip);
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Transmitters[0].MACAddress = "00:1A:2B:00:10:02";
  engine.Transmitters[0].IPAddress = "127.0.0.30";
  engine.Transmitters[0].Name = "Camera";
  engine.Receivers[0].MACAddress = "00:1A:2B:00:20:02";
  engine.Receivers[0].IPAddress = "127.0.0.20";
  engine.Receivers[0].Name = "Display";
  engine.TransmitterCount = engine.ReceiverCount = 1;
  qxms::FileWorkPool().waitForDone();  // the list's read has ended, not a time
  const int readBefore = frame.Panes().IPSwitcher().FilesReadWhenAsked();
  // Everything the file and the binding give the switcher.
  const auto loaded = [&] {
    QStringList out;
    const CSDevice* sw = frame.Panes().SwitcherAt(2);
    if (!sw)
      return out;
    out << QStringLiteral("%1 %2x%3 from %4 %5").arg(sw->m_Edit.m_strName).arg(sw->m_nInputs).arg(sw->m_nOutputs).arg(sw->m_nStart).arg(sw->m_strSwitcherFile);
    for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
      for (const auto& e : *list)
        out << QStringLiteral("%1 %2 %3 id %4 sysid %5 state %6 record %7")
                   .arg(e->m_strName, e->m_strMAC, e->m_strHost)
                   .arg(e->m_nId)
                   .arg(e->m_nSystemId)
                   .arg(e->m_nState)
                   .arg(e->m_nIndex);
    for (const auto& w : sw->m_VideoWalls)
      out << QStringLiteral("wall %1 %2 %3x%4 #%5").arg(w->m_strName).arg(w->m_nFirstOutput).arg(w->m_nColumns).arg(w->m_nRows).arg(w->m_nNumber);
    for (const auto& p : sw->m_Presets)
      out << QStringLiteral("preset %1 %2 %3 %4,%5").arg(p->m_strName).arg(p->m_nNumber).arg(p->m_strOutputs).arg(p->m_aInput[0]).arg(p->m_aInput[1]);
    return out;
  };

  ChooseConfiguration(ip, "Hall");
  const QStringList first = loaded();
  ASSERT_EQ(first.size(), 8) << first.join("\n").toStdString();
  EXPECT_TRUE(first[1].startsWith("Camera 00:1A:2B:00:10:02 127.0.0.30 id 5 ")) << first[1].toStdString();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ChooseConfiguration(ip, "Lobby");
    ASSERT_EQ(frame.Panes().SwitcherAt(2)->m_Edit.m_strName, "Lobby");
    ChooseConfiguration(ip, "Hall");
    EXPECT_EQ(loaded(), first);
  }
  EXPECT_EQ(frame.Panes().IPSwitcher().FilesReadWhenAsked(), readBefore) << "an unchanged file was read again";

  ASSERT_TRUE(WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall again", "n_in" : 1, "n_out" : 1}})"));
  ChooseConfiguration(ip, "Lobby");
  ChooseConfiguration(ip, "Hall");
  const QStringList changed = loaded();
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed[0], "Hall again 1x1 from 1 Hall.swt");
  EXPECT_EQ(frame.Panes().IPSwitcher().FilesReadWhenAsked(), readBefore + 1);
  // What was read of it now is kept for the choice after.
  ChooseConfiguration(ip, "Lobby");
  ChooseConfiguration(ip, "Hall");
  EXPECT_EQ(loaded(), changed);
  EXPECT_EQ(frame.Panes().IPSwitcher().FilesReadWhenAsked(), readBefore + 1);
  EXPECT_TRUE(prompts.boxes.empty());
}

// Split work that takes each turn's share (a large panel's fitting) leaves a choice's tree room
// in the turn it comes in: the tree, which cannot be split, does not land after a whole share.
TEST(FrameIPSystem, AChoicesTreeHasRoomBesideSplitWork) {
  HallToChoose hall;
  ASSERT_TRUE(hall.Open());
  CTestWindow& frame = *hall.frame;
  CControllerView& ip = *frame.Panes().ControllerView();
  SteppedTurnClock clock;
  // A piece a pass, each until the turn's share is spent, as split work runs.
  double piece = 0;
  bool stop = false;
  std::function<void()> split = [&] {
    piece = clock.TakeTurnDeadline(qxms::kTurnShareMs);
    if (!stop)
      QMetaObject::invokeMethod(&frame.Window(), split, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&frame.Window(), split, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  ip.Combo()->setCurrentIndex(ip.Combo()->findText("Hall"));
  ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
  int treePass = -1;
  double pieceInTreesTurn = -1;
  for (int pass = 1; pass <= 20 && treePass < 0; ++pass) {
    piece = 0;
    PassAfterFileWork();
    const QTreeWidgetItem* root = ip.Tree()->topLevelItem(0);
    if (root && root->childCount() > 0 && root->child(0)->text(0) == "Hall") {
      treePass = pass;
      pieceInTreesTurn = piece;
    }
  }
  stop = true;
  QCoreApplication::processEvents();
  ASSERT_GT(treePass, 0) << "the tree never came";
  EXPECT_LE(treePass, 8) << "the tree waited more passes than it may";
  EXPECT_LT(pieceInTreesTurn, 0.75 * qxms::kTurnShareMs) << "the split work took the turn the tree came in";
}

// What the user presses is what the user sees. A second configuration's panel comes while every
// turn is busy (each holds 10 ms of work that cannot be split): its whole page waits, the page
// before it staying on the canvas. A press on the canvas then waits for the new page to be drawn
// and goes in only once it is on screen, so that the press reaches the page on screen; and that
// page is the panel's whole page.
TEST(FrameIPSystem, APressWhileTheNewPageWaitsGoesInOnlyOnceThatPageIsOnScreen) {
  HallToChoose hall;
  ASSERT_TRUE(WriteSwitcherFile(hall.home, "Lobby", R"({"switcher" : {"name" : "Lobby", "n_in" : 4, "n_out" : 4}})"));
  ASSERT_TRUE(hall.Open());
  CTestWindow& frame = *hall.frame;
  frame.Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.Window()));
  CControllerView& ip = *frame.Panes().ControllerView();
  CChildView& canvas = *frame.View();
  const auto panelOf = [&] {
    CDeviceProject* panel = canvas.GetProject();
    return panel ? panel->GetControllingDevice() : nullptr;
  };
  const auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  const auto shot = [&] { return canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  int before = canvas.WholePagePaints();
  ChooseConfiguration(ip, "Hall");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panelOf() == frame.Panes().SwitcherAt(2) && canvas.WholePagePaints() > before; }, 20000));
  before = canvas.WholePagePaints();
  canvas.m_bBlinkEnabled = 0;  // the marker's blink stays out of the pictures compared
  canvas.m_bBlinkPhase = false;

  // From here every turn is busy; the second configuration is chosen in one of them.
  int busyTurns = 0;
  bool chosen = false, pressed = false, stop = false;
  bool onScreenAtPress = false, heldAtPress = false, taken = false;
  QImage atPress;
  std::function<void()> turn = [&] {
    qxms::NoteTurnWork();
    for (const double until = cpuMs() + 10.0; cpuMs() < until;) {
    }
    ++busyTurns;
    if (!chosen) {
      chosen = true;
      ip.Combo()->setCurrentIndex(ip.Combo()->findText("Lobby"));
      ip.OnToolbarCommand(CControllerView::ID_CHOOSE_CONFIGURATION);
    } else if (!pressed && panelOf() && panelOf() == frame.Panes().SwitcherAt(2) && !canvas.ShowsThePanelsPage()) {
      // The new panel is the canvas's, its page not yet drawn: the page before it is on screen.
      pressed = true;
      const QPoint middle = canvas.viewport()->rect().center();
      QTest::mousePress(canvas.viewport(), Qt::LeftButton, {}, middle);
      QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, {}, middle);
      heldAtPress = canvas.HeldInputCount() == 2;
    } else if (pressed && !taken && canvas.HeldInputCount() == 0) {
      // The press and its release have gone in since the last turn: the page they met.
      taken = true;
      onScreenAtPress = canvas.ShowsThePanelsPage();
      atPress = shot();
    }
    if (!stop)
      QMetaObject::invokeMethod(&frame.Window(), turn, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&frame.Window(), turn, Qt::QueuedConnection);
  const bool reached = QTest::qWaitFor([&] { return pressed && (taken || !heldAtPress); }, 20000);
  stop = true;
  QCoreApplication::processEvents();
  ASSERT_TRUE(pressed) << "the new page was drawn before any press could come: the fixture tests nothing";
  EXPECT_TRUE(heldAtPress) << "the press went in while the page before it was on screen";
  ASSERT_TRUE(reached) << "the press never went in";
  EXPECT_TRUE(onScreenAtPress) << "the press went in while the page before it was on screen";
  canvas.update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.WholePagePaints() > before && canvas.ShowsThePanelsPage(); }, 20000));
  canvas.m_bBlinkPhase = false;
  EXPECT_TRUE(atPress == shot()) << "the page on screen at the press was not the panel's whole page";
  EXPECT_EQ(frame.Panes().SwitcherAt(2)->m_Edit.m_strName, "Lobby");
  EXPECT_TRUE(hall.prompts.boxes.empty());
}
