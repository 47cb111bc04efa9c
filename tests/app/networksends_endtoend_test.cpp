// Several units on the network link at one Yes, through the main window with the simulators:
// NV540 units (in-process simulators on their own loopback addresses), an HC4100 over TCP and a
// receiver of a sim_iptv site. Exit, Yes: every unit's settings reach that unit, whichever panel
// the Properties pane shows, and the window closes once each has answered; the units on the
// network link take it in turn. A unit that says nothing fails alone: the box names only it, the
// others have their settings, and afterwards the units' panels read and apply again. While the
// close waits, a modal progress dialog names each unit and holds the window.
// (Each unit's turn replaces the link's connection with the link's own pauses, 1.4 s, and opens
// the unit with its read: the eight-unit row alone takes about 25 s. The pauses are the link's
// real ones, since what is tested is the handing over of that one connection.)
#include "app/canvas/framecanvas.h"
#include "app/docking/dockingpanes.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/panes/propertiesview.h"
#include "app/selection/selectionrouting.h"
#include "app/unsent/sendbeforedrop.h"
#include "common/fakeprompts.h"
#include "common/loopbacknetwork.h"
#include "common/questionanswers.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/typekeys.h"
#include "controller/simnv540.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "panels/dialogproperties.h"
#include "panels/nv540settingsdlg.h"
#include "panels/tasknv540properties.h"
#include "panels/tasknv6200properties.h"
#include "panels/unsentsettings.h"
#include "platform/prompts.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 50000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

using H = CDialogProperties;
using P = CTaskNV540Properties;
using V = CNV540VASTaskPanelDlg;
using W = CNV540VWallTaskPanelDlg;

uint32_t Ip(const QString& text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(text, a));
  return a;
}

QString NV540Address(int i) { return QStringLiteral("127.0.0.%1").arg(10 + i); }
constexpr char kControllerAddress[] = "127.0.0.30";
constexpr char kReceiverAddress[] = "127.0.0.40";

class NetworkSends : public ::testing::Test, protected QuestionAnswers {
protected:
  NetworkSends() : tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1"), udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1") {}
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(CopyPanelTemplates(home));
    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    ASSERT_TRUE(frame->Create());
    frame->m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame->Window().show();
    frame->Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame->Window()));
  }
  void TearDown() override {
    StopAnswering();
    frame.reset();
    for (auto& sim : sims)
      sim->Stop();
    for (QProcess* process : {&controller, &iptv})
      if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kWaitMs))
          process->kill();
      }
  }

  H& Host() const { return frame->Panes().m_pPropertiesView->Host(); }
  QString Log() const { return frame->Log().m_StatusLog.Text().right(4000); }
  CDeviceLinks& Links() const { return frame->DeviceLinks(); }

  // The silent unit's reply waits run out in its own ticks, stepped here while it holds the
  // link; every other unit answers as fast as it can. The request scheduler's ticks run about
  // as often as the window's own timer runs them.
  bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer since;
    since.start();
    return QTest::qWaitFor(
        [&] {
          if (since.elapsed() >= 100) {
            frame->Canvas().OnCommandTimer();
            since.restart();
          }
          if (silent && Links().NetworkLinkHolder() == silent)
            for (int i = 0; i < 20; ++i)
              silent->OnTimer();
          return done();
        },
        kWaitMs);
  }
  static bool Idle(const CSDevice* d) {
    const CControllerLink* link = d->m_pController.get();
    return link && link->IsQueueEmpty() && link->m_bReady && !link->IsReadFollowed() && !link->IsWriteFollowed() &&
           d->m_LinkSteps.empty();
  }

  CSDevice* Listed(std::unique_ptr<CSDevice> d, DeviceList& list) {
    d->m_Edit = d->m_Dev;
    CSDevice* listed = d.get();
    list.push_back(std::move(d));
    return listed;
  }
  // NV540 unit i at its own address: decoders at odd places, encoders at even ones.
  CSDevice* AddNV540(int i) {
    const bool decoder = i % 2 == 1;
    SimNV540Options o;
    o.decoder = decoder;
    o.id = std::to_string(10 + i);
    o.name = "Unit " + std::to_string(i);
    o.systemId = 10 + i;
    sims.push_back(std::make_unique<SimNV540Server>());
    EXPECT_TRUE(sims.back()->Start(Ip(NV540Address(i)), 23, o, ""));
    auto d = std::make_unique<CSDevice>(&Links());
    d->m_nKind = decoder ? KIND_NV540DEC : KIND_NV540ENC;
    d->m_strModel = decoder ? "QX-NV540DEC" : "QX-NV540ENC";
    d->m_Dev.m_strName = QString::fromStdString(o.name);
    d->m_Dev.m_strIP = NV540Address(i);
    d->m_Dev.m_strTcpPort = "23";
    d->m_Dev.m_strMAC = QStringLiteral("00:1A:2B:00:10:%1").arg(10 + i);
    units.push_back(Listed(std::move(d), decoder ? Links().m_ReceiverDevices : Links().m_TransmitterDevices));
    return units.back();
  }
  // An HC4100 over TCP, whose own report gives the address it is reached at.
  CSDevice* AddController() {
    controllerState = home.Path() + "controller.json";
    Json::Value profile;
    EXPECT_TRUE(LoadJsonFile(FixturePath("/sim/controller/profiles/hc4100.json"), profile));
    profile["settings"]["ip"] = kControllerAddress;
    const QString profileFile = home.Path() + "hc4100.json";
    {
      QFile out(profileFile);
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(QByteArray::fromStdString(Json::writeString(Json::StreamWriterBuilder(), profile)));
    }
    controller.start(SimPath("/sim_controller"), {"--profile", profileFile, "--tcp", QStringLiteral("%1:23").arg(kControllerAddress),
                                                  "--state", controllerState});
    while (!controller.canReadLine() && controller.waitForReadyRead(kWaitMs)) {
    }
    EXPECT_FALSE(controller.readLine().trimmed().isEmpty());
    auto d = std::make_unique<CSDevice>(&Links());
    d->m_nKind = KIND_HC4100;
    d->m_strModel = "QX-HC4100";
    d->m_Dev.m_strName = "Main";
    d->m_Dev.m_strIP = kControllerAddress;
    d->m_Dev.m_strTcpPort = "23";
    units.push_back(Listed(std::move(d), Links().m_FoundDevices));
    return units.back();
  }
  // Receiver "Screen 1" of a sim_iptv site, read and shown, group 5 typed on its panel.
  IPReceiverInfo* AddReceiverWithGroup() {
    iptv.start(SimPath("/sim_iptv"), {"--unit", QStringLiteral("rx:%1:Screen 1:mac=001C91000040:group=1").arg(kReceiverAddress),
                                      "--scan-port", "19077"});
    EXPECT_TRUE(iptv.waitForReadyRead(kWaitMs) && iptv.readLine().startsWith("READY"));
    CIPCommandEngine& engine = frame->IPEngine();
    IPReceiverInfo& r = engine.Receivers[0];
    r.Name = QStringLiteral("Screen 1");
    r.IPAddress = kReceiverAddress;
    engine.ReceiverCount = 1;
    frame->Panes().SelectIPReceiver(&r, true, true);
    EXPECT_TRUE(WaitUntil([&] { return engine.QueuedCount() == 0 && engine.RxReadMask == 0; })) << Log().toStdString();
    auto* panel = dynamic_cast<CTaskNV6200RXProperties*>(Host().ShownPanel());
    EXPECT_NE(panel, nullptr);
    if (!panel)
      return nullptr;
    Type(panel->GroupIdEdit(), "5");
    EXPECT_TRUE(Host().IsUnsent(H::PAGE_RX_RECORD, &r));
    return &r;
  }
  // A new name for the unit, as its panel's name field sets it.
  void Rename(CSDevice* d, const QString& name) {
    d->m_Edit.m_strName = name;
    Host().UnsentRecord().Note(H::PAGE_DEVICE, d);
    ASSERT_TRUE(Host().IsUnsent(H::PAGE_DEVICE, d));
  }
  // Shown as an entry of its configuration shows it: the panel reads the unit.
  void Show(CSDevice* d) {
    frame->Selection().SelectDevice(d, true);
    ASSERT_TRUE(WaitUntil([&] { return Idle(d) && d->IsLinkOpen(); })) << Log().toStdString();
  }
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    TypeKeys(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
  }
  P* Panel(const CSDevice* d) const {
    return static_cast<P*>(Host().Panel(d->m_nKind == KIND_NV540DEC ? H::SLOT_NV540_RX : H::SLOT_NV540_TX));
  }
  Json::Value Own(size_t i) const { return sims[i]->State().settings["own"]; }
  std::string NameOn(size_t i) const { return sims[i]->State().settings["name"].asString(); }
  Json::Value ControllerState() const {
    Json::Value root;
    LoadJsonFile(controllerState, root);
    return root;
  }

  // Exit, Yes. While the close waits, its dialog holds the window: a second Exit asks nothing.
  void ExitYes() {
    answers = {"Yes"};
    EXPECT_FALSE(frame->Window().close());
    EXPECT_EQ(asked, 1);
    QProgressDialog* progress = frame->SendBeforeDrop().Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), progress);
    for (const CSDevice* d : units)
      EXPECT_TRUE(progress->labelText().contains(CSendBeforeDrop::UnitName(H::PAGE_DEVICE, d)))
          << progress->labelText().toStdString();
    answers = {"Cancel"};
    EXPECT_FALSE(frame->Window().close());
    EXPECT_EQ(asked, 1) << "the close waits: nothing is asked again";
    answers.clear();
  }

  ScopedEnv tcp, udp;
  TempHome home;
  std::vector<std::unique_ptr<SimNV540Server>> sims;
  QProcess controller, iptv;
  QString controllerState;
  std::unique_ptr<CTestWindow> frame;
  std::vector<CSDevice*> units;
  CSDevice* silent = nullptr;
  FakePrompts prompts;
};

// The pair: the encoder's volume typed on its panel, the decoder's wall on and its
// count typed on its own, the decoder's panel shown. Both units reach their values.
TEST_F(NetworkSends, TheNV540PairTakesWhatWasTypedOnEach) {
  CSDevice* encoder = AddNV540(0);
  CSDevice* decoder = AddNV540(1);
  Show(encoder);
  Type(Panel(encoder)->VideoAudio()->Edit(V::IDC_VOLUME), "30");
  Show(decoder);
  Panel(decoder)->VideoWall()->Check(W::IDC_WALL_ON)->click();
  Type(Panel(decoder)->VideoWall()->Edit(W::IDC_MAIN_H), "3");
  ASSERT_TRUE(Host().IsUnsent(H::PAGE_DEVICE, encoder));
  ASSERT_TRUE(Host().IsUnsent(H::PAGE_DEVICE, decoder));

  ExitYes();
  ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Log().toStdString();
  EXPECT_EQ(Own(0)["av"].asInt(), 30);
  EXPECT_EQ(Own(1)["vw"].asInt(), 1);
  EXPECT_EQ(Own(1)["mwh"].asInt(), 3);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_TRUE(Log().contains("Device settings: every unit has taken them.")) << Log().toStdString();
}

// Two, three and eight units renamed, the second shown; one of them silent in some rows: the
// others take their names, the box names only the silent one, and Abort keeps the window, where
// the shown unit's panel and another's read and apply again.
struct Row {
  int units;
  int silent;  // -1: every unit answers
};

class UnitsAtOneYes : public NetworkSends, public ::testing::WithParamInterface<Row> {};

TEST_P(UnitsAtOneYes, EachUnitIsSentAndASilentOneFailsAlone) {
  const Row row = GetParam();
  for (int i = 0; i < row.units; ++i)
    AddNV540(i);
  for (int i = 0; i < row.units; ++i)
    Rename(units[static_cast<size_t>(i)], QStringLiteral("Stage %1").arg(i));
  Show(units[1]);
  if (row.silent >= 0) {
    silent = units[static_cast<size_t>(row.silent)];
    sims[static_cast<size_t>(row.silent)]->SetSilent(true);
    prompts.answers = {qxms::IDABORT};
  }
  ExitYes();
  if (row.silent < 0) {
    ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Log().toStdString();
  } else {
    ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); })) << Log().toStdString();
    EXPECT_TRUE(frame->Window().isVisible());
    const QString box = prompts.boxes.back().text;
    EXPECT_TRUE(box.contains(CSendBeforeDrop::UnitName(H::PAGE_DEVICE, silent) + ": the unit did not answer"))
        << box.toStdString();
    for (const CSDevice* d : units)
      if (d != silent)
        EXPECT_FALSE(box.contains(CSendBeforeDrop::UnitName(H::PAGE_DEVICE, d))) << box.toStdString();
    EXPECT_EQ(frame->SendBeforeDrop().Progress(), nullptr);
    EXPECT_TRUE(Host().IsUnsent(H::PAGE_DEVICE, silent)) << "Abort keeps its name unsent";
  }
  for (int i = 0; i < row.units; ++i)
    if (i != row.silent)
      EXPECT_EQ(NameOn(static_cast<size_t>(i)), "Stage " + std::to_string(i)) << i;
  if (row.silent < 0)
    return;
  sims[static_cast<size_t>(row.silent)]->SetSilent(false);
  silent = nullptr;
  // The shown unit's panel reads again, and its Apply reaches it; so does another's.
  for (CSDevice* d : {units[1], units[0]}) {
    if (d != units[1])
      Show(d);
    const int reads = static_cast<int>(Log().count("Read of " + d->m_strModel));
    Panel(d)->Read();
    ASSERT_TRUE(WaitUntil([&] { return Idle(d) && Log().count("Read of " + d->m_strModel) > reads; })) << Log().toStdString();
    Type(Panel(d)->VideoAudio()->Edit(V::IDC_VOLUME), "25");
    static_cast<QPushButton*>(Panel(d)->VideoAudio()->GetDlgItem(V::IDC_APPLY))->click();
    const size_t i = static_cast<size_t>(d == units[0] ? 0 : 1);
    EXPECT_TRUE(WaitUntil([&] { return Own(i)["av"].asInt() == 25; })) << Log().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitsAtOneYes,
                         ::testing::Values(Row{2, -1}, Row{3, -1}, Row{8, -1}, Row{2, 0}, Row{3, 2}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::to_string(info.param.units) + "Units" +
                                  (info.param.silent < 0 ? std::string() : "Silent" + std::to_string(info.param.silent));
                         });

// An NV540 and a receiver, and with them a controller over TCP: each reaches its value; with
// the NV540 silent, the others still do and the box names only it.
struct MixedRow {
  const char* what;
  bool controller;
  bool silentNV540;
};

class MixedUnits : public NetworkSends, public ::testing::WithParamInterface<MixedRow> {};

TEST_P(MixedUnits, EveryUnitReachesItsValue) {
  CSDevice* unit = AddNV540(1);
  CSDevice* main = GetParam().controller ? AddController() : nullptr;
  IPReceiverInfo* screen = AddReceiverWithGroup();
  ASSERT_NE(screen, nullptr);
  Rename(unit, "Stage");
  if (main)
    Rename(main, "Rack");
  if (GetParam().silentNV540) {
    silent = unit;
    sims[0]->SetSilent(true);
    prompts.answers = {qxms::IDABORT};
  }
  ExitYes();
  if (GetParam().silentNV540) {
    ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); })) << Log().toStdString();
    const QString box = prompts.boxes.back().text;
    EXPECT_TRUE(box.contains(CSendBeforeDrop::UnitName(H::PAGE_DEVICE, unit))) << box.toStdString();
    EXPECT_FALSE(box.contains("Screen 1")) << box.toStdString();
    EXPECT_FALSE(box.contains("QX-HC4100")) << box.toStdString();
  } else {
    ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Log().toStdString();
    EXPECT_EQ(NameOn(0), "Stage");
  }
  if (main)
    EXPECT_EQ(ControllerState()["name"].asString(), "Rack") << Log().toStdString();
  EXPECT_EQ(screen->GroupID, 5) << "the receiver's answer made it its own";
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedUnits,
                         ::testing::Values(MixedRow{"NV540AndReceiver", false, false},
                                           MixedRow{"WithAControllerOverTcp", true, false},
                                           MixedRow{"TheNV540Silent", true, true}),
                         [](const ::testing::TestParamInfo<MixedRow>& info) { return std::string(info.param.what); });

}  // namespace
