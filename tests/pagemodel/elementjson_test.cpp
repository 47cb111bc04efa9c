/*
 * Checks how an element reads itself from JSON, writes itself back and enters a tree. Most tests
 * parse a short text, pass it to LoadJson and read the getters, or save again and compare keys or
 * the exact text. A ScopedProbeBodies swaps in recording kind bodies while it lives, so tests that
 * look into a body create it before loading. The recording project counts render objects made and
 * destroyed, which shows whether a reload releases what the element held. The tree sink likewise
 * keeps each inserted node for inspection.
 */
#include "common/fakepanelproject.h"
#include "common/faketreesink.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "probebody.h"

#include <gtest/gtest.h>

namespace {

// A text that does not parse fails the test and is printed. Bare values such as 7 and null must
// parse too, because the unreadable-name test feeds them to LoadJson.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// Index -1 writes the keys straight into the given object; an index of 0 or more would address an
// element of an array. The styled text makes an exact comparison possible.
std::string Saved(CElement& e) {
  Json::Value out(Json::objectValue);
  e.SaveJson(out, -1, false);
  return WriteStyledJson(out);
}

}  // namespace

TEST(ElementJson, NameAloneSavesTheThirteenKeys) {
  CElement e(nullptr, nullptr, nullptr);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"A"})"), 0, false));
  EXPECT_EQ(e.GetKind(), kKindNone);
  // Missing size keys give 32 by 48.
  EXPECT_EQ(e.GetRect(), (PanelRect{0, 0, 32, 48}));
  // Keys are written even when they hold their defaults, and the JSON object keeps them sorted by
  // name, so the text is the same on each save.
  EXPECT_EQ(Saved(e),
            "{\n\"body\" : {},\n\"depth\" : 1,\n\"expand\" : 0,\n\"fixtype\" : 0,\n\"height\" : 48,\n"
            "\"lock\" : 0,\n\"name\" : \"A\",\n\"pos\" : 0,\n\"type\" : \"none\",\n\"visible\" : 1.0,\n"
            "\"width\" : 32,\n\"x\" : 0,\n\"y\" : 0\n}\n");
}

TEST(ElementJson, KeysOfTheWrongKindKeepTheirDefaults) {
  // Each row alters one key and lists what the getters must answer. A value of the wrong type or
  // outside the range is passed over and the load still succeeds: a width of 4294967296 does not
  // fit 32 bits, so the width stays 32, while -3 is a proper integer and is kept.
  struct Case {
    const char* json;
    int fixtype, kind, width, expand;
    unsigned depth;
    double visible;
  } cases[] = {
      {R"({"name":"A","fixtype":2})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","fixtype":3})", 3, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","fixtype":3.0})", 0, 0, 32, 0, 1, 1.0},  // 3.0 is a real, not an integer
      {R"({"name":"A","width":10.5})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","width":"10"})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","width":4294967296})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","width":-3})", 0, 0, -3, 0, 1, 1.0},
      {R"({"name":"A","expand":true})", 0, 0, 32, 1, 1, 1.0},
      {R"({"name":"A","expand":1})", 0, 0, 32, 1, 1, 1.0},
      {R"({"name":"A","expand":2})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","expand":"1"})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","type":"Button"})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","type":"list"})", 0, 5, 32, 0, 1, 1.0},
      {R"({"name":"A","type":"items"})", 0, 0, 32, 0, 1, 1.0},  // a tree row, not a kind
      {R"({"name":"A","visible":0})", 0, 0, 32, 0, 1, 0.0},
      {R"({"name":"A","visible":"0"})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","depth":-5})", 0, 0, 32, 0, 1, 1.0},  // a negative depth is the bottom
      {R"({"name":"A","depth":70000})", 0, 0, 32, 0, 70000, 1.0},
      {R"({"name":"A","depth":7.0})", 0, 0, 32, 0, 1, 1.0},
      {R"({"name":"A","depth":3000000000})", 0, 0, 32, 0, 1, 1.0},
  };
  for (const Case& c : cases) {
    // A new element for each row, so that a value taken by one row cannot hide a default missed by
    // the next.
    CElement e(nullptr, nullptr, nullptr);
    ASSERT_TRUE(e.LoadJson(Parse(c.json), 0, false)) << c.json;
    EXPECT_EQ(e.GetFixType(), c.fixtype) << c.json;
    EXPECT_EQ(e.GetKind(), c.kind) << c.json;
    EXPECT_EQ(e.GetRect().Width(), c.width) << c.json;
    EXPECT_EQ(e.GetExpand(), c.expand) << c.json;
    EXPECT_EQ(e.GetDepth(), c.depth) << c.json;
    // Loading fills the runtime copies of depth and visibility as well as the design ones.
    EXPECT_EQ(e.GetRuntimeDepth(), c.depth) << c.json;
    EXPECT_EQ(e.GetVisible(), c.visible) << c.json;
    EXPECT_EQ(e.GetRuntimeVisible(), c.visible) << c.json;
  }
}

TEST(ElementJson, UnreadableNameChangesNothing) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CElement e(nullptr, &project, nullptr);
  // Gives the element a kind, a position and a body that differ from the defaults, so a partial
  // load would show.
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"Keep","type":"text","x":5,"body":{"v":1}})"), 0, false));
  IElementBody* body = e.GetBody();
  ASSERT_NE(body, nullptr);
  // The name is wrong, missing or null here, or the value is no object at all. Several rows also
  // carry a valid type or x, which must not be applied before the name has been accepted.
  for (const char* bad : {R"({"name":5,"type":"image","x":9})", R"({"type":"image"})", "[1,2]", "7", "null",
                          R"({"name":null})", R"({"name":["A"]})"}) {
    EXPECT_FALSE(e.LoadJson(Parse(bad), 0, false)) << bad;
    EXPECT_EQ(e.GetName(), "Keep");
    EXPECT_EQ(e.GetKind(), kKindText);
    EXPECT_EQ(e.GetRect().left, 5);
    // The same pointer shows that the body was neither released nor rebuilt.
    EXPECT_EQ(e.GetBody(), body);
  }
}

TEST(ElementJson, KindNamesRoundTrip) {
  // Walks the whole kind table, so a new row is tested without a change here.
  for (int k = 0; k < kElementKindCount; ++k) {
    CElement e(nullptr, nullptr, nullptr);
    Json::Value v = Parse(R"({"name":"K","body":{"a":1}})");
    v["type"] = kElementKindTable[k].name;
    ASSERT_TRUE(e.LoadJson(v, 0, false));
    EXPECT_EQ(e.GetKind(), k);
    // Kind 0 has no body; a body whose load fails stays with its defaults.
    const bool built = k != kKindNone;
    EXPECT_EQ(e.GetBody() != nullptr, built) << k;
    Json::Value out(Json::objectValue);
    e.SaveJson(out, -1, false);
    EXPECT_EQ(out["type"].asString(), kElementKindTable[k].name);
    EXPECT_TRUE(out["body"].isObject());
    // Kinds with a body save at least one key in it; kind 0 still writes the key, as an empty
    // object.
    EXPECT_EQ(out["body"].empty(), !built) << k;
  }
  // Pins single cells of the table, which the round trip of names would not notice if they
  // shifted.
  EXPECT_EQ(kElementKindTable[9].treeImage, 13);
  EXPECT_EQ(kElementKindTable[12].selectedTreeImage, 15);
}

TEST(ElementJson, BodyGetsItsObjectAndWritesLast) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CElement e(nullptr, &project, nullptr);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","type":"group","body":{"value":3}})"), 0, true));
  ProbeBody* body = BodyOf(&e);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->keys["value"].asInt(), 3);
  // Comparing the whole list proves that loading made this one call; the true passed to LoadJson
  // arrives as the skip form.
  EXPECT_EQ(body->calls, QStringList({"load-skip"}));

  // A body that is not an object reaches the body as an empty one; kind 0 gets none.
  CElement odd(nullptr, &project, nullptr);
  ASSERT_TRUE(odd.LoadJson(Parse(R"({"name":"B","type":"group","body":5})"), 0, false));
  ASSERT_NE(BodyOf(&odd), nullptr);
  EXPECT_TRUE(BodyOf(&odd)->keys.isObject());
  CElement none(nullptr, &project, nullptr);
  ASSERT_TRUE(none.LoadJson(Parse(R"({"name":"B","body":{"value":3}})"), 0, false));
  EXPECT_EQ(none.GetAnyBody(), nullptr);
  CElement nullBody(nullptr, &project, nullptr);
  ASSERT_TRUE(nullBody.LoadJson(Parse(R"({"name":"B","type":"group","body":null})"), 0, false));
  // Null counts as no body at all, unlike the 5 above, which still gets a body built.
  EXPECT_EQ(nullBody.GetAnyBody(), nullptr);

  // Saved into an array element beside what is already there.
  Json::Value array(Json::arrayValue);
  // Indexing an empty array at 1 makes it grow, so element 0 exists as null.
  array[1]["extra"] = true;
  // The element's keys are added to the object at index 1 and "extra" survives. The true reaches
  // the body as the head form of saving.
  e.SaveJson(array, 1, true);
  EXPECT_TRUE(array[1]["extra"].asBool());
  EXPECT_EQ(array[1]["body"]["value"].asInt(), 3);
  EXPECT_EQ(array[1]["name"].asString(), "B");
  EXPECT_TRUE(body->calls.contains("save-head"));
}

TEST(ElementJson, ReloadReleasesTheOldBodyAndSkipsGeometry) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  CElement e(nullptr, &project, nullptr);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","type":"image","body":{}})"), 0, false));
  e.CreateRenderObjects();
  ASSERT_EQ(project.made, 1);
  auto* render = project.Find(&e);
  render->display = {1, 1, 2, 2};
  // The reload has to work on an element that is currently shown.
  e.Activate(0);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","type":"image","x":50,"body":{}})"), 0, false));
  // The old render object is handed back to the project exactly once and no new one is made by
  // loading.
  EXPECT_EQ(project.destroyed, 1);
  EXPECT_EQ(e.GetRenderObject(), nullptr);

  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","type":"image","x":60})"), 0, true));
  EXPECT_EQ(e.GetAnyBody(), nullptr);  // no "body": bodiless
  // The second reload had no render object left to give back, so the project must not have been
  // asked to destroy an unknown one.
  EXPECT_EQ(project.unknownDestroys, 0);

  // Skip geometry: the render object hears of the new rectangle only at the next update.
  FakeRenderObject render2(&e);
  // This render object belongs to the test, not the project, which allows updates to be counted
  // from 0.
  e.SetRenderObject(&render2);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","x":70})"), 0, true));
  EXPECT_EQ(render2.rects, 0);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"B","x":80})"), 0, false));
  EXPECT_EQ(render2.rects, 1);
  // The new left edge 80 plus the default width 32 gives 112.
  EXPECT_EQ(render2.display, (PanelRect{80, 0, 112, 48}));
  // render2 is destroyed before the element, so it has to be detached first or the element would
  // keep a dangling pointer.
  e.SetRenderObject(nullptr);
}

TEST(ElementJson, NonAsciiNamesRoundTrip) {
  // The last word is a typed backslash sequence of six plain characters, not the letter it
  // resembles.
  const QString name = QString::fromUtf8("Caf\xC3\xA9 \xE2\x9C\x93 \\u00E9");
  CElement e(nullptr, nullptr, nullptr);
  e.SetName(name);
  Json::Value out(Json::objectValue);
  e.SaveJson(out, -1, false);
  // The escapes are part of the stored string itself, so the name is plain ASCII before the JSON
  // writer sees it.
  EXPECT_EQ(out["name"].asString(), "Caf\\u00E9 \\u2713 \\u00E9");
  CElement back(nullptr, nullptr, nullptr);
  ASSERT_TRUE(back.LoadJson(Parse(WriteStyledJson(out)), 0, false));
  // A typed "\u00E9" cannot be told from the escape: the escaped form is the file format.
  EXPECT_EQ(back.GetName(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x9C\x93 \xC3\xA9"));
}

TEST(ElementJson, TreeNode) {
  ScopedProbeBodies bodies;
  RecordingTreeSink tree;
  CElement e(nullptr, nullptr, nullptr);
  ASSERT_TRUE(e.LoadJson(Parse(R"({"name":"G","type":"graphic","fixtype":3,"lock":1,"expand":1})"), 0, false));
  TreeItemHandle item = e.InsertIntoTree(tree, nullptr, -1);
  ASSERT_NE(item, nullptr);
  auto* node = static_cast<RecordingTreeSink::Node*>(item);
  EXPECT_EQ(node->label, "G");
  EXPECT_EQ(node->image, 13);
  // Two fields of two bits are packed into the state, at bit 12 and bit 14: 0x2000 + 0x8000 =
  // 0xA000.
  EXPECT_EQ(node->state, (2u << 12) | (2u << 14));
  EXPECT_EQ(node->expanded, 1);
  EXPECT_EQ(node->element, &e);
  EXPECT_EQ(e.GetTreeItem(), item);

  CElement plain(nullptr, nullptr, nullptr);
  plain.SetName("P");
  // An image of 0 or more given by the caller is used for both the normal and the selected
  // picture; with -1 above, the kind table supplied 13.
  node = static_cast<RecordingTreeSink::Node*>(plain.InsertIntoTree(tree, item, 40));
  EXPECT_EQ(node->image, 40);
  EXPECT_EQ(node->selectedImage, 40);
  EXPECT_EQ(node->state, (3u << 12) | (1u << 14));
  EXPECT_EQ(node->parent, item);
  EXPECT_EQ(node->expanded, 0);

  // Makes the next insertion fail. The handle kept from the earlier success must be cleared, or
  // the element would point at a node that is not its current one.
  tree.failAfter = 0;
  EXPECT_EQ(plain.InsertIntoTree(tree, nullptr, -1), nullptr);
  EXPECT_EQ(plain.GetTreeItem(), nullptr);
}
