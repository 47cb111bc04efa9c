/*
 * Keeps a small state in two bits of each item's state word and turns clicks and the space bar
 * into lock changes on page elements. A press runs through HitTest to ToggleState, which sets the
 * lock on the item's element and leaves the item's own bits alone. Mouse moves use the same
 * HitTest to choose the cursor. Item data is a bare pointer, so its kind is stored beside it and
 * checked before the cast to an element.
 */
#include "app/overip/statetreectrl.h"

#include "app/panes/paneart.h"
#include "pagemodel/element.h"

#include <QKeyEvent>
#include <QMouseEvent>

CStateTreeCtrl::CStateTreeCtrl(QWidget* parent)
    : CDragDropTreeCtrl(parent), m_OnCursor(paneart::StateCursor(true)), m_OffCursor(paneart::StateCursor(false)) {}

CStateTreeCtrl::~CStateTreeCtrl() = default;

// The state sits in bits 14 and 15: 2 is stored as 0x8000 and shifts back down to 2.
int CStateTreeCtrl::GetCheckState(QTreeWidgetItem* item) const {
  return item ? static_cast<int>(GetItemState(item, kStateMask) >> kStateShift) : 0;
}

void CStateTreeCtrl::SetCheckState(QTreeWidgetItem* item, int state) {
  SetItemState(item, static_cast<unsigned>(state) << kStateShift, kStateMask);
}

QTreeWidgetItem* CStateTreeCtrl::InsertItemWithState(const QString& text, int image, int /*selectedImage*/,
                                                     int state, QTreeWidgetItem* parent,
                                                     QTreeWidgetItem* insertAfter) {
  // The tree draws one image per item, so the selected image is not kept.
  QTreeWidgetItem* item = InsertItem(text, image, parent);
  // The item is taken out before the index is looked up, so its old place can't shift the result:
  // among A, B, C with insertAfter A, A is at 0 and the item goes in at 1. An insertAfter under
  // another parent is ignored.
  if (insertAfter && insertAfter->parent() == parent) {
    QTreeWidgetItem* owner = parent ? parent : invisibleRootItem();
    owner->removeChild(item);
    owner->insertChild(owner->indexOfChild(insertAfter) + 1, item);
  }
  SetItemState(item, 0x4000, kStateMask);
  SetCheckState(item, state);
  return item;
}

void CStateTreeCtrl::SetItemObject(QTreeWidgetItem* item, ItemObject kind, void* object) {
  if (!item)
    return;
  SetItemData(item, reinterpret_cast<quintptr>(object));
  item->setData(0, kObjectKindRole, static_cast<int>(kind));
}

CStateTreeCtrl::ItemObject CStateTreeCtrl::GetItemObjectKind(QTreeWidgetItem* item) const {
  return item ? static_cast<ItemObject>(item->data(0, kObjectKindRole).toInt()) : ItemObject::None;
}

CElement* CStateTreeCtrl::GetItemElement(QTreeWidgetItem* item) const {
  // Records share the same data slot, so a cast without this test could treat a transmitter as an
  // element. A null item has kind None and also ends here.
  if (GetItemObjectKind(item) != ItemObject::Element)
    return nullptr;
  return reinterpret_cast<CElement*>(GetItemData(item));
}

bool CStateTreeCtrl::ToggleState(QTreeWidgetItem* item, unsigned hitFlags, Qt::KeyboardModifiers modifiers) {
  if (!(hitFlags & TVHT_ONITEMSTATEICON) || !item)
    return false;
  // Steps 0 to 1, 1 to 2, and both 2 and 3 back to 1, so a toggle never leads to 0 or 3.
  int next = GetCheckState(item) + 1;
  if (next > 2)
    next = 1;
  // An item with image 1 uses up the click but changes no lock.
  if (GetItemImage(item) == 1)
    return true;
  // The state image follows the lock when the element's item is built again.
  if (CElement* element = GetItemElement(item))
    element->SetLocked(next == 2 ? 1 : 0, true, !(modifiers & Qt::ShiftModifier));
  return true;
}

QTreeWidgetItem* CStateTreeCtrl::HitTest(QPoint point, unsigned* flags) const {
  QTreeWidgetItem* item = itemAt(point);
  unsigned hit = TVHT_NOWHERE;
  if (item) {
    const QRect cell = visualItemRect(item);
    int x = cell.left();
    if (point.x() < x) {
      hit = TVHT_ONITEMINDENT;
    } else {
      // Without a state image the item image moves left into its place, so the later bounds shift
      // by one icon width only when there is one.
      const bool hasStateImage = GetItemState(item, TVIS_STATEIMAGEMASK) && !GetStateImageList().empty();
      if (hasStateImage && point.x() < x + kIconSize) {
        hit = TVHT_ONITEMSTATEICON;
      } else {
        if (hasStateImage)
          x += kIconSize;
        if (point.x() < x + kIconSize)
          hit = TVHT_ONITEMICON;
        else if (point.x() < GetItemTextRect(item).right())
          hit = TVHT_ONITEMLABEL;
        else
          hit = TVHT_ONITEMRIGHT;
      }
    }
  }
  if (flags)
    *flags = hit;
  return item;
}

bool CStateTreeCtrl::OnSetCursor(QPoint point) {
  unsigned flags = 0;
  QTreeWidgetItem* item = HitTest(point, &flags);
  if (item && flags == TVHT_ONITEMSTATEICON) {
    viewport()->setCursor(GetCheckState(item) > 0 ? m_OnCursor : m_OffCursor);
    return true;
  }
  viewport()->unsetCursor();
  return false;
}

void CStateTreeCtrl::mousePressEvent(QMouseEvent* event) {
  // The second press of a double click skips the toggle and goes to the base class. A press that
  // ToggleState uses up never gets there.
  if (event->button() == Qt::LeftButton && !(event->flags() & Qt::MouseEventCreatedDoubleClick)) {
    unsigned flags = 0;
    QTreeWidgetItem* item = HitTest(event->position().toPoint(), &flags);
    if (item && ToggleState(item, flags, event->modifiers())) {
      event->accept();
      return;
    }
  }
  CDragDropTreeCtrl::mousePressEvent(event);
}

void CStateTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  OnSetCursor(event->position().toPoint());
  CDragDropTreeCtrl::mouseMoveEvent(event);
}

void CStateTreeCtrl::keyPressEvent(QKeyEvent* event) {
  // No point is tested for a key, so the state icon flag is passed to get through ToggleState's
  // first check. The base class receives the space bar as well.
  if (event->key() == Qt::Key_Space)
    ToggleState(m_hFocusItem ? m_hFocusItem : currentItem(), TVHT_ONITEMSTATEICON, event->modifiers());
  CDragDropTreeCtrl::keyPressEvent(event);
}
