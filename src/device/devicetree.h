// The tree a device (and the network's tree builders) writes its items into. The panes'
// tree controls implement it; tests record the calls. Items are opaque handles, null for
// none; a null parent is the root.
#pragma once

#include <QRgb>
#include <QString>
#include <optional>
#include <vector>

using TreeItemHandle = void*;  // as in iorecords.h: this header stands alone for the tree controls

// The colours of the device tree's items.
namespace DeviceTreeColors {
constexpr QRgb kRed = qRgb(255, 0, 0);      // no unit, or a unit in error
constexpr QRgb kGreen = qRgb(0, 158, 0);    // a running unit; a modified switcher
constexpr QRgb kBlue = qRgb(32, 32, 240);   // the switcher is not linked to its units
constexpr QRgb kBlack = qRgb(0, 0, 0);
}  // namespace DeviceTreeColors

// Images of the device tree's image list.
enum DeviceTreeImage : int {
  TREE_IMAGE_DEVICE = 1,
  TREE_IMAGE_INPUTS = 2,
  TREE_IMAGE_OUTPUTS = 3,
  TREE_IMAGE_INPUT = 4,
  TREE_IMAGE_OUTPUT = 5,
  TREE_IMAGE_VIDEOWALL = 6,
};

// Where InsertItemAt puts a new item among its siblings.
enum class TreePlace {
  Last,
  First,
  Sorted,  // by text without letter case, after equal texts
  After,   // after the given sibling
};

// One child of InsertSortedChildren: its text, image and item data, and the style set on it.
struct TreeChild {
  QString text;
  int image = 0;
  void* data = nullptr;
  std::optional<QRgb> color;
  int stateImage = 0;  // 0: none set
};

class IDeviceTree {
public:
  virtual ~IDeviceTree() = default;
  // A new last child of `parent` showing `data`; null when the tree could not make one.
  virtual TreeItemHandle InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) = 0;
  virtual void SetItemStateImage(TreeItemHandle item, int stateImage) = 0;
  virtual void SetItemColor(TreeItemHandle item, QRgb color) = 0;
  virtual void Expand(TreeItemHandle item, bool expand) = 0;
  // A new child of `parent` at `place` (`after` names the sibling for TreePlace::After).
  virtual TreeItemHandle InsertItemAt(const QString& text, int image, int selectedImage, TreeItemHandle parent,
                                      TreePlace place, TreeItemHandle after, void* data) = 0;
  virtual void SetItemData(TreeItemHandle item, void* data) = 0;
  virtual TreeItemHandle GetFirstRoot() const = 0;
  virtual TreeItemHandle GetNextSibling(TreeItemHandle item) const = 0;
  virtual QString GetItemText(TreeItemHandle item) const = 0;
  // The children as TreePlace::Sorted puts them one after the other (the image also as the
  // selected image, the colour and then the state image set on each); their handles in the
  // order given, null where the tree could not make one. A tree may add them in one step.
  virtual std::vector<TreeItemHandle> InsertSortedChildren(TreeItemHandle parent, const std::vector<TreeChild>& children) {
    std::vector<TreeItemHandle> made;
    made.reserve(children.size());
    for (const TreeChild& c : children) {
      TreeItemHandle item = InsertItemAt(c.text, c.image, c.image, parent, TreePlace::Sorted, nullptr, c.data);
      if (item && c.color)
        SetItemColor(item, *c.color);
      if (item && c.stateImage)
        SetItemStateImage(item, c.stateImage);
      made.push_back(item);
    }
    return made;
  }
};

// A combo box's list, as the library pickers fill it.
class IComboList {
public:
  virtual ~IComboList() = default;
  // The index of the new string (the list's own sort order decides it), or -1 when refused.
  virtual int AddString(const QString& text) = 0;
  virtual void SetItemData(int index, void* data) = 0;
};
