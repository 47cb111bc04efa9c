/*
 * Builds the main window over a network that opens nothing and checks its ribbon, status bar
 * panes, command map, galleries, shortcuts and F6 focus ring from the widgets the window really
 * makes. Each test makes its own RibbonFrame and calls Create() before it uses the bars. Commands
 * then travel through the frame's router: SendCommand, a click or a key runs the handler at once,
 * while an action turns enabled or grey at RunUpdatePass, so tests run that pass before they read
 * or click. The zoom and fit-to-window values live both in the window and in the canvas view, and
 * several tests set the two apart on purpose to see which one a call changes.
 */
#include "app/mainfrm.h"
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/docking/framedocking.h"
#include "app/ribbon/framebars.h"
#include "app/scan/scanconnections.h"
#include "app/view/viewcommands.h"
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "network/networkscan.h"
#include "ui/ribbonbar.h"
#include "ui/ribbongallery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QToolButton>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// A network that has no addresses and opens nothing.
class QuietNetwork : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster*) override {}
  // The list is emptied as well as false returned, so a caller that ignores the result still finds
  // no address from an earlier call.
  bool GetLocalAddresses(QStringList& out) override {
    out.clear();
    return false;
  }
  void CloseSockets() override {}
};

// A main window that can be built with or without its scan handlers. The network is handed over at
// construction, so no test here reaches a real socket through it.
class RibbonFrame : public CMainFrame {
public:
  // m_bScan is set after the CMainFrame constructor has finished. A call to RegisterScanCommands
  // from inside that constructor would reach the base version and ignore the flag, so the switch
  // works for calls made later.
  explicit RibbonFrame(bool scan = true) : CMainFrame(std::make_unique<QuietNetwork>()), m_bScan(scan) {}

protected:
  void RegisterScanCommands() override {
    if (m_bScan)
      CMainFrame::RegisterScanCommands();
  }

private:
  bool m_bScan;
};

// What a command's update handler says about it, used both for expected rows and for what StateOf
// reads. The -1 of `enabled` appears in expected rows alone; StateOf gives 0 or 1 there.
struct State {
  int enabled;  // -1: whether its part is built decides
  int check;    // -1: the update handler leaves the mark alone
};

// Asks the router as an update pass would, but with no control behind the id, so ids that no
// widget carries can be checked too. The mark counts only if the handler touched it; otherwise -1
// keeps "left alone" apart from "set to 0".
State StateOf(CMainFrame& f, int id) {
  CCmdUI ui(id, nullptr);
  f.Router().UpdateState(ui);
  return {ui.m_bEnabled ? 1 : 0, ui.m_bCheckChanged ? ui.m_nCheck : -1};
}

// Expands "a-b" ranges given as pairs.
std::vector<int> Ids(std::initializer_list<std::pair<int, int>> ranges) {
  // Both ends are included: {442, 447} gives six ids and {484, 484} gives one. A pair whose first
  // is above its last adds nothing.
  std::vector<int> ids;
  for (const auto& [first, last] : ranges)
    for (int id = first; id <= last; ++id)
      ids.push_back(id);
  return ids;
}

// Stands in for a ribbon gallery: the test sets selectedId and selectedIndex as a user's choice,
// and the update handlers leave their results in checked, items and height. It is a QObject
// because the router passes a notification's sender as one, and the handler has to find the
// gallery interface from it.
class FakeGallery : public QObject, public IRibbonGallery {
public:
  void SetCheckedItem(int id) override { checked = id; }
  int SelectedItemId() const override { return selectedId; }
  int SelectedIndex() const override { return selectedIndex; }
  void RemoveAllItems() override { items.clear(); }
  void AddItem(int, const QString& text) override { items << text; }
  // The undo gallery's expected height rests on this: three entries of 20 and 2 more make 62, and
  // an empty list gives 2.
  int ItemHeight() const override { return 20; }
  void SetHeight(int pixels) override { height = pixels; }

  int checked = -1, selectedId = -1, selectedIndex = -1, height = 0;
  QStringList items;
};

// googletest makes a new fixture object for each test, so the home folder and the recorded prompts
// never carry over. Each window is a local of the test body and is gone before these members are
// destroyed.
class RibbonTest : public ::testing::Test {
protected:
  TempHome home;
  FakePrompts prompts;
};

}  // namespace

TEST_F(RibbonTest, SliderMappingAndTheZoomSliderHandler) {
  // The scale has two straight halves that meet at position 500, which is 100%. Below it 500
  // positions span 90 percent points: 445 gives 10 + 445 * 90 / 500 = 90.1, so 90. Above it they
  // span 400: 520 gives 100 + 20 * 400 / 500 = 116.
  const std::pair<int, int> fromPos[] = {{0, 10}, {500, 100}, {1000, 500}, {520, 116}, {530, 124}, {445, 90}};
  for (const auto& [pos, zoom] : fromPos)
    EXPECT_EQ(CFrameBars::ZoomFromSliderPos(pos), zoom) << pos;
  // The same two halves the other way round: 55% lies 45 points above the lowest zoom, and 45 *
  // 500 / 90 = 250.
  const std::pair<int, int> fromZoom[] = {{10, 0}, {100, 500}, {500, 1000}, {55, 250}, {11, 6}};
  for (const auto& [zoom, pos] : fromZoom)
    EXPECT_EQ(CFrameBars::SliderPosFromZoom(zoom), pos) << zoom;  // 11: 5.55 rounds up

  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  auto* slider = qobject_cast<QSlider*>(f.Bars().FindStatusPane(CFrameBars::kZoomSliderPane));
  auto* percent = qobject_cast<QAbstractButton*>(f.Bars().FindStatusPane(CFrameBars::kZoomPercentPane));
  ASSERT_TRUE(slider && percent);
  // Codes 0 and 2 step down, 1 and 3 step up, 5 drags to `position`, 6 and 7 go to the ends, and 4
  // and 9 change nothing. Steps land on whole tens: 105 goes to 90 or 110, as if it were 100
  // first, and 15 stops at the lowest zoom, 10. A drag near the middle snaps: position 520 maps to
  // 116 yet gives 100, while 530 and 445 keep their 124 and 90.
  const struct {
    int zoom, code, position, expected;
  } cases[] = {
      {105, 0, 0, 90}, {105, 1, 0, 110}, {15, 0, 0, 10},    {495, 1, 0, 500}, {15, 2, 0, 10},
      {495, 3, 0, 500}, {200, 4, 0, 200}, {200, 5, 520, 100}, {200, 5, 530, 124}, {200, 5, 445, 90},
      {200, 6, 0, 10},  {200, 7, 0, 500}, {200, 9, 0, 200},
  };
  for (const auto& c : cases) {
    // The window and the canvas view each hold a zoom, so both start from the same value.
    // Fit-to-window on and an empty percent text are markers: they show afterwards whether the
    // handler went through with a change or stopped because the zoom was the same.
    f.Bars().m_nZoom = c.zoom;
    f.View()->SetZoom(c.zoom);
    f.Bars().m_bFitToWindow = 1;
    percent->setText(QString());
    f.Bars().OnZoomSlider(slider, c.code, c.position);
    EXPECT_EQ(f.Bars().m_nZoom, c.expected) << c.zoom << " code " << c.code;
    EXPECT_EQ(f.View()->Zoom(), c.expected) << c.zoom << " code " << c.code;
    if (c.expected != c.zoom) {
      EXPECT_EQ(f.Bars().m_bFitToWindow, 0);
      EXPECT_EQ(slider->value(), CFrameBars::SliderPosFromZoom(c.expected));
      EXPECT_EQ(percent->text(), QString::asprintf("%i%%", c.expected));
    } else {
      EXPECT_EQ(f.Bars().m_bFitToWindow, 1) << "no change, nothing else happens";
    }
  }
  EXPECT_EQ(percent->text(), QString()) << "the last case changed nothing";
  f.Bars().m_nZoom = 200;
  // Code 7 sent from the slider would give 500, so an unchanged 200 shows that the sender's type
  // is checked before the code is used.
  f.Bars().OnZoomSlider(percent, 7, 0);  // not a slider
  EXPECT_EQ(f.Bars().m_nZoom, 200);
}

TEST_F(RibbonTest, StatusBarZoomAndFitSetters) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  // The lock indicators, then the zoom percent and the zoom slider.
  EXPECT_EQ(f.Bars().StatusPaneIds(), (std::vector<int>{0, 59137, 59138, 59139, 4210, 4211}));
  // An id without a pane gives null, so callers can test the result before they cast it.
  for (int id : {4209, 4220})
    EXPECT_EQ(f.Bars().FindStatusPane(id), nullptr) << id;
  EXPECT_EQ(f.statusBar()->property("controlId").toInt(), 59393);
  // Without an X11 display the lock indicators stay unlit.
  f.Router().RunUpdatePass();
  for (int id : {59137, 59138, 59139})
    EXPECT_FALSE(f.Bars().FindStatusPane(id)->isEnabled()) << id;

  // An equal value leaves the canvas as it is, even one that differs from the window's copy.
  f.View()->SetZoom(150);
  // The window's own zoom is still 100 here, so this call finds nothing to change and the view
  // keeps its 150.
  f.Canvas().SetZoom(100, true);
  EXPECT_EQ(f.View()->Zoom(), 150);
  // With false the window takes 120 but the view is not told. The next call passes true with a
  // value that differs from 120, and so reaches the view.
  f.Canvas().SetZoom(120, false);
  EXPECT_EQ(f.View()->Zoom(), 150);
  f.Canvas().SetZoom(130, true);
  EXPECT_EQ(f.View()->Zoom(), 130);
  f.View()->SetFitToWindow(1);
  // The window's own flag is already 0, so the view's 1 stays, just as with an equal zoom.
  f.Canvas().SetFitToWindow(0, true);
  EXPECT_EQ(f.View()->FitToWindow(), 1);

  // The zoom indicator's command says so and switches fit-to-window off; a click on the pane
  // sends it.
  f.Bars().m_bFitToWindow = 1;
  // Both flags are 1 at this point, the view's from the lines above, so the two zeros below can
  // come only from this click. A click runs its handler before it returns, so the prompt is
  // already recorded on the next line.
  qobject_cast<QAbstractButton*>(f.Bars().FindStatusPane(CFrameBars::kZoomPercentPane))->click();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Zoom dialog box"));
  EXPECT_EQ(f.Bars().m_bFitToWindow, 0);
  EXPECT_EQ(f.View()->FitToWindow(), 0);
}

// The status bar's zoom panes as a user works them: the slider's steps, ends and drag reach the
// zoom handler, and every zoom change shows in both panes.
TEST_F(RibbonTest, TheZoomPanesDriveAndFollowTheZoom) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  auto* slider = qobject_cast<QSlider*>(f.Bars().FindStatusPane(CFrameBars::kZoomSliderPane));
  auto* percent = qobject_cast<QAbstractButton*>(f.Bars().FindStatusPane(CFrameBars::kZoomPercentPane));
  ASSERT_TRUE(slider && percent);
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 1000);
  EXPECT_EQ(slider->value(), 500);
  EXPECT_EQ(percent->text(), "100%");

  // The rows form one chain, each starting from the zoom the row before it left: 100, 110, 120,
  // 110, 100, 500, 500, 10, 300. Their order therefore matters. The second step up at 500 checks
  // the upper limit, and the drag to 750 gives 100 + 250 * 400 / 500 = 300.
  const struct {
    QAbstractSlider::SliderAction action;
    int position;  // for a drag
    int zoom;
  } steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 0, 110}, {QAbstractSlider::SliderPageStepAdd, 0, 120},
      {QAbstractSlider::SliderSingleStepSub, 0, 110}, {QAbstractSlider::SliderPageStepSub, 0, 100},
      {QAbstractSlider::SliderToMaximum, 0, 500},     {QAbstractSlider::SliderSingleStepAdd, 0, 500},
      {QAbstractSlider::SliderToMinimum, 0, 10},      {QAbstractSlider::SliderMove, 750, 300},
  };
  for (const auto& step : steps) {
    f.Bars().m_bFitToWindow = 1;
    // SliderMove has no distance of its own: it reports the position the slider already has, so
    // that must be set first.
    if (step.action == QAbstractSlider::SliderMove)
      slider->setSliderPosition(step.position);
    slider->triggerAction(step.action);
    EXPECT_EQ(f.Bars().m_nZoom, step.zoom) << step.action;
    EXPECT_EQ(f.View()->Zoom(), step.zoom) << step.action;
    // The slider must rest at the position that belongs to the new zoom, not where Qt's own step
    // would have left it.
    EXPECT_EQ(slider->value(), CFrameBars::SliderPosFromZoom(step.zoom)) << step.action;
    EXPECT_EQ(percent->text(), QString::asprintf("%i%%", step.zoom)) << step.action;
  }
  // A zoom from elsewhere (the canvas, the zoom commands) shows in the panes too.
  f.Canvas().OnCanvasZoomChanged(150);
  EXPECT_EQ(slider->value(), CFrameBars::SliderPosFromZoom(150));
  EXPECT_EQ(percent->text(), "150%");
}

TEST_F(RibbonTest, TheRibbonReadBackFromItsWidgets) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  CRibbonBar* ribbon = f.RibbonBar();
  ASSERT_NE(ribbon, nullptr);
  // The ribbon takes the place QMainWindow keeps for a menu bar.
  EXPECT_EQ(f.menuWidget(), ribbon);
  EXPECT_EQ(ribbon->objectName(), QStringLiteral("The Ribbon"));

  // Tabs, groups and buttons with their captions and tooltips.
  ASSERT_EQ(ribbon->TabCount(), 2);
  EXPECT_EQ(ribbon->TabId(0), 201);
  EXPECT_EQ(ribbon->TabCaption(0), QStringLiteral("Scan"));
  EXPECT_EQ(ribbon->TabId(1), 350);
  EXPECT_EQ(ribbon->TabCaption(1), QStringLiteral("Help"));
  EXPECT_EQ(ribbon->GroupIds(201), (std::vector<int>{202, 497, 210, 209}));
  // 350 is the id of the Help tab and also of its first group, so a lookup by id has to know which
  // of the two it is asked for.
  EXPECT_EQ(ribbon->GroupIds(350), (std::vector<int>{350, 358}));
  const struct {
    int group;
    const char* caption;
    std::vector<std::pair<int, std::pair<const char*, const char*>>> buttons;
  } groups[] = {
      {202, "Network Scan",
       {{492, {"Network Scan", "New Network Scan"}},
        {493, {"Add to Scan", "Rescan Network to Add Devices"}},
        {494, {"WAN/LAN Device", "Connect to WAN/LAN Device by IP Address"}},
        {495, {"USB Device", "Connect to Single Device through the USB"}}}},
      {497, "Communications", {{498, {"Stop Communications", "Stop Communications and clear Control Queue"}}}},
      {210, "Project", {{330, {"Download System Project", "Download System Project"}}}},
      {209, "Application", {{212, {"Exit Application", "Exit from Application"}}}},
      {350, "Help", {{354, {"Website", "Tessaly Website"}}}},
      {358, "About", {{359, {"About", "About Tessaly Management Software"}}}},
  };
  for (const auto& g : groups) {
    EXPECT_EQ(ribbon->GroupCaption(g.group), QString::fromLatin1(g.caption));
    const std::vector<QAction*> actions = ribbon->GroupActions(g.group);
    // The loop below indexes the expected buttons by the action's position, so a different count
    // must end the test here.
    ASSERT_EQ(actions.size(), g.buttons.size()) << g.group;
    for (size_t i = 0; i < actions.size(); ++i) {
      const auto& [id, texts] = g.buttons[i];
      EXPECT_EQ(actions[i]->data().toInt(), id);
      EXPECT_EQ(actions[i]->text(), QString::fromLatin1(texts.first)) << id;
      EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(texts.second)) << id;
      EXPECT_FALSE(actions[i]->icon().isNull()) << id;
      QToolButton* button = ribbon->ButtonOf(actions[i]);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
      EXPECT_EQ(button->iconSize(), QSize(32, 32));
    }
  }
  // Keyboard tips are mnemonics, distinct on the tab row and on each page.
  EXPECT_EQ(ribbon->TabBar()->tabText(0), QStringLiteral("&Scan"));
  EXPECT_EQ(ribbon->ApplicationButton()->text(), QStringLiteral("&Main"));
  // The mnemonic stands in the icon text, which a tool button shows, while the action's plain text
  // was checked above without the ampersand.
  EXPECT_EQ(f.Router().FindAction(498)->iconText(), QStringLiteral("Stop &Communications"));

  // The application button's popup: Exit, which the control factory puts on its bottom bar.
  auto* app = qobject_cast<CRibbonSystemMenu*>(ribbon->ApplicationButton()->menu());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->title(), QStringLiteral("&Project"));
  const std::vector<QWidget*> bottom = app->BottomBarControls();
  ASSERT_EQ(bottom.size(), 1u);
  auto* exitButton = qobject_cast<QToolButton*>(bottom[0]);
  ASSERT_NE(exitButton, nullptr);
  EXPECT_EQ(exitButton->defaultAction(), f.Router().FindAction(57665));
  EXPECT_EQ(exitButton->defaultAction()->text(), QStringLiteral("E&xit"));
  EXPECT_TRUE(app->Body()->findChildren<QToolButton*>().isEmpty());
  EXPECT_EQ(app->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, app), 32);

  // The Options popup: the colour sets, the other styles and the docking context items.
  QMenu* options = ribbon->OptionsMenu();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(ribbon->OptionsButton()->text(), QStringLiteral("&Options"));
  // Collects the ids in the order a user meets them, with a submenu's items at the place of its
  // title. Titles go to their own list and separators are skipped, so the comparison below fixes
  // order as well as content.
  std::vector<int> ids;
  QStringList popups;
  for (QAction* a : options->actions()) {
    if (a->menu()) {
      popups << a->text();
      for (QAction* sub : a->menu()->actions())
        ids.push_back(sub->data().toInt());
    } else if (!a->isSeparator()) {
      ids.push_back(a->data().toInt());
    }
  }
  EXPECT_EQ(popups, (QStringList{"Other Styles", "Docking Context"}));
  EXPECT_EQ(ids, (std::vector<int>{2789, 2790, 2791, 2792, 2771, 2772, 2773, 2774, 2775, 2777, 2778, 2779, 2781,
                                   2786, 2788, 32794, 32795, 32809, 32814, 32815, 32839}));
  EXPECT_EQ(f.Router().FindAction(2791)->text(), QStringLiteral("Ribbon Silver"));
  EXPECT_EQ(f.Router().FindAction(32839)->text(), QStringLiteral("Right To Left"));

  // The About button at the right end runs the application's About command.
  QAction* about = f.Router().FindAction(57664);
  ASSERT_NE(about, nullptr);
  ASSERT_NE(ribbon->ButtonOf(about), nullptr);
  EXPECT_EQ(about->toolTip(), QStringLiteral("About Tessaly Management Software"));
  int abouts = 0;
  QObject::connect(&f, &CMainFrame::AppAboutRequested, [&] { ++abouts; });
  // A disabled button ignores click(), so the pass that settles the enabled states comes first.
  f.Router().RunUpdatePass();
  ribbon->ButtonOf(about)->click();
  EXPECT_EQ(abouts, 1);

  // Unbuilt buttons and menu items are grey; the scan and Stop Communications are not (494
  // never is).
  f.Router().RunUpdatePass();
  for (auto [id, enabled] : {std::pair{492, true}, {493, true}, {494, false}, {495, true}, {498, true}})
    EXPECT_EQ(f.Router().FindAction(id)->isEnabled(), enabled) << id;
  // Goes by the class the router reports, not by a fixed list, so it still holds when a part
  // registers its handlers and its commands stop being unbuilt.
  for (QAction* a : ribbon->findChildren<QAction*>())
    if (f.Router().ClassOf(a->data().toInt()) == CommandClass::Unbuilt) {
      EXPECT_FALSE(a->isEnabled()) << a->data().toInt();
    }
}

TEST_F(RibbonTest, TooltipsWaitAndShowTitleDescriptionAndImage) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  CRibbonBar* ribbon = f.RibbonBar();
  QToolButton* button = ribbon->ButtonOf(f.Router().FindAction(492));
  // The event is sent straight to the button, so the check depends neither on a real mouse pointer
  // nor on the platform's own delay.
  QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(button, &tip);
  EXPECT_FALSE(QToolTip::isVisible()) << "the platform's tooltip is not shown";
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(ribbon->TipTimer()->isActive());
  EXPECT_EQ(ribbon->TipTimer()->interval(), 900);
  EXPECT_FALSE(ribbon->ToolTip()->isVisible());
  // Fires the timeout by hand instead of waiting 900 ms. QTimer's signal cannot be emitted from
  // outside the class, so it goes through the meta-object, and the direct connection makes the tip
  // visible before the next line.
  QMetaObject::invokeMethod(ribbon->TipTimer(), "timeout", Qt::DirectConnection);
  ASSERT_TRUE(ribbon->ToolTip()->isVisible());
  EXPECT_EQ(ribbon->ToolTip()->Title(), QStringLiteral("Network Scan"));
  EXPECT_EQ(ribbon->ToolTip()->Description(), QStringLiteral("New Network Scan"));
  EXPECT_LE(ribbon->ToolTip()->width(), CRibbonToolTip::kMaxWidth);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(ribbon->ToolTip()->isVisible());

  // A description that wraps ("USB Device": three lines in the tip's width) keeps below the
  // title and shows every line, after a short one and when the same tip shows again.
  for (const int id : {492, 495, 495}) {
    SCOPED_TRACE(id);
    QToolButton* shown = ribbon->ButtonOf(f.Router().FindAction(id));
    ASSERT_NE(shown, nullptr);
    QApplication::sendEvent(shown, &enter);
    QMetaObject::invokeMethod(ribbon->TipTimer(), "timeout", Qt::DirectConnection);
    CRibbonToolTip* t = ribbon->ToolTip();
    ASSERT_TRUE(t->isVisible());
    QApplication::processEvents();  // the tip's layout settles
    const QLabel *title = nullptr, *description = nullptr;
    // The two labels are told apart by their text, since the tip does not hand them out. The
    // assertion after the loop fails if either text is not shown as it was set.
    for (const QLabel* label : t->findChildren<QLabel*>()) {
      if (label->text() == t->Title())
        title = label;
      else if (label->text() == t->Description())
        description = label;
    }
    ASSERT_TRUE(title && description);
    EXPECT_LE(t->width(), CRibbonToolTip::kMaxWidth);
    EXPECT_LE(title->geometry().bottom(), description->geometry().top());
    // heightForWidth is the height the wrapped text needs at the label's present width; a smaller
    // label would cut off its last line.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()))
        << t->Title().toStdString() << " / " << description->text().toStdString();
    EXPECT_LE(description->geometry().bottom(), t->contentsRect().bottom());
    QApplication::sendEvent(shown, &leave);
  }
}

TEST_F(RibbonTest, EveryIdOfTheCommandMapHasItsClass) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  // Expected classes for ids whose class is fixed, whichever parts of the program are built. The
  // last row takes the id just past 32888 to show that a number the map does not know gets the
  // class None.
  const struct {
    CommandClass cls;
    std::vector<int> ids;
  } table[] = {
      {CommandClass::Acts,
       Ids({{442, 447}, {484, 484}, {492, 496}, {498, 498}, {607, 609}, {2789, 2792}, {4210, 4210},
            {57664, 57665}, {57680, 57681}, {35001, 35001}})},
      {CommandClass::Consumed,
       Ids({{207, 208}, {297, 297}, {328, 328}, {394, 397}, {553, 554}, {557, 557}, {559, 570}, {572, 581},
            {583, 591}, {593, 594}, {598, 598}, {604, 604}, {32888, 32888}})},
      {CommandClass::UpdateOnly,
       Ids({{225, 226}, {228, 229}, {234, 237}, {259, 263}, {298, 298}, {310, 310}, {450, 451}, {453, 454},
            {459, 460}, {464, 468}, {483, 483}, {485, 490}, {32771, 32773},
            // gaps in the ranges of update entries
            {305, 305}, {2776, 2776}, {32806, 32806}, {32810, 32810}})},
      {CommandClass::None, Ids({{32888 + 1, 32888 + 1}})},
  };
  for (const auto& row : table)
    for (int id : row.ids)
      EXPECT_EQ(f.Router().ClassOf(id), row.cls) << id;

  // Actions of other parts: a placeholder naming the part until it registers its handler.
  const struct {
    const char* owner;
    std::vector<int> ids;
  } elsewhere[] = {
      {"docking panes",
       Ids({{130, 150}, {299, 304}, {306, 307}, {337, 346}, {4200, 4208}, {4220, 4220}, {2890, 2892},
            {32791, 32805}, {32807, 32809}, {32811, 32812}, {32814, 32815}, {32839, 32839}})},
      {"visual themes", Ids({{2771, 2775}, {2777, 2788}})},
      {"view, help and file commands",
       Ids({{212, 212}, {251, 252}, {265, 268}, {4212, 4213}, {319, 319}, {351, 354}, {359, 359}, {499, 499},
            {595, 595}, {599, 599}, {819, 819}})},
      {"project transfer", Ids({{329, 330}})},
      {"designer editing", Ids({{216, 223}, {240, 241}})},
      {"IP matrix", Ids({{247, 247}, {551, 552}, {555, 556}, {558, 558}, {571, 571}, {582, 582}, {592, 592}})},
  };
  for (const auto& part : elsewhere)
    for (int id : part.ids) {
      // Accepts two states: still unbuilt, and then the entry must name the part it waits for, or
      // already registered, and then the class must be Acts. Any other class fails, so a part can
      // add its handlers without a change to this table.
      const CCommandMap::Found found = f.FrameCommands().FindCommand(id);
      if (found.cls == CommandClass::Unbuilt) {
        EXPECT_STREQ(found.owner, part.owner) << id;
      } else {
        EXPECT_EQ(found.cls, CommandClass::Acts) << id << " (registered by its part)";
      }
    }
}

TEST_F(RibbonTest, UpdateStates) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  // Handlers of 251 and 252 (the canvas's map is asked first): 252 stays disabled.
  int devicesMode = -1;
  // The start value -1 is one that neither handler sets, so devicesMode shows below which of them
  // ran, if any did.
  f.CanvasCommands().OnCommand(251, [&] { devicesMode = 0; });
  f.CanvasCommands().OnCommand(252, [&] { devicesMode = 1; });
  f.View()->SetShowGrid(1);
  f.View()->SetShowRulers(1);
  f.Bars().m_bFitToWindow = 1;
  f.Docking().m_nLayoutSaveMode = 1;
  // These three marks come back through 442 to 444, the radio choice 2 through 447, the last of
  // 445 to 447, and the toggle through 484. The theme id below marks 2790 among the colour sets.
  f.ViewCommands().m_bSampleCheck = {0, 1, 0};
  f.ViewCommands().m_nSampleRadio = 2;
  f.ViewCommands().m_bSampleToggle = 1;
  f.Docking().m_nThemeId = 2790;
  const struct {
    int id;
    State state;
  } cases[] = {
      {222, {false, -1}}, {223, {false, -1}}, {252, {false, -1}}, {251, {true, -1}},  {494, {false, -1}},
      {498, {true, -1}},  {450, {true, -1}},  {215, {true, -1}},
      {260, {false, 1}},  {261, {false, 0}},  {262, {false, 1}},  {263, {false, 0}},  {266, {-1, 1}},
      {337, {-1, 1}},  {442, {true, 0}},   {443, {true, 1}},   {444, {true, 0}},   {445, {true, 0}},
      {446, {true, 0}},   {447, {true, 1}},   {484, {true, 1}},   {2789, {true, 0}},  {2790, {true, 1}},
      {2776, {false, 0}},
  };
  for (const auto& c : cases) {
    const State s = StateOf(f, c.id);
    // The two columns treat -1 differently: for `enabled` it skips the check, while for the mark
    // it is a real expectation, that the handler did not touch it.
    if (c.state.enabled >= 0) {
      EXPECT_EQ(s.enabled, c.state.enabled) << c.id;
    }
    EXPECT_EQ(s.check, c.state.check) << c.id;
  }
  f.SendCommand(252);
  EXPECT_EQ(devicesMode, 1) << "disabled, yet it acts when sent";
  // An unbuilt id is disabled whatever its update row says, and enabled once its part's
  // handler is there.
  for (int id : {212, 130, 2771, 32794, 551}) {
    // An id whose part has already registered can no longer show the change from disabled to
    // enabled, so it is passed over.
    if (f.Router().ClassOf(id) != CommandClass::Unbuilt)
      continue;  // its part is built
    EXPECT_FALSE(StateOf(f, id).enabled) << id;
    f.FrameCommands().OnCommand(id, [] {});
    EXPECT_TRUE(StateOf(f, id).enabled) << id;
  }

  // The sample controls, and a colour set's bookkeeping.
  for (int id : {442, 443, 447, 484, 2792})
    f.SendCommand(id);
  EXPECT_EQ(f.ViewCommands().m_bSampleCheck, (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(f.ViewCommands().m_nSampleRadio, 2);
  EXPECT_EQ(f.ViewCommands().m_bSampleToggle, 0);
  EXPECT_EQ(f.Docking().m_nThemeId, 2792);
  EXPECT_EQ(StateOf(f, 2792).check, 1);
  EXPECT_EQ(StateOf(f, 2790).check, 0);
}

TEST_F(RibbonTest, FilterButtonsAndTheRibbonContext) {
  RibbonFrame f;
  // Before the ribbon exists neither touches a button nor the context.
  f.ViewCommands().SetRibbonContext(551);
  EXPECT_EQ(f.ViewCommands().m_nRibbonContext, 0);
  ASSERT_TRUE(f.Create());
  // The ribbon carries none of these buttons: the test adds them.
  const std::vector<int> workflow = {551, 552, 604, 555, 558, 563, 568, 571, 574, 578, 582, 581};
  // The frame is the parent of these actions and deletes them with itself.
  for (int id : Ids({{607, 609}}))
    f.Router().BindAction(new QAction(&f), id);
  for (int id : workflow)
    f.Router().BindAction(new QAction(&f), id);

  f.ViewCommands().m_nDeviceFilter = 0xFFFF;
  // Each filter command flips one bit of the mask. 608 has the bit worth 2, so 0xFFFF becomes
  // 0xFFFD and the second send brings 0xFFFF back. The buttons' marks follow at once, without an
  // update pass.
  f.SendCommand(608);
  EXPECT_EQ(f.ViewCommands().m_nDeviceFilter, 0xFFFD);
  EXPECT_TRUE(f.Router().FindAction(607)->isChecked());
  EXPECT_FALSE(f.Router().FindAction(608)->isChecked());
  f.SendCommand(608);
  EXPECT_EQ(f.ViewCommands().m_nDeviceFilter, 0xFFFF);
  EXPECT_TRUE(f.Router().FindAction(608)->isChecked());
  f.Router().RunUpdatePass();
  EXPECT_TRUE(f.Router().FindAction(608)->isChecked()) << "the update pass leaves the marks";

  f.ViewCommands().SetRibbonContext(558);
  EXPECT_EQ(f.ViewCommands().m_nRibbonContext, 558);
  // The context buttons exclude each other: choosing one clears the marks of the rest.
  for (int id : workflow)
    EXPECT_EQ(f.Router().FindAction(id)->isChecked(), id == 558) << id;
  // 581 moves the mark like the others, but the stored context falls back to 0, so the mark and
  // m_nRibbonContext may disagree.
  f.ViewCommands().SetRibbonContext(581);
  EXPECT_TRUE(f.Router().FindAction(581)->isChecked());
  EXPECT_EQ(f.ViewCommands().m_nRibbonContext, 0) << "581 is not kept";
  f.ViewCommands().SetRibbonContext(0);
  for (int id : workflow)
    EXPECT_FALSE(f.Router().FindAction(id)->isChecked()) << id;
}

TEST_F(RibbonTest, WithoutTheScanItsButtonIsGreyAndDoesNothingUntilRegistered) {
  RibbonFrame f(false);
  ASSERT_TRUE(f.Create());
  QAction* scan = f.Router().FindAction(492);
  ASSERT_NE(scan, nullptr);
  f.Router().RunUpdatePass();
  EXPECT_FALSE(scan->isEnabled());
  // A send does not look at the grey state, so it is the absent handler that leaves the connection
  // mode at 0.
  f.SendCommand(492);
  EXPECT_EQ(f.Scan().NetworkScan().m_nConnectionMode, 0);
  int scans = 0;
  f.FrameCommands().OnCommand(492, [&] { ++scans; });
  EXPECT_FALSE(scan->isEnabled()) << "until the next update pass";
  // Registration changes the command map alone; the action learns of it in this pass. Without the
  // pass trigger() would do nothing, because a disabled QAction does not fire.
  f.Router().RunUpdatePass();
  EXPECT_TRUE(scan->isEnabled());
  scan->trigger();
  EXPECT_EQ(scans, 1);
}

TEST_F(RibbonTest, GalleriesOverTheirInterface) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  FakeGallery colours, undo;
  f.Router().BindControl(&colours, 467);
  f.Router().BindControl(&undo, 468);

  colours.selectedId = 7;
  // The result 1 means a handler took the notification. It reads the chosen id from the sender,
  // and the next update pass hands the stored colour back to the gallery as its checked item.
  EXPECT_EQ(f.Router().Notify(467, CViewCommands::kGallerySelect, &colours), 1);
  EXPECT_EQ(f.ViewCommands().m_nGalleryColor, 7);
  // A sender that is no gallery is refused with 0, and the stored colour stays 7, as the checked
  // item after the pass shows.
  QObject plain;
  EXPECT_EQ(f.Router().Notify(467, CViewCommands::kGallerySelect, &plain), 0);
  f.Router().RunUpdatePass();
  EXPECT_EQ(colours.checked, 7);

  // The undo gallery lists one entry for each edit the history holds, none for an empty one.
  f.Router().RunUpdatePass();
  EXPECT_TRUE(undo.items.isEmpty());
  EXPECT_EQ(undo.height, 2);
  for (int i = 0; i < 3; ++i)
    f.Canvas().PushUndoCommand(std::make_unique<CUndoRecord>());
  f.Router().RunUpdatePass();
  EXPECT_EQ(undo.items, (QStringList{"Undo String 1", "Undo String 2", "Undo String 3"}));
  EXPECT_EQ(undo.height, 62);
  // The index counts from 0, so choosing the second entry means undoing two actions.
  undo.selectedIndex = 1;
  EXPECT_EQ(f.Router().Notify(468, CViewCommands::kGallerySelect, &undo), 1);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Undo last 2 actions"));

  // While the emulator runs the undo gallery is neither refilled nor answers.
  f.Designer().m_bEmulation = 1;
  // The history now holds four records, so a refill would show as a fourth item; the list must
  // stay at three.
  f.Canvas().PushUndoCommand(std::make_unique<CUndoRecord>());
  f.Router().RunUpdatePass();
  EXPECT_EQ(undo.items.size(), 3);
  EXPECT_EQ(f.Router().Notify(468, CViewCommands::kGallerySelect, &undo), 0);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  EXPECT_FALSE(StateOf(f, 468).enabled);
}

TEST_F(RibbonTest, KeysGoThroughTheRouterButNotOutOfATextField) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  std::vector<int> sent;
  // The canvas's map is asked first: these stand in front of the IP System pane's edits.
  for (int id : {552, 555, 558})
    f.CanvasCommands().OnCommand(id, [&sent, id] { sent.push_back(id); });

  f.View()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.View()->hasFocus(); }, 10000));
  // On the canvas with no element selected the designer keyboard leaves Ctrl+X and
  // Shift+Delete to the window's shortcuts; so it does while the library's name editor is open.
  QTest::keyClick(f.View(), Qt::Key_Insert, Qt::ControlModifier);
  QTest::keyClick(f.View(), Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(f.View(), Qt::Key_Delete, Qt::ShiftModifier);
  // Ctrl+Insert sends 552, while Ctrl+X and Shift+Delete both send 558.
  EXPECT_EQ(sent, (std::vector<int>{552, 558, 558}));
  f.Designer().m_bInPlaceEdit = 1;
  QTest::keyClick(f.View(), Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(f.View(), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(sent, (std::vector<int>{552, 558, 558, 558, 558}));
  f.Designer().m_bInPlaceEdit = 0;

  // A line edit in a pane keeps its editing keys.
  QDockWidget* pane = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_DEVICES);
  ASSERT_NE(pane, nullptr);
  auto* edit = new QLineEdit(QStringLiteral("input 1"), pane);
  // The line edit replaces the pane's own content, so the keys meet a plain text field inside a
  // real docking pane.
  pane->setWidget(edit);
  pane->show();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 10000));
  // Emptied after the canvas part, so that the last check speaks of the line edit alone.
  sent.clear();
  edit->selectAll();
  // The order matters: this cut puts "input 1" on the clipboard, and the Shift+Insert below pastes
  // that same text back.
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(edit->text().isEmpty()) << "Ctrl+X cut";
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("input 1")) << "Shift+Insert pasted";
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(RibbonTest, F6MovesTheFocusOverTheVisiblePanes) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  // A pane of the test's own, so the ring has a second stop besides the canvas even if none of the
  // window's panes shows.
  auto* extra = new QDockWidget(QStringLiteral("Extra"), &f);
  extra->setWidget(new QLineEdit(extra));
  f.addDockWidget(Qt::BottomDockWidgetArea, extra);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // The canvas, then every pane that shows, in the order they were made.
  std::vector<QWidget*> order = {f.View()};
  for (QDockWidget* d : f.findChildren<QDockWidget*>())
    if (d->isVisible() && d->widget() && d->widget()->isVisible())
      order.push_back(d);
  ASSERT_GE(order.size(), 2u);
  // The focus usually sits on a child inside a pane, so the pane is found as the widget itself or
  // an ancestor of it. Null means the focus is outside the ring.
  auto focusedPane = [&]() -> QWidget* {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w : order)
      if (w == focus || w->isAncestorOf(focus))
        return w;
    return nullptr;
  };
  f.View()->setFocus();
  // Runs one step past the last pane, where the remainder wraps to 0: with three stops it expects
  // 1, 2 and then 0, the canvas. Each key goes to whichever widget has the focus by then. Shift+F6
  // afterwards steps back from the canvas to the last pane.
  for (size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(focusedPane(), order[i % order.size()]) << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(focusedPane(), order.back());
}

// Pictures of the Scan tab, the Help tab, the open Options popup and application menu (scripts/ribbon_screenshots.sh).
TEST_F(RibbonTest, Screenshots) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
    GTEST_SKIP() << "pictures only on a real display";
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  f.move(0, 0);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.Router().RunUpdatePass();
  QScreen* screen = f.screen();
  // Grabs the whole screen instead of the window, because an open menu is a window of its own and
  // would be missing from a picture of the frame. The 300 ms give the display time to draw.
  auto shoot = [&](const char* name) {
    QTest::qWait(300);
    screen->grabWindow(0).save(QDir(folder).filePath(QString::fromLatin1(name)));
  };
  shoot("ribbon_scan.png");
  f.RibbonBar()->SetCurrentTab(350);
  shoot("ribbon_help.png");
  QMenu* options = f.RibbonBar()->OptionsMenu();
  QToolButton* button = f.RibbonBar()->OptionsButton();
  // popup() returns at once, where exec() would hold the test until the menu closed.
  options->popup(button->mapToGlobal(QPoint(0, button->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
  // Four colour sets come ahead of the first submenu, so index 4 is "Other Styles" as long as no
  // separator is put before it. A change to the start of the menu has to be followed here.
  QAction* styles = options->actions()[4];
  options->setActiveAction(styles);
  shoot("ribbon_options.png");
  options->close();
  QToolButton* main = f.RibbonBar()->ApplicationButton();
  QMenu* app = main->menu();
  app->popup(main->mapToGlobal(QPoint(0, main->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
  shoot("ribbon_main.png");
  app->close();
}

// Every command the ribbon and its menus carry has its code: none stands disabled as unbuilt.
TEST_F(RibbonTest, NoRibbonCommandWaitsForItsCode) {
  RibbonFrame f;
  ASSERT_TRUE(f.Create());
  for (QAction* a : f.RibbonBar()->findChildren<QAction*>()) {
    const int id = a->data().toInt();
    // Actions without a command id, such as a submenu's title or a separator, read as 0 and are
    // left out.
    if (id > 0) {
      EXPECT_NE(f.Router().ClassOf(id), CommandClass::Unbuilt) << id;
    }
  }
}
