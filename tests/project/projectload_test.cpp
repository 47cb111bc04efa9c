#include "project/projectload.h"
#include "common/fakehost.h"
#include "common/panelfixture.h"
#include "common/quietcanvashost.h"
#include "device/csdevice.h"
#include "project/deviceproject.h"
#include "project/esscene.h"

#include <gtest/gtest.h>
#include <json/json.h>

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

struct Loaded {
  std::string json;
  int objects = 0;  // the scene's render objects
  int portraitActive = -1;
};

Loaded StateOf(CDeviceProject& p) {
  Loaded out;
  Json::Value saved;
  p.SaveJson(saved, 0);
  out.json = saved.toStyledString();
  out.objects = p.Scene().ObjectCount();
  out.portraitActive = p.GetPortraitActive();
  return out;
}

// Loaded a step at a time, the project is what the whole load makes of the same JSON, for every
// shape of tree; each step loads one element or one page's own keys.
TEST(ProjectLoad, StepByStepMakesWhatTheWholeLoadMakes) {
  Json::Value landscapeOnly = Nested();
  landscapeOnly.removeMember("portraitView");
  Json::Value portraitOnly = Nested();
  portraitOnly.removeMember("landscapeView");
  Json::Value unnamedScreen = Nested();
  unnamedScreen["portraitView"].removeMember("name");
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
    int steps = 0, elements = 0;
    {
      CProjectLoad load(stepped, std::make_shared<const Json::Value>(c.root), false);
      ASSERT_TRUE(load.Begin());
      while (load.Continue([] { return true; })) {
        ++steps;
        EXPECT_LE(load.ElementsLoaded() - elements, 1) << "one element a step at most";
        elements = load.ElementsLoaded();
      }
      EXPECT_TRUE(load.Done());
    }
    const Loaded a = StateOf(whole), b = StateOf(stepped);
    EXPECT_EQ(a.json, b.json);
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

}  // namespace
