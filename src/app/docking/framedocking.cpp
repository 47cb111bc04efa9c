// The main window's docking panes: attaching views, the pane menu and show-pane commands, the
// layout files with the save mode and presets, export, import and reset, the docking option
// commands with their update states, and the [Docking] settings.
#include "app/docking/framedocking.h"
#include "app/docking/dockingpanes.h"
#include "app/docking/editpane.h"

#include "platform/appglobals.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "ui/commandrouter.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <utility>

namespace {

constexpr int ID_SHOW_PANE_FIRST = 130, ID_SHOW_PANE_LAST = 150;
// The save and default commands exist twice, under a ribbon id and a pane id, and both ids run the
// same handler.
constexpr int ID_SAVE_LAYOUT = 337, ID_SAVE_LAYOUT_PANE = 4220;
// Preset n has the id base + n, so the eight presets take 339-346 and 4201-4208.
constexpr int ID_DEFAULT_LAYOUT = 338, ID_DEFAULT_LAYOUT_PANE = 4200;
constexpr int kPresetCount = 8;
constexpr int ID_EXPORT_LAYOUT = 2890, ID_IMPORT_LAYOUT = 2891, ID_RESET_LAYOUT = 2892;
constexpr int ID_TOGGLE_PANE_SIZE_LIMITS = 32796;
constexpr int ID_TOGGLE_FLOATING = 32815;
constexpr char kLayoutFilter[] = "XML Document(*.xml);;All files (*.*)";
constexpr char kCommonSection[] = "Common";
constexpr int kSizeLimitsOff = 32000;
const QString kDocking = QStringLiteral("Docking");

// Show-pane commands and the pane each sends.
constexpr std::pair<int, int> kShowPaneWindows[] = {{299, 130}, {300, 131}, {301, 132}, {302, 133},
                                                    {303, 134}, {304, 135}, {306, 136}, {307, 137}};

// The docking option commands that the one handler serves.
constexpr int kDockingOptions[] = {32791, 32792, 32793, 32794, 32795, 32797, 32798, 32799, 32800, 32801,
                                   32802, 32803, 32804, 32805, 32807, 32808, 32809, 32811, 32812, 32814,
                                   32839};
// Caption modes: 32802, 32803, 32805 and 32804 give modes 0 to 3.
int CaptionModeOf(int command) {
  // 32804 and 32805 are in swapped order, so subtracting 32802 from the command would not give the
  // mode. -1 marks a command that is no caption mode.
  switch (command) {
  case 32802: return 0;
  case 32803: return 1;
  case 32805: return 2;
  case 32804: return 3;
  default: return -1;
  }
}

// The layout document kept in the program's resources; the program holds none.
const QByteArray kBuiltInLayout;

}  // namespace

CFrameDocking::CFrameDocking(IDockingHost& host, QMainWindow& window, CDockingPaneManager& panes,
                             CCommandRouter& router)
    : m_host(host), m_window(window), m_Panes(panes), m_Router(router) {}

CFrameDocking::~CFrameDocking() = default;

// Binds the commands to the methods below. The handlers keep `this`, so this object must live as
// long as the map may call them. The theme commands are bound separately by RegisterThemeCommands.
void CFrameDocking::RegisterCommands(CCommandMap& map) {
  map.OnCommand(ID_SHOW_PANE_FIRST, ID_SHOW_PANE_LAST, [this](int id) { OnShowPane(id); });
  for (const auto& [command, pane] : kShowPaneWindows)
    map.OnCommand(command, [this, command = command] { OnShowPaneWindow(command); });
  for (int id : {ID_SAVE_LAYOUT, ID_SAVE_LAYOUT_PANE})
    map.OnCommand(id, [this] { OnSaveLayout(); });
  for (int id : {ID_DEFAULT_LAYOUT, ID_DEFAULT_LAYOUT_PANE})
    map.OnCommand(id, [this] { OnDefaultLayout(); });
  // Both ranges are brought down to the preset number: 341 - 338 and 4203 - 4200 each give 3.
  map.OnCommand(ID_DEFAULT_LAYOUT + 1, ID_DEFAULT_LAYOUT + kPresetCount,
                [this](int id) { OnLayoutPreset(id - ID_DEFAULT_LAYOUT); });
  map.OnCommand(ID_DEFAULT_LAYOUT_PANE + 1, ID_DEFAULT_LAYOUT_PANE + kPresetCount,
                [this](int id) { OnLayoutPreset(id - ID_DEFAULT_LAYOUT_PANE); });
  map.OnCommand(ID_EXPORT_LAYOUT, [this] { OnExportLayout(); });
  map.OnCommand(ID_IMPORT_LAYOUT, [this] { OnImportLayout(); });
  map.OnCommand(ID_RESET_LAYOUT, [this] { OnResetLayout(); });
  map.OnCommand(ID_TOGGLE_PANE_SIZE_LIMITS, [this] { OnTogglePaneSizeLimits(); });
  map.OnCommand(ID_TOGGLE_FLOATING, [this] { OnToggleFloating(); });
  for (int id : kDockingOptions)
    map.OnCommand(id, [this, id] { OnDockingOption(id); });
  // One update handler serves the options and the two toggles with handlers of their own; it tells
  // them apart by the id in CCmdUI.
  for (int id : kDockingOptions)
    map.OnUpdate(id, [this](CCmdUI& ui) { OnUpdateDockingOption(ui); });
  for (int id : {ID_TOGGLE_PANE_SIZE_LIMITS, ID_TOGGLE_FLOATING})
    map.OnUpdate(id, [this](CCmdUI& ui) { OnUpdateDockingOption(ui); });
}

// --- views and the pane menu

int CFrameDocking::OnDockingPaneNotify(int code, int paneId, const QPoint& at) {
  // The view is made on the pane's first showing. A pane that has one already, or an unknown id,
  // still counts as handled and returns 1; codes other than 1 and 5 return 0.
  if (code == 1) {
    CDockingPane* pane = m_Panes.FindPane(paneId);
    if (!pane || pane->HasView())
      return 1;
    m_host.AttachPaneView(paneId);
    return 1;
  }
  if (code == 5) {
    // Menu 400, "Panes": a choice arrives as its command 130-137.
    QMenu menu(&m_window);
    // Each menu entry carries its pane id as data, and that id is also the show-pane command, so
    // the choice can be sent on unchanged.
    for (int id = CDockingPaneManager::ID_PANE_DEVICES; id <= CDockingPaneManager::ID_PANE_GROUPS_LIBRARY; ++id)
      menu.addAction(CDockingPaneManager::Caption(id))->setData(id);
    // A result of 0 or less runs no command.
    if (const int chosen = m_Panes.RunMenu(menu, at); chosen > 0)
      m_host.RunCommand(chosen);
    return 1;
  }
  return 0;
}

// The command number is itself the pane id, which is why the range 130-150 needs no table.
void CFrameDocking::OnShowPane(int id) { m_Panes.ShowPane(id, true); }

// Sends the pane's id as a command instead of showing the pane here, so it takes the same path as
// a menu choice: 306 sends 136, which reaches OnShowPane(136).
void CFrameDocking::OnShowPaneWindow(int command) {
  for (const auto& [c, pane] : kShowPaneWindows)
    if (c == command)
      m_host.RunCommand(pane);
}

// Puts the program's own captions and options on the panes. It runs after a layout file is
// applied, since the file brings its own, and after the floating switch changes. Panes that do not
// exist are skipped.
void CFrameDocking::ApplyPaneCaptionsAndOptions() {
  for (int id = CDockingPaneManager::ID_PANE_DEVICES; id <= CDockingPaneManager::ID_PANE_GROUPS_LIBRARY; ++id) {
    CDockingPane* pane = m_Panes.FindPane(id);
    if (!pane)
      continue;
    pane->setWindowTitle(CDockingPaneManager::Caption(id));
    const bool devices = id == CDockingPaneManager::ID_PANE_DEVICES;
    // The devices pane can be neither closed nor hidden in either state; the switch adds or drops
    // kPaneNoFloat for the panes in the range.
    if (m_bFloatingEnabled)
      pane->SetOptions(devices ? kPaneNoClose | kPaneNoHide : 0);
    else
      pane->SetOptions(devices ? kPaneNoClose | kPaneNoHide | kPaneNoFloat : kPaneNoFloat);
  }
}

// --- layout files

QString CFrameDocking::LayoutPath(const QString& name) {
  // A file in the program folder wins over the shipped one. Other names come back even when no
  // file exists, so that a save can create it.
  const QString path = g_strAppFolder + name;
  // The shipped default layout lies with the program's other run-time data.
  if (!QFileInfo::exists(path) && name == QLatin1String("DefaultLayout.xml"))
    return qxms::ResourceFolder() + name;
  return path;
}

// Reads into a local layout first, so a file that fails to load or apply does not half-fill the
// stored one. m_pDockingLayout must exist, so CreatePanes has to run before this.
void CFrameDocking::LoadLayoutFromFile(const QString& path, const QString& section) {
  CDockingPaneLayout loaded;
  QString problem;
  if (loaded.Load(path, section, &problem) && m_Panes.ApplyLayout(loaded, true)) {
    *m_pDockingLayout = std::move(loaded);
    ApplyPaneCaptionsAndOptions();
    return;
  }
  if (!problem.isEmpty())
    m_host.AddStatusLineTimed(QStringLiteral("Layout not loaded: ") + problem + QStringLiteral("\r\n"));
  // After a failure the stored layout is taken afresh from the panes as they now stand.
  m_Panes.CaptureLayout(*m_pDockingLayout);
}

void CFrameDocking::SaveLayoutToFile(const QString& path, const QString& section) {
  // The capture comes first so that the file holds the present arrangement. It replaces the stored
  // layout even if the write then fails.
  m_Panes.CaptureLayout(*m_pDockingLayout);
  if (!m_pDockingLayout->Save(path, section))
    m_host.AddStatusLineTimed(QStringLiteral("Layout not saved: cannot write \"%1\"\r\n").arg(path));
}

// Writes no file: it arms the save mode, and a second press disarms it. The next preset command
// does the saving. After 337, command 341 writes section ProjectLayout3 of Layout3.xml and ends
// the mode; another 341 loads it back.
void CFrameDocking::OnSaveLayout() {
  m_host.CancelCanvasTool();
  m_nLayoutSaveMode = m_nLayoutSaveMode ? 0 : 1;
  UpdateSaveLayoutButtons();
}

void CFrameDocking::UpdateSaveLayoutButtons() {
  // Neither the status bar's pane 4220 nor a ribbon control 337 exists to show the mode.
}

// Checks one button of 338-346 and unchecks the rest. An id outside that range would uncheck them
// all.
void CFrameDocking::CheckLayoutButton(int id) {
  m_nCheckedLayoutButton = id;
  for (int button = ID_DEFAULT_LAYOUT; button <= ID_DEFAULT_LAYOUT + kPresetCount; ++button)
    if (QAction* action = m_Router.FindAction(button)) {
      // QAction ignores setChecked while it is not checkable, so this line has to come first.
      action->setCheckable(true);
      action->setChecked(button == id);
    }
}

// Loads even when the save mode is armed, and disarms it, so this button does not overwrite the
// default layout.
void CFrameDocking::OnDefaultLayout() {
  m_host.CancelCanvasTool();
  m_host.SetRibbonContext(0);
  LoadLayoutFromFile(LayoutPath(QStringLiteral("DefaultLayout.xml")), QStringLiteral("DefaultLayout"));
  m_nLayoutSaveMode = 0;
  UpdateSaveLayoutButtons();
  CheckLayoutButton(ID_DEFAULT_LAYOUT);
}

void CFrameDocking::OnLayoutPreset(int n) {
  if (n < 1 || n > kPresetCount)
    return;
  m_host.CancelCanvasTool();
  m_host.SetRibbonContext(0);
  const QString path = LayoutPath(QStringLiteral("Layout%1.xml").arg(n));
  const QString section = QStringLiteral("ProjectLayout%1").arg(n);
  // The armed mode turns this one press into a save.
  if (m_nLayoutSaveMode == 1)
    SaveLayoutToFile(path, section);
  else
    LoadLayoutFromFile(path, section);
  // The mode serves a single preset and is dropped whether the file operation worked or not.
  m_nLayoutSaveMode = 0;
  UpdateSaveLayoutButtons();
  CheckLayoutButton(ID_DEFAULT_LAYOUT + n);
}

// Smart layouts share one file and are told apart by section. Saving leaves the save mode and the
// checked button alone, while LoadSmartLayout resets the mode and checks button 338.
void CFrameDocking::SaveSmartLayout(const QString& section) {
  SaveLayoutToFile(LayoutPath(QStringLiteral("SmartLayout.xml")), section);
}

void CFrameDocking::LoadSmartLayout(const QString& section) {
  LoadLayoutFromFile(LayoutPath(QStringLiteral("SmartLayout.xml")), section);
  m_nLayoutSaveMode = 0;
  UpdateSaveLayoutButtons();
  CheckLayoutButton(ID_DEFAULT_LAYOUT);
}

void CFrameDocking::OnExportLayout() {
  const QString path = qxms::ChooseFileToWrite(&m_window, QStringLiteral("Save As"), QString(),
                                               QString::fromLatin1(kLayoutFilter), QStringLiteral("xml"));
  // An empty path means no file was chosen. Otherwise the save also refreshes the stored layout,
  // as SaveLayoutToFile captures it.
  if (path.isEmpty())
    return;
  SaveLayoutToFile(path, QString::fromLatin1(kCommonSection));
}

void CFrameDocking::OnImportLayout() {
  const QString path = qxms::Prompts().GetOpenFileName(&m_window, QStringLiteral("Open"), QString(),
                                                       QString::fromLatin1(kLayoutFilter));
  if (path.isEmpty())
    return;
  // The local copy means a failed import leaves the stored layout as it was; unlike
  // LoadLayoutFromFile, no new capture is taken.
  CDockingPaneLayout loaded;
  QString problem;
  // The file's own captions and options come with it; the program's are not put back here.
  if (loaded.Load(path, QString::fromLatin1(kCommonSection), &problem) && m_Panes.ApplyLayout(loaded, true))
    *m_pDockingLayout = std::move(loaded);
  else if (!problem.isEmpty())
    m_host.AddStatusLineTimed(QStringLiteral("Layout not loaded: ") + problem + QStringLiteral("\r\n"));
}

void CFrameDocking::OnResetLayout() {
  CDockingPaneLayout builtIn;
  if (builtIn.LoadFromBytes(kBuiltInLayout, QString::fromLatin1(kCommonSection)) &&
      m_Panes.ApplyLayout(builtIn, true))
    *m_pDockingLayout = std::move(builtIn);
}

// --- docking options

void CFrameDocking::OnToggleFloating() {
  // The switch has no effect on the panes until their options are set again, hence the call that
  // follows.
  m_bFloatingEnabled = m_bFloatingEnabled ? 0 : 1;
  ApplyPaneCaptionsAndOptions();
}

// Flips one option per command, apart from the caption modes, which select a value. Unknown
// commands change nothing. OnUpdateDockingOption shows the result, so an option added here needs a
// case there too.
void CFrameDocking::OnDockingOption(int command) {
  CDockingPaneManager& m = m_Panes;
  switch (command) {
  case 32791:
    m.m_bClientHidden = !m.m_bClientHidden;
    if (m_window.centralWidget())
      m_window.centralWidget()->setVisible(!m.m_bClientHidden);
    break;
  case 32792: m.m_bThemedFloatingFrames = !m.m_bThemedFloatingFrames; break;
  case 32793:
    m.m_bFloatingFrameStyle = !m.m_bFloatingFrameStyle;
    m.ApplyFloatingFrameStyle();
    break;
  case 32794: m.m_bAlphaContext = !m.m_bAlphaContext; break;
  case 32795: m.m_bDockingStickers = !m.m_bDockingStickers; break;
  // The XOR turns over this one bit and leaves the other default options as they are.
  case 32797: m.SetDefaultPaneOptions(m.DefaultPaneOptions() ^ kPaneNoClose); break;
  case 32798: m.SetDefaultPaneOptions(m.DefaultPaneOptions() ^ kPaneNoHide); break;
  case 32800: m.SetDefaultPaneOptions(m.DefaultPaneOptions() ^ kPaneCaptionMenu); break;
  case 32799: m.m_bFloatingFrameCaptionsThin = !m.m_bFloatingFrameCaptionsThin; break;
  case 32801: m.m_bPaintManagerFlag = !m.m_bPaintManagerFlag; break;
  case 32802: case 32803: case 32804: case 32805: m.m_nCaptionMode = CaptionModeOf(command); break;
  case 32807: m_bFrameFlag32807 = !m_bFrameFlag32807; break;
  case 32808: m_bFrameFlag32808 = !m_bFrameFlag32808; break;
  case 32809: m.m_bShowContentsWhileDragging = !m.m_bShowContentsWhileDragging; break;
  case 32811: m.m_bStickyFloatingFrames = !m.m_bStickyFloatingFrames; break;
  // 255 goes to 200, and any other opacity goes back to 255.
  case 32812: m.SetFloatingOpacity(m.FloatingOpacity() == 255 ? 200 : 255); break;
  case 32814: m.m_bSideDocking = !m.m_bSideDocking; break;
  case 32839:
    m_window.setLayoutDirection(m_window.layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    break;
  default:
    break;
  }
}

void CFrameDocking::OnUpdateDockingOption(CCmdUI& ui) {
  const CDockingPaneManager& m = m_Panes;
  int check = 0;
  switch (ui.m_nID) {
  case 32791: check = m.m_bClientHidden; break;
  case 32792: check = m.m_bThemedFloatingFrames; break;
  case 32793: check = m.m_bFloatingFrameStyle; break;
  case 32794: check = m.m_bAlphaContext; break;
  // Stickers can be chosen only while the alpha context is on, though the check still shows the
  // stored state.
  case 32795:
    check = m.m_bDockingStickers;
    ui.Enable(m.m_bAlphaContext);
    break;
  case 32796: check = g_bPaneSizeLimits; break;
  // The option bit forbids closing, so the check is its opposite: checked means panes may be
  // closed. The next case does the same for hiding.
  case 32797: check = !(m.DefaultPaneOptions() & kPaneNoClose); break;
  case 32798: check = !(m.DefaultPaneOptions() & kPaneNoHide); break;
  case 32800: check = (m.DefaultPaneOptions() & kPaneCaptionMenu) != 0; break;
  case 32799: check = m.m_bFloatingFrameCaptionsThin; break;
  case 32801: check = m.m_bPaintManagerFlag; break;
  case 32802: case 32803: case 32804: case 32805: check = m.m_nCaptionMode == CaptionModeOf(ui.m_nID); break;
  // These two flags start false and are shown inverted, so both entries start checked.
  case 32807: check = !m_bFrameFlag32807; break;
  case 32808: check = !m_bFrameFlag32808; break;
  case 32809: check = m.m_bShowContentsWhileDragging; break;
  case 32811: check = m.m_bStickyFloatingFrames; break;
  case 32812: check = m.FloatingOpacity() != 255; break;
  case 32814: check = m.m_bSideDocking; break;
  case 32815: check = m_bFloatingEnabled == 1; break;
  case 32839: check = m_window.layoutDirection() == Qt::RightToLeft; break;  // mirroring is always there
  default: break;
  }
  ui.SetCheck(check);
}

// Flips the switch first and then works from the new state. On, the devices pane is held between
// 100 and 150 each way and the IP system pane is fixed at 130 x 130; off, both get the range 0 to
// 32000.
void CFrameDocking::OnTogglePaneSizeLimits() {
  g_bPaneSizeLimits = !g_bPaneSizeLimits;
  CDockingPane* devices = m_Panes.FindPane(CDockingPaneManager::ID_PANE_DEVICES);
  CDockingPane* system = m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  for (CDockingPane* pane : {devices, system}) {
    if (!pane)
      continue;
    if (!g_bPaneSizeLimits) {
      pane->setMinimumSize(0, 0);
      pane->setMaximumSize(kSizeLimitsOff, kSizeLimitsOff);
    } else if (pane == devices) {
      pane->setMinimumSize(100, 100);
      pane->setMaximumSize(150, 150);
    } else {
      pane->setMinimumSize(130, 130);
      pane->setMaximumSize(130, 130);
    }
  }
  // This must follow the loop above, because CtlColor judges by the pane's new minimum width. The
  // 0 x 0 size makes OnSize return at once, so the text waits for the next real resize.
  for (CEditPane* edit : m_editPanes) {
    if (!edit)
      continue;
    edit->OnSize(QSize(0, 0));
    edit->CtlColor();
    edit->update();
  }
  for (CDockingPane* pane : m_Panes.Panes())
    if (pane->HasView())
      pane->Content()->update();
  // Activating the layout applies the new limits now instead of at the next layout pass.
  if (m_window.layout())
    m_window.layout()->activate();
}

// --- the window's making and end, and the settings

void CFrameDocking::CreatePanes() {
  // Both connections are made before the panes, so that a showing signalled during their making
  // still attaches a view. With the window as context object, Qt drops them when it goes.
  QObject::connect(&m_Panes, &CDockingPaneManager::PaneShowing, &m_window,
                   [this](int id) { OnDockingPaneNotify(1, id); });
  QObject::connect(&m_Panes, &CDockingPaneManager::PaneContextMenu, &m_window,
                   [this](int id, const QPoint& at) { OnDockingPaneNotify(5, id, at); });
  m_Panes.CreatePanes(&m_window);
  // From here until OnDestroy the stored layout exists, which the load and save methods rely on.
  m_pDockingLayout = std::make_unique<CDockingPaneLayout>();
  m_Panes.CaptureLayout(*m_pDockingLayout);
}

// Needs the panes from CreatePanes. If the file cannot be loaded, the panes stay and their present
// arrangement becomes the stored layout.
void CFrameDocking::LoadControlLayout() {
  LoadLayoutFromFile(g_strAppFolder + QString::fromLatin1(kControlLayoutFile),
                     QString::fromLatin1(kControlLayoutSection));
}

void CFrameDocking::OnDestroy(bool frameReady) {
  // The limits go first so that they do not hold the panes while the layout is captured for
  // saving.
  if (g_bPaneSizeLimits)
    OnTogglePaneSizeLimits();
  // A window that was not fully made must not overwrite the layout of the last good session.
  if (frameReady && m_pDockingLayout)
    SaveLayoutToFile(g_strAppFolder + QString::fromLatin1(kControlLayoutFile),
                     QString::fromLatin1(kControlLayoutSection));
  m_Panes.SlideIn();
  // Comes after the save, which writes from this object; loading or saving a layout after this
  // point would use a null pointer.
  m_pDockingLayout.reset();
}

void CFrameDocking::ReadSettings(const qxms::CIniFile& ini) {
  // The -1 default makes a missing key look like a negative value, and in both cases the current
  // setting stays.
  const auto read = [&](const char* key, auto apply) {
    const int value = ini.GetProfileInt(kDocking, QString::fromLatin1(key), -1);
    if (value >= 0)
      apply(value);
  };
  read("side", [this](int v) { m_Panes.m_bSideDocking = v > 0; });
  // Opacity has two states, so a stored 230 is read as 200.
  read("opacity", [this](int v) { m_Panes.SetFloatingOpacity(v == 255 ? 255 : 200); });
  read("ShowWhileDragging", [this](int v) { m_Panes.m_bShowContentsWhileDragging = v > 0; });
  read("sticky", [this](int v) { m_Panes.m_bStickyFloatingFrames = v > 0; });
  read("alpha", [this](int v) { m_Panes.m_bAlphaContext = v > 0; });
  read("lefttoright", [this](int v) { m_window.setLayoutDirection(v == 0 ? Qt::LeftToRight : Qt::RightToLeft); });
  // The id is stored before the command runs because row 2780 keeps the id it finds: a saved 2780
  // would otherwise not show in ThemeId.
  read("theme", [this](int v) {
    m_nThemeId = v;
    m_host.RunCommand(v);
  });
  // Just the switch is set here; the panes follow at the next ApplyPaneCaptionsAndOptions.
  read("float", [this](int v) { m_bFloatingEnabled = v > 0 ? 1 : 0; });
}

// Writes the same eight keys that ReadSettings reads, so a new setting has to be added to both.
// Options without a key, such as m_bClientHidden or the caption mode, are not kept between runs.
void CFrameDocking::WriteSettings(qxms::CIniFile& ini) const {
  const CDockingPaneManager& m = m_Panes;
  ini.WriteProfileInt(kDocking, QStringLiteral("side"), m.m_bSideDocking ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("opacity"), m.FloatingOpacity());
  ini.WriteProfileInt(kDocking, QStringLiteral("ShowWhileDragging"), m.m_bShowContentsWhileDragging ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("sticky"), m.m_bStickyFloatingFrames ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("float"), m_bFloatingEnabled ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("alpha"), m.m_bAlphaContext ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("lefttoright"), m_window.layoutDirection() == Qt::RightToLeft ? 1 : 0);
  ini.WriteProfileInt(kDocking, QStringLiteral("theme"), m_nThemeId);
}
