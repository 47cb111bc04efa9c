/*
 * Exercises CElement by itself: depth limits, change flags, copies and clones, render objects,
 * touch timers and notices to the project. Most tests swap the real bodies for a ProbeBody that
 * records its calls, and a RecordingProject hands out fake render objects and counts them. Drawn
 * builds a ready element from JSON, the test acts on it, and the checks then read the probe's
 * calls, the render object's state and the project's counters. The probe bodies are installed
 * before an element is loaded, and the project is declared before its elements because they give
 * their render objects back to it when they are destroyed.
 */
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

// Keeps plain pointers without owning them and ignores the interval. A kill is recorded even if
// the element was not running.
class RecordingTimers : public IElementTimers {
public:
  void AddTouchTimer(ITouchTimerElement* e, double) override { running.push_back(e); }
  void KillTouchTimer(ITouchTimerElement* e) override {
    killed.push_back(e);
    // Removes every equal entry, so one kill ends all the timers that were added for the element.
    std::erase(running, e);
  }
  std::vector<ITouchTimerElement*> running, killed;
};

Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// An element of `type` with a test body and a render object, on `page`.
std::unique_ptr<CElement> Drawn(CPage* page, RecordingProject& project, const char* type, CElement* parent = nullptr) {
  auto e = std::make_unique<CElement>(page, &project, parent);
  Json::Value v = Parse("{\"name\":\"E\",\"body\":{}}");
  v["type"] = type;
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  // Each call of Drawn ends up with exactly one made render object, which the tests that compare
  // project.made rely on.
  e->CreateRenderObjects();
  EXPECT_NE(e->GetRenderObject(), nullptr);
  return e;
}

// The cast is unchecked. It holds because the elements here get their render objects from a
// RecordingProject.
FakeRenderObject* RenderOf(const CElement& e) { return static_cast<FakeRenderObject*>(e.GetRenderObject()); }

}  // namespace

TEST(ElementCore, ConstructionDefaults) {
  CElement e(nullptr, nullptr, nullptr);
  EXPECT_EQ(e.GetDepth(), 1u);
  EXPECT_EQ(e.GetVisible(), 1.0);
  EXPECT_EQ(e.GetRect(), (PanelRect{0, 0, 8, 8}));
  EXPECT_EQ(e.GetRuntimeRect(), (PanelRect{0, 0, 8, 8}));
  EXPECT_EQ(e.GetClipRect(), kFullClipRect);
  EXPECT_EQ(e.GetKind(), kKindNone);
  EXPECT_EQ(e.GetBody(), nullptr);

  e.SetDepth(7);
  // A part starts at its parent's depth, 7 here, not one above it.
  CElement part(nullptr, nullptr, &e);
  EXPECT_EQ(part.GetDepth(), 7u);
  EXPECT_EQ(part.GetRuntimeDepth(), 7u);
}

// The two functions have different upper limits. AddDepth keeps the depth within 1 to 50000, while
// ClampDepthDelta answers the delta that keeps it within 1 to 16383. From 49995 with a delta of
// 10, AddDepth stops at 50000, but the clamped delta is 16383 - 49995 = -33612. At the lower end,
// 3 with -5 gives depth 1 and a delta of -2.
TEST(ElementCore, DepthArithmetic) {
  struct Case {
    unsigned depth;
    int delta;
    unsigned added;  // AddDepth
    int clamped;     // ClampDepthDelta
  } cases[] = {
      {49995, 10, 50000, -49995 + 16383},
      {1, -1, 1, 0},
      {3, -5, 1, -2},  // the unsigned sum used to wrap to the top
      {4, -10, 1, -3},
      {100, 20000, 20100, 16283},
      {16383, 1, 16384, 0},
      {50000, 1, 50000, -50000 + 16383},
  };
  for (const Case& c : cases) {
    CElement e(nullptr, nullptr, nullptr);
    e.SetDepth(c.depth);
    // ClampDepthDelta only calculates, so it is asked first, while the element still has the
    // starting depth.
    EXPECT_EQ(e.ClampDepthDelta(c.delta), c.clamped) << c.depth << " " << c.delta;
    e.AddDepth(c.delta);
    EXPECT_EQ(e.GetDepth(), c.added) << c.depth << " " << c.delta;
    EXPECT_EQ(e.GetRuntimeDepth(), c.added);
  }
}

TEST(ElementCore, DepthReachesRenderObjectAndParts) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(nullptr, project, "button");
  ProbeBody* body = BodyOf(e.get());
  body->maxPartDepth = 40;
  body->partDeltaFloor = -2;  // the parts can go down only two more

  // The result is the highest depth in use, parts included: the element is at 10, but the probe
  // reports a part at 40.
  EXPECT_EQ(e->SetDepth(10), 40u);
  EXPECT_EQ(RenderOf(*e)->depth, 10);
  // The element alone could go from 10 down to 5. The parts allow only -2, and the tighter limit
  // wins.
  EXPECT_EQ(e->ClampDepthDelta(-5), -2);
  e->AddDepth(-2);
  EXPECT_EQ(RenderOf(*e)->depth, 8);
  EXPECT_TRUE(body->calls.contains("add-depth:-2"));
  // With no part above it, the element's own depth of 10 - 2 = 8 is the maximum.
  body->maxPartDepth = 0;
  EXPECT_EQ(e->GetMaxDepth(), 8u);
}

// A pass with the active bit must leave the element as shown or hidden as it was, in the same
// activation context, for that bit alone as well as for all bits.
TEST(ElementCore, ActivePassKeepsWhatWasShown) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  for (bool shownBefore : {true, false}) {
    for (uint16_t flags : {kChangeActive, kChangeAll}) {
      // Each combination gets a new element, so nothing shown in an earlier round carries over.
      auto e = Drawn(nullptr, project, "button");
      if (shownBefore)
        e->Activate(5);
      ProbeBody* body = BodyOf(e.get());
      // Loading and activation have already left calls in the list. Clearing it makes the last
      // entry belong to the pass.
      body->calls.clear();
      e->ApplyChanges(flags, false);
      SCOPED_TRACE(testing::Message() << "shown " << shownBefore << " flags " << flags);
      EXPECT_EQ(RenderOf(*e)->shown, shownBefore);
      EXPECT_EQ(e->IsActive(), shownBefore);
      EXPECT_EQ(e->GetChangeFlags(), 0);
      if (shownBefore) {
        EXPECT_EQ(RenderOf(*e)->mode, 2);  // the context survives the pass
        EXPECT_EQ(e->GetActivationContext(), 5u);
        EXPECT_EQ(body->calls.last(), "show-parts:5");
      } else {
        EXPECT_EQ(body->calls.last(), "hide-parts");
      }
      // Body bits reach the body masked for its kind.
      EXPECT_EQ(body->calls.contains("apply:70"), flags == kChangeAll);
    }
  }
}

TEST(ElementCore, InvisibleElementHidesItsParts) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(nullptr, project, "group");
  // Visibility and activation are separate: the render object counts as shown after Activate,
  // while the visibility of 0 hides the parts and makes hit tests fail.
  e->SetRuntimeVisible(0.0);
  e->Activate(0);
  EXPECT_EQ(BodyOf(e.get())->calls.last(), "hide-parts");
  EXPECT_TRUE(RenderOf(*e)->shown);
  EXPECT_FALSE(RenderOf(*e)->PtInRect(1, 1));  // shown but not hit
  EXPECT_EQ(RenderOf(*e)->mode, 0);
}

TEST(ElementCore, CopiedNameReachesRenameInPages) {
  RecordingProject project;
  CPage main(nullptr, &project, nullptr);
  main.SetName("Main_Page");
  CPage sub(nullptr, &project, &main);
  sub.SetName("B");
  CPage third(nullptr, &project, &sub);
  third.SetName("C");

  CElement e(&third, &project, nullptr), source(&third, &project, nullptr);
  e.SetName("Old");
  source.SetName("New");
  // The copy only sets the name flag and remembers the old name. The project hears of the rename
  // in the next ApplyChanges.
  ASSERT_TRUE(e.CopyFrom(&source));
  EXPECT_EQ(e.GetName(), "New");
  EXPECT_EQ(e.GetPreviousName(), "Old");
  EXPECT_EQ(e.GetChangeFlags() & kChangeName, kChangeName);
  EXPECT_TRUE(project.renames.empty());
  // An argument of 0 still applies the flags that are pending from the copy.
  e.ApplyChanges(0, false);
  ASSERT_EQ(project.renames.size(), 1u);
  const auto& r = project.renames[0];
  // The places are filled from the outermost page inwards: the top page "Main_Page", then "B",
  // then the element's own page "C".
  EXPECT_EQ(QStringList({r.newName, r.oldName, r.page, r.parent, r.grandparent}),
            QStringList({"New", "Old", "Main_Page", "B", "C"}));

  // A top-level page alone fills the first place only.
  CElement top(&main, &project, nullptr);
  top.SetName("T");
  top.ApplyChanges(kChangeName, false);
  EXPECT_EQ(project.renames.back().page, "Main_Page");
  EXPECT_EQ(project.renames.back().parent, "");
  EXPECT_FALSE(e.CopyFrom(nullptr));
}

TEST(ElementCore, CopyRaisesFlagsAndTakesFields) {
  CElement e(nullptr, nullptr, nullptr), s(nullptr, nullptr, nullptr);
  s.SetDesignRect({1, 2, 30, 40});
  s.SetVisible(0.0);
  s.SetDepth(9);
  s.SetLocked(1, false, false);
  e.SetName("same");
  s.SetName("same");
  ASSERT_TRUE(e.CopyFrom(&s));
  // The comparison is exact. Equal names raise no name flag, and the lock is copied without any
  // flag of its own.
  EXPECT_EQ(e.GetChangeFlags(), kChangeVisible | kChangeRect | kChangeDepth);
  EXPECT_EQ(e.GetCommittedRect(), (PanelRect{0, 0, 8, 8}));  // the old design rectangle
  EXPECT_EQ(e.GetRect(), (PanelRect{1, 2, 30, 40}));
  EXPECT_EQ(e.GetRuntimeRect(), e.GetRect());
  EXPECT_EQ(e.GetDepth(), 9u);
  EXPECT_EQ(e.GetRuntimeVisible(), 0.0);
  EXPECT_EQ(e.GetLock(), 1);
}

TEST(ElementCore, CopyChangesKindWithoutTouchingBody) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto image = Drawn(nullptr, project, "image");
  auto text = Drawn(nullptr, project, "text");
  text->SetName("T");
  // The probe would refuse the copy. The result is still true because the element has already
  // taken the image kind, and the text body is no longer asked.
  BodyOf(text.get())->copyAnswer = false;

  // The text body answers the copy from an image element of the same name... after the copy the
  // kind is image, whose slot is empty.
  EXPECT_TRUE(text->CopyAllFrom(image.get()));
  EXPECT_EQ(text->GetKind(), kKindImage);
  EXPECT_EQ(text->GetBody(), nullptr);
  // GetBody answers only for the current kind, while GetBodyKind still reports the text body that
  // the element holds.
  EXPECT_EQ(text->GetBodyKind(), kKindText);
  EXPECT_FALSE(text->HasText());

  auto other = Drawn(nullptr, project, "image");
  // With the same kind on both sides the body is asked, and its refusal becomes the result of the
  // whole copy.
  BodyOf(other.get())->copyAnswer = false;
  EXPECT_FALSE(other->CopyAllFrom(image.get()));
  EXPECT_TRUE(BodyOf(other.get())->calls.contains("copy:E"));
}

TEST(ElementCore, ClonesCarryTheBody) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(nullptr, project, "slider");
  BodyOf(e.get())->keys["value"] = 42;
  e->SetDesignRect({5, 6, 7, 8});

  auto base = e->CloneBase();
  EXPECT_EQ(base->GetKind(), kKindSlider);
  EXPECT_EQ(base->GetAnyBody(), nullptr);
  EXPECT_EQ(base->GetRect(), (PanelRect{5, 6, 7, 8}));
  EXPECT_EQ(base->GetRuntimeRect(), (PanelRect{0, 0, 8, 8}));  // runtime copies stay as constructed

  auto full = e->Clone();
  ASSERT_NE(BodyOf(full.get()), nullptr);
  EXPECT_EQ(BodyOf(full.get())->keys["value"].asInt(), 42);
  // The copied body must belong to the clone. If it still referred to the source, it would act on
  // the wrong element.
  EXPECT_EQ(&BodyOf(full.get())->owner, full.get());

  auto viaJson = e->CloneViaJson();
  ASSERT_NE(BodyOf(viaJson.get()), nullptr);
  EXPECT_TRUE(BodyOf(viaJson.get())->calls.contains("load-skip"));
  EXPECT_TRUE(BodyOf(e.get())->calls.contains("save"));
  // The returned clone is dropped at once; only the call it leaves in the source's body matters.
  e->CloneHeadViaJson();
  EXPECT_TRUE(BodyOf(e.get())->calls.contains("save-head"));
  EXPECT_EQ(viaJson->GetRect(), (PanelRect{5, 6, 7, 8}));
}

TEST(ElementCore, SetContextRecreatesPartsOnly) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  auto onPage = Drawn(&page, project, "image");
  auto parent = Drawn(&page, project, "group");
  auto part = Drawn(&page, project, "image", parent.get());
  ASSERT_EQ(project.made, 3);

  // An element without a parent keeps its render object although the last argument is true.
  onPage->SetContext(&page, &project, nullptr, true);
  EXPECT_EQ(project.made, 3);
  // For a part the same call gives the old render object back and makes a new one, so made goes
  // from 3 to 4 and destroyed to 1.
  part->SetContext(&page, &project, parent.get(), true);
  EXPECT_EQ(project.made, 4);
  EXPECT_EQ(project.destroyed, 1);
  EXPECT_EQ(project.Find(part.get()), part->GetRenderObject());

  // Leaving the project gives the render object back to it.
  onPage->ClearContext();
  EXPECT_EQ(onPage->GetRenderObject(), nullptr);
  EXPECT_EQ(project.destroyed, 2);
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(ElementCore, ResetDisplayShowsOnActivePage) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  // The page is activated before the element exists, so ResetDisplay must take the shown state and
  // the context from the page.
  page.Activate(3);
  auto e = Drawn(&page, project, "image");
  e->SetDesignRect({10, 10, 20, 20});
  e->ResetDisplay();
  EXPECT_TRUE(RenderOf(*e)->shown);
  EXPECT_EQ(RenderOf(*e)->mode, 2);
  // The reset commits the design rectangle, so it no longer counts as a pending move.
  EXPECT_EQ(e->GetCommittedRect(), (PanelRect{10, 10, 20, 20}));
  EXPECT_EQ(RenderOf(*e)->display, (PanelRect{0, 0, 32, 48}));  // runtime rectangle, not design

  // The pass keeps what the render object showed; a fresh one on a hidden page stays hidden.
  page.Deactivate();
  auto hidden = Drawn(&page, project, "image");
  hidden->ResetDisplay();
  EXPECT_FALSE(RenderOf(*hidden)->shown);
  EXPECT_FALSE(hidden->IsActive());
}

TEST(ElementCore, RestoreRuntimeStateAppliesWhatDiffers) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(nullptr, project, "text");
  e->Activate(0);
  e->SetRuntimeRect({1, 1, 5, 5});
  e->SetRuntimeVisible(0.0);
  // Earlier calls have already set rectangles, so the restore is measured against this count and
  // may add exactly one.
  const int rects = RenderOf(*e)->rects;
  e->RestoreRuntimeState();
  EXPECT_EQ(e->GetRuntimeRect(), e->GetRect());
  EXPECT_EQ(e->GetRuntimeVisible(), 1.0);
  EXPECT_EQ(RenderOf(*e)->rects, rects + 1);
  EXPECT_TRUE(BodyOf(e.get())->calls.contains("restore-runtime"));
  EXPECT_TRUE(RenderOf(*e)->shown);
}

// The element can be registered in two places, the project's timers and those of its view. The
// destructor must stop both, or a timer would later call a deleted element.
TEST(ElementCore, DestructorStopsTouchTimer) {
  RecordingTimers canvas, other;
  RecordingProject project;
  project.timers = &canvas;
  auto e = std::make_unique<CElement>(nullptr, &project, nullptr);
  // Kept because the timer lists are filled through the plain pointer while the unique_ptr still
  // owns the element.
  CElement* raw = e.get();
  canvas.AddTouchTimer(raw, 0.1);
  e->SetView(&other);
  other.AddTouchTimer(raw, 0.01);
  e.reset();
  EXPECT_TRUE(canvas.running.empty());
  EXPECT_TRUE(other.running.empty());

  // A tick with no touch work left frees the slot.
  CElement ticking(nullptr, nullptr, nullptr);
  ticking.SetView(&canvas);
  canvas.AddTouchTimer(&ticking, 0.01);
  ticking.OnTouchTimer();
  EXPECT_TRUE(canvas.running.empty());
}

TEST(ElementCore, NewElementCommandsMakeBodilessElements) {
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  // The ids must run from 630 without a gap in table order, so 13 entries end at 642.
  ASSERT_EQ(std::size(kNewElementCommands), 13u);
  int id = 630;
  for (const NewElementCommand& c : kNewElementCommands) {
    EXPECT_EQ(c.id, id++);
    CElement e(&page, &project, nullptr);
    // The hook reports success although the element keeps no kind, no name and its default
    // rectangle.
    EXPECT_TRUE((e.*c.hook)()) << c.text;
    EXPECT_EQ(e.GetKind(), kKindNone);
    EXPECT_EQ(e.GetName(), "");
    EXPECT_EQ(e.GetRect(), (PanelRect{0, 0, 8, 8}));
    // An element without a kind has nothing to draw, so no render object is requested even though
    // a project is there.
    e.CreateRenderObjects();
    EXPECT_EQ(e.GetRenderObject(), nullptr);
  }
  EXPECT_STREQ(kNewElementCommands[2].text, "Graphic (GroupBox Adv.)");
  EXPECT_EQ(project.made, 0);
}

TEST(ElementCore, TextsComeFromTextKinds) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  for (const char* type : {"button", "text", "graphic", "image", "list"}) {
    auto e = Drawn(nullptr, project, type);
    // Every probe has the text, so an empty answer for the image and the list comes from the
    // element's check of its kind, not from a body without text.
    BodyOf(e.get())->text = "Hi";
    const bool textKind = QString(type) != "image" && QString(type) != "list";
    EXPECT_EQ(e->HasText(), textKind) << type;
    EXPECT_EQ(e->GetDisplayText(), textKind ? "Hi" : "") << type;
  }
  CElement bodiless(nullptr, nullptr, nullptr);
  EXPECT_FALSE(bodiless.HasText());
  EXPECT_FALSE(bodiless.LoadTextures(nullptr, nullptr));
}

TEST(ElementCore, LockAndFixReachPartsAndNotify) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto button = Drawn(nullptr, project, "button");
  auto part = Drawn(nullptr, project, "text", button.get());
  // Gives the part slot 5, the number that later appears in "show-part:5".
  part->SetPlace(5, 0);
  button->Activate(0);

  // A nonzero lock is stored as 1, and the parts receive this 1, not the 7. The last argument
  // passes the lock on to them.
  button->SetLocked(7, false, true);
  EXPECT_EQ(button->GetLock(), 1);
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("lock:1"));
  button->SetFixType(3, true);
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("fix:3"));
  // With false the new fix type stays with the button and its body is not told.
  button->SetFixType(0, false);
  EXPECT_FALSE(BodyOf(button.get())->calls.contains("fix:0"));

  // A part's notice makes the button show that part and reaches the project once per element.
  part->SetLocked(0, true, false);
  EXPECT_EQ(part->GetLock(), 0);
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("number"));
  EXPECT_TRUE(BodyOf(button.get())->calls.contains("show-part:5"));
  EXPECT_TRUE(RenderOf(*button)->hovered);
  // The total is 1, so the earlier calls on the button sent no notice to the project.
  EXPECT_EQ(project.hits, 1);
}
