// The bars alone, on a plain main window with a fake host in place of the frame: the zoom panes
// drive and follow the zoom, the percent pane's click is command 4210, and the print preview goes
// to the ribbon, then the panes, then the status bar and back.
#include "app/log/logframe.h"
#include "app/log/messagepane.h"
#include "app/ribbon/framebars.h"
#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class FakeHost : public IFrameBarsHost {
public:
  QStringList calls;
  CChildView* CanvasView() override { return nullptr; }
  void RunCommand(int id) override { calls << QStringLiteral("run %1").arg(id); }
  int CreateControl(CreateControlRecord&) override { return 0; }
  void OnRibbonContextMenu(const QPoint&) override {}
  QString ShortcutText(int) override { return {}; }
  void ApplyCommandBarOptions() override { calls << "options"; }
  void SetPanesPreviewMode(bool preview) override { calls << QStringLiteral("panes %1").arg(preview); }
};

TEST(FrameBarsAlone, ZoomPanesClickAndPreview) {
  FakeHost host;
  QMainWindow window;
  CCommandRouter router;
  CCommandMap map;
  router.AddTarget(&map);
  CLogFrame log;
  CFrameBars bars(host, window, router);
  CMessagePane* message = bars.CreateStatusBar(log, map);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(bars.FindStatusPane(0), message);
  ASSERT_TRUE(bars.CreateRibbonBar());
  EXPECT_EQ(window.menuWidget(), bars.RibbonBar());
  EXPECT_EQ(host.calls, QStringList{"options"});

  auto* slider = qobject_cast<QSlider*>(bars.FindStatusPane(CFrameBars::kZoomSliderPane));
  auto* percent = qobject_cast<QAbstractButton*>(bars.FindStatusPane(CFrameBars::kZoomPercentPane));
  ASSERT_TRUE(slider && percent);
  bars.m_bFitToWindow = 1;
  slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bars.Zoom(), 110);
  EXPECT_EQ(bars.FitToWindow(), 0);
  EXPECT_EQ(percent->text(), "110%");
  bars.SetZoom(250, false);
  EXPECT_EQ(slider->value(), CFrameBars::SliderPosFromZoom(250));
  EXPECT_EQ(percent->text(), "250%");

  host.calls.clear();
  percent->click();
  EXPECT_EQ(host.calls, QStringList{"run 4210"});

  window.show();
  host.calls.clear();
  CFrameBars::CPrintPreviewState state;
  bars.OnSetPreviewMode(true, &state);
  EXPECT_EQ(host.calls, QStringList{"panes 1"});
  EXPECT_TRUE(bars.m_bPreviewMode);
  EXPECT_TRUE(bars.RibbonBar()->isHidden());
  EXPECT_TRUE(window.statusBar()->isHidden());
  bars.OnSetPreviewMode(false, &state);
  EXPECT_FALSE(bars.m_bPreviewMode);
  EXPECT_FALSE(bars.RibbonBar()->isHidden());
  EXPECT_FALSE(window.statusBar()->isHidden());
}

}  // namespace
