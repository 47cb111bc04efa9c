// What the user sets on a unit's panel is the user's value in the device model: every read the
// program makes of the unit writes only what the unit has, so each value typed or chosen still
// shows, counts as unsent, and Yes at Exit puts it on the simulated unit (its state file says
// what it holds). A table of every field and control the user can set, per model over USB:
// HC4100, RL300 in each of its four control modes (a level by its edit, its slider and its
// buttons), Vel8x8R and Tar8x8; the LU8x8E reached by its address as a scan lists it. Then a
// receiver and a transmitter of a sim_iptv site (the NV540 units have a table of their own,
// nv540values_endtoend_test.cpp).
// Not rows, and why: the HC4100's Main RS232 Mode and the Tar8x8's Port are shown only (no
// command carries them to the unit); the DHCP boxes are the unit's, shown; the HC4100's Set Time,
// the Vel8x8R's inputs, outputs, relays and names and the Tar8x8's input modes and names go to
// the unit when chosen, so nothing is left unsent for a read to write over; the LU8x8E's input
// modes are kept in the device and sent nowhere. A list with one entry in a mode (the RL300's
// port 3 configuration outside AV over IP, its port modes "Dynamic" and port 2's "RS232" under
// AV over IP) offers no choice.
// (Each case starts its simulator and runs the window under the sanitizers, and reads the unit
// six times over its link: 6-15 s a case. The network restarts and their waits, and the wait
// before a receiver's reboot, are stepped by the test.)
#include "app/docking/dockingpanes.h"
#include "app/panes/propertiesview.h"
#include "app/unsent/sendbeforedrop.h"
#include "common/paneloverusb.h"
#include "common/probetimings.h"
#include "common/questionanswers.h"
#include "common/scanframe.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/matrixpaneldlg.h"
#include "panels/taskexpansionmatrix.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskrl300properties.h"
#include "panels/taskvel8x8rproperties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using F = CTaskDevicePanel::Field;
using H = CDialogProperties;
using E = CTaskExpansionMatrixPanel::Expansion;

// The field clicked into, typed over, and left with Tab.
void Type(QLineEdit* field, const QString& text) {
  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(field, text);
  QTest::keyClick(field, Qt::Key_Tab);
}

void Choose(QComboBox* list, int entry) {
  list->setCurrentIndex(entry);
  emit list->activated(entry);
}

// What the control shows: an edit's text, a list's chosen entry.
QString ShownBy(QWidget* control) {
  if (auto* list = qobject_cast<QComboBox*>(control))
    return list->currentText();
  return static_cast<QLineEdit*>(control)->text();
}

template <F field>
QWidget* FieldOf(CTaskDevicePanel* panel) {
  return panel->FieldEdit(field);
}

CTaskRL300Properties* RL300(CTaskDevicePanel* panel) { return dynamic_cast<CTaskRL300Properties*>(panel); }
const CTaskRL300Properties::Port& PortOf(CTaskDevicePanel* panel, int port) {
  return RL300(panel)->PortControls(port - 1);
}
template <int port>
QWidget* PortLevel(CTaskDevicePanel* panel) {
  return PortOf(panel, port).level->LevelEdit();
}
template <int port>
QWidget* PortSlider(CTaskDevicePanel* panel) {
  return PortOf(panel, port).level->Slider();
}
// A level's Minimum (2903) or Maximum (2904) button.
template <int port, int button>
QWidget* PortLevelButton(CTaskDevicePanel* panel) {
  return PortOf(panel, port).level->GetDlgItem(button);
}
template <int port>
QWidget* PortTcp(CTaskDevicePanel* panel) {
  return PortOf(panel, port).tcpPort;
}
template <int port>
QWidget* PortTxGroup(CTaskDevicePanel* panel) {
  return PortOf(panel, port).txGroup;
}
template <int port>
QWidget* PortRxGroup(CTaskDevicePanel* panel) {
  return PortOf(panel, port).rxGroup;
}
template <int port>
QWidget* PortMode(CTaskDevicePanel* panel) {
  return PortOf(panel, port).mode;
}
// The port's RS-232 list: 1543 baud rate, 1544 data length, 1545 parity, 1546 stop bits.
template <int port, int list>
QWidget* PortSerial(CTaskDevicePanel* panel) {
  return PortOf(panel, port).rs232->List(list);
}
QWidget* ControlMode(CTaskDevicePanel* panel) { return RL300(panel)->ControlModeList(); }
QWidget* ControlTcp(CTaskDevicePanel* panel) { return RL300(panel)->ControlTcpPortEdit(); }
QWidget* Port3Configuration(CTaskDevicePanel* panel) { return RL300(panel)->Port3ConfigurationList(); }
template <E e>
QWidget* Expansion(CTaskDevicePanel* panel) {
  return static_cast<CTaskExpansionMatrixPanel*>(panel)->ExpansionEdit(e);
}
// The Vel8x8R's control type and source, on CAT5e/6 Output 3: chosen, they wait for Set New
// (or Yes).
template <int list>
QWidget* Cat5Output3(CTaskDevicePanel* panel) {
  using C = CQX8x8RControlTaskPanelDlg;
  C* control = static_cast<CTaskVel8x8RProperties*>(panel)->ControlDialog();
  if (control->List(C::IDC_GROUP)->currentIndex() != 3 || control->List(C::IDC_NUMBER)->currentIndex() != 2) {
    Choose(control->List(C::IDC_GROUP), 3);
    Choose(control->List(C::IDC_NUMBER), 2);
  }
  return control->List(list);
}

// How a row's control is set: an edit typed into or a list's entry chosen; a slider moved a
// step towards the value; a button pressed.
enum class How { Set, Slide, Press };

// One thing the user can set on a panel.
struct Row {
  QWidget* (*control)(CTaskDevicePanel*);
  const char* value;  // typed, the entry chosen, or what shows after a slide or a press
  const char* key;    // where the simulator's state holds it ("ports.1.rs_tx": a port's entry)
  const char* held;   // what the state holds then
  bool (*same)(const QString&, const QString&);
  How how = How::Set;
  QWidget* (*shows)(CTaskDevicePanel*) = nullptr;  // where the value shows, when not in the control
};

// The identity and network fields of every device panel but the Tar8x8's.
const Row kNetwork[] = {
    {FieldOf<F::FIELD_NAME>, "Stage", "name", "Stage", IsSameString},
    {FieldOf<F::FIELD_MAC>, "00:1A:2B:3C:4D:77", "mac", "00:1A:2B:3C:4D:77", IsSameMACAddress},
    {FieldOf<F::FIELD_IP>, "192.168.1.150", "ip", "192.168.1.150", IsSameIPAddress},
    {FieldOf<F::FIELD_MASK>, "255.255.0.0", "mask", "255.255.0.0", IsSameIPAddress},
    {FieldOf<F::FIELD_GATEWAY>, "192.168.1.254", "gateway", "192.168.1.254", IsSameIPAddress},
    {FieldOf<F::FIELD_PORT>, "8023", "tcp_port", "8023", IsSameNumber},
};

// The RL300 in the unit's own control mode (Control Extension): each port's mode, level, group
// ids and the serial settings of the ports in RS-232 mode. Port 2's level is moved a step down
// its slider (the unit's 5).
const Row kRL300[] = {
    {PortLevel<1>, "3", "ports.1.rs_tx", "3", IsSameNumber},
    {PortMode<1>, "Trigger In/Out", "ports.1.io_type", "2", IsSameNumber},
    {PortTxGroup<1>, "11", "ports.1.group_a", "11", IsSameNumber},
    {PortRxGroup<1>, "12", "ports.1.group_b", "12", IsSameNumber},
    {PortSlider<2>, "4", "ports.2.rs_tx", "4", IsSameNumber, How::Slide, PortLevel<2>},
    {PortTxGroup<2>, "21", "ports.2.group_a", "21", IsSameNumber},
    {PortRxGroup<2>, "22", "ports.2.group_b", "22", IsSameNumber},
    {PortSerial<2, 1543>, "19200", "ports.2.baud_rate", "19200", IsSameNumber},
    {PortSerial<2, 1544>, "7 bits", "ports.2.data_bits", "7", IsSameNumber},
    {PortSerial<2, 1545>, "EVEN", "ports.2.parity", "2", IsSameNumber},
    {PortSerial<2, 1546>, "2", "ports.2.stop_bits", "2", IsSameNumber},
    {PortMode<3>, "RS232", "ports.3.io_type", "1", IsSameNumber},
    {PortTxGroup<3>, "31", "ports.3.group_a", "31", IsSameNumber},
    {PortRxGroup<3>, "32", "ports.3.group_b", "32", IsSameNumber},
    {PortSerial<3, 1543>, "4800", "ports.3.baud_rate", "4800", IsSameNumber},
    {PortSerial<3, 1544>, "7 bits", "ports.3.data_bits", "7", IsSameNumber},
    {PortSerial<3, 1545>, "ODD", "ports.3.parity", "1", IsSameNumber},
    {PortSerial<3, 1546>, "2", "ports.3.stop_bits", "2", IsSameNumber},
    {PortLevel<3>, "2", "ports.3.rs_tx", "2", IsSameNumber},
};
// Open API chosen: the control TCP port and each port's TCP port show. Port 2's level at its
// Maximum button.
const Row kRL300OpenApi[] = {
    {ControlMode, "Open API", "dc", "4", IsSameNumber},
    {ControlTcp, "6000", "ports.0.tcp_port", "6000", IsSameNumber},
    {PortTcp<1>, "6001", "ports.1.tcp_port", "6001", IsSameNumber},
    {PortTcp<2>, "6002", "ports.2.tcp_port", "6002", IsSameNumber},
    {PortTcp<3>, "6003", "ports.3.tcp_port", "6003", IsSameNumber},
    {PortMode<1>, "IR Sensor In", "ports.1.io_type", "3", IsSameNumber},
    {PortMode<2>, "IR Out", "ports.2.io_type", "4", IsSameNumber},
    {PortMode<3>, "RS232", "ports.3.io_type", "1", IsSameNumber},
    {PortLevelButton<2, 2904>, "7", "ports.2.rs_tx", "7", IsSameNumber, How::Press, PortLevel<2>},
};
// AV over IP chosen: port 3's configuration, and under Open API its TCP port; port 1's input
// and port 2's serial settings; port 1's level at its Minimum button.
const Row kRL300AVoverIP[] = {
    {ControlMode, "AV over IP Controller", "dc", "3", IsSameNumber},
    {Port3Configuration, "Open API", "pc", "5", IsSameNumber},
    {PortTcp<3>, "7003", "ports.3.tcp_port", "7003", IsSameNumber},
    {PortMode<1>, "Serial IR In", "ports.1.io_type", "5", IsSameNumber},
    {PortSerial<2, 1543>, "38400", "ports.2.baud_rate", "38400", IsSameNumber},
    {PortSerial<2, 1544>, "7 bits", "ports.2.data_bits", "7", IsSameNumber},
    {PortSerial<2, 1545>, "ODD", "ports.2.parity", "1", IsSameNumber},
    {PortSerial<2, 1546>, "1.5", "ports.2.stop_bits", "1", IsSameNumber},
    {PortLevelButton<1, 2903>, "1", "ports.1.rs_tx", "1", IsSameNumber, How::Press, PortLevel<1>},
};
// Varnak Control chosen: only the ports' levels show.
const Row kRL300Varnak[] = {
    {ControlMode, "Varnak Control", "dc", "1", IsSameNumber},
    {PortLevel<1>, "2", "ports.1.rs_tx", "2", IsSameNumber},
    {PortLevel<2>, "3", "ports.2.rs_tx", "3", IsSameNumber},
    {PortLevel<3>, "4", "ports.3.rs_tx", "4", IsSameNumber},
};
// Control Extension chosen on a unit in Open API (the simulator starts so): the modes and
// group ids it shows.
const Row kRL300Extension[] = {
    {ControlMode, "Control Extension", "dc", "2", IsSameNumber},
    {PortMode<1>, "Trigger In/Out", "ports.1.io_type", "2", IsSameNumber},
    {PortTxGroup<1>, "13", "ports.1.group_a", "13", IsSameNumber},
    {PortRxGroup<1>, "14", "ports.1.group_b", "14", IsSameNumber},
    {PortMode<2>, "Trigger In/Out", "ports.2.io_type", "2", IsSameNumber},
    {PortTxGroup<2>, "23", "ports.2.group_a", "23", IsSameNumber},
    {PortRxGroup<2>, "24", "ports.2.group_b", "24", IsSameNumber},
    {PortMode<3>, "IR Out", "ports.3.io_type", "4", IsSameNumber},
    {PortRxGroup<3>, "34", "ports.3.group_b", "34", IsSameNumber},
};

const Row kVel8x8R[] = {
    {Cat5Output3<CQX8x8RControlTaskPanelDlg::IDC_TYPE>, "RS232", "outputs.2.c5type", "RS232", IsSameString},
    {Cat5Output3<CQX8x8RControlTaskPanelDlg::IDC_VALUE>, "HDMI Input 4", "outputs.2.c5src", "HDMI Input[04]",
     IsSameString},
};

// The Tar8x8's Port field only shows a port: the unit's commands neither read nor write one.
const Row kTar8x8[] = {
    {FieldOf<F::FIELD_NAME>, "Stage", "name", "Stage", IsSameString},
    {FieldOf<F::FIELD_MAC>, "00:1A:2B:3C:4D:77", "mac", "00:1A:2B:3C:4D:77", IsSameMACAddress},
    {FieldOf<F::FIELD_IP>, "192.168.1.150", "ip", "192.168.1.150", IsSameIPAddress},
    {FieldOf<F::FIELD_MASK>, "255.255.0.0", "mask", "255.255.0.0", IsSameIPAddress},
    {FieldOf<F::FIELD_GATEWAY>, "192.168.1.254", "gateway", "192.168.1.254", IsSameIPAddress},
    {Expansion<E::EXP_INPUTS>, "12", "exp_inputs", "12", IsSameNumber},
    {Expansion<E::EXP_OUTPUTS>, "16", "exp_outputs", "16", IsSameNumber},
    {Expansion<E::EXP_UNIT>, "2", "exp_mode", "2", IsSameNumber},
    {Expansion<E::EXP_SYSTEM_ADDRESS>, "5", "system_id", "5", IsSameNumber},
};

struct Model {
  const char* name;
  const char* profile;
  int kind;
  int slot;
  bool network;  // the rows of kNetwork first
  const Row* rows;
  size_t count;
  const char* extra = nullptr;  // one more simulator argument
  int startMode = 0;            // the control mode the simulated RL300 starts in; 0 its profile's
};

void PrintTo(const Model& model, std::ostream* os) { *os << model.name; }

// Where the row's value shows.
QWidget* ShowingOf(const Row& row, CTaskDevicePanel* panel) { return (row.shows ? row.shows : row.control)(panel); }

// Whether the control shows the row's value: a list its entry, an edit as its field reads it.
bool Shows(const Row& row, QWidget* control) {
  const QString value = QString::fromLatin1(row.value);
  if (auto* list = qobject_cast<QComboBox*>(control))
    return list->currentText() == value;
  return row.control == FieldOf<F::FIELD_NAME> ? ShownBy(control) == value
                                               : row.same(ShownBy(control), value);
}

// The value at a dotted path of the state; a number segment indexes an array.
Json::Value HeldAt(const Json::Value& root, const char* key) {
  Json::Value v = root;
  for (const QString& part : QString::fromLatin1(key).split(QLatin1Char('.'))) {
    bool number = false;
    const int index = part.toInt(&number);
    v = number ? (v.isArray() ? v[static_cast<Json::ArrayIndex>(index)] : Json::Value()) : v[part.toStdString()];
  }
  return v;
}

// The row's control set as the user sets it.
void SetRow(const Row& row, CTaskDevicePanel* panel) {
  QWidget* control = row.control(panel);
  ASSERT_NE(control, nullptr) << row.key;
  ASSERT_TRUE(control->isEnabled()) << row.key;
  if (row.how == How::Slide) {
    // One step, as an arrow key moves it; the panel takes the move on a later turn.
    auto* slider = static_cast<QSlider*>(control);
    const int to = QString::fromLatin1(row.value).toInt();
    ASSERT_EQ(std::abs(slider->value() - to), 1) << row.key;
    slider->triggerAction(to < slider->value() ? QAbstractSlider::SliderSingleStepSub
                                               : QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
  } else if (row.how == How::Press) {
    ASSERT_NE(ShownBy(ShowingOf(row, panel)), QString::fromLatin1(row.value))
        << row.key << ": a press that changes nothing";
    static_cast<QAbstractButton*>(control)->click();
  } else if (auto* list = qobject_cast<QComboBox*>(control)) {
    const int entry = list->findText(QString::fromLatin1(row.value));
    ASSERT_GE(entry, 0) << row.key << ": no entry " << row.value;
    ASSERT_NE(list->currentIndex(), entry) << row.key << ": a choice that changes nothing";
    Choose(list, entry);
  } else {
    Type(static_cast<QLineEdit*>(control), QString::fromLatin1(row.value));
  }
}

// Every row's value shows, an edit's in the colour of a value the unit does not have.
void CheckRows(const std::vector<Row>& rows, CTaskDevicePanel* panel, const char* path) {
  for (const Row& row : rows) {
    QWidget* control = ShowingOf(row, panel);
    EXPECT_TRUE(Shows(row, control)) << path << ": " << row.key << " shows " << ShownBy(control).toStdString();
    if (auto* edit = qobject_cast<CColorEdit*>(control))
      EXPECT_EQ(edit->GetTextColor(), FieldColors::kEditedText) << path << ": " << row.key;
  }
}

// What the state holds at each row's key is the row's value.
void ExpectHeld(const std::vector<Row>& rows, const Json::Value& held) {
  for (const Row& row : rows) {
    const Json::Value v = HeldAt(held, row.key);
    const QString text = v.isString() ? QString::fromStdString(v.asString()) : QString::number(v.asInt());
    EXPECT_TRUE(row.same(text, QString::fromLatin1(row.held))) << row.key << ": the unit holds " << text.toStdString();
  }
}

template <size_t n>
Model Of(const char* name, const char* profile, int kind, int slot, bool network, const Row (&rows)[n],
         const char* extra = nullptr) {
  return {name, profile, kind, slot, network, rows, n, extra};
}
Model StartedIn(Model model, int mode) {
  model.startMode = mode;
  return model;
}
Model Of(const char* name, const char* profile, int kind, int slot) {
  return {name, profile, kind, slot, true, nullptr, 0, nullptr};
}


class UnitValues : public PanelOverUsb<ScanFrame>, public ::testing::WithParamInterface<Model> {
protected:
  UnitValues() : PanelOverUsb(GetParam().profile, GetParam().kind, GetParam().slot, true) {
    state = home.Path() + "state.json";
    m_extraArgs = {"--state", state};
    if (GetParam().extra)
      m_extraArgs << GetParam().extra;
    if (GetParam().startMode) {
      // The model's profile, in another control mode.
      Json::Value profile;
      EXPECT_TRUE(LoadJsonFile(FixturePath("/sim/controller/profiles/") + m_profile + ".json", profile));
      profile["settings"]["dc"] = GetParam().startMode;
      m_profile = home.Path() + m_profile + ".json";
      EXPECT_TRUE(SaveJsonFile(m_profile, profile));
    }
    // The wait of a network restart (a modal countdown of seconds) is stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame.IPEngine().WaitDialog)
        frame.IPEngine().OnWaitTimer();
    });
    countdown.start();
  }
  // The window's timers run; the device's link steps (a restart's wait) are stepped here too, so
  // the restart after the network settings comes in ticks, not in its seconds.
  bool WaitUntil(const std::function<bool()>& done) override {
    return paneloverusb::WaitStepping(frame, unit, done);
  }
  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  // Whether the simulator has received a read since `from` bytes of its log.
  bool ReadSince(qsizetype from) {
    simLog += sim.readAllStandardError();
    return simLog.indexOf("RX ", from) >= 0;
  }
  bool Unsent() { return frame.Panes().m_pPropertiesView->Host().IsUnsent(H::PAGE_DEVICE, unit); }
  Json::Value State() {
    QFile f(state);
    Json::Value root;
    if (f.open(QIODevice::ReadOnly))
      ParseJson(f.readAll().toStdString(), root);
    return root;
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text(); }

  QString state;
  QTimer countdown;
};

TEST_P(UnitValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.Window().show();
  frame.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  QuestionAnswers question;
  std::vector<Row> rows;
  if (GetParam().network)
    rows.assign(std::begin(kNetwork), std::end(kNetwork));
  rows.insert(rows.end(), GetParam().rows, GetParam().rows + GetParam().count);
  for (const Row& row : rows) {
    SetRow(row, panel);
    if (HasFatalFailure())
      return;
  }
  const auto check = [&](const char* path) {
    CheckRows(rows, panel, path);
    EXPECT_TRUE(Unsent()) << path;
  };
  check("typed");

  // Each path returns whether it asked the unit anything; the panel is checked after each.
  // A USB unit's panel opens once its identification and first read are done: the panel's
  // first read of a controller unit is the selection's read here. A network scan and Add to
  // Scan read no USB unit: each would drop it, so each asks first, and Cancel keeps it.
  const auto cancelled = [&](void (CScanConnections::*command)()) {
    const int asked = question.asked;
    question.answers = {"Cancel"};
    (frame.Scan().*command)();
    EXPECT_EQ(question.asked, asked + 1);
    EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), unit);
    return false;
  };
  struct ReadPath {
    const char* what;
    std::function<bool()> run;
  };
  const ReadPath paths[] = {
      {"another unit shown, then this one again",
       [&] {
         frame.Selection().SelectCanvasDevice(nullptr, true);
         frame.Panes().m_pPropertiesView->Host().ShowProperties(H::PAGE_NONE, nullptr);
         frame.Selection().SelectCanvasDevice(unit, true);
         frame.Selection().ShowCanvasPanelNow();
         return true;
       }},
      {"the link opened again",
       [&] {
         unit->OnLinkOpened(true);
         return true;
       }},
      {"the link's restart after the unit applied its network settings",
       [&] {
         // As at the unit's answer to AppNET: the link goes, and after the restart it opens
         // again and reads the unit. The network fields typed went with no write: they stay
         // the user's.
         unit->OnNetworkSettingsApplied(23);
         return true;
       }},
      {"New Network Scan, Cancel at its question", [&] { return cancelled(&CScanConnections::OnNetworkScan); }},
      {"Add to Scan, Cancel at its question", [&] { return cancelled(&CScanConnections::OnAddToScan); }},
      {"USB Device (the USB rescan), Cancel at its question",
       [&] { return cancelled(&CScanConnections::OnConnectUsbDevice); }},
      {"the status poll",
       [&] {
         unit->m_pController->QueueStatusPoll();
         return !unit->m_pController->IsQueueEmpty();
       }},
      {"a firmware step: the bootloader's fill, then the read after it",
       [&] {
         // The unit in its bootloader: the panel is filled read-only and still shows what was
         // typed (the name with the bootloader's mark).
         unit->SetMode(1);
         CColorEdit* name = panel->FieldEdit(F::FIELD_NAME);
         EXPECT_TRUE(WaitUntil([&] { return name->isReadOnly(); }));
         EXPECT_TRUE(name->text().endsWith(QStringLiteral(" (Bootloader)"))) << name->text().toStdString();
         for (const Row& row : rows)
           if (QWidget* control = ShowingOf(row, panel); control != name)
             EXPECT_TRUE(Shows(row, control)) << row.key << " shows " << ShownBy(control).toStdString();
           else
             EXPECT_EQ(name->text(), QString::fromLatin1(row.value) + QStringLiteral(" (Bootloader)"));
         unit->SetMode(2);
         unit->m_pController->StartSession(kPurposeReadAll);
         return true;
       }},
  };
  for (const ReadPath& path : paths) {
    SCOPED_TRACE(path.what);
    simLog += sim.readAllStandardError();
    const qsizetype from = simLog.size();
    if (path.run())
      ASSERT_TRUE(WaitUntil([&] { return Idle() && ReadSince(from); })) << Logged().right(2000).toStdString();
    ASSERT_EQ(frame.Panes().m_pPropertiesView->Host().ShownPanel(), panel);
    check(path.what);
  }

  const int asked = question.asked;
  question.answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(question.asked, asked + 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(3000).toStdString();
  ExpectHeld(rows, State());
}

std::string NameOf(const ::testing::TestParamInfo<Model>& info) { return info.param.name; }

// Two entries of three cases each, so that each stays well inside the run's time-out on a busy
// machine.
INSTANTIATE_TEST_SUITE_P(Models, UnitValues,
                         ::testing::Values(Of("hc4100", "hc4100", KIND_HC4100, H::SLOT_HC4100),
                                           Of("vel8x8r", "vel8x8r", KIND_VEL8X8R, H::SLOT_VEL8X8R, true, kVel8x8R),
                                           Of("tar8x8", "tar8x8", KIND_TAR8X8, H::SLOT_TAR8X8, false, kTar8x8,
                                              "--no-echo")),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(RL300, UnitValues,
                         ::testing::Values(Of("rl300", "rl300", KIND_RL300, H::SLOT_RL300, true, kRL300),
                                           Of("OpenApi", "rl300", KIND_RL300, H::SLOT_RL300, false, kRL300OpenApi),
                                           Of("AVoverIP", "rl300", KIND_RL300, H::SLOT_RL300, false, kRL300AVoverIP)),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(RL300Modes, UnitValues,
                         ::testing::Values(Of("Varnak", "rl300", KIND_RL300, H::SLOT_RL300, false, kRL300Varnak),
                                           StartedIn(Of("Extension", "rl300", KIND_RL300, H::SLOT_RL300, false,
                                                        kRL300Extension),
                                                     CTaskRL300Properties::kOpenAPI)),
                         NameOf);

// The LU8x8E, listed as a scan lists it and reached by its address: every field of its panel
// typed while the panel's first read is on its way, then each read path that reaches it (the
// panel shown again, the link opened again, the link's restart after the unit applied its
// network settings, the status poll, New Network Scan with Cancel at its question, and Add to
// Scan, which keeps it and scans the rest); Yes at Exit puts every value on the unit, which
// moves to the address and port it was given. Its panel has no firmware group: no firmware step
// reads it. Its input modes are kept in the device and sent nowhere: no row.
// (The window runs under the sanitizers and reads the unit six times over its link, and Add to
// Scan walks the /24 for its replies: 10-15 s on a loaded machine.)
const Row kLU8x8E[] = {
    {FieldOf<F::FIELD_NAME>, "Stage", "name", "Stage", IsSameString},
    {FieldOf<F::FIELD_MAC>, "00:1A:2B:3C:4D:77", "mac", "00:1A:2B:3C:4D:77", IsSameMACAddress},
    {FieldOf<F::FIELD_IP>, "127.0.0.16", "ip", "127.0.0.16", IsSameIPAddress},
    {FieldOf<F::FIELD_MASK>, "255.255.0.0", "mask", "255.255.0.0", IsSameIPAddress},
    {FieldOf<F::FIELD_GATEWAY>, "127.0.0.254", "gateway", "127.0.0.254", IsSameIPAddress},
    {FieldOf<F::FIELD_PORT>, "2323", "tcp_port", "2323", IsSameNumber},
    {Expansion<E::EXP_INPUTS>, "12", "exp_inputs", "12", IsSameNumber},
    {Expansion<E::EXP_OUTPUTS>, "16", "exp_outputs", "16", IsSameNumber},
    {Expansion<E::EXP_UNIT>, "2", "exp_mode", "2", IsSameNumber},
    {Expansion<E::EXP_SYSTEM_ADDRESS>, "5", "system_id", "5", IsSameNumber},
};

class LU8x8EValues : public ::testing::Test, protected QuestionAnswers {
protected:
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(CopyPanelTemplates(home));
    state = home.Path() + "state.json";
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(SimPath("/sim_controller"),
              {"--profile", "lu8x8e", "--tcp", "127.0.0.6:23", "--state", state, "--verbose"});
    while (!sim.canReadLine() && sim.waitForReadyRead(paneloverusb::kStartMs)) {
    }
    ASSERT_FALSE(sim.readLine().trimmed().isEmpty());
    // The wait of a network restart (a modal countdown of seconds) is stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame.IPEngine().WaitDialog)
        frame.IPEngine().OnWaitTimer();
    });
    countdown.start();
    ASSERT_TRUE(frame.Create());
    // As the scan lists it: its address, port and MAC, the rest read from the unit.
    auto found = std::make_unique<CSDevice>(&frame.DeviceLinks());
    found->m_nKind = KIND_LU8X8E;
    found->m_strModel = DeviceModelText(KIND_LU8X8E);
    found->m_nInputs = found->m_nOutputs = 8;
    found->m_Dev.m_strName = found->m_strModel;
    found->m_Dev.m_strIP = "127.0.0.6";
    found->m_Dev.m_strTcpPort = "23";
    found->m_Dev.m_strMAC = "00:1A:2B:3C:4D:8E";
    found->m_Edit = found->m_Dev;
    unit = found.get();
    frame.DeviceLinks().m_FoundDevices.push_back(std::move(found));
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame.Window().show();
    frame.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
    panel = static_cast<CTaskDevicePanel*>(Host().Panel(H::SLOT_LU8X8E));
  }
  void TearDown() override {
    StopAnswering();
    countdown.stop();
    if (unit)
      unit->StopTimer();
    sim.terminate();
    if (!sim.waitForFinished(paneloverusb::kStartMs))
      sim.kill();
  }

  H& Host() { return frame.Panes().m_pPropertiesView->Host(); }
  // The window's timers run; the device's link steps (a restart's wait) are stepped here too.
  bool WaitUntil(const std::function<bool()>& done) {
    return paneloverusb::WaitStepping(frame, unit, done);
  }
  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  // Whether the simulator has received a command since `from` bytes of its log.
  bool ReadSince(qsizetype from) {
    simLog += sim.readAllStandardError();
    return simLog.indexOf("RX ", from) >= 0;
  }
  qsizetype LogEnd() {
    simLog += sim.readAllStandardError();
    return simLog.size();
  }
  bool Unsent() { return Host().IsUnsent(H::PAGE_DEVICE, unit); }
  Json::Value State() {
    Json::Value root;
    LoadJsonFile(state, root);
    return root;
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text(); }
  // Chosen in the Devices pane: the link opens and the unit is read.
  void Choose() {
    const qsizetype from = LogEnd();
    frame.Selection().SelectCanvasDevice(unit, true);
    ASSERT_EQ(Host().ShownPanel(), panel);
    ASSERT_EQ(panel->Device(), unit);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && ReadSince(from); })) << Logged().right(2000).toStdString();
  }

  TempHome home;
  QString state;
  QProcess sim;
  QByteArray simLog;
  QTimer countdown;
  ScanFrame frame;
  CSDevice* unit = nullptr;
  CTaskDevicePanel* panel = nullptr;
};

TEST_F(LU8x8EValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  // Typed at once, while the panel's first read of the unit is on its way.
  const qsizetype first = LogEnd();
  frame.Selection().SelectCanvasDevice(unit, true);
  ASSERT_EQ(Host().ShownPanel(), panel);
  ASSERT_FALSE(Idle());
  const std::vector<Row> rows(std::begin(kLU8x8E), std::end(kLU8x8E));
  for (const Row& row : rows)
    ASSERT_NO_FATAL_FAILURE(SetRow(row, panel));
  ASSERT_TRUE(WaitUntil([&] { return Idle() && ReadSince(first); })) << Logged().right(2000).toStdString();
  CheckRows(rows, panel, "the panel's first read");
  EXPECT_TRUE(Unsent());

  struct ReadPath {
    const char* what;
    std::function<void()> run;  // returns once the unit was asked and the link is idle again
  };
  const auto read = [&](const std::function<void()>& ask) {
    const qsizetype from = LogEnd();
    ask();
    ASSERT_TRUE(WaitUntil([&] { return Idle() && ReadSince(from); })) << Logged().right(2000).toStdString();
  };
  const ReadPath paths[] = {
      {"another unit shown, then this one again",
       [&] {
         frame.Selection().SelectCanvasDevice(nullptr, true);
         Host().ShowProperties(H::PAGE_NONE, nullptr);
         ASSERT_NO_FATAL_FAILURE(Choose());
       }},
      {"the link opened again", [&] { read([&] { unit->OnLinkOpened(true); }); }},
      {"the link's restart after the unit applied its network settings",
       [&] { read([&] { unit->OnNetworkSettingsApplied(23); }); }},
      {"the status poll",
       [&] {
         read([&] {
           unit->m_pController->QueueStatusPoll();
           ASSERT_FALSE(unit->m_pController->IsQueueEmpty());
         });
       }},
      {"New Network Scan, Cancel at its question",
       [&] {
         answers = {"Cancel"};
         frame.Panes().OnNetworkScan();
         EXPECT_EQ(asked, 1);
         ASSERT_EQ(frame.DeviceLinks().m_FoundDevices.size(), 1u);
         ASSERT_EQ(frame.DeviceLinks().m_FoundDevices.front().get(), unit);
       }},
      {"Add to Scan, which keeps the unit, then the unit chosen again",
       [&] {
         frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
         frame.Panes().OnAddToScan();
         frame.Scan().NetworkScan().OnCommandStep();
         frame.Scan().NetworkScan().OnCommandStep();
         EXPECT_EQ(asked, 1) << "no question: it keeps the unit";
         ASSERT_EQ(frame.DeviceLinks().m_FoundDevices.size(), 1u) << Logged().right(2000).toStdString();
         ASSERT_EQ(frame.DeviceLinks().m_FoundDevices.front().get(), unit);
         Host().ShowProperties(H::PAGE_NONE, nullptr);
         frame.Selection().SelectCanvasDevice(nullptr, true);
         ASSERT_NO_FATAL_FAILURE(Choose());
       }},
  };
  for (const ReadPath& path : paths) {
    SCOPED_TRACE(path.what);
    path.run();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(Host().ShownPanel(), panel);
    CheckRows(rows, panel, path.what);
    EXPECT_TRUE(Unsent()) << path.what;
  }

  answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(3000).toStdString();
  ExpectHeld(rows, State());
  EXPECT_TRUE(Logged().contains("Device settings: every unit has taken them.")) << Logged().right(3000).toStdString();
}

// A receiver and a transmitter of a sim_iptv site: every field of their panels typed right after
// the panel opened (before the answers to the panel's first read), then each read path that
// reaches these units; Yes at Exit sends them, and the simulator's state says what each unit
// holds. The program follows a unit to the address it was given (the reboot moves it there).
// Not in the table: the DHCP box (the panels never enable it and never send the mode) and the
// baud rate (read, with no control). Read paths that do not reach these units: a reconnect (each
// request has a connection of its own) and a firmware step's re-read (the upgrade dialogs send
// the image and ask its state; they read no setting).
// (About 15 s on a loaded machine: the sanitizers, the units read about ten times over, and the
// scan of Add to Scan, which walks the /24 for its replies.)
class RecordValues : public UnitValues {
protected:
  RecordValues() {
    tcp = std::make_unique<ScopedEnv>("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
    udp = std::make_unique<ScopedEnv>("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  }
  void SetUp() override {
    // The units answer the scan too, as a site's units do.
    iptvState = home.Path() + "iptv.json";
    iptv.start(SimPath("/sim_iptv"), {"--unit", "rx:127.0.0.2:Screen 1:mac=001C91000002:group=1", "--unit",
                                      "tx:127.0.0.3:Camera:mac=001C91000003:group=1", "--state", iptvState});
    ASSERT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    UnitValues::SetUp();
  }
  // The request scheduler's ticks come five times as often as the window's timer gives them:
  // the units' reads and sends leave one a tick, and nothing here waits on a tick's length.
  bool WaitUntil(const std::function<bool()>& done) override {
    QElapsedTimer since;
    since.start();
    return QTest::qWaitFor(
        [&] {
          if (since.elapsed() >= 20) {
            frame.Canvas().OnCommandTimer();
            since.restart();
          }
          return done();
        },
        paneloverusb::kStartMs);
  }
  // What the simulator says each unit holds (0 the receiver, 1 the transmitter).
  Json::Value Held(int unit) {
    QFile f(iptvState);
    Json::Value root;
    if (f.open(QIODevice::ReadOnly))
      ParseJson(f.readAll().toStdString(), root);
    return root["units"][static_cast<Json::ArrayIndex>(unit)];
  }
  std::unique_ptr<ScopedEnv> tcp, udp;
  QString iptvState;
  QProcess iptv;
  StopProcess stopIptv{iptv};
};

using P = CTaskNV6200Properties;

struct RecordField {
  const char* key;  // in the simulator's state
  const char* typed[2];  // receiver, transmitter
  bool (*same)(const QString&, const QString&);
  CColorEdit* (*edit)(P*);
};

template <P::Field field>
CColorEdit* RecordFieldOf(P* panel) {
  return panel->FieldEdit(field);
}
CColorEdit* RecordGroup(P* panel) { return panel->GroupIdEdit(); }

// Every field of the NV6200 panels the user can type in.
const RecordField kRecordFields[] = {
    {"name", {"Hall", "Stage Cam"}, IsSameString, RecordFieldOf<P::FIELD_NAME>},
    {"group", {"5", "6"}, IsSameNumber, RecordGroup},
    {"mac", {"00:1C:91:00:00:12", "00:1C:91:00:00:13"}, IsSameMACAddress, RecordFieldOf<P::FIELD_MAC>},
    {"ip", {"127.0.0.12", "127.0.0.13"}, IsSameIPAddress, RecordFieldOf<P::FIELD_IP>},
    {"mask", {"255.255.0.0", "255.255.252.0"}, IsSameIPAddress, RecordFieldOf<P::FIELD_MASK>},
    {"gateway", {"127.0.0.254", "127.0.0.253"}, IsSameIPAddress, RecordFieldOf<P::FIELD_GATEWAY>},
};

// The user's value of a field in a receiver's or transmitter's record.
template <class Record>
QString PendingOf(const Record& r, const std::string& key) {
  if (key == "name")
    return r.PendingName;
  if (key == "group")
    return QString::number(r.PendingGroupID);
  if (key == "mac")
    return r.PendingMACAddress;
  if (key == "ip")
    return r.PendingIPAddress;
  return key == "mask" ? r.PendingNetmask : r.PendingGateway;
}

TEST_P(RecordValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.Window().show();
  frame.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  QuestionAnswers question;
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Receivers[0].IPAddress = QStringLiteral("127.0.0.2");
  engine.Receivers[0].Name = engine.Receivers[0].PendingName = QStringLiteral("Screen 1");
  engine.ReceiverCount = 1;
  engine.Transmitters[0].IPAddress = QStringLiteral("127.0.0.3");
  engine.Transmitters[0].Name = engine.Transmitters[0].PendingName = QStringLiteral("Camera");
  engine.TransmitterCount = 1;
  IPReceiverInfo& rx = engine.Receivers[0];
  IPTransmitterInfo& tx = engine.Transmitters[0];
  const auto readDone = [&] { return engine.QueuedCount() == 0 && engine.RxReadMask == 0 && engine.TxReadMask == 0; };
  const auto select = [&](bool receiver) {
    if (receiver)
      frame.Panes().SelectIPReceiver(&rx, true, true);
    else
      frame.Panes().SelectIPTransmitter(&tx, true, true);
    return dynamic_cast<P*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  };
  // Each unit's record holds the user's values and counts as unsent; the panel shown shows them.
  const auto check = [&](const char* path) {
    for (const bool receiver : {true, false}) {
      const int u = receiver ? 0 : 1;
      void* record = receiver ? static_cast<void*>(&rx) : static_cast<void*>(&tx);
      EXPECT_TRUE(
          frame.Panes().m_pPropertiesView->Host().IsUnsent(receiver ? H::PAGE_RX_RECORD : H::PAGE_TX_RECORD, record))
          << path << ": unit " << u;
      for (const RecordField& f : kRecordFields) {
        const QString pending = receiver ? PendingOf(rx, f.key) : PendingOf(tx, f.key);
        EXPECT_TRUE(f.same(pending, f.typed[u])) << path << ": unit " << u << " " << f.key << " holds "
                                                 << pending.toStdString();
      }
    }
    auto* shown = dynamic_cast<P*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(shown, nullptr) << path;
    const int u = shown->Record() == &rx ? 0 : 1;
    for (const RecordField& f : kRecordFields) {
      CColorEdit* edit = f.edit(shown);
      EXPECT_TRUE(f.same(edit->text(), f.typed[u])) << path << ": unit " << u << " " << f.key << " shows "
                                                    << edit->text().toStdString();
      EXPECT_EQ(edit->GetTextColor(), FieldColors::kEditedText) << path << ": unit " << u << " " << f.key;
    }
  };
  // Typed at once, while the answers to the panel's first read are on their way.
  for (const bool receiver : {true, false}) {
    P* shown = select(receiver);
    ASSERT_NE(shown, nullptr);
    for (const RecordField& f : kRecordFields)
      Type(f.edit(shown), f.typed[receiver ? 0 : 1]);
    ASSERT_TRUE(WaitUntil(readDone)) << Logged().right(2000).toStdString();
  }
  check("the panel's first read");

  struct ReadPath {
    const char* what;
    std::function<void()> run;
  };
  const ReadPath paths[] = {
      {"each shown again after the other (the selection's read)",
       [&] {
         for (const bool receiver : {true, false, true}) {
           ASSERT_NE(select(receiver), nullptr);
           ASSERT_TRUE(WaitUntil(readDone)) << Logged().right(2000).toStdString();
           check(receiver ? "the receiver shown again" : "the transmitter shown again");
         }
       }},
      {"the idle poll: what a read has not had yet, and the identity reads",
       [&] {
         engine.SelectedRx = 0;
         engine.SelectedTx = 0;
         engine.RxReadMask = 0x11FF;
         engine.TxReadMask = 0x1DFF;
         rx.IdentityReads = tx.IdentityReads = 3;
         // The poll is due after the scheduler's idle ticks: stepped here until it has asked.
         for (int tick = 0; tick <= 4 * CIPCommandEngine::kIdlePollTicks && engine.QueuedCount() == 0; ++tick)
           frame.Canvas().OnCommandTimer();
         ASSERT_GT(engine.QueuedCount(), 0);
         ASSERT_TRUE(WaitUntil([&] { return readDone() && rx.IdentityReads == 0 && tx.IdentityReads == 0; }))
             << Logged().right(2000).toStdString();
       }},
      {"Add to Scan: the scan's replies from the units it knows",
       [&] {
         ASSERT_EQ(Held(0)["scans"].asInt(), 0);
         frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
         frame.Panes().OnAddToScan();
         frame.Scan().NetworkScan().OnCommandStep();
         frame.Scan().NetworkScan().OnCommandStep();
         unit = nullptr;  // the USB unit went with its link
         EXPECT_EQ(question.asked, 0);
         // Both units answered the scan, which knows them.
         EXPECT_GT(Held(0)["scans"].asInt(), 0);
         EXPECT_GT(Held(1)["scans"].asInt(), 0);
         ASSERT_EQ(engine.ReceiverCount, 1);
         ASSERT_EQ(engine.TransmitterCount, 1);
         ASSERT_TRUE(WaitUntil(readDone)) << Logged().right(2000).toStdString();
         // The scan cleared Properties: the receiver shown again, without a read of its own.
         frame.Panes().SelectIPReceiver(&rx, true, false);
       }},
  };
  for (const ReadPath& path : paths) {
    SCOPED_TRACE(path.what);
    path.run();
    if (HasFatalFailure())
      return;
    check(path.what);
  }

  question.answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(question.asked, 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(3000).toStdString();
  for (const int u : {0, 1}) {
    const Json::Value held = Held(u);
    for (const RecordField& f : kRecordFields) {
      const Json::Value& v = held[f.key];
      const QString text = v.isString() ? QString::fromStdString(v.asString()) : QString::number(v.asInt());
      EXPECT_TRUE(f.same(text, f.typed[u])) << "unit " << u << " " << f.key << ": the unit holds "
                                            << text.toStdString();
    }
    // The reboot moved it there, and the program follows it.
    EXPECT_EQ(held["address"].asString(), std::string(u == 0 ? "127.0.0.12" : "127.0.0.13"))
        << Logged().right(3000).toStdString();
  }
  EXPECT_TRUE(IsSameIPAddress(rx.IPAddress, "127.0.0.12")) << rx.IPAddress.toStdString();
  EXPECT_TRUE(IsSameIPAddress(tx.IPAddress, "127.0.0.13")) << tx.IPAddress.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Site, RecordValues, ::testing::Values(Of("NV6200", "hc4100", KIND_HC4100, H::SLOT_HC4100)),
                         [](const ::testing::TestParamInfo<Model>&) { return std::string("NV6200"); });

}  // namespace
