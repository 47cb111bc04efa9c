#include "bodytest.h"
#include "common/fakepanelproject.h"
#include "pagemodel/element.h"
#include "pagemodel/sliderelement.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using bodytest::Parse;

CSliderElement* SliderOf(CElement& e) { return dynamic_cast<CSliderElement*>(e.GetBody()); }

// A slider "S" at 0,0 (width 220, height 40) with a knob 20 x 40 and a value text; `keys` are
// further body keys as a JSON object text.
std::unique_ptr<CElement> MakeSlider(RecordingProject& project, const std::string& keys) {
  Json::Value body = Parse(keys);
  body["buttonCur"] = Parse(R"({"name":"Knob","type":"button","x":0,"y":0,"width":20,"height":40,
      "body":{"value":"up","flags":0}})");
  body["textCur"] = Parse(R"({"name":"Text","type":"text","x":0,"y":0,"width":60,"height":20,
      "body":{"value":"%.0f"}})");
  Json::Value v = Parse(R"({"name":"S","type":"slider","x":0,"y":0,"width":220,"height":40})");
  v["body"] = body;
  auto e = std::make_unique<CElement>(nullptr, &project, nullptr);
  EXPECT_TRUE(e->LoadJson(v, 0, false));
  return e;
}

QString KnobState(CSliderElement& slider) { return slider.GetPart(kSliderKnob)->GetProperty("value"); }

}  // namespace

TEST(SliderBody, LoadsUnclampedAndSavesItsKeys) {
  RecordingProject project;
  auto e = bodytest::Load(&project, "slider", R"({"value":5})");
  CSliderElement* slider = SliderOf(*e);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetFlags(), 0);
  EXPECT_EQ(slider->GetShownValue(), 5.0);
  EXPECT_EQ(slider->GetKnobOffset(), (PanelPoint{5, 0}));
  const Json::Value saved = bodytest::SavedBody(*e);
  EXPECT_EQ(bodytest::Keys(saved),
            "flags=0 length=1 max=1.0 min=0.0 nSteps=1 textType=\"fix\" type=\"hfield\" value=5.0 ");
  EXPECT_TRUE(saved["value"].isDouble() && saved["min"].isDouble() && saved["max"].isDouble());

  CElement bare(nullptr, &project, nullptr);
  EXPECT_EQ(CSliderElement(bare, nullptr, &project).GetFlags(), 63);
  EXPECT_FALSE(slider->LoadJson(Parse(R"({"value":"5"})"), 0, true));
  EXPECT_EQ(slider->GetShownValue(), 5.0);

  // Parts round-trip under their keys; a clone has none until change bit 0x40 makes "Empty" ones.
  auto full = MakeSlider(project, R"({"value":3,"type":"vsteps","nSteps":4,"max":10,"length":100,
      "textType":"uvmove","link":"Vol","lkey":"level"})");
  const Json::Value body = bodytest::SavedBody(*full);
  EXPECT_EQ(body["buttonCur"]["name"].asString(), "Knob");
  EXPECT_EQ(body["textCur"]["name"].asString(), "Text");
  EXPECT_EQ(body["lkey"].asString(), "level");
  EXPECT_EQ(body["type"].asString(), "vsteps");
  std::unique_ptr<CElement> clone = full->Clone();
  CSliderElement* cloned = SliderOf(*clone);
  EXPECT_EQ(cloned->GetPart(kSliderKnob), nullptr);
  EXPECT_EQ(cloned->GetLinkKey(), "value");
  clone->ApplyChanges(0x40, false);
  ASSERT_NE(cloned->GetPart(kSliderKnob), nullptr);
  EXPECT_EQ(cloned->GetPart(kSliderKnob)->GetName(), "Empty");
  EXPECT_EQ(cloned->GetPart(kSliderValueText)->GetKind(), kKindText);
  EXPECT_EQ(cloned->GetPart(kSliderMinImage), nullptr);
}

TEST(SliderBody, ValueIsClampedAndSnapped) {
  struct Case {
    const char* keys;
    const char* value;
    double shown;
  } cases[] = {
      {R"({"value":0,"max":10})", "7", 7.0},
      {R"({"value":0,"max":10})", "12", 10.0},
      {R"({"value":0,"min":10,"max":0})", "12", 10.0},  // either end may be the larger
      {R"({"value":0,"min":10,"max":0})", "-3", 0.0},
      {R"({"value":0,"type":"vsteps","max":10,"nSteps":6})", "5", 6.0},  // half a step rounds up
      {R"({"value":0,"type":"vsteps","max":10,"nSteps":6})", "4.9", 4.0},
      {R"({"value":1,"type":"hsteps","min":1,"max":4,"nSteps":4})", "2.4", 2.0},
      {R"({"value":1,"type":"hsteps","min":1,"max":4,"nSteps":4})", "2.5", 3.0},
      {R"({"value":1,"type":"hfixsteps","min":0.5,"max":2.5,"nSteps":3})", "0.5", 1.0},  // the grid counts from 0
      {R"({"value":1,"type":"hfixsteps","min":0.5,"max":2.5,"nSteps":3})", "2.5", 2.5},  // but stays in range
      {R"({"value":0,"type":"hsteps","min":3,"max":3,"nSteps":4})", "9", 3.0},            // no step: finite
  };
  for (const Case& c : cases) {
    RecordingProject project;
    project.attached = false;
    auto e = bodytest::Load(&project, "slider", c.keys);
    CSliderElement* slider = SliderOf(*e);
    e->SetProperty("value", c.value, 0);
    EXPECT_DOUBLE_EQ(slider->GetShownValue(), c.shown) << c.keys << " " << c.value;
    EXPECT_DOUBLE_EQ(slider->GetValue(), c.shown) << "not attached: the design value follows";
    EXPECT_TRUE(std::isfinite(slider->GetShownValue()));
  }
}

TEST(SliderBody, KnobOffsetAndProperties) {
  RecordingProject project;
  auto h = bodytest::Load(&project, "slider", R"({"value":2.5,"max":10,"length":100})");
  EXPECT_EQ(SliderOf(*h)->GetKnobOffset(), (PanelPoint{25, 0}));
  auto v = bodytest::Load(&project, "slider", R"({"value":2.5,"type":"vfield","max":10,"length":100})");
  EXPECT_EQ(SliderOf(*v)->GetKnobOffset(), (PanelPoint{0, -25}));

  // "type" lays out again but the knob keeps its place until the value changes.
  EXPECT_EQ(h->SetProperty("type", "vfield", 0), 1);
  EXPECT_EQ(SliderOf(*h)->GetKnobOffset(), (PanelPoint{25, 0}));
  EXPECT_EQ(h->SetProperty("value", "5", 0), 1);
  EXPECT_EQ(SliderOf(*h)->GetKnobOffset(), (PanelPoint{0, -50}));

  // Attached: only the shown numbers move, but "max" sets the steps of both copies.
  EXPECT_EQ(h->SetProperty("max", "15", 0), 1);
  EXPECT_EQ(SliderOf(*h)->GetSteps(), 16);
  EXPECT_EQ(SliderOf(*h)->GetShownSteps(), 16);
  EXPECT_EQ(bodytest::SavedBody(*h)["max"].asDouble(), 10.0);
  EXPECT_EQ(h->GetProperty("max"), "15.000000");
  EXPECT_EQ(h->SetProperty("max", "3e9", 0), 1);  // more steps than an int holds: saturated
  EXPECT_EQ(SliderOf(*h)->GetSteps(), 2147483647);
  EXPECT_EQ(h->SetProperty("format", "%d", 0), 0);  // no value text
  EXPECT_EQ(h->SetProperty("length", "x", 0), 0);
  EXPECT_EQ(h->GetProperty("textType"), "fix");
  EXPECT_EQ(h->SetProperty("textType", "uvfix", 0), 1);
  EXPECT_EQ(h->GetProperty("textType"), "uvfix");

  // The value text shows the value through its pattern; not attached, "format" changes it.
  RecordingProject loose;
  loose.attached = false;
  auto t = MakeSlider(loose, R"({"value":20,"max":100,"length":200})");
  EXPECT_EQ(t->GetProperty("value"), "%.0f");  // the fake project formats to the pattern
  EXPECT_EQ(t->GetProperty("format"), "%.0f");
  EXPECT_EQ(t->SetProperty("format", "%.1f dB", 0), 1);
  EXPECT_EQ(t->GetProperty("format"), "%.1f dB");
  EXPECT_EQ(t->GetProperty("value"), "%.1f dB");
}

TEST(SliderBody, DragReportsRoundedChanges) {
  struct Step {
    int x;
    const char* reports;  // the project's slider events after this step, "" for none
  };
  struct Case {
    const char* keys;
    int press;  // canvas x of the press
    std::vector<Step> moves;
  } cases[] = {
      // 0..100 over 200 px, knob centred at 10: the first step jumps the knob to the press.
      {R"({"value":0,"max":100,"length":200})", 50, {{60, "slider:S=20 slider:S=25"}}},
      // 0..1 over 100 px: a report only when the rounded value changes.
      {R"({"value":0.2,"max":1,"length":100})", 30, {{50, ""}, {70, "slider:S=1"}}},
      // Steps of 2 at 4 px a unit from 6: each step starts from the snapped value.
      {R"({"value":6,"type":"hsteps","max":10,"nSteps":6,"length":40})", 34,
       {{37, "slider:S=7"}, {40, "slider:S=7 slider:S=7"}, {45, "slider:S=7 slider:S=7 slider:S=7"}}},
      // Beyond the maximum: the maximum, reported once.
      {R"({"value":0,"max":10,"length":100})", 10, {{500, "slider:S=10"}, {600, "slider:S=10"}}},
  };
  for (const Case& c : cases) {
    RecordingProject project;
    auto e = MakeSlider(project, c.keys);
    CSliderElement* slider = SliderOf(*e);
    e->Activate(1);
    ASSERT_TRUE(e->TouchHitTest(c.press, 20, 0)) << c.keys;
    e->OnTouchDown(c.press, 20, nullptr, 0);
    EXPECT_EQ(KnobState(*slider), "down");
    for (const Step& s : c.moves) {
      EXPECT_TRUE(e->OnTouchMove(false, s.x, 20, nullptr, 0));
      EXPECT_EQ(project.events.join(' '), s.reports) << c.keys << " at " << s.x;
    }
    const QStringList before = project.events;
    e->OnTouchUp(c.moves.back().x, 20, 0);
    EXPECT_EQ(project.events, before) << "a release where the last move was changes nothing";
    EXPECT_EQ(KnobState(*slider), "up");
    EXPECT_EQ(slider->GetGrabPoint(), (PanelPoint{}));
  }
  {
    // The steps case in numbers: 6.75 snaps back to 6, 7.25 to 8.
    RecordingProject project;
    auto e = MakeSlider(project, R"({"value":6,"type":"hsteps","max":10,"nSteps":6,"length":40})");
    e->Activate(1);
    SliderOf(*e)->OnDrag({34, 20});
    SliderOf(*e)->OnDrag({37, 20});
    EXPECT_DOUBLE_EQ(SliderOf(*e)->GetShownValue(), 6.0);
    SliderOf(*e)->OnDrag({42, 20});
    EXPECT_DOUBLE_EQ(SliderOf(*e)->GetShownValue(), 8.0);
  }
}

TEST(SliderBody, VerticalDragAndDegenerateRanges) {
  RecordingProject project;
  auto v = MakeSlider(project, R"({"value":0,"type":"vfield","max":100,"length":200})");
  v->Activate(1);
  CSliderElement* slider = SliderOf(*v);
  slider->OnDrag({10, 20});  // the knob's centre: no travel
  EXPECT_TRUE(slider->OnDrag({10, -20}));  // up increases the value
  EXPECT_DOUBLE_EQ(slider->GetShownValue(), 20.0);
  EXPECT_EQ(slider->GetKnobOffset(), (PanelPoint{0, -40}));
  slider->OnRelease({10, -20});

  // A range of no width or a travel of no length leaves the value alone.
  for (const char* keys : {R"({"value":3,"min":3,"max":3,"length":100})", R"({"value":3,"max":10,"length":0})"}) {
    auto e = MakeSlider(project, keys);
    e->Activate(1);
    EXPECT_FALSE(SliderOf(*e)->OnDrag({0, 20}));
    EXPECT_FALSE(SliderOf(*e)->OnDrag({200, 20}));
    EXPECT_DOUBLE_EQ(SliderOf(*e)->GetShownValue(), 3.0) << keys;
  }
}

TEST(SliderBody, HeldOnlyValueTextAndCancel) {
  RecordingProject project;  // attached
  auto e = MakeSlider(project, R"({"value":10,"max":100,"length":200,"textType":"uvfix"})");
  CSliderElement* slider = SliderOf(*e);
  CElement* text = slider->GetPart(kSliderValueText);
  e->Activate(1);
  EXPECT_FALSE(text->IsActive());  // shows only while the knob is held
  EXPECT_TRUE(slider->GetPart(kSliderKnob)->IsActive());
  ASSERT_TRUE(e->TouchHitTest(40, 20, 0));
  e->OnTouchDown(40, 20, nullptr, 0);
  EXPECT_TRUE(text->IsActive());
  e->OnTouchMove(false, 60, 20, nullptr, 0);
  EXPECT_DOUBLE_EQ(slider->GetShownValue(), 25.0);
  EXPECT_FALSE(e->OnTouchCancel());
  EXPECT_FALSE(text->IsActive());
  EXPECT_EQ(KnobState(*slider), "up");
  EXPECT_DOUBLE_EQ(slider->GetShownValue(), 25.0);
  EXPECT_DOUBLE_EQ(slider->GetValue(), 10.0);  // attached: the design value stays
  EXPECT_EQ(project.events.join(' '), "slider:S=15 slider:S=25");

  // Not attached, the value text shows with the slider.
  RecordingProject loose;
  loose.attached = false;
  auto l = MakeSlider(loose, R"({"value":10,"max":100,"length":200,"textType":"uvmove"})");
  l->Activate(1);
  EXPECT_TRUE(SliderOf(*l)->GetPart(kSliderValueText)->IsActive());
  // "uvmove" moves the text with the knob.
  EXPECT_EQ(SliderOf(*l)->GetPart(kSliderValueText)->GetOrigin(), (PanelPoint{20, 0}));
}
