// The view, help and file commands around the canvas and the panes (zoom steps, the Devices
// pane's display mode, the maker's web pages, About, exit, the local-network choice, the
// emulator and the canvas snapshot, the library export), and the command map's own rows: which
// ids wait for the part that builds them, which are consumed, always on or always off, the
// sample controls, the device-category filter, the galleries and the ribbon context. The
// window owns it; it reaches the window only through IViewCommandsHost, the window widget that
// parents its boxes, the router whose buttons it marks and the libraries it exports.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

class CChildView;
class CCmdUI;
class CCommandMap;
class CCommandRouter;
class CLibrary;
class QIODevice;
class QObject;
class QWidget;

// What the view commands ask of the window.
class IViewCommandsHost {
public:
  virtual ~IViewCommandsHost() = default;
  // The canvas: its clock, its snapshot, its grid marks; null before the window is made.
  virtual CChildView* CanvasView() = 0;
  // The zoom control's state; `apply` passes a change on to the canvas.
  virtual int Zoom() = 0;
  virtual int FitToWindow() = 0;
  virtual void SetZoom(int percent, bool apply) = 0;
  virtual void SetFitToWindow(int fit, bool apply) = 0;
  // The ribbon is built (its buttons carry the marks).
  virtual bool HasRibbon() = 0;
  // The Devices tree again in its display mode, when its content is made.
  virtual void RedrawDevicesTree() = 0;
  // The designer: a module being edited closes before the window; its emulation and history.
  virtual int ModuleEditDepth() = 0;
  virtual void CloseModuleEdit() = 0;
  virtual void OnEmulator() = 0;
  virtual bool IsEmulating() = 0;
  virtual int UndoCount() = 0;
  // The close box's way, with its questions.
  virtual void CloseWindow() = 0;
  // Sends the command, as a control or a key would.
  virtual void RunCommand(int id) = 0;
  virtual void SetLanControl() = 0;
  // "QXMS.ini" as the window reads it.
  virtual QString ProfileString(const QString& section, const QString& key, const QString& def) = 0;
  // Docking's layout save mode (command 337) and theme (2771-2792), whose marks the map's
  // update rows give.
  virtual bool LayoutSaveMode() = 0;
  virtual int ThemeId() = 0;
};

class CViewCommands {
public:
  static constexpr int kGallerySelect = 100;  // a gallery's selection notification

  CViewCommands(IViewCommandsHost& host, QWidget& window, CCommandRouter& router, std::span<CLibrary> libraries);
  CViewCommands(const CViewCommands&) = delete;
  CViewCommands& operator=(const CViewCommands&) = delete;

  // The map's rows of the parts that build their actions later, these commands and the
  // consumed rows: first in the window's map (the first entry that covers an id wins).
  void RegisterCommands(CCommandMap& map);
  // The update rows, after every command entry of the window's own.
  void RegisterUpdates(CCommandMap& map);
  // The web base address from "QXMS.ini".
  void ReadWebSettings();

  // --- zoom
  void OnZoomActualSize();
  void OnZoomFitToWindow();
  void OnZoomIn();
  void OnZoomOut();
  // --- the Devices pane's display mode: only the check marks differ; the tree is the same
  int DevicesViewMode() const { return m_nDevicesViewMode; }
  void ShowDevicesAsTree();
  void ShowDevicesAsIcons();
  // --- help and the window
  // The address of web page command `id` (319, 351-354); empty without a web base address.
  static QString WebPageAddress(int id);
  void OnWebPage(int id);
  void OnAbout();
  void OnExitApplication();
  void RestartProjectClock();
  void OnLocalNetwork();
  void OnSnapshot();
  // --- files
  void OnExportLibraries();
  // Any file as one pack entry; false (with a message) when it cannot be read, false when it
  // reads or writes short.
  bool ExportLibraryFile(QIODevice& packFile, const QString& path, const QString& entryName);
  // Loads the library from `path`, then merges the JSON text into it; `flag` is not used.
  static bool ImportLibraryFromBuffer(CLibrary* library, const QString& path, const char* data, int64_t length,
                                      int flag);
  // The whole file under the destination, written under a temporary name; false when either
  // file fails or a read or write comes short (the destination is then as it was).
  static bool CopyFileWhole(const QString& source, const QString& destination);

  // --- the sample controls, the galleries, the device-category filter and the ribbon context
  void OnSampleCheck(int id);
  void OnSampleRadio(int id);
  void OnSampleToggle();
  void OnUpdateColorGallery(CCmdUI& ui);
  int OnColorGallerySelect(QObject* control);
  void OnUpdateUndoGallery(CCmdUI& ui);
  int OnUndoGallerySelect(QObject* control);
  void OnToggleFilter(int id);
  // The filter as given, its buttons marked.
  void SetDeviceFilter(int filter);
  void UpdateFilterButtons();
  int RibbonContext() const { return m_nRibbonContext; }
  void SetRibbonContext(int id);

  int m_nDeviceFilter = 65535;
  int m_nRibbonContext = 0;
  int m_nDevicesViewMode = 0;
  std::array<int, 3> m_bSampleCheck = {1, 0, 0};
  int m_nSampleRadio = 1, m_nGalleryColor = 0, m_bSampleToggle = 0;

private:
  void CheckRibbonButton(int id, bool checked);

  IViewCommandsHost& m_host;
  QWidget& m_window;
  CCommandRouter& m_Router;
  std::span<CLibrary> m_Libraries;
};
