// The editable tree with a selection of several items that the control keeps itself, and
// dragging of the selected items inside the tree and over the tree of another pane. The
// control decides nothing about what may go where: it tracks the mouse, keeps the selection,
// the item under the cursor and an insert position, draws the feedback, and tells its owner
// through commands 1009 to 1015; the owner reads the public members.
#pragma once

#include "ui/dragdropcore.h"
#include "ui/edittreectrl.h"

#include <QImage>
#include <list>

class QTreeWidgetItem;

class CDragDropTreeCtrl : public CEditTreeCtrl, public CDragDropCore {
  Q_OBJECT
public:
  // State-image bit of an item that never drags.
  static constexpr unsigned kLockedBit = 0x2000;

  explicit CDragDropTreeCtrl(QWidget* parent = nullptr);
  ~CDragDropTreeCtrl() override;

  // --- for owners
  // Selects the item, appends it (duplicates allowed) and makes it last selected and focus
  // item; no command. Owners call it after rebuilding the tree.
  void SelectItemAdd(QTreeWidgetItem* item);
  void ClearSelection();
  // Fits the insert position to the allowed bits, places the insert mark (before or after
  // the hover item) and drop-highlights the hover item; keepHover false forgets it first.
  void UpdateInsertMark(bool keepHover, int allowed);
  // Another control drags over this tree: hover item and insert position follow the point,
  // and the owner gets 1013.
  void DragOverFromOutside(Qt::KeyboardModifiers modifiers, QPoint screen);
  bool IsSelected(QTreeWidgetItem* item) const;
  bool IsAncestorSelected(QTreeWidgetItem* item) const;
  bool IsInSelectionCopy(QTreeWidgetItem* item) const;
  void DeselectItem(QTreeWidgetItem* item);

  // The position by quarter of the row: before, onto (upper, lower half), after.
  static short QuarterPosition(int y, int top, int height);
  static short AdjustInsertPosition(short position, int allowed);

  QTreeWidgetItem* GetInsertMarkItem() const { return m_hInsertMark; }
  bool IsInsertMarkAfter() const { return m_bInsertMarkAfter; }
  QTreeWidgetItem* GetDropHighlightItem() const { return m_hDropHighlight; }

  // --- public state, read by the owner
  std::list<QTreeWidgetItem*> m_Selection;        // in the order of selection
  QTreeWidgetItem* m_hPressedItem = nullptr;      // pressed while several were selected
  QTreeWidgetItem* m_hFocusItem = nullptr;
  std::list<QTreeWidgetItem*> m_SelectionCopy;    // taken at button-up; the dragged items after a drop
  QTreeWidgetItem* m_hLastSelected = nullptr;
  QTreeWidgetItem* m_hExpandItem = nullptr;
  QTreeWidgetItem* m_hHoverItem = nullptr;
  int m_bRootsSelectable = 0;
  int m_bDragLock = 0;
  int m_bMultipleSelection = 1;
  int m_bDoubleClickNotify = 0;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void OnItemsRemoved(QTreeWidgetItem* subtree) override;

  // The mouse handling; points in client (viewport) coordinates.
  void OnLButtonDown(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnLButtonUp(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnRButtonDown(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnDragMouseMove(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnLButtonDblClk(QPoint point);
  // The native tree's click notification, after it saw a button-down.
  void OnClickNotify() { ClearSelection(); }

  void ToggleItem(QTreeWidgetItem* item);
  void ExtendSelection(QTreeWidgetItem* item);
  void SelectRange(QTreeWidgetItem* a, QTreeWidgetItem* b);
  bool HasSameParent(QTreeWidgetItem* item) const;
  void BeginDrag(QPoint point);
  void EndDrag(QPoint point);
  void RemoveItemsWithoutData();
  void RemoveLockedItems();
  bool IsDraggable(QTreeWidgetItem* item) const;
  QImage CreateMultiDragImage() const;
  void CopySelection() { m_SelectionCopy = m_Selection; }
  void HideSelection();
  void SelectAlone(QTreeWidgetItem* item);
  bool IsOnExpandButton(QTreeWidgetItem* item, QPoint point) const;
  void SetInsertMark(QTreeWidgetItem* item, bool after);
  void SelectDropTarget(QTreeWidgetItem* item);

private:
  QTreeWidgetItem* m_hInsertMark = nullptr;
  bool m_bInsertMarkAfter = false;
  QTreeWidgetItem* m_hDropHighlight = nullptr;
  bool m_bNativeSawPress = false;   // the native tree had the press (an expand button)
};
