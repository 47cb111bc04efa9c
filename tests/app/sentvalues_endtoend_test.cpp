// A value the user sets while a write is on its way to the unit is not in that write: the unit's
// answer takes what the write carried when it left, and the newer value stays the user's (shown,
// counted unsent, asked about at Exit, sent by Yes). One case per kind of write: the value A set
// and sent (by Update or by Exit's Yes), the value B set once the word is sent and before the
// unit's answer is taken (the test steps the unit's ticks itself, so no answer comes between),
// then the answer: the unit has A (its simulator holds it) and the model's unit copy is A, B still
// shows and counts unsent, and a second Yes at Exit puts B on the unit.
// A controller-family unit over USB per row, an NV540 decoder on the network (its AV network, whose
// words have no answer of their own and are taken at SPAETIPB's, and its volume, a line of its
// own), and a receiver of a sim_iptv site whose group is typed again between its Update and the
// set's send.
// (A case starts its simulator and the window under the sanitizers: 2.5-6 s a case beside a
// parallel build on all cores, most of it the unit's first connection and reads.)
#include "app/panes/propertiesview.h"
#include "common/paneloverusb.h"
#include "common/questionanswers.h"
#include "common/scanframe.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "controller/simnv540.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "network/probetable.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/matrixpaneldlg.h"
#include "panels/nv540settingsdlg.h"
#include "panels/taskexpansionmatrix.h"
#include "panels/tasknv540properties.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskrl300properties.h"
#include "panels/taskvel8x8rproperties.h"
#include "ui/coloredit.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using F = CTaskDevicePanel::Field;
using H = CDialogProperties;
using E = CTaskExpansionMatrixPanel::Expansion;

// An edit typed over and left with Tab; a list moved with the arrow keys to the entry: the keys a
// user gives, which the wait after Yes sees as a setting made since its send.
void SetTo(QWidget* control, const QString& value) {
  control->setFocus(Qt::MouseFocusReason);
  if (auto* list = qobject_cast<QComboBox*>(control)) {
    const int entry = list->findText(value);
    ASSERT_GE(entry, 0) << value.toStdString();
    for (int i = 0; i < list->count() && list->currentIndex() != entry; ++i)
      QTest::keyClick(list, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex(), entry) << value.toStdString();
    return;
  }
  auto* edit = static_cast<QLineEdit*>(control);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(edit, value);
  QTest::keyClick(edit, Qt::Key_Tab);
}

QString ShownBy(QWidget* control) {
  if (auto* list = qobject_cast<QComboBox*>(control))
    return list->currentText();
  return static_cast<QLineEdit*>(control)->text();
}

QWidget* Name(CTaskDevicePanel* p) { return p->FieldEdit(F::FIELD_NAME); }
QWidget* TcpPort(CTaskDevicePanel* p) { return p->FieldEdit(F::FIELD_PORT); }
QWidget* Port1TxGroup(CTaskDevicePanel* p) { return dynamic_cast<CTaskRL300Properties*>(p)->PortControls(0).txGroup; }
QWidget* Port2Baud(CTaskDevicePanel* p) {
  return dynamic_cast<CTaskRL300Properties*>(p)->PortControls(1).rs232->List(1543);
}
QWidget* ExpansionInputs(CTaskDevicePanel* p) {
  return static_cast<CTaskExpansionMatrixPanel*>(p)->ExpansionEdit(E::EXP_INPUTS);
}
// The Vel8x8R's control type of CAT5e/6 Output 3.
QWidget* Cat5Output3Type(CTaskDevicePanel* p) {
  using C = CQX8x8RControlTaskPanelDlg;
  C* control = static_cast<CTaskVel8x8RProperties*>(p)->ControlDialog();
  for (const auto& [list, entry] : {std::pair{int(C::IDC_GROUP), 3}, std::pair{int(C::IDC_NUMBER), 2}})
    if (control->List(list)->currentIndex() != entry) {
      control->List(list)->setCurrentIndex(entry);
      emit control->List(list)->activated(entry);
    }
  return control->List(C::IDC_TYPE);
}

bool InFlight(const CSDevice& unit, int code) {
  const CControllerLink* link = unit.m_pController.get();
  return link && link->m_nCurrentCommand == code && !link->m_bReady;
}

// The unit's ticks, stepped here in place of its timer: the window's loop turns between them (the
// answers to the words before), but not once the word has gone, so its answer waits until the
// test lets the loop turn again (ResumeTicks, then a wait).
bool StepUntilSent(CSDevice& unit, int code) {
  unit.StopTimer();
  for (int tick = 0; tick < 3000; ++tick) {
    if (InFlight(unit, code))
      return true;
    unit.OnTimer();
    if (InFlight(unit, code))
      return true;
    QTest::qWait(2);
  }
  return false;
}

void ResumeTicks(CSDevice& unit) {
  unit.StartTimer(unit.m_pComm ? CSDevice::kSerialTickSeconds : CSDevice::kNetworkTickSeconds);
}

struct Row {
  const char* name;
  const char* profile;
  int kind;
  int slot;
  const char* extra;  // one more simulator argument
  QWidget* (*control)(CTaskDevicePanel*);
  const char* a;
  const char* b;
  bool byUpdate;  // sent by the panel's Update; else by Exit's Yes
  int code;       // the word whose answer is held back
  const char* key;     // where the simulator's state holds the value
  const char* heldA;   // what it holds once it took A, and B
  const char* heldB;
  QString (*unitCopy)(const CSDevice&);  // the model's copy of what the unit has
  const char* unitA;
  bool (*same)(const QString&, const QString&);
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"HC4100Name", "hc4100", KIND_HC4100, H::SLOT_HC4100, nullptr, Name, "Stage", "Foyer", false, 33, "name", "Stage",
     "Foyer", [](const CSDevice& d) { return d.m_Dev.m_strName; }, "Stage", IsSameString},
    {"HC4100Port", "hc4100", KIND_HC4100, H::SLOT_HC4100, nullptr, TcpPort, "8023", "8024", true, 22, "tcp_port",
     "8023", "8024", [](const CSDevice& d) { return d.m_Dev.m_strTcpPort; }, "8023", IsSameNumber},
    {"RL300Group", "rl300", KIND_RL300, H::SLOT_RL300, nullptr, Port1TxGroup, "11", "13", true, 81, "ports.1.group_a",
     "11", "13", [](const CSDevice& d) { return QString::number(d.m_Dev.m_aPortGroupA[1]); }, "11", IsSameNumber},
    {"RL300Baud", "rl300", KIND_RL300, H::SLOT_RL300, nullptr, Port2Baud, "19200", "4800", false, 85,
     "ports.2.baud_rate", "19200", "4800", [](const CSDevice& d) { return QString::number(d.m_Dev.m_aPortBaud[2]); },
     "19200", IsSameNumber},
    {"Vel8x8RControlType", "vel8x8r", KIND_VEL8X8R, H::SLOT_VEL8X8R, nullptr, Cat5Output3Type, "RS232", "Trigger",
     false, CControllerLink::kUnitLineWord, "outputs.2.c5type", "RS232", "TRIGGER",
     [](const CSDevice& d) { return QString::number(d.m_aCtrlTypeCat5Out[2]); }, "1", IsSameString},
    // Back to the type the unit had before: that too is the user's once the unit took RS232.
    {"Vel8x8RControlTypeBack", "vel8x8r", KIND_VEL8X8R, H::SLOT_VEL8X8R, nullptr, Cat5Output3Type, "RS232", "IR",
     false, CControllerLink::kUnitLineWord, "outputs.2.c5type", "RS232", "IR",
     [](const CSDevice& d) { return QString::number(d.m_aCtrlTypeCat5Out[2]); }, "1", IsSameString},
    {"Tar8x8Expansion", "tar8x8", KIND_TAR8X8, H::SLOT_TAR8X8, "--no-echo", ExpansionInputs, "12", "14", true, 112,
     "exp_inputs", "12", "14", [](const CSDevice& d) { return QString::number(d.m_nExpInputsDev); }, "12",
     IsSameNumber},
};

// The value at a dotted path of the state; a number segment indexes an array.
Json::Value HeldAt(const Json::Value& root, const char* key) {
  Json::Value v = root;
  for (const QString& part : QString::fromLatin1(key).split(QLatin1Char('.'))) {
    bool number = false;
    const int index = part.toInt(&number);
    v = number ? (v.isArray() ? v[static_cast<Json::ArrayIndex>(index)] : Json::Value()) : v[part.toStdString()];
  }
  return v.isString() ? v : Json::Value(std::to_string(v.asInt()));
}

class SentValues : public PanelOverUsb<ScanFrame>, public ::testing::WithParamInterface<Row> {
protected:
  SentValues() : PanelOverUsb(GetParam().profile, GetParam().kind, GetParam().slot, false) {
    state = home.Path() + "state.json";
    m_extraArgs = {"--state", state};
    if (GetParam().extra)
      m_extraArgs << GetParam().extra;
    // The wait a network restart shows (a countdown of seconds) is stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame.IPEngine().WaitDialog)
        frame.IPEngine().OnWaitTimer();
    });
    countdown.start();
  }
  // The window's timers run; the link's own steps (a restart's wait) run in ticks here.
  bool WaitUntil(const std::function<bool()>& done) override {
    return paneloverusb::WaitStepping(frame, unit, done);
  }
  CControllerLink* Link() const { return unit ? unit->m_pController.get() : nullptr; }
  bool Idle() const {
    const CControllerLink* link = Link();
    return link && link->IsQueueEmpty() && link->m_bReady && !link->IsWriteFollowed() && unit->m_LinkSteps.empty();
  }
  bool Unsent() { return frame.Panes().m_pPropertiesView->Host().IsUnsent(H::PAGE_DEVICE, unit); }
  QString Held(const char* key) {
    QFile f(state);
    Json::Value root;
    if (f.open(QIODevice::ReadOnly))
      ParseJson(f.readAll().toStdString(), root);
    return QString::fromStdString(HeldAt(root, key).asString());
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text().right(3000); }

  QString state;
  QTimer countdown;
};

TEST_P(SentValues, AValueSetBeforeTheAnswerStaysTheUsersAndASecondYesSendsIt) {
  const Row& row = GetParam();
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.Window().show();
  frame.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  QuestionAnswers question;
  QWidget* control = row.control(panel);
  ASSERT_NE(control, nullptr);
  SetTo(control, QString::fromLatin1(row.a));
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(Unsent());

  if (row.byUpdate) {
    panel->UpdateButtons()->Item<QPushButton>(CUpdateTaskPanelDlg::IDC_UPDATE)->click();
  } else {
    // Exit asks, and Yes starts the send; the question that comes again once the unit has
    // answered is kept open with Cancel, so the window stays for what follows.
    question.answers = {"Yes", "Cancel"};
    EXPECT_FALSE(frame.Window().close());
    ASSERT_EQ(question.asked, 1);
  }
  ASSERT_TRUE(StepUntilSent(*unit, row.code)) << Logged().toStdString();
  control = row.control(panel);
  SetTo(control, QString::fromLatin1(row.b));
  ResumeTicks(*unit);
  if (HasFatalFailure())
    return;

  if (row.byUpdate)
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  else
    ASSERT_TRUE(WaitUntil([&] { return Idle() && question.asked == 2; })) << Logged().toStdString();
  EXPECT_TRUE(row.same(Held(row.key), QString::fromLatin1(row.heldA))) << "the unit holds " << Held(row.key).toStdString();
  EXPECT_TRUE(row.same(row.unitCopy(*unit), QString::fromLatin1(row.unitA)))
      << "the unit's copy is " << row.unitCopy(*unit).toStdString();
  control = row.control(panel);
  EXPECT_EQ(ShownBy(control), QString::fromLatin1(row.b));
  EXPECT_TRUE(Unsent());

  // Exit asks about the unit again; Yes puts B on it and the window closes.
  const int asked = question.asked;
  question.answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(question.asked, asked + 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().toStdString();
  EXPECT_TRUE(row.same(Held(row.key), QString::fromLatin1(row.heldB))) << "the unit holds " << Held(row.key).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writes, SentValues, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A receiver of a sim_iptv site beside the USB unit the window fixture connects.
class SentRecordValues : public PanelOverUsb<ScanFrame> {
protected:
  SentRecordValues() : PanelOverUsb("hc4100", KIND_HC4100, H::SLOT_HC4100, false) {
    tcp = std::make_unique<ScopedEnv>("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
    udp = std::make_unique<ScopedEnv>("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  }
  void SetUp() override {
    iptvState = home.Path() + "iptv.json";
    iptv.start(SimPath("/sim_iptv"), {"--unit", "rx:127.0.0.2:Screen 1:mac=001C91000002:group=1", "--state", iptvState});
    ASSERT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    PanelOverUsb::SetUp();
  }
  // The request scheduler's ticks, more often than the window's timer gives them.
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
  int HeldGroup() {
    QFile f(iptvState);
    Json::Value root;
    if (f.open(QIODevice::ReadOnly))
      ParseJson(f.readAll().toStdString(), root);
    return root["units"][0]["group"].asInt();
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text().right(3000); }

  std::unique_ptr<ScopedEnv> tcp, udp;
  QString iptvState;
  QProcess iptv;
  StopProcess stopIptv{iptv};
};

// The group set is queued by Update and takes the record's group only at the unit's Done; a
// group typed before that stays the user's.
TEST_F(SentRecordValues, AGroupTypedBeforeTheSetsAnswerStaysTheUsersAndASecondYesSendsIt) {
  ASSERT_TRUE(WaitUntil([&] { return unit->m_pController && unit->m_pController->IsQueueEmpty(); }))
      << Logged().toStdString();
  frame.Window().show();
  frame.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  QuestionAnswers question;
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Receivers[0].IPAddress = QStringLiteral("127.0.0.2");
  engine.Receivers[0].Name = engine.Receivers[0].PendingName = QStringLiteral("Screen 1");
  engine.ReceiverCount = 1;
  IPReceiverInfo& rx = engine.Receivers[0];
  const auto quiet = [&] {
    return engine.QueuedCount() == 0 && engine.RxReadMask == 0 && !engine.HasRequestsFor(QStringLiteral("127.0.0.2"));
  };
  frame.Panes().SelectIPReceiver(&rx, true, true);
  auto* shown = dynamic_cast<CTaskNV6200Properties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(WaitUntil(quiet)) << Logged().toStdString();
  ASSERT_EQ(rx.GroupID, 1);

  SetTo(shown->GroupIdEdit(), QStringLiteral("5"));
  shown->UpdateButtons()->Item<QPushButton>(CUpdateTaskPanelDlg::IDC_UPDATE)->click();
  ASSERT_GT(engine.QueuedCount(), 0);
  SetTo(shown->GroupIdEdit(), QStringLiteral("7"));  // before the set has gone
  ASSERT_TRUE(WaitUntil(quiet)) << Logged().toStdString();
  EXPECT_EQ(HeldGroup(), 5);
  EXPECT_EQ(rx.GroupID, 5);
  EXPECT_EQ(rx.PendingGroupID, 7);
  EXPECT_EQ(shown->GroupIdEdit()->text(), QStringLiteral("7"));
  EXPECT_TRUE(frame.Panes().m_pPropertiesView->Host().IsUnsent(H::PAGE_RX_RECORD, &rx));

  question.answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(question.asked, 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().toStdString();
  EXPECT_EQ(HeldGroup(), 7);
}

// An NV540 decoder on the network link, its simulator in this process.
struct NV540Row {
  const char* name;
  QWidget* (*control)(CTaskNV540Properties&);
  const char* a;
  const char* b;
  bool byUpdate;
  int code;
  const char* key;  // in the simulator's settings
  QString (*unitCopy)(const CSDevice&);
  bool (*same)(const QString&, const QString&);
};

void PrintTo(const NV540Row& row, std::ostream* os) { *os << row.name; }

const NV540Row kNV540Rows[] = {
    {"AVNetworkAddress",
     [](CTaskNV540Properties& p) -> QWidget* { return p.VideoEdit(CTaskNV540Properties::VIDEO_IP); }, "10.0.0.15",
     "10.0.0.16", true, 30, "aux.ip", [](const CSDevice& d) { return d.m_strAuxIPDev; }, IsSameIPAddress},
    {"Volume",
     [](CTaskNV540Properties& p) -> QWidget* { return p.VideoAudio()->Edit(CNV540VASTaskPanelDlg::IDC_VOLUME); },
     "30", "31", false, CControllerLink::kUnitLineWord, "own.av",
     [](const CSDevice& d) { return QString::number(d.m_OwnEntry.m_aStream[SV_AV]); }, IsSameNumber},
};

class NV540Decoder : public ::testing::Test, protected QuestionAnswers {
protected:
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(CopyPanelTemplates(home));
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame && frame->IPEngine().WaitDialog)
        frame->IPEngine().OnWaitTimer();
    });
    countdown.start();
    SimNV540Options o;
    o.decoder = true;
    o.id = "6";
    o.name = "Wall Dec";
    o.systemId = 6;
    uint32_t address = 0;
    ASSERT_TRUE(ParseDottedAddress(QStringLiteral("127.0.0.6"), address));
    ASSERT_TRUE(sim.Start(address, 23, o, ""));
    frame = std::make_unique<ScanFrame>();
    ASSERT_TRUE(frame->Create());
    auto unit = std::make_unique<CSDevice>();
    unit->SetOwner(&frame->DeviceLinks());
    unit->m_nKind = KIND_NV540DEC;
    unit->m_strModel = "QX-NV540DEC";
    unit->m_Dev.m_strName = "Wall Dec";
    unit->m_Dev.m_strIP = "127.0.0.6";
    unit->m_Dev.m_strTcpPort = "23";
    unit->m_Dev.m_strMAC = "00:1A:2B:00:10:06";
    unit->m_Edit = unit->m_Dev;
    d = unit.get();
    frame->DeviceLinks().m_ReceiverDevices.push_back(std::move(unit));
    frame->m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame->Window().show();
    frame->Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame->Window()));
    panel = static_cast<CTaskNV540Properties*>(Host().Panel(H::SLOT_NV540_RX));
  }
  void TearDown() override {
    countdown.stop();
    StopAnswering();
    frame.reset();
    sim.Stop();
  }
  H& Host() const { return frame->Panes().m_pPropertiesView->Host(); }
  QString Logged() const { return frame->Log().m_StatusLog.Text().right(3000); }
  bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          // The 30 s restart after SPAETIPB is 3,000 of the link's ticks.
          for (int i = 0; i < 500 && d && !d->m_LinkSteps.empty(); ++i)
            d->RunPendingSteps();
          return done();
        },
        paneloverusb::kStartMs);
  }
  bool Idle() const {
    const CControllerLink* link = d->m_pController.get();
    return link && link->IsQueueEmpty() && link->m_bReady && !link->IsReadFollowed() && !link->IsWriteFollowed() &&
           d->m_LinkSteps.empty();
  }
  bool Unsent() const { return Host().IsUnsent(H::PAGE_DEVICE, d); }
  QString Held(const char* key) const {
    const Json::Value v = HeldAt(sim.State().settings, key);
    return QString::fromStdString(v.asString());
  }

  TempHome home;
  QTimer countdown;
  SimNV540Server sim;
  std::unique_ptr<ScanFrame> frame;
  CSDevice* d = nullptr;
  CTaskNV540Properties* panel = nullptr;
};

class SentNV540Values : public NV540Decoder, public ::testing::WithParamInterface<NV540Row> {};

TEST_P(SentNV540Values, AValueSetBeforeTheAnswerStaysTheUsersAndASecondYesSendsIt) {
  const NV540Row& row = GetParam();
  frame->Selection().SelectDevice(d, true);
  ASSERT_EQ(Host().ShownPanel(), panel);
  ASSERT_TRUE(WaitUntil([&] { return Idle() && panel->VersionEdit()->text() == "1.0.0"; })) << Logged().toStdString();
  QWidget* control = row.control(*panel);
  SetTo(control, QString::fromLatin1(row.a));
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(Unsent());
  if (row.byUpdate) {
    panel->UpdateButtons()->Item<QPushButton>(CUpdateTaskPanelDlg::IDC_UPDATE)->click();
  } else {
    answers = {"Yes", "Cancel"};
    EXPECT_FALSE(frame->Window().close());
    ASSERT_EQ(asked, 1);
  }
  ASSERT_TRUE(StepUntilSent(*d, row.code)) << Logged().toStdString();
  SetTo(row.control(*panel), QString::fromLatin1(row.b));
  ResumeTicks(*d);
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(WaitUntil([&] { return Idle() && (row.byUpdate || asked == 2); })) << Logged().toStdString();
  EXPECT_TRUE(row.same(Held(row.key), QString::fromLatin1(row.a))) << "the unit holds " << Held(row.key).toStdString();
  EXPECT_TRUE(row.same(row.unitCopy(*d), QString::fromLatin1(row.a))) << "the unit's copy is "
                                                                        << row.unitCopy(*d).toStdString();
  EXPECT_TRUE(row.same(ShownBy(row.control(*panel)), QString::fromLatin1(row.b)))
      << "shows " << ShownBy(row.control(*panel)).toStdString();
  EXPECT_TRUE(Unsent());

  const int before = asked;
  answers = {"Yes"};
  EXPECT_FALSE(frame->Window().close());
  EXPECT_EQ(asked, before + 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Logged().toStdString();
  EXPECT_TRUE(row.same(Held(row.key), QString::fromLatin1(row.b))) << "the unit holds " << Held(row.key).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writes, SentNV540Values, ::testing::ValuesIn(kNV540Rows),
                         [](const ::testing::TestParamInfo<NV540Row>& info) { return std::string(info.param.name); });


// SPAETIPB answered after its wait ran out (the unit's answer held in the link until the loop
// turns, the ticks stepped here): the late answer takes nothing; the address is in doubt, so
// once the write has ended the unit's status is read back, and what the unit has (here: it did
// take it) becomes the unit's value: nothing is left unsent and Exit asks nothing.
TEST_F(NV540Decoder, AnApplyAnsweredAfterItsWaitTakesNothingAndIsReadBack) {
  frame->Selection().SelectDevice(d, true);
  ASSERT_TRUE(WaitUntil([&] { return Idle() && panel->VersionEdit()->text() == "1.0.0"; })) << Logged().toStdString();
  const QString unitHas = d->m_strAuxIPDev;
  QWidget* address = panel->VideoEdit(CTaskNV540Properties::VIDEO_IP);
  SetTo(address, QStringLiteral("10.0.0.15"));
  if (HasFatalFailure())
    return;
  panel->UpdateButtons()->Item<QPushButton>(CUpdateTaskPanelDlg::IDC_UPDATE)->click();
  ASSERT_TRUE(StepUntilSent(*d, 30)) << Logged().toStdString();
  for (int tick = 0; tick < kReplyWaitTicks; ++tick)
    d->OnTimer();
  ASSERT_FALSE(InFlight(*d, 30));
  // Stepped until the write has ended and the address in doubt is to be read back (or the idle
  // link's keep-alive, code 0, went first); from there the link's ticks are its own, so the
  // read-back's wait is a real one.
  CControllerLink& link = *d->m_pController;
  for (int tick = 0; tick < 2 * kPollApplicationTicks && link.m_nCurrentCommand != 0 && !link.IsReadingBack(); ++tick) {
    d->OnTimer();
    QCoreApplication::processEvents();
  }
  ResumeTicks(*d);

  EXPECT_TRUE(Logged().contains(QStringLiteral("Update of QX-NV540DEC \"Wall Dec\" failed: no reply to 1 of")))
      << Logged().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Idle() && Logged().contains(QStringLiteral("read back")); }))
      << Logged().toStdString();
  ASSERT_TRUE(Logged().contains(QStringLiteral("read back: the panel shows what the unit has"))) << Logged().toStdString();
  EXPECT_NE(unitHas, d->m_strAuxIPDev);
  EXPECT_TRUE(IsSameIPAddress(d->m_strAuxIPDev, QStringLiteral("10.0.0.15"))) << "the unit's, as read back";
  EXPECT_TRUE(IsSameIPAddress(ShownBy(panel->VideoEdit(CTaskNV540Properties::VIDEO_IP)), QStringLiteral("10.0.0.15")));
  EXPECT_FALSE(Unsent());

  EXPECT_TRUE(frame->Window().close());
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(IsSameIPAddress(Held("aux.ip"), QStringLiteral("10.0.0.15"))) << Held("aux.ip").toStdString();
}

}  // namespace
