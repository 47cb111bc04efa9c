/*
 * Keeps the links of an in-memory tree in step while items are inserted, moved, detached, deleted
 * and walked. A sibling list is held at both ends, by the parent's first and last child links or,
 * for root items, by the tree's first and last root, so a change at an end must update that holder
 * as well as the neighbours. The tree's methods allocate, free and count items; the item methods
 * only relink and leave the count alone. The item-level inserts do not release old links, so an
 * item already in a list needs Unlink first.
 */
#include "ui/virtualtree.h"

#include <new>

// Sibling lists are walked in loops and only the depth recurses, so a long root list (the
// render scene's) costs no stack.

// ---- Item ----

void CVirtualTreeItem::Unlink() {
  // Exactly one place points forward to this item: the previous sibling, the parent or the tree.
  // The holder's link is compared with this item first, so an item that is already detached
  // changes nothing there.
  if (m_pPrev)
    m_pPrev->m_pNext = m_pNext;
  else if (m_pParent && m_pParent->m_pFirstChild == this)
    m_pParent->m_pFirstChild = m_pNext;
  else if (m_pTree && m_pTree->m_pFirstRoot == this)
    m_pTree->m_pFirstRoot = m_pNext;

  // The same choice for the backward link, which is the next sibling's or the holder's last link.
  if (m_pNext)
    m_pNext->m_pPrev = m_pPrev;
  else if (m_pParent && m_pParent->m_pLastChild == this)
    m_pParent->m_pLastChild = m_pPrev;
  else if (m_pTree && m_pTree->m_pLastRoot == this)
    m_pTree->m_pLastRoot = m_pPrev;

  // Cleared last, since the steps above still read them. Children keep their own tree pointer.
  m_pPrev = m_pNext = m_pParent = nullptr;
  m_pTree = nullptr;
}

void CVirtualTreeItem::InsertBefore(CVirtualTreeItem* sibling) {
  if (!sibling)
    return;
  // Level, tree and parent are taken from the sibling, so the item joins whatever list the sibling
  // is in.
  m_nLevel = sibling->m_nLevel;
  m_pTree = sibling->m_pTree;
  m_pParent = sibling->m_pParent;
  m_pPrev = sibling->m_pPrev;
  if (m_pPrev)
    m_pPrev->m_pNext = this;
  else if (m_pParent)
    m_pParent->m_pFirstChild = this;
  m_pNext = sibling;
  sibling->m_pPrev = this;
  // Root items have no parent to hold the list's start, so the tree's first root is moved here
  // instead.
  if (m_pTree && m_pTree->m_pFirstRoot == sibling)
    m_pTree->m_pFirstRoot = this;
}

void CVirtualTreeItem::InsertAfter(CVirtualTreeItem* sibling) {
  if (!sibling)
    return;
  m_nLevel = sibling->m_nLevel;
  m_pTree = sibling->m_pTree;
  m_pParent = sibling->m_pParent;
  m_pNext = sibling->m_pNext;
  if (m_pNext)
    m_pNext->m_pPrev = this;
  else if (m_pParent)
    m_pParent->m_pLastChild = this;
  m_pPrev = sibling;
  sibling->m_pNext = this;
  // The root list's end lives in the tree, as its start does in InsertBefore.
  if (m_pTree && m_pTree->m_pLastRoot == sibling)
    m_pTree->m_pLastRoot = this;
}

void CVirtualTreeItem::InsertAsFirstChild(CVirtualTreeItem* parent) {
  if (!parent)
    return;
  // One deeper than the parent: a child of a level 0 item gets level 1.
  m_nLevel = parent->m_nLevel + 1;
  m_pTree = parent->m_pTree;
  m_pParent = parent;
  m_pPrev = nullptr;
  m_pNext = parent->m_pFirstChild;
  // In an empty child list the new item is both first and last, so both of the parent's links are
  // set.
  if (m_pNext)
    m_pNext->m_pPrev = this;
  else
    parent->m_pLastChild = this;
  parent->m_pFirstChild = this;
}

// Takes the item out of its parent's list and links it right after that parent. Its later siblings
// stay behind: P with children A, B, C becomes P with A, C, followed by B. The item's own children
// travel with it.
void CVirtualTreeItem::MoveLeft() {
  CVirtualTreeItem* oldParent = m_pParent;
  if (!oldParent)
    return;
  if (m_pPrev)
    m_pPrev->m_pNext = m_pNext;
  else
    oldParent->m_pFirstChild = m_pNext;
  if (m_pNext)
    m_pNext->m_pPrev = m_pPrev;
  else
    oldParent->m_pLastChild = m_pPrev;
  oldParent->m_bExpanded = 1;

  // The old parent is now the previous sibling, so the first child or first root link one level up
  // never needs a change.
  m_pParent = oldParent->m_pParent;
  m_pPrev = oldParent;
  m_pNext = oldParent->m_pNext;
  if (m_pNext)
    m_pNext->m_pPrev = this;
  oldParent->m_pNext = this;
  // The old parent was the last of its list, so this item takes over that end.
  if (!m_pNext) {
    if (m_pParent)
      m_pParent->m_pLastChild = this;
    else if (m_pTree)
      m_pTree->m_pLastRoot = this;
  }
}

// Makes the previous sibling the parent and appends this item to its children: in the list A, B,
// C, moving B gives A, C with B as A's last child. The start of the outer list cannot change,
// because A stays in front.
void CVirtualTreeItem::MoveRight() {
  CVirtualTreeItem* newParent = m_pPrev;
  if (!newParent)
    return;
  // Out of the current list; the previous sibling becomes its last item when this one was.
  newParent->m_pNext = m_pNext;
  if (m_pNext)
    m_pNext->m_pPrev = newParent;
  else if (m_pParent)
    m_pParent->m_pLastChild = newParent;
  else if (m_pTree && m_pTree->m_pLastRoot == this)
    m_pTree->m_pLastRoot = newParent;
  newParent->m_bExpanded = 1;

  m_pParent = newParent;
  // Read before this item becomes the last child below; null means the new parent had no children.
  m_pPrev = newParent->m_pLastChild;
  m_pNext = nullptr;
  if (m_pPrev)
    m_pPrev->m_pNext = this;
  else
    newParent->m_pFirstChild = this;
  newParent->m_pLastChild = this;
}

// Leaves the outer list as MoveRight does, but enters the new parent's children at the front: if A
// already holds X, moving B under A gives B, X.
void CVirtualTreeItem::MoveRightFirst() {
  CVirtualTreeItem* newParent = m_pPrev;
  if (!newParent)
    return;
  newParent->m_pNext = m_pNext;
  if (m_pNext)
    m_pNext->m_pPrev = newParent;
  else if (m_pParent)
    m_pParent->m_pLastChild = newParent;
  else if (m_pTree && m_pTree->m_pLastRoot == this)
    m_pTree->m_pLastRoot = newParent;
  newParent->m_bExpanded = 1;

  m_pParent = newParent;
  m_pPrev = nullptr;
  m_pNext = newParent->m_pFirstChild;
  if (m_pNext)
    m_pNext->m_pPrev = this;
  else
    newParent->m_pLastChild = this;
  newParent->m_pFirstChild = this;
}

void CVirtualTreeItem::MoveUp() {
  CVirtualTreeItem* other = m_pPrev;
  if (!other)
    return;
  // Both outer neighbours are saved before any link is overwritten. The order before, other, this,
  // after becomes before, this, other, after.
  CVirtualTreeItem* before = other->m_pPrev;
  CVirtualTreeItem* after = m_pNext;

  if (before)
    before->m_pNext = this;
  else if (m_pParent)
    m_pParent->m_pFirstChild = this;
  else if (m_pTree)
    m_pTree->m_pFirstRoot = this;
  m_pPrev = before;
  m_pNext = other;
  other->m_pPrev = this;
  other->m_pNext = after;
  // With nothing after the pair, the sibling that was passed is now the end of the list.
  if (after)
    after->m_pPrev = other;
  else if (m_pParent)
    m_pParent->m_pLastChild = other;
  else if (m_pTree)
    m_pTree->m_pLastRoot = other;
}

void CVirtualTreeItem::MoveDown() {
  // Swapping with the next sibling is that sibling's move up.
  if (m_pNext)
    m_pNext->MoveUp();
}

// Pours one sibling list in order and recurses into the children of each entry that was created. A
// handle of 0 skips that item's subtree, but the loop goes on with its next sibling; a null
// payload ends the list.
VTreeHandle CVirtualTreeItem::InsertIntoTreeCtrl(IVirtualTreeCtrl& ctrl, VTreeHandle parent) {
  VTreeHandle own = 0;
  for (CVirtualTreeItem* item = this; item; item = item->m_pNext) {
    if (!item->m_pPayload)
      break;  // nothing for this item, its subtree or the siblings after it
    const VTreeHandle handle = ctrl.InsertPayload(item->m_pPayload, parent);
    // Children go in before Expand is called, so the entry already has them when its state is set.
    if (handle && item->m_pFirstChild)
      item->m_pFirstChild->InsertIntoTreeCtrl(ctrl, handle);
    item->m_hTreeItem = handle;
    if (handle) {
      ctrl.SetItemData(handle, item);
      // Only the value 1 expands; another non-zero flag counts as collapsed.
      ctrl.Expand(handle, item->m_bExpanded == 1);
    }
    // Following siblings are poured too, but the caller gets the handle of the item it started
    // from.
    if (item == this)
      own = handle;
  }
  return own;
}

void CVirtualTreeItem::SetExpandedAll(quint8 flag) {
  for (CVirtualTreeItem* item = this; item; item = item->m_pNext) {
    if (item->m_pFirstChild)
      item->m_pFirstChild->SetExpandedAll(flag);
    item->m_bExpanded = flag;
  }
}

void CVirtualTreeItem::ExpandAll() { SetExpandedAll(1); }
void CVirtualTreeItem::CollapseAll() { SetExpandedAll(0); }

void CVirtualTreeItem::CopyLinksTo(CVirtualTreeItem* other) const {
  if (other)
    other->CopyLinksFrom(this);
}

// Copies one way only: the neighbours, parent and children still point at the source. Payload,
// control handle and mark are left as they were.
void CVirtualTreeItem::CopyLinksFrom(const CVirtualTreeItem* other) {
  if (!other)
    return;
  m_bExpanded = other->m_bExpanded;
  m_pPrev = other->m_pPrev;
  m_pNext = other->m_pNext;
  m_pParent = other->m_pParent;
  m_pFirstChild = other->m_pFirstChild;
  m_pLastChild = other->m_pLastChild;
  m_pTree = other->m_pTree;
  m_nLevel = other->m_nLevel;
}

// Searches this list and the levels below for links to the target and detaches it. Each visited
// item is marked, and a marked item stops the walk, so links that form a loop cannot keep it
// running.
void CVirtualTreeItem::RemoveFromBranch(CVirtualTreeItem* target) {
  for (CVirtualTreeItem* item = this; item && target && !item->m_bMark; item = item->m_pNext) {
    item->m_bMark = 1;
    if (item->m_pFirstChild == target) {
      target->Unlink();
      // Still pointing at the target means its own parent or sibling links did not lead back here,
      // so the link is cut directly.
      if (item->m_pFirstChild == target)
        item->m_pFirstChild = nullptr;
    }
    if (item->m_pFirstChild)
      item->m_pFirstChild->RemoveFromBranch(target);
    // Checked after the subtree walk and before the loop steps on, so the next step goes to the
    // item behind the target.
    if (item->m_pNext == target) {
      target->Unlink();
      if (item->m_pNext == target)  // links that were not consistent: cut them
        item->m_pNext = nullptr;
    }
  }
}

void CVirtualTreeItem::ClearMarks() {
  // Follows marked items only, which also ends the walk on looped links, as each mark is cleared
  // before moving on.
  for (CVirtualTreeItem* item = this; item && item->m_bMark; item = item->m_pNext) {
    item->m_bMark = 0;
    if (item->m_pFirstChild)
      item->m_pFirstChild->ClearMarks();
  }
}

// ---- Tree ----

CVirtualTree::~CVirtualTree() { DeleteAllItems(); }

CVirtualTreeItem* CVirtualTree::InsertItemBefore(void* payload, CVirtualTreeItem* parent,
                                                 CVirtualTreeItem* sibling) {
  CVirtualTreeItem* item = new (std::nothrow) CVirtualTreeItem(payload);
  if (!item)
    return nullptr;
  item->SetTree(this);
  // A sibling decides the place even when a parent is given too; the parent counts only without
  // one, and with neither the item becomes the first root.
  if (sibling) {
    // The sibling's own parent: the given one when the caller passes both.
    item->m_pParent = sibling->m_pParent;
    item->m_pPrev = sibling->m_pPrev;
    if (item->m_pPrev)
      item->m_pPrev->m_pNext = item;
    else if (item->m_pParent)
      item->m_pParent->m_pFirstChild = item;
    item->m_pNext = sibling;
    sibling->m_pPrev = item;
    // True only for a root sibling, whose list start is held by the tree.
    if (m_pFirstRoot == sibling)
      m_pFirstRoot = item;
  } else if (parent) {
    item->m_pParent = parent;
    item->m_pNext = parent->m_pFirstChild;
    if (item->m_pNext)
      item->m_pNext->m_pPrev = item;
    else
      parent->m_pLastChild = item;
    parent->m_pFirstChild = item;
  } else {
    item->m_pNext = m_pFirstRoot;
    if (m_pFirstRoot)
      m_pFirstRoot->m_pPrev = item;
    else
      m_pLastRoot = item;
    m_pFirstRoot = item;
  }
  // Reached by all three placements; DeleteItem takes this one off again.
  ++m_nCount;
  return item;
}

CVirtualTreeItem* CVirtualTree::InsertItemAfter(void* payload, CVirtualTreeItem* parent,
                                                CVirtualTreeItem* sibling) {
  CVirtualTreeItem* item = new (std::nothrow) CVirtualTreeItem(payload);
  if (!item)
    return nullptr;
  item->SetTree(this);
  item->m_bExpanded = 1;
  if (sibling) {
    item->m_pParent = sibling->m_pParent;
    item->m_pNext = sibling->m_pNext;
    if (item->m_pNext) {
      item->m_pNext->m_pPrev = item;
    } else if (item->m_pParent) {
      item->m_pParent->m_pLastChild = item;
      // The parent is opened when the item lands at the end of its children; insertion between two
      // siblings leaves its flag alone.
      item->m_pParent->m_bExpanded = 1;
    }
    item->m_pPrev = sibling;
    sibling->m_pNext = item;
    if (m_pLastRoot == sibling)
      m_pLastRoot = item;
  } else if (parent) {
    item->m_pParent = parent;
    item->m_pPrev = parent->m_pLastChild;
    if (item->m_pPrev)
      item->m_pPrev->m_pNext = item;
    else
      parent->m_pFirstChild = item;
    parent->m_pLastChild = item;
    parent->m_bExpanded = 1;
  } else {
    // With neither sibling nor parent the item is appended to the roots, and in an empty tree it
    // becomes the first root as well.
    item->m_pPrev = m_pLastRoot;
    if (m_pLastRoot)
      m_pLastRoot->m_pNext = item;
    else
      m_pFirstRoot = item;
    m_pLastRoot = item;
  }
  ++m_nCount;
  return item;
}

int CVirtualTree::DeleteItem(CVirtualTreeItem* item) {
  if (!item)
    return 0;
  // Each call moves the first child link on to the next child, so the loop ends with the subtree
  // gone. Children must go first, while their parent can still be updated.
  while (item->m_pFirstChild)
    DeleteItem(item->m_pFirstChild);
  // List ends move only when they are this item, so an item that was detached before
  // (RemoveItem) can be deleted without cutting the root list.
  if (CVirtualTreeItem* parent = item->m_pParent) {
    if (!item->m_pPrev && parent->m_pFirstChild == item)
      parent->m_pFirstChild = item->m_pNext;
    if (!item->m_pNext && parent->m_pLastChild == item)
      parent->m_pLastChild = item->m_pPrev;
  } else {
    if (!item->m_pPrev && m_pFirstRoot == item)
      m_pFirstRoot = item->m_pNext;
    if (!item->m_pNext && m_pLastRoot == item)
      m_pLastRoot = item->m_pPrev;
  }
  if (item->m_pPrev)
    item->m_pPrev->m_pNext = item->m_pNext;
  if (item->m_pNext)
    item->m_pNext->m_pPrev = item->m_pPrev;
  // Every level of the recursion counts itself, so an item with two leaf children lowers the count
  // by 3.
  --m_nCount;
  delete item;
  return 1;
}

int CVirtualTree::DeleteAllItems() {
  // Deletes from the front as a rule; the other branch covers a tree that has only its last root
  // link set.
  if (m_pFirstRoot) {
    while (m_pFirstRoot)
      DeleteItem(m_pFirstRoot);
  } else {
    while (m_pLastRoot)
      DeleteItem(m_pLastRoot);
  }
  m_pFirstRoot = m_pLastRoot = nullptr;
  m_nCount = 0;
  return 1;
}

// Finds the target by walking from the first root instead of trusting the target's own links. The
// count still includes the detached item, and a later DeleteItem on it takes it off.
void CVirtualTree::RemoveItem(CVirtualTreeItem* target) {
  if (!target || !m_pFirstRoot)
    return;
  // Marks must be clear beforehand, because RemoveFromBranch stops at the first marked item.
  m_pFirstRoot->ClearMarks();
  // The first root has no previous sibling or parent to be found through, so it is handled before
  // the walk.
  if (m_pFirstRoot == target) {
    target->Unlink();
    if (m_pFirstRoot == target)
      m_pFirstRoot = nullptr;
  }
  if (m_pFirstRoot)
    m_pFirstRoot->RemoveFromBranch(target);
  if (m_pFirstRoot)
    m_pFirstRoot->ClearMarks();
}

VTreeHandle CVirtualTree::FillTreeCtrl(IVirtualTreeCtrl& ctrl, VTreeHandle parent) {
  // All roots are poured, but the handle returned is the first root's; an empty tree gives 0.
  return m_pFirstRoot ? m_pFirstRoot->InsertIntoTreeCtrl(ctrl, parent) : 0;
}

void CVirtualTree::ExpandAll() {
  if (m_pFirstRoot)
    m_pFirstRoot->ExpandAll();
}

void CVirtualTree::CollapseAll() {
  if (m_pFirstRoot)
    m_pFirstRoot->CollapseAll();
}

// The step lets a caller follow depth by subtracting it. With roots A and D, where A holds B and B
// holds C, the walk gives B (-1), C (-1) and D (2), back at depth 0.
CVirtualTreeItem* CVirtualTree::GetNextItem(const CVirtualTreeItem* item, int& step) const {
  step = 0;
  if (!item)
    return nullptr;
  if (item->m_pFirstChild) {
    step = -1;
    return item->m_pFirstChild;
  }
  if (item->m_pNext)
    return item->m_pNext;
  // Counting starts at 1 because moving to the parent's next sibling already leaves one level.
  int climbed = 1;
  for (const CVirtualTreeItem* up = item->m_pParent; up; up = up->m_pParent, ++climbed) {
    if (up->m_pNext) {
      step = climbed;
      return up->m_pNext;
    }
  }
  return nullptr;
}

// Not the reverse of GetNextItem: it does not go down into the previous sibling's children, so in
// the tree above D leads to A, not to C.
CVirtualTreeItem* CVirtualTree::GetPrevItem(const CVirtualTreeItem* item, int& step) const {
  step = 0;
  if (!item)
    return nullptr;
  if (item->m_pPrev)
    return item->m_pPrev;
  if (item->m_pParent) {
    step = 1;
    return item->m_pParent;
  }
  return nullptr;
}
