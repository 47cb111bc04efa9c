// The view commands alone, with a fake host in place of the window: the zoom steps reach the
// zoom control through the host, Exit closes a module being edited before the window, and the
// map's own update rows leave the specific marks in front of the rows that only enable.
#include "app/view/viewcommands.h"
#include "project/library.h"
#include "ui/commandrouter.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class FakeHost : public IViewCommandsHost {
public:
  int zoom = 100, fit = 1, moduleDepth = 0;
  QStringList calls;

  CChildView* CanvasView() override { return nullptr; }
  int Zoom() override { return zoom; }
  int FitToWindow() override { return fit; }
  void SetZoom(int percent, bool apply) override {
    zoom = percent;
    calls << QStringLiteral("zoom %1 %2").arg(percent).arg(apply);
  }
  void SetFitToWindow(int on, bool apply) override {
    fit = on;
    calls << QStringLiteral("fit %1 %2").arg(on).arg(apply);
  }
  bool HasRibbon() override { return false; }
  void RedrawDevicesTree() override { calls << "tree"; }
  int ModuleEditDepth() override { return moduleDepth; }
  void CloseModuleEdit() override { calls << "close module"; }
  void OnEmulator() override { calls << "emulator"; }
  bool IsEmulating() override { return false; }
  int UndoCount() override { return 0; }
  void CloseWindow() override { calls << "close window"; }
  void RunCommand(int id) override { calls << QStringLiteral("run %1").arg(id); }
  void SetLanControl() override { calls << "lan"; }
  QString ProfileString(const QString&, const QString&, const QString& def) override { return def; }
  bool LayoutSaveMode() override { return true; }
  int ThemeId() override { return 2790; }
};

TEST(ViewCommandsAlone, ZoomExitAndTheUpdateRowsOrder) {
  FakeHost host;
  QWidget window;
  CCommandRouter router;
  CCommandMap map;
  router.AddTarget(&map);
  CLibrary libraries[2];
  CViewCommands commands(host, window, router, libraries);
  commands.RegisterCommands(map);
  commands.RegisterUpdates(map);

  // Zoom in from 95: fit to window goes first, then the next ten.
  host.zoom = 95;
  ASSERT_TRUE(router.Dispatch(267));
  EXPECT_EQ(host.calls, (QStringList{"fit 0 1", "zoom 100 1"}));
  host.calls.clear();
  ASSERT_TRUE(router.Dispatch(359));
  EXPECT_EQ(host.calls, QStringList{"run 57664"});

  host.calls.clear();
  host.moduleDepth = 1;
  ASSERT_TRUE(router.Dispatch(212));
  host.moduleDepth = 0;
  ASSERT_TRUE(router.Dispatch(212));
  EXPECT_EQ(host.calls, (QStringList{"close module", "close window"}));

  // Enabled and mark of an id: 266 and 337 keep their marks though the row of 211-359 enables
  // every id (337 and the themes are docking's to build: grey here, but marked); 252 is off.
  const auto state = [&](int id) {
    CCmdUI ui(id, nullptr);
    router.UpdateState(ui);
    return QStringLiteral("%1%2").arg(ui.m_bEnabled).arg(ui.m_bCheckChanged ? ui.m_nCheck : -1);
  };
  host.fit = 1;
  EXPECT_EQ(state(266), "11");
  EXPECT_EQ(state(337), "01");
  EXPECT_EQ(state(213), "1-1");
  EXPECT_EQ(state(252), "0-1");
  EXPECT_EQ(state(2790), "01");
  EXPECT_EQ(state(2791), "00");
}

}  // namespace
