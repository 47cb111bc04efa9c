// What the user types in a unit's fields is the user's value in the device model: every read the
// program makes of the unit (a selection's full read, the link opened again, the status poll, the
// read after a firmware step) writes only what the unit has, so each typed value still shows,
// counts as unsent, and Yes at Exit puts it on the simulated unit; the fill while the unit runs
// its bootloader shows it too. Each model's panel over USB, and a receiver and a transmitter of
// a sim_iptv site (each simulator's state file says what the unit holds).
// (Each case starts its simulators and runs the window under the sanitizers and reads the unit
// five times over its link: 30-40 s a case on a busy machine. The network restart after the
// address is written, and the wait before a receiver's reboot, are stepped by the test.)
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
#include "panels/tasknv6200properties.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskrl300properties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>

namespace {

using F = CTaskDevicePanel::Field;
using H = CDialogProperties;

// The field clicked into, typed over, and left with Tab.
void Type(QLineEdit* field, const QString& text) {
  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  TypeKeys(field, text);
  QTest::keyClick(field, Qt::Key_Tab);
}

struct Model {
  const char* profile;
  int kind;
  int slot;
};

struct FieldCase {
  const char* key;  // where the simulator's state holds it ("ports.1.rs_tx": a port's entry)
  const char* typed;
  bool (*same)(const QString&, const QString&);
  CColorEdit* (*edit)(CTaskDevicePanel*);  // null: the model has no such field
};

template <F field>
CColorEdit* FieldOf(CTaskDevicePanel* panel) {
  return panel->FieldEdit(field);
}

CColorEdit* RL300Port1Level(CTaskDevicePanel* panel) {
  auto* rl300 = dynamic_cast<CTaskRL300Properties*>(panel);
  return rl300 ? rl300->PortControls(0).level->LevelEdit() : nullptr;
}

// Every field of a device panel that the user can type in, and the models' own number fields
// whose value the simulator keeps.
const FieldCase kFields[] = {
    {"name", "Stage", IsSameString, FieldOf<F::FIELD_NAME>},
    {"mac", "00:1A:2B:3C:4D:77", IsSameMACAddress, FieldOf<F::FIELD_MAC>},
    {"ip", "192.168.1.150", IsSameIPAddress, FieldOf<F::FIELD_IP>},
    {"mask", "255.255.0.0", IsSameIPAddress, FieldOf<F::FIELD_MASK>},
    {"gateway", "192.168.1.254", IsSameIPAddress, FieldOf<F::FIELD_GATEWAY>},
    {"tcp_port", "8023", IsSameNumber, FieldOf<F::FIELD_PORT>},
    {"ports.1.rs_tx", "3", IsSameNumber, RL300Port1Level},
};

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
};

TEST_P(UnitValues, EveryReadKeepsWhatWasTypedAndYesPutsItOnTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QuestionAnswers question;
  if (GetParam().kind == KIND_RL300)
    ASSERT_NE(RL300Port1Level(panel), nullptr);
  for (const FieldCase& c : kFields)
    if (CColorEdit* edit = c.edit(panel))
      Type(edit, c.typed);
  const auto check = [&](const char* path) {
    for (const FieldCase& c : kFields) {
      CColorEdit* edit = c.edit(panel);
      if (!edit)
        continue;
      EXPECT_TRUE(c.same(edit->text(), c.typed)) << path << ": " << c.key << " shows " << edit->text().toStdString();
      EXPECT_EQ(edit->GetTextColor(), FieldColors::kEditedText) << path << ": " << c.key;
    }
    EXPECT_TRUE(Unsent()) << path;
  };
  check("typed");

  // Each path returns whether it asked the unit anything (a model without a status poll has
  // none to run).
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
         EXPECT_EQ(name->text(), QStringLiteral("Stage (Bootloader)"));
         for (const FieldCase& c : kFields)
           if (CColorEdit* edit = c.edit(panel); edit && edit != name)
             EXPECT_TRUE(c.same(edit->text(), c.typed)) << c.key << " shows " << edit->text().toStdString();
         unit->SetMode(2);
         unit->m_pController->StartSession(kPurposeReadAll);
         return true;
       }},
  };
  for (const ReadPath& path : paths) {
    SCOPED_TRACE(path.what);
    simLog += sim.readAllStandardError();
    const qsizetype from = simLog.size();
    if (!path.run())
      continue;
    ASSERT_TRUE(WaitUntil([&] { return Idle() && ReadSince(from); })) << Logged().right(2000).toStdString();
    ASSERT_EQ(frame.m_pPropertiesView->Host().ShownPanel(), panel);
    check(path.what);
  }

  question.answers = {"Yes"};
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(question.asked, 1);
  ASSERT_TRUE(WaitUntil([&] { return !frame.isVisible(); })) << Logged().right(3000).toStdString();
  const Json::Value held = State();
  for (const FieldCase& c : kFields) {
    if (!c.edit(panel))
      continue;
    const Json::Value v = HeldAt(held, c.key);
    const QString text = v.isString() ? QString::fromStdString(v.asString()) : QString::number(v.asInt());
    EXPECT_TRUE(c.same(text, c.typed)) << c.key << ": the unit holds " << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Models, UnitValues,
                         ::testing::Values(Model{"hc4100", KIND_HC4100, H::SLOT_HC4100},
                                           Model{"rl300", KIND_RL300, H::SLOT_RL300},
                                           Model{"vel8x8r", KIND_VEL8X8R, H::SLOT_VEL8X8R}),
                         [](const ::testing::TestParamInfo<Model>& info) { return std::string(info.param.profile); });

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
    // The wait before a unit's reboot (a modal countdown of seconds) is stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame.IPEngine().WaitDialog)
        frame.IPEngine().OnWaitTimer();
    });
    countdown.start();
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
  QTimer countdown;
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

INSTANTIATE_TEST_SUITE_P(Site, RecordValues, ::testing::Values(Model{"hc4100", KIND_HC4100, H::SLOT_HC4100}),
                         [](const ::testing::TestParamInfo<Model>&) { return std::string("NV6200"); });

}  // namespace
