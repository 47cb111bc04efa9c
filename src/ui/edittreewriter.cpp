/*
 * Writes tree items into the control either directly or, when detached, as a batch: top items
 * gather in m_Top with their children already under them, and expansions wait in m_Expand. Attach
 * hands both over, items first, and the destructor calls it at the latest. Detached mode stays on
 * afterwards, so a later top insertion opens a new batch, and the lookups have to find out whether
 * an item is in the control yet. The combo writer at the end places strings by the same case-blind
 * rule.
 */
#include "ui/edittreewriter.h"

#include "ui/edittreectrl.h"

#include <QComboBox>

#include <algorithm>

namespace {
// The cast checks nothing: a handle must be null or point to a QTreeWidgetItem.
QTreeWidgetItem* Item(TreeItemHandle handle) { return static_cast<QTreeWidgetItem*>(handle); }
}  // namespace

TreeItemHandle CEditTreeWriter::InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) {
  // Only top insertions are held back; a child goes under its parent at once, even while that
  // parent is detached.
  if (m_bDetached && !parent) {
    QTreeWidgetItem* item = CEditTreeCtrl::NewItem(text, image, reinterpret_cast<quintptr>(data));
    m_Top.push_back(item);
    return item;
  }
  return m_tree.InsertItem(text, image, Item(parent), reinterpret_cast<quintptr>(data));
}

void CEditTreeWriter::Attach() {
  if (!m_Top.isEmpty()) {
    m_tree.addTopLevelItems(m_Top);
    m_Top.clear();
  }
  for (const auto& [item, expand] : m_Expand)
    m_tree.Expand(item, expand);
  // The destructor calls Attach again; a list left filled would replay expansions on items that
  // may be deleted by then.
  m_Expand.clear();
}

void CEditTreeWriter::SetItemStateImage(TreeItemHandle item, int stateImage) {
  m_tree.SetItemState(Item(item), StateImageBits(stateImage), TVIS_STATEIMAGEMASK);
}

// QColor takes a QRgb without its alpha, so the colour is opaque.
void CEditTreeWriter::SetItemColor(TreeItemHandle item, QRgb color) { m_tree.SetItemColor(Item(item), QColor(color)); }

void CEditTreeWriter::Expand(TreeItemHandle item, bool expand) {
  // A detached item has no view to expand in: the expansion waits for Attach.
  if (m_bDetached && item && !Item(item)->treeWidget())
    m_Expand.emplace_back(Item(item), expand);
  else
    m_tree.Expand(Item(item), expand);
}

TreeItemHandle CEditTreeWriter::InsertItemAt(const QString& text, int image, int /*selectedImage*/,
                                             TreeItemHandle parent, TreePlace place, TreeItemHandle after,
                                             void* data) {
  // The item goes in last and is moved afterwards, so the scans below stop at count - 1 to leave
  // it out.
  QTreeWidgetItem* item = Item(InsertItem(text, image, parent, data));
  if (!item || place == TreePlace::Last)
    return item;
  QTreeWidgetItem* p = Item(parent);
  const bool top = !p && m_bDetached;
  // While detached, a top place is counted among the waiting items, not those the control already
  // holds.
  const int count = p ? p->childCount() : top ? static_cast<int>(m_Top.size()) : m_tree.topLevelItemCount();
  auto at = [&](int i) { return p ? p->child(i) : top ? m_Top.at(i) : m_tree.topLevelItem(i); };
  int row = count - 1;  // the new item's row
  if (place == TreePlace::First) {
    row = 0;
  } else if (place == TreePlace::Sorted) {
    row = 0;
    // Stepping over equal texts puts "b" after "B": among "a", "B", "c" it gets row 2. The
    // siblings must already be in this order.
    while (row < count - 1 && text.compare(at(row)->text(0), Qt::CaseInsensitive) >= 0)
      ++row;
  } else if (place == TreePlace::After) {
    // When `after` is not among the siblings, row keeps its start value and the item stays last.
    for (int i = 0; i < count - 1; ++i)
      if (at(i) == Item(after))
        row = i + 1;
  }
  if (row == count - 1)
    return item;
  if (p)
    p->insertChild(row, p->takeChild(count - 1));
  else if (top)
    m_Top.insert(row, m_Top.takeLast());
  else
    m_tree.insertTopLevelItem(row, m_tree.takeTopLevelItem(count - 1));
  return item;
}

std::vector<TreeItemHandle> CEditTreeWriter::InsertSortedChildren(TreeItemHandle parent,
                                                                  const std::vector<TreeChild>& children) {
  QTreeWidgetItem* p = Item(parent);
  const int siblings = p ? p->childCount() : m_bDetached ? static_cast<int>(m_Top.size()) : m_tree.topLevelItemCount();
  if (siblings > 0)
    return IDeviceTree::InsertSortedChildren(parent, children);
  // `made` keeps the order of `children`, so the caller can pair handles with its input; only
  // `items` is sorted.
  std::vector<TreeItemHandle> made;
  made.reserve(children.size());
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(children.size()));
  for (const TreeChild& c : children) {
    QTreeWidgetItem* item = CEditTreeCtrl::NewItem(c.text, c.image, reinterpret_cast<quintptr>(c.data));
    if (c.color)
      m_tree.SetItemColor(item, QColor(*c.color));
    if (c.stateImage)
      m_tree.SetItemState(item, StateImageBits(c.stateImage), TVIS_STATEIMAGEMASK);
    made.push_back(item);
    items.push_back(item);
  }
  // One at a time, each item went after every sibling whose text is not greater: a stable sort.
  std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
  });
  if (p)
    p->addChildren(items);
  else if (m_bDetached)
    m_Top.append(items);
  else
    m_tree.addTopLevelItems(items);
  return made;
}

void CEditTreeWriter::SetItemData(TreeItemHandle item, void* data) {
  m_tree.SetItemData(Item(item), reinterpret_cast<quintptr>(data));
}

TreeItemHandle CEditTreeWriter::GetFirstRoot() const {
  return m_bDetached && !m_Top.isEmpty() ? m_Top.first() : m_tree.topLevelItem(0);
}

TreeItemHandle CEditTreeWriter::GetNextSibling(TreeItemHandle item) const {
  QTreeWidgetItem* i = Item(item);
  if (!i)
    return nullptr;
  QTreeWidgetItem* p = i->parent();
  if (p)
    return p->child(p->indexOfChild(i) + 1);
  // A waiting top item has neither parent nor control, so its siblings are in m_Top; value() gives
  // null past the end.
  if (m_bDetached && !i->treeWidget())
    return m_Top.value(m_Top.indexOf(i) + 1);
  return m_tree.topLevelItem(m_tree.indexOfTopLevelItem(i) + 1);
}

QString CEditTreeWriter::GetItemText(TreeItemHandle item) const { return item ? Item(item)->text(0) : QString(); }

int CComboListWriter::AddString(const QString& text) {
  int row = m_combo.count();
  if (m_sorted) {
    row = 0;
    while (row < m_combo.count() && text.compare(m_combo.itemText(row), Qt::CaseInsensitive) >= 0)
      ++row;
  }
  m_combo.insertItem(row, text);
  // A later sorted insertion above this row shifts it, so the item data has to be set before the
  // next string goes in.
  return row;
}

void CComboListWriter::SetItemData(int index, void* data) {
  if (index >= 0 && index < m_combo.count())
    m_combo.setItemData(index, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}
