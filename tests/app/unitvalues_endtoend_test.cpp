// What the user sets on a unit's panel is the user's value in the device model: every read the
// program makes of the unit writes only what the unit has, so each value typed or chosen still
// shows, counts as unsent, and Yes at Exit puts it on the simulated unit (its state file says
// what it holds). A table of every field and control the user can set, per model over USB:
// HC4100, RL300 in each control mode that shows other fields, Vel8x8R and Tar8x8. Then two
// receivers and a transmitter of a sim_iptv site (read back from the units).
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
         frame.ShowCanvasPanelNow();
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

// A receiver and a transmitter of a sim_iptv site, each typed into right after its panel opened
// (before the answers to the panel's first read), then shown again after the other (the read of
// a selection). Yes at Exit sends them; a read afterwards finds them on the units.
class RecordValues : public UnitValues {
protected:
  RecordValues() {
    tcp = std::make_unique<ScopedEnv>("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
    udp = std::make_unique<ScopedEnv>("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  }
  void SetUp() override {
    iptv.start(SimPath("/sim_iptv"), {"--unit", "rx:127.0.0.2:Screen 1:mac=001C91000002:group=1", "--unit",
                                      "tx:127.0.0.3:Camera:mac=001C91000003:group=1", "--scan-port", "19002"});
    ASSERT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    UnitValues::SetUp();
  }
  std::unique_ptr<ScopedEnv> tcp, udp;
  QProcess iptv;
  StopProcess stopIptv{iptv};
};

TEST_P(RecordValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  using P = CTaskNV6200Properties;
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QuestionAnswers question;
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Receivers[0].IPAddress = QStringLiteral("127.0.0.2");
  engine.ReceiverCount = 1;
  engine.Transmitters[0].IPAddress = QStringLiteral("127.0.0.3");
  engine.TransmitterCount = 1;
  const auto readDone = [&] { return engine.QueuedCount() == 0 && engine.RxReadMask == 0 && engine.TxReadMask == 0; };
  const auto select = [&](bool receiver) {
    if (receiver)
      frame.SelectIPReceiver(&engine.Receivers[0], true, true);
    else
      frame.SelectIPTransmitter(&engine.Transmitters[0], true, true);
    return dynamic_cast<P*>(frame.m_pPropertiesView->Host().ShownPanel());
  };
  struct Typed {
    P::Field field;
    QString text;
  };
  const std::vector<Typed> typed[2] = {
      {{P::FIELD_NAME, "Hall"},
       {P::FIELD_MAC, "00:1C:91:00:00:12"},
       {P::FIELD_MASK, "255.255.0.0"},
       {P::FIELD_GATEWAY, "127.0.0.254"}},
      {{P::FIELD_NAME, "Stage Cam"},
       {P::FIELD_MAC, "00:1C:91:00:00:13"},
       {P::FIELD_MASK, "255.255.252.0"},
       {P::FIELD_GATEWAY, "127.0.0.253"}},
  };
  const auto same = [](P::Field field, const QString& shown, const QString& typed) {
    if (field == P::FIELD_NAME)
      return shown == typed;
    return field == P::FIELD_MAC ? IsSameMACAddress(shown, typed) : IsSameIPAddress(shown, typed);
  };
  const int groups[2] = {5, 6};
  const auto check = [&](bool receiver, const char* path) {
    P* shown = select(receiver);
    ASSERT_NE(shown, nullptr) << path;
    ASSERT_TRUE(WaitUntil(readDone)) << Logged().right(2000).toStdString();
    const int u = receiver ? 0 : 1;
    for (const Typed& t : typed[u]) {
      const QString text = shown->FieldEdit(t.field)->text();
      EXPECT_TRUE(same(t.field, text, t.text)) << path << ": " << text.toStdString();
    }
    EXPECT_EQ(shown->GroupIdEdit()->text(), QString::number(groups[u])) << path;
    void* record = receiver ? static_cast<void*>(&engine.Receivers[0]) : static_cast<void*>(&engine.Transmitters[0]);
    EXPECT_TRUE(frame.m_pPropertiesView->Host().IsUnsent(receiver ? H::PAGE_RX_RECORD : H::PAGE_TX_RECORD, record))
        << path;
  };
  // Typed at once, while the answers to the panel's first read are on their way.
  for (const bool receiver : {true, false}) {
    P* shown = select(receiver);
    ASSERT_NE(shown, nullptr);
    for (const Typed& t : typed[receiver ? 0 : 1])
      Type(shown->FieldEdit(t.field), t.text);
    Type(shown->GroupIdEdit(), QString::number(groups[receiver ? 0 : 1]));
    ASSERT_TRUE(WaitUntil(readDone)) << Logged().right(2000).toStdString();
  }
  // Each shown again after the other: the selection's read.
  check(true, "the receiver again");
  check(false, "the transmitter again");
  check(true, "the receiver once more");

  question.answers = {"Yes"};
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(question.asked, 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.isVisible(); })) << Logged().right(3000).toStdString();
  // What each unit reports now.
  IPReceiverInfo& rx = engine.Receivers[0];
  rx.Name = rx.PendingName = QString();
  rx.GroupID = rx.PendingGroupID = 0;
  rx.Netmask = rx.PendingNetmask = rx.Gateway = rx.PendingGateway = QString();
  rx.MACAddress = rx.PendingMACAddress = QString();
  IPTransmitterInfo& tx = engine.Transmitters[0];
  tx.Name = tx.PendingName = QString();
  tx.GroupID = tx.PendingGroupID = 0;
  tx.Netmask = tx.PendingNetmask = tx.Gateway = tx.PendingGateway = QString();
  tx.MACAddress = tx.PendingMACAddress = QString();
  frame.SelectIPReceiver(&rx, true, true);
  ASSERT_TRUE(WaitUntil(readDone));
  frame.SelectIPTransmitter(&tx, true, true);
  ASSERT_TRUE(WaitUntil(readDone));
  EXPECT_EQ(rx.Name, "Hall");
  EXPECT_EQ(rx.GroupID, 5);
  EXPECT_TRUE(IsSameIPAddress(rx.Netmask, "255.255.0.0")) << rx.Netmask.toStdString();
  EXPECT_TRUE(IsSameIPAddress(rx.Gateway, "127.0.0.254")) << rx.Gateway.toStdString();
  EXPECT_TRUE(IsSameMACAddress(rx.MACAddress, "00:1C:91:00:00:12")) << rx.MACAddress.toStdString();
  EXPECT_EQ(tx.Name, "Stage Cam");
  EXPECT_EQ(tx.GroupID, 6);
  EXPECT_TRUE(IsSameIPAddress(tx.Netmask, "255.255.252.0")) << tx.Netmask.toStdString();
  EXPECT_TRUE(IsSameIPAddress(tx.Gateway, "127.0.0.253")) << tx.Gateway.toStdString();
  EXPECT_TRUE(IsSameMACAddress(tx.MACAddress, "00:1C:91:00:00:13")) << tx.MACAddress.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Site, RecordValues, ::testing::Values(Of("NV6200", "hc4100", KIND_HC4100, H::SLOT_HC4100)),
                         [](const ::testing::TestParamInfo<Model>&) { return std::string("NV6200"); });

}  // namespace
