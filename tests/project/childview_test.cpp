#include "common/testutil.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/appglobals.h"
#include "project/canvaslayout.h"
#include "project/childview.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(CanvasLayout, FitToWindow) {
  const struct { int w, h, zoom; } cases[] = {
      {1028, 772, 100},
      {514, 772, 50},     // the width ratio is the smaller
      {1028, 386, 50},    // the height ratio is the smaller
      {2056, 1544, 200},  // a tie: the height decides
      {1600, 772, 100},
      {3, 3, 1},          // a tiny window never gives zoom 0
      {0, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitZoom(c.w, c.h), c.zoom) << c.w << "x" << c.h;

  // At 50 % the 514 x 386 page is centred in the 514 x 772 client.
  const CanvasLayout l = LayOutCanvas(514, 772, 100, true, false, 0, 0);
  EXPECT_EQ(l.zoom, 50);
  EXPECT_EQ(l.display, (CanvasRect{0, 193, 514, 579}));
  EXPECT_FLOAT_EQ(l.renderScale, 0.5f);
  EXPECT_EQ(l.imageWidth, 514);
  EXPECT_EQ(l.imageHeight, 386);
  EXPECT_EQ(l.rangeX, 0);
  EXPECT_EQ(l.rangeY, 0);
}

TEST(CanvasLayout, ScrollRangesWhenThePageIsLarger) {
  // Zoom 200 in 800 x 600: the 2056 x 1544 page overflows by 1256 x 944.
  CanvasLayout l = LayOutCanvas(800, 600, 200, false, false, 0, 0);
  EXPECT_EQ(l.rangeX, 1256);
  EXPECT_EQ(l.rangeY, 944);
  EXPECT_EQ(l.display, (CanvasRect{0, 0, 2056, 1544}));
  EXPECT_FLOAT_EQ(l.renderScale, 1.0f);  // rendered at 100 % and stretched
  EXPECT_EQ(l.imageWidth, 1028);

  // A line scroll moves one pixel; page down jumps to the range.
  const int x = ScrollPositionAfter(ScrollCode::LineForward, 0, l.rangeX, 0);
  const int y = ScrollPositionAfter(ScrollCode::PageForward, 0, l.rangeY, 0);
  l = LayOutCanvas(800, 600, 200, false, false, x, y);
  EXPECT_EQ(l.scrollX, 1);
  EXPECT_EQ(l.scrollY, 944);
  EXPECT_EQ(l.display.left, -1);
  EXPECT_EQ(l.display.top, -944);

  // A position beyond a smaller range is pulled back to it.
  l = LayOutCanvas(2000, 600, 200, false, false, 900, 5000);
  EXPECT_EQ(l.rangeX, 56);
  EXPECT_EQ(l.scrollX, 56);
  EXPECT_EQ(l.scrollY, 944);

  // A snapshot lays the page out at 100 % on its own, without scrolling.
  l = LayOutCanvas(800, 600, 200, false, true, 30, 30);
  EXPECT_EQ(l.display, kLandscapeFrame);
  EXPECT_EQ(l.rangeX, 0);
  EXPECT_EQ(l.imageWidth, 1028);
  EXPECT_EQ(l.imageHeight, 772);
}

TEST(CanvasLayout, ScrollCodes) {
  const struct { ScrollCode code; int position, range, thumb, expected; } cases[] = {
      {ScrollCode::LineBack, 5, 10, 0, 4},
      {ScrollCode::LineBack, 0, 10, 0, 0},
      {ScrollCode::LineForward, 5, 10, 0, 6},
      {ScrollCode::LineForward, 10, 10, 0, 10},
      {ScrollCode::PageBack, 5, 10, 0, 0},
      {ScrollCode::ToStart, 5, 10, 0, 0},
      {ScrollCode::PageForward, 5, 10, 0, 10},
      {ScrollCode::ToEnd, 5, 10, 0, 10},
      {ScrollCode::Track, 5, 10, 7, 7},
      {ScrollCode::EndTrack, 5, 10, 7, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScrollPositionAfter(c.code, c.position, c.range, c.thumb), c.expected)
        << static_cast<int>(c.code);
}

TEST(CanvasLayout, SnapshotNames) {
  std::set<QString> taken;
  auto exists = [&](const QString& p) { return taken.count(p) > 0; };
  EXPECT_EQ(NextSnapshotPath("/p/", "hall.qsp", exists), QStringLiteral("/p/hall_00.png"));
  for (int i = 0; i < 100; ++i)
    taken.insert(QString::asprintf("/p/hall_%02d.png", i));
  EXPECT_EQ(NextSnapshotPath("/p/", "hall.qsp", exists), QString());
  taken.erase(QStringLiteral("/p/hall_07.png"));
  EXPECT_EQ(NextSnapshotPath("/p/", "hall.qsp", exists), QStringLiteral("/p/hall_07.png"));
  EXPECT_EQ(NextSnapshotPath("/p/", "ab", [](const QString&) { return false; }),
            QStringLiteral("/p/_00.png"));
}

// --- the view

class FakeCanvasHost : public ICanvasHost {
public:
  void OnCommandTimer() override { jobs.push_back(1); }
  void OnReplyTimeout() override { jobs.push_back(2); }
  void OnWaitTimer() override { jobs.push_back(4); }
  void OnScanTimer() override { jobs.push_back(5); }
  void OnPreviewTimer() override { jobs.push_back(23); }
  void OnSwitcherLoadTimer() override { jobs.push_back(28); }
  void OnProjectClockTick() override { ++clockTicks; }
  void OnCanvasZoomChanged(int zoom) override { zooms.push_back(zoom); }
  bool IsNetworkMode() const override { return true; }
  void AddStatusLineTimed(const QString& text) override { log << text; }
  void ShowCanvasMessage(const QString& text) override { messages << text; }
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override { undo.push_back(std::move(record)); }
  bool IsCanvasOwner() const override { return true; }
  void LogButtonPressed(const QString&) override {}
  ESTextureCache* ImageStore() override { return nullptr; }
  std::vector<std::unique_ptr<CUndoRecord>> undo;

  std::vector<int> jobs, zooms;
  int clockTicks = 0;
  QStringList log, messages;
};

class TouchElement : public ITouchTimerElement {
public:
  explicit TouchElement(IElementTimers* timers, int ticks) : timers(timers), left(ticks) {}
  void OnTouchTimer() override {
    ++ticks;
    if (--left == 0)
      timers->KillTouchTimer(this);
  }
  IElementTimers* timers;
  int left;
  int ticks = 0;
};

TEST(CanvasView, RunsTheMainWindowsJobsOnlyOnceItKnowsIt) {
  CChildView view;
  FakeCanvasHost host;
  for (int kind : {5, 1, 2, 4, 28, 23})
    view.AddTimer(nullptr, 0.1, kind);
  for (int slot = 1; slot <= 6; ++slot)
    view.Timers().Tick(slot + 1);
  view.Timers().Tick(CTimerService::kClockTimerId);
  EXPECT_TRUE(host.jobs.empty());

  view.SetMainFrame(&host);
  for (int slot = 1; slot <= 6; ++slot)
    view.Timers().Tick(slot + 1);
  view.Timers().Tick(CTimerService::kClockTimerId);
  EXPECT_EQ(host.jobs, (std::vector<int>{5, 1, 2, 4, 28, 23}));
  EXPECT_EQ(host.clockTicks, 1);
}

TEST(CanvasView, ElementTouchTimers) {
  CChildView view;
  auto element = std::make_unique<TouchElement>(&view, 2);
  view.AddTouchTimer(element.get(), 0.01);
  EXPECT_TRUE(view.HasObjectTimers());
  view.Timers().Tick(2);
  view.Timers().Tick(2);
  EXPECT_EQ(element->ticks, 2);
  EXPECT_FALSE(view.HasObjectTimers());  // the element stopped itself
  element.reset();
  view.Timers().Tick(2);  // stale: nothing

  // An element going away stops its timer even in mid-press.
  TouchElement pressed(&view, 100);
  view.AddTouchTimer(&pressed, 0.01);
  view.KillTouchTimer(&pressed);
  EXPECT_FALSE(view.HasObjectTimers());
}

TEST(CanvasView, AFullTableIsLogged) {
  CChildView view;
  FakeCanvasHost host;
  view.SetMainFrame(&host);
  std::vector<int> owners(CTimerService::kSlotCount + 1);
  for (int& o : owners)
    view.AddTimer(&o, 0.01, 3);
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Timer table full")));
}

TEST(CanvasView, BlinkTickWhileDisabledStopsTheBlinkTimer) {
  CChildView view;
  // A new canvas has blinking enabled and timer 1 stopped: nothing starts it.
  EXPECT_EQ(view.m_bBlinkEnabled, 1);
  EXPECT_FALSE(view.m_bBlinkPhase);
  EXPECT_FALSE(view.Timers().IsBlinkTimerRunning());
  view.Timers().StartBlinkTimer(500);
  view.Timers().Tick(CTimerService::kBlinkTimerId);
  EXPECT_TRUE(view.m_bBlinkPhase);
  EXPECT_TRUE(view.Timers().IsBlinkTimerRunning());
  view.m_bBlinkEnabled = 0;
  view.Timers().Tick(CTimerService::kBlinkTimerId);
  EXPECT_FALSE(view.Timers().IsBlinkTimerRunning());
  EXPECT_TRUE(view.m_bBlinkPhase);
}

// The pictures we ship: the tablet screen and both markers load, at their sizes.
TEST(CanvasView, ShippedPicturesLoad) {
  const QString res = FixturePath("/../res/");
  const QImage screen(res + "iPad_Scr.jpg");
  ASSERT_EQ(screen.size(), QSize(768, 1024));
  EXPECT_GT(qGray(screen.pixel(384, 20)), qGray(screen.pixel(384, 1000)));  // lighter at the top
  for (const char* marker : {"emul_local.png", "emul_global.png"}) {
    const QImage image(res + marker);
    EXPECT_EQ(image.size(), QSize(32, 32)) << marker;
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255) << marker;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << marker;
  }
}

// A picture is read when the canvas first needs it, not at start-up, and a picture that is not
// there is looked for once.
TEST(CanvasView, PicturesAreReadWhenFirstNeededAndLookedForOnce) {
  TempHome home;
  const QString marker = home.Path() + "emul_local.png";
  const QString shipped = FixturePath("/../res/emul_local.png");
  auto markerShown = [](CChildView& view) {
    const QRgb centre = view.RenderPage(1.0f).pixel(8, 8);
    return qGreen(centre) > qRed(centre) + 60;  // the green marker over the white page
  };

  CChildView late;
  late.LoadPictures(home.Path());
  late.m_bBlinkPhase = true;
  ASSERT_TRUE(QFile::copy(shipped, marker));  // there by the time it is first drawn
  EXPECT_TRUE(markerShown(late));

  ASSERT_TRUE(QFile::remove(marker));
  CChildView missing;
  missing.LoadPictures(home.Path());
  missing.m_bBlinkPhase = true;
  EXPECT_FALSE(markerShown(missing));
  ASSERT_TRUE(QFile::copy(shipped, marker));
  EXPECT_FALSE(markerShown(missing));  // not looked for again
  missing.LoadPictures(home.Path());   // a new folder is a new look
  EXPECT_TRUE(markerShown(missing));
}

// The screen picture frames panels only: a window that has painted, and the turns after, leave
// it unread (a session may show no panel); the first panel's template read decodes it, before
// the turn that shows the panel.
TEST(CanvasView, TheScreenPictureIsReadWithTheFirstPanelNotAtStart) {
  CChildView view;
  view.LoadPictures(FixturePath("/../res/"));
  view.resize(800, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (int turn = 0; turn < 3; ++turn)
    QCoreApplication::processEvents();
  EXPECT_FALSE(view.ScreenPictureLooked());
  CSDevice device;
  device.m_nKind = KIND_IP_SWITCHER;
  ASSERT_NE(view.ReadSwitcherTemplate(&device), nullptr);
  EXPECT_TRUE(view.ScreenPictureLooked());
}

// A panel read soon (beside the window) has its screen picture decoded by the same worker: the
// turn that takes the template in decodes nothing, and the panel shows the picture a read at once
// gives, pixel for pixel.
TEST(CanvasView, APanelReadSoonBringsItsScreenPictureDecoded) {
  CSDevice atOnce, soonDevice;
  atOnce.m_nKind = soonDevice.m_nKind = KIND_IP_SWITCHER;
  CChildView now, soon;
  for (CChildView* view : {&now, &soon})
    view->LoadPictures(FixturePath("/../res/"));
  now.ShowSwitcherTemplate(&atOnce, now.ReadSwitcherTemplate(&atOnce));

  bool taken = false;
  const auto read = soon.ReadSwitcherTemplateSoon(&soonDevice, [&taken] { taken = true; });
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(soon.ScreenPictureLooked());  // taken in on this thread only
  QTRY_VERIFY_WITH_TIMEOUT(taken, 30000);
  EXPECT_TRUE(soon.ScreenPictureLooked());
  CChildView::TemplateLoad begun = soon.TakeSwitcherTemplate(&soonDevice, *read);
  ASSERT_NE(begun.project, nullptr);
  if (begun.load)
    begun.load->Finish();
  begun.load.reset();
  soon.ShowSwitcherTemplate(&soonDevice, std::move(begun.project));
  const QImage page = soon.RenderPage(1.0f);
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(page == now.RenderPage(1.0f));
}

TEST(CanvasView, WithoutAProjectAGreyAreaAndAWhiteFrameCentred) {
  CChildView view;
  FakeCanvasHost host;
  view.SetMainFrame(&host);
  const QImage canvas = view.RenderCanvas(1200, 900);
  // Fit to window: the width ratio is the smaller, 1200 / 1028 -> 116 %.
  EXPECT_EQ(view.Zoom(), 116);
  EXPECT_EQ(host.zooms, std::vector<int>{116});
  const CanvasRect d = view.Layout().display;
  EXPECT_EQ(d.left + d.right, 1200 - (1200 - d.Width()) % 2);
  EXPECT_EQ(d.top + d.bottom, 900 - (900 - d.Height()) % 2);
  const QColor grey(200, 200, 200);
  EXPECT_EQ(canvas.pixelColor(0, 0), grey);
  EXPECT_EQ(canvas.pixelColor(600, d.top - 2), grey);
  EXPECT_EQ(canvas.pixelColor(600, d.bottom + 1), grey);
  EXPECT_EQ(canvas.pixelColor(600, 450), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(d.left + 1, d.top + 1), QColor(Qt::white));

  // The same zoom again changes nothing.
  view.RenderCanvas(1200, 900);
  EXPECT_EQ(host.zooms.size(), 1u);

  // Below 100 % the page image is drawn 1:1.
  view.SetFitToWindow(0);
  view.SetZoom(50);
  const QImage half = view.RenderCanvas(1000, 600);
  EXPECT_EQ(view.Layout().display, (CanvasRect{243, 107, 757, 493}));
  EXPECT_EQ(half.pixelColor(242, 300), grey);
  EXPECT_EQ(half.pixelColor(243, 300), QColor(Qt::white));
  EXPECT_EQ(half.pixelColor(756, 492), QColor(Qt::white));
  EXPECT_EQ(half.pixelColor(757, 300), grey);
}

// The plain page (nothing on it) is painted without a page picture and none is kept; it looks
// as the same page drawn through its picture does, at every zoom.
TEST(CanvasView, APlainPageKeepsNoPictureAndLooksAsItsPicture) {
  struct Case {
    int fit, zoom, width, height;
  };
  for (const Case c : {Case{1, 100, 1200, 900}, Case{0, 100, 1200, 900}, Case{0, 50, 1000, 600},
                       Case{0, 73, 900, 700}, Case{0, 200, 800, 600}, Case{1, 100, 517, 389}}) {
    const QString label = QString::asprintf("fit %d zoom %d %dx%d", c.fit, c.zoom, c.width, c.height);
    CChildView plain, drawn;
    for (CChildView* view : {&plain, &drawn}) {
      view->SetFitToWindow(c.fit);
      view->SetZoom(c.zoom);
    }
    drawn.m_bBlinkPhase = true;  // the marker phase without a marker: drawn through the picture
    ASSERT_TRUE(plain.IsPagePlain());
    ASSERT_FALSE(drawn.IsPagePlain());
    const QImage a = plain.RenderCanvas(c.width, c.height);
    EXPECT_FALSE(plain.KeepsPagePictures()) << qPrintable(label);
    EXPECT_TRUE(a == drawn.RenderCanvas(c.width, c.height)) << qPrintable(label);
    EXPECT_TRUE(drawn.KeepsPagePictures()) << qPrintable(label);
    // Pictures kept from an earlier page go once the page is plain again.
    drawn.m_bBlinkPhase = false;
    EXPECT_TRUE(a == drawn.RenderCanvas(c.width, c.height)) << qPrintable(label);
    EXPECT_FALSE(drawn.KeepsPagePictures()) << qPrintable(label);
  }
}

TEST(CanvasView, PageLayerOptionsSetTheirFlagBits) {
  CChildView view;
  EXPECT_EQ(view.PageLayerFlags(), 15);
  view.SetPageLayerOption(1, 1);
  EXPECT_EQ(view.PageLayerFlags(), 0x1F);
  view.SetPageLayerOption(2, 0);
  view.SetPageLayerOption(4, 0);
  EXPECT_EQ(view.PageLayerFlags(), 0x15);
  view.SetPageLayerOption(5, 0);  // no such option
  EXPECT_EQ(view.PageLayerFlags(), 0x15);
}

TEST(CanvasView, ScrollBarsFollowTheLayout) {
  CChildView view;
  view.SetFitToWindow(0);
  view.SetZoom(200);
  view.resize(820, 620);
  view.show();
  QApplication::processEvents();
  view.repaint();
  QScrollBar* h = view.horizontalScrollBar();
  QScrollBar* v = view.verticalScrollBar();
  EXPECT_EQ(h->maximum(), view.Layout().rangeX);
  EXPECT_GT(h->maximum(), 0);
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(h->value(), 1);
  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v->value(), v->maximum());
  view.repaint();
  EXPECT_EQ(view.Layout().scrollX, 1);
  EXPECT_EQ(view.Layout().scrollY, v->maximum());
}

class SnapshotTest : public ::testing::Test {
protected:
  SnapshotTest() {
    g_strProjectFolder = home.Path();
    g_strProjectName = QStringLiteral("hall.qsp");
    view.SetMainFrame(&host);
    view.resize(600, 400);
    view.show();
    QApplication::processEvents();
  }
  ~SnapshotTest() override {
    g_strProjectFolder.clear();
    g_strProjectName.clear();
  }
  // A paint, and the snapshot it takes written (beside the window) when one was asked.
  void PaintNow() {
    view.viewport()->repaint();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.SnapshotRequested(); }, 4000));
  }
  TempHome home;
  FakeCanvasHost host;
  CChildView view;
};

TEST_F(SnapshotTest, TheNextPaintSavesThePageAtFullSize) {
  view.RequestSnapshot();
  PaintNow();
  QImage saved(home.Path() + "hall_00.png");
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(1028, 772));
  EXPECT_EQ(saved.pixelColor(514, 386), QColor(Qt::white));
  PaintNow();  // the request was used up
  EXPECT_FALSE(QFile::exists(home.Path() + "hall_01.png"));
  view.RequestSnapshot();
  PaintNow();
  EXPECT_TRUE(QFile::exists(home.Path() + "hall_01.png"));
  EXPECT_TRUE(host.messages.isEmpty());
}

// A name taken by a link that leads nowhere is taken: the snapshot goes to the next free name and
// nothing is made at the link's target.
TEST_F(SnapshotTest, ALinkToNothingKeepsItsName) {
  ASSERT_TRUE(QFile::link(home.Path() + "elsewhere.png", home.Path() + "hall_00.png"));
  view.RequestSnapshot();
  PaintNow();
  EXPECT_FALSE(QFile::exists(home.Path() + "elsewhere.png"));
  EXPECT_TRUE(QFileInfo(home.Path() + "hall_00.png").isSymLink());
  EXPECT_GT(QFileInfo(home.Path() + "hall_01.png").size(), 0);
}

TEST_F(SnapshotTest, WhenTheNamesRunOutItSaysSoOnceAndWritesNothing) {
  for (int i = 0; i < 100; ++i) {
    QFile f(home.Path() + QString::asprintf("hall_%02d.png", i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  view.RequestSnapshot();
  PaintNow();
  PaintNow();
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_EQ(host.messages[0], QString::fromLatin1(CChildView::kSnapshotsExhausted));
  EXPECT_EQ(QFileInfo(home.Path() + "hall_07.png").size(), 0);

  QFile::remove(home.Path() + "hall_07.png");
  view.RequestSnapshot();
  PaintNow();
  EXPECT_GT(QFileInfo(home.Path() + "hall_07.png").size(), 0);
  EXPECT_EQ(host.messages.size(), 1);
}

}  // namespace
