// Element geometry: origins, offsets and clips reaching the render object, absolute positions,
// and the canvas's live move and resize with its restore at the end of a drag.
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// Builds the element through LoadJson, not setters, so the type text picks the kind and the body
// object lets a kind body be built. The rectangle is split into x, y, width and height because
// that is the form the JSON keeps. The element holds a plain pointer to the project, so each test
// declares the project first and it outlives the element.
std::unique_ptr<CElement> Drawn(RecordingProject& project, const char* type, PanelRect rect,
                                CElement* parent = nullptr) {
  auto e = std::make_unique<CElement>(nullptr, &project, parent);
  Json::Value v = Parse(R"({"name":"E","body":{}})");
  v["type"] = type;
  v["x"] = rect.left;
  v["y"] = rect.top;
  v["width"] = rect.Width();
  v["height"] = rect.Height();
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  e->CreateRenderObjects();
  return e;
}

// The cast holds because the recording project makes its render objects as FakeRenderObject. Call
// it again after render objects are rebuilt, since the old pointer no longer belongs to the
// element.
FakeRenderObject* RenderOf(const CElement& e) { return static_cast<FakeRenderObject*>(e.GetRenderObject()); }

}  // namespace

TEST(ElementGeometry, OriginsOffsetsAndClip) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(project, "group", {10, 20, 60, 50});
  FakeRenderObject* ro = RenderOf(*e);
  ASSERT_TRUE(e->IsGeometryDirty());  // made render objects
  // Creation may already have sent rectangles, so later counts are measured against this one.
  const int rects = ro->rects;
  e->SetOrigin(100, 40);
  EXPECT_EQ(ro->rects, rects + 1);
  EXPECT_EQ(ro->origin, (PanelPoint{100, 40}));
  // Content origin is the given origin plus the element's own corner: 100 + 10 and 40 + 20.
  EXPECT_EQ(e->GetContentOrigin(), (PanelPoint{110, 60}));
  EXPECT_TRUE(BodyOf(e.get())->calls.contains("layout"));  // the parts get the content origin

  e->SetOrigin(100, 40);  // unchanged and clean: nothing
  EXPECT_EQ(ro->rects, rects + 1);
  e->SetOriginOffset(3, 4);  // no update by itself
  EXPECT_EQ(ro->rects, rects + 1);
  // The offset joins the sum at once, 100 + 10 + 3 and 40 + 20 + 4, although the render object
  // still has the old rectangle.
  EXPECT_EQ(e->GetContentOrigin(), (PanelPoint{113, 64}));
  e->SetOrigin(100, 40);  // dirty: once
  EXPECT_EQ(ro->rects, rects + 2);
  // The display rectangle carries the offset but not the origin, which goes to the render object
  // separately: 10 + 3, 20 + 4, 60 + 3, 50 + 4.
  EXPECT_EQ(ro->display, (PanelRect{13, 24, 63, 54}));
  EXPECT_EQ(e->GetDisplayRect(), ro->display);
  e->SetOrigin(100, 40);
  EXPECT_EQ(ro->rects, rects + 2);
  // Rebuilding replaces the render object and makes the geometry dirty again. The new object
  // counts from 0, so the same origin that was ignored a moment ago is now sent once.
  e->CreateRenderObjects();
  ro = RenderOf(*e);
  e->SetOrigin(100, 40);
  EXPECT_EQ(ro->rects, 1);

  // False means the clip did not change: a new element already has the full clip.
  EXPECT_FALSE(e->SetClipRect(kFullClipRect));
  EXPECT_TRUE(e->SetClipRect({0, 0, 50, 50}));
  EXPECT_EQ(ro->clip, (PanelRect{0, 0, 50, 50}));
  // On screen: (13, 24, 63, 54) + (100, 40) clipped to 0, 0, 50, 50 is empty.
  EXPECT_TRUE(e->GetVisibleRect().IsEmpty());
  EXPECT_FALSE(e->IsOnScreen());
  EXPECT_TRUE(e->SetClipRect({0, 0, 200, 200}));
  // Inside the larger clip nothing is cut: (13, 24, 63, 54) moved by (100, 40).
  EXPECT_EQ(e->GetVisibleRect(), (PanelRect{113, 64, 163, 94}));
  EXPECT_TRUE(e->IsOnScreen());

  // With neither project nor render object the visible rectangle is empty and the element counts
  // as off screen.
  CElement bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.GetVisibleRect(), PanelRect{});
  EXPECT_FALSE(bare.IsOnScreen());
}

TEST(ElementGeometry, AbsolutePositionsAndMoves) {
  CElement parent(nullptr, nullptr, nullptr);
  parent.SetDesignRect({10, 20, 110, 120});
  CElement part(nullptr, nullptr, &parent);
  part.SetDesignRect({0, 0, 5, 5});
  CElement lone(nullptr, nullptr, nullptr);
  lone.SetDesignRect({0, 0, 5, 5});

  // The middle of 0 to 5 is 2.5, which comes out as 2.
  EXPECT_EQ(lone.GetAbsoluteCenter(), (PanelPoint{2, 2}));
  EXPECT_EQ(lone.GetParentOrigin(), PanelPoint{});
  EXPECT_EQ(part.GetParentOrigin(), (PanelPoint{10, 20}));
  EXPECT_EQ(part.GetAbsoluteCenter(), (PanelPoint{12, 22}));
  part.SetOriginOffset(1, 2);
  // Parent corner plus own corner plus offset: 10 + 0 + 1 and 20 + 0 + 2.
  EXPECT_EQ(part.GetAbsoluteOrigin(), (PanelPoint{11, 22}));
  EXPECT_EQ(part.GetDesignOrigin(), (PanelPoint{10, 20}));  // no offset in the design origin
  EXPECT_EQ(part.GetDesignSize(), (PanelSize{5, 5}));
  lone.SetDesignRect({-5, -5, 0, 0});
  // Half the size, 5 / 2 = 2, is added to the left edge: -5 + 2 = -3. Truncating the midpoint -2.5
  // instead would give -2.
  EXPECT_EQ(lone.GetAbsoluteCenter(), (PanelPoint{-3, -3}));  // halves truncate

  part.MoveTo(7, 8);
  EXPECT_EQ(part.GetRect(), (PanelRect{7, 8, 12, 13}));
  EXPECT_EQ(part.GetRuntimeRect(), part.GetRect());
  // The parent's corner is subtracted, 15 - 10 and 25 - 20. The offset (1, 2) set above takes no
  // part.
  part.MoveToAbsolute(15, 25);
  EXPECT_EQ(part.GetRect(), (PanelRect{5, 5, 10, 10}));
  // Keeps the place on the page while the parent's corner becomes (12, 23): 12 + 3 is still 15 and
  // 23 + 2 is still 25.
  part.MoveByParentOrigin(12, 23);  // (5 + 10 - 12, 5 + 20 - 23)
  EXPECT_EQ(part.GetRect(), (PanelRect{3, 2, 8, 7}));

  // Writes the design, runtime and committed copies together, so the three must agree afterwards.
  part.SetRectAll(1, 2, 3, 4);
  EXPECT_EQ(part.GetRect(), (PanelRect{1, 2, 3, 4}));
  EXPECT_EQ(part.GetRuntimeRect(), (PanelRect{1, 2, 3, 4}));
  EXPECT_EQ(part.GetCommittedRect(), (PanelRect{1, 2, 3, 4}));
}

TEST(ElementGeometry, LiveMoveAndRestore) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(project, "image", {0, 0, 20, 10});

  // A step of zero reports no change, yet it opens the drag by recording the start rectangle that
  // later steps and the restore use.
  EXPECT_FALSE(e->MoveResize(0, 0, 0, 0, false, 0));
  EXPECT_EQ(e->GetDragStartRect(), (PanelRect{0, 0, 20, 10}));
  EXPECT_EQ(e->GetRect(), (PanelRect{0, 0, 20, 10}));
  EXPECT_TRUE(e->MoveResize(5, 5, 5, 5, false, 0));
  EXPECT_EQ(e->GetRect(), (PanelRect{5, 5, 25, 15}));
  EXPECT_TRUE(e->MoveResize(6, 6, 6, 6, false, 0));  // from the drag start, not the last step
  EXPECT_EQ(e->GetRect(), (PanelRect{6, 6, 26, 16}));
  EXPECT_EQ(e->GetRuntimeRect(), e->GetRect());
  EXPECT_EQ(RenderOf(*e)->display, e->GetRect());
  // The same deltas give the rectangle already in place, so the answer is false although the drag
  // is still open.
  EXPECT_FALSE(e->MoveResize(6, 6, 6, 6, false, 0));

  // Puts the start rectangle back into both copies and the render object, then clears it. The null
  // start rectangle is what marks that no drag is running.
  EXPECT_TRUE(e->ApplyResize(true));
  EXPECT_EQ(e->GetRect(), (PanelRect{0, 0, 20, 10}));
  EXPECT_EQ(e->GetRuntimeRect(), e->GetRect());
  EXPECT_EQ(RenderOf(*e)->display, e->GetRect());
  EXPECT_TRUE(e->GetDragStartRect().IsNull());
  EXPECT_FALSE(e->ApplyResize(true));  // no drag

  // A drag that went back where it began restores nothing.
  e->MoveResize(3, 0, 3, 0, false, 0);
  e->MoveResize(0, 0, 0, 0, false, 0);
  // The rectangle equals the start, so there is nothing to restore, but the drag still has to be
  // closed.
  EXPECT_FALSE(e->ApplyResize(false));
  EXPECT_TRUE(e->GetDragStartRect().IsNull());

  // Placed directly: the drag ends at once.
  EXPECT_TRUE(e->ResizeTo(2, 0, 4, 0, false, 0));
  // The four deltas go to the edges one by one: left 0 + 2, right 20 + 4, so the width grows from
  // 20 to 22.
  EXPECT_EQ(e->GetRect(), (PanelRect{2, 0, 24, 10}));
  EXPECT_TRUE(e->GetDragStartRect().IsNull());
  EXPECT_FALSE(e->ResizeTo(0, 0, 0, 0, false, 0));
  EXPECT_TRUE(e->GetDragStartRect().IsNull());
  EXPECT_FALSE(e->ApplyResize(true));
}

TEST(ElementGeometry, KindStepsOfTheDrag) {
  ScopedProbeBodies bodies;
  RecordingProject project;

  auto button = Drawn(project, "button", {0, 0, 20, 10});
  ProbeBody* b = BodyOf(button.get());
  // The deltas and the flag reach the body as "1,2,3,4,1", and the layout call comes after the
  // parts have moved.
  button->MoveResize(1, 2, 3, 4, true, 0);
  EXPECT_EQ(b->calls.last(), "layout");
  EXPECT_TRUE(b->calls.contains("move-parts:1,2,3,4,1"));
  button->ApplyResize(true);
  EXPECT_TRUE(b->calls.contains("end-parts-drag"));
  button->ResizeTo(1, 0, 1, 0, false, 0);
  EXPECT_TRUE(b->calls.contains("resize-parts:1,0,1,0,0"));

  auto text = Drawn(project, "text", {0, 0, 20, 10});
  ProbeBody* t = BodyOf(text.get());
  // Makes the probe report a size that differs, which leads to the commit and revert calls checked
  // below.
  t->sizeDiffers = true;
  text->ResizeTo(0, 0, 5, 5, false, 0);
  EXPECT_TRUE(t->calls.contains("commit-size"));
  EXPECT_EQ(RenderOf(*text)->textBuilds, 1);
  text->MoveResize(0, 0, 5, 5, false, 0);
  text->ApplyResize(true);
  EXPECT_TRUE(t->calls.contains("revert-size"));
  // The live step and its end together add a single text build.
  EXPECT_EQ(RenderOf(*text)->textBuilds, 2);

  // A graphic's vertex drag moves points, not the rectangle; the end puts the points back.
  auto graphic = Drawn(project, "graphic", {0, 0, 20, 10});
  ProbeBody* g = BodyOf(graphic.get());
  CElement caption(nullptr, &project, graphic.get());
  caption.SetDesignRect({1, 1, 9, 9});
  g->caption = &caption;
  // Mode 1 hands the deltas to the body's points. The answer is true because points moved, even
  // though the rectangle stays.
  EXPECT_TRUE(graphic->MoveResize(4, 4, 0, 0, false, 1));
  EXPECT_EQ(g->calls.last(), "move-points:4,4,0,0,1");
  EXPECT_EQ(graphic->GetRect(), (PanelRect{0, 0, 20, 10}));
  EXPECT_EQ(RenderOf(*graphic)->graphicBuilds, 1);
  // Opens a drag on the caption itself. Ending the graphic's drag must also bring the caption back
  // and close its drag.
  caption.MoveResize(1, 1, 1, 1, false, 0);
  EXPECT_TRUE(graphic->ApplyResize(false));
  EXPECT_TRUE(g->calls.contains("restore-points"));
  EXPECT_EQ(caption.GetRect(), (PanelRect{1, 1, 9, 9}));
  EXPECT_TRUE(caption.GetDragStartRect().IsNull());
  EXPECT_EQ(RenderOf(*graphic)->graphicBuilds, 2);
  // Placed directly, the moved points stay.
  caption.MoveResize(1, 1, 1, 1, false, 0);
  // The saved points are dropped instead of restored, and the caption's open drag is closed along
  // with the graphic's.
  EXPECT_TRUE(graphic->ResizeTo(2, 2, 0, 0, false, 3));
  EXPECT_TRUE(g->calls.contains("drop-points"));
  EXPECT_TRUE(graphic->GetDragStartRect().IsNull());
  EXPECT_TRUE(caption.GetDragStartRect().IsNull());
  // Mode 0 moves a graphic like any element.
  EXPECT_TRUE(graphic->MoveResize(1, 0, 1, 0, false, 0));
  EXPECT_EQ(graphic->GetRect(), (PanelRect{1, 0, 21, 10}));
  EXPECT_TRUE(graphic->ApplyResize(true));
  EXPECT_EQ(graphic->GetRect(), (PanelRect{0, 0, 20, 10}));
}

TEST(ElementGeometry, ScaleFactor) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  auto e = Drawn(project, "image", {0, 0, 200, 100});
  EXPECT_FLOAT_EQ(e->GetScaleFactor(), 2.0f);
  // The live rectangle is now 200 by 200, which would give 1. The factor stays at 200 / 100 from
  // the drag start.
  e->MoveResize(0, 0, 0, 100, false, 0);  // the drag start is the reference
  EXPECT_FLOAT_EQ(e->GetScaleFactor(), 2.0f);
  auto flat = Drawn(project, "image", {0, 0, 10, 0});
  EXPECT_EQ(flat->GetScaleFactor(), 0.0f);  // no usable proportion
  auto graphic = Drawn(project, "graphic", {0, 0, 200, 100});
  // A graphic answers 0 even with a usable 200 by 100 rectangle.
  EXPECT_EQ(graphic->GetScaleFactor(), 0.0f);
}
