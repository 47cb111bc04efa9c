// The group body: its keys and children in the page file, the value property, inserting and
// removing children, layout, depth stacking, names and sub-element properties.
#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "common/faketreesink.h"
#include "pagemodel/groupelement.h"

#include <gtest/gtest.h>

using bodytest::Keys;
using bodytest::Load;
using bodytest::SavedBody;

namespace {

CGroupElement* GroupOf(const CElement& e) { return dynamic_cast<CGroupElement*>(e.GetBody()); }

std::string Child(const std::string& name, int x = 0, const std::string& type = "text",
                  const std::string& body = R"({"value":"t"})") {
  return R"({"name":")" + name + R"(","type":")" + type + R"(","x":)" + std::to_string(x) +
         R"(,"y":5,"width":10,"height":10,"body":)" + body + "}";
}

std::string Children(int count) {
  std::string out = R"({"value":1,"elements":[)";
  for (int i = 0; i < count; ++i)
    out += (i ? "," : "") + Child("C" + std::to_string(i), i);
  return out + "]}";
}

}  // namespace

TEST(GroupBody, Keys) {
  struct Case {
    const char* body;
    const char* saved;
  } cases[] = {
      {R"({})", R"(elements=[] expand=1 value=1 )"},
      {R"({"elements":[]})", R"(elements=[] expand=1 value=1 )"},
      {R"({"value":3.0,"expand":2})", R"(elements=[] expand=0 value=1 )"},
      {R"({"value":4,"expand":true})", R"(elements=[] expand=1 value=4 )"},
      {R"({"expand":false})", R"(elements=[] expand=0 value=1 )"},
      {R"({"expand":"1"})", R"(elements=[] expand=1 value=1 )"},
      {R"({"dmod":"Caf\\u00E9"})", R"(dmod="Caf\\u00E9" elements=[] expand=1 value=1 )"},
  };
  for (const Case& c : cases) {
    auto e = Load(nullptr, "group", c.body);
    EXPECT_EQ(Keys(SavedBody(*e)), c.saved) << c.body;
  }
  auto m = Load(nullptr, "group", R"({"dmod":"Caf\\u00E9"})");
  EXPECT_EQ(GroupOf(*m)->GetModuleReference(), QString::fromUtf8("Caf\xC3\xA9"));
  // A nested group and its children come back; leaving sub-elements out writes no "elements".
  auto g = Load(nullptr, "group", R"({"elements":[)" + Child("A") + "," +
                                      Child("G", 0, "group", R"({"elements":[)" + Child("B") + "]}") + "]}");
  const Json::Value saved = SavedBody(*g);
  EXPECT_EQ(saved["elements"][1]["body"]["elements"][0]["name"].asString(), "B");
  Json::Value head(Json::objectValue);
  g->SaveJson(head, -1, true);
  EXPECT_FALSE(head["body"].isMember("elements"));
}

TEST(GroupBody, ValueProperty) {
  // Design value 1 written out, and taken by default from an empty body.
  for (const char* body : {R"({"value":1})", "{}"}) {
    SCOPED_TRACE(body);
    auto e = Load(nullptr, "group", body);
    struct Step {
      const char* value;
      int result;
      const char* after;
    } steps[] = {
        {"1", 0, "1"}, {"0", 0, "1"}, {"-3", 0, "1"}, {"abc", 0, "1"}, {"5", 1, "5"},
        {"5", 1, "5"},  // compared with the design value, not the runtime value
        {"1", 0, "5"},  // so the design value cannot be set again after a change
        {" 7xy", 1, "7"},
    };
    for (const Step& s : steps) {
      EXPECT_EQ(e->SetProperty("value", s.value, 0), s.result) << s.value;
      EXPECT_EQ(e->GetProperty("value"), s.after) << s.value;
    }
    EXPECT_EQ(SavedBody(*e)["value"].asInt(), 1);
    EXPECT_EQ(GroupOf(*e)->SetProperty("other", "3", 0), 0);
  }
}

TEST(GroupBody, InsertRemoveAndLookups) {
  RecordingProject project;
  auto e = Load(&project, "group", Children(5));
  CGroupElement* g = GroupOf(*e);
  ASSERT_EQ(g->GetChildCount(), 5);
  EXPECT_EQ(g->GetChildAt(-1)->GetName(), "C4");
  EXPECT_EQ(e->FindChild("C2"), g->GetChildAt(2));
  EXPECT_EQ(g->IndexOfChild(g->GetChildAt(3)), 3);
  const int before = project.destroyed;
  EXPECT_TRUE(g->RemoveChildrenFrom(3));
  EXPECT_EQ(g->GetChildCount(), 3);
  EXPECT_EQ(project.destroyed - before, 2);  // their render objects went back
  EXPECT_TRUE(g->RemoveChildrenFrom(7));
  EXPECT_EQ(g->GetChildCount(), 3);

  // A removed child is handed over without its render object; it goes back in at an index.
  std::unique_ptr<CElement> taken = e->RemovePart(0, -1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetName(), "C0");
  EXPECT_EQ(taken->GetRenderObject(), nullptr);
  EXPECT_EQ(e->RemovePart(9, -1), nullptr);
  EXPECT_FALSE(g->InsertChild(taken, 4));  // beyond the end
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(g->InsertChild(taken, 2));  // equal to the count: appended
  EXPECT_EQ(g->GetChildAt(2)->GetName(), "C0");
  EXPECT_EQ(g->GetChildAt(2)->GetParent(), e.get());

  // Children inserted into an active group are shown with its context.
  e->Activate(7);
  auto extra = Load(&project, "text", R"({"value":"x"})");
  EXPECT_TRUE(e->InsertPart(extra, -1, -1));
  EXPECT_TRUE(project.Find(g->GetChildAt(-1))->shown);
  EXPECT_EQ(g->GetChildAt(-1)->GetActivationContext(), 7u);

  EXPECT_TRUE(g->RemoveChildrenFrom(-1));
  EXPECT_EQ(g->GetChildAt(-1), nullptr);
  e.reset();
  EXPECT_TRUE(project.live.empty());
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(GroupBody, LayoutDepthAndClones) {
  RecordingProject project;
  auto e = Load(&project, "group", Children(3));
  e->MoveTo(40, 20);
  e->UpdateGeometry();
  CGroupElement* g = GroupOf(*e);
  FakeRenderObject* first = project.Find(g->GetChildAt(0));
  EXPECT_EQ(first->origin, (PanelPoint{40, 20}));
  EXPECT_EQ(first->GetVisibleRect(), (PanelRect{40, 25, 50, 35}));

  e->SetDepth(10);
  EXPECT_EQ(g->GetChildAt(0)->GetDepth(), 11u);
  EXPECT_EQ(g->GetChildAt(1)->GetDepth(), 12u);
  EXPECT_EQ(g->GetChildAt(2)->GetDepth(), 13u);
  EXPECT_EQ(e->GetMaxDepth(), 13u);

  auto c = e->Clone();
  EXPECT_EQ(GroupOf(*c)->GetChildCount(), 0);
  EXPECT_EQ(SavedBody(*c)["elements"], Json::Value(Json::arrayValue));
}

TEST(GroupBody, NamesAndSubElementProperties) {
  auto e = Load(nullptr, "group", R"({"elements":[)" + Child("A") + "," +
                                      Child("G", 0, "group", R"({"elements":[)" + Child("B") + "]}") + "]}");
  QStringList names;
  e->CollectNames(names, 255);
  EXPECT_EQ(names, (QStringList{"A", "G", "B"}));
  names.clear();
  e->CollectNames(names, 1);
  EXPECT_TRUE(names.isEmpty());
  EXPECT_TRUE(e->SetSubElementProperty(0, "B", "value", "nested", 0));
  EXPECT_EQ(e->FindElement("B", "", "", "")->GetProperty("value"), "nested");
  EXPECT_TRUE(e->SetSubElementProperty(0, "A", "nothing", "x", 0));  // found, though the set failed
  EXPECT_FALSE(e->SetSubElementProperty(0, "Z", "value", "x", 0));

  // A write by name reaches the element found for it, and only a found one; a group matches
  // its children's names exactly.
  const struct {
    const char* name;
    const char* found;  // its parent's name and its own, or "" for none
  } cases[] = {{"A", "/A"}, {"B", "G/B"}, {"G", "/G"}, {"b", ""}, {"Z", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CElement* target = e->SubElementToSet(c.name, 0);
    const QString where = target ? (target->GetParent() != e.get() ? target->GetParent()->GetName() : QString()) +
                                       "/" + target->GetName()
                                 : QString();
    EXPECT_EQ(where, c.found);
    const QString value = QStringLiteral("w-") + c.name;
    EXPECT_EQ(e->SetSubElementProperty(0, c.name, "value", value, 0), target != nullptr);
    if (target && target->GetBodyKind() != kKindGroup)  // a group takes only numbers
      EXPECT_EQ(target->GetProperty("value"), value);
  }

  auto m = Load(nullptr, "group", R"({"dmod":"Mod","elements":[)" +
                                      Child("G", 0, "group", R"({"dmod":"Mod"})") + "]}");
  e->SetModuleName("New", "Mod");
  m->SetModuleName("New", "Mod");
  EXPECT_EQ(GroupOf(*m)->GetModuleReference(), "New");
  EXPECT_EQ(GroupOf(*GroupOf(*m)->GetChildAt(0))->GetModuleReference(), "New");

  RecordingTreeSink tree;
  e->InsertIntoTree(tree, nullptr, -1);
  ASSERT_EQ(tree.nodes.size(), 4u);
  EXPECT_EQ(tree.nodes[3]->label, "B");
  EXPECT_EQ(tree.nodes[3]->parent, tree.nodes[2].get());
}
