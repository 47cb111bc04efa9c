// The project tree as a list of recorded nodes, for tests of the page model's tree nodes.
#pragma once

#include "pagemodel/treesink.h"

#include <QString>
#include <memory>
#include <vector>

// Hands out the address of each recorded node as its tree handle, so the setters cast a handle
// straight back and write into the node. Each handle passed to them must therefore be a non-null
// one from this sink. Tests then read the nodes directly or look one up by label.
class RecordingTreeSink : public ITreeSink {
public:
  struct Node {
    QString label;
    int image = 0, selectedImage = 0;
    Node* parent = nullptr;
    unsigned state = 0;
    int expanded = -1;  // -1 never set
    CElement* element = nullptr;
    CPage* page = nullptr;
  };

  TreeItemHandle InsertItem(const QString& label, int image, int selectedImage, TreeItemHandle parent) override {
    if (failAfter >= 0 && static_cast<int>(nodes.size()) >= failAfter)
      return nullptr;
    auto node = std::make_unique<Node>();
    node->label = label;
    node->image = image;
    node->selectedImage = selectedImage;
    node->parent = static_cast<Node*>(parent);
    nodes.push_back(std::move(node));
    return nodes.back().get();
  }
  void SetItemState(TreeItemHandle item, unsigned state, unsigned mask) override {
    Node* n = static_cast<Node*>(item);
    // Only bits in the mask change: state 6 with mask 3 and new state 1 becomes 4 | 1 = 5.
    n->state = (n->state & ~mask) | (state & mask);
  }
  void Expand(TreeItemHandle item, bool expand) override { static_cast<Node*>(item)->expanded = expand ? 1 : 0; }
  void SetItemElement(TreeItemHandle item, CElement* element) override { static_cast<Node*>(item)->element = element; }
  void SetItemPage(TreeItemHandle item, CPage* page) override { static_cast<Node*>(item)->page = page; }

  // With duplicate labels the earliest inserted node wins.
  Node* Find(const QString& label) const {
    for (const auto& n : nodes)
      if (n->label == label)
        return n.get();
    return nullptr;
  }

  // Held by pointer so that handles stay valid when the vector grows.
  std::vector<std::unique_ptr<Node>> nodes;
  int failAfter = -1;  // refuse every insertion from this count on
};
