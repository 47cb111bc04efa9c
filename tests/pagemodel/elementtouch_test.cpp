// The emulator's touch on the small panel fixture, routed as the canvas routes it and timed by
// ticks of the element timers.
#include "common/fakeelementtimers.h"
#include "common/fakepanelproject.h"
#include "common/panelfixture.h"
#include "common/touchrouter.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "pagemodel/sliderelement.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The fixture's landscape screen, shown at "Main_Page", with its element timers and router.
struct Panel {
  // The router keeps a way to ask for the touch list rather than a copy, so it sees the elements
  // as they are at the moment of each call.
  Panel() : router(&timers, [this] { return TouchList(); }) {
    // Set before the screen is loaded, so the timers are in place when its elements are built.
    project.timers = &timers;
    screen = panelfixture::LoadLandscape(&project);
    EXPECT_NE(screen, nullptr);
    screen->ShowPage("Main_Page", QString(), QString());
  }
  // The elements of every shown render object, as the scene lists them.
  std::vector<CElement*> TouchList() {
    // Collected anew on each call, because a reload or a hidden element changes what is live and
    // shown.
    std::vector<CElement*> list;
    for (const auto& object : project.live)
      if (object->shown && object->element)
        list.push_back(object->element);
    return list;
  }
  CElement* Find(const char* name) {
    CElement* e = screen->FindElement(name, "Main_Page", QString(), QString());
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  QString ButtonState(const char* name) {
    // The cast gives null for any other kind of body, so pass only the names of buttons.
    return dynamic_cast<CButtonElement*>(Find(name)->GetBody())->GetShownState();
  }

  // Members are destroyed in reverse order of declaration: the screen goes before the project and
  // the timers that its elements refer to. Keep the screen and the router below them.
  FakeElementTimers timers;
  RecordingProject project;
  std::unique_ptr<CScreen> screen;
  TouchRouter router;
};

// Canvas points of the fixture.
constexpr PanelPoint kOutputButton{100, 50};  // ButtonOutput_1: 20,20 160 x 60
constexpr PanelPoint kRow1Button{90, 145};    // OutputList 20,120 300 x 80; RowButton_1 100 x 50
// The centre of the knob at value 0, which covers 20..40 by 240..280.
constexpr PanelPoint kKnob{30, 260};          // Volume 20,240 220 x 40; knob 20 x 40 at value 0

}  // namespace

// Pins down the layout that the touch tests rely on, so that a changed fixture fails here and not
// as a puzzling touch result.
TEST(PanelFixture, HoldsEveryTouchableKind) {
  const Json::Value root = panelfixture::ProjectRoot();
  EXPECT_TRUE(root["deviceName"].isString());
  Panel panel;
  CPage* page = panel.screen->FindMainPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetRect(), (PanelRect{0, 0, 1024, 768}));
  EXPECT_EQ(page->GetSubPage(0)->GetName(), "Switcher_Page");
  EXPECT_TRUE(page->GetSubPage(0)->IsActive());
  const struct {
    const char* name;
    int kind;
  } elements[] = {{"ButtonOutput_1", kKindButton}, {"Title", kKindText},   {"TouchPad", kKindImage},
                  {"OutputList", kKindList},       {"Volume", kKindSlider}, {"Frame", kKindGraphic}};
  // ASSERT, because the loop below indexes the table by the page's own count.
  ASSERT_EQ(page->ElementCount(), static_cast<int>(std::size(elements)));
  for (int i = 0; i < page->ElementCount(); ++i) {
    EXPECT_EQ(page->GetElement(i)->GetName(), elements[i].name);
    EXPECT_EQ(page->GetElement(i)->GetKind(), elements[i].kind) << elements[i].name;
    EXPECT_TRUE(page->GetElement(i)->IsActive()) << elements[i].name;
  }
  auto* list = dynamic_cast<CListElement*>(panel.Find("OutputList")->GetBody());
  ASSERT_EQ(list->GetRowCount(), 3);
  EXPECT_EQ(list->GetRowAt(2)->GetOrigin(), (PanelPoint{20, 120}));
  // Every row has the list's origin and is moved by its offset. Rows are 100 wide, so the third
  // lies at 2 x 100 = 200.
  EXPECT_EQ(list->GetRowAt(2)->GetOriginOffset(), (PanelPoint{200, 0}));
  EXPECT_EQ(panel.Find("RowText_2")->GetKind(), kKindText);
  auto* slider = dynamic_cast<CSliderElement*>(panel.Find("Volume")->GetBody());
  // The knob's travel, not the element's width: 220 less the knob's 20.
  EXPECT_EQ(slider->GetShownLength(), 200);
  EXPECT_EQ(slider->GetPart(kSliderKnob)->GetVisibleRect(), (PanelRect{20, 240, 40, 280}));
  EXPECT_NE(slider->GetPart(kSliderValueText), nullptr);
  for (const char* picture : {"output_up.png", "output_down.png", "touchpad.png", "knob.png"}) {
    // Checks both that the project came to know the picture and that the file is really in the
    // fixture's folder.
    EXPECT_TRUE(panel.project.pictures.contains(picture)) << picture;
    EXPECT_TRUE(QFile::exists(panelfixture::Folder() + "/" + picture)) << picture;
  }
}

TEST(ElementTouch, ButtonPressIsReportedOnceAfterItsDelay) {
  {
    // A click inside the delay: the tick reports the press and releases the button.
    Panel panel;
    CElement* button = panel.router.Down(kOutputButton.x, kOutputButton.y);
    ASSERT_EQ(button, panel.Find("ButtonOutput_1"));
    EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "down");
    // The press is delayed by one period of 0.01 seconds, and a single tick stands for that
    // period.
    EXPECT_DOUBLE_EQ(panel.timers.Period(button), 0.01);
    panel.router.Up(kOutputButton.x, kOutputButton.y);
    // Released before the tick, the button still shows "down" and nothing is reported yet; the
    // tick does both jobs at once.
    EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "down");
    EXPECT_TRUE(panel.project.events.isEmpty());
    panel.timers.TickAll();
    EXPECT_EQ(panel.project.events, QStringList{"press:ButtonOutput_1"});
    EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "up");
    // With the finger gone the tick also stops the timer, so the press cannot be reported again.
    EXPECT_FALSE(panel.timers.IsRunning(button));
  }
  {
    // Held for a second: reported once, still down until the release, which reports nothing.
    Panel panel;
    panel.router.Down(kOutputButton.x, kOutputButton.y);
    // 100 ticks of 0.01 seconds make the second.
    for (int i = 0; i < 100; ++i)
      panel.timers.TickAll();
    EXPECT_EQ(panel.project.events, QStringList{"press:ButtonOutput_1"});
    EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "down");
    // 105 is still within the button's 20..180, so this counts as a release inside.
    panel.router.Move(kOutputButton.x + 5, kOutputButton.y);
    panel.router.Up(kOutputButton.x + 5, kOutputButton.y);
    EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "up");
    EXPECT_EQ(panel.project.events, QStringList{"press:ButtonOutput_1"});
  }
  for (bool restored : {false, true}) {
    // Released outside before the tick, or the panel restored meanwhile: nothing is reported.
    Panel panel;
    // The touch is ended before any tick, either by a restore or by a release at 500,500, far
    // outside the button. The tick that follows must find no press left to report.
    CElement* button = panel.router.Down(kOutputButton.x, kOutputButton.y);
    if (restored)
      button->RestoreRuntimeState();
    else
      panel.router.Up(500, 500);
    panel.timers.TickAll();
    EXPECT_TRUE(panel.project.events.isEmpty()) << restored;
    EXPECT_FALSE(panel.timers.IsRunning(button));
    EXPECT_FALSE(button->IsPressActive());
  }
}

TEST(ElementTouch, PartsNeverTakeATouch) {
  Panel panel;
  auto* button = dynamic_cast<CButtonElement*>(panel.Find("ButtonOutput_1")->GetBody());
  // The point lies within the button, so the refusal comes from being a part. The touch is left to
  // the element that owns it.
  EXPECT_FALSE(button->GetPart(0)->TouchHitTest(kOutputButton.x, kOutputButton.y, 0));
  auto* slider = dynamic_cast<CSliderElement*>(panel.Find("Volume")->GetBody());
  CElement* knob = slider->GetPart(kSliderKnob);
  // Shows that the point is on the knob, so the false in the next line cannot be a plain miss.
  EXPECT_TRUE(knob->GetVisibleRect().Contains(kKnob.x, kKnob.y));
  EXPECT_FALSE(knob->TouchHitTest(kKnob.x, kKnob.y, 0));
  // The knob is itself a button with parts, and the rule holds at that second level too.
  EXPECT_FALSE(dynamic_cast<CButtonElement*>(knob->GetBody())->GetPart(0)->TouchHitTest(kKnob.x, kKnob.y, 0));
  EXPECT_EQ(panel.router.Down(kKnob.x, kKnob.y), panel.Find("Volume"));
  // Texts, groups and graphics take nothing.
  EXPECT_EQ(panel.router.Down(250, 40), nullptr);   // Title
  EXPECT_EQ(panel.router.Down(100, 400), nullptr);  // Frame
}

TEST(ElementTouch, SliderDragReportsRoundedValues) {
  Panel panel;
  auto* slider = dynamic_cast<CSliderElement*>(panel.Find("Volume")->GetBody());
  // The knob centres on the finger, so half its width is taken off: 70 - 20 - 10 = 40 of the 200
  // of travel gives 20.
  ASSERT_EQ(panel.router.Down(20 + 50, kKnob.y), panel.Find("Volume"));
  EXPECT_EQ(panel.project.events, QStringList{"slider:Volume=20"});
  EXPECT_EQ(slider->GetPart(kSliderKnob)->GetProperty("value"), "down");
  panel.router.Move(20 + 60, kKnob.y);
  panel.router.Up(20 + 60, kKnob.y);
  // At x 80 the sum is 80 - 20 - 10 = 50 of 200, which is 25. The release at the same point adds
  // no third report.
  EXPECT_EQ(panel.project.events, (QStringList{"slider:Volume=20", "slider:Volume=25"}));
  EXPECT_EQ(slider->GetPart(kSliderKnob)->GetProperty("value"), "up");
  // The knob is 20 wide around the finger's 80, hence 70..90.
  EXPECT_EQ(slider->GetPart(kSliderKnob)->GetVisibleRect(), (PanelRect{70, 240, 90, 280}));
  EXPECT_EQ(panel.timers.starts, 0);  // a slider needs no timer
}

TEST(ElementTouch, TouchPadDraggedOutEndsAtItsLastPoint) {
  Panel panel;
  ASSERT_EQ(panel.router.Down(600, 50), panel.Find("TouchPad"));
  panel.router.Move(700, 100);
  // Leaving the pad ends the touch at once, with the last point inside it, 700,100. The move and
  // the release that follow are outside and add nothing.
  panel.router.Move(1000, 100);  // out of 560..960
  panel.router.Move(1001, 100);
  panel.router.Up(1001, 100);
  EXPECT_EQ(panel.project.events, (QStringList{"paddown:TouchPad", "paddrag:TouchPad", "padup:TouchPad"}));
  // One point for each of the three events; the last two are equal because the end repeats the
  // last drag point.
  EXPECT_EQ(panel.project.padPoints, (std::vector<PanelPoint>{{600, 50}, {700, 100}, {700, 100}}));

  // Released inside it ends where the finger left it.
  panel.router.Down(600, 50);
  panel.router.Up(610, 60);
  // The tick gives any timer still pending its chance to add a second end before the count is
  // checked.
  panel.timers.TickAll();
  EXPECT_EQ(panel.project.padPoints.back(), (PanelPoint{610, 60}));
  EXPECT_EQ(panel.project.events.count("padup:TouchPad"), 2);
}

TEST(ElementTouch, InvisibleElementAnswersOnlyTheCancel) {
  Panel panel;
  CElement* button = panel.Find("ButtonOutput_1");
  ASSERT_EQ(panel.router.Down(kOutputButton.x, kOutputButton.y), button);
  // Hidden while pressed, so the button goes into the calls below with a press under way.
  button->SetProperty("visible", "0", 0);
  const int x = kOutputButton.x, y = kOutputButton.y;
  // The router found the button at this very point a moment ago; only the visibility has changed.
  EXPECT_FALSE(button->TouchHitTest(x, y, 0));
  EXPECT_FALSE(button->OnTouchDown(x, y, &panel.timers, 0));
  EXPECT_FALSE(button->IsTouchActive(x, y, 0));
  EXPECT_FALSE(button->OnTouchMove(false, x, y, &panel.timers, 0));
  EXPECT_FALSE(button->OnTouchUp(x, y, 0));
  // None of the refused calls has ended the press, not even the release. The cancel must therefore
  // work on an invisible element, or the button would stay down.
  EXPECT_TRUE(button->IsPressActive());
  EXPECT_TRUE(button->OnTouchCancel());
  EXPECT_FALSE(button->IsPressActive());
  EXPECT_EQ(panel.ButtonState("ButtonOutput_1"), "up");
  EXPECT_EQ(panel.router.Down(x, y), nullptr);
}

TEST(ElementTouch, ListDraggedFromARowButtonGlidesToARow) {
  Panel panel;
  CElement* element = panel.Find("OutputList");
  auto* list = dynamic_cast<CListElement*>(element->GetBody());
  // The row's button gets the touch, not the list that holds it, and yet the moves below scroll
  // the list.
  ASSERT_EQ(panel.router.Down(kRow1Button.x, kRow1Button.y), panel.Find("RowButton_1"));
  panel.router.Move(kRow1Button.x - 11, kRow1Button.y);  // past the threshold: the drag anchors
  // The drag is measured from the anchor and not from the first touch, so the 11 that crossed the
  // threshold do not count and the value is 130.
  panel.router.Move(kRow1Button.x - 11 - 130, kRow1Button.y);
  EXPECT_EQ(list->GetProperty("moveValue"), "130");
  panel.router.Up(kRow1Button.x - 11 - 130, kRow1Button.y);
  EXPECT_DOUBLE_EQ(panel.timers.Period(element), 0.2);
  EXPECT_EQ(panel.timers.TickAll(), 2);  // the button's press timer stops, the list lands
  // The glide goes on in the direction of the drag: from 130 it lands on 200, although 100 is
  // nearer.
  EXPECT_EQ(list->GetProperty("moveValue"), "200");
  // Rows count from 1 here, so an offset of 200 at 100 a row is row 3.
  EXPECT_EQ(list->GetProperty("value"), "3");
  // The third row has offset 200 less the scrolled 200, which puts it at the list's left edge.
  EXPECT_EQ(list->GetRowAt(2)->GetVisibleRect(), (PanelRect{20, 120, 120, 200}));
  EXPECT_EQ(panel.timers.TickAll(), 0);
  // The button moved away under the finger: released outside, its press is not reported.
  EXPECT_TRUE(panel.project.events.isEmpty());
  EXPECT_EQ(panel.ButtonState("RowButton_1"), "up");

  // A cancel while dragging scrolls back to the current row at once.
  ASSERT_EQ(panel.router.Down(kRow1Button.x, kRow1Button.y), panel.Find("RowButton_3"));
  // Dragged the other way, these 11 again only set the anchor.
  panel.router.Move(kRow1Button.x + 11, kRow1Button.y);
  panel.router.Move(kRow1Button.x + 11 + 40, kRow1Button.y);
  // The list stood at 200, and 40 to the right takes it back to 160. That lies between 100 and
  // 200, so the current row is already 2 during the drag.
  EXPECT_EQ(list->GetProperty("moveValue"), "160");
  EXPECT_EQ(list->GetProperty("value"), "2");
  panel.router.Cancel();
  // Row 2 starts at 100. No tick runs between the cancel and this check, so the list must not wait
  // for its timer.
  EXPECT_EQ(list->GetProperty("moveValue"), "100");
  EXPECT_FALSE(element->IsScrolling());
}

TEST(ElementTouch, ReloadWithTimersPendingRunsNothing) {
  Panel panel;
  panel.router.Down(kOutputButton.x, kOutputButton.y);
  panel.router.Up(kOutputButton.x, kOutputButton.y);
  panel.router.Down(kRow1Button.x, kRow1Button.y);
  panel.router.Move(kRow1Button.x - 11, kRow1Button.y);
  panel.router.Move(kRow1Button.x - 100, kRow1Button.y);
  panel.router.Up(kRow1Button.x - 100, kRow1Button.y);
  // The output button and the row's button each wait with a press timer, and the list with its
  // glide.
  ASSERT_EQ(panel.timers.running.size(), 3u);
  // Loads into the same screen object, which replaces elements that still have timers running.
  // Those timers have to go with them, or a later tick would reach an element that no longer
  // exists.
  EXPECT_TRUE(panel.screen->LoadJson(panelfixture::ProjectRoot()["landscapeView"], 0, false));
  EXPECT_TRUE(panel.timers.running.empty());
  EXPECT_EQ(panel.timers.TickAll(), 0);
  // The first click was released within its delay and would have been reported by the next tick;
  // the reload drops it.
  EXPECT_TRUE(panel.project.events.isEmpty());
  // No render object was destroyed that the project did not know, so the old elements gave theirs
  // back only once.
  EXPECT_EQ(panel.project.unknownDestroys, 0);
}
