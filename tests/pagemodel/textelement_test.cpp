// The text body: its JSON keys, the property table with its design and shown copies, the "edit"
// prompt, copy, clone, restore and link renames.
#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "common/fakeprompts.h"
#include "pagemodel/textelement.h"

#include <gtest/gtest.h>

using bodytest::Keys;
using bodytest::Load;
using bodytest::SavedBody;

namespace {

CTextElement* TextOf(const CElement& e) { return dynamic_cast<CTextElement*>(e.GetBody()); }

}  // namespace

TEST(TextBody, MinimalBodySavesItsFourteenKeys) {
  auto e = Load(nullptr, "text", R"({"value":"Hi","size":12.5})");
  EXPECT_EQ(Keys(SavedBody(*e)),
            R"(a=1.0 al_vert="center" align="left" auto=0 b=0.0 biu=0 flags=0 font="HelveticaNeue" g=0.0 )"
            R"(interLine=1 r=0.0 size=8 type="string" value="Hi" )");
}

TEST(TextBody, FullBodyRoundTrips) {
  const std::string body =
      R"({"value":"Caf\\u00E9","caption":"Name","flags":3,"type":"html","align":"right","al_vert":"bottom",)"
      R"("font":"Mono","size":14,"r":0.5,"g":0.25,"b":1.0,"a":0.75,"biu":111,"auto":1,"interLine":2,)"
      R"("link":"Mod.level","lkey":"format"})";
  auto e = Load(nullptr, "text", body);
  EXPECT_EQ(TextOf(*e)->GetDisplayText(), QString::fromUtf8("Caf\xC3\xA9"));
  EXPECT_EQ(SavedBody(*e), bodytest::Parse(body));
  // Loading refuses a body without a string "value" and keeps what it had.
  ASSERT_NE(TextOf(*e), nullptr);
  EXPECT_FALSE(TextOf(*e)->LoadJson(bodytest::Parse(R"({"value":3})"), 0, true));
  EXPECT_EQ(TextOf(*e)->GetFont(), "Mono");
  // Wrong kinds and unknown names keep defaults; negative styles set nothing.
  auto d = Load(nullptr, "text", R"({"value":"","align":"Center","size":"9","biu":-111,"auto":2,"flags":65537})");
  EXPECT_EQ(Keys(SavedBody(*d)),
            R"(a=1.0 al_vert="center" align="left" auto=0 b=0.0 biu=0 caption="Edit text" flags=1 font="HelveticaNeue" )"
            R"(g=0.0 interLine=1 r=0.0 size=8 type="string" value="" )");
}

// Each property's answer, what it reads back and how often the render object is built again:
// "color" always answers a change, but the colour the text shows already builds nothing.
TEST(TextBody, PropertyTable) {
  struct Case {
    const char* name;
    const char* value;
    int result;
    const char* readName;
    const char* readBack;
    int builds;
  } cases[] = {
      {"biu", "110", 1, "biu", "110", 1},
      {"biu", "1", 1, "biu", "1", 1},
      {"biu", "99", 1, "biu", "11", 1},
      {"biu", "0", 0, "biu", "0", 0},  // nothing changed
      {"biu", "x", 0, "biu", "0", 0},
      {"color", "FF0000", 1, "color", "FF000000", 1},
      {"color", "FF8000FF", 1, "color", "FF8000FF", 1},
      {"color", "zz", 1, "a", "0.000000", 1},
      {"color", "000000FF", 1, "color", "000000FF", 0},  // the colour it has
      {"color", "000000ff", 1, "color", "000000FF", 0},
      {"color", "000000FFzz", 1, "color", "000000FF", 0},  // only four slices are read
      {"align", "Center", 0, "align", "left", 0},
      {"align", "center", 1, "align", "center", 1},
      {"size", "12.5", 1, "size", "12", 1},
      {"size", "8", 0, "size", "8", 0},
      {"size", "big", 0, "size", "8", 0},
      {"r", "0.5", 1, "r", "0.500000", 1},
      {"r", "0", 0, "r", "0.000000", 0},
      {"font", "Mono", 1, "font", "Mono", 1},
      {"value", "", 0, "value", "", 0},
      {"al_vert", "top", 0, "al_vert", "", 0},
  };
  for (const Case& c : cases) {
    RecordingProject project;
    project.attached = false;
    auto e = Load(&project, "text", R"({"value":""})");
    FakeRenderObject* ro = project.Find(e.get());
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(e->SetProperty(c.name, c.value, 0), c.result) << c.name << "=" << c.value;
    EXPECT_EQ(e->GetProperty(c.readName), c.readBack) << c.name << "=" << c.value;
    EXPECT_EQ(ro->textBuilds, c.builds) << c.name << "=" << c.value;
  }
}

// "color" on a running panel: the shown colour decides whether anything is built; the design
// copy follows only while the project is not attached, whatever the shown colour was.
TEST(TextBody, ColorBuildsOnlyWhenTheShownColourChanges) {
  RecordingProject project;
  auto e = Load(&project, "text", R"({"value":"x","r":1.0,"a":1.0})");
  FakeRenderObject* ro = project.Find(e.get());
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(e->SetProperty("color", "00FF00FF", 0), 1);  // attached: the shown copy only
  EXPECT_EQ(ro->textBuilds, 1);
  EXPECT_EQ(SavedBody(*e)["r"].asDouble(), 1.0);
  EXPECT_EQ(e->SetProperty("color", "00FF00FF", 0), 1);
  EXPECT_EQ(ro->textBuilds, 1);
  project.attached = false;
  EXPECT_EQ(e->SetProperty("color", "00FF00FF", 0), 1);  // shown unchanged; design takes it
  EXPECT_EQ(ro->textBuilds, 1);
  EXPECT_EQ(SavedBody(*e)["r"].asDouble(), 0.0);
  EXPECT_EQ(SavedBody(*e)["g"].asDouble(), 1.0);

  // An auto-sized text is fitted again by every build: it keeps the build.
  auto fitted = Load(&project, "text", R"({"value":"x","auto":1})");
  FakeRenderObject* fro = project.Find(fitted.get());
  ASSERT_NE(fro, nullptr);
  const int builds = fro->textBuilds;
  EXPECT_EQ(fitted->SetProperty("color", "000000FF", 0), 1);
  EXPECT_EQ(fro->textBuilds, builds + 1);
}

TEST(TextBody, FormatAndAttachedValue) {
  struct Case {
    const char* argument;
    const char* shown;
  } cases[] = {{"255", "100"}, {"128", "50"}, {"abc", "0"}, {"-255", "-100"}};
  for (const Case& c : cases) {
    auto e = Load(nullptr, "text", R"({"value":"%pb"})");
    e->SetProperty("format", c.argument, 0);
    EXPECT_EQ(e->GetProperty("value"), c.shown) << c.argument;
    EXPECT_EQ(e->GetProperty("format"), "%pb");
  }
  // Another pattern goes to the project's formatter; without a project the text is empty.
  RecordingProject project;
  auto f = Load(&project, "text", R"({"value":"%d dB"})");
  EXPECT_EQ(f->SetProperty("format", "3", 0), 0);  // the fake formats to the pattern: unchanged
  f->SetProperty("value", "x", 0);
  EXPECT_EQ(f->SetProperty("format", "3", 0), 1);
  EXPECT_EQ(f->GetProperty("value"), "%d dB");  // the fake formats to the pattern
  auto g = Load(nullptr, "text", R"({"value":"%d dB"})");
  EXPECT_EQ(g->SetProperty("format", "3", 0), 1);
  EXPECT_EQ(g->GetProperty("value"), "");

  // Attached: only the shown copy changes, and the save keeps the saved text.
  auto a = Load(&project, "text", R"({"value":"old"})");
  EXPECT_EQ(a->SetProperty("value", "new", 0), 1);
  EXPECT_EQ(a->GetProperty("value"), "new");
  EXPECT_EQ(SavedBody(*a)["value"].asString(), "old");
  a->SetProperty("size", "20", 0);
  EXPECT_EQ(SavedBody(*a)["size"].asInt(), 8);
  const int builds = project.Find(a.get())->textBuilds;
  a->RestoreRuntimeState();
  EXPECT_GT(project.Find(a.get())->textBuilds, builds);
  EXPECT_EQ(a->GetProperty("value"), "old");
  EXPECT_EQ(a->GetProperty("size"), "8");
  project.attached = false;
  EXPECT_EQ(a->SetProperty("value", "new", 0), 1);
  EXPECT_EQ(SavedBody(*a)["value"].asString(), "new");
}

TEST(TextBody, EditPrompt) {
  FakePrompts prompts;
  RecordingProject project;
  project.attached = false;
  auto e = Load(&project, "text", R"({"value":"abc","flags":2})");
  prompts.texts = {"", "abc", "xyz"};
  EXPECT_EQ(e->SetProperty("edit", "Enter code", 0), 0);  // Cancel
  EXPECT_EQ(e->SetProperty("edit", "Enter code", 0), 0);  // unchanged
  EXPECT_EQ(e->SetProperty("edit", "Enter code", 0), 1);
  ASSERT_EQ(prompts.textPrompts.size(), 3u);
  EXPECT_EQ(prompts.textPrompts[0].caption, "Enter code");
  EXPECT_EQ(prompts.textPrompts[0].initial, "abc");
  EXPECT_TRUE(prompts.textPrompts[0].password);
  EXPECT_EQ(e->GetProperty("value"), "xyz");
  EXPECT_EQ(SavedBody(*e)["value"].asString(), "xyz");
}

TEST(TextBody, CopyCloneAndLinks) {
  RecordingProject project;
  auto a = Load(&project, "text", R"({"value":"A","link":"M.x","lkey":"format","size":20})");
  auto b = Load(&project, "text", R"({"value":"B"})");
  EXPECT_TRUE(b->CopyAllFrom(a.get()));
  EXPECT_EQ(b->GetChangeFlags() & 0x90, 0x90);
  EXPECT_EQ(b->GetProperty("value"), "A");
  EXPECT_EQ(TextOf(*b)->GetLink(), "M.x");
  EXPECT_EQ(TextOf(*b)->GetLinkKey(), "value");  // the link key keeps its own value
  auto c = a->Clone();
  EXPECT_EQ(TextOf(*c)->GetLinkKey(), "value");
  EXPECT_EQ(TextOf(*c)->GetDesignText(), "A");
  EXPECT_EQ(SavedBody(*c)["size"].asInt(), 20);
  // A loaded link without "lkey" keeps the key "value".
  auto d = Load(nullptr, "text", R"({"value":"","link":"M"})");
  EXPECT_EQ(TextOf(*d)->GetLinkKey(), "value");
}

TEST(TextBody, RenameLink) {
  struct Case {
    const char* link;
    const char* after;
  } cases[] = {
      {"A.level", "B.level"}, {"A", "B"}, {"AA.level", "AA.level"}, {".A", ".A"}, {"A.", "B"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenamedLink(c.link, "B", "A"), c.after) << c.link;
    auto e = Load(nullptr, "text", std::string(R"({"value":"","link":")") + c.link + "\"}");
    TextOf(*e)->RenameLink("B", "A");
    EXPECT_EQ(TextOf(*e)->GetLink(), c.after) << c.link;
  }
}

TEST(TextBody, RenderObjectLife) {
  RecordingProject project;
  {
    auto e = Load(&project, "text", R"({"value":"x"})");
    EXPECT_EQ(e->GetRenderObject(), project.Find(e.get()));
    auto skip = Load(&project, "text", R"({"value":"x"})", true);
    EXPECT_EQ(skip->GetRenderObject(), nullptr);
    e->ApplyChanges(0x10, false);
    EXPECT_GE(project.Find(e.get())->textBuilds, 1);
  }
  EXPECT_EQ(project.live.size(), 0u);
  EXPECT_EQ(project.unknownDestroys, 0);
}
