// The designer: the selection on the canvas (page and element) and the edit mode, the edit
// commands of the ribbon, the Element menu (4109) and the New Element menu (4110), lock and
// developer-fix marks, the switch into and out of emulation, the undo history of the edits, and
// the emulator's action log. The window owns it, hands it what it asks of the window, and
// forwards the canvas's designer calls to it.
#pragma once

#include "app/keys/designerkeys.h"
#include "core/undorecord.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>

class CCmdUI;
class CCommandMap;
class CCommandRouter;
class CChildView;
class CDeviceProject;
class CElement;
class CLibDeviceView;
class CPage;
class CSDevice;
class ICanvasHost;
class QMenu;
class QWidget;

// What the designer asks of the window.
class IDesignerHost {
public:
  virtual ~IDesignerHost() = default;
  // The canvas; null before the window is made.
  virtual CChildView* CanvasView() = 0;
  // The window as the canvas knows it: the owner an edit's undo record names.
  virtual ICanvasHost* CanvasHost() = 0;
  // The library's device lists (pane 136); null when there are none.
  virtual CLibDeviceView* LibraryDeviceView() = 0;
  // The device whose panel the canvas shows (the emulator log's lines name it).
  virtual CSDevice* CanvasDevice() = 0;
  // The detail log switch: the emulator log writes only above 0.
  virtual int DetailLogLevel() = 0;
  // Sends the command, as a control or a key would.
  virtual void RunCommand(int id) = 0;
  virtual void InvalidateCanvas() = 0;
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  // The developer utilities' sequence counter starts again (with each switch of emulation).
  virtual void ClearSequenceNumber() = 0;
};

class CDesigner : public IDesignerEdits {
public:
  static constexpr int kEditModePage = 14, kEditModeElement = 15;
  static constexpr int kUndoDepth = 64;  // designer edits kept for undo

  // `window`: the parent of the designer's menus and questions; `router`: what their items run.
  CDesigner(IDesignerHost& host, QWidget& window, CCommandRouter& router);
  ~CDesigner() override;
  CDesigner(const CDesigner&) = delete;
  CDesigner& operator=(const CDesigner&) = delete;

  // The edit commands, the Element and New Element menus and the developer marks.
  void RegisterCommands(CCommandMap& map);

  // --- emulation and the canvas tool
  // Ends any canvas tool or emulation.
  void CancelCanvasTool() override;
  void EndEmulation();
  void StartEmulation();
  void ToggleEmulation() override;
  // The Emulator command: emulation on, off again when the canvas cannot emulate.
  void OnEmulator();
  void SetEditMode(int mode, bool showProperties);
  void SelectArrangeTool(int tool) override;

  // --- the selection and the edits
  // An element (or null) chosen on the canvas: it and its page become the selection.
  void OnCanvasHook(CElement* element, bool notify);
  // The shown project is about to go: the history and the selection forget its elements.
  void OnProjectReleased(CDeviceProject* project);
  // Places a new element on the selected page, which keeps it; nothing without a page.
  void InsertNewElement(std::unique_ptr<CElement> element, int x, int y);
  bool IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers modifiers);
  void ListElementProperties(QStringList& list, int flags);
  void SetClipboardRecord(std::unique_ptr<CUndoRecord> record);
  CUndoRecord* GetClipboardRecord(int kind);
  void CopySelection() override {}
  void DeleteSelection() override {}
  void PasteClipboard() override { PasteClipboard(m_pClipboardRecord.get()); }
  void PasteClipboard(CUndoRecord*) {}
  void AddSelectionToLibrary() {}
  void* LinkElementToDevice(CElement*) { return nullptr; }
  int CloseModuleEdit() { return 0; }
  bool IsElementSelected() override { return m_nEditMode == kEditModeElement && m_pSelectedElement; }
  // Lock or unlock the selected element; without `elementOnly` its parts too.
  void LockSelection(bool lock, bool elementOnly);
  void ToggleElementVisible();
  void SetDefaultDepth();
  void ChangeElementText() override;
  void OnDeveloperFix(int fixType);

  // --- the undo history (records are owned by the history from the push on)
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) { m_UndoHistory.Push(std::move(record)); }
  void UndoEdit() override { m_UndoHistory.Undo(); }
  void RedoEdit() override { m_UndoHistory.Redo(); }

  // --- the Element and New Element menus (elementmenus.cpp)
  void OnElementCommand(int id);
  void OnUpdateElementMenu(CCmdUI& ui);
  void OnNewElement(int id);
  void ShowElementMenu(int x, int y);
  void ShowNewElementMenu();
  // The Element menu as it pops up (the caller owns it).
  QMenu* BuildElementMenu();
  QMenu* BuildNewElementMenu();

  // --- the emulator's action log: detail lines about the canvas device's panel (emulatorlog.cpp)
  void LogButtonPressed(const QString& name);
  void LogSliderMoved(const QString& name, const QString& value);
  void LogImagePressed(const QString& name, int x, int y);
  void LogImageReleased(const QString& name, int x, int y);
  void LogImageMoved(const QString& name, int x, int y);

  // --- what the designer keyboard asks
  CElement* SelectedElement() override { return m_pSelectedElement; }
  bool IsElementMode() override { return m_nEditMode == kEditModeElement; }
  bool IsInPlaceEdit() override { return m_bInPlaceEdit != 0; }
  int ModuleEditDepth() override { return m_nModuleEditDepth; }

  // The depth question: IDYES, IDNO, or IDCANCEL when closed without an answer. The dialog
  // unless set (tests answer it).
  std::function<int()> m_AskDefaultDepth;

  int m_bEmulation = 0, m_bEmulationSwitching = 0;
  int m_bInPlaceEdit = 0;  // a pane's label is being typed in
  int m_nModuleEditDepth = 0;
  CPage* m_pSelectedPage = nullptr;
  CElement* m_pSelectedElement = nullptr;
  int m_nEditMode = 0, m_nPrevEditMode = 0;
  CUndoHistory m_UndoHistory{kUndoDepth};
  void* m_pMode5Object = nullptr;
  std::unique_ptr<CUndoRecord> m_pClipboardRecord;
  int m_nClipboardKind = 0;

private:
  int AskDefaultDepth();

  IDesignerHost& m_host;
  QWidget& m_window;
  CCommandRouter& m_Router;
};
