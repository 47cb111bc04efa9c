// Pictures of the NV540 switcher panel to look at (not a test): the main window shows a 3 x 2
// wall of an unlinked NV540 switcher on its video-wall page, with input 3 dragged over four
// displays (some others showing input 2), then after the release, then the settings page.
// Run under a display inside `unshare -n`: nv540padshot FOLDER
#include "app/canvas/framecanvas.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "common/testutil.h"

#include "common/loopbacknetwork.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

// Builds a throwaway home, shows the main window over it, fills switcher 1 with a small wall, then
// drives the panel by named events and direct mouse calls, grabbing the window between steps. The
// exit code is 2 without a folder argument, 1 when the window, the project or a picture fails, and
// 0 only when all four pictures are saved.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: nv540padshot FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";
  QTemporaryDir home;
  // The home is set and its res folder filled before the window is created, so the run works on a
  // temporary copy that goes when main returns.
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  const QString res = home.path() + "/res/";
  QDir().mkpath(res);
  const QDir source(FixturePath("/../res"));
  for (const QString& name : source.entryList(QDir::Files))
    QFile::copy(source.filePath(name), res + name);

  int result = 1;
  {
    CTestWindow frame(std::make_unique<LoopbackNetwork>());
    if (!frame.Create())
      return 1;
    frame.Window().resize(1500, 900);
    frame.Window().show();
    CSDevice* sw = frame.Panes().SwitcherAt(1);
    sw->m_nInputs = 4;
    sw->m_nOutputs = 8;
    // The lists are rebuilt to match the counts set above: inputs get system ids 101 to 104,
    // outputs 201 to 208.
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
      sw->m_Outputs.back()->m_strName = QStringLiteral("Screen %1").arg(o);
    }
    sw->m_bLinked = 0;  // nothing is sent
    sw->m_pLinkedUnit = nullptr;
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_strName = "Lobby";
    // Six displays starting at output 3 take outputs 3 to 8, the last of the eight.
    wall->m_nFirstOutput = 3;
    wall->m_nColumns = 3;
    wall->m_nRows = 2;
    // Cells count from 0, so with three columns these are displays 3 and 6, the right-hand column,
    // which the drag below leaves alone.
    wall->m_Cells[2].m_nInput = wall->m_Cells[5].m_nInput = 2;
    sw->m_VideoWalls.push_back(std::move(wall));
    frame.Panes().ShowDeviceOnCanvas(sw, true);
    frame.Selection().ShowCanvasPanelNow();
    CDeviceProject* project = frame.View()->GetProject();
    if (!project)
      return 1;
    auto press = [&](const char* e) { sw->OnPanelEvent(QString::fromLatin1(e), project); };
    press("ButtonOutput_3");
    press("VideoWall_Button");
    press("VWButtonInput_3");
    QTest::qWait(300);
    // Display n's centre in client points.
    auto point = [&](int n) {
      // Displays count from 1, row by row. With three columns, display 5 gives c = 1 and row = 1,
      // so its centre lies one and a half cells right and down from the pad's 5-unit margin. The
      // zoom is a percentage, applied before the display's own offset is added.
      CElement* pad = project->FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
      const PanelRect r = pad ? pad->GetVisibleRect() : PanelRect{};
      const int c = (n - 1) % sw->m_nPadColumns, row = (n - 1) / sw->m_nPadColumns;
      const int x = r.left + 5 + c * sw->m_nPadCellWidth + sw->m_nPadCellWidth / 2;
      const int y = r.top + 5 + row * sw->m_nPadCellHeight + sw->m_nPadCellHeight / 2;
      const CanvasRect& d = frame.View()->Layout().display;
      const int zoom = frame.View()->Zoom();
      return std::pair<int, int>{d.left + x * zoom / 100, d.top + y * zoom / 100};
    };
    const auto [x5, y5] = point(5);
    const auto [x1, y1] = point(1);
    // Going from display 5 to display 1 spans displays 1, 2, 4 and 5. The button stays down until
    // both drag pictures are taken.
    frame.View()->OnLButtonDown(0, x5, y5);
    frame.View()->OnMouseMove(1, x1, y1);
    QTest::qWait(300);
    // The pad alone, at twice the size, to see the frames.
    auto padShot = [&](const QString& file) {
      CElement* pad = project->FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
      auto* view = dynamic_cast<QWidget*>(frame.View());
      if (!pad || !view)
        return false;
      const PanelRect r = pad->GetVisibleRect();
      const CanvasRect& d = frame.View()->Layout().display;
      const int zoom = frame.View()->Zoom();
      // The grab below takes window coordinates, so the pad's corner is mapped from the view to
      // the window first.
      const QPoint at = view->mapTo(&frame.Window(), QPoint(d.left + r.left * zoom / 100, d.top + r.top * zoom / 100));
      const QRect area(at, QSize((r.right - r.left) * zoom / 100, (r.bottom - r.top) * zoom / 100));
      return frame.Window().grab(area).scaled(area.size() * 2).save(file);
    };
    bool saved = frame.Window().grab().save(out + "nv540_pad_dragged.png") && padShot(out + "nv540_pad_dragged_2x.png");
    frame.View()->OnLButtonUp(0, x1, y1);
    QTest::qWait(300);
    // The save comes before "&& saved" so that this picture is still written when an earlier one
    // failed.
    saved = frame.Window().grab().save(out + "nv540_pad_released.png") && saved;
    press("Settings_Button");
    QTest::qWait(300);
    saved = frame.Window().grab().save(out + "nv540_settings.png") && saved;
    result = saved ? 0 : 1;
  }
  return result;
}
