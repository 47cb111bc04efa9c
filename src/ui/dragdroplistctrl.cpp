/*
 * Runs selection and dragging for a list widget by its own rules, with Qt's selection switched
 * off. Selected rows stand twice, as indices in m_Selection in order of selection and as a state
 * bit on the item that the delegate paints, and most changes touch both. A press selects or merely
 * remembers a row, a move past the drag distance starts the drag, and the release settles the
 * selection, sends the command and tells the listeners. The owner learns of each step through
 * SendCommand and reads the public members.
 */
#include "ui/dragdroplistctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace {

// Shows the control's own selection in place of the view's.
class CListSelectionDelegate : public QStyledItemDelegate {
public:
  explicit CListSelectionDelegate(CDragDropListCtrl* list) : QStyledItemDelegate(list), m_pList(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    if (m_pList->GetItemState(index.row(), LVIS_SELECTED))
      o.state |= QStyle::State_Selected;
    else
      o.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, o, index);
  }

private:
  CDragDropListCtrl* m_pList;
};

// Edit modes the main window takes after a click, by target kind.
struct EditModeByKind {
  int kind;
  int mode;
  bool showProperties;
};
// Kinds absent from this table leave the edit mode as it is; kind 4 is handled apart because its
// properties flag varies at run time.
constexpr EditModeByKind kEditModes[] = {
    {DRAG_TARGET_IPSYSTEM, 3, false},
    {DRAG_TARGET_DEVICES, 4, false},
    {DRAG_TARGET_NOPANE, 14, true},
};
constexpr int kLibraryEditMode = 15;  // kind 4, with the library flag

}  // namespace

// With NoSelection, Qt marks no rows itself, so the state role alone decides the highlight. Mouse
// tracking also delivers moves without a button, which PressLeavesDragRect turns away.
CDragDropListCtrl::CDragDropListCtrl(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setItemDelegate(new CListSelectionDelegate(this));
  setMouseTracking(true);
}

CDragDropListCtrl::~CDragDropListCtrl() = default;

int CDragDropListCtrl::InsertItem(int index, const QString& text, int image, quintptr data) {
  // An index out of range is pulled in: 99 in a list of three rows appends at 3, and the row
  // really used is returned.
  index = std::clamp(index, 0, count());
  auto* item = new QListWidgetItem(text);
  item->setData(kItemDataRole, QVariant::fromValue<quintptr>(data));
  item->setData(kStateRole, 0u);
  item->setData(kImageRole, image);
  if (image >= 0 && image < static_cast<int>(m_ImageList.size()))
    item->setIcon(m_ImageList[image]);
  insertItem(index, item);
  return index;
}

void CDragDropListCtrl::SetItemData(int index, quintptr data) {
  if (QListWidgetItem* it = item(index))
    it->setData(kItemDataRole, QVariant::fromValue<quintptr>(data));
}

// 0 stands both for a missing row and for a row without data; RemoveItemsWithoutData drops either
// from the selection.
quintptr CDragDropListCtrl::GetItemData(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kItemDataRole).value<quintptr>() : 0;
}

void CDragDropListCtrl::SetItemState(int index, unsigned state, unsigned mask) {
  QListWidgetItem* it = item(index);
  if (!it)
    return;
  const unsigned old = it->data(kStateRole).toUInt();
  // Only bits in the mask change: old 6 with state 0 and mask 2 gives 4. An equal result is not
  // written, which spares a change notice.
  const unsigned now = (old & ~mask) | (state & mask);
  if (now != old)
    it->setData(kStateRole, now);
}

unsigned CDragDropListCtrl::GetItemState(int index, unsigned mask) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kStateRole).toUInt() & mask : 0;
}

int CDragDropListCtrl::GetItemImage(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kImageRole).toInt() : -1;
}

// Rows keep their image number even when it has no icon, so a new list can be applied to existing
// rows; numbers outside it show an empty icon.
void CDragDropListCtrl::SetImageList(std::vector<QIcon> icons) {
  m_ImageList = std::move(icons);
  for (int i = 0; i < count(); ++i) {
    const int image = GetItemImage(i);
    item(i)->setIcon(image >= 0 && image < static_cast<int>(m_ImageList.size()) ? m_ImageList[image] : QIcon());
  }
}

// --- selection -------------------------------------------------------------------------------

void CDragDropListCtrl::SelectItemAdd(int index) {
  if (!item(index))
    return;
  // Both members outlive ClearSelection, and OnLButtonUp relies on m_nLastSelected after clearing.
  m_nLastSelected = index;
  m_nFocusItem = index;
  SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
  m_Selection.push_back(index);
}

void CDragDropListCtrl::ClearSelection() {
  for (int index : m_Selection)
    SetItemState(index, 0, LVIS_SELECTED);
  m_Selection.clear();
}

void CDragDropListCtrl::SelectAlone(int index) {
  ClearSelection();
  SelectItemAdd(index);
}

// Takes away the highlight but keeps m_Selection, so the rows being dragged are still known at the
// drop. Until then IsSelected and the state bit disagree.
void CDragDropListCtrl::HideSelection() {
  for (int index : m_Selection)
    SetItemState(index, 0, LVIS_SELECTED);
}

bool CDragDropListCtrl::IsSelected(int index) const {
  return std::find(m_Selection.begin(), m_Selection.end(), index) != m_Selection.end();
}

// Answers for the selection as it stood at the last release without Ctrl or Shift, before that
// release reduced it.
bool CDragDropListCtrl::IsInSelectionCopy(int index) const {
  return std::find(m_SelectionCopy.begin(), m_SelectionCopy.end(), index) != m_SelectionCopy.end();
}

void CDragDropListCtrl::DeselectItem(int index) {
  SetItemState(index, 0, LVIS_SELECTED);
  m_Selection.remove(index);
}

void CDragDropListCtrl::ToggleItem(int index) {
  if (GetItemState(index, LVIS_SELECTED)) {
    SetItemState(index, 0, LVIS_SELECTED);
    m_Selection.remove(index);
  } else {
    SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
    m_Selection.push_back(index);
  }
}

// The first entry is the anchor, copied before SelectRange empties the list. With row 5 leading,
// index 2 selects rows 2 to 5 in rising order, and row 2 leads the next extension.
void CDragDropListCtrl::ExtendSelection(int index) {
  if (m_Selection.empty())
    return;
  const int first = m_Selection.front();
  SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
  SelectRange(first, index);
}

void CDragDropListCtrl::SelectRange(int a, int b) {
  if (a > b)
    std::swap(a, b);
  ClearSelection();
  for (int i = a; i <= b; ++i) {
    SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    m_Selection.push_back(i);
  }
}

void CDragDropListCtrl::UpdateInsertMark(bool keepHover, int) {
  if (!keepHover)
    m_nHoverItem = -1;
}

// --- mouse -----------------------------------------------------------------------------------

int CDragDropListCtrl::HitTest(QPoint point) const {
  const QListWidgetItem* it = itemAt(point);
  return it ? row(it) : -1;
}

void CDragDropListCtrl::mousePressEvent(QMouseEvent* event) {
  // The second press of a double click arrives as the double click alone.
  if (event->flags() & Qt::MouseEventCreatedDoubleClick)
    return;
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    PressLeft(point);
    OnLButtonDown(point);
  } else if (event->button() == Qt::RightButton) {
    // No press is recorded for the right button, so it cannot begin a drag.
    OnRButtonDown(point, event->modifiers());
  }
  event->accept();
}

void CDragDropListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  ReleaseLeft();
  OnLButtonUp(event->position().toPoint(), event->modifiers());
  event->accept();
}

void CDragDropListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // During a drag the base class gets no moves, which keeps Qt's own view handling out of it.
  if (m_bDragging) {
    OnDragMouseMove(point, event->modifiers());
    return;
  }
  if (PressLeavesDragRect(event))
    BeginDrag(PressPoint());
  QListWidget::mouseMoveEvent(event);
}

void CDragDropListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnLButtonDblClk(event->position().toPoint());
  event->accept();
}

// With nothing selected, the pressed row is selected; with one row selected, the selection moves
// to the pressed one. With several, the selection stays so that they can be dragged together, and
// m_nPressedItem waits for OnLButtonUp. In that last case CMD_SELECTION is held back until the
// release.
void CDragDropListCtrl::OnLButtonDown(QPoint point) {
  setFocus(Qt::MouseFocusReason);
  const int index = HitTest(point);
  if (index < 0)
    return;
  bool armed = false;
  if (m_Selection.empty()) {
    SelectItemAdd(index);
  } else {
    m_nPressedItem = index;
    if (m_Selection.size() == 1)
      SelectAlone(index);
    else
      armed = true;
  }
  if (!armed)
    SendCommand(CMD_SELECTION);
  if (!m_pMainFrame)
    return;
  if (m_nDragTarget == DRAG_TARGET_ELEMENTS) {
    m_pMainFrame->SetEditMode(kLibraryEditMode, m_bLibraryFlag != 0);
    return;
  }
  for (const auto& e : kEditModes)
    if (e.kind == m_nDragTarget)
      m_pMainFrame->SetEditMode(e.mode, e.showProperties);
}

// Ends a click or a drag. With rows 2, 4 and 7 selected and 4 pressed, a plain release without a
// drag leaves 4 alone and sends CMD_SELECTION; after a drag, m_SelectionCopy holds all three and
// m_Selection only m_nLastSelected. With Ctrl or Shift the selection stays and CMD_DROPPED is not
// sent, but listeners still hear the drop.
void CDragDropListCtrl::OnLButtonUp(QPoint point, Qt::KeyboardModifiers modifiers) {
  if (m_Selection.empty())
    return;
  const bool plain = !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
  bool reduced = false;
  if (plain) {
    m_SelectionCopy = m_Selection;
    if (m_Selection.size() > 1) {
      ClearSelection();
      if (m_bDragging)
        SelectItemAdd(m_nLastSelected);
      reduced = true;
    }
    // Sent while m_bDragging, m_nHoverItem and m_nInsertPosition still describe the drop; the
    // hover row is reset just below.
    if (m_bDragging)
      SendCommand(CMD_DROPPED);
  }
  if (m_bDragging) {
    m_bDragging = 0;
    HideDragImage();
    m_nHoverItem = -1;
    // The element is looked up by row number after the command and the listeners have run, so that
    // row must still hold the same item.
    NotifyDrop(point, nullptr);
    if (plain && m_pMainFrame && m_nDragTarget == DRAG_TARGET_ELEMENTS && !m_SelectionCopy.empty()) {
      // The library element is ready for its next placement: at the origin, on top.
      if (auto* element = reinterpret_cast<IDragElement*>(GetItemData(m_SelectionCopy.front()))) {
        // Size is kept and position dropped: 40, 30, 140, 80 becomes 0, 0, 100, 50.
        const ElementRect r = element->GetRect();
        element->SetRect({0, 0, r.right - r.left, r.bottom - r.top});
        element->ResetPlacementState();
        // AddDepth takes a difference, so from depth 7 it is given -6 to arrive at 1.
        element->AddDepth(1 - element->GetDepth());
      }
    }
  } else if (reduced) {
    SelectAlone(m_nPressedItem);
    SendCommand(CMD_SELECTION);
  }
  m_nHoverItem = -1;
}

// During a drag the right button acts as the release. Otherwise it needs an existing selection,
// which it first changes as a left press would, and the command goes out only if a row with data
// remains.
void CDragDropListCtrl::OnRButtonDown(QPoint point, Qt::KeyboardModifiers modifiers) {
  if (m_bDragging) {
    m_nHoverItem = -1;
    OnLButtonUp(point, modifiers);
    return;
  }
  if (m_Selection.empty())
    return;
  OnLButtonDown(point);
  RemoveItemsWithoutData();
  if (!m_Selection.empty())
    SendCommand(CMD_RIGHT_CLICK);
}

void CDragDropListCtrl::OnLButtonDblClk(QPoint point) {
  setFocus(Qt::MouseFocusReason);
  const int index = HitTest(point);
  if (index < 0)
    return;
  // The first press of the double click has usually selected this row already; clearing keeps it
  // from being entered twice.
  if (m_Selection.size() == 1)
    ClearSelection();
  SelectItemAdd(index);
  SendCommand(CMD_DOUBLE_CLICK);
}

// --- dragging --------------------------------------------------------------------------------

void CDragDropListCtrl::RemoveItemsWithoutData() {
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    if (GetItemData(*it) == 0) {
      SetItemState(*it, 0, LVIS_SELECTED);
      it = m_Selection.erase(it);
    } else {
      ++it;
    }
  }
}

void CDragDropListCtrl::RemoveLockedItems() {
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    if (GetItemState(*it, LVIS_STATEIMAGEMASK) & kLockedBit) {
      SetItemState(*it, 0, LVIS_SELECTED);
      it = m_Selection.erase(it);
    } else {
      ++it;
    }
  }
}

// Locked rows leave the selection first, and no drag starts if none remain. m_bDragging is set
// before the listeners hear OnBeginDrag and is taken back when no picture can be made; a new press
// is then needed to try again.
void CDragDropListCtrl::BeginDrag(QPoint point) {
  RemoveLockedItems();
  if (m_Selection.empty())
    return;
  m_bDragging = 1;
  const int index = HitTest(point);
  const QImage image = CreateMultiDragImage();
  if (image.isNull()) {
    m_bDragging = 0;
    return;
  }
  const QPoint hotSpot = m_nDragTarget == DRAG_TARGET_ELEMENTS ? QPoint(0, 0) : QPoint(-5, -5);
  // When the press point holds no row, the empty rectangle puts the start at 5, 5 of the viewport.
  const QRect icon = index >= 0 ? visualItemRect(item(index)) : QRect();
  ShowDragImage(image, hotSpot, viewport()->mapToGlobal(icon.topLeft() + QPoint(5, 5)));
  HideSelection();
}

// The element of the first selected item, drawn by its scene at the canvas zoom.
QImage CDragDropListCtrl::CreateElementDragImage() const {
  auto* element = reinterpret_cast<IDragElement*>(GetItemData(m_Selection.front()));
  IDragScene* scene = element ? element->GetRenderScene() : nullptr;
  if (!scene)
    return {};
  ElementRect rect = element->GetRect();
  const float zoom = m_pMainFrame ? static_cast<float>(m_pMainFrame->GetCanvasZoom()) / 100.0f : 1.0f;
  // Sizes come from a project file: reckoned wide, and refused beyond a picture's reach.
  double width = static_cast<double>(rect.right) - rect.left;
  double height = static_cast<double>(rect.bottom) - rect.top;
  // Zoom only enlarges the picture: 33 by 20 at 150 percent becomes 49 by 30, fractions cut. At 50
  // percent it stays 33 by 20, though the scene is still given 0.5.
  if (zoom > 1.0f) {
    width = std::trunc(width * zoom);
    height = std::trunc(height * zoom);
  }
  // Empty or inverted rectangles fail here too, and the upper bound is checked before the casts to
  // int. The null image makes BeginDrag give up the drag.
  if (!(width >= 1 && height >= 1 && width <= kMaxElementImageSide && height <= kMaxElementImageSide))
    return {};
  if (zoom > 1.0f)
    rect = {0, 0, static_cast<qint32>(width), static_cast<qint32>(height)};
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull())
    return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  // Drawing happens between Activate and Deactivate, so an early return added here would leave the
  // element active.
  element->Activate();
  scene->Draw(&painter, rect, zoom, 0);
  element->Deactivate();
  return image;
}

QImage CDragDropListCtrl::CreateMultiDragImage() const {
  if (m_Selection.empty())
    return {};
  if (m_nDragTarget == DRAG_TARGET_ELEMENTS)
    return CreateElementDragImage();
  // The device panes' lists show large icons and one row; the others small icons, all rows.
  const bool large = m_nDragTarget == DRAG_TARGET_IPSYSTEM || m_nDragTarget == DRAG_TARGET_DEVICES;
  const int iconSize = large ? 32 : 16;
  std::vector<DragImageRow> rows;
  for (int index : m_Selection) {
    const QListWidgetItem* it = item(index);
    int imageIndex = GetItemImage(index);
    // In the IP System list the picture of the device kind replaces the row's own; -1 keeps the
    // row's.
    if (m_nDragTarget == DRAG_TARGET_IPSYSTEM && m_pMainFrame) {
      const int deviceImage = m_pMainFrame->GetDeviceImage(GetItemData(index));
      if (deviceImage >= 0)
        imageIndex = deviceImage;
    }
    const bool known = imageIndex >= 0 && imageIndex < static_cast<int>(m_ImageList.size());
    // The icon pointers reach into m_ImageList, which must not change until the picture is
    // painted.
    rows.push_back({it ? it->text() : QString(), known ? &m_ImageList[imageIndex] : nullptr});
  }
  return CreateRowsDragImage(font(), rows, iconSize, iconSize, large ? 32 : 0);
}

void CDragDropListCtrl::OnDragMouseMove(QPoint point, Qt::KeyboardModifiers modifiers) {
  const QPoint screen = viewport()->mapToGlobal(point);
  MoveDragImage(screen, point);
  // The frame test has to come first, since DragOverPane uses the pointer unchecked. Over the
  // Devices view that pane's tree takes the drag, so this list drops its hover row and sends no
  // CMD_DRAG_OVER.
  if (m_pMainFrame &&
      (m_nDragTarget == DRAG_TARGET_ELEMENTS || m_nDragTarget == DRAG_TARGET_IPSYSTEM ||
       m_nDragTarget == DRAG_TARGET_DEVICES) &&
      DragOverPane(DRAG_TARGET_DEVICES, modifiers, screen)) {
    m_nHoverItem = -1;
    return;
  }
  m_nHoverItem = HitTest(point);
  // Off the rows, m_nInsertPosition keeps its previous value and means something only while
  // m_nHoverItem is 0 or more.
  if (m_nHoverItem >= 0) {
    const QRect bounds = visualItemRect(item(m_nHoverItem));
    m_nInsertPosition = CDragDropTreeCtrl::QuarterPosition(point.y(), bounds.top(), bounds.height());
  }
  SendCommand(CMD_DRAG_OVER);
}

void CDragDropListCtrl::timerEvent(QTimerEvent* event) {
  // Does nothing outside a drag. The event still goes on to the base class, whose view runs timers
  // of its own.
  FollowCursor();
  QListWidget::timerEvent(event);
}
