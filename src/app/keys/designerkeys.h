// The designer keyboard: every key press of the window's own widgets comes here before the
// window's shortcuts (the input filter hands it over). Arrow keys step the arrange tool or nudge
// the selection; the key table drives the designer and a few global switches.
#pragma once

#include <QKeyCombination>
#include <QString>
#include <Qt>

class CChildView;
class CElement;
class ICanvasHost;
class QKeyEvent;

// What the designer keyboard asks of the designer: its selection and mode, and its edits.
class IDesignerEdits {
public:
  virtual ~IDesignerEdits() = default;
  virtual CElement* SelectedElement() = 0;
  // The canvas edits elements (not the page).
  virtual bool IsElementMode() = 0;
  virtual bool IsInPlaceEdit() = 0;
  virtual bool IsElementSelected() = 0;
  virtual int ModuleEditDepth() = 0;
  virtual void CancelCanvasTool() = 0;
  virtual void SelectArrangeTool(int tool) = 0;
  virtual void CopySelection() = 0;
  virtual void DeleteSelection() = 0;
  virtual void PasteClipboard() = 0;
  virtual void ToggleEmulation() = 0;
  virtual void ChangeElementText() = 0;
  virtual void UndoEdit() = 0;
  virtual void RedoEdit() = 0;
};

// What the designer keyboard asks of the window: the canvas and a few global switches.
class IDesignerKeysHost {
public:
  virtual ~IDesignerKeysHost() = default;
  virtual CChildView* CanvasView() = 0;
  // Where a nudge's edit goes (its undo record among it).
  virtual ICanvasHost* CanvasHost() = 0;
  virtual bool HasProject() = 0;
  // Properties follows a selection the keyboard moved.
  virtual void OnCanvasSelectionChanged() = 0;
  virtual void SetStandardCursor(Qt::CursorShape shape) = 0;
  virtual void OnSnapshot() = 0;
  // The firmware controls switch; the shown panel fills again and reads it.
  virtual void ToggleFirmwareControls() = 0;
  virtual void ToggleDetailLog() = 0;
  virtual void OnZoomFitToWindow() = 0;
  virtual void InvalidateCanvas() = 0;
  // The command runs once the current event is done.
  virtual void PostCommand(int id) = 0;
};

class CDesignerKeys {
public:
  CDesignerKeys(IDesignerKeysHost& host, IDesignerEdits& designer) : m_host(host), m_designer(designer) {}

  // A key press before the window's shortcuts: true when taken (it then goes no further),
  // `activity` whether the press counts as user input for the idle clock.
  bool PreTranslateMessage(const QKeyEvent& key, bool& activity);
  bool OnDesignerKey(int key, Qt::KeyboardModifiers modifiers);
  // Tool stepping or the one-pixel nudge; `arrow` 0 Left, 1 Up, 2 Right, 3 Down.
  bool OnArrowKey(int arrow);
  void OnArrangeToolKey(int first, int last, int fallback);
  // The arrange tool an arrow key steps to from `tool`; any tool but 1..18 stays.
  static int SteppedTool(int tool, int arrow);
  // What the designer keyboard does with `keys` in every state of the canvas, so that no
  // shortcut of the window can have them; empty when a shortcut may.
  static QString DesignerKeyUse(QKeyCombination keys);

  int m_bKeyBusy = 0;  // a press is being handled

private:
  IDesignerKeysHost& m_host;
  IDesignerEdits& m_designer;
};
