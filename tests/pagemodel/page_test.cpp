/*
 * Checks a page object on its own: loading it from JSON, saving it back, opening chains of
 * sub-pages, inserting, finding and changing elements, and filling a tree view. The tests parse
 * short JSON texts, load them into a local CPage and read the outcome through getters or a second
 * save. Small helpers turn an outcome, such as the saved keys or the active pages in tree order,
 * into a string list, so that a whole state is compared at once. Where a recording project or
 * probe bodies are used, they are declared before the page and so outlive it.
 */
#include "common/fakepanelproject.h"
#include "common/faketreesink.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/pagetables.h"
#include "pagemodel/screen.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

// A text that does not parse is reported together with the text, but the test goes on with
// whatever value was left, so later failures may only be a consequence of the first.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// JsonCpp hands out member names in sorted order, so expected lists must be written
// alphabetically, not in the order the keys are saved.
QStringList MemberNames(const Json::Value& v) {
  QStringList names;
  for (const auto& n : v.getMemberNames())
    names << QString::fromStdString(n);
  return names;
}

// Goes into sub-pages even when the page itself is inactive, so a page left active under a closed
// parent still shows up in the list.
void CollectActive(const CPage& page, QStringList& out) {
  if (page.IsActive())
    out << page.GetName();
  for (const auto& sub : page.SubPages())
    CollectActive(*sub, out);
}

QStringList Active(const CPage& page) {
  QStringList out;
  CollectActive(page, out);
  return out;
}

// Looks at direct sub-pages only and gives the first match, or null when there is none.
CPage* Sub(CPage* page, const char* name) {
  for (const auto& sub : page->SubPages())
    if (sub->GetName() == name)
      return sub.get();
  return nullptr;
}

// Main_Page holding A and B; A holds A1 (holding A2); B holds C and D; C holds E.
constexpr const char* kTree = R"({"name":"Main_Page","pages":[
  {"name":"A","pages":[{"name":"A1","pages":[{"name":"A2"}]}]},
  {"name":"B","pages":[{"name":"C","pages":[{"name":"E"}]},{"name":"D"}]}]})";

}  // namespace

TEST(Page, ConstructionAndLoadDefaults) {
  // With no screen, project or parent, the constructor's own values show, among them the upright
  // 320 by 480 rectangle.
  CPage fresh(nullptr, nullptr, nullptr);
  EXPECT_EQ(fresh.GetName(), "New Page");
  EXPECT_EQ(fresh.GetIcon(), 23);
  EXPECT_EQ(fresh.GetCategory(), "Control");
  EXPECT_EQ(fresh.GetExpand(), 1);
  EXPECT_EQ(fresh.GetRect(), (PanelRect{0, 0, 320, 480}));

  // The second argument is the orientation: 1 gives pages 480 by 320, 0 gives them 320 by 480.
  CScreen landscape(nullptr, 1);
  CPage onScreen(&landscape, nullptr, nullptr);
  EXPECT_EQ(onScreen.GetRect(), (PanelRect{0, 0, 480, 320}));

  CScreen portrait(nullptr, 0);
  CPage page(&portrait, nullptr, nullptr);
  // Set to a value before loading, so that the check below can tell a field that loading keeps
  // from one that it resets.
  page.SetAnimationType(1);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P"})"), 0, false));
  EXPECT_EQ(page.GetRect(), (PanelRect{0, 0, 320, 480}));
  EXPECT_EQ(page.GetIcon(), 0);  // Reset's icon, not the constructor's
  EXPECT_EQ(page.GetType(), 0);
  EXPECT_EQ(page.GetAnimationType(), 1);  // Reset leaves it
  EXPECT_EQ(page.GetExpand(), 1);
  EXPECT_EQ(page.GetFixType(), 0);
  EXPECT_EQ(page.ElementCount(), 0);
  EXPECT_EQ(page.SubPageCount(), 0);

  // Without a screen the parent's rectangle gives the geometry, without either 0.
  CPage parent(nullptr, nullptr, nullptr);
  CPage child(nullptr, nullptr, &parent);
  ASSERT_TRUE(child.LoadJson(Parse(R"({"name":"c","x":5})"), 0, false));
  // The rectangle holds edges, not sizes: x is 5 and the width of 320 comes from the parent, so
  // the right edge is 5 + 320 = 325.
  EXPECT_EQ(child.GetRect(), (PanelRect{5, 0, 325, 480}));
  CPage alone(nullptr, nullptr, nullptr);
  ASSERT_TRUE(alone.LoadJson(Parse(R"({"name":"c"})"), 0, false));
  EXPECT_EQ(alone.GetRect(), (PanelRect{0, 0, 0, 0}));
}

// Each row loads one text into a new page. A missing "expand" gives 1, and so does the string "1",
// while the number 2 gives 0: a wrong type falls back to the default, a wrong number does not. An
// icon is taken only from an integer, so 5 gives 5 but 5.0 gives 0.
TEST(Page, KeyTable) {
  struct Case {
    const char* json;
    int fixtype, expand, hbexpand, type, anmType, icon;
  } cases[] = {
      {R"({"name":"P","fixtype":3})", 3, 1, 0, 0, 4, 0},
      {R"({"name":"P","fixtype":1})", 0, 1, 0, 0, 4, 0},
      {R"({"name":"P","expand":true,"hbexpand":1})", 0, 1, 1, 0, 4, 0},
      {R"({"name":"P","expand":false,"hbexpand":true})", 0, 0, 1, 0, 4, 0},
      {R"({"name":"P","expand":0})", 0, 0, 0, 0, 4, 0},
      {R"({"name":"P","expand":2,"hbexpand":2})", 0, 0, 0, 0, 4, 0},
      {R"({"name":"P","expand":"1"})", 0, 1, 0, 0, 4, 0},
      {R"({"name":"P","anmType":"none"})", 0, 1, 0, 0, 0, 0},
      {R"({"name":"P","anmType":""})", 0, 1, 0, 0, 1, 0},
      {R"({"name":"P","anmType":"fade"})", 0, 1, 0, 0, 4, 0},
      {R"({"name":"P","type":"anmEnd"})", 0, 1, 0, 2, 4, 0},
      {R"({"name":"P","type":"Normal"})", 0, 1, 0, 0, 4, 0},
      {R"({"name":"P","icon":5})", 0, 1, 0, 0, 4, 5},
      {R"({"name":"P","icon":5.0})", 0, 1, 0, 0, 4, 0},
  };
  for (const Case& c : cases) {
    CPage page(nullptr, nullptr, nullptr);
    // The preset 4 makes a kept value visible: a missing or unknown "anmType" such as "fade"
    // leaves 4, while "none" gives 0 and an empty text gives 1.
    page.SetAnimationType(4);
    ASSERT_TRUE(page.LoadJson(Parse(c.json), 0, false)) << c.json;
    EXPECT_EQ(page.GetFixType(), c.fixtype) << c.json;
    EXPECT_EQ(page.GetExpand(), c.expand) << c.json;
    EXPECT_EQ(page.GetHbExpand(), c.hbexpand) << c.json;
    EXPECT_EQ(page.GetType(), c.type) << c.json;
    EXPECT_EQ(page.GetAnimationType(), c.anmType) << c.json;
    EXPECT_EQ(page.GetIcon(), c.icon) << c.json;
  }

  CPage page(nullptr, nullptr, nullptr);
  // Type 3 is written as an empty text, which the table above reads as 1, so this value does not
  // survive saving and loading.
  page.SetAnimationType(3);
  Json::Value out;
  page.SaveJson(out, -1, true);
  EXPECT_EQ(out["anmType"].asString(), "");
}

TEST(Page, UnreadableNameChangesNothing) {
  CPage page(nullptr, nullptr, nullptr);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"Keep","icon":4,"elements":[{"name":"e"}],"pages":[{"name":"s"}]})"),
                            0, false));
  // Activated so that the loop can also show that a refused load does not switch the page off.
  page.Activate(1);
  // The four texts are a name of the wrong type, no name, an array and a bare string. The same
  // page is used for all of them, so the name has to be judged before anything is cleared;
  // otherwise the old elements and sub-pages would be lost.
  for (const char* bad : {R"({"name":5})", R"({"icon":7})", "[]", "\"Main\""}) {
    EXPECT_FALSE(page.LoadJson(Parse(bad), 0, false)) << bad;
    EXPECT_EQ(page.GetName(), "Keep");
    EXPECT_EQ(page.GetIcon(), 4);
    EXPECT_EQ(page.ElementCount(), 1);
    EXPECT_EQ(page.SubPageCount(), 1);
    EXPECT_TRUE(page.IsActive());
  }
}

TEST(Page, SavedKeys) {
  CPage page(nullptr, nullptr, nullptr);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P","elements":[{"name":"e"}]})"), 0, false));
  Json::Value own;
  // The last argument picks the page's own keys only; with false, further down, "elements" and
  // "pages" are written as well, and "pages" is an empty array even without sub-pages.
  page.SaveJson(own, -1, true);
  EXPECT_EQ(MemberNames(own), QStringList({"anmType", "expand", "fixtype", "hbexpand", "height", "icon", "name",
                                           "type", "width", "x", "y"}));
  Json::Value all;
  page.SaveJson(all, -1, false);
  EXPECT_EQ(all["elements"].size(), 1u);
  EXPECT_TRUE(all["pages"].isArray() && all["pages"].empty());

  CPage module(nullptr, nullptr, nullptr);
  ASSERT_TRUE(module.LoadJson(
      Parse(R"({"name":"M","dmod":"Mod\\u00C4","category":"Lights","remote":2,"type":"anmBoth"})"), 0, false));
  // The raw string keeps both backslashes, so the parsed value still holds the escape as plain
  // characters. The getter gives the decoded letter, while saving writes the escaped form again.
  EXPECT_EQ(module.GetModuleName(), QString::fromUtf8("Mod\xC3\x84"));
  Json::Value m;
  module.SaveJson(m, -1, true);
  // The 11 keys of a plain page plus "dmod", "category" and "remote" make 14.
  EXPECT_EQ(MemberNames(m).size(), 14);
  EXPECT_EQ(m["dmod"].asString(), "Mod\\u00C4");
  EXPECT_EQ(m["category"].asString(), "Lights");
  EXPECT_EQ(m["remote"].asInt(), 2);
  EXPECT_EQ(m["type"].asString(), "anmBoth");

  // A reload without "dmod" drops the module keys (the name stays, unused).
  ASSERT_TRUE(module.LoadJson(Parse(R"({"name":"M"})"), 0, false));
  Json::Value plain;
  module.SaveJson(plain, -1, true);
  EXPECT_FALSE(plain.isMember("dmod"));
  EXPECT_FALSE(plain.isMember("category"));
}

TEST(Page, ShowSubPagePath) {
  CPage main(nullptr, nullptr, nullptr);
  ASSERT_TRUE(main.LoadJson(Parse(kTree), 0, false));

  main.ShowSubPagePath("B", "C");
  // Only B and C are named; below the last name the chain goes on through first sub-pages, which
  // brings in E.
  EXPECT_EQ(Active(main), QStringList({"Main_Page", "B", "C", "E"}));
  EXPECT_EQ(main.GetShownSubPage(), Sub(&main, "B"));

  main.ShowSubPagePath("A", "");
  EXPECT_EQ(Active(main), QStringList({"Main_Page", "A", "A1", "A2"}));

  // A name no sub-page has keeps the chain.
  main.ShowSubPagePath("Z", "");
  EXPECT_EQ(Active(main), QStringList({"Main_Page", "A", "A1", "A2"}));

  // An empty name opens the first sub-page at every level.
  main.ShowSubPagePath("B", "D");
  EXPECT_EQ(Active(main), QStringList({"Main_Page", "B", "D"}));
  // Once the first name is empty the second no longer counts: A opens and its chain runs to A2,
  // although D was asked for.
  main.ShowSubPagePath("", "D");
  EXPECT_EQ(Active(main), QStringList({"Main_Page", "A", "A1", "A2"}));

  // Hiding switches off the root as well and forgets the shown sub-page, so the list is empty
  // rather than holding just Main_Page.
  main.HideTree();
  EXPECT_TRUE(Active(main).isEmpty());
  EXPECT_EQ(main.GetShownSubPage(), nullptr);
}

TEST(Page, InsertElement) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P","elements":[{"name":"a"}]})"), 0, false));
  // The page is active with context 9 before the insertion, so the new element has to take over
  // that state on its own.
  page.Activate(9);

  auto e = std::make_unique<CElement>(nullptr, nullptr, nullptr);
  ASSERT_TRUE(e->LoadJson(Parse(R"({"name":"b","type":"image","body":{}})"), 0, false));
  // With one element present, index 1 is the end and still allowed; 2 would leave a gap and is
  // refused.
  EXPECT_FALSE(page.InsertElement(e, 2));
  ASSERT_NE(e, nullptr);  // refused: the caller keeps it
  // A successful insertion empties the caller's pointer, so the address is kept here for the
  // checks that follow.
  CElement* raw = e.get();
  EXPECT_TRUE(page.InsertElement(e, 1));
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(page.GetElement(1), raw);
  EXPECT_EQ(raw->GetPage(), &page);
  EXPECT_EQ(raw->GetProject(), &project);
  ASSERT_NE(raw->GetRenderObject(), nullptr);  // bound anew: render objects made
  EXPECT_TRUE(raw->IsActive());
  EXPECT_EQ(raw->GetActivationContext(), 9u);
  EXPECT_TRUE(project.Find(raw)->shown);

  auto first = std::make_unique<CElement>(nullptr, nullptr, nullptr);
  first->SetName("first");
  EXPECT_TRUE(page.InsertElement(first, 0));
  auto last = std::make_unique<CElement>(nullptr, nullptr, nullptr);
  last->SetName("last");
  // An index of -1 appends.
  EXPECT_TRUE(page.InsertElement(last, -1));
  QStringList names;
  for (const auto& el : page.Elements())
    names << el->GetName();
  EXPECT_EQ(names, QStringList({"first", "a", "b", "last"}));
  int index = 0, sub = 0;
  // After "first", "a", "b" and "last" the element b stands at index 2; for an element lying
  // directly on the page the second number is -2.
  ASSERT_TRUE(raw->GetPlace(index, sub));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(sub, -2);
}

TEST(Page, MaxDepthAndFixType) {
  CPage page(nullptr, nullptr, nullptr);
  // A page without elements answers 1, not 0. With depths 4 and 9 the larger one counts.
  EXPECT_EQ(page.GetMaxDepth(), 1u);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P","elements":[{"name":"a","depth":4},{"name":"b","depth":9}],
      "pages":[{"name":"s","elements":[{"name":"c"}]}]})"),
                            0, false));
  EXPECT_EQ(page.GetMaxDepth(), 9u);
  // With true the value spreads to the page's elements and to those of its sub-pages; with false
  // only the page changes, so the element still has 3 afterwards.
  page.SetFixType(3, true);
  EXPECT_EQ(page.GetElement(1)->GetFixType(), 3);
  EXPECT_EQ(page.GetSubPage(0)->GetElement(0)->GetFixType(), 3);
  page.SetFixType(0, false);
  EXPECT_EQ(page.GetFixType(), 0);
  EXPECT_EQ(page.GetElement(0)->GetFixType(), 3);
}

TEST(Page, SetElementPropertyTakesTheFirstMatch) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CPage page(nullptr, &project, nullptr);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P","elements":[
      {"name":"G","type":"group","body":{}},
      {"name":"X","type":"text","body":{}},
      {"name":"X","type":"text","body":{}}],
      "pages":[{"name":"S","elements":[{"name":"Y","type":"image","body":{}}]},
               {"name":"S","elements":[{"name":"Y","type":"image","body":{}}]}]})"),
                            0, false));
  ProbeBody* group = BodyOf(page.GetElement(0));
  // The probe group now answers to the name "inner", which no element on the page bears, so the
  // property can only arrive through the group's body.
  group->subElementName = "inner";

  EXPECT_TRUE(page.SetElementProperty(0, "", "", "X", "value", "1", 0));
  EXPECT_TRUE(BodyOf(page.GetElement(1))->calls.contains("set:value=1"));
  EXPECT_FALSE(BodyOf(page.GetElement(2))->calls.contains("set:value=1"));

  EXPECT_TRUE(page.SetElementProperty(0, "", "", "inner", "value", "2", 0));
  EXPECT_TRUE(group->calls.contains("subset:inner.value=2"));

  // Two sub-pages are called S and both hold a Y; only the one in the first S may be changed.
  EXPECT_TRUE(page.SetElementProperty(0, "S", "", "Y", "value", "3", 0));
  EXPECT_TRUE(BodyOf(page.GetSubPage(0)->GetElement(0))->calls.contains("set:value=3"));
  EXPECT_FALSE(BodyOf(page.GetSubPage(1)->GetElement(0))->calls.contains("set:value=3"));

  EXPECT_FALSE(page.SetElementProperty(0, "", "", "nobody", "value", "4", 0));
  EXPECT_FALSE(page.SetElementProperty(0, "T", "", "Y", "value", "4", 0));
  EXPECT_FALSE(page.SetElementProperty(0, "S", "", "X", "value", "4", 0));  // X is not on S
}

TEST(Page, FindAndRenameAlongThePath) {
  CPage m(nullptr, nullptr, nullptr);
  ASSERT_TRUE(m.LoadJson(Parse(R"({"name":"M","elements":[{"name":"b"}],
      "pages":[{"name":"S","elements":[{"name":"b"},{"name":"only"}]}]})"),
                         0, false));
  // The path starts with the page's own name. That is why "S" in first place finds nothing below,
  // even though a sub-page S exists.
  EXPECT_EQ(m.FindElement("b", "M", "S", ""), m.GetElement(0));  // the outer page wins
  EXPECT_EQ(m.FindElement("only", "M", "S", ""), m.GetSubPage(0)->GetElement(1));
  EXPECT_EQ(m.FindElement("only", "S", "", ""), nullptr);
  // Names are compared with regard to case.
  EXPECT_EQ(m.FindElement("B", "M", "", ""), nullptr);

  // The new name comes first, then the old one, then the path. Finding stops at the first hit, but
  // renaming goes through both M and S; with a path of just M, the second call leaves S alone.
  m.RenameElement("c", "b", "M", "S", "");
  EXPECT_EQ(m.GetElement(0)->GetName(), "c");
  EXPECT_EQ(m.GetSubPage(0)->GetElement(0)->GetName(), "c");  // every page along the path
  m.RenameElement("d", "c", "M", "", "");
  EXPECT_EQ(m.GetElement(0)->GetName(), "d");
  EXPECT_EQ(m.GetSubPage(0)->GetElement(0)->GetName(), "c");
}

TEST(Page, TreeNodes) {
  RecordingTreeSink tree;
  CPage page(nullptr, nullptr, nullptr);
  ASSERT_TRUE(page.LoadJson(Parse(R"({"name":"P","icon":3,"fixtype":3,"expand":0,
      "elements":[{"name":"e","type":"button","lock":1}],"pages":[{"name":"S","icon":11}]})"),
                            0, false));
  // The sink's item handle is opaque to the page, so the test casts it back to the recorded node.
  auto* node = static_cast<RecordingTreeSink::Node*>(page.InsertIntoTree(tree, nullptr));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->image, 3);
  // The state bits follow the fix type: this page has 3 and gets 0x2000, its sub-page has none and
  // gets 0.
  EXPECT_EQ(node->state, 0x2000u);
  EXPECT_EQ(node->expanded, 0);
  EXPECT_EQ(node->page, &page);
  auto* sub = tree.Find("S");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->parent, node);
  EXPECT_EQ(sub->image, 11);
  EXPECT_EQ(sub->state, 0u);
  EXPECT_EQ(tree.Find("e"), nullptr);  // elements go to the element tree

  // Elements hang under a node of their own that carries no page pointer, and the page remembers
  // that node.
  auto* elements = static_cast<RecordingTreeSink::Node*>(page.InsertElementsIntoTree(tree, nullptr));
  EXPECT_EQ(elements->image, 0);
  EXPECT_EQ(elements->expanded, 1);
  EXPECT_EQ(elements->page, nullptr);
  auto* e = tree.Find("e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parent, elements);
  EXPECT_EQ(e->image, 4);
  EXPECT_EQ(page.GetElementsTreeItem(), elements);

  RecordingTreeSink full;
  // Makes the sink refuse its very first node, so the page must answer null and add nothing for
  // its sub-pages either.
  full.failAfter = 0;
  EXPECT_EQ(page.InsertIntoTree(full, nullptr), nullptr);
  EXPECT_TRUE(full.nodes.empty());
}
