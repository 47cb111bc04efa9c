/*
 * Exercises a panel project without showing it in a canvas: reading a root JSON object into fields
 * and screens, saving and clearing it, swapping screens and moving between pages. Small roots are
 * parsed from literals and larger ones come from the panel fixture; no project here has a canvas
 * host, and only some load cases have a device. The load table compares through StateOf, so one
 * row states a whole expected result. The navigation tests load first, then set a current page and
 * read back the layers, the orientation and whether the pages are active.
 */
#include "project/deviceproject.h"
#include "common/testutil.h"

#include "common/panelfixture.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A text that does not parse fails the test and prints itself, but the caller goes on with
// whatever value is left, since ASSERT cannot be used in a function that returns one.
Json::Value Parse(const char* text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// Filled by position, both in StateOf and in the case rows. The ints are interchangeable to the
// compiler, so a new or moved member must be changed in all three places together.
struct ProjectState {
  QString uiName, uiType;
  int zoom, ztp, fixtype, version, expand, portraitActive;
};

ProjectState StateOf(const CDeviceProject& p) {
  return {p.m_strUiName, p.m_strUiType, p.m_nZoom,   p.m_nZtp,
          p.m_nFixType,  p.m_nVersion,  p.m_nExpand, p.GetPortraitActive()};
}

TEST(DeviceProject, LoadJsonRootKeys) {
  CSDevice device;
  // The device's name wins over both texts in the root: the third row has uiName "U" and still
  // expects "Dev". Without a device uiName comes before deviceName, as the fourth row's "U" shows.
  device.m_Edit.m_strName = QStringLiteral("Dev");
  struct Case {
    const char* root;
    bool withDevice;
    ProjectState want;
  } cases[] = {
      {R"({"deviceName":"X"})", false, {"X", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X"})", true, {"Dev", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","uiName":"U","zoom":50})", true, {"Dev", "Starting", 50, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","uiName":"U","uiType":"Panel","version":6,"ztp":1})", false,
       {"U", "Panel", 100, 1, 0, 6, 0, 0}},
      {R"({"deviceName":"X","fixtype":2})", false, {"X", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","fixtype":3})", false, {"X", "Starting", 100, 0, 3, 1, 0, 0}},
      {R"({"deviceName":"X","fixtype":"3"})", false, {"X", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","expand":true})", false, {"X", "Starting", 100, 0, 0, 1, 1, 0}},
      {R"({"deviceName":"X","expand":2})", false, {"X", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","expand":"1"})", false, {"X", "Starting", 100, 0, 0, 1, 0, 0}},
      {R"({"deviceName":"X","portraitView":{"name":"portrait"}})", false, {"X", "Starting", 100, 0, 0, 1, 0, 1}},
  };
  // A value that is not accepted leaves the default and the load still succeeds: fixtype 3 is
  // taken, but 2 and the text "3" give 0; expand true gives 1, but 2 and "1" give 0.
  for (const Case& c : cases) {
    CDeviceProject p(c.withDevice ? &device : nullptr, nullptr);
    ASSERT_TRUE(p.LoadJson(Parse(c.root), 0, true)) << c.root;
    const ProjectState s = StateOf(p);
    const ProjectState& w = c.want;
    EXPECT_EQ(s.uiName, w.uiName) << c.root;
    EXPECT_EQ(s.uiType, w.uiType) << c.root;
    EXPECT_EQ(s.zoom, w.zoom) << c.root;
    EXPECT_EQ(s.ztp, w.ztp) << c.root;
    EXPECT_EQ(s.fixtype, w.fixtype) << c.root;
    EXPECT_EQ(s.version, w.version) << c.root;
    EXPECT_EQ(s.expand, w.expand) << c.root;
    EXPECT_EQ(s.portraitActive, w.portraitActive) << c.root;
    EXPECT_EQ(p.GetPortraitScreen() != nullptr, w.portraitActive == 1) << c.root;
    EXPECT_EQ(p.GetLandscapeScreen(), nullptr);
    // Loading makes a device manager even though no root in the table names one; it just has no
    // definitions.
    ASSERT_NE(p.GetDeviceManager(), nullptr);
    EXPECT_TRUE(p.GetDeviceManager()->m_Definitions.empty());
  }
}

TEST(DeviceProject, RootWithoutTextDeviceNameChangesNothing) {
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(panelfixture::ProjectRoot(), 0, true));
  ASSERT_NE(p.GetLandscapeScreen(), nullptr);
  // 75 differs from the 10 in the first rejected root, so a load that copied the zoom before
  // checking deviceName would be noticed.
  p.m_nZoom = 75;
  for (const char* root : {R"({"uiName":"Y","zoom":10})", R"({"deviceName":5,"ztp":3})", "[]"}) {
    EXPECT_FALSE(p.LoadJson(Parse(root), 0, true)) << root;
    EXPECT_EQ(p.m_strUiName, QStringLiteral("Small Panel"));
    EXPECT_EQ(p.m_nZoom, 75);
    EXPECT_NE(p.GetLandscapeScreen(), nullptr);
  }
}

TEST(DeviceProject, AddScreenByShape) {
  // Returns a bare pointer because AddScreen takes ownership. The project decides by the loaded
  // width and height, so they must be set before the screen is added.
  auto screen = [](int w, int h) {
    auto s = new CScreen(nullptr, 0);
    Json::Value v;
    v["name"] = "s";
    v["width"] = w;
    v["height"] = h;
    s->LoadJson(v, 0, true);
    return s;
  };
  CDeviceProject p(nullptr, nullptr);
  EXPECT_FALSE(p.AddScreen(nullptr));
  CScreen* wide = screen(480, 320);
  ASSERT_TRUE(p.AddScreen(wide));
  EXPECT_EQ(p.GetLandscapeScreen(), wide);
  // 320 x 320 lands in the portrait slot: only a screen wider than it is high counts as landscape.
  CScreen* square = screen(320, 320);
  ASSERT_TRUE(p.AddScreen(square));
  EXPECT_EQ(p.GetPortraitScreen(), square);
  CScreen* tall = screen(320, 480);
  ASSERT_TRUE(p.AddScreen(tall));  // deletes the square one (ASan sees a leak otherwise)
  EXPECT_EQ(p.GetPortraitScreen(), tall);
  EXPECT_EQ(p.GetLandscapeScreen(), wide);
  // Detaching hands the screen back to the caller, hence the delete at the end. A second call
  // finds it in neither slot and returns false.
  EXPECT_TRUE(p.DetachScreen(wide));
  EXPECT_FALSE(p.DetachScreen(wide));
  EXPECT_EQ(p.GetLandscapeScreen(), nullptr);
  delete wide;
}

TEST(DeviceProject, SavedFixtureMatchesGolden) {
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(panelfixture::ProjectRoot(), 0, true));
  Json::Value out(Json::objectValue);
  p.SaveJson(out, 0);
  EXPECT_EQ(out["version"].asInt(), 6);
  EXPECT_EQ(out["protect"].asInt(), 0);
  EXPECT_EQ(out["ctrl_proj_type"].asInt(), 2);
  EXPECT_EQ(out["deviceManager"], Json::Value(Json::objectValue));
  EXPECT_FALSE(out.isMember("deviceName"));  // only with a controlling device
  QFile golden(FixturePath("/project/golden/panel_small_saved.json"));
  // With this variable set to a non-zero number the test rewrites the golden file and compares
  // nothing; unset or not a number reads as 0.
  if (qEnvironmentVariableIntValue("QXMS_UPDATE_GOLDEN")) {
    ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
    golden.write(QByteArray::fromStdString(WriteStyledJson(out)));
    return;
  }
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  // The styled text is compared, not the values, so a change in formatting fails as well.
  EXPECT_EQ(WriteStyledJson(out), golden.readAll().toStdString());
}

TEST(DeviceProject, ClearKeepsTextsAndView) {
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(panelfixture::ProjectRoot(), 0, true));
  p.m_nZoom = 60;
  p.Clear();
  EXPECT_EQ(p.GetLandscapeScreen(), nullptr);
  EXPECT_EQ(p.GetDeviceManager(), nullptr);
  // Back to the version that the load table expects for a root without one.
  EXPECT_EQ(p.m_nVersion, 1);
  EXPECT_EQ(p.m_strUiName, QStringLiteral("Small Panel"));
  EXPECT_EQ(p.m_nZoom, 60);
}

}  // namespace

namespace {

// The fixture with a portrait screen of one 320 x 320 page beside it.
Json::Value RootWithPortrait() {
  Json::Value root = panelfixture::ProjectRoot();
  root["portraitView"] = Parse(R"({"name":"portrait","width":320,"height":320,"mainPages":[
      {"name":"Square","type":"normal","x":0,"y":0,"width":320,"height":320,"elements":[],"pages":[]}]})");
  return root;
}

TEST(DeviceProjectNavigation, CurrentPageLayersAndOrientation) {
  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(RootWithPortrait(), 0, true));
  EXPECT_EQ(p.GetPortraitActive(), 1);
  CPage* main = p.GetLandscapeScreen()->FindMainPage();
  ASSERT_NE(main, nullptr);
  CPage* sub = main->GetFirstSubPage();
  ASSERT_NE(sub, nullptr);
  CPage* square = p.GetPortraitScreen()->GetPage(0);

  p.ShowPages(15);
  p.SetCurrentPage(main, false);  // level 0: its first sub-page is the level-1 layer
  EXPECT_EQ(p.GetPortraitActive(), 0);
  // The current page is not entered as a layer at its own level, so with the level-0 page current
  // slot 0 is empty.
  EXPECT_EQ(p.GetLayerPage(0), nullptr);
  EXPECT_EQ(p.GetLayerPage(1), sub);
  EXPECT_EQ(p.GetLayerPage(2), nullptr);
  EXPECT_TRUE(main->IsActive());
  EXPECT_TRUE(sub->IsActive());

  // The same page without force changes nothing; with force the layers are rebuilt and shown.
  main->Deactivate();
  p.SetCurrentPage(main, false);
  EXPECT_FALSE(main->IsActive());
  p.SetCurrentPage(main, true);
  EXPECT_TRUE(main->IsActive());

  p.SetCurrentPage(sub, false);  // level 1: its parent is the level-0 layer
  EXPECT_EQ(p.GetLayerPage(0), main);
  EXPECT_EQ(p.GetLayerPage(1), nullptr);

  // ShowPages(15) set four bits; taking away 0x01 and 0x08 leaves 0x06, which is returned. That is
  // enough to deactivate both the current page and its parent layer.
  EXPECT_EQ(p.HidePages(0x01 | 0x08), 0x06);
  EXPECT_FALSE(sub->IsActive());
  EXPECT_FALSE(main->IsActive());

  p.SetCurrentPage(square, false);  // a square page is portrait-shaped
  EXPECT_EQ(p.GetPortraitActive(), 1);
  p.SetCurrentPage(nullptr, true);
  EXPECT_EQ(p.GetCurrentPage(), nullptr);
  // Without a page there is no shape to judge by, so the orientation stays as the square page left
  // it.
  EXPECT_EQ(p.GetPortraitActive(), 1);
}

TEST(DeviceProjectNavigation, LookupsWithoutScreens) {
  CDeviceProject empty(nullptr, nullptr);
  // True even though there is no screen to search, so the result does not tell whether an element
  // was found.
  EXPECT_TRUE(empty.SetElementProperty(0, "Main_Page", "", "", "ButtonOutput_1", "value", "down"));
  empty.ShowPage("Main_Page", "", "");
  empty.OnButtonPressed("ButtonOutput_1");  // no owner, no device: nothing

  CDeviceProject p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadJson(panelfixture::ProjectRoot(), 0, true));
  EXPECT_EQ(p.FindElement("", "Main_Page", "", ""), nullptr);
  EXPECT_NE(p.FindElement("ButtonOutput_1", "Main_Page", "", ""), nullptr);

  // Only the landscape screen is searched, whatever is active.
  Json::Value root = panelfixture::ProjectRoot();
  // The same tree moved to the portrait side: page and element exist under the same names, yet the
  // lookup finds nothing.
  root["portraitView"] = root["landscapeView"];
  root.removeMember("landscapeView");
  CDeviceProject portraitOnly(nullptr, nullptr);
  ASSERT_TRUE(portraitOnly.LoadJson(root, 0, true));
  EXPECT_EQ(portraitOnly.FindElement("ButtonOutput_1", "Main_Page", "", ""), nullptr);
}

}  // namespace
