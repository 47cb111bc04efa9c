// A shown panel project end to end: touches through the scene reach the emulator log and the
// switcher panel logic, and property changes by name change what the canvas draws.
#include "project/deviceproject.h"

#include "common/fakeelementtimers.h"
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/filesizelimit.h"
#include "common/panelfixture.h"
#include "common/waitpictures.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "goldenimage.h"
#include "pagemodel/element.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/estexture.h"
#include "renderharness.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class ImageCanvasHost : public UndoCanvasHost {
public:
  ESTextureCache* ImageStore() override { return &cache; }
  ESTextureCache cache;
};

class ProjectFlow : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
    for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
      QFile::copy(panelfixture::Folder() + "/" + pic, home.Path() + "res/" + pic);
    host.panelLogic = &logic;
    device.SetOwner(&host);
    device.m_Edit.m_strName = QStringLiteral("Small Panel");
    project = std::make_unique<CDeviceProject>(&device, &canvasHost);
    project->SetCanvas(&timers, {});
    ASSERT_TRUE(project->LoadJson(panelfixture::ProjectRoot(), 0, false));
    project->ResetRuntime();
    project->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    WaitForPictures(canvasHost.cache);
  }
  void TearDown() override { project.reset(); }

  CElement* Find(const char* name) { return project->FindElement(name, "Main_Page", QString(), QString()); }

  TempHome home;
  FakeDeviceHost host;
  FakeSwitcherPanelLogic logic;
  CSDevice device;
  ImageCanvasHost canvasHost;
  FakeElementTimers timers;
  std::unique_ptr<CDeviceProject> project;
};

TEST_F(ProjectFlow, ButtonPressReachesLogAndPanelLogicOnce) {
  CElement* button = Find("ButtonOutput_1");
  ASSERT_NE(button, nullptr);
  const PanelRect r = button->GetVisibleRect();
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  ESScene& scene = project->Scene();
  scene.TouchDown(x, y, &timers, 0);
  scene.TouchUp(x, y, 0);
  timers.TickAll();
  EXPECT_EQ(canvasHost.pressed, QStringList{"ButtonOutput_1"});
  EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonOutput_1"});
}

TEST_F(ProjectFlow, SliderDragSendsValues) {
  CElement* slider = Find("Volume");
  ASSERT_NE(slider, nullptr);
  // The knob (20 wide) sits at the left end for the value 0; 200 points of travel for 0..100.
  const PanelRect r = slider->GetVisibleRect();
  const int x = r.left + 10, y = (r.top + r.bottom) / 2;
  ESScene& scene = project->Scene();
  scene.TouchDown(x, y, &timers, 0);
  scene.TouchMove(x + 40, y, &timers, 0);
  scene.TouchMove(x + 50, y, &timers, 0);
  scene.TouchUp(x + 50, y, 0);
  EXPECT_EQ(logic.panelEvents, (std::vector<QString>{"slider Volume 20", "slider Volume 25"}));
}

TEST_F(ProjectFlow, PropertyByNameChangesTheDrawing) {
  CChildView view;
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));
  const QImage before = view.RenderPage(1.0f);
  EXPECT_TRUE(shown->SetElementProperty(0, "Main_Page", QString(), QString(), "ButtonOutput_1", "value", "down"));
  WaitForPictures(canvasHost.cache);
  const QImage after = view.RenderPage(1.0f);
  EXPECT_NE(before, after);
  // Without a screen picture the changed area is drawn again over white, as the whole page is.
  shown->Scene().DamageAll();
  EXPECT_TRUE(after == view.RenderPage(1.0f));
  view.SetProject(nullptr);
}

// The canvas draws the shown fixture as its golden picture, and its snapshot file is that
// picture too.
TEST_F(ProjectFlow, RenderPageMatchesGoldenAndSnapshot) {
  CChildView view;
  view.SetProject(std::move(project));
  const QImage page = view.RenderPage(1.0f);
  EXPECT_EQ(page.size(), QSize(1028, 772));
  golden::Expect(page, "panel_small_render_page");

  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("panel.qsp");
  const QString saved = view.SaveSnapshot();
  // A snapshot cut short (as on a full disk) says so and leaves no file under its name.
  bool written = true;
  QString cut;
  {
    FileSizeLimit limit(512);
    ASSERT_TRUE(limit.Active());
    cut = view.SaveSnapshot(&written);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(cut.isEmpty());
  EXPECT_FALSE(QFile::exists(cut));
  g_strProjectFolder.clear();
  g_strProjectName.clear();
  ASSERT_FALSE(saved.isEmpty());
  const QImage snapshot(saved);
  ASSERT_FALSE(snapshot.isNull());
  EXPECT_EQ(golden::CountDifferences(snapshot, page, "snapshot"), 0);
  view.SetProject(nullptr);
}

}  // namespace
