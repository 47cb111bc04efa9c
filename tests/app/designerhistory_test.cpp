// The designer alone, with a fake host in place of the window: its edit commands through a
// command map, the Element menu's states as the undo history and the edit mode change.
#include "app/designer/designer.h"
#include "device/csdevice.h"
#include "ui/commandrouter.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class FakeHost : public IDesignerHost {
public:
  CSDevice* canvasDevice = nullptr;
  QStringList calls;

  CChildView* CanvasView() override { return nullptr; }
  ICanvasHost* CanvasHost() override { return nullptr; }
  CLibDeviceView* LibraryDeviceView() override { return nullptr; }
  CSDevice* CanvasDevice() override { return canvasDevice; }
  int DetailLogLevel() override { return 0; }
  void RunCommand(int id) override { calls << QStringLiteral("run %1").arg(id); }
  void InvalidateCanvas() override { calls << "paint"; }
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString& text) override { calls << text; }
  void ClearSequenceNumber() override { calls << "sequence"; }
};

TEST(DesignerAlone, EditCommandsEndEmulationAndTheMenuFollowsTheHistoryAndMode) {
  FakeHost host;
  QWidget window;
  CCommandRouter router;
  CCommandMap map;
  router.AddTarget(&map);
  CDesigner designer(host, window, router);
  designer.RegisterCommands(map);
  const auto enabled = [&](int id) {
    CCmdUI ui(id, nullptr);
    router.UpdateState(ui);
    return ui.m_bEnabled;
  };
  const auto menu = [&] { return QStringLiteral("%1%2").arg(enabled(437)).arg(enabled(438)); };

  EXPECT_EQ(menu(), "00");
  designer.PushUndoCommand(std::make_unique<CUndoRecord>());
  designer.PushUndoCommand(std::make_unique<CUndoRecord>());
  EXPECT_EQ(menu(), "10");

  // The ribbon's Undo ends the emulation before it undoes; the menu's Undo and Redo repaint.
  designer.m_bEmulation = 1;
  ASSERT_TRUE(router.Dispatch(222));
  EXPECT_EQ(designer.m_bEmulation, 0);
  EXPECT_EQ(host.calls, QStringList{"sequence"});
  EXPECT_EQ(menu(), "11");
  ASSERT_TRUE(router.Dispatch(437));
  EXPECT_EQ(menu(), "01");
  ASSERT_TRUE(router.Dispatch(438));
  ASSERT_TRUE(router.Dispatch(223));
  EXPECT_EQ(designer.m_UndoHistory.UndoCount(), 2u);
  EXPECT_EQ(host.calls, (QStringList{"sequence", "paint", "paint"}));
  EXPECT_EQ(menu(), "10");

  // Duplicate: a selected element, or modes 3 and 6 to 10 with a canvas device.
  CSDevice device{nullptr};
  const struct {
    int mode;
    bool withDevice, enabled;
  } duplicate[] = {{3, false, false}, {3, true, true}, {8, true, true}, {11, true, false}, {5, true, false}};
  for (const auto& c : duplicate) {
    designer.m_nEditMode = c.mode;
    host.canvasDevice = c.withDevice ? &device : nullptr;
    EXPECT_EQ(enabled(431), c.enabled) << c.mode << " " << c.withDevice;
  }
  host.canvasDevice = nullptr;

  // A mode change remembers the designer modes only, and may show Properties (135).
  host.calls.clear();
  designer.m_nEditMode = 3;
  designer.SetEditMode(CDesigner::kEditModePage, true);
  EXPECT_EQ(designer.m_nPrevEditMode, 0);
  designer.SetEditMode(CDesigner::kEditModeElement, false);
  designer.SetEditMode(4, false);
  EXPECT_EQ(designer.m_nPrevEditMode, CDesigner::kEditModeElement);
  EXPECT_EQ(host.calls, QStringList{"run 135"});

  // A released project takes the history with it.
  designer.OnProjectReleased(nullptr);
  EXPECT_EQ(menu(), "00");
}

}  // namespace
