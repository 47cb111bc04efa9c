#include "bodytest.h"
#include "common/fakeelementtimers.h"
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"

#include <algorithm>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using bodytest::Parse;

// A row: a group of `w` x `h`.
Json::Value Row(int n, int w, int h) {
  Json::Value v = Parse(R"({"type":"group","x":0,"y":0,"body":{"value":1,"elements":[]}})");
  v["name"] = "Row_" + std::to_string(n);
  v["width"] = w;
  v["height"] = h;
  return v;
}

// A list "L" at 0,0 `width` x 40 whose rows are `sizes` long along the axis of `type`.
std::unique_ptr<CElement> MakeList(RecordingProject& project, const std::vector<int>& sizes,
                                   const char* type = "hfield", int circle = 0, int value = 1, int width = 100) {
  const bool vertical = std::string(type) == "vfield";
  Json::Value body(Json::objectValue);
  body["value"] = value;
  body["type"] = type;
  body["circle"] = circle;
  for (size_t i = 0; i < sizes.size(); ++i)
    body["groups"].append(Row(static_cast<int>(i) + 1, vertical ? 100 : sizes[i], vertical ? sizes[i] : 40));
  Json::Value v = Parse(R"({"name":"L","type":"list","x":0,"y":0,"height":40})");
  v["width"] = width;
  v["body"] = body;
  auto e = std::make_unique<CElement>(nullptr, &project, nullptr);
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  e->Activate(1);
  return e;
}

CListElement* ListOf(CElement& e) { return dynamic_cast<CListElement*>(e.GetBody()); }

std::vector<int> Positions(CListElement& list) {
  std::vector<int> out;
  for (int i = 0; i < list.GetRowCount(); ++i) {
    const PanelPoint p = list.GetRowAt(i)->GetOriginOffset();
    out.push_back(list.GetAxis() == 1 ? p.y : p.x);
  }
  return out;
}

// "1" for a shown row, "0" for a hidden one.
std::string Shown(CListElement& list) {
  std::string out;
  for (int i = 0; i < list.GetRowCount(); ++i)
    out += list.GetRowAt(i)->GetRuntimeVisible() > 0 ? '1' : '0';
  return out;
}

}  // namespace

TEST(ListBody, LoadsSavesAndRefuses) {
  RecordingProject project;
  auto e = bodytest::Load(&project, "list", R"({"value":2,"type":"vfieldpm","groups":[
      {"name":"a","type":"group","body":{"value":1}},{"name":"b","type":"group","body":{"value":1}},
      {"name":"c","type":"group","body":{"value":1}}]})");
  CListElement* list = ListOf(*e);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetListType(), 10);
  EXPECT_EQ(list->GetAxis(), 1);
  EXPECT_TRUE(list->IsP() && list->IsM() && !list->IsFree() && !list->IsFix());
  EXPECT_EQ(list->GetFlags(), 2);
  EXPECT_EQ(list->GetValue(), 2);
  EXPECT_EQ(list->GetRuntimeValue(), 2);
  EXPECT_EQ(list->GetRowAt(-1)->GetName(), "c");
  EXPECT_EQ(list->GetRowAt(0)->GetParent(), e.get());

  // A string value fails and leaves the list as it was; a capitalised type is no type.
  EXPECT_FALSE(list->LoadJson(Parse(R"({"value":"2","type":"hfix"})"), 0, true));
  EXPECT_EQ(list->GetRowCount(), 3);
  EXPECT_TRUE(list->LoadJson(Parse(R"({"value":1,"type":"HFIX","array":" ","flags":4096})"), 0, true));
  EXPECT_EQ(list->GetListType(), 0);
  EXPECT_EQ(bodytest::Keys(bodytest::SavedBody(*e)),
            "circle=0 elements=[] expand=1 fieldwidth=320 flags=4096 offset=0 pos=0 select=0 type=\"hfield\" value=1 ");
  EXPECT_EQ(list->GetProperty("selection"), "0");

  EXPECT_TRUE(list->LoadJson(Parse(R"({"value":1,"array":"a b","link":"M\\u00C4.x","circle":true})"), 0, true));
  const Json::Value saved = bodytest::SavedBody(*e);
  EXPECT_EQ(saved["array"].asString(), "a b");
  EXPECT_EQ(saved["arrayType"].asInt(), 1);
  EXPECT_EQ(saved["link"].asString(), "M\\u00C4.x");
  EXPECT_EQ(saved["lkey"].asString(), "value");
  EXPECT_EQ(saved["circle"].asInt(), 1);
  EXPECT_EQ(list->GetProperty("selection"), "");
}

TEST(ListBody, RowLayoutAndLength) {
  RecordingProject project;
  auto e = MakeList(project, {100, 80, 120});
  CListElement* list = ListOf(*e);
  EXPECT_EQ(Positions(*list), (std::vector<int>{0, 100, 180}));
  EXPECT_EQ(list->GetRowLength(), 300);
  EXPECT_EQ(list->GetProperty("length"), "180");

  struct Case {
    const char* mask;
    std::vector<int> positions;
    int length;
    const char* lengthText;
  } cases[] = {
      {"1,0,1,", {0, 100, 100}, 220, "100"},  // a hidden row sits where the next visible one starts
      {"1,1,0,", {0, 100, 180}, 180, "100"},
      {"0,", {0, 0, 0}, 0, "0"},
      {"OFF", {0, 100, 180}, 300, "180"},
  };
  for (const Case& c : cases) {
    list->SetProperty("mask", c.mask, 0);
    EXPECT_EQ(Positions(*list), c.positions) << c.mask;
    EXPECT_EQ(list->GetRowLength(), c.length) << c.mask;
    EXPECT_EQ(list->GetProperty("length"), c.lengthText) << c.mask;
  }

  // The current row scrolls to the start; a hidden one hands over to the next visible row.
  list->SetProperty("value", "2", 0);
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{-100, 0}));
  EXPECT_EQ(list->GetRowAt(1)->GetOrigin(), (PanelPoint{-100, 0}));
  list->GetRowAt(1)->SetRuntimeVisible(0.0);
  list->LayoutRows();
  list->ApplyValue();
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{-100, 0}));  // row 3 now starts at 100

  // An offset moves the rows at the next placement only; a list of both axes ignores it.
  auto v = MakeList(project, {50, 50}, "vfield");
  CListElement* vertical = ListOf(*v);
  EXPECT_EQ(vertical->SetProperty("offset", "15", 0), 0);
  EXPECT_EQ(vertical->GetRowAt(0)->GetOrigin(), (PanelPoint{0, 0}));
  vertical->PlaceRows();
  EXPECT_EQ(vertical->GetRowAt(0)->GetOrigin(), (PanelPoint{0, 15}));
  EXPECT_EQ(vertical->GetRowAt(1)->GetOriginOffset(), (PanelPoint{0, 50}));
  EXPECT_EQ(vertical->SetProperty("type", "hvfield", 0), 1);
  EXPECT_EQ(Positions(*vertical), (std::vector<int>{0, 0}));
  EXPECT_EQ(vertical->GetRowAt(0)->GetOrigin(), (PanelPoint{0, 0}));
  EXPECT_EQ(vertical->GetProperty("length"), "");
}

TEST(ListBody, MaskAndListOverFiveRows) {
  struct Case {
    const char* name;
    const char* value;
    const char* shown;
  } cases[] = {
      {"mask", "OFF", "11111"},  {"mask", "0,", "00000"},  {"mask", "1,0,1,", "10100"},
      {"mask", "1,0,1", "10000"},  // the last number needs its comma
      {"mask", " 2,,x,1,", "10010"}, {"list", "2,4,", "01010"}, {"list", "9,1,", "11111"},
      {"list", "2", "11111"},       {"list", "2,4", "01000"},   {"list", "3,99,1,", "10100"},
  };
  for (const Case& c : cases) {
    RecordingProject project;
    auto e = MakeList(project, {10, 10, 10, 10, 10});
    CListElement* list = ListOf(*e);
    EXPECT_EQ(list->SetProperty(c.name, c.value, 0), 0) << c.value;
    EXPECT_EQ(Shown(*list), c.shown) << c.name << " " << c.value;
    EXPECT_EQ(list->GetProperty("numVisible"), QString::number(std::count(c.shown, c.shown + 5, '1'))) << c.value;
  }
}

TEST(ListBody, CurrentRowFollowsMasksAndValue) {
  RecordingProject project;
  auto e = MakeList(project, {100, 100, 100});
  CListElement* list = ListOf(*e);
  EXPECT_EQ(list->SetProperty("value", "2", 0), 1);
  EXPECT_EQ(list->SetProperty("value", "2", 0), 0);
  EXPECT_EQ(list->SetProperty("value", "0", 0), 0);
  EXPECT_EQ(list->SetProperty("value", "-1", 0), 0);
  list->SetProperty("mask", "1,0,1,", 0);  // hides the current row
  EXPECT_EQ(list->GetRuntimeValue(), 1);
  list->SetProperty("value", "3", 0);
  list->SetProperty("mask", "0,", 0);
  EXPECT_EQ(list->GetRuntimeValue(), 1);
  list->SetProperty("mask", "OFF", 0);

  // A value beyond the rows is kept but scrolls nothing; a mask then treats it as hidden.
  list->SetProperty("value", "2", 0);
  EXPECT_EQ(list->SetProperty("value", "9", 0), 1);
  EXPECT_EQ(list->GetProperty("value"), "9");
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{-100, 0}));
  list->SetProperty("mask", "0,1,1,", 0);
  EXPECT_EQ(list->GetRuntimeValue(), 2);
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{0, 0}));  // row 1 hidden: row 2 starts at 0

  // "moveValue": the last visible row at or before the distance becomes current.
  EXPECT_EQ(list->SetProperty("moveValue", "100", 0), 1);
  EXPECT_EQ(list->GetRuntimeValue(), 3);
  EXPECT_EQ(list->GetProperty("moveValue"), "100");
  EXPECT_EQ(list->SetProperty("moveValue", "150", 0), 0);  // beyond the last row's start

  // Without rows every name is refused; the reads still answer.
  auto empty = bodytest::Load(&project, "list", R"({"value":1})");
  EXPECT_EQ(ListOf(*empty)->SetProperty("mask", "OFF", 0), 0);
  EXPECT_EQ(ListOf(*empty)->GetProperty("total"), "0");
}

TEST(ListBody, RefreshTimerOnAttachedValue) {
  FakeElementTimers timers;
  RecordingProject project;
  project.timers = &timers;
  auto e = MakeList(project, {100, 100});
  CListElement* list = ListOf(*e);
  list->SetProperty("value", "2", 0);
  EXPECT_DOUBLE_EQ(timers.Period(e.get()), 0.1);
  EXPECT_TRUE(list->IsRefreshPending());
  EXPECT_EQ(project.redraws, 1);
  EXPECT_EQ(e->GetView(), &timers);
  // Before any touch the tick only stops the timer; the mark then stops the first glide tick.
  timers.TickAll();
  EXPECT_FALSE(timers.IsRunning(e.get()));
  EXPECT_TRUE(list->IsRefreshPending());
  e->TouchHitTest(500, 500, 0);
  timers.AddTouchTimer(e.get(), 0.2);
  timers.TickAll();
  EXPECT_FALSE(list->IsRefreshPending());
  EXPECT_FALSE(timers.IsRunning(e.get()));
}

TEST(ListBody, RemovedRowIsHiddenReleasedAndHandedOver) {
  RecordingProject project;
  auto e = MakeList(project, {100, 100, 100}, "hfield", 0, 3);
  CListElement* list = ListOf(*e);
  e->Activate(7);
  std::unique_ptr<CElement> row = list->RemoveRow(2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetName(), "Row_3");
  EXPECT_FALSE(row->IsActive());
  EXPECT_EQ(row->GetRenderObject(), nullptr);
  // The scene keeps the list's object and those of the rows still in the list, nothing more.
  int kept = 1;
  for (int i = 0; i < list->GetRowCount(); ++i)
    kept += list->GetRowAt(i)->GetRenderObject() ? 1 : 0;
  EXPECT_EQ(static_cast<int>(project.live.size()), kept);
  EXPECT_EQ(list->GetValue(), 2);
  EXPECT_EQ(list->GetRuntimeValue(), 2);
  EXPECT_EQ(list->RemoveRow(5), nullptr);
  row.reset();
  EXPECT_EQ(project.unknownDestroys, 0);

  // Down to no rows: the design value becomes 0, and a restore and a mask stay inside the rows.
  list->RemoveRow(0);
  list->RemoveRow(0);
  EXPECT_EQ(list->GetValue(), 0);
  std::unique_ptr<CElement> back = MakeList(project, {100});
  std::unique_ptr<CElement> taken = ListOf(*back)->RemoveRow(0);
  EXPECT_TRUE(list->InsertRow(taken, -1));
  EXPECT_EQ(taken, nullptr);
  EXPECT_TRUE(list->GetRowAt(0)->IsActive());
  list->RestoreRuntimeState();
  EXPECT_EQ(list->GetRuntimeValue(), 0);
  list->SetProperty("mask", "1,", 0);
  EXPECT_EQ(list->GetRuntimeValue(), 1);
  std::unique_ptr<CElement> none;
  EXPECT_FALSE(list->InsertRow(none, 0));
}

// Rows appended a few at a time while the layout is held stand where rows appended one at a
// time stand: scrolled to the current row, with no current row, and after an insert before the
// end (which lays out every row again).
TEST(ListBody, HeldAppendsLandWhereSingleAppendsDo) {
  struct Case {
    const char* name;
    int value;
    int insertAt;  // the last row of the second step goes here
  } cases[] = {{"scrolled", 2, -1}, {"no current row", 0, -1}, {"inserted before the end", 2, 1}};
  const std::vector<int> added{30, 70, 50, 90, 40};
  for (const Case& c : cases) {
    RecordingProject project;
    auto single = MakeList(project, {100, 80, 120}, "hfield", 0, c.value);
    auto held = MakeList(project, {100, 80, 120}, "hfield", 0, c.value);
    for (auto* e : {single.get(), held.get()}) {
      ListOf(*e)->GetRowAt(1)->SetRuntimeVisible(0.0);
      ListOf(*e)->LayoutRows();
      ListOf(*e)->ApplyValue();
    }
    auto donors = MakeList(project, added);
    auto donors2 = MakeList(project, added);
    auto append = [&](CListElement& list, CElement& from, int at) {
      std::unique_ptr<CElement> row = ListOf(from)->RemoveRow(0);
      ASSERT_TRUE(list.InsertRow(row, at));
    };
    for (size_t i = 0; i < added.size(); ++i)
      append(*ListOf(*single), *donors, i == 3 ? c.insertAt : -1);
    CListElement& list = *ListOf(*held);
    for (const std::vector<int>& step : {std::vector<int>{-1, -1}, std::vector<int>{-1, c.insertAt}, {-1}}) {
      list.HoldRowLayout();
      for (int at : step)
        append(list, *donors2, at);
      list.ReleaseRowLayout();
    }
    CListElement& want = *ListOf(*single);
    ASSERT_EQ(list.GetRowCount(), want.GetRowCount()) << c.name;
    for (int i = 0; i < want.GetRowCount(); ++i) {
      EXPECT_EQ(list.GetRowAt(i)->GetOriginOffset(), want.GetRowAt(i)->GetOriginOffset()) << c.name << " " << i;
      EXPECT_EQ(list.GetRowAt(i)->GetRenderObject() != nullptr, want.GetRowAt(i)->GetRenderObject() != nullptr)
          << c.name << " " << i;
      if (list.GetRowAt(i)->GetRenderObject()) {  // a row far from the view is placed when it comes near
        EXPECT_EQ(list.GetRowAt(i)->GetOrigin(), want.GetRowAt(i)->GetOrigin()) << c.name << " " << i;
        EXPECT_EQ(list.GetRowAt(i)->GetClipRect(), want.GetRowAt(i)->GetClipRect()) << c.name << " " << i;
      }
    }
    EXPECT_EQ(list.GetRowsOrigin(), want.GetRowsOrigin()) << c.name;
    EXPECT_EQ(list.GetClipRect(), want.GetClipRect()) << c.name;
    EXPECT_EQ(list.GetRowLength(), want.GetRowLength()) << c.name;
    EXPECT_EQ(list.GetScrollPosition(), want.GetScrollPosition()) << c.name;
  }
}

TEST(ListBody, CloneCopyAndSubElementProperty) {
  RecordingProject project;
  auto e = bodytest::Load(&project, "list", R"({"value":2,"link":"M","lkey":"count","elements":[
      {"name":"F","type":"text","body":{"value":"x"}}],"groups":[
      {"name":"A","type":"group","body":{"value":1,"elements":[{"name":"T","type":"text","body":{"value":"a"}}]}},
      {"name":"B","type":"group","body":{"value":1,"elements":[{"name":"T","type":"text","body":{"value":"b"}}]}}]})");
  CListElement* list = ListOf(*e);
  EXPECT_EQ(list->GetFixedCount(), 1);

  std::unique_ptr<CElement> clone = e->Clone();
  CListElement* cloned = ListOf(*clone);
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetFixedCount(), 0);
  EXPECT_EQ(cloned->GetRowCount(), 2);
  EXPECT_EQ(cloned->GetRowAt(1)->GetParent(), clone.get());
  EXPECT_EQ(cloned->GetLinkKey(), "value");
  EXPECT_EQ(cloned->GetLink(), "M");

  // Row 2 only, though row 1 has a part of the same name.
  EXPECT_TRUE(list->SetSubElementProperty(0, "T", "value", "z", 2));
  EXPECT_EQ(list->GetRowAt(0)->FindChild("T")->GetProperty("value"), "a");
  EXPECT_EQ(list->GetRowAt(1)->FindChild("T")->GetProperty("value"), "z");
  EXPECT_FALSE(list->SetSubElementProperty(0, "none", "value", "z", 0));

  // A copy from a shorter list touches only the rows both have.
  auto shorter = MakeList(project, {100}, "vfield", 1, 1);
  EXPECT_TRUE(e->CopyAllFrom(shorter.get()));
  EXPECT_EQ(list->GetRowCount(), 2);
  EXPECT_EQ(list->GetRowAt(0)->GetName(), "Row_1");
  EXPECT_EQ(list->GetRowAt(1)->GetName(), "B");
  EXPECT_EQ(list->GetListType(), 1);
  EXPECT_EQ(list->GetCircle(), 1);
  EXPECT_EQ(list->GetRuntimeValue(), 1);  // the design values differed
  EXPECT_FALSE(ListOf(*shorter)->CopyFrom(*list->GetRowAt(0)));
}

TEST(ListBody, GlideLandsOnTheNextRow) {
  struct Case {
    const char* type;
    int rowSize;
    int drag;   // distance from the anchor at the release
    bool back;  // the last step went backwards
    std::vector<int> ticks;
    int row;
  } cases[] = {
      {"hfield", 100, 130, false, {200}, 3},
      {"vfield", 200, 30, false, {80, 130, 200}, 2},
      {"hfield", 100, 40, true, {0}, 1},  // glides back to the current row's start
  };
  for (const Case& c : cases) {
    FakeElementTimers timers;
    RecordingProject project;
    auto e = MakeList(project, {c.rowSize, c.rowSize, c.rowSize}, c.type);
    CListElement* list = ListOf(*e);
    const bool vertical = list->GetAxis() == 1;
    auto at = [&](int along) { return vertical ? PanelPoint{50, along} : PanelPoint{along, 20}; };
    const int start = vertical ? 30 : 90, anchor = start - 11;
    ASSERT_FALSE(e->TouchHitTest(at(start).x, at(start).y, 0));  // a list records the touch, never takes it
    EXPECT_TRUE(e->OnTouchMove(false, at(anchor).x, at(anchor).y, &timers, 0));
    if (c.back)
      e->OnTouchMove(false, at(anchor - c.drag - 20).x, at(anchor - c.drag - 20).y, &timers, 0);
    const PanelPoint p = at(anchor - c.drag);
    e->OnTouchMove(false, p.x, p.y, &timers, 0);
    e->OnTouchUp(p.x, p.y, 0);
    ASSERT_DOUBLE_EQ(timers.Period(e.get()), 0.2) << c.type << " " << c.drag;
    std::vector<int> seen;
    while (timers.Tick(e.get()) && seen.size() < 10)
      seen.push_back(-(vertical ? list->GetScrollPosition().y : list->GetScrollPosition().x));
    EXPECT_EQ(seen, c.ticks) << c.type << " " << c.drag;
    EXPECT_EQ(list->GetRuntimeValue(), c.row) << c.type;
    EXPECT_FALSE(e->IsScrolling());
  }
}

TEST(ListBody, ScrollingStartsPastTenPixelsOnScrollableTypes) {
  struct Case {
    const char* type;
    int dx, dy;
    bool scrolls;
  } cases[] = {
      {"hfield", 10, 0, false}, {"hfield", -11, 0, true},  {"hfield", 0, 50, false}, {"vfield", 0, 11, true},
      {"vfield", 30, 0, false}, {"hfix", 50, 0, false},    {"hvfield", 50, 50, false}, {"hfreefield", 11, 0, true},
  };
  for (const Case& c : cases) {
    RecordingProject project;
    auto e = MakeList(project, {100, 100}, c.type);
    e->TouchHitTest(50, 20, 0);
    EXPECT_EQ(e->OnTouchMove(false, 50 + c.dx, 20 + c.dy, nullptr, 0), c.scrolls) << c.type << c.dx << c.dy;
    EXPECT_EQ(e->IsScrolling(), c.scrolls) << c.type;
    EXPECT_EQ(e->IsTouchActive(0, 0, 0), c.scrolls) << c.type;
  }
}

TEST(ListBody, DragStaysInsideOrWrapsRound) {
  RecordingProject project;
  auto e = MakeList(project, {100, 100, 100});
  CListElement* list = ListOf(*e);
  e->TouchHitTest(90, 20, 0);
  e->OnTouchMove(false, 79, 20, nullptr, 0);
  e->OnTouchMove(false, 79 - 500, 20, nullptr, 0);  // far past the end
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{-200, 0}));
  EXPECT_EQ(list->GetRuntimeValue(), 3);
  e->OnTouchMove(false, 79 + 500, 20, nullptr, 0);  // far before the start
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{0, 0}));
  EXPECT_EQ(list->GetRuntimeValue(), 1);
  // A cancel scrolls straight back to the current row.
  e->OnTouchMove(false, 79 + 500 - 150, 20, nullptr, 0);
  EXPECT_EQ(list->GetRuntimeValue(), 2);
  EXPECT_FALSE(e->OnTouchCancel());
  EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{-100, 0}));
  EXPECT_FALSE(e->IsScrolling());

  // With circle the drag past the last row goes on with the first.
  auto c = MakeList(project, {100, 100, 100}, "hfield", 1);
  CListElement* circle = ListOf(*c);
  c->TouchHitTest(90, 20, 0);
  c->OnTouchMove(false, 79, 20, nullptr, 0);
  c->OnTouchMove(false, 79 - 250, 20, nullptr, 0);
  EXPECT_EQ(circle->GetRuntimeValue(), 3);
  c->OnTouchMove(false, 79 - 320, 20, nullptr, 0);
  EXPECT_EQ(circle->GetRuntimeValue(), 1);
  EXPECT_EQ(circle->GetScrollPosition(), (PanelPoint{-20, 0}));
  // Rows 1 and 2 are on screen; row 3 lies past the end and comes round before row 1.
  EXPECT_EQ(circle->GetRowAt(0)->GetOrigin(), (PanelPoint{-20, 0}));
  EXPECT_EQ(circle->GetRowAt(2)->GetOrigin(), (PanelPoint{-320, 0}));

  // A list without rows drags, releases and ticks without reading past its rows.
  auto empty = bodytest::Load(&project, "list", R"({"value":1})");
  empty->TouchHitTest(50, 20, 0);
  empty->OnTouchMove(false, 30, 20, nullptr, 0);
  empty->OnTouchMove(false, 10, 20, nullptr, 0);
  EXPECT_FALSE(ListOf(*empty)->OnTouchUp({0, 20}));
  EXPECT_FALSE(ListOf(*empty)->OnTouchTimer());
}

// A list built for display gives render objects to the rows in view and a view's length either
// side only; scrolling makes the rows it nears and lets go of those it leaves, and each made row
// shows with the list. A list that wraps round or scrolls on both axes keeps every row's.
TEST(ListBody, OnlyRowsInViewAndAViewEitherSideHaveRenderObjects) {
  // Rows of 20 in a list 40 long: the view holds two rows, the margin two more either side.
  const std::vector<int> sizes(50, 20);
  auto made = [](CListElement& list) {
    std::string out;
    for (int i = 0; i < list.GetRowCount(); ++i)
      out += list.GetRowAt(i)->GetRenderObject() ? '1' : '0';
    return out;
  };
  auto ones = [](int from, int to) {  // rows from..to (1-based) made, of 50
    std::string out(50, '0');
    for (int i = from; i <= to; ++i)
      out[static_cast<size_t>(i - 1)] = '1';
    return out;
  };
  RecordingProject project;
  auto e = MakeList(project, sizes, "vfield");
  CListElement* list = ListOf(*e);
  EXPECT_EQ(made(*list), ones(1, 4));
  EXPECT_EQ(static_cast<int>(project.live.size()), 1 + 4);

  const struct {
    const char* value;
    int first, last;
  } steps[] = {{"25", 23, 28}, {"49", 47, 50}, {"2", 1, 5}, {"50", 48, 50}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    EXPECT_EQ(list->SetProperty("value", step.value, 0), 1);
    EXPECT_EQ(made(*list), ones(step.first, step.last));
    EXPECT_EQ(static_cast<int>(project.live.size()), 1 + step.last - step.first + 1) << "rows let go";
    for (int i = step.first; i <= step.last; ++i)
      EXPECT_TRUE(list->GetRowAt(i - 1)->IsActive()) << i;
  }
  EXPECT_EQ(project.unknownDestroys, 0);

  // Hidden, the rows made keep their objects; released, none has any; built again, the rows in
  // view come back.
  e->Deactivate();
  EXPECT_FALSE(list->GetRowAt(48)->IsActive());
  e->ReleaseRenderObjects();
  EXPECT_EQ(made(*list), std::string(50, '0'));
  EXPECT_TRUE(project.live.empty());
  e->CreateRenderObjects();
  e->UpdateGeometry();
  e->Activate(1);
  EXPECT_EQ(made(*list), ones(48, 50));
  EXPECT_TRUE(list->GetRowAt(49)->IsActive());

  // A row inserted among the made ones is made at once; one inserted far away is not.
  std::unique_ptr<CElement> near = ListOf(*MakeList(project, {20}, "vfield"))->RemoveRow(0);
  std::unique_ptr<CElement> far = ListOf(*MakeList(project, {20}, "vfield"))->RemoveRow(0);
  ASSERT_TRUE(list->InsertRow(near, 48));
  ASSERT_TRUE(list->InsertRow(far, 0));
  EXPECT_EQ(list->GetRowAt(0)->GetRenderObject(), nullptr);
  EXPECT_NE(list->GetRowAt(49)->GetRenderObject(), nullptr);

  for (const auto& [type, circle] : {std::pair{"vfield", 1}, std::pair{"hvfield", 0}}) {
    SCOPED_TRACE(type);
    RecordingProject all;
    auto every = MakeList(all, sizes, type, circle);
    EXPECT_EQ(made(*ListOf(*every)), std::string(50, '1'));
  }
}

namespace {

// The rows a list keeping every row's render objects would draw, which this list leaves
// without objects (or with objects placed elsewhere or not shown): "3 7 " for rows 3 and 7.
std::string UnmadeInView(CListElement& list, RecordingProject& project) {
  std::string out;
  for (int i = 0; i < list.GetRowCount(); ++i) {
    CElement* row = list.GetRowAt(i);
    const PanelRect drawn =
        row->GetDisplayRect().Offset(list.GetRowsOrigin()).Intersect(list.GetClipRect()).Intersect(kFullClipRect);
    if (row->GetRuntimeVisible() <= 0 || drawn.IsEmpty())
      continue;
    const FakeRenderObject* o = project.Find(row);
    if (!o || !(o->GetVisibleRect() == drawn) || !o->IsShown())
      out += std::to_string(i + 1) + " ";
  }
  return out;
}

}  // namespace

// A drag step moves only the rows near the view: at 128 and at 2048 rows as many rows are
// placed, every one of them made before or after the step, and the rows far away are left untouched
// until they come near (a step that placed every row grew with the list).
TEST(ListBody, AScrollStepPlacesOnlyTheRowsNearTheView) {
  std::vector<int> placedAt;
  for (int count : {128, 2048}) {
    SCOPED_TRACE(count);
    RecordingProject project;
    auto e = MakeList(project, std::vector<int>(static_cast<size_t>(count), 20), "vfield");
    CListElement* list = ListOf(*e);
    list->SetProperty("value", QString::number(count / 2), 0);
    list->OnTouchMove({50, 200});  // anchors the drag
    int placed = 0;
    for (int step = 1; step <= 6; ++step) {
      int far = 0;
      std::vector<PanelPoint> before;
      for (int i = 0; i < count; ++i)
        before.push_back(list->GetRowAt(i)->GetOrigin());
      const int madeFirst = list->GetFirstMadeRow(), madeEnd = list->GetMadeRowsEnd();
      list->OnTouchMove({50, 200 - 15 * step});
      for (int i = 0; i < count; ++i) {
        if (list->GetRowAt(i)->GetOrigin() == before[static_cast<size_t>(i)])
          continue;
        ++placed;
        const bool near = (i >= madeFirst && i < madeEnd) || (i >= list->GetFirstMadeRow() && i < list->GetMadeRowsEnd());
        far += near ? 0 : 1;
      }
      EXPECT_EQ(far, 0) << "rows far from the view placed by step " << step;
      ASSERT_EQ(UnmadeInView(*list, project), "") << "step " << step;
    }
    EXPECT_EQ(list->GetScrollPosition(), (PanelPoint{0, -(count / 2 - 1) * 20 - 90}));
    placedAt.push_back(placed);
  }
  EXPECT_GT(placedAt[0], 0);
  EXPECT_EQ(placedAt[0], placedAt[1]);
}

// Seeded runs of what a running panel and the user do to a list (the current row, within and
// beyond the rows; a row's "visible", width and place; masks; "moveValue"; drags with their
// glide; rows inserted and taken out): after every step each row a list keeping every row's
// objects would draw has its objects, where the row is, shown.
TEST(ListBody, RowsInViewAlwaysHaveTheirObjects) {
  for (const char* type : {"hfield", "vfield"}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(type) + " seed " + std::to_string(seed));
      std::mt19937 random(seed);
      auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
      std::vector<int> sizes;
      for (int i = 0; i < 40; ++i)
        sizes.push_back(pick(8, 45));
      RecordingProject project;
      auto e = MakeList(project, sizes, type);
      CListElement* list = ListOf(*e);
      const bool vertical = list->GetAxis() == 1;
      auto n = [](int v) { return QString::number(v); };
      for (int step = 0; step < 300; ++step) {
        const int count = list->GetRowCount();
        CElement* row = count > 0 ? list->GetRowAt(pick(0, count - 1)) : nullptr;
        std::string what;
        switch (pick(0, 8)) {
        case 0:
          what = "value";
          list->SetProperty("value", n(pick(0, count + 3)), 0);
          break;
        case 1:
        case 2:
          what = "visible";
          if (row)
            row->SetProperty("visible", n(pick(0, 3) ? 0 : 1), 0);
          break;
        case 3:
          what = "size";
          if (row)
            row->SetProperty(vertical ? "height" : "width", n(pick(1, 400)), 0);
          break;
        case 4:
          what = "place";
          if (row)
            row->SetProperty(vertical ? "y" : "x", n(pick(-300, 300)), 0);
          break;
        case 5: {
          what = "mask";
          QString mask;
          for (int i = 0; i < count; ++i)
            mask += pick(0, 2) ? "1," : "0,";
          list->SetProperty("mask", pick(0, 5) ? mask : QStringLiteral("OFF"), 0);
          break;
        }
        case 6:
          what = "moveValue";
          list->SetProperty("moveValue", n(pick(0, 1200)), 0);
          break;
        case 7: {
          what = "drag";
          const int from = pick(0, 100);
          auto at = [&](int v) { return vertical ? PanelPoint{50, v} : PanelPoint{v, 20}; };
          list->OnTouchMove(at(from));
          int to = from;
          for (int m = pick(1, 6); m > 0; --m)
            list->OnTouchMove(at(to += pick(-120, 120)));
          if (list->OnTouchUp(at(to)))
            for (int tick = 0; tick < 500 && list->OnTouchTimer(); ++tick) {
            }
          break;
        }
        default:
          what = "rows";
          if (pick(0, 1) && count > 1) {
            list->RemoveRow(pick(0, count - 1));
          } else {
            std::unique_ptr<CElement> added = ListOf(*MakeList(project, {pick(8, 45)}, type))->RemoveRow(0);
            list->InsertRow(added, pick(-1, count));
          }
          break;
        }
        ASSERT_EQ(UnmadeInView(*list, project), "") << "after step " << step << ", " << what;
      }
      EXPECT_EQ(project.unknownDestroys, 0);
    }
  }
}

// A horizontal list with a 27 px view, dragged until row 4 starts the view; row 4's width is
// then written 0 and the rows laid out again. In the designer (the write is the design's) row 5
// moves up into the view and shows there at once, not at the next scroll; on a running panel
// the rows keep their design lengths (row 4 is drawn empty, row 5 stays after its slot). Either
// way the made rows stand where a list keeping every row's objects draws them.
TEST(ListBody, ARowWrittenEmptyAndLaidOutAgainShowsTheRowsAfterItWhereTheyStand) {
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "running panel" : "designer");
    RecordingProject project;
    project.attached = attached;
    auto e = MakeList(project, std::vector<int>(10, 35), "hfield", 0, 1, 27);
    CListElement* list = ListOf(*e);
    ASSERT_EQ(list->GetClipRect().Width(), 27);
    list->OnTouchMove({100, 20});  // anchors the drag
    list->OnTouchMove({100 - 3 * 35, 20});
    ASSERT_EQ(list->GetRuntimeValue(), 4);
    ASSERT_EQ(list->GetScrollPosition().x, -3 * 35);
    ASSERT_EQ(list->GetRowAt(3)->SetProperty("width", "0", 0), 1);
    EXPECT_EQ(UnmadeInView(*list, project), "");
    list->RelayoutRows();
    EXPECT_EQ(UnmadeInView(*list, project), "");
    // Where each made row stands, along the axis from the view's start (the view is 0..27).
    std::string made;
    for (int i = list->GetFirstMadeRow(); i < list->GetMadeRowsEnd(); ++i) {
      const PanelRect r = list->GetRowAt(i)->GetDisplayRect().Offset(list->GetRowsOrigin());
      made += std::to_string(i + 1) + ": " + std::to_string(r.left) + ".." + std::to_string(r.right) + " ";
    }
    EXPECT_EQ(made, attached ? "3: -35..0 4: 0..0 5: 35..70 " : "3: -35..0 4: 0..0 5: 0..35 6: 35..70 ");
    const FakeRenderObject* fifth = project.Find(list->GetRowAt(4));
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->GetVisibleRect(), (attached ? PanelRect{} : PanelRect{0, 0, 27, 40}));
  }
}
