/*
 * Turns mouse events on the tree into a selection, a drag and commands to the owner. A press goes
 * to OnLButtonDown, which changes m_Selection; a move far enough from the press calls BeginDrag;
 * later moves set the hover item and the insert position; the release goes to OnLButtonUp, which
 * reports the drop and ends the drag. The selection is held twice, as the list m_Selection and as
 * the TVIS_SELECTED bit that painting reads, so a change has to touch both. The owner reads the
 * public members while it handles a command, so they are set before a command goes out and reset
 * after it.
 */
#include "ui/dragdroptreectrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <vector>

CDragDropTreeCtrl::CDragDropTreeCtrl(QWidget* parent) : CEditTreeCtrl(parent) {
  setMouseTracking(true);
}

CDragDropTreeCtrl::~CDragDropTreeCtrl() = default;

// --- selection -------------------------------------------------------------------------------

void CDragDropTreeCtrl::SelectItemAdd(QTreeWidgetItem* item) {
  if (!item)
    return;
  m_hLastSelected = item;
  m_hFocusItem = item;
  SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
  m_Selection.push_back(item);
}

void CDragDropTreeCtrl::ClearSelection() {
  for (QTreeWidgetItem* item : m_Selection)
    SetItemState(item, 0, TVIS_SELECTED);
  m_Selection.clear();
}

void CDragDropTreeCtrl::SelectAlone(QTreeWidgetItem* item) {
  ClearSelection();
  SelectItemAdd(item);
}

// Takes off the highlight but keeps the list, so the dragged items are still known when the button
// comes up.
void CDragDropTreeCtrl::HideSelection() {
  for (QTreeWidgetItem* item : m_Selection)
    SetItemState(item, 0, TVIS_SELECTED);
}

bool CDragDropTreeCtrl::IsSelected(QTreeWidgetItem* item) const {
  return item && std::find(m_Selection.begin(), m_Selection.end(), item) != m_Selection.end();
}

bool CDragDropTreeCtrl::IsAncestorSelected(QTreeWidgetItem* item) const {
  for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
    if (IsSelected(up))
      return true;
  return false;
}

bool CDragDropTreeCtrl::IsInSelectionCopy(QTreeWidgetItem* item) const {
  return std::find(m_SelectionCopy.begin(), m_SelectionCopy.end(), item) != m_SelectionCopy.end();
}

void CDragDropTreeCtrl::DeselectItem(QTreeWidgetItem* item) {
  SetItemState(item, 0, TVIS_SELECTED);
  // list::remove drops all entries of the item, so one that SelectItemAdd appended twice is gone
  // after a single call.
  m_Selection.remove(item);
}

// True for an empty selection, so callers that need a selected item must test for one themselves.
bool CDragDropTreeCtrl::HasSameParent(QTreeWidgetItem* item) const {
  QTreeWidgetItem* parent = item->parent();
  return std::all_of(m_Selection.begin(), m_Selection.end(),
                     [parent](QTreeWidgetItem* s) { return s->parent() == parent; });
}

// An item whose parent differs from that of the selected ones is ignored. Neither branch moves
// m_hLastSelected or m_hFocusItem; SelectItemAdd does that.
void CDragDropTreeCtrl::ToggleItem(QTreeWidgetItem* item) {
  if (!m_Selection.empty() && !HasSameParent(item))
    return;
  if (GetItemState(item, TVIS_SELECTED)) {
    SetItemState(item, 0, TVIS_SELECTED);
    m_Selection.remove(item);
  } else {
    SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    m_Selection.push_back(item);
  }
}

void CDragDropTreeCtrl::ExtendSelection(QTreeWidgetItem* item) {
  if (!HasSameParent(item))
    return;
  // The front of the list is the fixed end of the range and is read without a test, so the
  // selection must not be empty; OnLButtonDown handles the empty case before it comes here.
  QTreeWidgetItem* first = m_Selection.front();
  SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
  SelectRange(first, item);
}

// Orders the two ends by their place on screen, then walks down the visible rows. Visible children
// of an expanded item between the ends are taken too. The list ends up in top-to-bottom order: a
// range from row 5 up to row 2 is stored as 2, 3, 4, 5, and row 2 is then the front.
void CDragDropTreeCtrl::SelectRange(QTreeWidgetItem* a, QTreeWidgetItem* b) {
  if (GetItemRowRect(a).top() > GetItemRowRect(b).top())
    std::swap(a, b);
  ClearSelection();
  for (QTreeWidgetItem* item = a; item; item = GetNextVisibleItem(item)) {
    SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    m_Selection.push_back(item);
    if (item == b)
      break;
  }
}

// A deleted item leaves every list and pointer of the control, so no owner reads it later.
// What the control holds is looked up the tree, not the removed subtree walked: a tree of
// thousands of entries is emptied in the command that loads another configuration.
void CDragDropTreeCtrl::OnItemsRemoved(QTreeWidgetItem* subtree) {
  // A null subtree means the whole tree goes. Otherwise the parent chain is climbed, which works
  // because the call comes before the items are taken out. The cost depends on the item's depth,
  // not on the size of the subtree.
  const auto isGone = [subtree](QTreeWidgetItem* item) {
    if (!subtree)
      return true;
    for (; item; item = item->parent())
      if (item == subtree)
        return true;
    return false;
  };
  m_Selection.remove_if(isGone);
  m_SelectionCopy.remove_if(isGone);
  for (QTreeWidgetItem** p : {&m_hPressedItem, &m_hFocusItem, &m_hLastSelected, &m_hExpandItem,
                              &m_hHoverItem, &m_hInsertMark, &m_hDropHighlight})
    if (*p && isGone(*p))
      *p = nullptr;
}

// --- insert position and feedback ------------------------------------------------------------

short CDragDropTreeCtrl::QuarterPosition(int y, int top, int height) {
  if (y < top + height / 4)
    return INSERT_BEFORE;
  if (y < top + height / 2)
    return INSERT_ONTO_UPPER;
  if (y < top + 3 * height / 4)
    return INSERT_ONTO_LOWER;
  return INSERT_AFTER;
}

// The order of the steps matters, since one may hand its result to the next. With only ALLOW_AFTER
// set, INSERT_BEFORE first becomes INSERT_ONTO_UPPER and then INSERT_AFTER. With no bit set, each
// position ends as INSERT_NONE.
short CDragDropTreeCtrl::AdjustInsertPosition(short p, int allowed) {
  const bool before = allowed & ALLOW_BEFORE, onto = allowed & ALLOW_ONTO, after = allowed & ALLOW_AFTER;
  if (p == INSERT_BEFORE && !before)
    p = INSERT_ONTO_UPPER;
  if (p == INSERT_ONTO_UPPER && !onto)
    p = before ? INSERT_BEFORE : after ? INSERT_AFTER : INSERT_NONE;
  if (p == INSERT_ONTO_LOWER && !onto)
    p = after ? INSERT_AFTER : before ? INSERT_BEFORE : INSERT_NONE;
  if (p == INSERT_AFTER && !after)
    p = onto ? INSERT_ONTO_UPPER : before ? INSERT_BEFORE : INSERT_NONE;
  return p;
}

void CDragDropTreeCtrl::UpdateInsertMark(bool keepHover, int allowed) {
  if (!keepHover)
    m_hHoverItem = nullptr;
  // The fitted position is written back, so the owner afterwards reads the place that is really
  // marked, not the raw quarter of the row.
  m_nInsertPosition = AdjustInsertPosition(m_nInsertPosition, allowed);
  if (m_nInsertPosition == INSERT_BEFORE)
    SetInsertMark(m_hHoverItem, false);
  else if (m_nInsertPosition == INSERT_AFTER)
    SetInsertMark(m_hHoverItem, true);
  else
    SetInsertMark(nullptr, false);
  // With a null hover item both the mark and the highlight go away, which is how EndDrag clears
  // the feedback.
  SelectDropTarget(m_hHoverItem);
}

void CDragDropTreeCtrl::SetInsertMark(QTreeWidgetItem* item, bool after) {
  // Called again and again during a drag; without this test each call would repaint the whole
  // viewport.
  if (item == m_hInsertMark && after == m_bInsertMarkAfter)
    return;
  m_hInsertMark = item;
  m_bInsertMarkAfter = after;
  viewport()->update();
}

void CDragDropTreeCtrl::SelectDropTarget(QTreeWidgetItem* item) {
  if (item == m_hDropHighlight)
    return;
  // The old item must lose its bit before the pointer moves on, or it would stay highlighted.
  // SetItemState ignores null, so the first and the last target need no case of their own.
  SetItemState(m_hDropHighlight, 0, TVIS_DROPHILITED);
  m_hDropHighlight = item;
  SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
}

void CDragDropTreeCtrl::paintEvent(QPaintEvent* event) {
  CEditTreeCtrl::paintEvent(event);
  if (!m_hInsertMark)
    return;
  const QRect row = visualItemRect(m_hInsertMark);
  // The rectangle is empty when the item has no row on display, for instance under a collapsed
  // parent.
  if (row.isEmpty())
    return;
  // A line between two rows, with short ticks at its ends.
  const int y = m_bInsertMarkAfter ? row.bottom() : row.top();
  const int left = row.left(), right = viewport()->width() - 4;
  QPainter painter(viewport());
  painter.setPen(QPen(palette().color(QPalette::Text), 2));
  painter.drawLine(left, y, right, y);
  painter.drawLine(left, y - 3, left, y + 3);
  painter.drawLine(right, y - 3, right, y + 3);
}

// --- mouse -----------------------------------------------------------------------------------

bool CDragDropTreeCtrl::IsOnExpandButton(QTreeWidgetItem* item, QPoint point) const {
  // The cell starts right of the indentation, so the button is the one indentation step before it.
  // With cell.left() 40 and an indentation of 20 that is x 20 to 39. Childless items match as
  // well; OnLButtonDown sorts them out.
  const QRect cell = visualItemRect(item);
  return point.x() < cell.left() && point.x() >= cell.left() - indentation();
}

void CDragDropTreeCtrl::mousePressEvent(QMouseEvent* event) {
  // The second press of a double click arrives as the double click alone.
  if (event->flags() & Qt::MouseEventCreatedDoubleClick)
    return;
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    // The press is not passed to the base view, whose own handling would otherwise run beside this
    // selection.
    PressLeft(point);
    OnLButtonDown(point, event->modifiers());
  } else if (event->button() == Qt::RightButton) {
    OnRButtonDown(point, event->modifiers());
  }
  event->accept();
}

void CDragDropTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  ReleaseLeft();
  OnLButtonUp(event->position().toPoint(), event->modifiers());
  event->accept();
}

void CDragDropTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_bDragging) {
    OnDragMouseMove(point, event->modifiers());
    return;
  }
  // The drag begins from the point of the press, not from the current one, since the cursor may
  // already be over another row.
  if (PressLeavesDragRect(event) && !m_bDragLock)
    BeginDrag(PressPoint());
  CEditTreeCtrl::mouseMoveEvent(event);
}

void CDragDropTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnLButtonDblClk(event->position().toPoint());
  event->accept();
}

void CDragDropTreeCtrl::OnLButtonDown(QPoint point, Qt::KeyboardModifiers modifiers) {
  setFocus(Qt::MouseFocusReason);
  QTreeWidgetItem* item = itemAt(point);
  bool buttonClick = false;
  bool armed = false;
  if (item && IsOnExpandButton(item, point)) {
    if (item->childCount() == 0) {
      // There is nothing to open here, so the selection stays as it is and the owner just gets the
      // command.
      SendCommand(CMD_SELECTION);
      return;
    }
    m_hExpandItem = item;
    buttonClick = true;
  }
  if (!item)
    return;
  const bool multi = m_bMultipleSelection != 0 && !buttonClick;
  // The order of these cases counts: a root that may not be selected takes the focus only, Ctrl
  // may start a selection from nothing, and the empty case stands before Shift because
  // ExtendSelection needs a first item.
  if (!item->parent() && !m_bRootsSelectable) {
    m_hFocusItem = item;
  } else if ((modifiers & Qt::ControlModifier) && multi) {
    ToggleItem(item);
  } else if (m_Selection.empty()) {
    SelectItemAdd(item);
  } else if ((modifiers & Qt::ShiftModifier) && multi) {
    ExtendSelection(item);
  } else {
    m_hPressedItem = item;
    if (m_Selection.size() == 1)
      SelectAlone(item);
    else
      armed = true;  // several selected: the button-up decides, or they are dragged
  }
  if (!armed)
    SendCommand(CMD_SELECTION);
  if (buttonClick) {
    // The native tree has this press alone: it opens or closes the item, and its click
    // notification follows at button-up.
    item->setExpanded(!item->isExpanded());
    m_bNativeSawPress = true;
  }
}

void CDragDropTreeCtrl::OnLButtonUp(QPoint point, Qt::KeyboardModifiers modifiers) {
  const bool plain = !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
  bool reduced = false;
  if (plain) {
    // The copy must be taken before the selection is cut down: for a drop it is what still names
    // all the dragged items.
    CopySelection();
    if (m_Selection.size() > 1) {
      ClearSelection();
      if (m_bDragging)
        SelectItemAdd(m_hLastSelected);
      reduced = true;
    }
  }
  // The command goes out before EndDrag, while m_bDragging, the hover item and the insert position
  // still hold. A release with Ctrl or Shift sends no CMD_DROPPED, yet the drag ends below all the
  // same.
  if (plain && m_bDragging) {
    bool notify = true;
    if (m_pMainFrame) {
      const QPoint screen = viewport()->mapToGlobal(point);
      // For the library target the answer of the main frame decides whether the owner hears of the
      // drop. For DRAG_TARGET_IPSYSTEM that pane's view is told first and the owner as well.
      if (m_nDragTarget == DRAG_TARGET_LIBRARY)
        notify = m_pMainFrame->IsOverLibraryView(screen, modifiers);
      else if (m_nDragTarget == DRAG_TARGET_IPSYSTEM)
        CCommandSender::SendCommandTo(m_pMainFrame->GetPaneView(DRAG_TARGET_IPSYSTEM), CMD_DROPPED);
    }
    if (notify)
      SendCommand(CMD_DROPPED);
  }
  if (m_bDragging) {
    EndDrag(point);
  } else if (reduced) {
    // This finishes the click that OnLButtonDown left open: several items were selected, no drag
    // came of it, so the pressed item alone remains.
    SelectAlone(m_hPressedItem);
    SendCommand(CMD_SELECTION);
  }
  if (m_bNativeSawPress) {
    m_bNativeSawPress = false;
    OnClickNotify();
  }
  m_hHoverItem = nullptr;
}

void CDragDropTreeCtrl::EndDrag(QPoint point) {
  m_bDragging = 0;
  HideDragImage();
  // Without ALLOW_ONTO an onto position is rewritten here: the upper half becomes before, the
  // lower half after. The owner must therefore read it during CMD_DROPPED.
  UpdateInsertMark(false, ALLOW_BEFORE | ALLOW_AFTER);
  NotifyDrop(point, itemAt(point));
}

void CDragDropTreeCtrl::OnRButtonDown(QPoint point, Qt::KeyboardModifiers modifiers) {
  if (m_bDragging) {
    // A right press during a drag runs through the normal release, but with no hover item for the
    // owner to drop on.
    m_hHoverItem = nullptr;
    OnLButtonUp(point, modifiers);
    return;
  }
  if (m_Selection.empty())
    return;
  OnLButtonDown(point, modifiers);
  // Headings leave the selection first, so CMD_RIGHT_CLICK is sent only if an item with data
  // remains.
  RemoveItemsWithoutData();
  if (!m_Selection.empty())
    SendCommand(CMD_RIGHT_CLICK);
}

void CDragDropTreeCtrl::OnLButtonDblClk(QPoint point) {
  setFocus(Qt::MouseFocusReason);
  QTreeWidgetItem* item = itemAt(point);
  if (!item)
    return;
  // The first click has usually selected this item already; clearing a single selection keeps it
  // from being listed twice.
  if (m_Selection.size() == 1)
    ClearSelection();
  m_hPressedItem = item;
  SelectItemAdd(item);
  if (m_bDoubleClickNotify)
    SendCommand(CMD_DOUBLE_CLICK);
}

// --- dragging --------------------------------------------------------------------------------

bool CDragDropTreeCtrl::IsDraggable(QTreeWidgetItem* item) const {
  // The lock is one bit of the state image number: 0x2000 is image 2, and 0x3000, image 3, has the
  // bit too.
  return GetItemData(item) != 0 && !(GetItemState(item, TVIS_STATEIMAGEMASK) & kLockedBit);
}

void CDragDropTreeCtrl::RemoveItemsWithoutData() {
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    if (GetItemData(*it) == 0) {
      SetItemState(*it, 0, TVIS_SELECTED);
      it = m_Selection.erase(it);
    } else {
      ++it;
    }
  }
}

void CDragDropTreeCtrl::RemoveLockedItems() {
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    if (GetItemState(*it, TVIS_STATEIMAGEMASK) & kLockedBit) {
      SetItemState(*it, 0, TVIS_SELECTED);
      it = m_Selection.erase(it);
    } else {
      ++it;
    }
  }
}

void CDragDropTreeCtrl::BeginDrag(QPoint point) {
  // Items without data are dropped even if no drag follows. Locked ones are dropped only once a
  // draggable item is found, so a selection of nothing but locked items stays as it was.
  RemoveItemsWithoutData();
  if (std::none_of(m_Selection.begin(), m_Selection.end(),
                   [this](QTreeWidgetItem* item) { return IsDraggable(item); }))
    return;
  RemoveLockedItems();
  if (m_Selection.empty())
    return;
  m_bDragging = 1;
  QTreeWidgetItem* item = itemAt(point);
  const QImage image = CreateMultiDragImage();
  if (image.isNull()) {
    m_bDragging = 0;
    return;
  }
  // The item may be null here; the text rectangle is then empty and the image starts near the
  // viewport's corner.
  const QRect text = GetItemTextRect(item);
  ShowDragImage(image, QPoint(-5, -5), viewport()->mapToGlobal(text.topLeft() + QPoint(5, 5)));
  HideSelection();
}

// One image of all selected items, in selection order.
QImage CDragDropTreeCtrl::CreateMultiDragImage() const {
  std::vector<DragImageRow> rows;
  const std::vector<QIcon>& icons = GetImageList();
  for (QTreeWidgetItem* item : m_Selection) {
    const int image = GetItemImage(item);
    // An image number outside the list, such as -1, gives a row without an icon. The pointers
    // refer into the image list, which must not change until the picture is made.
    rows.push_back({item->text(0), image >= 0 && image < static_cast<int>(icons.size()) ? &icons[image] : nullptr});
  }
  return CreateRowsDragImage(font(), rows, kIconSize, icons.empty() ? 0 : kIconSize);
}

void CDragDropTreeCtrl::OnDragMouseMove(QPoint point, Qt::KeyboardModifiers modifiers) {
  const QPoint screen = viewport()->mapToGlobal(point);
  MoveDragImage(screen, point);
  // When the other pane takes the move, this tree has no hover item and its owner gets no
  // CMD_DRAG_OVER.
  if (m_pMainFrame && (m_nDragTarget == DRAG_TARGET_IPSYSTEM || m_nDragTarget == DRAG_TARGET_DEVICES) &&
      DragOverPane(m_nDragTarget, modifiers, screen)) {
    m_hHoverItem = nullptr;
    return;
  }
  m_hHoverItem = itemAt(point);
  if (m_hHoverItem) {
    const QRect row = GetItemRowRect(m_hHoverItem);
    m_nInsertPosition = QuarterPosition(point.y(), row.top(), row.height());
  }
  // Sent even with no item under the cursor, so the owner can take its feedback down; the insert
  // position then keeps its last value.
  SendCommand(CMD_DRAG_OVER);
}

void CDragDropTreeCtrl::DragOverFromOutside(Qt::KeyboardModifiers, QPoint screen) {
  const QPoint point = viewport()->mapFromGlobal(screen);
  // The point comes from another control and may lie outside this viewport, which counts as no
  // item.
  m_hHoverItem = viewport()->rect().contains(point) ? itemAt(point) : nullptr;
  if (m_hHoverItem) {
    const QRect row = GetItemRowRect(m_hHoverItem);
    m_nInsertPosition = QuarterPosition(point.y(), row.top(), row.height());
  }
  SendCommand(CMD_DRAG_OVER_FROM_OUTSIDE);
}

void CDragDropTreeCtrl::timerEvent(QTimerEvent* event) {
  // The view's own timers keep working; a running drag also follows the cursor.
  FollowCursor();
  CEditTreeCtrl::timerEvent(event);
}
