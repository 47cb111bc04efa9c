// The device tree interface over an editable tree control: what a device or the network's
// tree builders write lands in the pane's tree.
#pragma once

#include "device/devicetree.h"

#include <QList>
#include <utility>
#include <vector>

class QTreeWidgetItem;

class CEditTreeCtrl;

class CEditTreeWriter : public IDeviceTree {
public:
  explicit CEditTreeWriter(CEditTreeCtrl& tree) : m_tree(tree) {}
  // With `detached`, what goes in at the top stays out of the control until Attach: items put
  // under an item the control does not hold yet cost the control nothing (no row signals, no
  // layout per item), which on a tree of thousands of items is most of the build.
  CEditTreeWriter(CEditTreeCtrl& tree, bool detached) : m_tree(tree), m_bDetached(detached) {}
  ~CEditTreeWriter() override { Attach(); }
  // The detached top items go into the control in one step, then the expansions asked for.
  void Attach();
  TreeItemHandle InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) override;
  void SetItemStateImage(TreeItemHandle item, int stateImage) override;
  void SetItemColor(TreeItemHandle item, QRgb color) override;
  void Expand(TreeItemHandle item, bool expand) override;
  // The tree shows one image per item: the selected image is not kept.
  TreeItemHandle InsertItemAt(const QString& text, int image, int selectedImage, TreeItemHandle parent,
                              TreePlace place, TreeItemHandle after, void* data) override;
  void SetItemData(TreeItemHandle item, void* data) override;
  TreeItemHandle GetFirstRoot() const override;
  TreeItemHandle GetNextSibling(TreeItemHandle item) const override;
  QString GetItemText(TreeItemHandle item) const override;
  // Under a parent without children the items are styled, sorted once and added in one step.
  std::vector<TreeItemHandle> InsertSortedChildren(TreeItemHandle parent, const std::vector<TreeChild>& children) override;

private:
  CEditTreeCtrl& m_tree;
  bool m_bDetached = false;
  QList<QTreeWidgetItem*> m_Top;  // detached top items, in order
  std::vector<std::pair<QTreeWidgetItem*, bool>> m_Expand;  // asked for while detached
};

class QComboBox;

// A combo box's list for the library pickers; with `sorted` the strings go in by text without
// letter case, as a sorted combo box places them.
class CComboListWriter : public IComboList {
public:
  CComboListWriter(QComboBox& combo, bool sorted) : m_combo(combo), m_sorted(sorted) {}
  int AddString(const QString& text) override;
  void SetItemData(int index, void* data) override;

private:
  QComboBox& m_combo;
  bool m_sorted;
};
