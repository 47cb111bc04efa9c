// The NV540 IP switcher panel end to end through the main window: a linked switcher whose
// command unit is a simulated NV540 decoder on its own loopback address; presses on its panel
// and a drag on the canvas's touch pad reach the unit as exactly the lines and records the
// panel builds, and the unit keeps what they say.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"

#include "common/loopbacknetwork.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "controller/simnv540.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esscene.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

class NV540PanelEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    qxms::ResetFolders();
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    const QDir source(FixturePath("/../res"));
    for (const QString& name : source.entryList({"*.qcp"}))
      ASSERT_TRUE(QFile::copy(source.filePath(name), res + name));

    SimNV540Options o;
    o.decoder = true;
    o.id = "1";
    o.name = "Dec1";
    o.systemId = 201;
    ASSERT_TRUE(unit.Start(Ip("127.0.0.2"), 23, o, ""));

    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    ASSERT_TRUE(frame->Create());
    auto decoder = std::make_unique<CSDevice>();
    decoder->SetOwner(&frame->DeviceLinks());
    decoder->m_nKind = KIND_NV540DEC;
    decoder->m_strModel = "QX-NV540DEC";
    decoder->m_Dev.m_strIP = decoder->m_Edit.m_strIP = "127.0.0.2";
    decoder->m_Dev.m_strMask = "255.255.255.0";
    decoder->m_Dev.m_strMAC = "00:1A:2B:00:10:01";
    decoder->m_OwnEntry.m_aStream[SV_BWL] = 10;  // its own bezel goes into its records
    frame->DeviceLinks().m_ReceiverDevices.push_back(std::move(decoder));

    sw = frame->Panes().SwitcherAt(1);
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->m_nKind, KIND_NV540_SWITCHER);
    sw->m_nInputs = 4;
    sw->m_nOutputs = 8;
    sw->m_Inputs.clear();
    sw->m_Outputs.clear();
    sw->m_VideoWalls.clear();
    for (int i = 1; i <= 4; ++i) {
      sw->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      sw->m_Inputs.back()->m_nId = sw->m_Inputs.back()->m_nSystemId = 100 + i;
    }
    for (int o = 1; o <= 8; ++o) {
      sw->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      sw->m_Outputs.back()->m_nSystemId = 200 + o;
      sw->m_Outputs.back()->m_nId = 101;
    }
    sw->m_Outputs[4]->m_nIndex = 0;  // output 5's decoder is the one found
    sw->m_Outputs[4]->m_strMAC = frame->DeviceLinks().m_ReceiverDevices[0]->m_Dev.m_strMAC;
    sw->m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());
    sw->m_VideoWalls[0]->m_nFirstOutput = 5;
    sw->m_bLinked = 1;
    sw->m_pLinkedUnit = frame->DeviceLinks().m_ReceiverDevices[0].get();
    frame->Panes().ShowDeviceOnCanvas(sw, true);
    frame->Selection().ShowCanvasPanelNow();
    project = frame->View()->GetProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(sw->m_pProject, project);
  }
  void TearDown() override {
    frame.reset();
    unit.Stop();
  }

  void Press(const char* element) { sw->OnPanelEvent(QString::fromLatin1(element), project); }
  // The unit's log once it holds `count` entries more than `from` (or the wait ran out).
  std::vector<std::string> LogFrom(size_t from, size_t count) {
    (void)QTest::qWaitFor([&] { return unit.State().lineLog.size() >= from + count; }, kWaitMs);
    const std::vector<std::string> log = unit.State().lineLog;
    return from <= log.size() ? std::vector<std::string>(log.begin() + long(from), log.end())
                              : std::vector<std::string>{};
  }
  // The centre of display n of the pad, in canvas points.
  std::pair<int, int> DisplayPoint(int n) {
    CElement* pad = project->FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
    EXPECT_NE(pad, nullptr);
    const PanelRect r = pad ? pad->GetVisibleRect() : PanelRect{};
    const int c = (n - 1) % sw->m_nPadColumns, row = (n - 1) / sw->m_nPadColumns;
    return {r.left + 5 + c * sw->m_nPadCellWidth + sw->m_nPadCellWidth / 2,
            r.top + 5 + row * sw->m_nPadCellHeight + sw->m_nPadCellHeight / 2};
  }

  TempHome home;
  SimNV540Server unit;
  std::unique_ptr<CTestWindow> frame;
  CSDevice* sw = nullptr;
  CDeviceProject* project = nullptr;
};

TEST_F(NV540PanelEndToEnd, RoutesPlacesAWallDraggedOnThePadAndStepsTheVolume) {
  Press("ButtonOutput_3");
  Press("ButtonInput_2");
  EXPECT_EQ(LogFrom(0, 1), std::vector<std::string>{"SPO203SI102"});
  EXPECT_EQ(unit.State().routes.at(203), 102);

  Press("ButtonOutput_5");
  Press("VideoWall_Button");
  Press("VWButtonInput_3");
  ASSERT_EQ(sw->m_nPadColumns, 2);
  const auto [x4, y4] = DisplayPoint(4);
  const auto [x1, y1] = DisplayPoint(1);
  frame->View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
  frame->View()->OnLButtonDown(0, x4, y4);
  frame->View()->OnMouseMove(1, (x4 + x1) / 2, (y4 + y1) / 2);
  frame->View()->OnMouseMove(1, x1, y1);
  frame->View()->OnLButtonUp(0, x1, y1);
  const std::vector<std::string> release = LogFrom(1, 16);
  EXPECT_EQ(release, std::vector<std::string>({"SPO0205VME", "SPO0206VME", "SPO0207VME", "SPO0208VME",
                                               "record 205", "SPO0205SI0103", "record 206", "SPO0206SI0103",
                                               "record 207", "SPO0207SI0103", "record 208", "SPO0208SI0103",
                                               "SPO0205VMD", "SPO0206VMD", "SPO0207VMD", "SPO0208VMD"}));
  const SimNV540State s = unit.State();
  EXPECT_EQ(s.wallRecords, 4);
  EXPECT_EQ(s.wallRejected, 0);
  for (int k = 1; k <= 4; ++k) {
    const Json::Value& u = s.units[std::to_string(204 + k)];
    EXPECT_EQ(u["input"].asInt(), 103) << k;
    EXPECT_EQ(u["vm"].asInt(), 0) << k;
    EXPECT_EQ(u["vid"].asInt(), 1) << k;
    EXPECT_EQ(u["mwh"].asInt(), 2) << k;
    EXPECT_EQ(u["mwp"].asInt(), k) << k;
    EXPECT_EQ(u["swp"].asInt(), k) << k;
    EXPECT_EQ(u["bwl"].asInt(), k == 1 ? 10 : 1) << k;
  }
  EXPECT_EQ(frame->DeviceLinks().m_ReceiverDevices[0]->m_OwnEntry.m_aStream[SV_MWP], 1);
  CElement* slot = project->FindElement("VW_Graphic_Display_4", "Main_Page", "VideoWall_Page", QString());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetProperty("value"), "3");

  Press("Settings_Button");
  Press("VolumePlus_Button");
  EXPECT_EQ(LogFrom(17, 1), std::vector<std::string>{"SPE0005AV01"});
  EXPECT_EQ(unit.State().units["5"]["av"].asInt(), 1);
}

// Each step of a drag on the pad, and its release, redraws only the pad's area of the page, and
// the page is the one a whole redraw gives.
TEST_F(NV540PanelEndToEnd, ADragRedrawsOnlyThePadAsTheWholePageWould) {
  Press("ButtonOutput_5");
  Press("VideoWall_Button");
  Press("VWButtonInput_3");
  ASSERT_EQ(sw->m_nPadColumns, 2);
  CChildView* view = frame->View();
  view->RenderCanvas(1028, 772);  // zoom 100: client points are page points
  CElement* pad = project->FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
  ASSERT_NE(pad, nullptr);
  const PanelRect padArea = pad->GetVisibleRect();
  const ESScene& scene = project->Scene();
  enum { kDown, kDrag, kUp };
  struct Step {
    int kind, display;
  } steps[] = {{kDown, 4}, {kDrag, 3}, {kDrag, 1}, {kDrag, 2}, {kUp, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << s.kind << " on display " << s.display);
    const auto [x, y] = DisplayPoint(s.display);
    if (s.kind == kDown)
      view->OnLButtonDown(0, x, y);
    else if (s.kind == kDrag)
      view->OnMouseMove(1, x, y);
    else
      view->OnLButtonUp(0, x, y);
    EXPECT_FALSE(scene.IsAllDamaged());
    const PanelRect changed = scene.GetDamage();
    EXPECT_FALSE(changed.IsEmpty());
    // The objects' margin for antialiased edges aside.
    EXPECT_GE(changed.left, padArea.left - 4);
    EXPECT_GE(changed.top, padArea.top - 4);
    EXPECT_LE(changed.right, padArea.right + 4);
    EXPECT_LE(changed.bottom, padArea.bottom + 4);
    const QImage partial = view->RenderPage(1.0f);
    project->Scene().DamageAll();  // the next page is drawn whole
    EXPECT_TRUE(partial == view->RenderPage(1.0f));
  }
}

}  // namespace
