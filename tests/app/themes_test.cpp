// The visual themes: each theme command's check mark and what it does to the pane frames, the
// docking panes' look, the property panels and the ribbon; the theme across a restart; the
// program's own caption in pixels.
#include "app/ipsystem/controllerview.h"
#include "app/docking/dockingpaint.h"
#include "app/docking/dockingtheme.h"
#include "app/docking/editpane.h"
#include "app/ribbon/keylocks.h"
#include "app/panes/libdeviceview.h"
#include "app/panes/libgroupview.h"
#include "app/docking/framedocking.h"
#include "app/overip/overipring.h"
#include "app/panes/framepanes.h"
#include "app/overip/overipview.h"
#include "app/panes/propertiesview.h"
#include "app/panes/sprojectview.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "panels/propertypanel.h"
#include "panels/taskpanel.h"
#include "platform/inifile.h"
#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"
#include "ui/themes.h"
#include "app/log/statusview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace {

using themes::PaneBorder;

int Checked(CTestWindow& f, int id) {
  CCmdUI ui(id, nullptr);
  f.Router().UpdateState(ui);
  return ui.m_nCheck;
}

// The ids among the themes that show a check mark.
std::vector<int> CheckedThemes(CTestWindow& f) {
  std::vector<int> ids;
  for (int id = 2771; id <= 2792; ++id)
    if (Checked(f, id))
      ids.push_back(id);
  return ids;
}

std::vector<QFrame*> BorderedWindows(CTestWindow& f) {
  const CFramePanes& p = f.Panes();
  return {p.m_pProjectView,         p.m_pControllerView,     f.OverIP().ReceiversView(), f.OverIP().TransmittersView(),
          p.m_pStatusView,          p.m_pPropertiesView,     p.m_pLibDeviceView,         p.m_pLibGroupView,
          f.Docking().EditPane(16), f.Docking().EditPane(17)};
}

// The themes of the property panels that have a task panel (one value when they agree).
std::set<int> PanelThemes(CTestWindow& f) {
  std::set<int> out;
  for (int slot = 0; slot < CDialogProperties::kSlotCount; ++slot)
    if (CPropertyPanel* panel = f.Panes().m_pPropertiesView->Host().Panel(slot);
        panel && panel->TaskPanel() && slot != CDialogProperties::SLOT_EMPTY2)  // never shown
      out.insert(panel->TaskPanel()->Theme());
  return out;
}

class Themes : public ::testing::Test {
protected:
  QString Path(const char* name) const { return home.Path() + name; }
  TempHome home;
};

}  // namespace

constexpr PaneBorder kPlain{true, false, false}, kStatic{false, true, false}, kClient{false, false, true}, kNone{};
constexpr int kKept = -1;

struct ThemeCase {
  int id;
  PaneBorder border;
  int docking;  // the docking manager's theme number
  int panels;   // the property panels' theme; kept: what the theme before gave
  int bars;     // the command-bar theme
  int checked;  // the theme shown checked afterwards
};

// Two runs of theme commands, each from a fresh window.
const std::vector<ThemeCase> kRuns[] = {
    {
        {2774, kClient, kDockNative, 2, themes::kBarsNative, 2774},
        {2771, kPlain, kDockDefault, 0, themes::kBarsDefault, 2771},  // the client edge goes, a plain line comes
        {2772, kStatic, kDockFlat, 7, themes::kBarsFlat, 2772},
        {2773, kStatic, kDockSoft, 1, themes::kBarsSoft, 2773},
        {2775, kClient, kDockGrippered, 0, themes::kBarsDefault, 2775},
        {2777, kStatic, kDockStudio, 8, themes::kBarsStudio, 2777},
        {2778, kStatic, kDockShortcutBar, 12, themes::kBarsSoft, 2778},
        {2779, kClient, kDockOutline, 7, themes::kBarsNative, 2779},
        {2780, kStatic, kDockRibbon, 13, themes::kBarsRibbon, 2779},  // the id stays
        {2781, kStatic, kDockDocument, 13, themes::kBarsRibbon, 2781},
    },
    {
        {2782, kNone, kDockDefault, 0, themes::kBarsDefault, 2782},
        {2783, kNone, kDockVisio, 5, themes::kBarsFlat, 2783},
        {2784, kNone, kDockSoft, 1, themes::kBarsSoft, 2784},
        {2785, kNone, kDockGrippered, kKept, themes::kBarsFlat, 2785},
        {2786, kClient, kDockDefault, kKept, themes::kBarsDefault, 2786},
        {2787, kStatic, kDockFlat, kKept, themes::kBarsFlat, 2787},
        {2777, kStatic, kDockStudio, 8, themes::kBarsStudio, 2777},
        {2788, kNone, kDockFlat, kKept, themes::kBarsFlat, 2788},
        {2790, kStatic, kDockRibbon, 13, themes::kBarsRibbon, 2790},
    },
};

class ThemeRun : public Themes, public ::testing::WithParamInterface<int> {};

TEST_P(ThemeRun, EachCommandSetsBordersPanesPanelsAndRibbon) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  // The panels are made once Properties shows; they take the theme set before.
  f.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
  std::set<int> panels = PanelThemes(f);
  for (const ThemeCase& c : kRuns[GetParam()]) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(f.Router().ClassOf(c.id), CommandClass::Acts);
    f.SendCommand(c.id);
    EXPECT_EQ(CheckedThemes(f), std::vector<int>{c.checked});
    EXPECT_EQ(f.Docking().m_nThemeId, c.checked);
    for (QFrame* window : BorderedWindows(f)) {
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(themes::PaneBorderShown(*window), c.border) << window->metaObject()->className();
    }
    EXPECT_EQ(f.m_Panes.CurrentTheme(), c.docking);
    if (c.panels != kKept)
      panels = {c.panels};
    EXPECT_EQ(PanelThemes(f), panels);
    // The ribbon and the status bar take the command-bar theme's colours.
    const RibbonPalette bars = themes::CommandBarPalette(c.bars, f.Docking().m_nRibbonScheme);
    EXPECT_TRUE(f.RibbonBar()->Palette() == bars);
    EXPECT_TRUE(f.Window().statusBar()->styleSheet().contains(QColor(bars.row).name()));
    // The pane area takes the docking theme's colour.
    const QColor back = c.docking == kDockNative ? QApplication::palette().color(QPalette::Window)
                                                 : QColor(CDockingTheme::PaletteOf(c.docking, f.Docking().m_nRibbonScheme).back);
    EXPECT_EQ(f.Window().palette().color(QPalette::Window), back);
  }
  EXPECT_EQ(f.Router().ClassOf(2776), CommandClass::UpdateOnly) << "2776 has no handler";
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeRun, ::testing::Values(0, 1));


TEST_F(Themes, TabsMarginAndColourSets) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  // The start theme: the ribbon look in its silver set, with room around the panes.
  EXPECT_EQ(CheckedThemes(f), std::vector<int>{2791});
  EXPECT_EQ(f.m_Panes.CurrentTheme(), kDockRibbon);
  EXPECT_EQ(f.m_Panes.ThemeMargin(), 3);
  EXPECT_TRUE(f.RibbonBar()->Palette() == CRibbonBar::kSilver);

  f.SendCommand(2786);
  EXPECT_EQ(f.Window().tabPosition(Qt::RightDockWidgetArea), QTabWidget::North);
  EXPECT_FALSE(f.m_Panes.Theme().m_Tabs.icons);
  EXPECT_EQ(f.m_Panes.ThemeMargin(), 3) << "a theme handed directly keeps the margin";
  f.SendCommand(2788);
  EXPECT_EQ(f.Window().tabPosition(Qt::RightDockWidgetArea), QTabWidget::South);
  EXPECT_EQ(f.Window().tabShape(), QTabWidget::Triangular);
  EXPECT_EQ(f.m_Panes.Theme().m_Tabs.panel, kTabsSheet);
  f.SendCommand(2772);
  EXPECT_EQ(f.Window().tabShape(), QTabWidget::Rounded);
  EXPECT_EQ(f.m_Panes.ThemeMargin(), 0);

  // Each colour set: the ribbon's colours and the panes' follow it, no two alike.
  std::vector<RibbonPalette> seen;
  for (int id : {2789, 2790, 2791, 2792}) {
    SCOPED_TRACE(id);
    f.SendCommand(id);
    EXPECT_EQ(CheckedThemes(f), std::vector<int>{id});
    EXPECT_EQ(f.Docking().m_nOffice2007Scheme, id);
    const RibbonPalette& colours = f.RibbonBar()->Palette();
    EXPECT_TRUE(colours == themes::CommandBarPalette(themes::kBarsRibbon, id));
    EXPECT_TRUE(f.RibbonBar()->styleSheet().contains(QColor(colours.row).name()));
    for (const RibbonPalette& other : seen)
      EXPECT_FALSE(other == colours);
    seen.push_back(colours);
    EXPECT_EQ(f.Window().palette().color(QPalette::Window), QColor(CDockingTheme::PaletteOf(kDockRibbon, id).back));
  }
  // 2780 takes the last colour set and keeps the id.
  f.SendCommand(2780);
  EXPECT_EQ(f.Docking().m_nThemeId, 2792);
  EXPECT_TRUE(f.RibbonBar()->Palette() == themes::CommandBarPalette(themes::kBarsRibbon, 2792));
}

// One theme through a close and a start.
class ThemeRestart : public Themes, public ::testing::WithParamInterface<int> {};

TEST_P(ThemeRestart, TheThemeIsWrittenAtCloseAndAppliedAtStart) {
  const int id = GetParam();
  {
    CTestWindow f;
    ASSERT_TRUE(f.Create());
    f.SendCommand(id);
    f.SendCommand(2780);  // leaves the id
    f.Window().close();
  }
  EXPECT_EQ(qxms::CIniFile(Path("QXMS.ini")).GetProfileInt("Docking", "theme", -9), id);
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(CheckedThemes(f), std::vector<int>{id});
  if (id == 2788) {
    EXPECT_EQ(f.m_Panes.CurrentTheme(), kDockFlat);
    EXPECT_EQ(f.Window().tabShape(), QTabWidget::Triangular);
    EXPECT_TRUE(f.RibbonBar()->Palette() == themes::CommandBarPalette(themes::kBarsFlat, 0));
  } else {
    EXPECT_EQ(f.m_Panes.CurrentTheme(), kDockRibbon);
    EXPECT_TRUE(f.RibbonBar()->Palette() == themes::CommandBarPalette(themes::kBarsRibbon, id));
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeRestart, ::testing::Values(2791, 2788, 2790));

TEST_F(Themes, ThePropertiesViewPassesThePanelThemeToEveryPanel) {
  CPropertiesView view;
  view.SetPanelTheme(5);  // nothing to theme before the host exists
  view.EnsureCreated();
  view.SetPanelTheme(12);
  int themed = 0;
  for (int slot = 0; slot < CDialogProperties::kSlotCount; ++slot)
    if (CPropertyPanel* panel = view.Host().Panel(slot);
        panel && panel->TaskPanel() && slot != CDialogProperties::SLOT_EMPTY2) {
      EXPECT_EQ(panel->TaskPanel()->Theme(), 12) << slot;
      ++themed;
    }
  EXPECT_GT(themed, 0);
}

TEST_F(Themes, TheOwnCaptionIsFramedInTheSystemColours) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  f.Window().show();
  f.SendCommand(2785);
  QApplication::processEvents();
  CDockingPaneCaption* caption = f.m_Panes.FindPane(130)->CaptionBar();
  ASSERT_GT(caption->width(), 60);
  const QImage image = caption->grab().toImage();
  const QPalette system = QApplication::palette();
  const QRgb face = system.color(QPalette::Button).rgb(), window = system.color(QPalette::Base).rgb(),
             shadow = system.color(QPalette::Dark).rgb(), text = system.color(QPalette::ButtonText).rgb();
  const int w = image.width(), h = image.height();
  const auto at = [&image](int x, int y) { return image.pixel(x, y); };
  // The shadow frame outside, the window-coloured one inside it.
  EXPECT_EQ(at(0, h / 2), shadow);
  EXPECT_EQ(at(w / 2, 0), shadow);
  EXPECT_EQ(at(w - 2, h / 2), shadow);
  EXPECT_EQ(at(w / 2, h - 1), shadow);
  EXPECT_EQ(at(1, h / 2), window);
  EXPECT_EQ(at(w / 2, 1), window);
  EXPECT_EQ(at(w - 1, h / 2), window);
  // The face, and the title from 4 pixels in, its strokes in the button-text colour.
  EXPECT_EQ(at(2, h / 2), face);
  EXPECT_EQ(at(4, 3), face);
  int leftmost = w, darkest = 255 * 3;
  QRgb darkestColour = face;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w / 2; ++x)
      if (const QRgb c = at(x, y); c != face) {
        leftmost = std::min(leftmost, x);
        if (qRed(c) + qGreen(c) + qBlue(c) < darkest) {
          darkest = qRed(c) + qGreen(c) + qBlue(c);
          darkestColour = c;
        }
      }
  EXPECT_EQ(darkestColour, text);
  EXPECT_GE(leftmost, 4);
  EXPECT_LE(leftmost, 8);

  // The other themes draw their own caption: the face colour is gone.
  f.SendCommand(2773);
  QApplication::processEvents();
  const QImage soft = caption->grab().toImage();
  EXPECT_NE(soft.pixel(1, h / 2), window);
  EXPECT_NE(soft.pixel(w / 2, 0), shadow);
}

// Every theme's texts on the backgrounds they are drawn on keep a contrast of 4.5:1: the
// ribbon's and status bar's (each command-bar theme and colour set, the desktop's own too)
// and the docking panes' captions and tabs. Disabled texts are exempt.
TEST(ThemeContrast, EveryThemesTextsStayReadable) {
  struct Pair {
    const char* what;
    QRgb text, back;
  };
  auto check = [](const QString& theme, const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs)
      EXPECT_GE(themes::Contrast(p.text, p.back), themes::kMinContrast)
          << theme.toStdString() << ": " << p.what << " " << QColor(p.text).name().toStdString() << " on "
          << QColor(p.back).name().toStdString();
  };
  const std::pair<int, int> bars[] = {{themes::kBarsDefault, 0},  {themes::kBarsFlat, 0},
                                      {themes::kBarsSoft, 0},     {themes::kBarsNative, 0},
                                      {themes::kBarsStudio, 0},   {themes::kBarsRibbon, themes::kRibbonBlue},
                                      {themes::kBarsRibbon, themes::kRibbonBlack},
                                      {themes::kBarsRibbon, themes::kRibbonSilver},
                                      {themes::kBarsRibbon, themes::kRibbonAqua}};
  for (const auto& [theme, scheme] : bars) {
    const RibbonPalette c = themes::CommandBarPalette(theme, scheme);
    check(QStringLiteral("command bars %1/%2").arg(theme).arg(scheme),
          {{"tab, Options, status bar", c.rowText, c.row},  {"selected tab", c.text, c.pageTop},
           {"button", c.text, c.groupTop},                  {"button", c.text, c.groupBottom},
           {"hovered button, tab or Options", c.text, c.hot}, {"pressed button", c.text, c.pushed},
           {"group caption", c.captionText, c.caption},     {"application button", c.appText, c.appTop},
           {"application button", c.appText, c.appBottom}, {"menu", c.text, c.groupTop}});
  }
  for (int theme : {kDockDefault, kDockFlat, kDockSoft, kDockNative, kDockGrippered, kDockVisio, kDockShortcutBar,
                    kDockOutline, kDockStudio, kDockRibbon})
    for (int scheme : {themes::kRibbonBlue, themes::kRibbonBlack, themes::kRibbonSilver, themes::kRibbonAqua}) {
      const DockingPalette d = CDockingTheme::PaletteOf(theme, scheme);
      check(QStringLiteral("docking %1/%2").arg(theme).arg(scheme),
            {{"caption", d.captionText, d.caption},     {"caption", d.captionText, d.captionEnd},
             {"active caption", d.activeText, d.active}, {"active caption", d.activeText, d.activeEnd},
             {"tab", d.tabText, d.tab},                  {"slid-out tab", d.tabText, d.tabOut}});
    }
}

// On the Black ribbon the window's zoom percent is drawn in the status bar's text colour, and
// the Options button, hovered (or left lit by its closed popup), in the hover text colour.
TEST_F(Themes, TheBlackRibbonsOptionsAndZoomPercentAreReadable) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  f.SendCommand(2790);
  const RibbonPalette& black = f.RibbonBar()->Palette();
  ASSERT_TRUE(black == themes::CommandBarPalette(themes::kBarsRibbon, themes::kRibbonBlack));
  auto* percent = f.Window().statusBar()->findChild<QToolButton*>(QStringLiteral("ZoomPercent"));
  ASSERT_NE(percent, nullptr);
  percent->ensurePolished();
  const QRgb text = percent->palette().color(percent->foregroundRole()).rgb();
  EXPECT_GE(themes::Contrast(text, black.row), themes::kMinContrast) << QColor(text).name().toStdString();
  EXPECT_TRUE(f.RibbonBar()->styleSheet().contains(
      QStringLiteral("QToolButton#RibbonCorner:hover { color: %1;").arg(QColor(black.text).name())));
}

// The lock indicators are drawn lit while their lock is on and unlit while it is off, in every
// command-bar theme: the update pass disables the indicator of a lock that is off, and the status
// bar's colours draw a disabled one dimmed, not in the lit colour.
TEST_F(Themes, TheLockIndicatorsLookUnlitWhileTheirLockIsOff) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  f.Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Window()));
  auto* caps = f.Window().statusBar()->findChild<QLabel*>(QStringLiteral("CAP"));
  ASSERT_NE(caps, nullptr);
  // The colour of the text: the pixel inside the pane's frame that stands out most from the bar.
  const auto ink = [&](QRgb back) {
    const QImage shot = f.Window().statusBar()->grab().toImage();
    const QRect inside = caps->geometry().adjusted(3, 3, -3, -3);
    QRgb most = back;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        if (themes::Contrast(shot.pixel(x, y), back) > themes::Contrast(most, back))
          most = shot.pixel(x, y);
    return most;
  };
  // The plain bars, the desktop's own, and the ribbon's four colour sets.
  for (const int theme : {2771, 2772, 2773, 2774, 2777, 2789, 2790, 2791, 2792}) {
    SCOPED_TRACE(theme);
    f.SendCommand(theme);
    f.Router().RunUpdatePass();
    EXPECT_EQ(caps->isEnabled(), keylocks::IsOn(keylocks::Lock::Caps));
    const QRgb back = f.RibbonBar()->Palette().row;
    caps->setEnabled(true);  // as the update pass leaves it while Caps Lock is on
    const QRgb lit = ink(back);
    caps->setEnabled(false);
    const QRgb unlit = ink(back);
    EXPECT_GE(themes::Contrast(lit, back), themes::kMinContrast) << QColor(lit).name().toStdString();
    EXPECT_LT(themes::Contrast(unlit, back), themes::Contrast(lit, back)) << QColor(unlit).name().toStdString();
    EXPECT_GE(themes::Contrast(lit, unlit), 1.5) << "lit " << QColor(lit).name().toStdString() << ", unlit "
                                                 << QColor(unlit).name().toStdString();
  }
  f.Window().hide();
}
