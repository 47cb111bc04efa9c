// The project tree as the page model fills it: the pane that shows the tree implements this,
// tests record the calls. Items are opaque handles; null is "none" (and, as a parent, the root).
#pragma once

#include <QString>

using TreeItemHandle = void*;

class CElement;
class CPage;

class ITreeSink {
public:
  virtual ~ITreeSink() = default;
  // A new last child of `parent`; null when the tree could not make one.
  virtual TreeItemHandle InsertItem(const QString& label, int image, int selectedImage,
                                    TreeItemHandle parent) = 0;
  // The bits of the item's state-picture number under `mask`.
  virtual void SetItemState(TreeItemHandle item, unsigned state, unsigned mask) = 0;
  virtual void Expand(TreeItemHandle item, bool expand) = 0;
  // The object an item shows.
  virtual void SetItemElement(TreeItemHandle item, CElement* element) = 0;
  virtual void SetItemPage(TreeItemHandle item, CPage* page) = 0;
  // The check mark of an item: bits 14 and 15 of its state (2 locked, 1 free).
  void SetCheckState(TreeItemHandle item, int state) {
    SetItemState(item, static_cast<unsigned>(state) << 14, 0xC000u);
  }
};
