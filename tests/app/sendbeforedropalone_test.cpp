// The question before a command drops units, without the window: a fake host, the real request
// ring and Properties host, a receiver's panel that holds one unit's unsent name, and NV540
// units on the network link whose panel holds theirs.
#include "app/unsent/sendbeforedrop.h"

#include "common/fakehost.h"
#include "common/fakeprompts.h"
#include "common/questionanswers.h"
#include "network/iptvfakes.h"
#include "network/iptvpacket.h"
#include "panels/propertypanel.h"
#include "panels/unsentsettings.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

using H = CDialogProperties;

// A receiver's panel as far as the record of unsent settings goes: its send queues the set on
// the ring, as the real panel's Update does, and the unit never answers.
class FakeReceiverPanel : public CPropertyPanel {
public:
  explicit FakeReceiverPanel(CIPCommandEngine& engine) : m_engine(engine) {}
  bool OnInitDialog() override { return true; }
  bool IsUnsentOf(void*) override { return unsent; }
  void SendUnsentOf(void* object) override {
    ++sends;
    m_engine.QueueIPCommand(static_cast<IPReceiverInfo*>(object)->IPAddress, iptv::kSetDeviceName,
                            QStringLiteral("Lobby"), {}, {});
  }
  void DropUnsentOf(void*) override { unsent = false; }
  bool unsent = true;
  int sends = 0;

private:
  CIPCommandEngine& m_engine;
};

// An NV540 unit's panel: its send is the unit's write, which ends at once as answered (nothing
// is queued) and leaves nothing unsent.
class FakeUnitPanel : public CPropertyPanel {
public:
  bool OnInitDialog() override { return true; }
  bool IsUnsentOf(void* object) override { return unsent.count(object) > 0; }
  void SendUnsentOf(void* object) override {
    auto* unit = static_cast<CSDevice*>(object);
    sent.push_back(unit);
    unit->m_pController->BeginWrite(QStringLiteral("Update"));
    unit->m_pController->EndWrite();
    unsent.erase(object);
  }
  void DropUnsentOf(void* object) override {
    unsent.erase(object);
    dropped.push_back(object);
  }
  std::set<void*> unsent;
  std::vector<CSDevice*> sent;
  std::vector<void*> dropped;
};

class FakeHost : public ISendBeforeDropHost {
public:
  explicit FakeHost(CIPCommandEngine& engine, CDialogProperties& properties)
      : m_engine(engine), m_properties(properties) {}
  CDialogProperties* PropertiesHost() override { return &m_properties; }
  void AddStatusLineTimed(const QString& text) override { lines << text; }
  void TakeTypedField() override { ++typedTaken; }
  CTimerService* CanvasTimers() override { return nullptr; }
  CIPCommandEngine& IPEngine() override { return m_engine; }
  void HoldNetworkLink(CSDevice* unit) override { held.push_back(unit); }
  QWidget* DialogParent() override { return nullptr; }
  QStringList lines;
  int typedTaken = 0;
  std::vector<CSDevice*> held;

private:
  CIPCommandEngine& m_engine;
  CDialogProperties& m_properties;
};

struct DropAlone : QuestionAnswers {
  FakeIPHost ipHost;
  FakeIPSockets ipSockets;
  CIPCommandEngine engine{&ipHost, &ipSockets};
  FakeReceiverPanel* panel = nullptr;
  FakeUnitPanel* unitPanel = nullptr;
  CDialogProperties properties{nullptr, [this](int slot) -> std::unique_ptr<CPropertyPanel> {
                                 if (slot == H::SLOT_NV540_RX) {
                                   auto made = std::make_unique<FakeUnitPanel>();
                                   unitPanel = made.get();
                                   return made;
                                 }
                                 if (slot != H::SLOT_NV6200_RX)
                                   return nullptr;
                                 auto made = std::make_unique<FakeReceiverPanel>(engine);
                                 panel = made.get();
                                 return made;
                               }};
  FakeHost host{engine, properties};
  FakePrompts prompts;
  CSendBeforeDrop drop{host};
};

// Yes sends the name; the unit's reboot wait (its modal loop, then its countdown) holds the
// wait's clock, and only the ticks outside it count towards the unit's answer. At the last one
// the box names the unit, and Abort keeps its name unsent.
TEST(SendBeforeDropAlone, TicksDuringARebootWaitDoNotCountTowardsTheAnswer) {
  DropAlone d;
  IPReceiverInfo& record = d.engine.Receivers[0];
  record.Name = QStringLiteral("Lobby");
  record.IPAddress = QStringLiteral("127.0.0.9");
  d.properties.UnsentRecord().Note(H::PAGE_RX_RECORD, &record);
  d.answers = {"Yes"};
  d.prompts.answers = {qxms::IDABORT};
  bool wentOn = false;

  EXPECT_FALSE(d.drop.AskBeforeDrop([&] { wentOn = true; }));
  EXPECT_EQ(d.asked, 1);
  EXPECT_EQ(d.host.typedTaken, 1) << "the field being typed is taken before the question";
  ASSERT_NE(d.panel, nullptr);
  EXPECT_EQ(d.panel->sends, 1);
  ASSERT_TRUE(d.drop.Waiting());

  // The send's own tick counted one; a reboot wait's ticks count none.
  for (const auto wait : {&CIPCommandEngine::WaitBusy, &CIPCommandEngine::WaitDialog}) {
    d.engine.*wait = true;
    for (int tick = 0; tick < 2 * CSendBeforeDrop::kTakeTicks; ++tick)
      d.drop.OnTick();
    d.engine.*wait = false;
  }
  for (int tick = 1; tick < CSendBeforeDrop::kTakeTicks; ++tick)
    d.drop.OnTick();
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.prompts.boxes.empty());
  EXPECT_TRUE(d.drop.Waiting());

  d.drop.OnTick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.prompts.boxes.empty(); }, 10000));
  EXPECT_EQ(d.prompts.boxes[0].caption, QStringLiteral("Device Settings were not Sent!"));
  EXPECT_TRUE(d.prompts.boxes[0].text.contains(QStringLiteral("QX-NV6200RX \"Lobby\": no answer in time")))
      << d.prompts.boxes[0].text.toStdString();
  EXPECT_FALSE(d.drop.Waiting());
  EXPECT_FALSE(wentOn);
  EXPECT_TRUE(d.panel->unsent) << "Abort keeps the name unsent";
  EXPECT_EQ(d.host.lines.last(), QStringLiteral("Device settings not taken by QX-NV6200RX \"Lobby\".\r\n"));
}

// No (at USB Device's question, or any command's) sends nothing and says whose settings it dropped.
TEST(SendBeforeDropAlone, NoSaysWhoseSettingsItDropped) {
  DropAlone d;
  IPReceiverInfo& record = d.engine.Receivers[0];
  record.Name = QStringLiteral("Lobby");
  record.IPAddress = QStringLiteral("127.0.0.9");
  d.properties.UnsentRecord().Note(H::PAGE_RX_RECORD, &record);
  d.answers = {"No"};
  EXPECT_TRUE(d.drop.AskBeforeDrop([] { ADD_FAILURE() << "No goes on at once"; }));
  EXPECT_EQ(d.asked, 1);
  ASSERT_NE(d.panel, nullptr);
  EXPECT_EQ(d.panel->sends, 0);
  EXPECT_EQ(d.host.lines, QStringList{QStringLiteral("Device settings dropped: not sent to QX-NV6200RX \"Lobby\".\r\n")});
}

// Cancel on the wait's dialog stays, as Abort does: the sends end, no box comes, the command
// does not go on, and the name stays unsent.
TEST(SendBeforeDropAlone, TheWaitsCancelStaysAndKeepsTheSettingsUnsent) {
  DropAlone d;
  IPReceiverInfo& record = d.engine.Receivers[0];
  record.Name = QStringLiteral("Lobby");
  record.IPAddress = QStringLiteral("127.0.0.9");
  d.properties.UnsentRecord().Note(H::PAGE_RX_RECORD, &record);
  d.answers = {"Yes"};
  bool wentOn = false;
  EXPECT_FALSE(d.drop.AskBeforeDrop([&] { wentOn = true; }));
  QProgressDialog* progress = d.drop.Progress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(progress->labelText().contains(QStringLiteral("QX-NV6200RX \"Lobby\": sent, waiting for its answer")))
      << progress->labelText().toStdString();

  QPushButton* cancel = nullptr;
  for (QPushButton* button : progress->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Cancel"))
      cancel = button;
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_FALSE(d.drop.Waiting());
  EXPECT_EQ(d.drop.Progress(), nullptr);
  for (int tick = 0; tick < 3; ++tick)
    d.drop.OnTick();
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.prompts.boxes.empty());
  EXPECT_FALSE(wentOn);
  EXPECT_TRUE(d.panel->unsent);
  EXPECT_TRUE(d.host.lines.last().contains(QStringLiteral("the wait was cancelled"))) << d.host.lines.last().toStdString();
}

// Three NV540 units on the network link at one Yes, the second silent in one of two ways. The
// link is held for one unit's send at a time, in turn, and given back at the end; the third
// unit's wait for its turn spends none of its ticks, though the second held the link past a
// unit's whole turn; the box names only the second, and Ignore drops only its name.
struct Silence {
  const char* what;
  void (*silence)(CControllerLink& link);
  const char* why;
};

class SilentUnit : public ::testing::TestWithParam<Silence> {};

TEST_P(SilentUnit, FailsAloneAndTheLinkGoesOnInTurn) {
  DropAlone d;
  FakeDeviceHost owner;
  owner.tcp.connected = true;
  std::vector<std::unique_ptr<CSDevice>> units;
  d.properties.Panel(H::SLOT_NV540_RX);
  ASSERT_NE(d.unitPanel, nullptr);
  for (const char* name : {"A", "B", "C"}) {
    auto unit = std::make_unique<CSDevice>(&owner);
    unit->m_nKind = KIND_NV540DEC;
    unit->m_strModel = QStringLiteral("QX-NV540DEC");
    unit->m_Dev.m_strName = QString::fromLatin1(name);
    unit->m_Dev.m_strIP = QStringLiteral("127.0.0.%1").arg(10 + static_cast<int>(units.size()));
    unit->m_Dev.m_strTcpPort = QStringLiteral("23");
    unit->m_pController = std::make_unique<CControllerLink>(unit.get(), KIND_NV540DEC);
    d.unitPanel->unsent.insert(unit.get());
    d.properties.UnsentRecord().Note(H::PAGE_DEVICE, unit.get());
    units.push_back(std::move(unit));
  }
  CSDevice* const a = units[0].get();
  CSDevice* const b = units[1].get();
  CSDevice* const c = units[2].get();
  GetParam().silence(*b->m_pController);
  d.answers = {"Yes"};
  d.prompts.answers = {qxms::IDIGNORE};
  bool wentOn = false;

  EXPECT_FALSE(d.drop.AskBeforeDrop([&] { wentOn = true; }));
  for (int tick = 0; tick < 3 * CSendBeforeDrop::kTurnTicks && d.drop.Waiting() && d.prompts.boxes.empty(); ++tick) {
    d.drop.OnTick();
    QCoreApplication::processEvents();  // the end of the wait runs on the window's loop
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.prompts.boxes.empty(); }, 10000));
  EXPECT_EQ(d.host.held, (std::vector<CSDevice*>{a, b, c, nullptr})) << "one unit at a time, then given back";
  EXPECT_EQ(d.unitPanel->sent, (std::vector<CSDevice*>{a, c}));
  const QString box = d.prompts.boxes[0].text;
  EXPECT_TRUE(box.contains(QStringLiteral("QX-NV540DEC \"B\": ") + QLatin1String(GetParam().why))) << box.toStdString();
  EXPECT_FALSE(box.contains(QStringLiteral("\"A\""))) << box.toStdString();
  EXPECT_FALSE(box.contains(QStringLiteral("\"C\""))) << box.toStdString();
  EXPECT_EQ(d.unitPanel->dropped, (std::vector<void*>{b})) << "Ignore drops what the box named";
  EXPECT_TRUE(wentOn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentUnit,
    ::testing::Values(Silence{"ItsLinkStaysBusy", [](CControllerLink& link) { link.QueueWord(95); },
                              "the unit's link stayed busy"},
                      Silence{"ItsReadIsNotAnswered",
                              [](CControllerLink& link) {
                                link.m_bReadFollowed = 1;
                                link.m_nReadMissed = 1;
                              },
                              "the unit did not answer"}),
    [](const ::testing::TestParamInfo<Silence>& info) { return std::string(info.param.what); });

}  // namespace
