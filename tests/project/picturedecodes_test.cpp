// A page's pictures are decoded beside the window: the page shows at once with what it has, the
// window's loop turns while the decodes run, each picture appears in its area when its decode
// ends, decodes of a page that went are dropped, the decodes under way are bounded, a picture
// the clock's guard stopped shows at the next build, and a snapshot waits for the pictures.
#include "project/picturedecodes.h"

#include "common/fakeelementtimers.h"
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/heapcount.h"
#include "common/panelfixture.h"
#include "common/steppedturnclock.h"
#include "common/testpictures.h"
#include "common/testutil.h"
#include "common/waitpictures.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "platform/turnbudget.h"
#include "platform/workerpool.h"
#include "project/canvaslayout.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esgraphic.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/esstring.h"
#include "project/pendingsnapshot.h"
#include "project/projectload.h"
#include "goldenimage.h"
#include "renderharness.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

class ImageCanvasHost : public UndoCanvasHost {
public:
  ESTextureCache* ImageStore() override { return &cache; }
  void AddStatusLineTimed(const QString& line) override { lines << line; }
  ESTextureCache cache;
  QStringList lines;
};

// A JPEG of one colour in progressive scans, as Qt writes it.
QByteArray ProgressiveJpeg(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.setQuality(90);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// Holds every decode at its first step until opened, and notes where it was asked: the decodes
// then end only when the test lets them, whatever the machine's speed.
class Gate {
public:
  Gate() : m_state(std::make_shared<State>()) {
    m_state->window = QThread::currentThread();
    ESTexture::SetDecodeStop([state = m_state] {
      ++state->asked;
      if (QThread::currentThread() == state->window)
        ++state->onWindowThread;
      for (int let = 0; !state->open; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        if ((let = state->let) > 0 && state->let.compare_exchange_strong(let, let - 1))
          break;
      return state->stop.load();
    });
  }
  ~Gate() {
    Open();
    ESTexture::SetDecodeStop({});
  }
  void Open(bool stop = false) {
    m_state->stop = stop;
    m_state->open = true;
  }
  // Lets one more of the decodes' steps go on, the rest still held.
  void LetOneStep() { ++m_state->let; }
  int Asked() const { return m_state->asked; }
  int OnWindowThread() const { return m_state->onWindowThread; }

private:
  struct State {
    std::atomic<bool> open{false}, stop{false};
    std::atomic<int> asked{0}, onWindowThread{0}, let{0};
    QThread* window = nullptr;
  };
  std::shared_ptr<State> m_state;
};

// Turns the loop until `done` holds; each turn waits for an event.
template <class Done>
void TurnUntil(Done done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

constexpr int kPictures = 12;
constexpr int kSide = 120;

QColor ColourOf(int i) { return QColor::fromHsv(i * 360 / kPictures, 200, 220); }
PanelRect PlaceOf(int i) {
  const int x = 20 + (i % 6) * 160, y = 100 + (i / 6) * 160;
  return {x, y, x + kSide, y + kSide};
}

// The page's pictures, `pairs` of them, each under a text of its own, stepping down and right
// at each round of the places.
void PicturesEachUnderAText(const Json::Value& json, int pairs, Json::Value& root) {
  root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value picture, text;
  for (const Json::Value& e : page["elements"])
    (e["type"].asString() == "image" ? picture : text) = e;
  ASSERT_FALSE(picture.isNull());
  ASSERT_FALSE(text.isNull());
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < pairs; ++i) {
    const PanelRect r = PlaceOf(i % kPictures);
    Json::Value p = picture, t = text;
    p["name"] = "Under" + std::to_string(i);
    p["body"]["value"] = QStringLiteral("heavy%1.jpg").arg(i % kPictures).toStdString();
    p["x"] = r.left + (i / kPictures) * 10;
    p["y"] = r.top + (i / kPictures) * 10;
    p["depth"] = 2 + 2 * i;
    t["name"] = "Over" + std::to_string(i);
    t["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
    t["x"] = r.left + (i / kPictures) * 10 + 20;
    t["y"] = r.top + (i / kPictures) * 10 + 20;
    t["width"] = 40;
    t["height"] = 30;
    t["depth"] = 3 + 2 * i;
    elements.append(p);
    elements.append(t);
  }
  page["elements"] = elements;
}

// The small panel's main page with a text and kPictures progressive JPEGs in a grid, on a
// canvas of 1028 x 772 (zoom 100: a page point is a pixel).
class PageOfPictures : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
    Json::Value root = panelfixture::ProjectRoot();
    Json::Value& page = root["landscapeView"]["mainPages"][0];
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& e : page["elements"])
      if (e["type"].asString() == "text")
        kept.append(e);
    for (int i = 0; i < kPictures; ++i) {
      const QString name = QStringLiteral("heavy%1.jpg").arg(i);
      QFile file(home.Path() + "res/" + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(ProgressiveJpeg({kSide, kSide}, ColourOf(i)));
      const PanelRect r = PlaceOf(i);
      Json::Value e;
      e["body"]["value"] = name.toStdString();
      e["depth"] = 2;
      e["expand"] = 0;
      e["fixtype"] = 0;
      e["lock"] = 0;
      e["pos"] = 0;
      e["visible"] = 1.0;
      e["name"] = QStringLiteral("Picture%1").arg(i).toStdString();
      e["type"] = "image";
      e["x"] = r.left;
      e["y"] = r.top;
      e["width"] = kSide;
      e["height"] = kSide;
      kept.append(e);
    }
    // A second page, of the text alone, to go to.
    Json::Value other = page;
    other["name"] = "Other_Page";
    other["elements"] = Json::Value(Json::arrayValue);
    other["pages"] = Json::Value(Json::arrayValue);
    page["elements"] = kept;
    root["landscapeView"]["mainPages"].append(other);
    json = root;
    device.SetOwner(&host);
    auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
    ASSERT_TRUE(project->LoadJson(root, 0, false));
    project->ResetRuntime();
    shown = project.get();
    view.SetMainFrame(&canvasHost);
    view.SetProject(std::move(project));
    view.resize(1028 + view.frameWidth() * 2, 772 + view.frameWidth() * 2);
    view.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
    g_strProjectFolder.clear();
    g_strProjectName.clear();
  }
  // The view's panel replaced by a new one loaded from `root`, once the last one's decodes ended.
  void ShowNewPanel(const Json::Value& root) {
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
    auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
    ASSERT_TRUE(project->LoadJson(root, 0, false));
    project->ResetRuntime();
    shown = project.get();
    view.SetProject(std::move(project));
  }
  // The snapshot asked, once written: the file of that number, each picture in its colour.
  QImage WrittenSnapshot(int number) {
    TurnUntil([&] { return !view.SnapshotRequested(); });
    const QString file = home.Path() + QStringLiteral("hall_%1.png").arg(number, 2, 10, QChar('0'));
    QImage saved(file);
    EXPECT_FALSE(saved.isNull()) << file.toStdString();
    for (int i = 0; i < kPictures && !saved.isNull(); ++i)
      EXPECT_TRUE(Near(At(saved, PlaceOf(i)), ColourOf(i))) << i << " " << At(saved, PlaceOf(i)).name().toStdString();
    return saved;
  }
  // The page as the canvas keeps it, drawn again only where its scene reported a change.
  QImage KeptPage() { return view.RenderPage(view.Layout().renderScale); }
  static QColor At(const QImage& page, const PanelRect& r) {
    return page.pixelColor(kLandscapePage.left + (r.left + r.right) / 2, kLandscapePage.top + (r.top + r.bottom) / 2);
  }

  TempHome home;
  FakeDeviceHost host;
  CSDevice device;
  ImageCanvasHost canvasHost;
  CChildView view;
  CDeviceProject* shown = nullptr;
  Json::Value json;
};

// The decode's last guard says stop once the thread has taken its CPU time, and not before, at
// every step it is asked (it reads the thread's clock only when that time may have passed).
TEST(DecodeGuard, SaysStopOnceTheThreadHasTakenItsCpuTimeAndNotBefore) {
  const auto cpuNs = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  };
  constexpr qint64 kMostNs = 20'000'000;
  const qint64 start = cpuNs();
  const std::function<bool()> guard = PictureDecodes::CpuGuard(std::chrono::nanoseconds(kMostNs));
  const qint64 made = cpuNs();
  qint64 steps = 0;
  for (;; ++steps) {
    const qint64 before = cpuNs();
    const bool stop = guard();
    const qint64 after = cpuNs();
    if (stop) {
      EXPECT_GE(after - start, kMostNs) << "stopped early";
      break;
    }
    ASSERT_LE(before - made, kMostNs) << "not stopped past its time, at step " << steps;
  }
  EXPECT_GT(steps, 0);
}

TEST_F(PageOfPictures, ThePageShowsAtOnceAndEachPictureComesWhileTheWindowsTimerTicks) {
  Gate gate;
  int ticks = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);

  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  // Shown at once with what it has: the text, and no picture yet.
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kPictures);
  EXPECT_TRUE(view.PicturesPending());
  view.viewport()->repaint();
  ASSERT_EQ(view.Layout().renderScale, 1.0f);
  const QImage before = KeptPage();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_EQ(At(before, PlaceOf(i)), QColor(Qt::white)) << i;

  // The window's loop turns while every decode is under way: its 1 ms timer ticks, and no
  // picture has come.
  TurnUntil([&] { return ticks >= 20 && gate.Asked() > 0; });
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kPictures);

  gate.Open();
  int arrivalsWithTicks = 0;
  int last = shown->Scene().PicturesWaiting();
  int ticksAtLast = ticks;
  TurnUntil([&] {
    const int now = shown->Scene().PicturesWaiting();
    if (now != last) {
      arrivalsWithTicks += ticks > ticksAtLast;
      last = now;
      ticksAtLast = ticks;
    }
    return now == 0;
  });
  EXPECT_GT(arrivalsWithTicks, 0) << "the timer ticked between pictures";
  EXPECT_EQ(gate.OnWindowThread(), 0) << "no decode ran on the window's thread";
  EXPECT_FALSE(canvasHost.cache.DecodesPending());

  // Each picture's area was reported and drawn again on the kept page.
  const QImage after = KeptPage();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_TRUE(Near(At(after, PlaceOf(i)), ColourOf(i))) << i << " " << At(after, PlaceOf(i)).name().toStdString();
  // As the whole page drawn afresh.
  shown->Scene().DamageAll();
  EXPECT_TRUE(after == KeptPage());
}

// Notes the area of each paint of the widget it watches.
class PaintAreas : public QObject {
public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      areas.push_back(static_cast<QPaintEvent*>(e)->region());
    return false;
  }
  std::vector<QRegion> areas;
};

// A picture that comes repaints its own area: the paints after it cover no other picture and
// draw only the objects that reach into its area, and the page ends as a whole draw leaves it.
TEST_F(PageOfPictures, APictureThatComesRepaintsOnlyItsOwnArea) {
  Gate gate;
  const int whole = view.WholePagePaints();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  view.viewport()->repaint();
  ASSERT_EQ(view.Layout().renderScale, 1.0f);
  // The page's first paint, which a busy host may draw a piece a turn, all of it shown at its end.
  TurnUntil([&] { return view.WholePagePaints() > whole; });
  ESScene& scene = shown->Scene();
  const int objects = static_cast<int>(scene.DepthOrder().size());
  // Where a page point is on the canvas (zoom 100: a page point is a pixel).
  const CanvasLayout& layout = view.Layout();
  const auto onCanvas = [&](const PanelRect& r) {
    return QRect(kLandscapePage.left + r.left + layout.display.left - layout.client.left,
                 kLandscapePage.top + r.top + layout.display.top - layout.client.top, r.Width(), r.Height());
  };
  const auto builtOf = [&] {
    std::vector<bool> built(kPictures, false);
    for (const ESObject* o : scene.DepthOrder())
      for (int i = 0; i < kPictures; ++i)
        if (o->GetKind() == ESObject::kImage && o->IsBuilt() && o->GetVisibleRect() == PlaceOf(i))
          built[static_cast<size_t>(i)] = true;
    return built;
  };
  PaintAreas paints;
  view.viewport()->installEventFilter(&paints);
  std::vector<bool> before = builtOf();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "picture " << round + 1);
    const int waiting = scene.PicturesWaiting();
    paints.areas.clear();
    // A step at a time until a decode ends: none other ends meanwhile.
    while (scene.PicturesWaiting() == waiting) {
      gate.LetOneStep();
      bool turned = false;
      QTimer::singleShot(1, [&] { turned = true; });
      TurnUntil([&] { return turned; });
    }
    TurnUntil([&] { return !paints.areas.empty(); });
    bool settled = false;  // any later piece of the paint
    QTimer::singleShot(50, [&] { settled = true; });
    TurnUntil([&] { return settled; });
    const std::vector<bool> after = builtOf();
    QRegion painted;
    for (const QRegion& r : paints.areas)
      painted += r;
    int came = 0;
    for (int i = 0; i < kPictures; ++i) {
      const bool arrived = after[static_cast<size_t>(i)] && !before[static_cast<size_t>(i)];
      came += arrived;
      if (arrived)
        EXPECT_TRUE(painted.contains(onCanvas(PlaceOf(i)))) << "its area painted: " << i;
      else
        EXPECT_FALSE(painted.intersects(onCanvas(PlaceOf(i)))) << "another picture's area painted: " << i;
    }
    EXPECT_GE(came, 1);
    EXPECT_GE(scene.LastDrawnCount(), 1);
    EXPECT_LE(scene.LastDrawnCount(), objects - kPictures + came) << "no other picture drawn";
    before = after;
  }
  gate.Open();
  TurnUntil([&] { return scene.PicturesWaiting() == 0; });
  // Two that come within a frame at the page's ends: the pictures between them are not painted.
  bool settled = false;
  QTimer::singleShot(50, [&] { settled = true; });
  TurnUntil([&] { return settled; });
  paints.areas.clear();
  for (const int i : {0, kPictures - 1}) {
    scene.AddDamage(PlaceOf(i));  // as its object reports when its picture comes
    scene.PictureArrived();
  }
  TurnUntil([&] { return !paints.areas.empty(); });
  QRegion painted;
  for (const QRegion& r : paints.areas)
    painted += r;
  EXPECT_EQ(paints.areas.size(), 1u) << "painted once";
  for (int i = 0; i < kPictures; ++i)
    EXPECT_EQ(painted.intersects(onCanvas(PlaceOf(i))), i == 0 || i == kPictures - 1) << i;
  EXPECT_LE(scene.LastDrawnCount(), objects - kPictures + 2);
  view.viewport()->removeEventFilter(&paints);
  const QImage page = KeptPage();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_TRUE(Near(At(page, PlaceOf(i)), ColourOf(i))) << i;
  scene.DamageAll();
  EXPECT_TRUE(page == KeptPage());
}

// The designer's marks lie over the kept page: a selection that comes or goes draws again only
// the selected object's area (drawn unclipped while selected), never the whole page.
TEST_F(PageOfPictures, AMarkThatComesOrGoesDrawsNothingBeneathItAgain) {
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  ESScene& scene = shown->Scene();
  const int objects = static_cast<int>(scene.DepthOrder().size());
  const QImage plain = KeptPage();
  ESObject* picture = nullptr;
  for (ESObject* o : scene.DepthOrder())
    if (o->GetVisibleRect() == PlaceOf(3))
      picture = o;
  ASSERT_NE(picture, nullptr);
  picture->Select();
  EXPECT_FALSE(scene.IsAllDamaged());
  const QImage selected = KeptPage();
  EXPECT_LE(scene.LastDrawnCount(), objects - kPictures + 1) << "only its own area drawn again";
  EXPECT_FALSE(selected == plain) << "the mark shows";
  picture->Deselect();
  EXPECT_FALSE(scene.IsAllDamaged());
  EXPECT_TRUE(KeptPage() == plain) << "and goes without a trace";
  EXPECT_LE(scene.LastDrawnCount(), objects - kPictures + 1);
}

// A page drawn anew (a zoom here, as a first paint or a resize) is drawn a piece a turn, the
// page shown before staying on screen, and ends as the same page drawn whole at once: whatever
// changes meanwhile (the zoom again, an element) is drawn with it, nothing left as it was.
TEST_F(PageOfPictures, APageDrawnAnewInPiecesEndsAsTheWholePage) {
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  view.SetFitToWindow(0);
  ESScene& scene = shown->Scene();
  const auto pictureAt = [&](int i) {
    for (ESObject* o : scene.DepthOrder())
      if (o->GetVisibleRect() == PlaceOf(i))
        return o;
    return static_cast<ESObject*>(nullptr);
  };
  const struct {
    const char* what;
    std::function<void()> midway;
  } cases[] = {
      {"a zoom", [] {}},
      {"the zoom changed again mid-way", [&] { view.SetZoom(80); }},
      {"an element hidden mid-way", [&] { pictureAt(kPictures - 1)->Hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.SetZoom(100);
    view.viewport()->repaint();
    bool settled = false;
    QTimer::singleShot(50, [&] { settled = true; });
    TurnUntil([&] { return settled; });
    const QImage before = view.grab().toImage();
    {
      // A look at the turn's clock spends a turn: a paint or a turn of its own draws a piece.
      TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
      const int whole = view.WholePagePaints();
      view.SetZoom(50);
      view.viewport()->repaint();
      EXPECT_EQ(view.WholePagePaints(), whole) << "not whole in a paint";
      EXPECT_TRUE(view.grab().toImage() != before) << "the page shown before, scaled";
      c.midway();
      TurnUntil([&] { return view.WholePagePaints() > whole; });
    }
    const QImage pieces = KeptPage();
    scene.DamageAll();
    EXPECT_TRUE(pieces == KeptPage()) << "as the whole page drawn at once";
  }
}

// What a paint draws on the page reaches the screen though the paint was asked for another part
// of it: a change that came after that repaint was asked (a picture hidden, one that arrived),
// and a page drawn anew whose last piece a small paint drew (the page before stood on the rest).
// Left to a later paint that nothing asks, the panel stayed half-drawn until a resize.
TEST_F(PageOfPictures, WhatAPaintOfAPartDrawsReachesTheScreen) {
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  view.SetFitToWindow(0);
  view.SetZoom(100);
  ESScene& scene = shown->Scene();
  QWidget* port = view.viewport();
  const QRect corner(0, 0, 8, 8);  // far from every picture
  const auto settle = [] {
    bool settled = false;
    QTimer::singleShot(50, [&] { settled = true; });
    TurnUntil([&] { return settled; });
  };
  const auto onScreen = [&] {
    const QPoint at = port->mapTo(&view, QPoint(0, 0));
    return view.screen()->grabWindow(view.winId(), at.x(), at.y(), port->width(), port->height()).toImage();
  };
  // The screen as it stands, then as a whole repaint draws it.
  const auto expectTrue = [&](const char* what) {
    settle();
    const QImage seen = onScreen();
    port->repaint();
    EXPECT_TRUE(seen == onScreen()) << what;
  };
  port->repaint();
  settle();

  ESObject* hidden = nullptr;
  for (ESObject* o : scene.DepthOrder())
    if (o->GetVisibleRect() == PlaceOf(kPictures - 1))
      hidden = o;
  ASSERT_NE(hidden, nullptr);
  hidden->Hide();
  scene.PictureArrived();  // its area asked at the frame's end
  port->repaint(corner);   // a paint of another part in between
  expectTrue("a change that came after the repaint of another part was asked");

  {
    // A look at the turn's clock spends a turn: each paint draws a piece.
    TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
    const int whole = view.WholePagePaints();
    view.SetZoom(50);
    port->repaint();
    ASSERT_EQ(view.WholePagePaints(), whole) << "not whole in a paint";
    for (int paint = 0; paint < 100000 && view.WholePagePaints() == whole; ++paint)
      port->repaint(corner);
    ASSERT_GT(view.WholePagePaints(), whole);
  }
  expectTrue("a page drawn anew whose last piece a paint of a corner drew");
}

TEST_F(PageOfPictures, PicturesComeOneATurnWhenOtherWorkSpendsEveryTurnsShare) {
  // A look at the turn's clock spends a turn: no turn has room left when the take-in comes.
  TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  // A take-in that finds no room asks for the next turn: a run of turns in which no picture came
  // is a take-in that never takes (a turn between decodes waits for an event).
  int waiting = shown->Scene().PicturesWaiting(), turnsWithout = 0;
  while (waiting > 0 && turnsWithout < 1000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int now = shown->Scene().PicturesWaiting();
    turnsWithout = now < waiting ? 0 : turnsWithout + 1;
    waiting = now;
  }
  EXPECT_EQ(waiting, 0);
}

TEST_F(PageOfPictures, ASnapshotWaitsForThePagesPictures) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  Gate gate;
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  view.RequestSnapshot();
  view.viewport()->repaint();
  QApplication::processEvents();
  view.viewport()->repaint();
  EXPECT_FALSE(QFile::exists(home.Path() + "hall_00.png")) << "not while pictures are decoded";
  EXPECT_TRUE(view.SnapshotRequested());

  gate.Open();
  WrittenSnapshot(0);
}

// The snapshot holds the page on screen when it was asked, with its pictures once they come,
// whatever is shown by then: another page of the panel (at once), or another panel once the
// snapshot is drawn (one whose panel goes before it is drawn is dropped: see below).
TEST_F(PageOfPictures, ASnapshotAskedWhileThePicturesComeHoldsThePageAsked) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  const struct {
    const char* then;
    std::function<void()> show;
    bool drawnFirst;
  } cases[] = {
      {"another page of the panel", [&] { shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString()); }, false},
      {"another panel", [&] { view.SetProject(nullptr); }, true},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.then);
    // A panel of its own, whose pictures the store holds none of yet.
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
    ASSERT_EQ(canvasHost.cache.Count(), 0);
    ASSERT_NO_FATAL_FAILURE(ShowNewPanel(json));
    Gate gate;
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    ASSERT_EQ(shown->Scene().PicturesWaiting(), kPictures);
    view.RequestSnapshot();
    if (c.drawnFirst) {
      // A page of a few objects is drawn in the snapshot's first turn.
      bool turned = false;
      QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { turned = true; }); });
      TurnUntil([&] { return turned; });
    }
    c.show();
    view.viewport()->repaint();
    QApplication::processEvents();
    EXPECT_TRUE(view.SnapshotRequested()) << "not before the asked page's pictures came";

    gate.Open();
    WrittenSnapshot(number++);
    WaitForPictures(canvasHost.cache);
  }
}

// A snapshot taken over turns is the one taken in the turn it is asked: asked right after the
// show of a page larger than a turn shows (the rest still to enter), its pictures still being
// decoded, it is the same image whether it is taken whole at once (the page changed in the turn
// it was asked), a turn's share at a time, or partly so and then at once because another page
// is shown or the panel closes while it is being drawn.
TEST_F(PageOfPictures, ASnapshotTakenOverTurnsIsTheOneTakenAtOnce) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  // Small texts under and over the pictures, first in the page, among elements that draw
  // nothing: past a turn's shows, so that the pictures and the title enter in later turns.
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value elements(Json::arrayValue);
  const Json::Value title = page["elements"][0];
  ASSERT_EQ(title["type"].asString(), "text");
  for (int i = 0; i < ESScene::kShowsAtOnce + 1000; ++i) {
    // Most draw nothing (a picture element without a picture): cheap to show.
    Json::Value e = title;
    e["name"] = "Dot" + std::to_string(i);
    if (i % 8) {
      e["type"] = "image";
      e["body"] = Json::Value(Json::objectValue);
      e["body"]["value"] = "";
    } else {
      e["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
      e["body"]["size"] = 10;
    }
    e["x"] = (i * 37) % 1000;
    e["y"] = (i * 53) % 740;
    e["width"] = 12;
    e["height"] = 14;
    // At the pictures' depth (which enter before them) and over them.
    e["depth"] = i % 2 ? 2 : 3;
    elements.append(e);
  }
  for (const Json::Value& e : page["elements"])
    elements.append(e);
  page["elements"] = elements;
  const struct {
    const char* how;
    int turnsBeforeChange;  // -1: none
    bool close;
  } cases[] = {
      {"at once: another page in the turn it is asked", 0, false},
      {"a turn's share at a time", -1, false},
      {"another page shown while it is drawn", 4, false},
  };
  QImage first;
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
    Gate gate;
    // While it is drawn, a turn's share is a few looks at the clock: the snapshot takes many
    // turns, whatever the machine's speed.
    std::optional<TickingTurnClock> clock;
    clock.emplace(2'000'000);
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    ASSERT_GT(shown->Scene().ShowsPending(), 0) << "the page is still entering";
    view.RequestSnapshot();
    for (int turn = 0; turn <= c.turnsBeforeChange; ++turn) {
      if (turn == c.turnsBeforeChange) {
        if (c.close)
          view.SetProject(nullptr);
        else
          shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString());
        break;
      }
      bool turned = false;
      QTimer::singleShot(0, [&] { turned = true; });
      TurnUntil([&] { return turned; });
    }
    EXPECT_TRUE(view.SnapshotRequested()) << "not before its pictures came";
    clock.reset();
    gate.Open();
    const QImage saved = WrittenSnapshot(number++);
    ASSERT_FALSE(saved.isNull());
    if (first.isNull())
      first = saved;
    else
      EXPECT_TRUE(saved == first) << "the same page as taken at once";
  }
}

// A snapshot is the page as it was asked: two objects moved while it is drawn over turns (one
// before the draw reached it, one after) show where they were, as in a snapshot of the page
// left alone; the written file is named in the Status log. Should the panel close before it is
// drawn, it is dropped: no file, nothing drawn at once, and a line says so.
TEST_F(PageOfPictures, ASnapshotWithObjectsMovedWhileItIsDrawnIsThePageAsked) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  // Texts above and below the pictures' rows, enough for the draw to take many turns.
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  const Json::Value title = page["elements"][0];
  ASSERT_EQ(title["type"].asString(), "text");
  for (int i = 0; i < 2000; ++i) {
    Json::Value e = title;
    e["name"] = "Dot" + std::to_string(i);
    e["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
    e["body"]["size"] = 10;
    e["x"] = (i * 37) % 900;
    e["y"] = i % 2 ? (i * 53) % 70 : 460 + (i * 53) % 260;
    e["width"] = 12;
    e["height"] = 14;
    e["depth"] = 3;
    page["elements"].append(e);
  }
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });
  const std::vector<ESObject*> order = shown->Scene().DepthOrder();
  ASSERT_GT(order.size(), 1000u);
  // Two texts: one the draw has passed by the move, one it has not reached.
  const auto text = std::find_if(order.begin(), order.end(), [&](const ESObject* o) { return o->GetDepth() == order.back()->GetDepth(); });
  ASSERT_LT(text - order.begin(), 100);
  ESObject* first = *text;
  ESObject* late = order[order.size() - 3];
  const auto snapshot = [&](int number, const std::function<void()>& midway) {
    {
      // A look at the clock spends a turn's share: the draw takes many turns.
      TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
      view.RequestSnapshot();
      for (int turn = 0; turn < 5; ++turn) {
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        TurnUntil([&] { return turned; });
      }
      EXPECT_TRUE(view.SnapshotRequested()) << "still being drawn";
      midway();
    }
    return WrittenSnapshot(number);
  };
  const auto move = [](ESObject* o, int dx) {
    const PanelRect r = o->GetVisibleRect();
    o->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
  };
  const QImage alone = snapshot(0, [] {});
  const QString written = home.Path() + "hall_00.png";
  EXPECT_TRUE(canvasHost.lines.contains(QStringLiteral("Snapshot saved: \"%1\"\r\n").arg(written)))
      << canvasHost.lines.join('\n').toStdString();
  const QImage moved = snapshot(1, [&] {
    move(first, 60);
    move(late, 60);
  });
  EXPECT_TRUE(moved == alone) << "the page as it was asked";
  const QImage after = snapshot(2, [] {});
  EXPECT_FALSE(after == alone) << "the objects did move";

  // The panel closed while its snapshot is drawn.
  canvasHost.lines.clear();
  {
    TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
    view.RequestSnapshot();
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    TurnUntil([&] { return turned; });
    view.SetProject(nullptr);
  }
  TurnUntil([&] { return !view.SnapshotRequested(); });
  EXPECT_FALSE(QFile::exists(home.Path() + "hall_03.png"));
  EXPECT_EQ(canvasHost.lines, QStringList{QString::fromLatin1(CChildView::kSnapshotDropped) + QStringLiteral("\r\n")});
}

// Every object of a page moved while its snapshot is drawn over turns: the snapshot is still the
// page asked, and what it keeps of the objects that changed stays within its bound, however many
// change: the heap the moves take beside the snapshot is theirs alone and the bound at most,
// where the objects drawn apart as pixels would take several times the bound. About 9 s in the
// sanitizer build at a load of 40: three snapshots of 1,200 texts drawn over turns.
TEST_F(PageOfPictures, ASnapshotWithEveryObjectMovedKeepsWithinItsBoundAndIsThePageAsked) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  const Json::Value title = page["elements"][0];
  ASSERT_EQ(title["type"].asString(), "text");
  constexpr int kTexts = 1200;
  constexpr int kWidth = 120, kHeight = 90;
  for (int i = 0; i < kTexts; ++i) {
    Json::Value e = title;
    e["name"] = "Word" + std::to_string(i);
    e["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
    e["body"]["size"] = 10;
    e["x"] = (i * 37) % 880;
    e["y"] = (i * 53) % 660;
    e["width"] = kWidth;
    e["height"] = kHeight;
    e["depth"] = 3;
    page["elements"].append(e);
  }
  // Drawn apart as pixels, each would keep an image of (120 + 4) x (90 + 4) pixels.
  ASSERT_GT(qint64{kTexts} * (kWidth + 4) * (kHeight + 4) * 4, 3 * PendingSnapshot::kApartBytes);
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });
  const std::vector<ESObject*> order = shown->Scene().DepthOrder();
  ASSERT_GT(order.size(), static_cast<size_t>(kTexts));
  const auto snapshot = [&](int number, const std::function<void()>& midway) {
    {
      TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
      view.RequestSnapshot();
      for (int turn = 0; turn < 3; ++turn) {
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        TurnUntil([&] { return turned; });
      }
      EXPECT_TRUE(view.SnapshotRequested()) << "still being drawn";
      midway();
    }
    return WrittenSnapshot(number);
  };
  // Every object, the last drawn first (the draw reaches the first moved last).
  const auto moveAll = [&](int dx) {
    for (auto o = order.rbegin(); o != order.rend(); ++o) {
      const PanelRect r = (*o)->GetVisibleRect();
      (*o)->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
    }
  };
  const QImage alone = snapshot(0, [] {});
  std::optional<HeapUse> withSnapshot;
  const QImage moved = snapshot(1, [&] { withSnapshot = AllThreadsHeapUse([&] { moveAll(30); }); });
  EXPECT_TRUE(moved == alone) << "the page as it was asked";
  const std::optional<HeapUse> movesAlone = AllThreadsHeapUse([&] { moveAll(-30); });
  // Beside the bound, a little for its table and the painter that draws on at once.
  if (withSnapshot && movesAlone)
    EXPECT_LE(withSnapshot->peak, movesAlone->peak + PendingSnapshot::kApartBytes + (qint64{2} << 20))
        << "the moves alone " << movesAlone->peak;
  const QImage back = snapshot(2, [] {});
  EXPECT_TRUE(back == alone) << "moved back";
}

// A snapshot of the shown scene of its own, drawn over turns (a look at the clock spends a
// turn's share); `midway` runs after `turnsBefore` turns, while it is still being drawn.
struct DrawnSnapshot {
  QImage page;
  int drawsAtOnce = 0;
  size_t mostLayers = 0;
  qint64 mostApartBytes = 0;
  int copiesWithoutBitmaps = 0;
  size_t takenBefore = 0, takenAfter = 0;  // the order's objects taken right before and after `midway`
};
DrawnSnapshot DrawSnapshot(ESScene& scene, const std::function<void()>& midway, int turnsBefore = 3) {
  QImage base(kLandscapePage.right + 2, kLandscapePage.bottom + 2, QImage::Format_ARGB32_Premultiplied);
  base.fill(Qt::white);
  bool ready = false;
  DrawnSnapshot out;
  PendingSnapshot snapshot(scene, base, QPoint(kLandscapePage.left, kLandscapePage.top), [&] { ready = true; });
  {
    TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
    for (int turn = 0; turn < turnsBefore; ++turn) {
      bool turned = false;
      QTimer::singleShot(0, [&] { turned = true; });
      TurnUntil([&] { return turned; });
    }
    EXPECT_FALSE(ready) << "still being drawn";
    out.takenBefore = snapshot.OrderTaken();
    midway();
    out.takenAfter = snapshot.OrderTaken();
  }
  TurnUntil([&] { return ready; });
  out.page = snapshot.Page();
  out.drawsAtOnce = snapshot.DrawsAtOnce();
  out.mostLayers = snapshot.MostLayers();
  out.mostApartBytes = snapshot.MostApartBytes();
  out.copiesWithoutBitmaps = snapshot.CopiesWithoutBitmaps();
  return out;
}

// Every object of a page moved, then a few hidden, while the snapshot still walks the drawing
// order a share a turn: each moved one is kept and given its place as the walk reaches it, so
// the moves cost only themselves (the walk goes on over turns; the page is the one asked); one
// leaving the order ends the walk first, the order asked taken whole.
TEST_F(PageOfPictures, ObjectsChangedBeforeTheWalkOfTheOrderReachesThemCostOnlyThemselves) {
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  const Json::Value title = page["elements"][0];
  ASSERT_EQ(title["type"].asString(), "text");
  constexpr int kTexts = 300;
  for (int i = 0; i < kTexts; ++i) {
    Json::Value e = title;
    e["name"] = "Word" + std::to_string(i);
    e["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
    e["body"]["size"] = 10;
    e["body"]["flags"] = i % 2 == 0 ? 0 : 4;  // every other of several lines, drawn through its bitmap
    e["x"] = (i * 37) % 880;
    e["y"] = (i * 53) % 660;
    e["width"] = 60;
    e["height"] = 40;
    e["depth"] = 3;
    page["elements"].append(e);
  }
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });
  ESScene& scene = shown->Scene();
  const std::vector<ESObject*> order = scene.DepthOrder();
  ASSERT_GT(order.size(), 2 * static_cast<size_t>(PendingSnapshot::kObjectsALook));
  const auto moveAll = [&](int dx) {
    for (ESObject* o : order) {
      const PanelRect r = o->GetElement()->GetDisplayRect();
      o->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
    }
  };
  const DrawnSnapshot alone = DrawSnapshot(scene, [] {}, 0);
  // Right after the ask, and after a turn (a look at the clock spends a turn's share: the first
  // turn walks a look's objects).
  for (const int turns : {0, 1}) {
    const DrawnSnapshot moved = DrawSnapshot(scene, [&] { moveAll(30); }, turns);
    EXPECT_EQ(moved.takenBefore, turns == 0 ? 0u : static_cast<size_t>(PendingSnapshot::kObjectsALook)) << turns;
    EXPECT_EQ(moved.takenAfter, moved.takenBefore) << "the walk not ended at once by the moves, " << turns;
    EXPECT_EQ(moved.drawsAtOnce, 0);
    EXPECT_TRUE(moved.page == alone.page) << "the page asked, " << turns;
    moveAll(0);
  }
  const DrawnSnapshot left = DrawSnapshot(
      scene,
      [&] {
        moveAll(30);
        for (size_t i = order.size() - 3; i < order.size(); ++i)
          order[i]->Hide();
      },
      1);
  EXPECT_EQ(left.takenAfter, order.size()) << "the walk ended before an object left the order";
  EXPECT_TRUE(left.page == alone.page) << "the page asked";
}

// Objects shown after a snapshot was asked are not in it, however they enter the order: here a
// bulk show in the pass that asks it (past a turn's shows, so queued unannounced) after a move
// began its walk of the order, entered by a click's look at the page before the walk's first
// turn. The snapshot is the page asked: the moved object where it was, the later ones absent.
TEST(PageShownOverTurns, ObjectsShownAfterASnapshotWasAskedAreNotInIt) {
  RenderHarness h;
  const std::string fill = R"({"value":"","c_type":"none","flags":3,"radius":0,"n_corners":4,"fl_color":"C03020FF",)"
                           R"("points":[{"x":0,"y":0},{"x":40,"y":0},{"x":40,"y":30},{"x":0,"y":30}]})";
  constexpr int kFirst = 100, kLater = 30;
  constexpr int kCount = kFirst + ESScene::kShowsAtOnce + kLater;
  std::vector<std::unique_ptr<CElement>> elements;
  for (int i = 0; i < kCount; ++i) {
    const bool later = i >= kFirst + ESScene::kShowsAtOnce;
    elements.push_back(h.Make("graphic", fill, 10 + (i * 37) % 900, 10 + (i * 53) % 600, later ? 60 : 20,
                              later ? 40 : 14, later ? 5 : 1 + i % 3, "G"));
    if (i % 1000 == 999)
      QCoreApplication::processEvents();  // a turn's shows at a time
  }
  TurnUntil([&] { return h.scene.ShowsPending() == 0; });
  const auto object = [&](int i) { return RenderHarness::Object(elements[static_cast<size_t>(i)].get()); };
  for (int i = kFirst; i < kCount; ++i)
    object(i)->Hide();
  QCoreApplication::processEvents();  // a new turn: its shows enter at once
  const auto snapshot = [&](const std::function<void()>& before, const std::function<void()>& rightAfter) {
    before();
    QImage base(kLandscapePage.right + 2, kLandscapePage.bottom + 2, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::white);
    bool ready = false;
    PendingSnapshot taken(h.scene, base, QPoint(kLandscapePage.left, kLandscapePage.top), [&] { ready = true; });
    rightAfter();
    TurnUntil([&] { return ready; });
    return taken.Page();
  };
  const PanelRect was = object(0)->GetElement()->GetDisplayRect();
  const QImage page = snapshot(
      [&] {
        // In the pass that asks it: a turn's shows entered at once.
        for (int i = kFirst; i < kFirst + ESScene::kShowsAtOnce; ++i)
          object(i)->Show(2);
      },
      [&] {
        // A move begins the walk; the bulk show after it is queued.
        object(0)->SetRect(was.MoveEdges(200, 0, 200, 0), kFullClipRect, PanelPoint{});
        for (int i = kFirst + ESScene::kShowsAtOnce; i < kCount; ++i)
          object(i)->Show(2);
        ASSERT_EQ(h.scene.ShowsPending(), kLater) << "queued, past the turn's shows";
        h.scene.FinishShows();  // as a click's look at the page does
      });
  for (int i = kFirst + ESScene::kShowsAtOnce; i < kCount; ++i)
    object(i)->Hide();
  object(0)->SetRect(was, kFullClipRect, PanelPoint{});
  QCoreApplication::processEvents();
  const QImage asked = snapshot([] {}, [] {});
  EXPECT_TRUE(page == asked) << "the page asked";
}

// Every picture of a page moved, then hidden, while its snapshot is drawn over turns: each is
// kept as it was drawn (its image shared, its place), never drawn at once, however many (as
// pixels they would pass the bound kept for texts and shapes twice over); the page is the one
// asked, and the store counts the images kept and lets none of them go for room until the
// snapshot is done.
TEST_F(PageOfPictures, ASnapshotKeepsThePicturesThatChangeAsTheyWereDrawn) {
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value picture;
  for (const Json::Value& e : page["elements"])
    if (e["type"].asString() == "image")
      picture = e;
  ASSERT_FALSE(picture.isNull());
  constexpr int kCopies = 600;
  for (int i = 0; i < kCopies; ++i) {
    Json::Value e = picture;
    e["name"] = "Copy" + std::to_string(i);
    e["body"]["value"] = QStringLiteral("heavy%1.jpg").arg(i % kPictures).toStdString();
    e["x"] = (i * 37) % 880;
    e["y"] = (i * 53) % 620;
    page["elements"].append(e);
  }
  ASSERT_GT(qint64{kCopies} * (kSide + 4) * (kSide + 4) * 4, 2 * PendingSnapshot::kApartBytes);
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });
  ESScene& scene = shown->Scene();
  const std::vector<ESObject*> order = scene.DepthOrder();
  ASSERT_GT(order.size(), static_cast<size_t>(kCopies));
  const DrawnSnapshot alone = DrawSnapshot(scene, [] {});
  ESTextureCache& store = canvasHost.cache;
  const DrawnSnapshot changed = DrawSnapshot(scene, [&] {
    for (auto o = order.rbegin(); o != order.rend(); ++o) {
      const PanelRect r = (*o)->GetVisibleRect();
      (*o)->SetRect({r.left + 30, r.top, r.right + 30, r.bottom}, kFullClipRect, PanelPoint{});
    }
    for (ESObject* o : order)
      o->Hide();
    // No shown object draws the pictures now; the snapshot's keep them.
    EXPECT_EQ(store.IdleBytes(), 0);
    store.SetKeptBound(store.KeptBytes());
    EXPECT_FALSE(store.MakeRoom(nullptr, 1)) << "a kept image let go";
  });
  EXPECT_TRUE(changed.page == alone.page) << "the page as it was asked";
  EXPECT_EQ(changed.drawsAtOnce, 0);
  EXPECT_GT(store.IdleBytes(), 0) << "the images given back to the store once drawn";
}

// Pictures that draw nothing (no such file), kept as they were and then passed by the draw, give
// the texts kept after them no room past the bound: the text whose copy first goes without its
// bitmap is the one the bound alone says. Each such picture once gave bytes back without having
// taken them, 4,000 of them half a megabyte more for the texts.
TEST_F(PageOfPictures, PicturesThatDrawNothingGiveTheTextsKeptAfterThemNoRoom) {
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value picture, text;
  for (const Json::Value& e : page["elements"])
    (e["type"].asString() == "image" ? picture : text) = e;
  ASSERT_FALSE(picture.isNull());
  ASSERT_FALSE(text.isNull());
  constexpr int kNothing = 4000, kTexts = 800, kWidth = 120, kHeight = 90;
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < kNothing; ++i) {
    Json::Value p = picture;
    p["name"] = "Nothing" + std::to_string(i);
    p["body"]["value"] = "none.png";
    p["x"] = (i * 37) % 900;
    p["y"] = (i * 53) % 700;
    p["depth"] = 1;
    elements.append(p);
  }
  for (int i = 0; i < kTexts; ++i) {
    Json::Value t = text;
    t["name"] = "Word" + std::to_string(i);
    t["body"]["value"] = std::string(1, static_cast<char>('a' + i % 26));
    t["body"]["size"] = 10;
    t["x"] = (i * 37) % 880;
    t["y"] = (i * 53) % 660;
    t["width"] = kWidth;
    t["height"] = kHeight;
    t["depth"] = 3;
    t["body"]["flags"] = 4;  // of several lines: drawn through its bitmap
    elements.append(t);
  }
  page["elements"] = elements;
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });
  ESScene& scene = shown->Scene();
  std::vector<ESObject*> nothing, texts;
  for (ESObject* o : scene.DepthOrder())
    if (o->GetElement() && o->GetElement()->GetName().startsWith(QStringLiteral("Nothing")))
      nothing.push_back(o);
    else if (o->GetElement() && o->GetElement()->GetName().startsWith(QStringLiteral("Word")))
      texts.push_back(o);
  ASSERT_EQ(nothing.size(), static_cast<size_t>(kNothing));
  ASSERT_EQ(texts.size(), static_cast<size_t>(kTexts));
  DrawSnapshot(scene, [] {}, 0);  // each text's bitmap made as it is drawn
  const qint64 each = qint64{kWidth} * kHeight * 4;
  for (const ESObject* o : texts)
    ASSERT_EQ(o->TextBody() ? o->TextBody()->BitmapBytes() : -1, each) << "its bitmap made";
  const auto move = [](ESObject* o) {
    const PanelRect r = o->GetVisibleRect();
    o->SetRect({r.left + 30, r.top, r.right + 30, r.bottom}, kFullClipRect, PanelPoint{});
  };
  QImage base(kLandscapePage.right + 2, kLandscapePage.bottom + 2, QImage::Format_ARGB32_Premultiplied);
  base.fill(Qt::white);
  bool ready = false;
  PendingSnapshot snapshot(scene, base, QPoint(kLandscapePage.left, kLandscapePage.top), [&] { ready = true; });
  int kept = 0;
  {
    // A look at the clock spends a turn's share: the draw takes a look's objects a turn.
    TickingTurnClock clock(qint64{qxms::kTurnAimMs} * 1'000'000);
    for (ESObject* o : nothing)
      move(o);
    // The draw passes the pictures, and a few texts.
    for (int turn = 0; turn < kNothing / (PendingSnapshot::kObjectsALook - 1) + 2; ++turn) {
      bool turned = false;
      QTimer::singleShot(0, [&] { turned = true; });
      TurnUntil([&] { return turned; });
    }
    ASSERT_FALSE(ready);
    // Texts kept from the last drawn up, until one's copy passes the bound.
    for (auto o = texts.rbegin(); o != texts.rend() && snapshot.CopiesWithoutBitmaps() == 0; ++o, ++kept)
      move(*o);
  }
  TurnUntil([&] { return ready; });
  EXPECT_EQ(kept, PendingSnapshot::kApartBytes / each + 1) << "the text that passed the bound";
  EXPECT_LE(snapshot.MostApartBytes(), PendingSnapshot::kApartBytes);
  EXPECT_EQ(snapshot.DrawsAtOnce(), 0);
}

// Pictures still to come between texts in the drawing order: the snapshot's whole-page layers
// stay within their bound (at it, the draw waits for the pictures under way and puts them and
// the layers in one before it goes on), and the page is the one asked.
TEST_F(PageOfPictures, ASnapshotOfPicturesToComeBetweenTextsKeepsItsLayersWithinTheirBound) {
  // Each picture under a text of its own: every picture still to come needs a layer.
  Json::Value root;
  ASSERT_NO_FATAL_FAILURE(PicturesEachUnderAText(json, static_cast<int>(3 * PendingSnapshot::kMostLayers), root));
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  std::optional<Gate> gate;
  gate.emplace();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  ASSERT_TRUE(view.PicturesPending()) << "the pictures still to come";
  const DrawnSnapshot waited = DrawSnapshot(shown->Scene(), [&] { gate.reset(); }, 10);
  // It met the bound, and held no more.
  EXPECT_EQ(waited.mostLayers, PendingSnapshot::kMostLayers);
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  const DrawnSnapshot whole = DrawSnapshot(shown->Scene(), [] {}, 0);
  EXPECT_TRUE(waited.page == whole.page) << "the page with its pictures";
  EXPECT_EQ(waited.drawsAtOnce, 0);
}

// Pictures still to come, each under a text of its own, moved before the snapshot's draw reaches
// them: each keeps the place it had when asked and costs the move only itself (never the rest of
// the order drawn at once, nor layers past their bound); the page is the one asked.
TEST_F(PageOfPictures, PicturesToComeMovedBeforeTheDrawReachesThemCostOnlyThemselves) {
  const int kPairs = static_cast<int>(3 * PendingSnapshot::kMostLayers);
  Json::Value root;
  ASSERT_NO_FATAL_FAILURE(PicturesEachUnderAText(json, kPairs, root));
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  std::optional<Gate> gate;
  gate.emplace();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  ASSERT_TRUE(view.PicturesPending());
  std::vector<ESObject*> pictures;
  for (ESObject* o : shown->Scene().DepthOrder())
    if (o->GetKind() == ESObject::kImage)
      pictures.push_back(o);
  ASSERT_EQ(static_cast<int>(pictures.size()), kPairs);
  const auto moveAll = [&](int dx) {
    for (ESObject* o : pictures) {
      const PanelRect r = o->GetElement()->GetDisplayRect();
      o->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
    }
  };
  const DrawnSnapshot moved = DrawSnapshot(shown->Scene(), [&] {
    moveAll(30);
    gate.reset();
  });
  EXPECT_EQ(moved.drawsAtOnce, 0);
  EXPECT_LE(moved.mostLayers, PendingSnapshot::kMostLayers);
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  moveAll(0);
  const DrawnSnapshot whole = DrawSnapshot(shown->Scene(), [] {}, 0);
  EXPECT_TRUE(moved.page == whole.page) << "the page asked";
}

// A picture still to come, kept as it was before the snapshot's draw reaches it, while its object
// shows another picture, is hidden or goes: its decode, queued right behind the last of those the
// draw waits for at the layers' bound, is dropped as soon as that one begins unless the kept one
// still wants it; the snapshot has the picture, in its place, and ends.
TEST_F(PageOfPictures, APictureToComeKeptBeforeTheDrawReachesItComesWhenItsObjectChangesOrGoes) {
  // A run of pictures, one for each worker, sharing a layer, then pictures each under a text:
  // the draw meets the layers' bound at `target`, the rest of the run still queued behind the
  // first decodes.
  const int run = PictureDecodes::Workers();
  const int target = run + static_cast<int>(PendingSnapshot::kMostLayers) - 2;
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value picture, text;
  for (const Json::Value& e : page["elements"])
    (e["type"].asString() == "image" ? picture : text) = e;
  ASSERT_FALSE(picture.isNull());
  ASSERT_FALSE(text.isNull());
  const auto placeOf = [](int i) {
    const int x = 20 + (i % 12) * 80, y = 100 + (i / 12) * 100;
    return PanelRect{x, y, x + 60, y + 60};
  };
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i <= target; ++i) {
    const QString name = QStringLiteral("kept%1.jpg").arg(i);
    QFile file(home.Path() + "res/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ProgressiveJpeg({kSide, kSide}, ColourOf(i % kPictures)));
    const PanelRect r = placeOf(i);
    Json::Value p = picture;
    p["name"] = "Kept" + std::to_string(i);
    p["body"]["value"] = name.toStdString();
    p["x"] = r.left;
    p["y"] = r.top;
    p["width"] = r.Width();
    p["height"] = r.Height();
    p["depth"] = 2 + 2 * i;
    elements.append(p);
    if (i < run - 1)
      continue;
    Json::Value t = text;
    t["name"] = "Over" + std::to_string(i);
    t["body"]["value"] = "x";
    t["x"] = r.left;
    t["y"] = r.top;
    t["width"] = 20;
    t["height"] = 15;
    t["depth"] = 3 + 2 * i;
    elements.append(t);
  }
  page["elements"] = elements;
  const struct {
    const char* what;
    std::function<void(ESObject*)> act;
  } cases[] = {
      {"left as it is", [](ESObject*) {}},
      {"another picture shown", [](ESObject* o) { o->SetImage(QStringLiteral("heavy0.jpg")); }},
      {"hidden", [](ESObject* o) { o->Hide(); }},
      {"deleted", [](ESObject* o) { o->GetElement()->RemoveFromParent().reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A panel of its own, whose pictures the store holds none of yet.
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
    ASSERT_EQ(canvasHost.cache.Count(), 0);
    ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
    std::optional<Gate> gate;
    gate.emplace();
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    ESScene& scene = shown->Scene();
    TurnUntil([&] { return scene.ShowsPending() == 0; });
    std::vector<ESObject*> pictures;
    for (ESObject* o : scene.DepthOrder())
      if (o->GetKind() == ESObject::kImage)
        pictures.push_back(o);
    ASSERT_EQ(static_cast<int>(pictures.size()), target + 1);
    // Every picture asked, in the page's order (the queue's).
    TurnUntil([&] {
      return std::all_of(pictures.begin(), pictures.end(), [](ESObject* o) { return o->GetTexture()->DecodePending(); });
    });
    ESObject* changed = pictures[static_cast<size_t>(target)];
    ESTexture* coming = changed->GetTexture();
    const DrawnSnapshot snapshot = DrawSnapshot(scene, [&] {
      ASSERT_TRUE(coming->DecodePending());
      c.act(changed);
      gate.reset();
    });
    EXPECT_TRUE(Near(At(snapshot.page, placeOf(target)), ColourOf(target % kPictures)))
        << "the picture asked, " << At(snapshot.page, placeOf(target)).name().toStdString();
    EXPECT_TRUE(Near(At(snapshot.page, placeOf(0)), ColourOf(0)));
    EXPECT_EQ(snapshot.mostLayers, PendingSnapshot::kMostLayers) << "the draw waited at the bound";
    EXPECT_EQ(snapshot.drawsAtOnce, 0);
    WaitForPictures(canvasHost.cache);
  }
}

// Texts and shapes changed before the snapshot's draw reaches them, among pictures still to come
// (each under a text and a shape of its own), their bitmaps together past the bound: each is kept
// as a copy of its body and costs the change only itself (never the rest of the order drawn at
// once, nor layers past their bound, nor bitmaps shared past the bound: the copies past it make
// theirs as they are drawn); the page is the one asked, though each text's object let its bitmap
// go (resized) and each shape's object its whole body (another shape).
TEST_F(PageOfPictures, TextsAndShapesChangedBeforeTheDrawReachesThemCostOnlyThemselves) {
  const int kTriples = static_cast<int>(3 * PendingSnapshot::kMostLayers);
  constexpr int kShapeWidth = 800, kShapeHeight = 500;
  Json::Value root;
  ASSERT_NO_FATAL_FAILURE(PicturesEachUnderAText(json, kTriples, root));
  Json::Value& elements = root["landscapeView"]["mainPages"][0]["elements"];
  const Json::Value fixture = panelfixture::ProjectRoot();
  Json::Value frame;
  for (const Json::Value& e : fixture["landscapeView"]["mainPages"][0]["elements"])
    if (e["type"].asString() == "graphic")
      frame = e;
  ASSERT_FALSE(frame.isNull());
  frame["body"].removeMember("caption");
  frame["body"]["c_type"] = "none";
  frame["body"]["value"] = "";
  frame["body"]["gradient"] = "none";
  Json::Value shapes(Json::arrayValue);
  for (Json::Value& e : elements) {
    e["depth"] = e["depth"].asInt() * 2;
    if (e["type"].asString() != "text")
      continue;
    // Of several lines, drawn through its bitmap; a half-clear shape over it.
    e["body"]["flags"] = 4;
    Json::Value shape = frame;
    shape["name"] = "Shape" + e["name"].asString();
    shape["x"] = e["x"].asInt() / 2;
    shape["y"] = e["y"].asInt() / 2;
    shape["width"] = kShapeWidth;
    shape["height"] = kShapeHeight;
    shape["depth"] = e["depth"].asInt() + 1;
    shape["visible"] = 1.0;
    Json::Value& body = shape["body"];
    body["fl_color"] = (ColourOf(static_cast<int>(shapes.size()) % kPictures).name().mid(1) + "60").toStdString();
    body["points"] = Json::Value(Json::arrayValue);
    for (const auto& [x, y] : {std::pair{0, 0}, {kShapeWidth - 1, 0}, {kShapeWidth - 1, kShapeHeight - 1},
                               {0, kShapeHeight - 1}}) {
      Json::Value point;
      point["x"] = x;
      point["y"] = y;
      body["points"].append(point);
    }
    shapes.append(shape);
  }
  for (const Json::Value& shape : shapes)
    elements.append(shape);
  ASSERT_GT(qint64{kTriples} * kShapeWidth * kShapeHeight * 4, PendingSnapshot::kApartBytes) << "past the bound";
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  std::optional<Gate> gate;
  gate.emplace();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  ASSERT_TRUE(view.PicturesPending());
  TurnUntil([&] { return shown->Scene().ShowsPending() == 0; });
  std::vector<ESObject*> texts, graphics;
  for (ESObject* o : shown->Scene().DepthOrder()) {
    const QString name = o->GetElement() ? o->GetElement()->GetName() : QString();
    if (name.startsWith(QStringLiteral("Over")))
      texts.push_back(o);
    else if (name.startsWith(QStringLiteral("Shape")))
      graphics.push_back(o);
  }
  ASSERT_EQ(static_cast<int>(texts.size()), kTriples);
  ASSERT_EQ(static_cast<int>(graphics.size()), kTriples);
  // Their bitmaps made as a draw makes them, while the pictures are under way.
  const PanelRect page{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
  for (ESObject* o : texts)
    o->PrepareBody(page, 1.0f);
  for (ESObject* o : graphics) {
    o->PrepareBody(page, 1.0f);
    ASSERT_GT(o->GraphicBody()->BitmapBytes(), 0) << "its bitmaps made";
  }
  const auto shapeOf = [](ESObject* o) { return dynamic_cast<CGraphicElement*>(o->GetElement()->GetAnyBody()); };
  const std::vector<PanelPoint> rectangle = shapeOf(graphics.front())->GetPoints();
  const auto change = [&](int dx, int grow, const std::vector<PanelPoint>& points) {
    for (ESObject* o : texts) {
      const PanelRect r = o->GetElement()->GetDisplayRect();
      o->SetRect({r.left + dx, r.top, r.right + dx + grow, r.bottom + grow}, kFullClipRect, PanelPoint{});
    }
    for (ESObject* o : graphics) {
      shapeOf(o)->SetPoints(points);
      o->BuildGraphic();
    }
  };
  const std::vector<PanelPoint> triangle{{0, 0}, {kShapeWidth - 1, kShapeHeight / 2}, {0, kShapeHeight - 1}};
  const DrawnSnapshot changed = DrawSnapshot(shown->Scene(), [&] {
    change(30, 20, triangle);
    gate.reset();
  });
  EXPECT_EQ(changed.drawsAtOnce, 0);
  EXPECT_LE(changed.mostLayers, PendingSnapshot::kMostLayers);
  EXPECT_LE(changed.mostApartBytes, PendingSnapshot::kApartBytes);
  EXPECT_GT(changed.copiesWithoutBitmaps, 0) << "the bound met";
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  change(0, 0, rectangle);
  const DrawnSnapshot whole = DrawSnapshot(shown->Scene(), [] {}, 0);
  // Within the rasteriser's rounding: the half-transparent shapes are merged into the layers at
  // points that depend on when the decodes end.
  EXPECT_EQ(golden::CountDifferences(changed.page, whole.page, "the page asked"), 0);
  change(30, 20, triangle);
  EXPECT_FALSE(DrawSnapshot(shown->Scene(), [] {}, 0).page == whole.page) << "the change shows";
}

// With every picture in, the snapshot is still drawn over turns, not whole in the next paint.
TEST_F(PageOfPictures, ASnapshotOfAPageWithItsPicturesInIsNotDrawnInAPaint) {
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("hall.qsp");
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  const QImage atOnce = view.RenderPage(1.0f);
  view.RequestSnapshot();
  view.viewport()->repaint();
  qxms::FileWorkPool().waitForDone();
  const QString file = home.Path() + QStringLiteral("hall_00.png");
  EXPECT_FALSE(QFile::exists(file)) << "drawn in the paint";
  TurnUntil([&] { return !view.SnapshotRequested(); });
  EXPECT_TRUE(QImage(file).convertToFormat(atOnce.format()) == atOnce);
}

// A panel chosen after another keeps the page shown for at most a frame while its pictures come,
// then shows with what it has: pictures that take longer never hold it.
TEST_F(PageOfPictures, ANewPanelShowsWithWhatItHasWhenItsPicturesTakeLonger) {
  shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString());
  view.viewport()->repaint();
  const int wholeBefore = view.WholePagePaints();
  Gate gate;
  auto next = std::make_unique<CDeviceProject>(&device, &canvasHost);
  ASSERT_TRUE(next->LoadJson(json, 0, false));
  next->ResetRuntime();
  next->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  CDeviceProject* chosen = next.get();
  view.SetProject(std::move(next));
  shown = chosen;
  TurnUntil([&] { return view.WholePagePaints() > wholeBefore; });
  EXPECT_EQ(chosen->Scene().PicturesWaiting(), kPictures) << "drawn before any picture came";
  gate.Open();
  WaitForPictures(canvasHost.cache);
  TurnUntil([&] { return !view.PicturesPending(); });
  const QImage page = KeptPage();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_TRUE(Near(At(page, PlaceOf(i)), ColourOf(i))) << i;
}

// A page past the picture store: three opaque pictures stacked on each spot, the store holding
// one a spot. The topmost are asked first and fill the store; those beneath find no room before
// their decodes and are left out, said, never decoded (each was decoded and turned away). The
// page is whole with every picture on screen drawn, within the bound, and stays so zoomed in
// and scrolled to its far corner.
TEST_F(PageOfPictures, APagePastTheStoreShowsWhatIsOnScreenAndDecodesNothingItTurnsAway) {
  constexpr int kSpots = 24, kLayers = 3, kSpotSide = 40;
  const qint64 each = qint64{4} * kSpotSide * kSpotSide;
  const auto colour = [](int spot, int layer) { return QColor::fromHsv(spot * 360 / kSpots, 80 + 60 * layer, 230 - 60 * layer); };
  const auto place = [](int spot) {
    const int x = 20 + (spot % 8) * 125, y = 120 + (spot / 8) * 220;
    return PanelRect{x, y, x + kSpotSide, y + kSpotSide};
  };
  Json::Value root = json;
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value elements(Json::arrayValue), model;
  for (const Json::Value& e : page["elements"])
    if (e["type"].asString() == "image")
      model = e;
  ASSERT_TRUE(model.isObject());
  // The first listed is shown first and drawn on top: the topmost layer first.
  for (int layer = 0; layer < kLayers; ++layer)
    for (int spot = 0; spot < kSpots; ++spot) {
      const QString name = QStringLiteral("stack%1_%2.png").arg(layer).arg(spot);
      QImage picture(kSpotSide, kSpotSide, QImage::Format_RGB32);
      picture.fill(colour(spot, layer));
      QFile file(home.Path() + "res/" + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(testpictures::Png(picture));
      Json::Value e = model;
      const PanelRect r = place(spot);
      e["body"]["value"] = name.toStdString();
      e["name"] = QStringLiteral("Stack%1_%2").arg(layer).arg(spot).toStdString();
      e["x"] = r.left;
      e["y"] = r.top;
      e["width"] = kSpotSide;
      e["height"] = kSpotSide;
      elements.append(e);
    }
  page["elements"] = elements;
  ESTextureCache& store = canvasHost.cache;
  QStringList said;
  store.SetLog([&said](const QString& line) { said << line; });
  const qint64 bound = kSpots * each + each / 2;
  store.SetKeptBound(bound);
  ASSERT_NO_FATAL_FAILURE(ShowNewPanel(root));
  const qint64 begun = store.DecodesBegun();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  WaitForPictures(store);
  TurnUntil([&] { return !view.PicturesPending() && shown->Scene().ShowsPending() == 0; });

  const QImage kept = KeptPage();
  for (int spot = 0; spot < kSpots; ++spot)
    EXPECT_TRUE(Near(At(kept, place(spot)), colour(spot, 0))) << spot << " " << At(kept, place(spot)).name().toStdString();
  shown->Scene().DamageAll();
  EXPECT_TRUE(kept == KeptPage()) << "as the whole page drawn afresh";
  EXPECT_LE(store.KeptBytes(), bound);
  EXPECT_EQ(store.ReservedBytes(), 0);
  EXPECT_EQ(store.DecodesBegun() - begun, kSpots) << "a decode for each picture on screen, none for those beneath";
  // Those left out are said: the first named, the rest counted.
  int leftOut = 0;
  for (const QString& line : said) {
    if (line.startsWith("Picture \"stack") && line.contains("is not shown for now"))
      ++leftOut;
    else if (line.contains(" more pictures are not shown for now"))
      leftOut += line.section(' ', 0, 0).toInt();
  }
  EXPECT_EQ(leftOut, (kLayers - 1) * kSpots) << said.join('\n').toStdString();

  // Zoomed in and scrolled to the page's far corner: what comes into view is drawn, from the
  // pictures kept.
  const qint64 shownBegun = store.DecodesBegun();
  view.SetFitToWindow(0);
  view.SetZoom(200);
  QApplication::processEvents();
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  for (int turn = 0; turn < 3; ++turn) {
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    TurnUntil([&] { return turned; });
  }
  TurnUntil([&] { return !view.PicturesPending() && !store.DecodesPending(); });
  const QImage screen = view.viewport()->grab().toImage();
  const CanvasLayout& layout = view.Layout();
  ASSERT_EQ(layout.zoom, 200);
  ASSERT_GT(layout.scrollX, 0);
  int inView = 0;
  for (int spot = 0; spot < kSpots; ++spot) {
    const PanelRect r = place(spot);
    const QPoint at(layout.display.left + static_cast<int>((kLandscapePage.left + (r.left + r.right) / 2) * layout.scale),
                    layout.display.top + static_cast<int>((kLandscapePage.top + (r.top + r.bottom) / 2) * layout.scale));
    if (!screen.rect().contains(at))
      continue;
    ++inView;
    EXPECT_TRUE(Near(screen.pixelColor(at), colour(spot, 0))) << spot << " " << screen.pixelColor(at).name().toStdString();
  }
  EXPECT_GT(inView, 0);
  EXPECT_LT(inView, kSpots) << "the far corner only";
  EXPECT_EQ(store.DecodesBegun(), shownBegun);
  EXPECT_LE(store.KeptBytes(), bound);
}

// A page that goes before its pictures come: the decodes not begun are dropped, those under way
// end and are kept, so the page shown again has them at once and decodes only the rest; the
// decodes under way together stay within the memory bound, the rest queued.
TEST_F(PageOfPictures, APageThatWentKeepsTheDecodesUnderWayAndDropsTheQueuedOnes) {
  Gate gate;
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  PictureDecodes& decodes = canvasHost.cache.Decodes();
  EXPECT_EQ(decodes.Pending(), kPictures);
  // A decode counts the largest file until its read tells its size, and what that frees begins
  // more: the decodes under way are known once each has read and waits at the gate.
  while (gate.Asked() < decodes.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_LE(decodes.BytesInFlight(), PictureDecodes::kBytesInFlight);
  const qint64 each = PictureDecodes::DecodeCost(QFileInfo(home.Path() + "res/heavy0.jpg").size());
  EXPECT_LE(decodes.Running(), std::max<qint64>(1, PictureDecodes::kBytesInFlight / each));
  const int running = decodes.Running();
  ASSERT_GT(running, 0);
  EXPECT_LT(running, kPictures) << "the rest wait their turn";

  // The page goes: another page of the panel shows; back and forth while the decodes wait.
  shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString());
  EXPECT_EQ(shown->Scene().PicturesWaiting(), 0);
  gate.Open();
  WaitForPictures(canvasHost.cache);
  int kept = 0;
  for (int i = 0; i < canvasHost.cache.Count(); ++i)
    kept += canvasHost.cache.At(i)->HasImage() ? 1 : 0;
  EXPECT_EQ(kept, running) << "the decodes under way ended and were kept, the queued ones never began";

  // Shown again, the kept pictures are there in the show's own turn; the rest come.
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kPictures - running);
  WaitForPictures(canvasHost.cache);
  EXPECT_EQ(shown->Scene().PicturesWaiting(), 0);
  view.viewport()->repaint();
  const QImage page = KeptPage();
  for (int i = 0; i < kPictures; ++i)
    EXPECT_TRUE(Near(At(page, PlaceOf(i)), ColourOf(i))) << i;
}

// A page of `count` image elements of 8 x 8 over the small panel's first page, the element
// i showing `name(i)`; a second page, empty.
Json::Value PageOfNames(int count, const std::function<QString(int)>& name) {
  Json::Value root = panelfixture::ProjectRoot();
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value e;
    e["body"]["value"] = name(i).toStdString();
    e["depth"] = 2;
    e["name"] = QStringLiteral("N%1").arg(i).toStdString();
    e["type"] = "image";
    e["visible"] = 1.0;
    e["x"] = 10 + (i % 125) * 8;
    e["y"] = 10 + (i / 125 % 90) * 8;
    e["width"] = 8;
    e["height"] = 8;
    elements.append(std::move(e));
  }
  page["pages"] = Json::Value(Json::arrayValue);
  Json::Value other = page;  // copied before the elements come: a copy of 20,000 takes seconds here
  other["name"] = "Other_Page";
  other["elements"] = Json::Value(Json::arrayValue);
  page["elements"] = std::move(elements);
  root["landscapeView"]["mainPages"].append(std::move(other));
  return root;
}

// Loads `root` into `project` on posted steps of the loop as a panel shown soon does, a turn's
// share a step; the most elements a step loaded.
int LoadOnTurns(CDeviceProject& project, const Json::Value& root) {
  CProjectLoad load(project, root, false);
  if (!load.Begin())
    return -1;
  int most = 0;
  bool more = true;
  while (more) {
    QTimer::singleShot(0, [&] {
      const int before = load.ElementsLoaded();
      more = load.ContinueInTurn(8);
      most = std::max(most, load.ElementsLoaded() - before);
    });
    const int at = load.ElementsLoaded();
    TurnUntil([&] { return load.ElementsLoaded() != at || !more; });
  }
  return most;
}

// A page of 20,000 picture names: its load, and the asks and take-ins of its pictures, go a
// turn's share at a time (each look at the turn's clock counting 10 us here), never all in the
// turn that loads or shows the page or that their decodes end in; every picture then shows, and
// a page that goes while its pictures wait to be asked leaves nothing behind. About 6 s in the
// sanitizer build at a load of 10 on 8 cores, and not less while it keeps the page's size: the
// sanitizers' allocator makes, shows five times and lets go of 20,000 elements (about 3 s) and
// the workers look for 20,000 files (about 2 s; one name in 200 has a file, so the decodes
// themselves are few).
TEST(PageOfManyNames, LoadedAskedAndTakenInATurnsShareAtATime) {
  constexpr int kNames = 20000;
  // One name in 200 has its file: the others are looked for and asked for alike, and end at once.
  constexpr int kEveryFile = 200;
  constexpr qint64 kLookNs = 10'000;
  // What a turn's share of split work allows at one look per picture, with a few looks to spare.
  constexpr int kPerTurn = static_cast<int>(qint64{qxms::kTurnShareMs} * 1'000'000 / kLookNs) + 4;
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  QImage one(8, 8, QImage::Format_RGB32);
  one.fill(Qt::darkGreen);
  ASSERT_TRUE(one.save(home.Path() + "res/n0.png"));
  const QByteArray first = QFile::encodeName(home.Path() + "res/n0.png");
  for (int i = kEveryFile; i < kNames; i += kEveryFile)
    ASSERT_EQ(::link(first.constData(), QFile::encodeName(home.Path() + QStringLiteral("res/n%1.png").arg(i)).constData()), 0);
  const Json::Value root = PageOfNames(kNames, [](int i) { return QStringLiteral("n%1.png").arg(i); });

  FakeDeviceHost host;
  CSDevice device;
  device.SetOwner(&host);
  ImageCanvasHost canvasHost;
  ESTextureCache& cache = canvasHost.cache;
  auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
  {
    // The load looks at the clock every few elements: a look counts as many times 10 us.
    TickingTurnClock clock(kLookNs * CProjectLoad::kStepsALook);
    const int mostLoaded = LoadOnTurns(*project, root);
    EXPECT_GT(mostLoaded, 0);
    EXPECT_LE(mostLoaded, CProjectLoad::kStepsAtLeast + kPerTurn) << "the load goes a turn's share a step";
  }
  // How much of each kind of work a pass of the loop did, seen from a zero timer each pass.
  TickingTurnClock clock(kLookNs);
  EXPECT_EQ(cache.Count(), kNames) << "one texture a name";
  project->ResetRuntime();
  CDeviceProject* shown = project.get();

  PictureDecodes& decodes = cache.Decodes();
  int mostAsked = 0, mostTakenIn = 0, passes = 0;
  int lastQueued = 0, lastPending = 0;
  const auto look = [&] {
    const int queued = cache.AsksQueued(), pending = decodes.Pending();
    // Asked: left the queue for the workers' (a picture asked may also have ended at once).
    mostAsked = std::max(mostAsked, lastQueued - queued);
    mostTakenIn = std::max(mostTakenIn, lastPending + (lastQueued - queued) - pending);
    lastQueued = queued;
    lastPending = pending;
    ++passes;
  };
  QTimer each;
  each.setInterval(0);
  QObject::connect(&each, &QTimer::timeout, look);

  Gate gate;  // the decodes wait, so that the asks are seen apart from their ends
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  EXPECT_EQ(decodes.Pending(), ESTextureCache::kAsksInTurn) << "asked in the show's own turn";
  EXPECT_EQ(cache.AsksQueued(), ESScene::kShowsAtOnce - ESTextureCache::kAsksInTurn);
  EXPECT_EQ(shown->Scene().ShowsPending(), kNames - ESScene::kShowsAtOnce) << "the rest shown in later turns";
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kNames) << "those waiting to be asked or shown count as waiting";
  // A page that goes while its pictures wait to be asked leaves no ask behind; shown again in
  // the same turn, all of them wait for later turns.
  shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString());
  EXPECT_EQ(cache.AsksQueued(), 0);
  EXPECT_EQ(shown->Scene().ShowsPending(), 0);
  EXPECT_EQ(shown->Scene().PicturesWaiting(), 0);
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  EXPECT_EQ(shown->Scene().ShowsPending(), kNames);
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kNames);
  TurnUntil([&] { return shown->Scene().ShowsPending() == 0; });
  lastQueued = cache.AsksQueued();
  lastPending = decodes.Pending();
  each.start();
  TurnUntil([&] { return cache.AsksQueued() == 0; });
  EXPECT_LE(mostAsked, kPerTurn);
  EXPECT_GT(passes, kNames / kPerTurn / 2) << "asked over many turns";

  // The decodes end while the window takes nothing in; then it takes them in a share a turn.
  each.stop();
  gate.Open();
  while (decodes.EndedNotTakenIn() < decodes.Pending())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // waits for the workers' ends
  lastQueued = 0;
  lastPending = decodes.Pending();
  mostTakenIn = 0;
  each.start();
  TurnUntil([&] { return !cache.DecodesPending(); });
  each.stop();
  EXPECT_LE(mostTakenIn, kPerTurn);
  EXPECT_EQ(shown->Scene().PicturesWaiting(), 0);
  int built = 0;
  for (const ESObject* o : shown->Scene().DepthOrder())
    built += o->GetKind() == ESObject::kImage && o->IsBuilt() ? 1 : 0;
  EXPECT_EQ(built, kNames / kEveryFile) << "every picture that has its file shows";

  // Shown again after another page, the pictures held are there as their objects are shown (the
  // names without a file are looked for again).
  shown->ShowPage(QStringLiteral("Other_Page"), QString(), QString());
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  shown->Scene().FinishShows();
  EXPECT_EQ(shown->Scene().PicturesWaiting(), kNames - kNames / kEveryFile);
  project.reset();
  WaitForPictures(cache);
  EXPECT_EQ(cache.Count(), 0) << "every name released with its page";
  qxms::ResetFolders();
}

// A picture shown by 20,000 elements: its decode's end wakes its holders a turn's share at a
// time, not all in the turn that takes it in; they count as waiting until woken, and every one
// shows in the end.
TEST(PageOfManyNames, TheHoldersOfOneNameAreWokenATurnsShareAtATime) {
  constexpr int kHolders = 20000;
  constexpr qint64 kLookNs = 10'000;
  constexpr int kPerTurn = static_cast<int>(qint64{qxms::kTurnShareMs} * 1'000'000 / kLookNs) + 4;
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  QImage one(8, 8, QImage::Format_RGB32);
  one.fill(Qt::darkGreen);
  ASSERT_TRUE(one.save(home.Path() + "res/one.png"));
  FakeDeviceHost host;
  CSDevice device;
  device.SetOwner(&host);
  ImageCanvasHost canvasHost;
  ESTextureCache& cache = canvasHost.cache;
  auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
  ASSERT_TRUE(project->LoadJson(PageOfNames(kHolders, [](int) { return QStringLiteral("one.png"); }), 0, false));
  ASSERT_EQ(cache.Count(), 1);
  project->ResetRuntime();
  TickingTurnClock clock(kLookNs);
  Gate gate;  // the decode ends once every holder has asked for it
  project->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  const ESScene& scene = project->Scene();
  TurnUntil([&] { return cache.AsksQueued() == 0 && scene.ShowsPending() == 0; });
  EXPECT_EQ(scene.PicturesWaiting(), kHolders);
  int mostWoken = 0, last = kHolders, passes = 0;
  QTimer each;
  each.setInterval(0);
  QObject::connect(&each, &QTimer::timeout, [&] {
    mostWoken = std::max(mostWoken, last - scene.PicturesWaiting());
    last = scene.PicturesWaiting();
    ++passes;
  });
  each.start();
  gate.Open();
  TurnUntil([&] { return !cache.DecodesPending(); });
  each.stop();
  EXPECT_EQ(scene.PicturesWaiting(), 0);
  EXPECT_LE(mostWoken, ESTextureCache::kWakesAtOnce + kPerTurn);
  EXPECT_GT(passes, kHolders / (ESTextureCache::kWakesAtOnce + kPerTurn)) << "woken over many turns";
  int built = 0;
  for (const ESObject* o : scene.DepthOrder())
    built += o->IsBuilt() ? 1 : 0;
  EXPECT_EQ(built, kHolders);
  project.reset();
  qxms::ResetFolders();
}

// A project of `count` image elements of one picture (one.png, in the home's res/) on its main
// page at depths 1 to 7, loaded and ready to run; every look at the turn's clock counts 1 ms.
struct ManyShown {
  static constexpr qint64 kLookNs = 1'000'000;
  // What a later turn may enter: its least, and a look's objects for each look its share allows.
  static constexpr int kPerTurn =
      ESScene::kShowsAtLeast + static_cast<int>((qint64{qxms::kTurnShareMs} * 1'000'000 / kLookNs + 2) * ESScene::kShowsALook);
  static Json::Value Root(int count) {
    Json::Value root = PageOfNames(count, [](int) { return QStringLiteral("one.png"); });
    Json::Value& elements = root["landscapeView"]["mainPages"][0]["elements"];
    for (Json::ArrayIndex i = 0; i < elements.size(); ++i)
      elements[i]["depth"] = 1 + static_cast<int>(i % 7);
    return root;
  }
  explicit ManyShown(const Json::Value& root) {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
    QImage one(8, 8, QImage::Format_RGB32);
    one.fill(Qt::darkGreen);
    EXPECT_TRUE(one.save(home.Path() + "res/one.png"));
    device.SetOwner(&host);
    project = std::make_unique<CDeviceProject>(&device, &canvasHost);
    EXPECT_TRUE(project->LoadJson(root, 0, false));
    project->ResetRuntime();
  }
  ~ManyShown() {
    project.reset();
    WaitForPictures(canvasHost.cache);
    qxms::ResetFolders();
  }
  CPage* Main() const { return project->GetLandscapeScreen()->GetPage(0); }
  // Every object in the drawing order is an element of the page shown, active: nothing is drawn
  // that should not be.
  bool DrawsOnlyTheShownPage() const {
    const CPage* shown = project->GetLandscapeScreen()->GetShownPage();
    for (const ESObject* o : project->Scene().DepthOrder())
      if (!shown || o->GetElement()->GetPage() != shown || !o->GetElement()->IsActive())
        return false;
    return true;
  }

  TempHome home;
  FakeDeviceHost host;
  CSDevice device;
  ImageCanvasHost canvasHost;
  TickingTurnClock clock{kLookNs};
  std::unique_ptr<CDeviceProject> project;
};

// A page of 20,000 elements: the show's call leaves the model whole (the page shown, every
// element active in its context, every render object shown) and enters the drawing order for
// a turn's shows only; each later turn enters a share, counted on the clock; the page ends in
// the order a whole show gives (by depth, the later shown beneath), a depth changed meanwhile
// included, and every picture shows.
TEST(PageShownOverTurns, EachTurnEntersAShareAndThePageEndsAsAWholeShowLeavesIt) {
  constexpr int kElements = 20000;
  ManyShown f(ManyShown::Root(kElements));
  ESScene& scene = f.project->Scene();
  f.project->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  CPage* page = f.project->GetLandscapeScreen()->GetShownPage();
  ASSERT_EQ(page, f.Main());
  EXPECT_TRUE(page->IsActive());
  int whole = 0;
  for (const auto& e : page->Elements())
    whole += e->IsActive() && e->GetActivationContext() == 1 && e->UpdateActiveFromRender() ? 1 : 0;
  EXPECT_EQ(whole, kElements) << "the model is whole when the call returns";
  EXPECT_LE(static_cast<int>(scene.DepthOrder().size()), ESScene::kShowsAtOnce) << "the call enters a turn's shows";
  EXPECT_EQ(scene.PicturesWaiting(), kElements) << "those still to go in wait as the picture's holders do";

  // Its depth changed while it waits: it goes in as a shown object changed now would, beneath
  // every object of its new depth shown before.
  CElement* moved = page->GetElement(kElements - 10);
  moved->SetDepth(3);
  int most = 0, passes = 0, last = scene.ShowsPending();
  QTimer each;
  each.setInterval(0);
  QObject::connect(&each, &QTimer::timeout, [&] {
    most = std::max(most, last - scene.ShowsPending());
    last = scene.ShowsPending();
    ++passes;
  });
  each.start();
  TurnUntil([&] { return scene.ShowsPending() == 0; });
  each.stop();
  EXPECT_LE(most, ManyShown::kPerTurn);
  EXPECT_GE(passes, (kElements - ESScene::kShowsAtOnce) / ManyShown::kPerTurn) << "entered over many turns";

  // By depth, and at one depth the later shown first (beneath).
  std::vector<int> shownAt(kElements);
  for (int i = 0; i < kElements; ++i)
    shownAt[static_cast<size_t>(i)] = i;
  shownAt[kElements - 10] = kElements;
  std::vector<int> want(kElements);
  for (int i = 0; i < kElements; ++i)
    want[static_cast<size_t>(i)] = i;
  const auto depthOf = [&](int i) { return RenderDepth(page->GetElement(i)->GetDepth()); };
  std::sort(want.begin(), want.end(), [&](int a, int b) {
    return depthOf(a) != depthOf(b) ? depthOf(a) < depthOf(b) : shownAt[static_cast<size_t>(a)] > shownAt[static_cast<size_t>(b)];
  });
  const std::vector<ESObject*> order = scene.DepthOrder();
  ASSERT_EQ(order.size(), static_cast<size_t>(kElements));
  int same = 0;
  for (int i = 0; i < kElements; ++i)
    same += order[static_cast<size_t>(i)]->GetElement() == page->GetElement(want[static_cast<size_t>(i)]) ? 1 : 0;
  EXPECT_EQ(same, kElements) << "the order a whole show gives";

  WaitForPictures(f.canvasHost.cache);
  int built = 0;
  for (const ESObject* o : order)
    built += o->IsBuilt() ? 1 : 0;
  EXPECT_EQ(built, kElements);
  EXPECT_EQ(scene.PicturesWaiting(), 0);
}

// What comes while a page is shown over turns: nothing is left drawn that should not be, nothing
// is left waiting, and nothing freed is touched (the sanitizers watch).
TEST(PageShownOverTurns, AHideASecondShowADeletionOrTheProjectsEndMeanwhile) {
  // Past a turn's shows by more than a later turn enters; about 4 s in the sanitizer build at a
  // load of 10 on 8 cores, most of it the eight loads of 5,600 elements.
  constexpr int kElements = ESScene::kShowsAtOnce + 1500;
  const Json::Value root = ManyShown::Root(kElements);
  const QString main = QStringLiteral("Main_Page"), other = QStringLiteral("Other_Page");
  struct Case {
    const char* what;
    std::function<void(ManyShown&)> act;
    int drawnAfter;  // objects in the drawing order at the end (-1: the project went; -2: those in before)
  };
  const Case cases[] = {
      {"another page shown", [&](ManyShown& f) { f.project->ShowPage(other, {}, {}); }, 0},
      {"the same page shown again", [&](ManyShown& f) { f.project->ShowPage(main, {}, {}); }, kElements},
      {"another page, then this one again",
       [&](ManyShown& f) {
         f.project->ShowPage(other, {}, {});
         f.project->ShowPage(main, {}, {});
       },
       kElements},
      {"the navigation cleared", [](ManyShown& f) { f.project->Restart(); }, 0},
      {"the page deleted", [](ManyShown& f) { f.Main()->RemoveFromParent().reset(); }, 0},
      {"a click on the canvas",
       [&](ManyShown& f) {
         f.project->Scene().HitTestClick(500, 400, false, 0);
         EXPECT_EQ(f.project->Scene().ShowsPending(), 0) << "a point meets the whole page";
         EXPECT_EQ(static_cast<int>(f.project->Scene().DepthOrder().size()), kElements);
       },
       kElements},
      {"the canvas lets the project go", [](ManyShown& f) { f.project->Scene().StopPictureWaits(); }, -2},
      {"the project released", [](ManyShown& f) { f.project.reset(); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManyShown f(root);
    f.project->ShowPage(main, {}, {});
    ESScene* scene = &f.project->Scene();
    const int pending = scene->ShowsPending();
    ASSERT_GT(pending, 0);
    TurnUntil([&] { return scene->ShowsPending() < pending; });
    ASSERT_GT(scene->ShowsPending(), 0) << "still under way";
    const int before = static_cast<int>(scene->DepthOrder().size());
    c.act(f);
    if (!f.project) {
      // The turns it posted find nothing.
      bool passed = false;
      QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { passed = true; }); });
      TurnUntil([&] { return passed; });
      continue;
    }
    TurnUntil([&] { return scene->ShowsPending() == 0; });
    WaitForPictures(f.canvasHost.cache);
    EXPECT_EQ(static_cast<int>(scene->DepthOrder().size()), c.drawnAfter == -2 ? before : c.drawnAfter);
    EXPECT_TRUE(f.DrawsOnlyTheShownPage());
    EXPECT_EQ(scene->PicturesWaiting(), 0);
  }
}

// A page of many pictures closed right after its show, its shows and pictures still to come:
// replaced by another panel, and as its device goes. The close's call holds the window's thread
// less than a frame (16 ms of its own CPU, as a busy machine's waits for a core are not the
// program's) and hands the page to later turns, which take it all apart; nothing freed is
// touched (the sanitizers watch). 10,000 here, about 9 s in the sanitizer build at a load of 40, most of it
// the two loads (a load of 100,000 takes a minute; the bench closes 100,000): taken apart in
// one call, as a device's deletion did, they held the thread about 120 ms here.
TEST(PageOfManyNames, APageClosedRightAfterItsShowGoesWithinAFrameATurn) {
  constexpr int kElements = 10000;
  const Json::Value root = PageOfNames(kElements, [](int i) { return QStringLiteral("n%1.png").arg(i); });
  const auto threadCpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  for (const bool deviceGoes : {false, true}) {
    SCOPED_TRACE(deviceGoes ? "its device deleted" : "another panel shown");
    TempHome home;
    qxms::ResetFolders();
    FakeDeviceHost host;
    ImageCanvasHost canvasHost;
    auto device = std::make_unique<CSDevice>();
    device->SetOwner(&host);
    CSDevice other;
    other.SetOwner(&host);
    CChildView view;
    view.SetMainFrame(&canvasHost);
    auto project = std::make_unique<CDeviceProject>(device.get(), &canvasHost);
    ASSERT_TRUE(project->LoadJson(root, 0, false));
    project->ResetRuntime();
    CDeviceProject* page = project.get();
    device->m_pProject = page;
    view.SetProject(std::move(project));
    page->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    ASSERT_GT(page->Scene().ShowsPending(), 0) << "right after the show";

    // The close's own call hands the page off; the turns that take it apart are each held to a
    // share of the turn by the clock (a sanitizer's bulk free may still land in one of them on a
    // busy machine, so the call is what is measured here).
    double callCpu = -1;
    bool handedOff = false;
    QTimer::singleShot(0, [&] {
      const double before = threadCpuMs();
      if (deviceGoes) {
        view.ReleaseProjectOf(device.get());
        device.reset();
      } else {
        view.SetProject(std::make_unique<CDeviceProject>(&other, &canvasHost));
      }
      callCpu = threadCpuMs() - before;
      handedOff = view.ReleasePending();
    });
    TurnUntil([&] { return callCpu >= 0; });
    EXPECT_LE(callCpu, 16.0) << "the close's call, ms of CPU";
    EXPECT_TRUE(handedOff) << "taken apart over later turns";
    TurnUntil([&] { return !view.ReleasePending(); });
    EXPECT_EQ(canvasHost.cache.Count(), 0) << "every picture let go";
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
    qxms::ResetFolders();
  }
}

// The clock's guard is no verdict: a picture it stopped is not refused, the log says why, and
// the next build shows it.
TEST(PictureGuard, APictureStoppedOnceShowsAtTheNextBuild) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  QFile file(home.Path() + "res/slow.jpg");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ProgressiveJpeg({64, 48}, Qt::red));
  file.close();
  {
    RenderHarness h;
    QStringList log;
    h.cache.SetLog([&log](const QString& line) { log << line; });
    std::unique_ptr<CElement> e;
    {
      Gate gate;
      gate.Open(true);  // every decode is stopped
      e = h.Make("image", R"({"value": "slow.jpg"})", 10, 10, 64, 48);
    }
    ESObject* o = RenderHarness::Object(e.get());
    EXPECT_FALSE(o->IsBuilt());
    EXPECT_FALSE(o->GetTexture()->HasImage());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("slow.jpg")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("tried again")) << log[0].toStdString();

    e->Deactivate();  // the next build: its page shown again
    e->Activate(1);
    h.Settle();
    EXPECT_TRUE(o->IsBuilt());
    EXPECT_EQ(o->GetBodySize(), QSize(64, 48));
    EXPECT_EQ(log.size(), 1);
  }
  qxms::ResetFolders();
}

}  // namespace
