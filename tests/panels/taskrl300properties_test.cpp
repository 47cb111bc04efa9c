// The RL300 panel on a real CSDevice: its layout for each control mode and the field rules,
// reached the way the user reaches them (list choices, typed text, button clicks).
#include "common/fakeprompts.h"
#include "common/heldfilepool.h"
#include "common/faketransport.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/firmwarefakes.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskrl300properties.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using P = CTaskRL300Properties;

// Keeps the list's own order, so comparing the result with an expected list checks the order of
// the entries as well as their texts.
QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i)
    entries << list->itemText(i);
  return entries;
}

// The group's label texts in order, the group's rows as the user reads them.
QStringList Labels(const CTaskPanelGroup* group) {
  // Looks at each item's direct content and skips what is not a QLabel, so edits, lists and
  // sub-dialogs add nothing and labels inside a sub-dialog are not counted.
  QStringList labels;
  for (int i = 0; i < group->ItemCount(); ++i)
    if (auto* label = qobject_cast<QLabel*>(group->Item(i)->Content()))
      labels << label->text();
  return labels;
}

// Holds one device in two copies, m_Dev as read from the unit and m_Edit as pending, and a host
// that shows it. A test either writes to these copies and calls Show(), or works the controls and
// then looks at m_Edit. The host is declared after the window it is created on, so it is destroyed
// while that window still exists.
class RL300Panel : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 900);
    host.m_pMainFrame = &frame;
    frame.host = &host;
    // A failure here ends SetUp, and googletest then skips the test body, so no test runs with
    // panel still null.
    ASSERT_TRUE(host.Create(&window));
    host.setGeometry(0, 0, 400, 900);
    window.show();
    d.m_nKind = KIND_RL300;
    d.m_Dev.m_strName = "Relays";
    d.m_Dev.m_strMAC = "00:1A:2B:3C:4D:70";
    d.m_Dev.m_strIP = "192.168.001.130";
    d.m_Dev.m_strMask = "255.255.255.000";
    d.m_Dev.m_strGateway = "192.168.001.001";
    d.m_Dev.m_strTcpPort = "23";
    d.m_Dev.m_nDC = P::kControlExtension;
    // The stored mode numbers are 2 for Trigger In/Out on port 1, 1 for RS232 on port 2 and 4 for
    // IR Out on port 3. Later tests count on them: the RS-232 steps need port 2 in RS232, and the
    // baud case needs port 3 outside it.
    d.m_Dev.m_aPortIOType[1] = 2;
    d.m_Dev.m_aPortIOType[2] = 1;
    d.m_Dev.m_aPortIOType[3] = 4;
    d.m_Dev.m_aPortRSTX[1] = 5.0f;
    // Starting with equal copies means nothing is pending, so a difference found later comes from
    // what the test did.
    d.m_Edit = d.m_Dev;
    // The cast is unchecked and relies on SLOT_RL300 holding this panel type. The host must have
    // been created first.
    panel = static_cast<P*>(host.Panel(CDialogProperties::SLOT_RL300));
  }
  // Values written straight into d reach the controls through this call, so a test that changes d
  // by hand has to call it before looking at the panel.
  void Show() { host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d); }
  // Here i counts from 0, while the m_aPort arrays in the settings are used from 1: Port(1) goes
  // with m_aPortIOType[2].
  const P::Port& Port(int i) const { return panel->PortControls(i); }
  QStringList Rows(int i) const { return Labels(Port(i).group); }
  // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the signal is sent
  // by hand after the index is set. An unknown text gives index -1 and fails the assertion, which
  // leaves this helper but not the calling test.
  static void Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  // Judges by the background colour alone, which is how the panel marks a field whose pending
  // value differs from the read one.
  static bool Changed(const CColorEdit* e) { return e->GetBkColor() == FieldColors::kEditedBack; }

  QWidget window;
  FakePropertiesFrame frame;
  CDialogProperties host;
  CSDevice d;
  P* panel = nullptr;
};

// The label texts that stand for rows in the tests below; they must match the panel's wording
// exactly.
const QString PM = "Port Mode:", OSL = "Output Signal Level:", TX = "Multicast Group ID for TX:",
              RX = "Multicast Group ID for RX:", TCP = "TCP Port:", RS = "RS232 Settings:", PC = "Port Configuration:";

// Shows one panel in five settings in a row, so each layout also has to clear away the rows and
// list entries left by the one before it.
TEST_F(RL300Panel, LayoutByControlMode) {
  struct Case {
    int dc, pc, mode1;
    QString shown;
    bool controlTcp;
    QStringList rows[3];
    QStringList modes[3];
    QStringList configurations;
  };
  // The full mode lists, offered under Open API and Control Extension. Varnak Control leaves just
  // "Dynamic" on each port, and AV over IP Controller narrows ports 1 and 2 to the entries given
  // in its cases.
  const QStringList port1{"Trigger In/Out", "IR Sensor In", "IR Out", "Serial IR In"};
  const QStringList port23{"RS232", "Trigger In/Out", "IR Out"};
  const Case cases[] = {
      {1, 1, 2, "Varnak Control", false,
       {{PM, OSL}, {PM, OSL}, {PC, PM, OSL}},
       {{"Dynamic"}, {"Dynamic"}, {"Dynamic"}}, {"Varnak Control"}},
      {3, 5, 5, "AV over IP Controller", false,
       {{PM, OSL}, {PM, OSL, RS}, {PC, PM, OSL, TCP}},
       {{"IR Sensor In", "Serial IR In"}, {"RS232"}, {"Dynamic"}}, {"Varnak Control", "Open API"}},
      {3, 1, 5, "AV over IP Controller", false,
       {{PM, OSL}, {PM, OSL, RS}, {PC, PM, OSL}},
       {{"IR Sensor In", "Serial IR In"}, {"RS232"}, {"Dynamic"}}, {"Varnak Control", "Open API"}},
      {4, 1, 2, "Open API", true,
       {{PM, OSL, TCP}, {PM, OSL, TCP}, {PC, PM, OSL, TCP}}, {port1, port23, port23}, {"Open API"}},
      // Port 2 in RS232 keeps its settings where they were; port 3 in IR Out only receives.
      {2, 1, 2, "Control Extension", false,
       {{PM, OSL, TX, RX}, {PM, OSL, RS, TX, RX}, {PC, PM, OSL, RX}}, {port1, port23, port23}, {"Extention"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dc);
    // Both copies get the same values, so the case is what the unit reports and not an edit. That
    // is why the update button is expected to stay disabled below.
    d.m_Dev.m_nDC = d.m_Edit.m_nDC = c.dc;
    d.m_Dev.m_nPC = d.m_Edit.m_nPC = c.pc;
    d.m_Dev.m_aPortIOType[1] = d.m_Edit.m_aPortIOType[1] = c.mode1;
    Show();
    EXPECT_EQ(panel->ControlModeList()->currentText(), c.shown);
    EXPECT_EQ(panel->HasControlTcpPort(), c.controlTcp);
    for (int i = 0; i < 3; ++i) {
      // Items added come last, so the order of the later rows follows the modes shown before.
      QStringList rows = Rows(i), expected = c.rows[i];
      // Sorting sets the order aside but still catches a missing, extra or doubled row. The mode
      // entries below are compared unsorted, as their order matters.
      rows.sort();
      expected.sort();
      EXPECT_EQ(rows, expected) << "port " << i + 1;
      EXPECT_EQ(Entries(Port(i).mode), c.modes[i]) << "port " << i + 1;
    }
    EXPECT_EQ(Entries(panel->Port3ConfigurationList()), c.configurations);
    EXPECT_FALSE(UpdateEnabled());
  }
  // Mode 3 selects port 1's mode by its entry; the selected mode 5 is the second.
  EXPECT_EQ(Port(0).mode->currentIndex(), 0);  // the last case: Trigger In/Out
}

// Follows the group id rows through mode changes: IR Out drops the TX row and keeps RX, the two
// input modes do the reverse, and Trigger In/Out has both.
TEST_F(RL300Panel, PortGroupIdsFollowTheirModes) {
  Show();
  const struct {
    const char* mode;
    bool tx, rx;
  } cases[] = {{"IR Out", false, true}, {"IR Sensor In", true, false}, {"Serial IR In", true, false},
               {"Trigger In/Out", true, true}};
  for (const auto& c : cases) {
    Choose(Port(0).mode, c.mode);
    // The item pointer has to be null whenever its row is gone, since it serves as the sign that
    // the row exists.
    EXPECT_EQ(Port(0).txItem != nullptr, c.tx) << c.mode;
    EXPECT_EQ(Port(0).rxItem != nullptr, c.rx) << c.mode;
    EXPECT_EQ(Rows(0).contains(TX), c.tx) << c.mode;
  }
  EXPECT_EQ(d.m_Edit.m_aPortIOType[1], 2);

  Choose(Port(1).mode, "IR Out");
  EXPECT_EQ(Rows(1), (QStringList{PM, OSL, RX}));
  // Leaving RS232 takes the sub-dialog out of the group and clears its link to the item, but the
  // dialog itself lives on and is put back by the next choice.
  EXPECT_EQ(Port(1).rs232->TaskPanelItem(), nullptr);
  Choose(Port(1).mode, "RS232");
  // Order is checked here: TX returns above the RX row that stayed, while the RS-232 row is added
  // at the end.
  EXPECT_EQ(Rows(1), (QStringList{PM, OSL, TX, RX, RS}));
  EXPECT_EQ(Port(1).rs232->TaskPanelItem(), Port(1).rsItem);
  // This needs port 1 back at its read mode too, which the loop above ensures by ending on Trigger
  // In/Out.
  EXPECT_TRUE(UpdateEnabled() == false);  // back at the read mode
}

TEST_F(RL300Panel, OpenApiTakesTheTcpPortsAndThePortConfiguration) {
  Show();
  Choose(panel->ControlModeList(), "Open API");
  EXPECT_EQ(d.m_Edit.m_nDC, P::kOpenAPI);
  EXPECT_TRUE(panel->HasControlTcpPort());
  for (int i = 0; i < 3; ++i) {
    // Open API replaces the group id and RS-232 rows with a TCP port row on all three ports.
    EXPECT_FALSE(Rows(i).contains(TX) || Rows(i).contains(RX) || Rows(i).contains(RS)) << i;
    EXPECT_TRUE(Rows(i).contains(TCP)) << i;
    EXPECT_EQ(Port(i).tcpPort->text(), "4580");
  }
  EXPECT_TRUE(UpdateEnabled());
  EXPECT_EQ(frame.toggles[1], 1);

  // The lone "Open API" entry means configuration 5, which "AV over IP Controller" shows again.
  Choose(panel->Port3ConfigurationList(), "Open API");
  EXPECT_EQ(d.m_Edit.m_nPC, 5);
  Choose(panel->ControlModeList(), "AV over IP Controller");
  EXPECT_EQ(panel->Port3ConfigurationList()->currentText(), "Open API");
  // Under AV over IP Controller port 3 has this row with configuration 5 but not with
  // configuration 1, so its presence shows that the choice made under Open API was carried over.
  EXPECT_TRUE(Rows(2).contains(TCP));
}

// The steps share one device and build on each other, so moving one can change what a later one
// starts from.
TEST_F(RL300Panel, FieldRules) {
  Show();
  // Levels: clamped and written back; the buttons move the trackbar.
  CLevelTaskPanelDlg* level = Port(0).level;
  EXPECT_EQ(level->LevelEdit()->text(), "5");
  // Typing 9 is cut to 7 at once: the field is rewritten, the pending level becomes 7 and the
  // trackbar follows. The read level is 5, so the field is marked as changed.
  level->LevelEdit()->setText("9");
  EXPECT_EQ(level->LevelEdit()->text(), "7");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 7.0f);
  EXPECT_EQ(level->Slider()->value(), 7);
  EXPECT_TRUE(Changed(level->LevelEdit()));
  auto* one = static_cast<QPushButton*>(level->GetDlgItem(2903));
  EXPECT_EQ(one->text(), "1");
  one->click();
  EXPECT_EQ(level->Slider()->value(), level->Slider()->minimum());
  EXPECT_EQ(level->LevelEdit()->text(), "1");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 1.0f);
  level->LevelEdit()->setText("x");  // no number: nothing
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 1.0f);
  static_cast<QPushButton*>(level->GetDlgItem(2904))->click();
  level->LevelEdit()->setText("5");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 5.0f);
  // Typing the read value again clears the mark, because it depends on the comparison with the
  // unit's value and not on the field having been touched.
  EXPECT_FALSE(Changed(level->LevelEdit()));

  // Port: four digits stored, the typed text kept.
  panel->FieldEdit(CTaskDevicePanel::FIELD_PORT)->setText("23");
  EXPECT_EQ(d.m_Edit.m_strTcpPort, "0023");
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_PORT)->text(), "23");
  // TCP ports above 65535 are none: typed, the text waits and the pending port is kept; left,
  // the unit's port comes back.
  const int pendingPort = d.m_Edit.m_aPortTcpPort[1];
  // Control Extension shows no TCP port row for port 1, yet the edit exists and its rules still
  // apply.
  Port(0).tcpPort->setText("99999");
  EXPECT_EQ(Port(0).tcpPort->text(), "99999");
  EXPECT_EQ(d.m_Edit.m_aPortTcpPort[1], pendingPort);
  // Called directly in place of a real loss of focus. It takes the port counted from 0, so 0
  // restores m_aPortTcpPort[1].
  panel->OnPortTcpPortKillFocus(0);
  EXPECT_EQ(Port(0).tcpPort->text(), QString::number(d.m_Dev.m_aPortTcpPort[1]));
  EXPECT_EQ(d.m_Edit.m_aPortTcpPort[1], d.m_Dev.m_aPortTcpPort[1]);

  // RS-232 of port 2 (in RS232 mode).
  CRS232TaskPanelDlg* rs = Port(1).rs232;
  Choose(rs->List(1544), "7 bits");
  EXPECT_EQ(d.m_Edit.m_aPortDataBits[2], 7);
  Choose(rs->List(1543), "9600");
  EXPECT_EQ(d.m_Edit.m_aPortBaud[2], 9600);
  // Data bits and baud are stored as the number shown, but parity and stop bits as codes: EVEN
  // becomes 2 and 1.5 becomes 1.
  Choose(rs->List(1545), "EVEN");
  Choose(rs->List(1546), "1.5");
  EXPECT_EQ(d.m_Edit.m_aPortParity[2], 2);
  EXPECT_EQ(d.m_Edit.m_aPortStopBits[2], 1);
  d.m_Edit.m_aPortBaud[2] = 2400;
  Show();
  EXPECT_EQ(rs->List(1543)->currentText(), "9600");  // no entry: as it was
  EXPECT_EQ(rs->List(1544)->currentText(), "7 bits");

  // Group ids: a number is taken; cleared, it waits as typed; left so, the unit's id is back.
  Port(1).rxGroup->setText("12");
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[2], 12);
  Port(1).rxGroup->setText("");
  EXPECT_EQ(Port(1).rxGroup->text(), "");
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[2], 12);
  Port(1).rxGroup->setText("3");
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[2], 3);
  // Cleared a second time, now followed by leaving the field: the pending 3 is dropped for the
  // unit's id, whereas clearing alone kept the 12.
  Port(1).rxGroup->setText("");
  panel->OnRxGroupIdKillFocus(1);
  EXPECT_EQ(Port(1).rxGroup->text(), QString::number(d.m_Dev.m_aPortGroupB[2]));
  EXPECT_EQ(d.m_Edit.m_aPortGroupB[2], d.m_Dev.m_aPortGroupB[2]);

  // The DHCP box shows the pending mode and takes no clicks.
  d.m_Edit.m_nND = 1;
  Show();
  EXPECT_TRUE(panel->DhcpCheck()->isChecked());
  EXPECT_FALSE(panel->DhcpCheck()->isEnabled());
}

// A difference counts only where the control mode uses the setting. Port 3's baud, for instance,
// is ignored while that port is in IR Out, but port 2's counts in RS232.
TEST_F(RL300Panel, IsModifiedByControlMode) {
  struct Case {
    int dc;
    const char* what;
    void (*change)(ControllerSettings&);
    bool modified;
  };
  const Case cases[] = {
      {1, "port 1 mode", [](ControllerSettings& e) { e.m_aPortIOType[1] = 3; }, false},
      {1, "level", [](ControllerSettings& e) { e.m_aPortRSTX[3] = 2; }, true},
      {1, "DHCP", [](ControllerSettings& e) { e.m_nND = 1; }, true},
      {3, "port 1 mode", [](ControllerSettings& e) { e.m_aPortIOType[1] = 5; }, true},
      {3, "port 2 parity", [](ControllerSettings& e) { e.m_aPortParity[2] = 1; }, true},
      {3, "port 3 parity", [](ControllerSettings& e) { e.m_aPortParity[3] = 1; }, false},
      {3, "port 3 TCP port under configuration 1", [](ControllerSettings& e) { e.m_aPortTcpPort[3] = 1; }, false},
      {3, "port 3 TCP port under Open API",
       [](ControllerSettings& e) { e.m_nPC = 5, e.m_aPortTcpPort[3] = 1; }, true},
      {4, "control TCP port", [](ControllerSettings& e) { e.m_nGlobalTcpPort = 1; }, true},
      {4, "port 2 TCP port", [](ControllerSettings& e) { e.m_aPortTcpPort[2] = 1; }, true},
      {4, "port 1 group id", [](ControllerSettings& e) { e.m_aPortGroupA[1] = 9; }, false},
      {2, "port 3 receive group id", [](ControllerSettings& e) { e.m_aPortGroupB[3] = 9; }, true},
      {2, "port 2 baud in RS232", [](ControllerSettings& e) { e.m_aPortBaud[2] = 9600; }, true},
      {2, "port 3 baud in IR Out", [](ControllerSettings& e) { e.m_aPortBaud[3] = 9600; }, false},
      {2, "port 1 TCP port", [](ControllerSettings& e) { e.m_aPortTcpPort[1] = 1; }, false},
  };
  for (const Case& c : cases) {
    d.m_Dev.m_nDC = c.dc;
    // Copying again discards the previous case's change, so each case is judged on its own.
    d.m_Edit = d.m_Dev;
    c.change(d.m_Edit);
    Show();
    EXPECT_EQ(panel->IsModified(), c.modified) << c.dc << " " << c.what;
    EXPECT_EQ(UpdateEnabled(), c.modified) << c.dc << " " << c.what;
  }
}

// The unit in its bootloader takes nothing; what the user set stays theirs and shows, the rest
// shows what the unit has.
TEST_F(RL300Panel, BootloaderModeShowsTheReadValues) {
  FakeControllerTransport transport;
  // The transport is local while d belongs to the fixture and outlives it, so the controller and
  // this pointer are both cleared at the end of the test.
  d.m_pTransport = &transport;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.m_nMode = 1;
  d.m_Edit.m_strIP = "10.0.0.9";
  d.m_Edit.m_aPortRSTX[1] = 2;
  Show();
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_IP)->text(), "10.0.0.9");
  EXPECT_EQ(d.m_Edit.m_strIP, "10.0.0.9");
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_MASK)->text(), "255.255.255.000");
  EXPECT_EQ(Port(0).level->LevelEdit()->text(), "2");
  EXPECT_EQ(d.m_Edit.m_aPortRSTX[1], 2.0f);
  EXPECT_TRUE(Port(0).level->LevelEdit()->isReadOnly());
  EXPECT_TRUE(Port(1).rxGroup->isReadOnly());
  // Choose really moves the list to the new entry, so the panel itself has to put the selection
  // back as well as leave the pending mode alone.
  Choose(panel->ControlModeList(), "Open API");
  EXPECT_EQ(panel->ControlModeList()->currentText(), "Control Extension");
  EXPECT_EQ(d.m_Edit.m_nDC, P::kControlExtension);
  Choose(Port(1).rs232->List(1544), "7 bits");
  EXPECT_EQ(Port(1).rs232->List(1544)->currentText(), "8 bits");
  EXPECT_EQ(d.m_Edit.m_aPortDataBits[2], 8);
  // The address and level still differ from the read values, but the button stays off because a
  // unit in its bootloader takes no settings.
  EXPECT_FALSE(UpdateEnabled());
  d.m_pController.reset();
  d.m_pTransport = nullptr;
}

TEST_F(RL300Panel, AFirmwareFileChosenShowsItsTexts) {
  QTemporaryDir dir;
  const QString path = dir.filePath("rl300.qxf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = QxfBytes("QX-RL300", 40, TestImage(40), "2.01", "2026-12-01");
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Closing writes out the buffered bytes, so the whole file is on disk before the panel reads it.
  file.close();
  FakePrompts prompts;
  prompts.files.push_back(path);
  Show();
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(2907))->click();
  FinishFileWork();  // the file is read beside the window
  Show();  // as the main window shows the device again
  // Must stop the test on failure, as the next lines index the first chooser.
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-RL300 Firmware");
  EXPECT_TRUE(prompts.choosers[0].filter.contains("*.qxf"));
  EXPECT_EQ(panel->FilePathEdit()->text(), path);
  EXPECT_EQ(panel->FileVersionEdit()->text(), "2.01");
  EXPECT_EQ(panel->FileDateEdit()->text(), "2026-12-01");
  EXPECT_EQ(panel->FileDeviceEdit()->text(), "QX-RL300");
  // A cancelled choice must leave the earlier file in place.
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(2907))->click();  // cancelled
  EXPECT_EQ(panel->FilePathEdit()->text(), path);
}

}  // namespace
