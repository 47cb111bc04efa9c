// The question before a command drops units, without the window: a fake host, the real request
// ring and Properties host, and a receiver's panel that holds one unit's unsent name.
#include "app/sendbeforedrop.h"

#include "common/fakeprompts.h"
#include "common/questionanswers.h"
#include "network/iptvfakes.h"
#include "network/iptvpacket.h"
#include "panels/propertypanel.h"
#include "panels/unsentsettings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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

class FakeHost : public ISendBeforeDropHost {
public:
  explicit FakeHost(CIPCommandEngine& engine, CDialogProperties& properties)
      : m_engine(engine), m_properties(properties) {}
  CDialogProperties* PropertiesHost() override { return &m_properties; }
  void AddStatusLineTimed(const QString& text) override { lines << text; }
  void TakeTypedField() override { ++typedTaken; }
  CTimerService* CanvasTimers() override { return nullptr; }
  CIPCommandEngine& IPEngine() override { return m_engine; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* CanvasDevice() override { return nullptr; }
  void SelectDevice(CSDevice*, bool) override { ADD_FAILURE() << "a record's send chooses no device"; }
  QWidget* DialogParent() override { return nullptr; }
  QStringList lines;
  int typedTaken = 0;

private:
  CIPCommandEngine& m_engine;
  CDialogProperties& m_properties;
};

struct DropAlone : QuestionAnswers {
  FakeIPHost ipHost;
  FakeIPSockets ipSockets;
  CIPCommandEngine engine{&ipHost, &ipSockets};
  FakeReceiverPanel* panel = nullptr;
  CDialogProperties properties{nullptr, [this](int slot) -> std::unique_ptr<CPropertyPanel> {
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

}  // namespace
