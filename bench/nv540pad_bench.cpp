// A drag on the NV540 switcher's video-wall touch pad with a 10 x 10 wall: each step moves the
// selection's corner (the panel logic repaints the displays the step changes through the project) and the
// canvas page is drawn (`CChildView::RenderPage`: the area of the changed displays over the
// page it keeps); side by side with a plain QPainter loop
// drawing the same 100 cells, filled in their colours and framed by their masks, into an image
// of the same size. The sides take turns; the bench prints the time of one drag step and
// ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
//
//   nv540pad_bench [steps] [runs]        (default 40 steps, 7 runs, at least 5)
#include "benchstats.h"
#include "common/loopbacknetwork.h"
#include "common/testwindow.h"

#include "app/canvas/framecanvas.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "device/csdevice.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 10;

template <typename F>
double PerStep(int steps, F&& step) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < steps; ++i)
    step(i);
  return timer.nsecsElapsed() / 1e6 / steps;
}

QColor Rgba(const QString& text) {
  const uint v = text.toUInt(nullptr, 16);
  return QColor(int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QXMS_TEST_NET", "1");
  QApplication app(argc, argv);
  const int steps = std::max(1, argc > 1 ? std::atoi(argv[1]) : 40);
  const int runs = std::max(5, argc > 2 ? std::atoi(argv[2]) : 7);

  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  QDir().mkpath(home.filePath("res"));
  const QDir source(QStringLiteral(QXMS_FIXTURES "/../res"));
  for (const QString& name : source.entryList(QDir::Files))
    QFile::copy(source.filePath(name), home.filePath("res/" + name));

  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  CSDevice* sw = frame.Panes().SwitcherAt(1);
  sw->m_bLinked = 0;
  sw->m_pLinkedUnit = nullptr;
  sw->m_nInputs = 4;
  sw->m_nOutputs = kSide * kSide;
  sw->m_Inputs.clear();
  sw->m_Outputs.clear();
  sw->m_VideoWalls.clear();
  for (int i = 1; i <= 4; ++i) {
    sw->m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    sw->m_Inputs.back()->m_nId = sw->m_Inputs.back()->m_nSystemId = 100 + i;
  }
  for (int o = 1; o <= kSide * kSide; ++o) {
    sw->m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    sw->m_Outputs.back()->m_nSystemId = 200 + o;
  }
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_nColumns = wall->m_nRows = kSide;
  for (int k = 0; k < kSide * kSide; ++k)
    wall->m_Cells[size_t(k)].m_nInput = 1 + k % 4;
  sw->m_VideoWalls.push_back(std::move(wall));
  frame.Panes().ShowDeviceOnCanvas(sw, true);
  frame.Selection().ShowCanvasPanelNow();
  CDeviceProject* project = frame.View()->GetProject();
  if (!project)
    return 1;
  for (const char* e : {"ButtonOutput_1", "VideoWall_Button", "VWButtonInput_3"})
    sw->OnPanelEvent(QString::fromLatin1(e), project);
  if (sw->m_nPadColumns != kSide) {
    std::fprintf(stderr, "the pad was not laid out\n");
    return 1;
  }
  const int w = sw->m_nPadCellWidth, h = sw->m_nPadCellHeight;
  auto centre = [&](int c, int r) { return std::pair<int, int>{5 + c * w + w / 2, 5 + r * h + h / 2}; };
  const auto [sx, sy] = centre(0, 0);
  sw->OnVideoWallTouchDown("VideoWall_TouchPad", sx, sy, project);

  QImage page = frame.View()->RenderPage(1.0f);
  auto ours = [&](int i) {
    const auto [x, y] = centre(i % kSide, (i * 3) % kSide);
    sw->OnVideoWallTouchDrag("VideoWall_TouchPad", x, y, project);
    // Held only for the step, as the canvas's paint holds it: the view's kept page is drawn
    // into again at the next step, not copied.
    if (frame.View()->RenderPage(1.0f).isNull())
      std::abort();
  };
  // The same cells: fill, then the frame's sides the mask names.
  std::vector<QColor> colors;
  for (int k = 0; k < kSide * kSide; ++k)
    colors.push_back(Rgba(sw->m_VideoWalls[0]->m_Cells[size_t(k)].m_nInput == 3 ? "CE7816FF" : "268BB7FF"));
  const QColor frameColor = Rgba("C0C0C0FF");
  QImage reference(page.size(), QImage::Format_ARGB32_Premultiplied);
  auto plain = [&](int i) {
    const int ec = i % kSide, er = (i * 3) % kSide;
    reference.fill(Qt::white);
    QPainter p(&reference);
    p.setPen(frameColor);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const bool in = c <= ec && r <= er;
        const int mask = in ? (r == 0 ? 1 : 0) | (c == ec ? 2 : 0) | (r == er ? 4 : 0) | (c == 0 ? 8 : 0) : 15;
        const QRect cell(8 + 5 + c * w, 112 + 5 + r * h, w - 3, h - 3);
        p.fillRect(cell, in ? Rgba("CE7816FF") : colors[size_t(r * kSide + c)]);
        if (mask & 1)
          p.drawLine(cell.topLeft(), cell.topRight());
        if (mask & 2)
          p.drawLine(cell.topRight(), cell.bottomRight());
        if (mask & 4)
          p.drawLine(cell.bottomLeft(), cell.bottomRight());
        if (mask & 8)
          p.drawLine(cell.topLeft(), cell.bottomLeft());
      }
  };

  // The paint alone, for where the time goes.
  auto paintOnly = [&](int i) {
    const auto [x, y] = centre(i % kSide, (i * 3) % kSide);
    sw->OnVideoWallTouchDrag("VideoWall_TouchPad", x, y, project);
  };
  std::vector<double> mine, ref, ratio, paints;
  for (int run = 0; run < runs; ++run) {
    double a = 0, b = 0;
    TakeTurns(run, [&] { a = PerStep(steps, ours); }, [&] { b = PerStep(steps, plain); });
    mine.push_back(a);
    ref.push_back(b);
    ratio.push_back(b / a);
    paints.push_back(PerStep(steps, paintOnly));
  }
  sw->OnVideoWallTouchUp("VideoWall_TouchPad", 1, 1, project);
  const Summary m = Summarise(mine), q = Summarise(ref), r = Summarise(ratio), pt = Summarise(paints);
  std::printf("10 x 10 wall, page %d x %d; %d drag steps a run, %d runs\n", page.width(), page.height(), steps, runs);
  std::printf("  ours, one drag step (paint + RenderPage): min %.3f ms  median %.3f ms  max %.3f ms\n", m.min, m.median,
              m.max);
  std::printf("  of which the paint (changed displays):   min %.3f ms  median %.3f ms  max %.3f ms\n", pt.min,
              pt.median, pt.max);
  std::printf("  plain QPainter loop, 100 framed cells:    min %.3f ms  median %.3f ms  max %.3f ms\n", q.min, q.median,
              q.max);
  std::printf("  ratio ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n", r.min,
              r.median, r.max);
  return 0;
}
