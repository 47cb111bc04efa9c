#include "app/overip/overiplists.h"

#include "app/overip/statetreectrl.h"
#include "network/networktrees.h"
#include "ui/edittreewriter.h"

namespace {

// The list as the network builds it; then, as a tree with check boxes shows it, state image 1
// on every item, and each record item typed for the pane. A list at the top is built apart
// from the control and put in whole, its items styled before the control holds them.
QTreeWidgetItem* TagList(CStateTreeCtrl& tree, QTreeWidgetItem* root, CStateTreeCtrl::ItemObject kind) {
  if (!root)
    return nullptr;
  tree.SetItemState(root, StateImageBits(1), TVIS_STATEIMAGEMASK);
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem* item = root->child(i);
    tree.SetItemState(item, StateImageBits(1), TVIS_STATEIMAGEMASK);
    tree.SetItemObject(item, kind, reinterpret_cast<void*>(tree.GetItemData(item)));
  }
  return root;
}

}  // namespace

QTreeWidgetItem* BuildTransmitterList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                      std::vector<IPTransmitterInfo>& records, int count) {
  if (!tree)
    return nullptr;
  CEditTreeWriter writer(*tree, !parent);
  NetworkTreeSource source;
  source.transmitters = &records;
  source.transmitterCount = count;
  QTreeWidgetItem* root = TagList(*tree, static_cast<QTreeWidgetItem*>(BuildTransmitterList(writer, source, parent)),
                                  CStateTreeCtrl::ItemObject::Transmitter);
  writer.Attach();
  return root;
}

QTreeWidgetItem* BuildReceiverList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                   std::vector<IPReceiverInfo>& records, int count) {
  if (!tree)
    return nullptr;
  CEditTreeWriter writer(*tree, !parent);
  NetworkTreeSource source;
  source.receivers = &records;
  source.receiverCount = count;
  QTreeWidgetItem* root = TagList(*tree, static_cast<QTreeWidgetItem*>(BuildReceiverList(writer, source, parent)),
                                  CStateTreeCtrl::ItemObject::Receiver);
  writer.Attach();
  return root;
}
