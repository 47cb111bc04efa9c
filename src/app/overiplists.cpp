/*
 * Lists transmitter or receiver records under a new root item, with one template doing the work
 * for both record types. Each item points at its record and the record keeps its item, so the
 * links hold only while the vector doesn't move its records and the tree keeps its items.
 */
#include "app/overiplists.h"

#include "app/statetreectrl.h"

#include <algorithm>

namespace {

// Every new item shows state image 1, as a tree with check boxes gives it.
void GiveCheckImage(CStateTreeCtrl& tree, QTreeWidgetItem* item) {
  tree.SetItemState(item, StateImageBits(1), TVIS_STATEIMAGEMASK);
}

template <typename Record>
QTreeWidgetItem* BuildList(CStateTreeCtrl* tree, QTreeWidgetItem* parent, std::vector<Record>& records,
                           int count, const char* rootText, int rootImage, CStateTreeCtrl::ItemObject kind) {
  if (!tree)
    return nullptr;
  QTreeWidgetItem* root = tree->InsertItem(QString::fromLatin1(rootText), rootImage, parent);
  if (!root)
    return nullptr;
  GiveCheckImage(*tree, root);
  // Only the records in use, and never past the table.
  const size_t used = static_cast<size_t>(std::clamp<int>(count, 0, static_cast<int>(records.size())));
  // Sorted by text, ignoring case; equal texts keep the table's order.
  auto text = [&](size_t i) { return records[i].Name + QStringLiteral(" (") + records[i].IPAddress + QLatin1Char(')'); };
  // Indexes are sorted instead of records, so the table keeps its order and the addresses given to
  // the items stay right. The comparison is by characters, not numbers: "Unit 10" comes before
  // "Unit 2".
  std::vector<size_t> order(used);
  for (size_t i = 0; i < used; ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return QString::compare(text(a), text(b), Qt::CaseInsensitive) < 0; });
  for (size_t i : order) {
    // This must be a reference into the table: the address of a copy would dangle after the loop
    // pass, and TreeItem would be lost with it.
    Record& record = records[i];
    QTreeWidgetItem* item = tree->InsertItem(text(i), 0, root);
    GiveCheckImage(*tree, item);
    tree->SetItemObject(item, kind, &record);
    record.TreeItem = reinterpret_cast<intptr_t>(item);
  }
  tree->Expand(root, true);
  return root;
}

}  // namespace

QTreeWidgetItem* BuildTransmitterList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                      std::vector<IPTransmitterInfo>& records, int count) {
  return BuildList(tree, parent, records, count, "Video Over IP TX", 0, CStateTreeCtrl::ItemObject::Transmitter);
}

QTreeWidgetItem* BuildReceiverList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                   std::vector<IPReceiverInfo>& records, int count) {
  return BuildList(tree, parent, records, count, "Video Over IP RX", 1, CStateTreeCtrl::ItemObject::Receiver);
}
