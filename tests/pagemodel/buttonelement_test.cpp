// The button body: its keys and parts in the page file, the state machine with press and
// release, default parts, layout and rescaling of the parts, the designer tree and clones.
#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "common/fakeprompts.h"
#include "common/faketreesink.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/textelement.h"

#include <gtest/gtest.h>

using bodytest::Keys;
using bodytest::Load;
using bodytest::SavedBody;

namespace {

CButtonElement* ButtonOf(const CElement& e) { return dynamic_cast<CButtonElement*>(e.GetBody()); }

// A part object of `type` named `name` at x, y, w, h.
std::string Part(const char* name, const char* type, const char* body, int x = 0, int y = 0, int w = 100,
                 int h = 40, int pos = 0) {
  return std::string(R"({"name":")") + name + R"(","type":")" + type + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + R"(,"width":)" + std::to_string(w) + R"(,"height":)" +
         std::to_string(h) + R"(,"pos":)" + std::to_string(pos) + R"(,"body":)" + body + "}";
}

// A button with an image and a text part in each of the four states.
std::string FourStates() {
  std::string body = R"({"value":"up")";
  const char* states[] = {"Up", "Down", "Over", "Disable"};
  for (const char* s : states) {
    body += std::string(R"(,"image)") + s + R"(":)" + Part((std::string("I") + s).c_str(), "image", R"({"value":"p.png"})");
    body += std::string(R"(,"text)") + s + R"(":)" +
            Part((std::string("T") + s).c_str(), "text", (std::string(R"({"value":")") + s + "\"}").c_str());
  }
  return body + "}";
}

// The parts that are shown, by name.
QStringList Shown(RecordingProject& project, const CElement& button) {
  QStringList out;
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = ButtonOf(button)->GetPart(i))
      if (FakeRenderObject* ro = project.Find(part); ro && ro->shown)
        out << part->GetName();
  return out;
}

}  // namespace

TEST(ButtonBody, SavesThePartsKeys) {
  auto e = Load(nullptr, "button", R"({"value":"down"})");
  EXPECT_EQ(Keys(SavedBody(*e)), R"(flags=0 fprop=0 sound="default" type="normal" value="down" )");
  auto odd = Load(nullptr, "button", R"({"value":"Down","type":"indicator","sound":"s9","fprop":2})");
  EXPECT_EQ(Keys(SavedBody(*odd)), R"(flags=0 fprop=2 sound="s9" type="indicator" value="up" )");
  // Parts come back with their slots' keys; a flag bit without a part writes nothing.
  auto full = Load(nullptr, "button", FourStates());
  const Json::Value saved = SavedBody(*full);
  EXPECT_EQ(saved["flags"].asInt(), 0xFF);
  EXPECT_EQ(saved["textOver"]["name"].asString(), "TOver");
  EXPECT_EQ(saved["imageDisable"]["body"]["value"].asString(), "p.png");
  EXPECT_EQ(full->GetDisplayText(), "Up");
  auto slot = Load(nullptr, "button", std::string(R"({"value":"up","flags":16,"textUp":)") +
                                          Part("T", "text", R"({"value":"x"})") + "}");
  EXPECT_EQ(Keys(SavedBody(*slot)).substr(0, 8), "flags=18");
}

TEST(ButtonBody, StateSequences) {
  FakePrompts prompts;
  RecordingProject project;
  auto e = Load(&project, "button", FourStates());
  e->Activate(1);
  EXPECT_EQ(Shown(project, *e), (QStringList{"IUp", "TUp"}));
  struct Step {
    const char* value;
    int result;
    const char* state;
    const char* shownParts;
  } steps[] = {
      {"2", 1, "down", "IDown TDown"}, {"down", 0, "down", "IDown TDown"}, {"Down", 0, "down", "IDown TDown"},
      {"", 0, "down", "IDown TDown"},  {"3", 1, "over", "IOver TOver"},   {"inv", 1, "up", "IUp TUp"},
      {"inv", 1, "down", "IDown TDown"}, {"disable", 1, "disable", "IDisable TDisable"},
      {"tgl", 1, "up", "IUp TUp"},     {"tgl", 1, "over", "IOver TOver"}, {"9", 0, "over", "IOver TOver"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(e->SetProperty("value", s.value, 0), s.result) << s.value;
    EXPECT_EQ(e->GetProperty("value"), s.state) << s.value;
    EXPECT_EQ(Shown(project, *e).join(' '), s.shownParts) << s.value;
  }

  // Held: down is shown; "value" and "inv" change the state to return to.
  e->SetProperty("value", "up", 0);
  ButtonOf(*e)->Press();
  EXPECT_EQ(Shown(project, *e).join(' '), "IDown TDown");
  EXPECT_EQ(e->GetProperty("value"), "up");
  EXPECT_EQ(e->SetProperty("value", "over", 0), 1);
  EXPECT_EQ(e->GetProperty("value"), "over");
  EXPECT_EQ(Shown(project, *e).join(' '), "IDown TDown");
  ButtonOf(*e)->Release();
  EXPECT_EQ(Shown(project, *e).join(' '), "IOver TOver");
  EXPECT_EQ(ButtonOf(*e)->GetRememberedState(), "");
  // A deactivation while held takes the remembered state over.
  ButtonOf(*e)->Press();
  e->Deactivate();
  EXPECT_EQ(ButtonOf(*e)->GetShownState(), "over");

  // Texts of every text part; "edit" prompts with the first one.
  EXPECT_EQ(e->SetProperty("text", "Go", 0), 0);
  EXPECT_EQ(e->GetProperty("text"), "Go");
  prompts.texts = {"Stop"};
  EXPECT_EQ(e->SetProperty("edit", "Caption", 0), 0);
  ASSERT_EQ(prompts.textPrompts.size(), 1u);
  EXPECT_EQ(prompts.textPrompts[0].initial, "Go");
  EXPECT_FALSE(prompts.textPrompts[0].password);
  EXPECT_EQ(ButtonOf(*e)->GetPart(5)->GetProperty("value"), "Stop");

  // Restore goes back to the design state.
  e->Activate(1);
  e->RestoreRuntimeState();
  EXPECT_EQ(Shown(project, *e).join(' '), "IUp TUp");
}

TEST(ButtonBody, SelectingAPartShowsItsStateAndDeselectingGoesBack) {
  RecordingProject project;
  auto e = Load(&project, "button", FourStates());
  e->Activate(1);
  CElement* overText = ButtonOf(*e)->GetPart(5);
  overText->ShowChildPart(false);
  EXPECT_EQ(ButtonOf(*e)->GetShownState(), "over");
  EXPECT_EQ(Shown(project, *e).join(' '), "IOver TOver");
  overText->Deselect();
  EXPECT_EQ(Shown(project, *e).join(' '), "IUp TUp");
}

TEST(ButtonBody, DefaultPartsWhenShown) {
  RecordingProject project;
  auto e = Load(&project, "button", R"({"value":"up","flags":3})");
  EXPECT_EQ(ButtonOf(*e)->GetPart(0), nullptr);
  e->ApplyChanges(kChangeAll, false);
  CElement* image = ButtonOf(*e)->GetPart(0);
  CElement* text = ButtonOf(*e)->GetPart(1);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ButtonOf(*e)->GetPart(2), nullptr);
  EXPECT_EQ(image->GetName(), "Btn Up");
  EXPECT_EQ(text->GetName(), "Text Up");
  EXPECT_EQ(text->GetDisplayText(), "Text Up");
  EXPECT_EQ(text->GetProperty("align"), "center");
  EXPECT_EQ(text->GetProperty("size"), "16");  // 100 / 6
  EXPECT_EQ(image->GetRect(), (PanelRect{0, 0, 100, 40}));
  EXPECT_EQ(text->GetDepth(), e->GetDepth() + 1);
  EXPECT_NE(project.Find(text), nullptr);
  EXPECT_GE(project.Find(text)->textBuilds, 1);
  EXPECT_EQ(project.pictures.last(), "");

  // A down text part copies the up text part's place and look; images take the whole button.
  auto d = Load(&project, "button", std::string(R"({"value":"up","flags":15,"textUp":)") +
                                       Part("T", "text", R"({"value":"Hi","size":20,"font":"Mono"})", 5, 6, 30, 10) +
                                       "}");
  d->ApplyChanges(kChangeAll, false);
  CElement* downText = ButtonOf(*d)->GetPart(3);
  ASSERT_NE(downText, nullptr);
  EXPECT_EQ(downText->GetRect(), (PanelRect{5, 6, 35, 16}));
  EXPECT_EQ(downText->GetProperty("font"), "Mono");
  EXPECT_EQ(downText->GetDisplayText(), "Hi");
  EXPECT_EQ(ButtonOf(*d)->GetPart(2)->GetRect(), (PanelRect{0, 0, 100, 40}));

  // A clone keeps the flags and makes its parts when first shown.
  auto c = d->Clone();
  EXPECT_EQ(ButtonOf(*c)->GetPartFlags(), 15);
  EXPECT_EQ(ButtonOf(*c)->GetPart(1), nullptr);
  c->ApplyChanges(kChangeAll, false);
  EXPECT_NE(ButtonOf(*c)->GetPart(3), nullptr);
  c.reset();
  d.reset();
  e.reset();
  EXPECT_TRUE(project.live.empty());
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(ButtonBody, RescalingParts) {
  struct Case {
    bool scale;
    int pos;
    int fprop;
    PanelRect after;
  } cases[] = {
      {true, 0, 0, {20, 10, 100, 30}},  // offsets 10, 0, 50, 0
      {false, 4, 0, {60, 10, 100, 30}},  // 50, 0, 50, 0
      {false, 1, 0, {110, 10, 150, 30}},
      {false, 0, 0, {10, 10, 50, 30}},
      {false, 4, 1, {10, 10, 50, 30}},  // fprop keeps the place
  };
  for (const Case& c : cases) {
    RecordingProject project;
    const std::string body = R"({"value":"up","fprop":)" + std::to_string(c.fprop) + R"(,"textUp":)" +
                             Part("T", "text", R"({"value":"x","size":10})", 10, 10, 40, 20, c.pos) + "}";
    auto e = Load(&project, "button", body);
    EXPECT_TRUE(e->ResizeTo(0, 0, 100, 0, c.scale, 0));
    CElement* part = ButtonOf(*e)->GetPart(1);
    EXPECT_EQ(part->GetRect(), c.after) << c.scale << c.pos << c.fprop;
    if (c.scale) {  // 10 x sqrt(1 x 2)
      EXPECT_EQ(part->GetProperty("size"), "14");
    }
  }
  // A live drag moves the parts and its end puts them back.
  RecordingProject project;
  auto e = Load(&project, "button", std::string(R"({"value":"up","textUp":)") +
                                       Part("T", "text", R"({"value":"x"})", 10, 10, 40, 20, 1) + "}");
  EXPECT_TRUE(e->MoveResize(0, 0, 50, 0, false, 0));
  EXPECT_EQ(ButtonOf(*e)->GetPart(1)->GetRect(), (PanelRect{60, 10, 100, 30}));
  EXPECT_TRUE(e->ApplyResize(false));
  EXPECT_EQ(ButtonOf(*e)->GetPart(1)->GetRect(), (PanelRect{10, 10, 50, 30}));
}

TEST(ButtonBody, TreeDepthAndParts) {
  RecordingProject project;
  auto e = Load(&project, "button", std::string(R"({"value":"up","flags":5,"textUp":)") +
                                       Part("T", "text", R"({"value":"x"})") + "}");
  RecordingTreeSink tree;
  e->InsertIntoTree(tree, nullptr, -1);
  ASSERT_EQ(tree.nodes.size(), 4u);  // the button, its image-up placeholder, the text, the image-down placeholder
  EXPECT_EQ(tree.nodes[1]->label, "    ");
  EXPECT_EQ(tree.nodes[1]->image, 16);
  EXPECT_EQ(tree.nodes[1]->state & 0xF000, 0x2000u);
  EXPECT_EQ(tree.nodes[2]->label, "T");
  EXPECT_EQ(tree.nodes[2]->image, 17);
  EXPECT_EQ(tree.nodes[3]->image, 18);

  e->SetDepth(10);
  EXPECT_EQ(ButtonOf(*e)->GetPart(1)->GetDepth(), 11u);
  EXPECT_EQ(e->GetMaxDepth(), 11u);

  // Parts come and go by slot; a part of the wrong body is refused.
  std::unique_ptr<CElement> removed = e->RemovePart(1, -1);
  ASSERT_NE(removed, nullptr);
  EXPECT_FALSE(e->HasText());
  EXPECT_FALSE(e->InsertPart(removed, 0, -1));
  ASSERT_NE(removed, nullptr);
  EXPECT_TRUE(e->InsertPart(removed, 3, -1));
  EXPECT_EQ(removed, nullptr);
  EXPECT_EQ(ButtonOf(*e)->GetPart(3)->GetParent(), e.get());
  EXPECT_TRUE(e->HasText());
}
