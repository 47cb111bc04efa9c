#include "common/fakeelementtimers.h"
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "common/touchrouter.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/screen.h"
#include "pagemodel/textelement.h"
#include "platform/folders.h"
#include "project/esgraphic.h"
#include "project/esstring.h"
#include "project/picturedecodes.h"
#include "renderharness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same run of numbers below `n` at every run of the test, from its seed.
class SeededDraws {
public:
  explicit SeededDraws(unsigned seed) : m_nSeed(seed) {}
  int operator()(unsigned n) {
    m_nSeed = m_nSeed * 1103515245u + 12345u;
    return static_cast<int>((m_nSeed >> 16) % n);
  }

private:
  unsigned m_nSeed;
};

const std::string kText = R"({"value":"Hello","font":"Arial","size":12,"align":"left"})";
const std::string kGraphic =
    R"({"value":"","c_type":"none","flags":3,"radius":0,"n_corners":4,)"
    R"("points":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":60},{"x":0,"y":60}]})";
const std::string kPad = R"({"value":"pic.png","touch":1})";

TEST(RenderScene, EqualDepthsLaterShownLiesBeneathAndClickSelectsTheEarlier) {
  RenderHarness h;
  auto first = h.Make("text", kText, 100, 100, 100, 40, 3, "First");
  auto second = h.Make("text", kText, 150, 110, 100, 40, 3, "Second");
  auto low = h.Make("text", kText, 0, 0, 50, 20, 1, "Low");
  const auto order = h.scene.DepthOrder();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], RenderHarness::Object(low.get()));
  EXPECT_EQ(order[1], RenderHarness::Object(second.get()));
  EXPECT_EQ(order[2], RenderHarness::Object(first.get()));

  EXPECT_TRUE(h.scene.HitTestClick(160, 120, false, 0));
  EXPECT_EQ(h.scene.GetSelected(), RenderHarness::Object(first.get()));
  EXPECT_TRUE(RenderHarness::Object(first.get())->IsSelected());

  // Empty space: the selection goes (true), and then there is nothing to lose (false).
  EXPECT_TRUE(h.scene.HitTestClick(900, 700, false, 0));
  EXPECT_EQ(h.scene.GetSelected(), nullptr);
  EXPECT_FALSE(RenderHarness::Object(first.get())->IsSelected());
  EXPECT_FALSE(h.scene.HitTestClick(900, 700, false, 0));

  // Focus toggles with the tool mode; a locked element is never focused.
  EXPECT_TRUE(h.scene.HitTestClick(10, 10, true, 0));
  EXPECT_EQ(h.scene.FocusList().size(), 1u);
  EXPECT_TRUE(h.scene.HitTestClick(10, 10, true, 0));
  EXPECT_TRUE(h.scene.FocusList().empty());
}

// The depth order against the walk the scene is specified by (from the last root back to the
// first lower one), through shows, hides, depth changes and objects shown at a depth other
// than their element's, which leave the roots out of ascending order for a while.
TEST(RenderScene, DepthOrderFollowsTheWalkThroughEveryChange) {
  RenderHarness h;
  std::vector<std::unique_ptr<CElement>> elements;
  for (int i = 0; i < 24; ++i)
    elements.push_back(h.Make("text", kText, i * 10, 0, 10, 10, 1 + i % 4, "E"));
  std::vector<ESObject*> want = h.scene.DepthOrder();
  auto walk = [&](ESObject* o, int depth) {
    auto at = want.begin();
    for (auto it = want.end(); it != want.begin(); --it)
      if ((*(it - 1))->GetDepth() < depth) {
        at = it;
        break;
      }
    want.insert(at, o);
  };
  auto drop = [&](ESObject* o) { std::erase(want, o); };
  SeededDraws next(12345);
  for (int step = 0; step < 3000; ++step) {
    CElement* e = elements[next(static_cast<unsigned>(elements.size()))].get();
    ESObject* o = RenderHarness::Object(e);
    const int depth = 1 + next(5);
    switch (next(step < 1500 ? 4 : 3)) {  // the last half without odd depths, so order returns
    case 0:
      if (o->IsShown()) {
        o->Hide();
        drop(o);
      } else {
        o->Show(2);
        walk(o, o->GetDepth());
      }
      break;
    case 1:
    case 2:
      e->SetDepth(static_cast<unsigned>(depth));
      if (o->IsShown()) {
        drop(o);
        walk(o, depth);
      }
      break;
    default:  // shown at a depth its element does not have, as a running panel may do
      o->UpdateDepth(depth);
      if (o->IsShown()) {
        drop(o);
        walk(o, depth);
      }
      break;
    }
    ASSERT_EQ(h.scene.DepthOrder(), want) << "step " << step;
  }
}

TEST(RenderScene, HandleCodes) {
  RenderHarness h;
  auto box = h.Make("text", kText, 100, 100, 100, 60);
  EXPECT_EQ(h.scene.HitTestHandles(150, 130), kHandleNone);  // nothing selected
  ASSERT_TRUE(h.scene.HitTestClick(150, 130, false, 0));
  const struct {
    int x, y, code;
  } cases[] = {{100, 130, 12}, {199, 130, 13}, {150, 100, 8}, {150, 160, 9}, {100, 100, 6},
               {200, 160, 7},  {200, 100, 10}, {100, 160, 11}, {130, 120, 5}, {94, 94, 6},
               {93, 130, 0},   {300, 300, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(h.scene.HitTestHandles(c.x, c.y), c.code) << c.x << "," << c.y;

  auto shape = h.Make("graphic", kGraphic, 300, 300, 101, 61);
  ASSERT_TRUE(h.scene.HitTestClick(340, 330, false, 0));
  auto* body = dynamic_cast<CGraphicElement*>(shape->GetBody());
  ASSERT_NE(body, nullptr);
  const PanelRect v = RenderHarness::Object(shape.get())->GetVisibleRect();
  // Point 1 at (100, 0); the middle of segment 0 at (50, 0); a point wins over a segment middle
  // of the same index, both over a move.
  EXPECT_EQ(h.scene.HitTestHandles(v.left + 100, v.top + 1), kHandleTopLeft);
  EXPECT_EQ(body->GetSelectedVertex(), 1);
  EXPECT_EQ(h.scene.HitTestHandles(v.left + 52, v.top + 3), kHandleTop);
  EXPECT_EQ(body->GetSelectedVertex(), 0);
  EXPECT_EQ(h.scene.HitTestHandles(v.left + 30, v.top + 30), kHandleMove);
  EXPECT_EQ(h.scene.HitTestHandles(v.left - 5, v.top - 5), kHandleTopLeft);  // sticks out, still hit
  shape->SetLocked(1, false, false);
  EXPECT_EQ(h.scene.HitTestHandles(v.left, v.top), kHandleNone);
}

TEST(RenderScene, HoverMovesToTheUpperObjectInOnePass) {
  RenderHarness h;
  auto lower = h.Make("text", kText, 100, 100, 100, 100, 1, "Lower");
  auto upper = h.Make("text", kText, 150, 150, 100, 100, 2, "Upper");
  ESObject* lo = RenderHarness::Object(lower.get());
  ESObject* up = RenderHarness::Object(upper.get());
  EXPECT_TRUE(h.scene.HitTestHover(110, 110, 0));
  EXPECT_TRUE(lo->IsHovered());
  EXPECT_FALSE(h.scene.HitTestHover(120, 120, 0));  // still over it: nothing new
  unsigned seen = 0;
  EXPECT_TRUE(up->HoverTest(160, 160, 0) & kHitTook);
  seen = lo->HoverTest(160, 160, kHitTook);
  EXPECT_EQ(seen, kHitTook | kHitLostMark);
  EXPECT_TRUE(up->IsHovered());
  EXPECT_FALSE(lo->IsHovered());
  EXPECT_EQ(h.scene.GetHovered(), up);
  // And through the scene: back to the lower one alone.
  EXPECT_TRUE(h.scene.HitTestHover(110, 110, 0));
  EXPECT_EQ(h.scene.GetHovered(), lo);
  EXPECT_FALSE(up->IsHovered());
}

TEST(RenderScene, TouchDownGoesToTheLowerOfTwoTouchPads) {
  RenderHarness h;
  FakeElementTimers timers;
  h.timers = &timers;
  auto lowerPad = h.Make("image", kPad, 0, 0, 200, 200, 1, "LowerPad");
  auto upperPad = h.Make("image", kPad, 50, 50, 200, 200, 2, "UpperPad");
  auto text = h.Make("text", kText, 60, 60, 50, 20, 3, "Label");
  EXPECT_TRUE(h.scene.TouchDown(70, 70, &timers, 0));
  ASSERT_FALSE(h.events.isEmpty());
  EXPECT_EQ(h.events.first(), "paddown:LowerPad");
  h.scene.TouchUp(70, 70, 0);
  EXPECT_TRUE(h.scene.TouchCancel());
}

TEST(RenderScene, GrabbedSliderGetsEveryMove) {
  TempHome home;
  qxms::ResetFolders();
  RenderHarness h;
  FakeElementTimers timers;
  h.timers = &timers;
  auto screen = panelfixture::LoadLandscape(&h);
  ASSERT_NE(screen, nullptr);
  screen->ShowPage("Main_Page", QString(), QString());
  CElement* slider = screen->FindElement("Volume", "Main_Page", QString(), QString());
  ASSERT_NE(slider, nullptr);
  const PanelRect r = slider->GetVisibleRect();
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(r, (PanelRect{20, 240, 240, 280}));
  h.scene.TouchDown(70, 260, &timers, 0);
  EXPECT_EQ(h.events, QStringList{"slider:Volume=20"});
  h.events.clear();
  // Across the touch pad, far from the slider.
  for (int x : {300, 600, 700})
    EXPECT_TRUE(h.scene.TouchMove(x, 100, &timers, 0));
  ASSERT_FALSE(h.events.isEmpty());
  for (const QString& e : h.events)
    EXPECT_TRUE(e.startsWith("slider:Volume")) << e.toStdString();
  h.scene.TouchUp(700, 100, 0);
  screen.reset();
  qxms::ResetFolders();
}

TEST(RenderScene, AutoSizedTextKeepsItsRightEdgeOrCentre) {
  RenderHarness h;
  for (const char* align : {"right", "center", "left"}) {
    SCOPED_TRACE(align);
    const std::string body =
        std::string(R"({"value":"Wide words","font":"Arial","size":16,"auto":1,"align":")") + align + R"("})";
    auto e = h.Make("text", body, 100, 100, 300, 60);
    const PanelRect r = e->GetRuntimeRect();
    EXPECT_EQ(r, e->GetRect());
    EXPECT_LT(r.Width(), 300);
    EXPECT_GT(r.Width(), 20);
    EXPECT_NEAR(r.top + r.Height() / 2.0, 130, 1);
    if (std::string(align) == "right")
      EXPECT_EQ(r.right, 400);
    else if (std::string(align) == "center")
      EXPECT_NEAR(r.left + r.Width() / 2.0, 250, 1);
    else
      EXPECT_EQ(r.left, 100);
  }
}

TEST(RenderScene, SharedPictureAndDragCommitUndo) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  QImage pic(4, 3, QImage::Format_ARGB32);
  pic.fill(Qt::red);
  ASSERT_TRUE(pic.save(home.Path() + "res/pic.png"));
  {
    RenderHarness h;
    auto a = h.Make("image", kPad, 0, 0, 40, 30, 1, "A");
    auto b = h.Make("image", kPad, 100, 0, 40, 30, 1, "B");
    ASSERT_EQ(h.cache.Count(), 1);
    ESTexture* t = h.cache.At(0);
    EXPECT_EQ(t->GetRefCount(), 2);
    EXPECT_EQ(RenderHarness::Object(a.get())->GetBodySize(), QSize(4, 3));
    a.reset();
    ASSERT_EQ(h.cache.Count(), 1);
    EXPECT_EQ(t->GetRefCount(), 1);
    EXPECT_TRUE(t->HasImage());

    // A finished move reaches the main window's undo history.
    UndoCanvasHost host;
    ASSERT_TRUE(h.scene.HitTestClick(110, 10, false, 0));
    EXPECT_FALSE(h.scene.CommitSelectionEdit(PanelRect{5, 5, 5, 5}, &host, false, 0));
    ASSERT_TRUE(host.history.CanUndo());
    const CUndoRecord* record = host.history.NewestUndo();
    EXPECT_EQ(record->m_nKind, kUndoKindResize);
    EXPECT_EQ(record->m_nSubKind, kUndoSubKindCanvas);
    ASSERT_EQ(record->m_Elements.size(), 1u);
    EXPECT_EQ(record->m_Elements[0], b.get());
    EXPECT_FALSE(h.scene.CommitSelectionEdit(PanelRect{}, nullptr, false, 0));

    b.reset();
    EXPECT_EQ(h.cache.Count(), 0);
  }
  qxms::ResetFolders();
}

// A picture is read once per version of its file: every further object showing it shares that
// one decode while the file is unchanged; an object built after the file changed on disk reads it
// again (and every holder then shares the new picture); a reload asks the disk again, and so does
// a show after the last holder has gone.
TEST(RenderScene, PictureIsReadOncePerVersionOfItsFile) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  const QString path = home.Path() + "res/pic.png";
  auto save = [&](int w, int h) {
    QImage pic(w, h, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(path));
  };
  save(4, 3);
  {
    RenderHarness h;
    std::vector<std::unique_ptr<CElement>> rows;
    const auto add = [&](int i) {
      rows.push_back(h.Make("image", kPad, 0, 40 * i, 40, 30, 1, ("Row" + std::to_string(i)).c_str()));
    };
    add(0);
    ASSERT_EQ(h.cache.Count(), 1);
    ESTexture* t = h.cache.At(0);
    const qint64 firstDecode = t->Image().cacheKey();
    for (int i = 1; i < 32; ++i)
      add(i);
    EXPECT_EQ(t->Image().cacheKey(), firstDecode) << "an unchanged file is decoded once";

    save(8, 5);  // the next build reads it again
    add(32);
    const qint64 secondDecode = t->Image().cacheKey();
    EXPECT_NE(secondDecode, firstDecode);
    for (int i = 33; i < 64; ++i)
      add(i);
    EXPECT_EQ(t->Image().cacheKey(), secondDecode);
    ASSERT_EQ(h.cache.Count(), 1);
    EXPECT_EQ(t->GetRefCount(), 64);
    EXPECT_EQ(t->GetSize(), QSize(8, 5));
    for (int i = 0; i < 64; ++i)
      EXPECT_EQ(RenderHarness::Object(rows[static_cast<size_t>(i)].get())->GetBodySize(),
                i < 32 ? QSize(4, 3) : QSize(8, 5))
          << i;

    RenderHarness::Object(rows[1].get())->RefreshImage();  // an element's reload: read again
    h.Settle();
    EXPECT_NE(t->Image().cacheKey(), secondDecode);
    EXPECT_EQ(RenderHarness::Object(rows[1].get())->GetBodySize(), QSize(8, 5));

    save(2, 2);
    rows.clear();  // the last holder frees the picture and the store forgets the texture
    EXPECT_EQ(h.cache.Count(), 0);
    auto again = h.Make("image", kPad, 0, 0, 40, 30, 1, "Again");
    EXPECT_EQ(RenderHarness::Object(again.get())->GetBodySize(), QSize(2, 2));
  }
  qxms::ResetFolders();
}

// A picture is kept as the file its read opened: a file changed while its decode waits for a
// worker shows as it is then, and a further object showing the unchanged file shares that decode
// (no second read); a later change is read again. The decodes' room in flight goes back whole.
TEST(RenderScene, APictureIsKeptAsTheFileItsReadOpened) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  const QString path = home.Path() + "res/pic.png";
  auto save = [&](int w, int h) {
    QImage pic(w, h, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(path));
  };
  save(4, 3);
  {
    RenderHarness h;
    // Every worker of the decodes' pool held: the decode asked waits for one.
    std::atomic<bool> open{false};
    std::atomic<int> held{0};
    QThreadPool& pool = PictureDecodes::Pool();
    for (int i = 0; i < pool.maxThreadCount(); ++i)
      pool.start([&] {
        ++held;
        while (!open)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    while (held < pool.maxThreadCount())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto first = h.Build("image", kPad, 0, 0, 40, 30, 1, "First");
    EXPECT_EQ(h.cache.DecodesBegun(), 1);
    save(8, 5);  // before the read
    open = true;
    h.Settle();
    ASSERT_EQ(h.cache.Count(), 1);
    EXPECT_EQ(h.cache.At(0)->GetSize(), QSize(8, 5));
    auto second = h.Make("image", kPad, 0, 40, 40, 30, 1, "Second");
    EXPECT_EQ(h.cache.DecodesBegun(), 1) << "the file read is the file as it is";
    EXPECT_EQ(RenderHarness::Object(second.get())->GetBodySize(), QSize(8, 5));

    save(2, 2);
    auto third = h.Make("image", kPad, 0, 80, 40, 30, 1, "Third");
    EXPECT_EQ(h.cache.DecodesBegun(), 2);
    EXPECT_EQ(RenderHarness::Object(third.get())->GetBodySize(), QSize(2, 2));
    EXPECT_EQ(h.cache.Decodes().BytesInFlight(), 0);
    pool.waitForDone();
  }
  qxms::ResetFolders();
}

TEST(RenderObject, ClipAndSelectionAndInvisibleElements) {
  RenderHarness h;
  auto e = h.Make("text", kText, 100, 100, 100, 40);
  ESObject* o = RenderHarness::Object(e.get());
  o->SetRect(PanelRect{100, 100, 200, 140}, PanelRect{0, 0, 150, 2048}, PanelPoint{});
  EXPECT_EQ(o->GetVisibleRect(), (PanelRect{100, 100, 150, 140}));
  EXPECT_EQ(o->GetSourceRect(), (PanelRect{0, 0, 50, 40}));
  o->Select();
  EXPECT_EQ(o->GetVisibleRect(), (PanelRect{100, 100, 200, 140}));  // shows whole while selected
  o->Deselect();
  EXPECT_EQ(o->GetVisibleRect().right, 150);
  o->SetRect(PanelRect{3000, 100, 3100, 140}, kFullClipRect, PanelPoint{});
  EXPECT_TRUE(o->GetVisibleRect().IsNull());
  EXPECT_FALSE(o->PtInRect(3050, 120));

  auto hidden = h.Make("text", R"({"value":"x"})", 0, 0, 50, 50);
  hidden->SetRuntimeVisible(0.0);
  ESObject* ho = RenderHarness::Object(hidden.get());
  ho->Show(2);
  EXPECT_FALSE(ho->PtInRect(10, 10));
  EXPECT_TRUE(h.scene.HitTestClick(10, 10, false, 0));  // the designer still picks it
  EXPECT_EQ(h.scene.GetSelected(), ho);

  auto password = h.Make("text", R"({"value":"abc","flags":2})", 0, 0, 50, 50);
  EXPECT_EQ(RenderHarness::Object(password.get())->TextBody()->GetText(), "***");
}

// A click looks only at the objects of the cell under the point: through shows, hides, moves,
// clips, depth changes, locks, selections and focus it picks what the walk of the whole drawing
// order picks and leaves the same marks, on twin scenes, one clicked each way.
TEST(RenderScene, AClickFromItsCellIsTheWalkOfTheWholeOrder) {
  RenderHarness cells, walk;
  RenderHarness* both[] = {&cells, &walk};
  std::vector<std::unique_ptr<CElement>> elements[2];
  SeededDraws next(2718);
  auto place = [&] {
    // Crowded, so that cells hold many; some wide; some past the grid's last cells.
    const int w = next(6) == 0 ? 100 + next(500) : 4 + next(60), hgt = next(6) == 0 ? 80 + next(300) : 4 + next(40);
    const int x = next(10) == 0 ? 2000 + next(100) : next(300), y = next(200);
    return PanelRect{x, y, x + w, y + hgt};
  };
  for (int i = 0; i < 100; ++i) {
    const PanelRect r = place();
    const int depth = 1 + next(4);
    for (int s = 0; s < 2; ++s)
      elements[s].push_back(both[s]->Make("text", kText, r.left, r.top, r.Width(), r.Height(), depth, "E"));
  }
  auto index = [&](int s, const ESObject* o) {
    for (size_t i = 0; i < elements[s].size(); ++i)
      if (RenderHarness::Object(elements[s][i].get()) == o)
        return static_cast<int>(i);
    return -1;
  };
  auto focus = [&](int s) {
    std::vector<int> list;
    for (const ESObject* o : both[s]->scene.FocusList())
      list.push_back(index(s, o));
    return list;
  };
  for (int step = 0; step < 400; ++step) {
    const size_t pick = static_cast<size_t>(next(static_cast<unsigned>(elements[0].size())));
    const int op = next(7), depth = 1 + next(4), lock = next(2);
    const PanelRect r = place();
    const PanelRect clip = next(3) == 0 ? PanelRect{0, 0, r.left + r.Width() / 2 + 1, 2048} : kFullClipRect;
    for (int s = 0; s < 2; ++s) {
      CElement* e = elements[s][pick].get();
      ESObject* o = RenderHarness::Object(e);
      switch (op) {
      case 0:
        if (o->IsShown())
          o->Hide();
        else
          o->Show(2);
        break;
      case 1:
        o->UpdateDepth(depth);
        break;
      case 2:
        o->Select();  // even a locked one: the next click takes its mark away
        break;
      case 3:
        o->Focus();
        break;
      case 4:
        e->SetLocked(lock, false, false);
        break;
      default:
        o->SetRect(r, clip, PanelPoint{});
        break;
      }
    }
    for (int n = 0; n < 4; ++n) {
      const int x = next(12) == 0 ? 1950 + next(300) : next(700) - 20, y = next(12) == 0 ? 2040 + next(40) : next(500) - 20;
      const bool toggle = next(4) == 0;
      for (RenderHarness* h : both)
        h->scene.ClearMarksChanged();
      const bool tookFromCells = cells.scene.HitTestClick(x, y, toggle, 0);
      const bool tookByWalk = walk.scene.HitTestClickWalk(x, y, toggle, 0);
      const std::string at = "step " + std::to_string(step) + " at " + std::to_string(x) + "," + std::to_string(y);
      ASSERT_EQ(tookFromCells, tookByWalk) << at;
      ASSERT_EQ(index(0, cells.scene.GetSelected()), index(1, walk.scene.GetSelected())) << at;
      ASSERT_EQ(focus(0), focus(1)) << at;
      ASSERT_EQ(cells.scene.MarksChanged(), walk.scene.MarksChanged()) << at;
      ASSERT_EQ(cells.scene.GetDamage(), walk.scene.GetDamage()) << at;
      for (size_t i = 0; i < elements[0].size(); ++i) {
        const ESObject* a = RenderHarness::Object(elements[0][i].get());
        const ESObject* b = RenderHarness::Object(elements[1][i].get());
        ASSERT_EQ(a->IsSelected(), b->IsSelected()) << at << " object " << i;
        ASSERT_EQ(a->IsHighlighted(), b->IsHighlighted()) << at << " object " << i;
        ASSERT_EQ(a->GetVisibleRect(), b->GetVisibleRect()) << at << " object " << i;
      }
    }
  }
}

// A touch reaches only what lies under its down and what an earlier touch left holding: on
// crowded pages of buttons, touch pads, lists, sliders, texts and graphics, some in groups, some
// hidden or invisible, moved and put at other depths between touches (and while one is held),
// the presses, pad points and slider values it reports and the touch state it leaves are those of
// the walk of the whole drawing order, on a twin page touched each way.
TEST(RenderScene, ATouchFromItsCellIsTheWalkOfTheWholeOrder) {
  TempHome home;
  qxms::ResetFolders();
  SeededDraws next(31337);
  // The fixture's page's elements as patterns, copied over the page.
  Json::Value root = panelfixture::ProjectRoot();
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  const Json::Value patterns = page["elements"];
  ASSERT_GE(patterns.size(), 6u);
  auto copy = [&](int i) {
    Json::Value e = patterns[static_cast<Json::ArrayIndex>(next(patterns.size()))];
    e["name"] = "E" + std::to_string(i);
    e["x"] = next(900);
    e["y"] = next(680);
    e["depth"] = 1 + next(4);
    e["visible"] = next(8) == 0 ? 0.0 : 1.0;
    return e;
  };
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < 70; ++i)
    elements.append(copy(i));
  for (int g = 0; g < 3; ++g) {
    Json::Value group = patterns[0];
    group["type"] = "group";
    group["name"] = "G" + std::to_string(g);
    group["x"] = next(400);
    group["y"] = next(300);
    group["width"] = 600;
    group["height"] = 400;
    group["depth"] = 1 + next(4);
    group["body"] = Json::Value(Json::objectValue);
    for (int i = 0; i < 6; ++i)
      group["body"]["elements"].append(copy(100 * (g + 1) + i));
    elements.append(group);
  }
  page["elements"] = elements;

  RenderHarness cells, walk;
  RenderHarness* both[] = {&cells, &walk};
  FakeElementTimers timers[2];
  std::unique_ptr<CScreen> screens[2];
  for (int s = 0; s < 2; ++s) {
    both[s]->timers = &timers[s];
    screens[s] = std::make_unique<CScreen>(both[s], 1);
    ASSERT_TRUE(screens[s]->LoadJson(root["landscapeView"], 0, false));
    screens[s]->ShowPage("Main_Page", QString(), QString());
  }
  const size_t shown = cells.scene.DepthOrder().size();
  ASSERT_GT(shown, 100u);
  ASSERT_EQ(walk.scene.DepthOrder().size(), shown);
  TouchRouter router(&timers[1], [&] {
    std::vector<CElement*> list;
    const std::vector<ESObject*> order = walk.scene.DepthOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      list.push_back((*it)->GetElement());
    return list;
  });
  std::vector<std::pair<ESObject*, ESObject*>> hidden;
  // The same change on both pages: an object hidden, shown again, moved, put at another depth,
  // or its element made invisible.
  // A slider's knob, or what the touch holds: the cases where what takes part in a touch lies
  // outside the cell under its down.
  auto knob = [](const ESObject* o) {
    const CElement* parent = o->GetElement()->GetParent();
    return parent && parent->HasBodyOfKind(kKindSlider);
  };
  auto held = [](const ESObject* o) { return o->GetElement()->IsHeld(); };
  auto find = [&](const std::vector<ESObject*>& order, const std::function<bool(const ESObject*)>& which) {
    std::vector<size_t> found;
    for (size_t i = 0; i < order.size(); ++i)
      if (which(order[i]))
        found.push_back(i);
    return found.empty() ? static_cast<size_t>(next(static_cast<unsigned>(order.size())))
                         : found[static_cast<size_t>(next(static_cast<unsigned>(found.size())))];
  };
  auto change = [&](bool whileHeld) {
    const std::vector<ESObject*> a = cells.scene.DepthOrder(), b = walk.scene.DepthOrder();
    const int op = whileHeld ? (next(2) ? 0 : 4) : next(5), depth = 1 + next(4), x = next(900), y = next(680);
    const size_t pick = whileHeld ? find(a, held) : op == 3 && next(2) ? find(a, knob)
                                                                       : static_cast<size_t>(next(static_cast<unsigned>(a.size())));
    const PanelRect r{x, y, x + 10 + next(300), y + 10 + next(200)};
    if (op == 1 && !hidden.empty()) {
      const size_t back = static_cast<size_t>(next(static_cast<unsigned>(hidden.size())));
      hidden[back].first->Show(2);
      hidden[back].second->Show(2);
      hidden.erase(hidden.begin() + static_cast<std::ptrdiff_t>(back));
      return;
    }
    ESObject* o[2] = {a[pick], b[pick]};
    for (ESObject* object : o) {
      switch (op) {
      case 0:
        object->Hide();
        break;
      case 2:
        object->UpdateDepth(depth);
        break;
      case 3:
        object->SetRect(r, kFullClipRect, PanelPoint{});
        break;
      default:
        object->GetElement()->SetRuntimeVisible(object->GetElement()->GetRuntimeVisible() == 0.0 ? 1.0 : 0.0);
        break;
      }
    }
    if (op == 0)
      hidden.emplace_back(o[0], o[1]);
  };
  auto same = [&](const std::string& at) {
    ASSERT_EQ(cells.events, walk.events) << at;
    const std::vector<ESObject*> a = cells.scene.DepthOrder(), b = walk.scene.DepthOrder();
    ASSERT_EQ(a.size(), b.size()) << at;
    for (size_t i = 0; i < a.size(); ++i) {
      const CElement* ea = a[i]->GetElement();
      const CElement* eb = b[i]->GetElement();
      ASSERT_EQ(ea->GetName(), eb->GetName()) << at;
      ASSERT_EQ(ea->IsHeld(), eb->IsHeld()) << at << " " << ea->GetName().toStdString();
      ASSERT_EQ(ea->IsPressActive(), eb->IsPressActive()) << at << " " << ea->GetName().toStdString();
      ASSERT_EQ(ea->IsScrolling(), eb->IsScrolling()) << at << " " << ea->GetName().toStdString();
      ASSERT_EQ(timers[0].IsRunning(ea), timers[1].IsRunning(eb)) << at << " " << ea->GetName().toStdString();
    }
  };
  int taken = 0;
  for (int step = 0; step < 400; ++step) {
    const std::string at = "step " + std::to_string(step);
    for (int n = next(3); n > 0; --n)
      change(false);
    // A point on an object more often than not, so that most downs are taken.
    int x = next(1100) - 40, y = next(820) - 40;
    if (next(3) > 0) {
      const std::vector<ESObject*> order = cells.scene.DepthOrder();
      const PanelRect v = order[next(4) == 0 ? find(order, knob) : static_cast<size_t>(next(static_cast<unsigned>(order.size())))]
                              ->GetVisibleRect();
      if (!v.IsEmpty()) {
        x = v.left + next(static_cast<unsigned>(v.Width()));
        y = v.top + next(static_cast<unsigned>(v.Height()));
      }
    }
    const size_t before = cells.events.size();
    cells.scene.TouchDown(x, y, &timers[0], 0);
    router.Down(x, y);
    taken += cells.events.size() > before;
    same(at + " down at " + std::to_string(x) + "," + std::to_string(y));
    if (next(2) == 0)
      change(true);  // what it holds hidden or made invisible
    for (int m = next(4); m > 0; --m) {
      // Within the page or out past its edges.
      const int mx = x + next(600) - 300, my = y + next(400) - 200;
      cells.scene.TouchMove(mx, my, &timers[0], 0);
      router.Move(mx, my);
      same(at + " move");
    }
    const int ux = next(2) ? x : next(1100), uy = next(2) ? y : next(800);
    if (next(3) == 0) {
      cells.scene.TouchCancel();
      router.Cancel();
    } else {
      cells.scene.TouchUp(ux, uy, 0);
      router.Up(ux, uy);
    }
    same(at + " up");
    // The press delays and glides run out before the next down, as the canvas waits for them.
    for (int tick = 0; tick < 50 && (!timers[0].running.empty() || !timers[1].running.empty()); ++tick) {
      timers[0].TickAll();
      timers[1].TickAll();
    }
    same(at + " timers");
  }
  EXPECT_GT(taken, 30) << "most downs reach something that reports";
  for (auto& screen : screens)
    screen.reset();
  qxms::ResetFolders();
}

// A paint of a part of the page finds what it draws in the lists of the cells it covers: through
// shows, hides, moves, clips and depth changes, at several zooms, under the clip of a piece of
// several rectangles, it draws the pixels the whole draw of every object gives there (texts,
// graphics scaled and clipped, pictures stacked on one place, opaque and not), and only objects
// that reach into the part and lie under no opaque picture drawn above them.
TEST(RenderScene, APartDrawnFromItsCellsIsTheWholeDrawThereAndDrawsOnlyWhatReachesIt) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  const struct {
    const char* name;
    QSize size;
    QImage::Format format;
  } pictures[] = {{"plain.png", {48, 36}, QImage::Format_RGB32},
                  {"large.png", {40, 30}, QImage::Format_RGB32},
                  {"alpha.png", {44, 34}, QImage::Format_ARGB32}};
  for (const auto& p : pictures) {
    QImage image(p.size, p.format);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, (x + y) * 11 % 256, p.format == QImage::Format_RGB32 ? 255 : 128));
    ASSERT_TRUE(image.save(home.Path() + "res/" + p.name));
  }
  RenderHarness h;
  std::vector<std::unique_ptr<CElement>> elements;
  SeededDraws next(4321);
  auto place = [&] {
    // Mostly small, some across many cells, some past the grid's last cells.
    const int w = next(8) == 0 ? 200 + next(600) : 6 + next(40), hgt = next(8) == 0 ? 150 + next(400) : 6 + next(30);
    const int x = next(10) == 0 ? 1900 + next(100) : next(1000), y = next(600);
    return PanelRect{x, y, x + w, y + hgt};
  };
  // Pictures drawn no larger than they are (Qt samples a picture stretched at a fractional
  // scale from the clip's first pixel on: a stretched one may differ by a source pixel between
  // two clips, whatever their shape).
  auto placePicture = [&] {
    const int x = next(1000), y = next(600);
    return PanelRect{x, y, x + 6 + next(34), y + 6 + next(24)};
  };
  // Stacks: several pictures on one place, each place a few deep.
  const PanelRect stacks[] = {{100, 100, 140, 130}, {403, 211, 441, 240}, {700, 500, 738, 529}};
  for (int i = 0; i < 150; ++i) {
    const PanelRect r = i % 5 == 4 ? stacks[next(3)] : i % 5 == 3 ? placePicture() : place();
    const int depth = 1 + next(4);
    if (i % 5 >= 3) {
      const std::string body = std::string(R"({"value":")") + pictures[next(3)].name + R"("})";
      elements.push_back(h.Make("image", body, r.left, r.top, r.Width(), r.Height(), depth, "P"));
    } else if (i % 5 == 2) {
      elements.push_back(h.Make("graphic", kGraphic, r.left, r.top, r.Width(), r.Height(), depth, "G"));
    } else {
      const std::string text = R"({"value":")" + std::to_string(i) + R"(","font":"Arial","size":9,"align":"left"})";
      elements.push_back(h.Make("text", text, r.left, r.top, r.Width(), r.Height(), depth, "E"));
    }
  }
  const PanelRect view{0, 0, 2048, 2048};
  // As the canvas paints a piece: the areas' pixels the clip, the areas grown by a pixel's reach.
  auto region = [](const std::vector<PanelRect>& areas, float z) {
    QRegion clip;
    for (const PanelRect& a : areas)
      clip += QRectF(a.left * z, a.top * z, a.Width() * z, a.Height() * z).toAlignedRect();
    return clip;
  };
  auto drawn = [&](const std::vector<PanelRect>& areas, float z, bool part) {
    QImage image(1100, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    if (part) {
      const int reach = 1 + static_cast<int>(std::ceil(1.0f / z));
      std::vector<PanelRect> grown;
      for (const PanelRect& a : areas)
        grown.push_back(a.MoveEdges(-reach, -reach, reach, reach));
      p.setClipRegion(region(areas, z));
      h.scene.DrawIn(p, view, z, grown);
    } else {
      h.scene.Draw(p, view, z);
    }
    return image;
  };
  for (int step = 0; step < 50; ++step) {
    CElement* e = elements[static_cast<size_t>(next(static_cast<unsigned>(elements.size())))].get();
    ESObject* o = RenderHarness::Object(e);
    switch (next(5)) {
    case 0:
      if (o->IsShown())
        o->Hide();
      else
        o->Show(2);
      break;
    case 1:
      o->UpdateDepth(1 + next(4));
      break;
    case 2: {
      // Clipped: part of it shows.
      const PanelRect r = o->GetVisibleRect().IsEmpty() ? (o->GetKind() == ESObject::kImage ? placePicture() : place())
                                                        : e->GetRect();
      const PanelRect clip{r.left + next(20), r.top + next(20), r.right - next(20), r.bottom};
      o->SetRect(r, clip, PanelPoint{});
      break;
    }
    default:
      o->SetRect(next(3) == 0 ? stacks[next(3)] : o->GetKind() == ESObject::kImage ? placePicture() : place(),
                 kFullClipRect, PanelPoint{});
      break;
    }
    const float z = step % 2 ? 0.7f : 1.0f;
    std::vector<PanelRect> areas;
    for (int n = 1 + next(3); n > 0; --n) {
      const int x = next(1050), y = next(750), side = 4 + next(80);
      areas.push_back({x, y, x + side, y + side});
    }
    const QImage part = drawn(areas, z, true);
    const int count = h.scene.LastDrawnCount();
    const QImage whole = drawn(areas, z, false);
    for (const QRect& r : region(areas, z)) {
      const QRect in = r.intersected(whole.rect());
      bool same = true;
      for (int y = in.top(); y <= in.bottom() && same; ++y)
        same = std::memcmp(part.constScanLine(y) + in.left() * 4, whole.constScanLine(y) + in.left() * 4,
                           static_cast<size_t>(in.width()) * 4) == 0;
      if (same)
        continue;
      std::string at;
      for (int y = in.top(); y <= in.bottom() && at.empty(); ++y)
        for (int x = in.left(); x <= in.right() && at.empty(); ++x)
          if (reinterpret_cast<const QRgb*>(part.constScanLine(y))[x] != reinterpret_cast<const QRgb*>(whole.constScanLine(y))[x]) {
            at = std::to_string(x) + "," + std::to_string(y) + " " +
                 std::to_string(reinterpret_cast<const QRgb*>(part.constScanLine(y))[x]) + " " +
                 std::to_string(reinterpret_cast<const QRgb*>(whole.constScanLine(y))[x]) + ":";
            for (const ESObject* o : h.scene.DepthOrder())
              if (const PanelRect v = o->GetVisibleRect(); v.MoveEdges(-3, -3, 3, 3).Contains(static_cast<int>(x / z), static_cast<int>(y / z)))
                at += " [" + std::to_string(v.left) + "," + std::to_string(v.top) + "," + std::to_string(v.right) + "," +
                      std::to_string(v.bottom) + " kind " + std::to_string(o->GetKind()) + " depth " + std::to_string(o->GetDepth()) + " src " +
                      std::to_string(o->GetSourceRect().left) + "," + std::to_string(o->GetSourceRect().top) + "," +
                      std::to_string(o->GetSourceRect().right) + "," + std::to_string(o->GetSourceRect().bottom) +
                      " body " + std::to_string(o->GetBodySize().width()) + "x" + std::to_string(o->GetBodySize().height()) +
                      (o->GetTexture() ? " img " + std::to_string(o->GetTexture()->Image().width()) + "x" + std::to_string(o->GetTexture()->Image().height()) + " fmt " + std::to_string(o->GetTexture()->Image().format()) : std::string()) +
                      (o->DrawsOpaque() ? " opaque" : "") + "]";
          }
      if (!at.empty())
        FAIL() << "step " << step << " zoom " << z << " at " << at;
    }
    int reaching = 0;
    for (const ESObject* shown : h.scene.DepthOrder()) {
      const PanelRect v = shown->GetVisibleRect();
      const int reach = 1 + static_cast<int>(std::ceil(1.0f / z)) + 2;
      const PanelRect grown{v.left - reach, v.top - reach, v.right + reach, v.bottom + reach};
      reaching += std::any_of(areas.begin(), areas.end(), [&](const PanelRect& a) { return !v.IsEmpty() && !grown.Intersect(a).IsEmpty(); });
    }
    EXPECT_LE(count, reaching) << "step " << step;
  }
  elements.clear();
  qxms::ResetFolders();
}

// A picture that comes wholly under an opaque picture above it changes nothing on the page: no
// area is damaged, nothing is drawn; one that shows past it, or under a picture with alpha, is.
// A stack of opaque pictures costs its top: a paint of its place draws that one alone.
TEST(RenderScene, AnArrivalUnderAnOpaquePictureDrawsNothingAndAStackCostsItsTop) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  for (const auto& [name, format] : {std::pair{"top.png", QImage::Format_RGB32}, {"glass.png", QImage::Format_ARGB32}}) {
    QImage image(16, 12, format);
    image.fill(QColor(10, 200, 30, format == QImage::Format_RGB32 ? 255 : 100));
    ASSERT_TRUE(image.save(home.Path() + "res/" + name));
  }
  const PanelRect view{0, 0, 2048, 2048};
  const struct {
    const char* what;
    const char* top;
    PanelRect below;
    bool damaged;
  } cases[] = {
      {"wholly under an opaque picture", "top.png", {100, 100, 160, 140}, false},
      {"on the same place", "top.png", {90, 90, 170, 150}, false},
      {"a pixel past its edge", "top.png", {100, 100, 171, 140}, true},
      {"under a picture with alpha", "glass.png", {100, 100, 160, 140}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RenderHarness h;
    auto top = h.Make("image", std::string(R"({"value":")") + c.top + R"("})", 90, 90, 80, 60, 2, "Top");
    QImage page(1100, 800, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
      QPainter p(&page);
      h.scene.DrawIn(p, view, 1.0f, {view});
    }
    h.scene.ClearDamage();
    // Its own picture, decoded once it is shown: it comes after the page was drawn.
    QImage own(20, 20, QImage::Format_RGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(home.Path() + "res/below.png"));
    auto below = h.Make("image", R"({"value":"below.png"})", c.below.left, c.below.top, c.below.Width(),
                        c.below.Height(), 1, "Below");
    ASSERT_TRUE(RenderHarness::Object(below.get())->IsBuilt());
    EXPECT_EQ(!h.scene.GetDamage().IsEmpty(), c.damaged);
    QImage after = page;
    {
      // As the canvas draws what changed: its background again, then the objects there.
      QPainter p(&after);
      QRegion clip;
      for (const PanelRect& r : h.scene.DamageRects())
        clip += QRect(r.left, r.top, r.Width(), r.Height());
      p.setClipRegion(clip);
      p.fillRect(clip.boundingRect(), Qt::white);
      h.scene.DrawIn(p, view, 1.0f, h.scene.DamageRects());
    }
    if (!c.damaged)
      EXPECT_EQ(h.scene.LastDrawnCount(), 0);
    QImage whole(1100, 800, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      h.scene.Draw(p, view, 1.0f);
    }
    EXPECT_TRUE(after == whole) << "the page is the whole draw";
    QFile::remove(home.Path() + "res/below.png");
  }
  {
    RenderHarness h;
    std::vector<std::unique_ptr<CElement>> stack;
    for (int i = 0; i < 200; ++i)
      stack.push_back(h.Make("image", R"({"value":"top.png"})", 300, 200, 64, 48, 1 + i % 3, "S"));
    QImage page(1100, 800, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    EXPECT_EQ(h.scene.DrawIn(p, view, 1.0f, {{290, 190, 400, 260}}), 1);
  }
  qxms::ResetFolders();
}

// What changed is drawn a piece at a time: each piece takes cells until their lists hold the
// entries asked (at least one cell), and the pieces together are all of it.
TEST(RenderScene, TheDamageIsTakenInPiecesThatCoverIt) {
  RenderHarness h;
  std::vector<std::unique_ptr<CElement>> elements;
  // Eight deep on each of four cells in a row, and one alone further on.
  for (int depth = 1; depth <= 8; ++depth)
    for (int cell = 0; cell < 4; ++cell)
      elements.push_back(h.Make("text", kText, 40 + cell * 32, 40, 20, 20, depth, "E"));
  elements.push_back(h.Make("text", kText, 600, 300, 20, 20, 1, "Alone"));
  QImage image(1100, 800, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  h.scene.Draw(p, {0, 0, 2048, 2048}, 1.0f);
  h.scene.ClearDamage();
  h.scene.AddDamage({40, 40, 160, 60});
  h.scene.AddDamage({600, 300, 620, 320});
  EXPECT_EQ(h.scene.DamageRects().size(), 2u);
  std::vector<PanelRect> taken;
  int pieces = 0;
  while (!h.scene.GetDamage().IsEmpty()) {
    const std::vector<PanelRect> piece = h.scene.TakeDamagePiece(10);
    ASSERT_FALSE(piece.empty());
    taken.insert(taken.end(), piece.begin(), piece.end());
    ASSERT_LT(++pieces, 20);
  }
  // A cell of eight (nine entries with its own) is more than a piece of 10 holds with another.
  EXPECT_EQ(pieces, 5);
  for (const PanelRect& changed : {PanelRect{40, 40, 160, 60}, PanelRect{600, 300, 620, 320}})
    for (int x = changed.left - 2; x < changed.right + 2; x += 3)
      for (int y = changed.top - 2; y < changed.bottom + 2; y += 3)
        EXPECT_TRUE(std::any_of(taken.begin(), taken.end(), [&](const PanelRect& r) { return r.Contains(x, y); }))
            << x << "," << y;
  for (const PanelRect& r : taken)  // within the damage's bounds
    EXPECT_TRUE(r.left >= 38 && r.top >= 38 && r.right <= 622 && r.bottom <= 322);
}


// Objects moved over crowded cells (hundreds an object's cells, past what a move searches):
// the cells' lists are not built again after a move, whatever it crosses, and what the paints
// of the damage draw over the page kept is the whole draw. Objects that move away and back
// within one paint, and objects gone after they moved, leave nothing behind in the lists.
TEST(RenderScene, MovesOverCrowdedCellsKeepTheIndexAndThePage) {
  RenderHarness h;
  std::vector<std::unique_ptr<CElement>> elements;
  SeededDraws next(1487);
  std::vector<PanelRect> home;
  for (int i = 0; i < 600; ++i) {
    const PanelRect r{next(120), next(90), 0, 0};
    home.push_back({r.left, r.top, r.left + 24, r.top + 16});
    elements.push_back(i % 2 ? h.Make("graphic", kGraphic, r.left, r.top, 24, 16, 1 + next(3), "G")
                             : h.Make("text", kText, r.left, r.top, 24, 16, 1 + next(3), "E"));
  }
  const PanelRect view{0, 0, 2048, 2048};
  QImage page(400, 300, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    h.scene.DrawIn(p, view, 1.0f, {view});
  }
  h.scene.ClearDamage();
  qint64 built = h.scene.CellsBuilt();
  for (int step = 0; step < 24; ++step) {
    for (int n = 0; n < 30; ++n) {
      const auto i = static_cast<size_t>(next(static_cast<unsigned>(elements.size())));
      if (!elements[i])
        continue;
      ESObject* o = RenderHarness::Object(elements[i].get());
      const auto to = [&](int dx, int dy) {
        o->SetRect(home[i].MoveEdges(dx, dy, dx, dy), kFullClipRect, PanelPoint{});
      };
      const int dx = next(81) - 40, dy = next(61) - 30;
      to(dx, dy);
      if (n % 3 == 0) {  // away and back again before the next paint
        to(0, 0);
        to(dx, dy);
      }
      if (step % 4 == 3 && n % 5 == 0)
        elements[i].reset();  // gone after its moves
    }
    {
      // As the canvas draws what changed: its background again, then the objects there.
      QPainter p(&page);
      QRegion clip;
      for (const PanelRect& r : h.scene.DamageRects())
        clip += QRect(r.left, r.top, r.Width(), r.Height());
      p.setClipRegion(clip);
      p.fillRect(clip.boundingRect(), Qt::white);
      h.scene.DrawIn(p, view, 1.0f, h.scene.DamageRects());
    }
    h.scene.ClearDamage();
    QImage whole(400, 300, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      h.scene.Draw(p, view, 1.0f);
    }
    ASSERT_TRUE(page == whole) << "step " << step;
    if (step % 4 != 3)  // an object gone from a long list may have the lists built again
      ASSERT_EQ(h.scene.CellsBuilt(), built) << "step " << step;
    built = h.scene.CellsBuilt();
  }
}

}  // namespace
