// What the drag-and-drop tree and list use of the windows above them: the main window (its
// panes' trees, the library view test, the edit mode, the canvas zoom) and, for a list whose
// items are page elements, the element and the scene it is drawn in. The main window and the
// page model implement these; tests pass fakes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

class CDragDropTreeCtrl;
class QPainter;
class QWidget;

// Drag target kinds of the trees and lists.
enum DragTargetKind : int {
  DRAG_TARGET_NONE = 0,
  DRAG_TARGET_IPSYSTEM = 1,   // the IP System pane's tree
  DRAG_TARGET_DEVICES = 2,    // the Devices pane's tree
  DRAG_TARGET_NOPANE = 3,
  DRAG_TARGET_ELEMENTS = 4,   // a list of page elements (the Devices pane's tree takes part)
  DRAG_TARGET_LIBRARY = 5,    // the Devices Library pane, asked through the main window
};

class IDragDropFrame {
public:
  virtual ~IDragDropFrame() = default;
  // The view of the IP System pane (DRAG_TARGET_IPSYSTEM) or of the Devices pane
  // (DRAG_TARGET_DEVICES) and the tree it holds; null when there is none.
  virtual QWidget* GetPaneView(int kind) = 0;
  virtual CDragDropTreeCtrl* GetPaneTree(int kind) = 0;
  // True when the screen point lies in the Devices Library view and it has a current item.
  virtual bool IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers modifiers) = 0;
  virtual void SetEditMode(int mode, bool showProperties) = 0;
  // The canvas zoom in percent (100 = 100 %).
  virtual int GetCanvasZoom() = 0;
  // The image of the device kind when the item data is a device, else -1.
  virtual int GetDeviceImage(quintptr itemData) = 0;
};

// The design rectangle of an element: right and bottom lie just outside it.
struct ElementRect {
  qint32 left = 0, top = 0, right = 0, bottom = 0;
};

// The render scene an element is drawn in.
class IDragScene {
public:
  virtual ~IDragScene() = default;
  virtual void Draw(QPainter* painter, const ElementRect& rect, float zoom, int flag) = 0;
};

// A page element as the item data of a list of target kind 4.
class IDragElement {
public:
  virtual ~IDragElement() = default;
  virtual void Activate() = 0;     // shown, with no activation context
  virtual void Deactivate() = 0;
  virtual ElementRect GetRect() = 0;
  virtual void SetRect(const ElementRect& rect) = 0;
  virtual int GetDepth() = 0;
  virtual void AddDepth(int delta) = 0;
  // The scene of the element's render owner; null when it has none.
  virtual IDragScene* GetRenderScene() = 0;
  // Readies the element for its next placement after a drop from the library.
  virtual void ResetPlacementState() = 0;
};
