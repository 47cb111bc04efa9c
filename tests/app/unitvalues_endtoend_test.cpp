// What the user sets on a unit's panel is the user's value in the device model: every read the
// program makes of the unit writes only what the unit has, so each value typed or chosen still
// shows, counts as unsent, and Yes at Exit puts it on the simulated unit (its state file says
// what it holds). A table of every field and control the user can set, per model over USB:
// HC4100, RL300 in each control mode that shows other fields, Vel8x8R and Tar8x8. Then a receiver
// and a transmitter of a sim_iptv site (the NV540 units have a table of their own,
// nv540values_endtoend_test.cpp).
// Not rows, and why: the HC4100's Main RS232 Mode and the Tar8x8's Port are shown only (no
// command carries them to the unit); the DHCP boxes are the unit's, shown; the Vel8x8R's inputs,
// outputs, relays and names and the Tar8x8's input modes and names go to the unit when chosen,
// so nothing is left unsent for a read to write over. The LU8x8E (the Tar8x8's panel with a
// Port) is reached by its address, not over USB: LU8x8ESession types into it.
// (Each case starts its simulator and runs the window under the sanitizers, and reads the unit
// six times over its link: 6-15 s a case. The network restarts and their waits, and the wait
// before a receiver's reboot, are stepped by the test.)
#include "app/propertiesview.h"
#include "app/sendbeforedrop.h"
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

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <iterator>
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

// One thing the user can set on a panel: an edit typed into or a list's entry chosen.
struct Row {
  QWidget* (*control)(CTaskDevicePanel*);
  const char* value;  // typed, or the entry chosen
  const char* key;    // where the simulator's state holds it ("ports.1.rs_tx": a port's entry)
  const char* held;   // what the state holds then
  bool (*same)(const QString&, const QString&);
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
// ids and the serial settings of the ports in RS-232 mode.
const Row kRL300[] = {
    {PortLevel<1>, "3", "ports.1.rs_tx", "3", IsSameNumber},
    {PortMode<1>, "Trigger In/Out", "ports.1.io_type", "2", IsSameNumber},
    {PortTxGroup<1>, "11", "ports.1.group_a", "11", IsSameNumber},
    {PortRxGroup<1>, "12", "ports.1.group_b", "12", IsSameNumber},
    {PortTxGroup<2>, "21", "ports.2.group_a", "21", IsSameNumber},
    {PortRxGroup<2>, "22", "ports.2.group_b", "22", IsSameNumber},
    {PortSerial<2, 1543>, "19200", "ports.2.baud_rate", "19200", IsSameNumber},
    {PortSerial<2, 1544>, "7 bits", "ports.2.data_bits", "7", IsSameNumber},
    {PortSerial<2, 1545>, "EVEN", "ports.2.parity", "2", IsSameNumber},
    {PortSerial<2, 1546>, "2", "ports.2.stop_bits", "2", IsSameNumber},
    {PortMode<3>, "RS232", "ports.3.io_type", "1", IsSameNumber},
    {PortSerial<3, 1543>, "4800", "ports.3.baud_rate", "4800", IsSameNumber},
    {PortLevel<3>, "2", "ports.3.rs_tx", "2", IsSameNumber},
};
// Open API chosen: the control TCP port and each port's TCP port show.
const Row kRL300OpenApi[] = {
    {ControlMode, "Open API", "dc", "4", IsSameNumber},
    {ControlTcp, "6000", "ports.0.tcp_port", "6000", IsSameNumber},
    {PortTcp<1>, "6001", "ports.1.tcp_port", "6001", IsSameNumber},
    {PortTcp<2>, "6002", "ports.2.tcp_port", "6002", IsSameNumber},
    {PortTcp<3>, "6003", "ports.3.tcp_port", "6003", IsSameNumber},
    {PortMode<1>, "IR Sensor In", "ports.1.io_type", "3", IsSameNumber},
    {PortMode<2>, "IR Out", "ports.2.io_type", "4", IsSameNumber},
};
// AV over IP chosen: port 3's configuration, and under Open API its TCP port; port 1's input
// and port 2's serial settings.
const Row kRL300AVoverIP[] = {
    {ControlMode, "AV over IP Controller", "dc", "3", IsSameNumber},
    {Port3Configuration, "Open API", "pc", "5", IsSameNumber},
    {PortTcp<3>, "7003", "ports.3.tcp_port", "7003", IsSameNumber},
    {PortMode<1>, "Serial IR In", "ports.1.io_type", "5", IsSameNumber},
    {PortSerial<2, 1543>, "38400", "ports.2.baud_rate", "38400", IsSameNumber},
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
};

void PrintTo(const Model& model, std::ostream* os) { *os << model.name; }

// Whether the control shows the row's value: a list its entry, an edit as its field reads it.
bool Shows(const Row& row, QWidget* control) {
  const QString value = QString::fromLatin1(row.value);
  if (auto* list = qobject_cast<QComboBox*>(control))
    return list->currentText() == value;
  return row.control == FieldOf<F::FIELD_NAME> ? ShownBy(control) == value
                                               : row.same(ShownBy(control), value);
}

template <size_t n>
Model Of(const char* name, const char* profile, int kind, int slot, bool network, const Row (&rows)[n],
         const char* extra = nullptr) {
  return {name, profile, kind, slot, network, rows, n, extra};
}
Model Of(const char* name, const char* profile, int kind, int slot) {
  return {name, profile, kind, slot, true, nullptr, 0, nullptr};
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

class UnitValues : public PanelOverUsb<ScanFrame>, public ::testing::WithParamInterface<Model> {
protected:
  UnitValues() : PanelOverUsb(GetParam().profile, GetParam().kind, GetParam().slot, true) {
    state = home.Path() + "state.json";
    m_extraArgs = {"--state", state};
    if (GetParam().extra)
      m_extraArgs << GetParam().extra;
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
    QElapsedTimer since;
    since.start();
    return QTest::qWaitFor(
        [&] {
          if (since.elapsed() >= 100) {
            frame.OnCommandTimer();
            since.restart();
          }
          for (int i = 0; i < 50 && unit && !unit->m_LinkSteps.empty(); ++i)
            unit->RunPendingSteps();
          return done();
        },
        paneloverusb::kStartMs);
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
  bool Unsent() { return frame.m_pPropertiesView->Host().IsUnsent(H::PAGE_DEVICE, unit); }
  Json::Value State() {
    QFile f(state);
    Json::Value root;
    if (f.open(QIODevice::ReadOnly))
      ParseJson(f.readAll().toStdString(), root);
    return root;
  }
  QString Logged() const { return frame.m_StatusLog.Text(); }

  QString state;
  QTimer countdown;
};

TEST_P(UnitValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QuestionAnswers question;
  std::vector<Row> rows;
  if (GetParam().network)
    rows.assign(std::begin(kNetwork), std::end(kNetwork));
  rows.insert(rows.end(), GetParam().rows, GetParam().rows + GetParam().count);
  for (const Row& row : rows) {
    QWidget* control = row.control(panel);
    ASSERT_NE(control, nullptr) << row.key;
    if (auto* list = qobject_cast<QComboBox*>(control)) {
      const int entry = list->findText(QString::fromLatin1(row.value));
      ASSERT_GE(entry, 0) << row.key << ": no entry " << row.value;
      Choose(list, entry);
    } else {
      Type(static_cast<QLineEdit*>(control), QString::fromLatin1(row.value));
    }
  }
  const auto check = [&](const char* path) {
    for (const Row& row : rows) {
      QWidget* control = row.control(panel);
      EXPECT_TRUE(Shows(row, control)) << path << ": " << row.key << " shows " << ShownBy(control).toStdString();
      if (auto* edit = qobject_cast<CColorEdit*>(control))
        EXPECT_EQ(edit->GetTextColor(), FieldColors::kEditedText) << path << ": " << row.key;
    }
    EXPECT_TRUE(Unsent()) << path;
  };
  check("typed");

  // Each path returns whether it asked the unit anything; the panel is checked after each.
  // A USB unit's panel opens once its identification and first read are done: the panel's
  // first read of a controller unit is the selection's read here. A network scan and Add to
  // Scan read no USB unit: each would drop it, so each asks first, and Cancel keeps it.
  const auto cancelled = [&](void (CMainFrame::*command)()) {
    const int asked = question.asked;
    question.answers = {"Cancel"};
    (frame.*command)();
    EXPECT_EQ(question.asked, asked + 1);
    EXPECT_EQ(frame.DirectConnectionDevice(), unit);
    return false;
  };
  struct ReadPath {
    const char* what;
    std::function<bool()> run;
  };
  const ReadPath paths[] = {
      {"another unit shown, then this one again",
       [&] {
         frame.SelectCanvasDevice(nullptr, true);
         frame.m_pPropertiesView->Host().ShowProperties(H::PAGE_NONE, nullptr);
         frame.SelectCanvasDevice(unit, true);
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
      {"New Network Scan, Cancel at its question", [&] { return cancelled(&CMainFrame::OnNetworkScan); }},
      {"Add to Scan, Cancel at its question", [&] { return cancelled(&CMainFrame::OnAddToScan); }},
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
           if (QWidget* control = row.control(panel); control != name)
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
    ASSERT_EQ(frame.m_pPropertiesView->Host().ShownPanel(), panel);
    check(path.what);
  }

  const int asked = question.asked;
  question.answers = {"Yes"};
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(question.asked, asked + 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.isVisible(); })) << Logged().right(3000).toStdString();
  const Json::Value held = State();
  for (const Row& row : rows) {
    const Json::Value v = HeldAt(held, row.key);
    const QString text = v.isString() ? QString::fromStdString(v.asString()) : QString::number(v.asInt());
    EXPECT_TRUE(row.same(text, QString::fromLatin1(row.held))) << row.key << ": the unit holds " << text.toStdString();
  }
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
            frame.OnCommandTimer();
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
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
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
      frame.SelectIPReceiver(&rx, true, true);
    else
      frame.SelectIPTransmitter(&tx, true, true);
    return dynamic_cast<P*>(frame.m_pPropertiesView->Host().ShownPanel());
  };
  // Each unit's record holds the user's values and counts as unsent; the panel shown shows them.
  const auto check = [&](const char* path) {
    for (const bool receiver : {true, false}) {
      const int u = receiver ? 0 : 1;
      void* record = receiver ? static_cast<void*>(&rx) : static_cast<void*>(&tx);
      EXPECT_TRUE(frame.m_pPropertiesView->Host().IsUnsent(receiver ? H::PAGE_RX_RECORD : H::PAGE_TX_RECORD, record))
          << path << ": unit " << u;
      for (const RecordField& f : kRecordFields) {
        const QString pending = receiver ? PendingOf(rx, f.key) : PendingOf(tx, f.key);
        EXPECT_TRUE(f.same(pending, f.typed[u])) << path << ": unit " << u << " " << f.key << " holds "
                                                 << pending.toStdString();
      }
    }
    auto* shown = dynamic_cast<P*>(frame.m_pPropertiesView->Host().ShownPanel());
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
           frame.OnCommandTimer();
         ASSERT_GT(engine.QueuedCount(), 0);
         ASSERT_TRUE(WaitUntil([&] { return readDone() && rx.IdentityReads == 0 && tx.IdentityReads == 0; }))
             << Logged().right(2000).toStdString();
       }},
      {"Add to Scan: the scan's replies from the units it knows",
       [&] {
         ASSERT_EQ(Held(0)["scans"].asInt(), 0);
         frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
         frame.OnAddToScan();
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
         frame.SelectIPReceiver(&rx, true, false);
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
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(question.asked, 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.isVisible(); })) << Logged().right(3000).toStdString();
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
