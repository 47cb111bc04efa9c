// The animation and special bodies: value and type in the page file, the element's plain frame
// as render object, and properties taken without effect.
#include "common/fakepanelproject.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "pagemodel/animationelement.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"

#include <gtest/gtest.h>

namespace {

// A text that does not parse is reported together with the text, but the test goes on with
// whatever ParseJson left in the value.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// An element of `type` ("animation" or "special") loaded with `body`.
std::unique_ptr<CElement> Load(IPanelProject* project, const char* type, const char* body, bool skip = false) {
  // The element has neither a page nor a parent. The project may be null for tests that need no
  // render object.
  auto e = std::make_unique<CElement>(nullptr, project, nullptr);
  Json::Value v = Parse(R"({"name":"A"})");
  v["type"] = type;
  v["body"] = Parse(body);
  EXPECT_TRUE(e->LoadJson(v, 0, skip));
  return e;
}

// Gives null both for an element without a body and for a body of another class, so callers check
// it before they use it.
CFrameBody* FrameOf(const CElement& e) { return dynamic_cast<CFrameBody*>(e.GetBody()); }

// Indexing the saved object gives a null value if no body was written, so a missing body shows up
// as a failed comparison, not a crash.
Json::Value SavedBody(CElement& e) {
  Json::Value out(Json::objectValue);
  e.SaveJson(out, -1, false);
  return out["body"];
}

}  // namespace

// The type index counts within each kind: 1 is "anmFile" for an animation and "webBrowser" for a
// special body. A type the kind does not know becomes 0 and is saved under the name of 0, so a
// special body loaded with "anmFile" is written back as "mediaPlayer".
TEST(FrameBodies, TypesByKind) {
  struct Case {
    const char* kind;
    const char* body;
    int type;
    const char* saved;
  } cases[] = {
      {"animation", R"({"value":"intro.anm","type":"anmFile"})", 1, "anmFile"},
      {"special", R"({"value":"intro.anm","type":"anmFile"})", 0, "mediaPlayer"},  // no special type
      {"special", R"({"value":"http://127.0.0.1/","type":"webBrowser"})", 1, "webBrowser"},
      {"animation", R"({"value":"a","type":"AnmFile"})", 0, "fileList"},  // case-sensitive
      {"animation", R"({"value":"a","type":1})", 0, "fileList"},
      {"special", R"({"value":"a"})", 0, "mediaPlayer"},
  };
  for (const Case& c : cases) {
    auto e = Load(nullptr, c.kind, c.body);
    CFrameBody* body = FrameOf(*e);
    ASSERT_NE(body, nullptr) << c.kind << c.body;
    EXPECT_EQ(body->GetTypeIndex(), c.type) << c.kind << c.body;
    const Json::Value saved = SavedBody(*e);
    // The whole list of keys is compared, so an additional key in the saved body would fail here
    // as well.
    EXPECT_EQ(saved.getMemberNames(), (std::vector<std::string>{"type", "value"}));
    EXPECT_EQ(saved["type"].asString(), c.saved);
    // The value survives unchanged even where the type fell back to 0.
    EXPECT_EQ(saved["value"], Parse(c.body)["value"]);
  }
  // The body's own LoadJson refuses an empty object, yet the element still loads and keeps a body
  // of the right class.
  EXPECT_NE(dynamic_cast<CAnimationElement*>(Load(nullptr, "animation", "{}")->GetBody()), nullptr);
  EXPECT_NE(dynamic_cast<CSpecialElement*>(Load(nullptr, "special", "{}")->GetBody()), nullptr);
}

TEST(FrameBodies, ReloadKeepsTypeAndAMissingValueFails) {
  for (const char* kind : {"animation", "special"}) {
    auto e = Load(nullptr, kind, "{}");  // no value: a body of type 0, empty
    CFrameBody* body = FrameOf(*e);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetValue(), "");
    Json::Value v = Parse(R"({"value":"v"})");
    v["type"] = QString(kind) == "animation" ? "anmFile" : "webBrowser";
    ASSERT_TRUE(body->LoadJson(v, 0, false));
    EXPECT_EQ(body->GetTypeIndex(), 1) << kind;
    // The value is itself the name of an animation type. It must land in the value and leave the
    // type index alone.
    ASSERT_TRUE(body->LoadJson(Parse(R"({"value":"anmFile"})"), 0, false));
    EXPECT_EQ(body->GetTypeIndex(), 1) << kind;  // no "type": the previous one stays
    EXPECT_EQ(body->GetValue(), "anmFile");

    // The value is missing, not a string, and missing again with no type. "fileList" is index 0
    // for an animation, so an index that stays 1 shows that a refused load does not take the type
    // first.
    for (const char* bad : {R"({"type":"fileList"})", R"({"value":5,"type":"fileList"})", "{}"}) {
      EXPECT_FALSE(body->LoadJson(Parse(bad), 0, false)) << bad;
      EXPECT_EQ(body->GetValue(), "anmFile") << bad;
      EXPECT_EQ(body->GetTypeIndex(), 1) << bad;
    }
    QString archived;
    // True writes the body into the string and false reads it back. Only the value travels; the
    // type is not part of the text.
    body->Serialize(archived, true);
    EXPECT_EQ(archived, "anmFile");
    archived = "x";
    body->Serialize(archived, false);
    EXPECT_EQ(body->GetValue(), "x");
  }
}

TEST(FrameBodies, PropertiesAreTakenAndIgnored) {
  RecordingProject project;
  project.attached = false;
  auto e = Load(&project, "animation", R"({"value":"intro.anm","type":"anmFile"})");
  // Known, unknown and empty names all get 1, so the result does not tell a caller that nothing
  // changed. The getters and the change flags below show it.
  for (const char* name : {"value", "type", "adjust", "anything", ""})
    EXPECT_EQ(e->SetProperty(name, "changed", 0), 1) << name;
  EXPECT_EQ(e->GetProperty("value"), "intro.anm");
  // The type cannot be read as a property, although the body holds index 1.
  EXPECT_EQ(e->GetProperty("type"), "");
  EXPECT_EQ(FrameOf(*e)->GetTypeIndex(), 1);
  EXPECT_EQ(e->GetChangeFlags(), 0);
  // The element's own names are still the element's.
  EXPECT_EQ(e->SetProperty("x", "abc", 0), 0);
  // Here 1 stands for a real change, because the element handles its name itself before the body
  // is asked.
  EXPECT_EQ(e->SetProperty("name", "B", 0), 1);
  EXPECT_EQ(e->GetName(), "B");

  QStringList list;
  // The second argument selects which properties are listed: 4 leaves the value out, 8 gives both
  // names. "adjust" is listed although setting it has no effect.
  e->ListProperties(list, 4);
  EXPECT_FALSE(list.contains(" (S) value"));
  list.clear();
  e->ListProperties(list, 8);
  EXPECT_EQ(list, QStringList({" (S) adjust", " (S) value"}));
}

TEST(FrameBodies, RenderObjectThroughTheProject) {
  RecordingProject project;
  {
    auto e = Load(&project, "special", R"({"value":"a"})");
    ASSERT_NE(e->GetRenderObject(), nullptr);  // made while loading
    EXPECT_EQ(project.Find(e.get()), e->GetRenderObject());
    EXPECT_EQ(FrameOf(*e)->GetRenderObject(), e->GetRenderObject());

    // A reload gives the old one back and makes a new one.
    CFrameBody* body = FrameOf(*e);
    // The counts run on from the first load: one object made there, a second made here, and the
    // first one given back.
    body->LoadJson(Parse(R"({"value":"b"})"), 0, false);
    EXPECT_EQ(project.made, 2);
    EXPECT_EQ(project.destroyed, 1);
    EXPECT_EQ(project.Find(e.get()), e->GetRenderObject());

    e->ReleaseRenderObjects();
    EXPECT_EQ(e->GetRenderObject(), nullptr);
    EXPECT_EQ(project.destroyed, 2);
    e->CreateRenderObjects();
    EXPECT_NE(e->GetRenderObject(), nullptr);

    // An element reloaded with render objects forbidden keeps no pointer to the deleted one.
    Json::Value v = Parse(R"({"name":"A","type":"special","body":{"value":"c"}})");
    // The release and the new creation above brought the count of made objects to 3. This reload
    // must leave it there.
    ASSERT_TRUE(e->LoadJson(v, 0, true));
    EXPECT_EQ(e->GetRenderObject(), nullptr);
    EXPECT_EQ(project.made, 3);
    // The element is moved while it has no render object. Had the reload kept the old pointer, the
    // move would go through a deleted object.
    e->SetOrigin(5, 5);
    e->CreateRenderObjects();
    EXPECT_EQ(project.made, 4);
  }
  // The inner scope has ended, so the element is destroyed and its last render object must be back
  // with the project, which outlives it.
  EXPECT_EQ(project.made, project.destroyed);
  EXPECT_EQ(project.unknownDestroys, 0);
  EXPECT_TRUE(project.live.empty());

  // Without a project nothing is made.
  auto bare = Load(nullptr, "animation", R"({"value":"a"})");
  // Asking for render objects without a project must do nothing and leave the pointer null.
  bare->CreateRenderObjects();
  EXPECT_EQ(bare->GetRenderObject(), nullptr);
}

TEST(FrameBodies, CloneAndCopy) {
  RecordingProject project;
  auto e = Load(&project, "animation", R"({"value":"x.anm","type":"anmFile"})");
  auto clone = e->Clone();
  ASSERT_NE(FrameOf(*clone), nullptr);
  EXPECT_NE(dynamic_cast<CAnimationElement*>(clone->GetBody()), nullptr);
  EXPECT_EQ(FrameOf(*clone)->GetValue(), "x.anm");
  EXPECT_EQ(FrameOf(*clone)->GetTypeIndex(), 1);
  EXPECT_EQ(clone->GetRenderObject(), nullptr);  // the render object is not copied
  EXPECT_EQ(project.made, 1);
  // The clone carries the project along, so it can make a render object of its own, registered
  // under the clone and not under the source.
  clone->CreateRenderObjects();
  EXPECT_EQ(project.Find(clone.get()), clone->GetRenderObject());

  auto target = Load(&project, "animation", R"({"value":"other"})");
  EXPECT_TRUE(target->CopyAllFrom(e.get()));
  EXPECT_EQ(FrameOf(*target)->GetValue(), "x.anm");
  EXPECT_EQ(FrameOf(*target)->GetTypeIndex(), 1);
  EXPECT_TRUE(target->GetChangeFlags() & 0x10);
  // The pass clears the pending flags. Without it the body bit of the first copy would still be
  // set after the second one.
  target->ApplyChanges(0, false);
  EXPECT_TRUE(target->CopyAllFrom(e.get()));  // the same value: no body bit
  EXPECT_FALSE(target->GetChangeFlags() & 0x10);

  // A special body copies only from a special body.
  auto special = Load(&project, "special", R"({"value":"s","type":"webBrowser"})");
  auto other = Load(&project, "special", R"({"value":"keep"})");
  // The source is an animation, so nothing is taken, yet the answer is still true. The result
  // alone does not say that a value was copied.
  EXPECT_TRUE(FrameOf(*other)->CopyFrom(*e));
  EXPECT_EQ(FrameOf(*other)->GetValue(), "keep");
  EXPECT_TRUE(FrameOf(*other)->CopyFrom(*special));
  EXPECT_EQ(FrameOf(*other)->GetValue(), "s");
  EXPECT_EQ(FrameOf(*other)->GetTypeIndex(), 1);
}

TEST(FrameBodies, PlainTextsInTheFixtureRoundTrip) {
  const std::string bytes = ReadFixture("pagemodel/fixtures/screen_portrait.json");
  CScreen screen(nullptr, 0);
  ASSERT_TRUE(screen.LoadJson(Parse(bytes), 0, false));
  CElement* intro = screen.FindElement("Intro", "Remote_Page", "", "");
  ASSERT_NE(intro, nullptr);
  ASSERT_NE(FrameOf(*intro), nullptr);
  // The bytes C3 A4 are U+00E4 and E2 9C 93 are U+2713, the two characters that the fixture holds
  // as escapes.
  EXPECT_EQ(FrameOf(*intro)->GetValue(), QString::fromUtf8("Ger\xC3\xA4t \xE2\x9C\x93.anm"));
  EXPECT_EQ(FrameOf(*intro)->GetTypeIndex(), 1);
  CElement* player = screen.FindElement("Player", "Remote_Page", "", "");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(FrameOf(*player)->GetTypeIndex(), 1);
  // Written as the JSON writer's own escapes of the characters, not the program's "\u" texts.
  EXPECT_NE(bytes.find(R"("value" : "Ger\u00e4t \u2713.anm")"), std::string::npos);
}
