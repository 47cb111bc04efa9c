#include "project/projectload.h"
#include "common/fakehost.h"
#include "common/panelfixture.h"
#include "common/quietcanvashost.h"
#include "common/steppedturnclock.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "project/deviceproject.h"
#include "project/esscene.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// The small panel with a portrait screen too, pages nested three deep, and entries a load must
// still take: a page without a name, an element that is no object, an empty page list.
Json::Value Nested() {
  Json::Value root = panelfixture::ProjectRoot();
  Json::Value& landscape = root["landscapeView"];
  Json::Value& main = landscape["mainPages"][0];
  Json::Value third = main;
  third["name"] = "Third";
  third["pages"] = Json::Value(Json::arrayValue);
  Json::Value second = main;
  second["name"] = "Second";
  second["pages"] = Json::Value(Json::arrayValue);
  second["pages"].append(third);
  main["pages"].append(second);
  main["pages"].append(Json::Value(Json::objectValue));  // no name: a default page
  main["elements"].append(Json::Value(7));                // no object: a default element
  Json::Value empty = main;
  empty["name"] = "Empty";
  empty.removeMember("pages");
  landscape["mainPages"].append(empty);
  root["portraitView"] = landscape;
  root["portraitView"]["name"] = "Portrait";
  root["portraitView"]["mainPages"][0]["name"] = "Tall_Page";
  return root;
}

// An image element of 8 x 8 at (x, y); its picture is a name no file has, asked all the same.
Json::Value Leaf(const std::string& name, int x, int y) {
  Json::Value e;
  e["name"] = name;
  e["type"] = "image";
  e["x"] = x;
  e["y"] = y;
  e["width"] = 8;
  e["height"] = 8;
  e["depth"] = 2;
  e["body"]["value"] = name + ".png";
  return e;
}

// A group at (x, y) of the children given (no "elements" key for a null `children`).
Json::Value Group(const std::string& name, int x, int y, const Json::Value& children) {
  Json::Value e = Leaf(name, x, y);
  e["type"] = "group";
  e["width"] = 400;
  e["height"] = 300;
  e["body"] = Json::Value(Json::objectValue);
  e["body"]["value"] = 1;
  if (!children.isNull())
    e["body"]["elements"] = children;
  return e;
}

Json::Value Array(std::initializer_list<Json::Value> items) {
  Json::Value a(Json::arrayValue);
  for (const Json::Value& item : items)
    a.append(item);
  return a;
}

Json::Value& MainElements(Json::Value& root) { return root["landscapeView"]["mainPages"][0]["elements"]; }

// The small panel's list (rows of a button and a text each).
Json::Value SmallList(const Json::Value& root) {
  for (const Json::Value& e : root["landscapeView"]["mainPages"][0]["elements"])
    if (e.isObject() && e["type"] == "list")
      return e;
  return Json::Value();
}

// Groups three deep, a list among them, last on the main page.
Json::Value NestedGroups() {
  Json::Value root = Nested();
  Json::Value list = SmallList(root);
  list["name"] = "InnerList";
  Json::Value inner = Group("Inner", 20, 10, Array({Leaf("I1", 0, 0), Leaf("I2", 10, 0)}));
  Json::Value middle = Group("Middle", 30, 40, Array({Leaf("M1", 0, 0), inner, list, Leaf("M2", 5, 5)}));
  MainElements(root).append(Group("Outer", 100, 50, Array({Leaf("O1", 1, 1), middle, Leaf("O2", 2, 2)})));
  return root;
}

// Each element's place as its load leaves it (rectangles, clip, origin, depth, render object), its
// children's after it.
void Places(CElement* e, std::string& out) {
  const auto rect = [&](const PanelRect& r) {
    out += ' ' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ',' +
           std::to_string(r.bottom);
  };
  out += e->GetName().toStdString();
  rect(e->GetDisplayRect());
  rect(e->GetClipRect());
  out += ' ' + std::to_string(e->GetOrigin().x) + ',' + std::to_string(e->GetOrigin().y) + ' ' +
         std::to_string(e->GetRuntimeDepth());
  if (IRenderObject* object = e->GetRenderObject())
    rect(object->GetVisibleRect());
  out += '\n';
  for (int i = 0; CElement* child = e->GetChild(i); ++i)
    Places(child, out);
}

void Places(CPage* page, std::string& out) {
  for (int i = 0; i < page->ElementCount(); ++i)
    Places(page->GetElement(i), out);
  for (int i = 0; i < page->SubPageCount(); ++i)
    Places(page->GetSubPage(i), out);
}

struct Loaded {
  std::string json;
  std::string places;
  int objects = 0;  // the scene's render objects
  int portraitActive = -1;
};

Loaded StateOf(CDeviceProject& p) {
  Loaded out;
  Json::Value saved;
  p.SaveJson(saved, 0);
  out.json = saved.toStyledString();
  for (CScreen* screen : {p.GetPortraitScreen(), p.GetLandscapeScreen()})
    for (int i = 0; screen && i < screen->PageCount(); ++i)
      Places(screen->GetPage(i), out.places);
  out.objects = p.Scene().ObjectCount();
  out.portraitActive = p.GetPortraitActive();
  return out;
}

// Loaded a step at a time, the project is what the whole load makes of the same JSON, for every
// shape of tree; each step loads one element (a group's child, a list's row, a part each, and a
// step for the element's end after its last child) or one page's own keys.
TEST(ProjectLoad, StepByStepMakesWhatTheWholeLoadMakes) {
  Json::Value landscapeOnly = Nested();
  landscapeOnly.removeMember("portraitView");
  Json::Value portraitOnly = Nested();
  portraitOnly.removeMember("landscapeView");
  Json::Value unnamedScreen = Nested();
  unnamedScreen["portraitView"].removeMember("name");
  Json::Value manyRows = Nested();
  {
    // Rows past the list's view let their render objects go at its end; the value scrolls to row 40.
    Json::Value list = SmallList(manyRows);
    Json::Value& rows = list["body"]["groups"];
    for (int i = static_cast<int>(rows.size()); i < 120; ++i) {
      Json::Value row = rows[i % 3];
      row["name"] = "Row_" + std::to_string(i + 1);
      rows.append(row);
    }
    list["body"]["value"] = 40;
    list["body"]["elements"] = Array({Leaf("Fixed", 0, 0)});
    list["name"] = "LongList";
    MainElements(manyRows).append(list);
  }
  Json::Value empties = Nested();
  {
    Json::Value list = SmallList(empties);
    Json::Value noRows = list, noValue = list;
    noRows["body"]["groups"] = Json::Value(Json::arrayValue);
    noValue["body"].removeMember("value");  // refused: its rows are not read
    Json::Value& elements = MainElements(empties);
    elements.append(Group("NoElements", 0, 0, Json::Value()));
    elements.append(Group("Empty", 0, 0, Json::Value(Json::arrayValue)));
    elements.append(Group("EmptyInside", 0, 0, Array({Group("Empty2", 0, 0, Json::Value(Json::arrayValue))})));
    elements.append(noRows);
    elements.append(noValue);
    elements.append(Leaf("After", 0, 0));
  }
  Json::Value inSubPage = Nested();
  {
    // The main page's second sub-page's first: "Third".
    Json::Value& third = inSubPage["landscapeView"]["mainPages"][0]["pages"][0]["pages"][0];
    third["elements"].append(Group("Sub", 10, 10, Array({Leaf("S1", 0, 0), Group("SubInner", 5, 5, Array({Leaf("S2", 1, 1)}))})));
    third["elements"].append(Leaf("SubAfter", 3, 3));
  }
  Json::Value groupParts = Nested();
  {
    // A button's part and a graphic's caption may be groups too.
    Json::Value button, graphic;
    for (const Json::Value& e : MainElements(groupParts)) {
      if (e.isObject() && e["type"] == "button")
        button = e;
      if (e.isObject() && e["type"] == "graphic")
        graphic = e;
    }
    button["name"] = "GroupPartButton";
    button["body"]["imageDown"] = Group("DownGroup", 0, 0, Array({Leaf("D1", 0, 0), Leaf("D2", 2, 2)}));
    graphic["name"] = "GroupCaption";
    graphic["body"]["c_type"] = "top";
    graphic["body"]["caption"] = Group("CaptionGroup", 0, 0, Array({Leaf("C1", 0, 0)}));
    MainElements(groupParts).append(button);
    MainElements(groupParts).append(graphic);
  }
  const struct {
    const char* shape;
    Json::Value root;
  } cases[] = {
      {"both screens, nested pages", Nested()},
      {"landscape only", landscapeOnly},
      {"portrait only", portraitOnly},
      {"a screen without a name", unnamedScreen},
      {"no screens", [] {
         Json::Value r = Nested();
         r.removeMember("portraitView");
         r.removeMember("landscapeView");
         return r;
       }()},
      {"nested groups last on a page", NestedGroups()},
      {"a list of many rows", manyRows},
      {"empty groups and lists", empties},
      {"a group in a sub-page", inSubPage},
      {"groups as a button's part and a graphic's caption", groupParts},
  };
  FakeDeviceHost deviceHost;
  CSDevice device;
  device.SetOwner(&deviceHost);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    QuietCanvasHost wholeHost, stepHost;
    CDeviceProject whole(&device, &wholeHost);
    ASSERT_TRUE(whole.LoadJson(c.root, 0, false));
    CDeviceProject stepped(&device, &stepHost);
    int steps = 0, elements = 0, objects = 0, mostObjects = 0;
    {
      CProjectLoad load(stepped, std::make_shared<const Json::Value>(c.root), false);
      ASSERT_TRUE(load.Begin());
      while (load.Continue([] { return true; })) {
        ++steps;
        EXPECT_LE(load.ElementsLoaded() - elements, 1) << "one element a step at most";
        elements = load.ElementsLoaded();
        mostObjects = std::max(mostObjects, stepped.Scene().ObjectCount() - objects);
        objects = stepped.Scene().ObjectCount();
      }
      EXPECT_TRUE(load.Done());
    }
    EXPECT_LE(mostObjects, 1) << "an element's render object a step, its children's in steps of their own";
    const Loaded a = StateOf(whole), b = StateOf(stepped);
    EXPECT_EQ(a.json, b.json);
    EXPECT_EQ(a.places, b.places);
    EXPECT_EQ(a.objects, b.objects);
    EXPECT_EQ(a.portraitActive, b.portraitActive);
    EXPECT_EQ(wholeHost.cache.Count(), stepHost.cache.Count());
    if (std::string(c.shape) == "both screens, nested pages")
      EXPECT_GT(steps, 20) << "the elements loaded over many steps";
  }
}

// A root the whole load refuses is refused at the load's start, the project as it was; a load
// let go of before its end leaves a project that can be let go of too.
TEST(ProjectLoad, ARefusedRootChangesNothingAndALoadLeftHalfWayEndsCleanly) {
  FakeDeviceHost deviceHost;
  CSDevice device;
  device.SetOwner(&deviceHost);
  QuietCanvasHost host;
  CDeviceProject project(&device, &host);
  ASSERT_TRUE(project.LoadJson(Nested(), 0, false));
  const Loaded before = StateOf(project);
  Json::Value noName = Nested();
  noName.removeMember("deviceName");
  for (const Json::Value& refused : {Json::Value(3), noName}) {
    CProjectLoad load(project, refused, false);
    EXPECT_FALSE(load.Begin());
    EXPECT_FALSE(load.Continue([] { return false; }));
    EXPECT_EQ(StateOf(project).json, before.json);
  }
  const Json::Value again = Nested();
  {
    CProjectLoad load(project, again, false);
    ASSERT_TRUE(load.Begin());
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(load.Continue([] { return true; }));
    EXPECT_GT(project.Scene().ObjectCount(), 0);
  }
  // The pages it had under way went with it, their render objects too.
  EXPECT_EQ(project.Scene().ObjectCount(), 0);
  project.Clear();
  EXPECT_EQ(project.Scene().ObjectCount(), 0);
}

// One group of 20,000 children loads a turn's share at a time: a turn whose share is spent still
// takes kStepsAtLeast steps, and no more, however many children the group has; its end comes after
// its last child, and the page has what the whole load gives.
TEST(ProjectLoad, AGroupOfManyChildrenLoadsATurnsStepsAtATime) {
  constexpr int kChildren = 20000;
  Json::Value root = panelfixture::ProjectRoot();
  root.removeMember("portraitView");
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  page["pages"] = Json::Value(Json::arrayValue);
  Json::Value children(Json::arrayValue);
  for (int i = 0; i < kChildren; ++i)
    children.append(Leaf("C" + std::to_string(i), i % 125 * 8, i / 125 % 90 * 8));
  page["elements"] = Array({Group("Many", 0, 0, children)});
  FakeDeviceHost deviceHost;
  CSDevice device;
  device.SetOwner(&deviceHost);
  QuietCanvasHost host;
  CDeviceProject project(&device, &host);
  SteppedTurnClock clock;
  clock.SpendTurnShare();  // the turn is spent from the start, and the clock never moves again
  CProjectLoad load(project, root, false);
  ASSERT_TRUE(load.Begin());
  int turns = 0, most = 0;
  for (bool more = true; more; ++turns) {
    const int before = project.Scene().ObjectCount();
    more = load.ContinueInTurn(qxms::kTurnShareMs);
    most = std::max(most, project.Scene().ObjectCount() - before);
  }
  EXPECT_LE(most, CProjectLoad::kStepsAtLeast);
  EXPECT_GE(turns, kChildren / CProjectLoad::kStepsAtLeast);
  CPage* loaded = project.GetLandscapeScreen()->GetPage(0);
  ASSERT_EQ(loaded->ElementCount(), 1);
  CElement* group = loaded->GetElement(0);
  ASSERT_NE(group->GetChild(kChildren - 1), nullptr);
  EXPECT_EQ(group->GetChild(kChildren), nullptr);
  EXPECT_NE(group->GetRenderObject(), nullptr) << "the group's end came";
  EXPECT_EQ(project.Scene().ObjectCount(), kChildren + 1);
  EXPECT_EQ(host.cache.Count(), kChildren);
}

// A load left inside groups at any step lets go of the elements under way, the innermost first,
// their render objects and pictures with them; the project loads whole again after it.
TEST(ProjectLoad, ALoadLeftInsideAGroupEndsCleanly) {
  Json::Value root = NestedGroups();
  root.removeMember("portraitView");
  // Only the groups' page: none is whole before the load is left.
  Json::Value& pages = root["landscapeView"]["mainPages"];
  Json::Value& main = pages[0];
  main["pages"] = Json::Value(Json::arrayValue);
  Json::Value outer = main["elements"][main["elements"].size() - 1];
  main["elements"] = Array({outer});
  pages = Array({main});
  FakeDeviceHost deviceHost;
  CSDevice device;
  device.SetOwner(&deviceHost);
  QuietCanvasHost host;
  CDeviceProject project(&device, &host);
  ASSERT_TRUE(project.LoadJson(root, 0, false));
  const Loaded whole = StateOf(project);
  int steps = 0, mostUnderWay = 0;
  for (bool inside = true; inside; ++steps) {
    {
      CProjectLoad load(project, root, false);
      ASSERT_TRUE(load.Begin());
      for (int i = 0; i <= steps; ++i)
        load.Continue([] { return true; });
      inside = project.GetLandscapeScreen()->PageCount() == 0;
      mostUnderWay = std::max(mostUnderWay, project.Scene().ObjectCount());
    }
    if (inside)
      EXPECT_EQ(project.Scene().ObjectCount(), 0) << "left after step " << steps + 1;
  }
  EXPECT_GT(steps, 20);
  EXPECT_GT(mostUnderWay, 10);
  ASSERT_TRUE(project.LoadJson(root, 0, false));
  const Loaded again = StateOf(project);
  EXPECT_EQ(again.json, whole.json);
  EXPECT_EQ(again.places, whole.places);
  EXPECT_EQ(again.objects, whole.objects);
}

}  // namespace
