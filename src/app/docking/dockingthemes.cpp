// The visual themes: each theme command sets the pane border style, the docking theme (with the
// property panels' theme), the ribbon's colours and, for the ribbon colour sets, the set.
#include "app/docking/framedocking.h"
#include "app/docking/dockingpanes.h"
#include "app/docking/editpane.h"

#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"
#include "ui/themes.h"

#include <QMainWindow>
#include <QStatusBar>
#include <memory>

namespace {

// How a row hands its docking theme to the manager.
enum class Docking {
  ByNumber,   // through SetDockingTheme
  Custom,     // a new CCustomTheme, handed directly
  DefaultObj, // a new default theme, handed directly
  FlatObj,    // a new flat theme, handed directly
};

// One theme command as data for OnTheme. `docking` is read only in ByNumber rows; the other kinds
// build a fixed theme object and leave it 0. `tabs` is read only where `tabsChanged` is set.
struct ThemeRow {
  int id;
  int border;
  Docking how;
  int docking;
  int commandBar;
  // Set for 2780 alone: OnOffice2007Theme stores its own id and then runs that row, which must not
  // replace the id with 2780.
  bool keepsId;          // the id stays what it was
  bool idFirst;          // the id is set before the docking theme
  TabLook tabs;          // the tab settings over the theme's own
  bool tabsChanged;
};

constexpr TabLook kPlain{};
constexpr TabLook kNoIcons{kTabsDefault, kTabsDefault, 0, false, false, false};

// OnTheme searches this table by id and RegisterThemeCommands makes a command of each row, so ids
// must be unique; with a duplicate the later row would win.
const ThemeRow kRows[] = {
    {2771, 0, Docking::ByNumber, kDockDefault, themes::kBarsDefault, false, false, kPlain, false},
    {2772, 1, Docking::ByNumber, kDockFlat, themes::kBarsFlat, false, false, kPlain, false},
    {2773, 1, Docking::ByNumber, kDockSoft, themes::kBarsSoft, false, false, kPlain, false},
    {2774, 4, Docking::ByNumber, kDockNative, themes::kBarsNative, false, false, kPlain, false},
    {2775, 4, Docking::ByNumber, kDockGrippered, themes::kBarsDefault, false, false, kNoIcons, true},
    {2777, 1, Docking::ByNumber, kDockStudio, themes::kBarsStudio, false, false, kPlain, false},
    {2778, 1, Docking::ByNumber, kDockShortcutBar, themes::kBarsSoft, false, false, kPlain, false},
    {2779, 4, Docking::ByNumber, kDockOutline, themes::kBarsNative, false, false, kPlain, false},
    {2780, 1, Docking::ByNumber, kDockRibbon, themes::kBarsRibbon, true, false, kPlain, false},
    {2781, 1, Docking::ByNumber, kDockDocument, themes::kBarsRibbon, false, false, kPlain, false},
    {2782, 5, Docking::ByNumber, kDockDefault, themes::kBarsDefault, false, false,
     {kTabsVisio, kTabsDefault, 0, true, false, false}, true},
    {2783, 5, Docking::ByNumber, kDockVisio, themes::kBarsFlat, false, false, kPlain, false},
    {2784, 5, Docking::ByNumber, kDockSoft, themes::kBarsSoft, false, false,
     {kTabsVisio, kTabsDefault, 4, true, false, true}, true},
    {2785, 19, Docking::Custom, 0, themes::kBarsFlat, false, false, kPlain, false},
    {2786, 4, Docking::DefaultObj, 0, themes::kBarsDefault, false, false,
     {kTabsDefault, kTabsDefault, 0, false, true, false}, true},
    {2787, 1, Docking::FlatObj, 0, themes::kBarsFlat, false, true,
     {kTabsStateButtons, kTabsStateButtons, 0, true, false, false}, true},
    {2788, 5, Docking::FlatObj, 0, themes::kBarsFlat, false, false,
     {kTabsSheet, kTabsSheet, 0, false, false, false}, true},
};

// The task-panel theme of a docking theme.
int TaskPanelThemeOf(int docking) {
  // Themes without a case, such as kDockDefault and kDockGrippered, share panel theme 0.
  switch (docking) {
  case kDockFlat:
  case kDockOutline: return 7;
  case kDockSoft: return 1;
  case kDockNative: return 2;
  case kDockVisio: return 5;
  case kDockShortcutBar: return 12;
  case kDockStudio: return 8;
  case kDockRibbon:
  case kDockDocument: return 13;
  default: return 0;
  }
}

}  // namespace

void CFrameDocking::RegisterThemeCommands(CCommandMap& map) {
  for (const ThemeRow& row : kRows) {
    const int id = row.id;
    map.OnCommand(id, [this, id] { OnTheme(id); });
  }
}

int CFrameDocking::TaskPanelTheme() const { return TaskPanelThemeOf(m_Panes.CurrentTheme()); }

void CFrameDocking::OnTheme(int id) {
  const ThemeRow* row = nullptr;
  for (const ThemeRow& r : kRows)
    if (r.id == id)
      row = &r;
  if (!row)
    return;
  SetPaneBorderStyle(row->border);
  if (row->idFirst)
    m_nThemeId = id;
  // ByNumber goes through SetDockingTheme, which also sets the theme margin and the panel theme
  // and repaints the children. The other kinds swap the theme object and nothing more.
  switch (row->how) {
  case Docking::ByNumber: SetDockingTheme(row->docking); break;
  case Docking::Custom: m_Panes.SetTheme(std::make_unique<CCustomTheme>()); break;
  case Docking::DefaultObj: m_Panes.SetTheme(std::make_unique<CDockingTheme>(kDockDefault)); break;
  case Docking::FlatObj: m_Panes.SetTheme(std::make_unique<CDockingTheme>(kDockFlat)); break;
  }
  if (!row->keepsId)
    m_nThemeId = id;
  // This has to follow the switch: the tab settings live in the theme object, so written earlier
  // they would go to the theme that SetTheme replaces.
  if (row->tabsChanged) {
    TabLook& tabs = m_Panes.Theme().m_Tabs;
    tabs = row->tabs;
    m_Panes.ApplyTabLook();
  }
  SetCommandBarTheme(row->commandBar);
}

// Picks a colour set of the ribbon look. The set must be stored before OnThemeOffice2007, because
// SetDockingTheme and SetCommandBarTheme both read it there. For id 2790, m_nThemeId becomes 2790,
// row 2780 runs with set 2790, and ThemeId still answers 2790 since that row keeps the id.
void CFrameDocking::OnOffice2007Theme(int id) {
  m_nThemeId = id;
  SetPaneBorderStyle(1);
  SetCommandBarTheme(themes::kBarsRibbon);
  m_nRibbonScheme = id;
  OnThemeOffice2007();
  m_window.update();
  m_nOffice2007Scheme = id;
}

void CFrameDocking::ApplyStartTheme() {
  // Our own looks are always there: the ribbon look in its silver set.
  m_nRibbonScheme = themes::kRibbonSilver;
  OnThemeOffice2007();
  m_nThemeId = themes::kRibbonSilver;
}

// Frames the two edit panes and, through the host, the pane views. The first call also makes the
// edits, hidden and as children of the window, which deletes them; later calls just restyle them.
void CFrameDocking::SetPaneBorderStyle(int style) {
  const themes::PaneBorder border = themes::PaneBorderOf(style);
  for (size_t index : {size_t{16}, size_t{17}}) {
    CEditPane*& edit = m_editPanes[index];
    if (!edit) {
      // The control id doubles as the id of the pane the edit describes: index 16 gives 146, index
      // 17 gives 147.
      edit = new CEditPane(130 + static_cast<int>(index), &m_Panes, &m_window);
      edit->hide();
      edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      themes::ApplyPaneBorder(*edit, themes::PaneBorderOf(1));
    }
    edit->setFont(m_PaneEditFont);
    themes::ApplyPaneBorder(*edit, border);
  }
  m_host.ApplyPaneViewBorder(border);
}

void CFrameDocking::SetDockingTheme(int theme) {
  m_Panes.SetThemeMargin(theme == kDockRibbon ? 3 : 0);
  // The colour set is read at this moment, so a change of m_nRibbonScheme shows after the theme is
  // set again.
  m_Panes.SetTheme(std::make_unique<CDockingTheme>(theme, m_nRibbonScheme));
  m_host.SetPanelTheme(TaskPanelThemeOf(theme));
  m_window.update();
  for (QWidget* child : m_window.findChildren<QWidget*>())
    child->update();
}

void CFrameDocking::SetCommandBarTheme(int theme) {
  m_nCommandBarTheme = theme;
  const RibbonPalette palette = themes::CommandBarPalette(theme, m_nRibbonScheme);
  if (CRibbonBar* ribbon = m_host.RibbonBar())
    ribbon->SetPalette(palette);
  // findChild is used because QMainWindow::statusBar() would create a bar where there is none. An
  // unchanged sheet is not set again, which spares Qt restyling the bar.
  if (QStatusBar* bar = m_window.findChild<QStatusBar*>())
    if (const QString sheet = CRibbonBar::StatusBarStyleOf(palette); sheet != bar->styleSheet())
      bar->setStyleSheet(sheet);
}
