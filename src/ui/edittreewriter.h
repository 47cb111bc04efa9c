// The device tree interface over an editable tree control: what a device or the network's
// tree builders write lands in the pane's tree.
#pragma once

#include "device/devicetree.h"

class CEditTreeCtrl;

class CEditTreeWriter : public IDeviceTree {
public:
  explicit CEditTreeWriter(CEditTreeCtrl& tree) : m_tree(tree) {}
  TreeItemHandle InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) override;
  void SetItemStateImage(TreeItemHandle item, int stateImage) override;
  void SetItemColor(TreeItemHandle item, QRgb color) override;
  void Expand(TreeItemHandle item, bool expand) override;

private:
  CEditTreeCtrl& m_tree;
};
