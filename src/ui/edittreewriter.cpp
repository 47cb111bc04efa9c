#include "ui/edittreewriter.h"

#include "ui/edittreectrl.h"

namespace {
QTreeWidgetItem* Item(TreeItemHandle handle) { return static_cast<QTreeWidgetItem*>(handle); }
}  // namespace

TreeItemHandle CEditTreeWriter::InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) {
  return m_tree.InsertItem(text, image, Item(parent), reinterpret_cast<quintptr>(data));
}

void CEditTreeWriter::SetItemStateImage(TreeItemHandle item, int stateImage) {
  m_tree.SetItemState(Item(item), StateImageBits(stateImage), TVIS_STATEIMAGEMASK);
}

void CEditTreeWriter::SetItemColor(TreeItemHandle item, QRgb color) { m_tree.SetItemColor(Item(item), QColor(color)); }

void CEditTreeWriter::Expand(TreeItemHandle item, bool expand) { m_tree.Expand(Item(item), expand); }
