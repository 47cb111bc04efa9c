// The main window's docking: the pane views attached on first showing, the pane menu and the
// show-pane commands, the layout files (save mode, presets, export, import, reset), the docking
// options, the [Docking] settings and the visual themes (pane borders, the docking theme, the
// command bars' colours). The window owns it and hands it the pane manager it drives.
#pragma once

#include "app/docking/dockinglayout.h"

#include <QFont>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class CCmdUI;
class CCommandMap;
class CCommandRouter;
class CDockingPaneManager;
class CEditPane;
class CRibbonBar;
class QMainWindow;
namespace qxms {
class CIniFile;
}
namespace themes {
struct PaneBorder;
}

// What the docking asks of the window.
class IDockingHost {
public:
  virtual ~IDockingHost() = default;
  // Pane `paneId` is about to show and has no view yet: its view is made, attached and told the
  // window (the panes whose views do not exist keep their placeholder).
  virtual void AttachPaneView(int paneId) = 0;
  // Every pane view knows the window, and takes `border` as its frame.
  virtual void ApplyPaneViewBorder(const themes::PaneBorder& border) = 0;
  // The property panels' task-panel theme.
  virtual void SetPanelTheme(int theme) = 0;
  virtual CRibbonBar* RibbonBar() = 0;
  // Sends the command, as a control or a key would.
  virtual void RunCommand(int id) = 0;
  virtual void CancelCanvasTool() = 0;
  virtual void SetRibbonContext(int id) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
};

class CFrameDocking {
public:
  static constexpr char kControlLayoutFile[] = "ControlLayout.xml";
  static constexpr char kControlLayoutSection[] = "MNControlLayout";
  static constexpr int kEditPaneCount = 22;

  CFrameDocking(IDockingHost& host, QMainWindow& window, CDockingPaneManager& panes, CCommandRouter& router);
  ~CFrameDocking();
  CFrameDocking(const CFrameDocking&) = delete;
  CFrameDocking& operator=(const CFrameDocking&) = delete;

  // The show-pane, layout and docking option commands.
  void RegisterCommands(CCommandMap& map);
  // The theme commands 2771-2788 and the ribbon colour sets 2789-2792 (their checks: ThemeId).
  void RegisterThemeCommands(CCommandMap& map);

  // Window creation: the panes made (their notifications come here) and their layout noted.
  void CreatePanes();
  // The layout the window closed with, over the panes as made.
  void LoadControlLayout();
  // The window's end: size limits off, the layout saved (when the window was made), panes in.
  void OnDestroy(bool frameReady);
  // The [Docking] section: a value below 0 counts as absent.
  void ReadSettings(const qxms::CIniFile& ini);
  void WriteSettings(qxms::CIniFile& ini) const;

  // Notification 1 (a pane is about to be shown; attaches its view) and 5 (the pane menu).
  int OnDockingPaneNotify(int code, int paneId, const QPoint& at = {});
  void OnShowPane(int id);
  void OnShowPaneWindow(int command);
  void LoadLayoutFromFile(const QString& path, const QString& section);
  void SaveLayoutToFile(const QString& path, const QString& section);
  void OnSaveLayout();
  void OnDefaultLayout();
  void OnLayoutPreset(int n);
  void UpdateSaveLayoutButtons();
  void CheckLayoutButton(int id);
  void SaveSmartLayout(const QString& section);
  void LoadSmartLayout(const QString& section);
  void OnExportLayout();
  void OnImportLayout();
  void OnResetLayout();
  void OnToggleFloating();
  void OnDockingOption(int command);
  void OnUpdateDockingOption(CCmdUI& ui);
  void OnTogglePaneSizeLimits();
  // Each pane's caption and its options from the floating switch.
  void ApplyPaneCaptionsAndOptions();
  // The layout file name `name` in the program folder (a shipped one from the resources).
  static QString LayoutPath(const QString& name);

  // --- visual themes (dockingthemes.cpp)
  void OnTheme(int id);
  void OnThemeOffice2003() { OnTheme(2773); }
  void OnThemeOffice2007() { OnTheme(2780); }
  void OnOffice2007Theme(int id);
  // Window creation: the ribbon look in its silver set, shown as 2791.
  void ApplyStartTheme();
  void SetPaneBorderStyle(int style);
  void SetDockingTheme(int theme);
  void SetCommandBarTheme(int theme);
  // The task-panel theme of the current docking theme.
  int TaskPanelTheme() const;
  int ThemeId() const { return m_nThemeId; }

  CDockingPaneLayout* Layout() const { return m_pDockingLayout.get(); }
  CEditPane* EditPane(size_t index) const { return m_editPanes[index]; }

  int m_nLayoutSaveMode = 0;
  int m_nCheckedLayoutButton = 0;  // the layout button 338-346 last checked
  uint8_t m_bFloatingEnabled = 0;
  int m_nThemeId = 0;
  int m_nOffice2007Scheme = 2789;
  int m_nCommandBarTheme = 0;
  int m_nRibbonScheme = 2791;  // the ribbon's colour set, as the start theme shows it

private:
  IDockingHost& m_host;
  QMainWindow& m_window;
  CDockingPaneManager& m_Panes;
  CCommandRouter& m_Router;
  std::unique_ptr<CDockingPaneLayout> m_pDockingLayout;
  std::array<CEditPane*, kEditPaneCount> m_editPanes{};  // only 16 and 17 ever get a window
  bool m_bFrameFlag32807 = false, m_bFrameFlag32808 = false;  // nothing reads them
  QFont m_PaneEditFont;
};
