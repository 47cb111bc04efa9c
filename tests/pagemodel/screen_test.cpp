/*
 * Checks CScreen as the root of a page tree: loading and saving its JSON, choosing which pages are
 * active, reaching elements by page path, and filling a tree view. Screens are mostly loaded from
 * inline JSON through Parse, and results are read back through the pages, a RecordingProject or a
 * RecordingTreeSink. Navigation is judged by Active, which flattens the page tree into the names
 * of active pages, so one comparison covers both what was shown and what was hidden.
 */
#include "common/fakepanelproject.h"
#include "common/faketreesink.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// Lists a parent before its children and descends even below an inactive page, so a sub-page left
// active under a hidden parent still turns up.
void CollectActive(const CPage& page, QStringList& out) {
  if (page.IsActive())
    out << page.GetName();
  for (const auto& sub : page.SubPages())
    CollectActive(*sub, out);
}

QStringList Active(const CScreen& screen) {
  QStringList out;
  for (const auto& page : screen.Pages())
    CollectActive(*page, out);
  return out;
}

// Order matters: "Other" is page 0, which an empty page name selects, and "C" has a child of its
// own while "D" has none, so activation below the last named page can be seen.
constexpr const char* kScreen = R"({"name":"portrait","mainPages":[
  {"name":"Other","pages":[{"name":"O1"}]},
  {"name":"Main_Page","pages":[
    {"name":"A","pages":[{"name":"A1"}]},
    {"name":"B","pages":[{"name":"C","pages":[{"name":"E"}]},{"name":"D"}]}]}]})";

}  // namespace

TEST(Screen, OrientationTable) {
  struct Case {
    int orientation;
    const char* name;
    PanelRect rect;
  } cases[] = {{0, "portrait", {0, 0, 320, 480}}, {1, "landscape", {0, 0, 480, 320}},
               {7, "unknown", {0, 0, 320, 480}}, {-1, "unknown", {0, 0, 320, 480}}};
  for (const Case& c : cases) {
    CScreen s(nullptr, c.orientation);
    EXPECT_EQ(s.GetName(), c.name);
    EXPECT_EQ(s.GetRect(), c.rect);
    EXPECT_EQ(s.GetExpand(), 1);
    EXPECT_EQ(s.PageCount(), 0);
  }
}

TEST(Screen, LandscapeWithoutSizesIsPortraitSized) {
  CScreen s(nullptr, 1);
  // The first load sets expand, fixtype and a page, so the second, with only a name, proves that
  // missing keys return to defaults and old pages are dropped. The size becomes 320 x 480 although
  // the orientation stays 1.
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"L","expand":0,"fixtype":1,"mainPages":[{"name":"X"}]})"), 0, false));
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"L"})"), 0, false));
  EXPECT_EQ(s.GetRect(), (PanelRect{0, 0, 320, 480}));
  EXPECT_EQ(s.GetExpand(), 1);
  EXPECT_EQ(s.GetFixType(), 0);
  EXPECT_EQ(s.PageCount(), 0);
  EXPECT_EQ(s.GetOrientation(), 1);
  RecordingTreeSink tree;
  auto* node = static_cast<RecordingTreeSink::Node*>(s.InsertIntoTree(tree, nullptr));
  EXPECT_EQ(node->image, 31);
  EXPECT_EQ(node->label, "L");

  EXPECT_FALSE(s.LoadJson(Parse(R"({"name":1,"width":5})"), 0, false));
  EXPECT_EQ(s.GetName(), "L");

  // An entry without a string "name" still adds a page, with the screen's rectangle.
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"L","width":800,"height":600,"mainPages":[{"icon":4},7]})"), 0, false));
  ASSERT_EQ(s.PageCount(), 2);
  EXPECT_EQ(s.GetPage(0)->GetName(), "New Page");
  // The entry's icon 4 is not taken; without a name the page keeps its default icon.
  EXPECT_EQ(s.GetPage(0)->GetIcon(), 23);
  EXPECT_EQ(s.GetPage(0)->GetRect(), (PanelRect{0, 0, 800, 600}));
}

TEST(Screen, Navigation) {
  CScreen s(nullptr, 0);
  ASSERT_TRUE(s.LoadJson(Parse(kScreen), 0, false));
  s.ClearNavigation();  // nothing shown: nothing happens
  EXPECT_TRUE(Active(s).isEmpty());

  s.ShowPage("Main_Page", "B", "C");
  // "E" is not named in the call: below the last named page, the first sub-page is activated too.
  EXPECT_EQ(Active(s), QStringList({"Main_Page", "B", "C", "E"}));
  s.ShowPage("Main_Page", "A", "");
  EXPECT_EQ(Active(s), QStringList({"Main_Page", "A", "A1"}));
  s.ShowPage("Main_Page", "B", "D");
  EXPECT_EQ(Active(s), QStringList({"Main_Page", "B", "D"}));

  // Unknown names change nothing.
  s.ShowPage("Nowhere", "A", "");
  EXPECT_EQ(Active(s), QStringList({"Main_Page", "B", "D"}));
  s.ShowPage("Main_Page", "Nowhere", "");
  EXPECT_EQ(Active(s), QStringList({"Main_Page", "B", "D"}));

  // An empty page name shows page 0 and its first sub-pages, whatever names follow.
  s.ShowPage("", "Nothing", "Else");
  EXPECT_EQ(Active(s), QStringList({"Other", "O1"}));
  EXPECT_EQ(s.GetShownPage(), s.GetPage(0));

  s.ClearNavigation();
  EXPECT_TRUE(Active(s).isEmpty());
  EXPECT_EQ(s.GetShownPage(), nullptr);

  CScreen empty(nullptr, 0);
  empty.ShowPage("", "", "");
  EXPECT_EQ(empty.GetShownPage(), nullptr);
}

TEST(Screen, ShowingThePageAgainKeepsItsActivation) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CScreen s(&project, 0);
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"p","mainPages":[{"name":"M","elements":[{"name":"e","type":"image","body":{}}]}]})"),
                         0, false));
  CElement* e = s.GetPage(0)->GetElement(0);
  e->CreateRenderObjects();
  s.GetPage(0)->Activate(7);  // a layer the project showed
  s.ShowPage("M", "", "");
  // The 7 must survive on both page and element: ShowPage may not activate an already active page
  // afresh with another value.
  EXPECT_EQ(s.GetPage(0)->GetActivationValue(), 7u);
  EXPECT_EQ(e->GetActivationContext(), 7u);
  EXPECT_TRUE(project.Find(e)->shown);
  s.ClearNavigation();
  EXPECT_FALSE(project.Find(e)->shown);
}

TEST(Screen, LookupsByPath) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CScreen s(&project, 0);
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"p","mainPages":[
      {"name":"Dup","elements":[{"name":"x","type":"text","body":{}}]},
      {"name":"Main_Page","elements":[{"name":"b","type":"text","body":{}}],
       "pages":[{"name":"S","elements":[{"name":"b","type":"text","body":{}}]}]},
      {"name":"Dup","elements":[{"name":"x","type":"text","body":{}}]},
      {"name":"Remote_Page"}]})"),
                         0, false));
  // Both pages named "Dup" receive the value, and the answer is true even when no page matches, as
  // "Nowhere" shows below.
  EXPECT_TRUE(s.SetElementProperty(0, "Dup", "", "", "x", "value", "5"));
  EXPECT_TRUE(BodyOf(s.GetPage(0)->GetElement(0))->calls.contains("set:value=5"));
  EXPECT_TRUE(BodyOf(s.GetPage(2)->GetElement(0))->calls.contains("set:value=5"));
  EXPECT_TRUE(s.SetElementProperty(0, "Nowhere", "", "", "x", "value", "6"));

  EXPECT_TRUE(s.SetElementProperty(0, "Main_Page", "S", "", "b", "value", "7"));
  EXPECT_FALSE(BodyOf(s.GetPage(1)->GetElement(0))->calls.contains("set:value=7"));
  EXPECT_TRUE(BodyOf(s.GetPage(1)->GetSubPage(0)->GetElement(0))->calls.contains("set:value=7"));

  // Unlike SetElementProperty, which reached only the "b" on "S", this lookup returns the top
  // page's "b" although the path names "S".
  EXPECT_EQ(s.FindElement("b", "Main_Page", "S", ""), s.GetPage(1)->GetElement(0));
  EXPECT_EQ(s.FindElement("x", "Dup", "", ""), s.GetPage(0)->GetElement(0));
  EXPECT_EQ(s.FindElement("x", "Main_Page", "", ""), nullptr);

  // The new name comes first, then the old one; both "Dup" pages are renamed.
  s.RenameElement("y", "x", "Dup", "", "");
  EXPECT_EQ(s.GetPage(0)->GetElement(0)->GetName(), "y");
  EXPECT_EQ(s.GetPage(2)->GetElement(0)->GetName(), "y");

  EXPECT_EQ(s.FindMainPage(), s.GetPage(1));
  EXPECT_EQ(s.FindRemotePage(), s.GetPage(3));

  CScreen other(nullptr, 0);
  EXPECT_EQ(other.FindMainPage(), nullptr);
  ASSERT_TRUE(other.LoadJson(Parse(R"({"name":"p","mainPages":[{"name":"One"},{"name":"main_page"}]})"), 0, false));
  // "main_page" differs in case and does not match, so page 0 is the fallback. The remote page has
  // no such fallback.
  EXPECT_EQ(other.FindMainPage(), other.GetPage(0));
  EXPECT_EQ(other.FindRemotePage(), nullptr);
}

TEST(Screen, SavesTypeAndEmptyPages) {
  CScreen s(nullptr, 1);
  Json::Value out;
  s.SaveJson(out, -1);
  // Comparing the whole text also fixes the key order and requires "mainPages" to be an empty
  // array when there are no pages.
  EXPECT_EQ(WriteStyledJson(out),
            "{\n\"expand\" : 1,\n\"fixtype\" : 0,\n\"height\" : 320,\n\"mainPages\" : [],\n"
            "\"name\" : \"landscape\",\n\"type\" : \"normal\",\n\"width\" : 480\n}\n");
}

TEST(Screen, TreeNodes) {
  CScreen s(nullptr, 0);
  ASSERT_TRUE(s.LoadJson(Parse(R"({"name":"p","expand":0,"mainPages":[{"name":"M"},{"name":"N"}]})"), 0, false));
  RecordingTreeSink tree;
  auto* node = static_cast<RecordingTreeSink::Node*>(s.InsertIntoTree(tree, nullptr));
  EXPECT_EQ(node->image, 30);
  EXPECT_EQ(node->state, 0x2000u);
  EXPECT_EQ(node->expanded, 0);
  EXPECT_EQ(node->page, nullptr);
  EXPECT_EQ(tree.Find("N")->parent, node);

  // Without a screen node the pages still go in, at the root.
  RecordingTreeSink refusing;
  // The sink refuses from the first node on. The pages were already inserted into the other tree,
  // so a null item here shows that no pointer into that tree remains.
  refusing.failAfter = 0;
  EXPECT_EQ(s.InsertIntoTree(refusing, nullptr), nullptr);
  EXPECT_EQ(s.GetPage(0)->GetTreeItem(), nullptr);

  s.ExpandAll();
  EXPECT_EQ(s.GetExpand(), 1);
  // Collapsing reaches the pages as well as the screen, and works on the stored flags even though
  // no tree node exists now.
  s.CollapseAll();
  EXPECT_EQ(s.GetPage(1)->GetExpand(), 0);
}
