// A linked kind-39 switcher talking to simulated NV540 units over the real controller link, on
// loopback addresses of a namespace of the test's own.
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitchfakes.h"
#include "network/mastercontrollerlink.h"
#include "platform/message.h"

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

class QuietPoster : public qxms::IMessagePoster {
public:
  void PostMessage(unsigned, uintptr_t, intptr_t) override {}
};

class LinkHost : public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { log << text; }
  int VerboseLevel() const override { return 1; }
  CSDevice* CanvasDevice() override { return nullptr; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice*, const char*, int) override {}
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  void StartLinkTimer(double) override {}
  void StopLinkTimer() override {}
  QStringList log;
};

using Clock = std::chrono::steady_clock;

// Ticks the link and the pass (as the timer service would) until both are idle; the
// millisecond between ticks lets the simulators' threads answer.
bool RunTicks(CMasterControllerLink& link, CIPSwitcher& model) {
  const auto end = Clock::now() + std::chrono::seconds(30);  // a hang guard: a loaded machine takes long
  while (link.IsBusy() || model.IsPassRunning()) {
    if (Clock::now() > end)
      return false;
    link.OnTick();
    model.OnPassTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for the unit's state file to say what `ok` looks for.
bool WaitForState(const QString& file, const std::function<bool(const Json::Value&)>& ok) {
  const auto end = Clock::now() + std::chrono::seconds(2);
  Json::Value v;
  while (Clock::now() < end) {
    if (LoadJsonFile(file, v) && ok(v))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(IPSwitcherLoopback, InsertedInputRenumbersTheEncodersAndANewWallReachesItsDecoder) {
  ASSERT_TRUE(EnterPrivateNetNamespace());
  QTemporaryDir dir;
  const QString states[3] = {dir.filePath("enc2.json"), dir.filePath("enc3.json"), dir.filePath("dec4.json")};
  SimNV540Server units[3];
  for (int i = 0; i < 3; ++i) {
    SimNV540Options o;
    o.decoder = i == 2;
    o.systemId = 13 + (i == 1 ? 1 : 0);
    o.stateFile = states[i].toStdString();
    ASSERT_TRUE(units[i].Start(0x7F000002u + static_cast<uint32_t>(i), 23, o, ""));
  }

  LinkHost linkHost;
  QuietPoster poster;
  CMasterControllerLink link(&linkHost);
  link.SetWindow(&poster);
  CControllerTcpAdapter tcp(link);
  FakeIPSwitcherHost host;
  host.link = &tcp;
  CIPSwitcher model(&host);
  host.AddUnit(false, 2, 13);
  host.AddUnit(false, 3, 14);
  host.AddUnit(true, 4, 13);

  // Starting group id 13: the decoder's record carries 0x0D inside it.
  CSDevice sw;
  sw.m_nKind = KIND_NV540_SWITCHER;
  host.alive.insert(&sw);
  model.CreateIPSwitcher(sw, "Loop", 2, 1, 13);
  // Bound as binding leaves them: each entry at its unit's position, with its MAC.
  for (int i = 0; i < 2; ++i) {
    host.EncoderAt(i)->m_Dev.m_strMAC = sw.m_Inputs[size_t(i)]->m_strMAC = QString::asprintf("00:1A:2B:00:10:%02d", i + 2);
    sw.m_Inputs[size_t(i)]->m_nIndex = i;
  }
  host.DecoderAt(0)->m_Dev.m_strMAC = sw.m_Outputs[0]->m_strMAC = "00:1A:2B:00:10:04";
  sw.m_Outputs[0]->m_nIndex = 0;
  sw.m_bLinked = 1;

  ASSERT_TRUE(model.AddIPInput(sw, 0));
  ASSERT_TRUE(RunTicks(link, model));
  EXPECT_TRUE(WaitForState(states[0], [](const Json::Value& v) { return v["system_id"] == 14; }));
  EXPECT_TRUE(WaitForState(states[1], [](const Json::Value& v) { return v["system_id"] == 15; }));

  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_nColumns = 2;
  wall->m_nRows = 1;
  wall->m_nFirstOutput = 1;
  ASSERT_TRUE(model.SendVideoWallCommands(sw, std::move(wall)));
  ASSERT_TRUE(RunTicks(link, model));
  EXPECT_TRUE(WaitForState(states[2], [](const Json::Value& v) { return v["wall_records"] == 1; }));
  const SimNV540State decoder = units[2].State();
  EXPECT_EQ(decoder.wallRejected, 0);
  EXPECT_EQ(decoder.lastRecord[3], 0x0D);
  EXPECT_EQ(decoder.lastRecord[6], 2);  // columns
  EXPECT_EQ(decoder.lastRecord[8], 1);  // position
  EXPECT_EQ(decoder.systemId, 13);      // its id was right already
  EXPECT_FALSE(linkHost.log.filter("Error no Connected").size() > 0) << linkHost.log.join("").toStdString();
}
