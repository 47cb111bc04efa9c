// A page drawn anew a piece a turn (after a zoom) is the page drawn whole at once, pixel for
// pixel, at every zoom the zoom control offers: pictures of fine detail drawn at and below their
// own size, stacked and overlapping at every offset, opaque and not.
#include "common/fakehost.h"
#include "common/panelfixture.h"
#include "common/quietcanvashost.h"
#include "common/steppedturnclock.h"
#include "common/testutil.h"
#include "common/waitpictures.h"
#include "device/csdevice.h"
#include "platform/folders.h"
#include "platform/turnbudget.h"
#include "project/canvaslayout.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "project/esscene.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace {

template <class Done>
void TurnUntil(Done done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Small draws of a seeded sequence: the same page on every run.
class Draws {
public:
  explicit Draws(unsigned seed) : m_n(seed) {}
  int operator()(int below) {
    m_n = m_n * 1103515245u + 12345u;
    return static_cast<int>((m_n >> 8) % static_cast<unsigned>(below));
  }

private:
  unsigned m_n;
};

constexpr int kPictureWidth = 72, kPictureHeight = 54;

class PiecesOfAPage : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
    // Every pixel unlike its neighbours: a picture sampled one source pixel off shows it.
    for (int k = 0; k < 4; ++k) {
      QImage image(kPictureWidth, kPictureHeight, k == 3 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          image.setPixel(x, y, qRgba((x * 37 + y * 11 + k * 60) % 256, (x * x + y * 7 + k * 90) % 256,
                                     (x * y + k * 30) % 256, k == 3 ? 140 : 255));
      ASSERT_TRUE(image.save(home.Path() + QStringLiteral("res/p%1.png").arg(k)));
    }
    Json::Value root = panelfixture::ProjectRoot();
    Json::Value& page = root["landscapeView"]["mainPages"][0];
    Json::Value elements(Json::arrayValue);
    Draws next(140);
    const auto add = [&](int k, int x, int y, int w, int h, int depth) {
      Json::Value e;
      e["body"]["value"] = QStringLiteral("p%1.png").arg(k).toStdString();
      e["depth"] = depth;
      e["expand"] = 0;
      e["fixtype"] = 0;
      e["lock"] = 0;
      e["pos"] = 0;
      e["visible"] = 1.0;
      e["name"] = "Picture" + std::to_string(elements.size());
      e["type"] = "image";
      e["x"] = x;
      e["y"] = y;
      e["width"] = w;
      e["height"] = h;
      elements.append(e);
    };
    // Scattered at their own size and below it, at any offset; some across the page's edges.
    for (int i = 0; i < 160; ++i) {
      const bool own = next(2) == 0;
      add(next(4), next(1060) - 30, next(800) - 30, own ? kPictureWidth : 8 + next(kPictureWidth - 8),
          own ? kPictureHeight : 6 + next(kPictureHeight - 6), 1 + next(3));
    }
    // Stacks: opaque pictures over others within their edges, a unit or a few in or flush, at
    // every offset.
    for (int i = 0; i < 60; ++i) {
      const int x = next(940), y = next(700), a = next(4), b = next(4);
      add(next(3), x + a, y + b, kPictureWidth - a - next(2), kPictureHeight - b - next(2), 2);
      add(next(3), x, y, kPictureWidth, kPictureHeight, 3);
      add(next(4), x + 1 + next(3), y + 1 + next(3), kPictureWidth - 6, kPictureHeight - 6, 4);
    }
    page["elements"] = elements;
    page["pages"] = Json::Value(Json::arrayValue);
    device.SetOwner(&deviceHost);
    auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
    ASSERT_TRUE(project->LoadJson(root, 0, false));
    project->ResetRuntime();
    shown = project.get();
    view.SetMainFrame(&canvasHost);
    view.SetProject(std::move(project));
    view.resize(1028 + view.frameWidth() * 2, 772 + view.frameWidth() * 2);
    view.show();
    QApplication::processEvents();
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    WaitForPictures(canvasHost.cache);
    TurnUntil([&] { return !view.PicturesPending(); });
  }
  void TearDown() override {
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
  }
  QImage KeptPage() { return view.RenderPage(view.Layout().renderScale); }

  TempHome home;
  FakeDeviceHost deviceHost;
  CSDevice device;
  QuietCanvasHost canvasHost;
  CChildView view;
  CDeviceProject* shown = nullptr;
};

// Each step of the zoom control (its buttons and the slider's steps go by tens; above 100 % the
// page is drawn at 100 % and stretched), and zooms between them that the slider's thumb and
// fitting to the window give.
TEST_F(PiecesOfAPage, APageDrawnInPiecesIsTheWholeDrawAtEveryZoom) {
  view.SetFitToWindow(0);
  ESScene& scene = shown->Scene();
  int before = view.Layout().zoom;
  ASSERT_EQ(before, 100);
  for (const int zoom : {90, 80, 70, 60, 50, 40, 30, 20, 10, 100, 150, 73, 33}) {
    SCOPED_TRACE(zoom);
    const bool anew = std::min(zoom, 100) != std::min(std::exchange(before, zoom), 100);
    {
      // A look at the turn's clock spends a turn: a paint or a turn of its own draws a piece.
      TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
      const int whole = view.WholePagePaints();
      view.SetZoom(zoom);
      view.viewport()->repaint();
      if (anew)  // else the page's scale is the same (100 % and above): nothing is drawn anew
        EXPECT_EQ(view.WholePagePaints(), whole) << "drawn in pieces, not in one paint";
      TurnUntil([&] { return view.WholePagePaints() > whole; });
    }
    const QImage pieces = KeptPage();
    scene.DamageAll();
    const QImage whole = KeptPage();
    ASSERT_EQ(pieces.size(), whole.size());
    int differ = 0, first = -1;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (pieces.pixel(x, y) != whole.pixel(x, y) && differ++ == 0)
          first = y * whole.width() + x;
    EXPECT_EQ(differ, 0) << "first at " << first % whole.width() << "," << first / whole.width();
  }
}

}  // namespace
