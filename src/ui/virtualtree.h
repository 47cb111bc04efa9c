// A tree of items kept in memory, outside any window: doubly linked sibling lists with parent,
// first- and last-child links, each item carrying a caller's object (not owned). It can be
// poured into a tree control later, and the render scene keeps its drawing order in one
// (root items only, ordered by depth). Plain data: no widgets here.
#pragma once

#include <QtGlobal>

class CVirtualTree;
class CVirtualTreeItem;

// A tree control's entry, as the control hands it out; 0 is no entry.
using VTreeHandle = quintptr;

// What pouring a tree into a control needs: the control's side inserts a payload's own entry
// (it knows the payload type), keeps each entry's item data and expanded state.
class IVirtualTreeCtrl {
public:
  virtual ~IVirtualTreeCtrl() = default;
  // Inserts the payload's entry under `parent`; its handle, or 0 when nothing was inserted.
  virtual VTreeHandle InsertPayload(void* payload, VTreeHandle parent) = 0;
  virtual void SetItemData(VTreeHandle entry, CVirtualTreeItem* item) = 0;
  virtual void Expand(VTreeHandle entry, bool expand) = 0;
};

class CVirtualTreeItem {
public:
  explicit CVirtualTreeItem(void* payload = nullptr) : m_pPayload(payload) {}
  CVirtualTreeItem(const CVirtualTreeItem&) = delete;
  CVirtualTreeItem& operator=(const CVirtualTreeItem&) = delete;

  void SetTree(CVirtualTree* tree) { m_pTree = tree; }
  // Detaches the item from its siblings, its parent and the tree; it keeps its children.
  void Unlink();
  // Link a detached item beside a sibling or as a parent's first child; nothing for null.
  void InsertBefore(CVirtualTreeItem* sibling);
  void InsertAfter(CVirtualTreeItem* sibling);
  void InsertAsFirstChild(CVirtualTreeItem* parent);
  // Restructuring in place; each does nothing when its precondition is not met.
  void MoveLeft();        // one level out, after the old parent (needs a parent)
  void MoveRight();       // last child of the previous sibling (needs one)
  void MoveRightFirst();  // first child of the previous sibling (needs one)
  void MoveUp();          // swap with the previous sibling (needs one)
  void MoveDown();        // swap with the next sibling (needs one)
  // Pours this item, its subtree and its following siblings into the control under `parent`;
  // the handle created for this item (0 when none). An item without payload ends the list.
  VTreeHandle InsertIntoTreeCtrl(IVirtualTreeCtrl& ctrl, VTreeHandle parent);
  // The flag of this item, its descendants and its following siblings with theirs.
  void ExpandAll();
  void CollapseAll();
  // Expanded flag, the five links, tree and level; nothing for null.
  void CopyLinksTo(CVirtualTreeItem* other) const;
  void CopyLinksFrom(const CVirtualTreeItem* other);
  // The two walks behind CVirtualTree::RemoveItem.
  void RemoveFromBranch(CVirtualTreeItem* target);
  void ClearMarks();

  VTreeHandle m_hTreeItem = 0;  // the control's entry from the last fill
  void* m_pPayload = nullptr;
  quint8 m_bExpanded = 1;
  CVirtualTreeItem* m_pPrev = nullptr;
  CVirtualTreeItem* m_pNext = nullptr;
  CVirtualTreeItem* m_pParent = nullptr;
  CVirtualTreeItem* m_pFirstChild = nullptr;
  CVirtualTreeItem* m_pLastChild = nullptr;
  CVirtualTree* m_pTree = nullptr;
  qint32 m_nLevel = 0;  // set only by the item-level inserts
  quint8 m_bMark = 0;

private:
  void SetExpandedAll(quint8 flag);
};

class CVirtualTree {
public:
  CVirtualTree() = default;
  virtual ~CVirtualTree();
  CVirtualTree(const CVirtualTree&) = delete;
  CVirtualTree& operator=(const CVirtualTree&) = delete;

  // A new item for the payload before / after the sibling, or as the parent's first / last
  // child, or as the first / last root item. Null only when no item could be made.
  CVirtualTreeItem* InsertItemBefore(void* payload, CVirtualTreeItem* parent, CVirtualTreeItem* sibling);
  CVirtualTreeItem* InsertItemAfter(void* payload, CVirtualTreeItem* parent, CVirtualTreeItem* sibling);
  // Deletes the item with its subtree (never the payloads); 0 for a null item, else 1.
  int DeleteItem(CVirtualTreeItem* item);
  int DeleteAllItems();
  // Detaches the item from wherever it hangs, without freeing it or changing the count.
  void RemoveItem(CVirtualTreeItem* target);

  virtual VTreeHandle FillTreeCtrl(IVirtualTreeCtrl& ctrl, VTreeHandle parent);
  virtual void ExpandAll();
  virtual void CollapseAll();

  int GetCount() const { return m_nCount; }
  void* GetItemData(const CVirtualTreeItem* item) const { return item ? item->m_pPayload : nullptr; }
  CVirtualTreeItem* GetPrevSiblingItem(const CVirtualTreeItem* item) const { return item ? item->m_pPrev : nullptr; }
  CVirtualTreeItem* GetNextSiblingItem(const CVirtualTreeItem* item) const { return item ? item->m_pNext : nullptr; }
  CVirtualTreeItem* GetParentItem(const CVirtualTreeItem* item) const { return item ? item->m_pParent : nullptr; }
  CVirtualTreeItem* GetChildItem(const CVirtualTreeItem* item) const { return item ? item->m_pFirstChild : nullptr; }
  CVirtualTreeItem* GetLastChildItem(const CVirtualTreeItem* item) const { return item ? item->m_pLastChild : nullptr; }
  CVirtualTreeItem* GetRootItem() const { return m_pFirstRoot; }
  CVirtualTreeItem* GetLastRootItem() const { return m_pLastRoot; }
  // Depth-first successor: first child (step -1), next sibling (0), or the next sibling of
  // the nearest ancestor that has one (step = levels climbed); null with step 0 at the end.
  CVirtualTreeItem* GetNextItem(const CVirtualTreeItem* item, int& step) const;
  // Previous sibling (step 0), else parent (step 1), else null (step 0).
  CVirtualTreeItem* GetPrevItem(const CVirtualTreeItem* item, int& step) const;

private:
  friend class CVirtualTreeItem;

  int m_nCount = 0;
  CVirtualTreeItem* m_pFirstRoot = nullptr;
  CVirtualTreeItem* m_pLastRoot = nullptr;
};
