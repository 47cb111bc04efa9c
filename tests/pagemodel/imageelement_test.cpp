// The image body: its JSON keys with the touch-pad and link groups, the picture properties with
// their design and shown copies, the render object's life, the touch pad and link renames.
#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "pagemodel/imageelement.h"

#include <QBuffer>
#include <gtest/gtest.h>

using bodytest::Keys;
using bodytest::Load;
using bodytest::SavedBody;

namespace {

// Gives null when the element's body is of another kind. The tests use the result without a check,
// so the element must have been loaded as "image".
CImageElement* ImageOf(const CElement& e) { return dynamic_cast<CImageElement*>(e.GetBody()); }

// Stands in for the texture cache: it notes each name asked for, leaves the device alone and
// returns `answer`, so a test can play a failing export.
class RecordingCache : public ITextureCache {
public:
  bool ExportImage(QIODevice*, const QString& name) override {
    names << name;
    return answer;
  }
  QStringList names;
  bool answer = true;
};

}  // namespace

// Each body is loaded, saved and compared as one line of keys. The pad keys are written only for a
// touch above 0 given as an integer: 0, -1 and 1.0 all drop them, "xvar" included. A yvarType
// given as the string "4" falls back to 1, and "lkey" is saved only beside a "link".
TEST(ImageBody, SavesThePartsKeys) {
  struct Case {
    const char* body;
    const char* saved;
  } cases[] = {
      {R"({"value":"pic.png"})", R"(value="pic.png" )"},
      {R"({"value":"p","touch":0,"xvar":"X"})", R"(value="p" )"},
      {R"({"value":"p","touch":-1,"xvar":"X"})", R"(value="p" )"},
      {R"({"value":"p","touch":1.0})", R"(value="p" )"},
      {R"({"value":"p","touch":1})",
       R"(rtype=0 time=0.30000001192092896 touch=1 value="p" xvar="" xvarType=1 yvar="" yvarType=1 )"},
      {R"({"value":"p","touch":2,"xvar":"X","yvar":"Y","xvarType":3,"yvarType":"4","rtype":5,"time":2})",
       R"(rtype=5 time=2.0 touch=2 value="p" xvar="X" xvarType=3 yvar="Y" yvarType=1 )"},
      {R"({"value":"p","lkey":"level"})", R"(value="p" )"},
      {R"({"value":"p","link":"M.level"})", R"(link="M.level" lkey="value" value="p" )"},
      {R"({"value":"Caf\\u00E9","link":"M","lkey":"k"})", R"(link="M" lkey="k" value="Caf\\u00E9" )"},
  };
  for (const Case& c : cases) {
    auto e = Load(nullptr, "image", c.body);
    EXPECT_EQ(Keys(SavedBody(*e)), c.saved) << c.body;
  }
  // The pad's unset time is written as the single-precision 0.3.
  auto pad = Load(nullptr, "image", R"({"value":"p","touch":1})");
  Json::Value out(Json::objectValue);
  pad->SaveJson(out, -1, false);
  EXPECT_NE(WriteStyledJson(out).find("\"time\" : 0.30000001192092896"), std::string::npos);
  // Without a string "value" the load fails and keeps the body as it was.
  EXPECT_FALSE(ImageOf(*pad)->LoadJson(bodytest::Parse(R"({"value":1})"), 0, true));
  // The refused body has no "touch", so a 1 here shows that the failed load did not reset the pad
  // first.
  EXPECT_EQ(ImageOf(*pad)->GetTouch(), 1);
}

TEST(ImageBody, PictureProperties) {
  RecordingProject project;
  // While not attached, a write changes the design picture too, which is why the saved value
  // follows it below.
  project.attached = false;
  auto e = Load(&project, "image", R"({"value":"a.png"})");
  ASSERT_EQ(project.pictures, QStringList{"a.png"});
  EXPECT_EQ(e->GetRenderObject(), project.Find(e.get()));
  EXPECT_EQ(e->SetProperty("value", "a.png", 0), 1);
  EXPECT_EQ(project.made, 1);  // unchanged: nothing made again
  // "new_value" makes the render object again even for the same name, so `made` goes from 1 to 2
  // while one object stays live: the old one was given back.
  EXPECT_EQ(e->SetProperty("new_value", "a.png", 0), 1);
  EXPECT_EQ(project.made, 2);
  EXPECT_EQ(project.live.size(), 1u);
  EXPECT_EQ(e->SetProperty("value", "b.png", 0), 1);
  EXPECT_EQ(project.pictures.last(), "b.png");
  EXPECT_EQ(e->GetRenderObject(), project.Find(e.get()));
  EXPECT_EQ(SavedBody(*e)["value"].asString(), "b.png");
  EXPECT_EQ(e->GetProperty("new_value"), "b.png");
  EXPECT_EQ(ImageOf(*e)->SetProperty("other", "x", 0), 0);
  QStringList list;
  e->ListProperties(list, 8);
  EXPECT_TRUE(list.contains(" (S) new_value"));

  // Attached: the shown picture only; the restore brings the design picture back.
  project.attached = true;
  EXPECT_EQ(e->SetProperty("value", "c.png", 0), 1);
  EXPECT_EQ(SavedBody(*e)["value"].asString(), "b.png");
  e->RestoreRuntimeState();
  EXPECT_EQ(e->GetProperty("value"), "b.png");
  // The restore has to make the picture again as well as reset the name, or the panel would go on
  // showing c.png.
  EXPECT_EQ(project.pictures.last(), "b.png");
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(ImageBody, CopyCloneTexturesAndPad) {
  RecordingProject project;
  auto a = Load(&project, "image", R"({"value":"a.png","touch":1,"xvar":"X","link":"M","lkey":"k"})");
  auto b = Load(&project, "image", R"({"value":"b.png"})");
  EXPECT_TRUE(b->CopyAllFrom(a.get()));
  // The copy marks the change with 0x10. Loading b had left b.png as the last picture, and a.png
  // must be there once the changes are applied.
  EXPECT_EQ(b->GetChangeFlags() & 0x10, 0x10);
  b->ApplyChanges(0, false);
  EXPECT_EQ(project.pictures.last(), "a.png");
  // The link key "k" does not come over with a copy; b answers with the default. The clone below
  // saves the same keys as b, so it drops "k" too.
  EXPECT_EQ(ImageOf(*b)->GetLinkKey(), "value");
  EXPECT_EQ(ImageOf(*b)->GetXVariable(), "X");
  auto c = a->Clone();
  EXPECT_EQ(Keys(SavedBody(*c)), Keys(SavedBody(*b)));

  RecordingCache cache;
  QBuffer pack;
  EXPECT_TRUE(a->LoadTextures(&pack, &cache));
  cache.answer = false;
  EXPECT_FALSE(a->LoadTextures(&pack, &cache));
  // The failed export was asked for as well, hence the name twice.
  EXPECT_EQ(cache.names, (QStringList{"a.png", "a.png"}));
  a->ReloadImages();
  EXPECT_EQ(project.Find(a.get())->imageRefreshes, 1);

  ImageOf(*a)->OnTouchPadDown({3, 4});
  ImageOf(*a)->OnTouchPadDrag({5, 6});
  ImageOf(*a)->OnTouchPadUp({7, 8});
  ImageOf(*b)->OnTouchPadUp({7, 8});  // copied touch 1: a pad too
  auto plain = Load(&project, "image", R"({"value":"p"})");
  ImageOf(*plain)->OnTouchPadDown({1, 1});
  // The release on b is passed on though no press came before it. The plain image has no touch, so
  // its press adds no fifth event.
  EXPECT_EQ(project.events, (QStringList{"paddown:E", "paddrag:E", "padup:E", "padup:E"}));
}

// The part of the link before the dot must equal the old name as a whole: "A.level" becomes
// "B.level", while "AA.level" and ".A" stay. A pad's variable is renamed by the same rule.
TEST(ImageBody, RenameLink) {
  struct Case {
    const char* body;
    const char* link;
    const char* xvar;
  } cases[] = {
      {R"({"value":"","link":"A.level","touch":1,"xvar":"A"})", "B.level", "B"},
      {R"({"value":"","link":"A"})", "B", ""},
      {R"({"value":"","link":"AA.level","touch":1,"xvar":"AA"})", "AA.level", "AA"},
      {R"({"value":"","link":".A"})", ".A", ""},
  };
  for (const Case& c : cases) {
    auto e = Load(nullptr, "image", c.body);
    // The new name comes first, the old one second.
    ImageOf(*e)->RenameLink("B", "A");
    EXPECT_EQ(ImageOf(*e)->GetLink(), c.link) << c.body;
    EXPECT_EQ(ImageOf(*e)->GetXVariable(), c.xvar) << c.body;
  }
}
