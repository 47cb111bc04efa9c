// The device tree as recorded nodes with their sibling order, and a combo list, for tests of
// everything that writes into a tree or a picker.
#pragma once

#include "device/devicetree.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Builds a real in-memory tree behind opaque handles, so a test can check both the order of
// siblings and the attributes set on each item. An insert creates a node, places its pointer in
// the sibling list chosen by the parent, and hands the node's address back as the handle; the
// setters then write through that handle. Ownership sits in one flat list in creation order, while
// the sibling lists hold display order. The combo list below records its entries and can be told
// to refuse them.
class RecordingTree : public IDeviceTree {
public:
  struct Node {
    QString text;
    int image = -1;
    // For a foreign parent this holds the caller's marker cast to Node*, so look it up in known
    // before dereferencing it.
    Node* parent = nullptr;
    void* data = nullptr;
    int stateImage = -1;
    QRgb color = 0xDEADBEEF;
    int expanded = -1;  // -1: never set
    int selectedImage = -1;
    std::vector<Node*> children;
  };

  TreeItemHandle InsertItem(const QString& text, int image, TreeItemHandle parent, void* data) override {
    return InsertItemAt(text, image, image, parent, TreePlace::Last, nullptr, data);
  }
  TreeItemHandle InsertItemAt(const QString& text, int image, int selectedImage, TreeItemHandle parent,
                              TreePlace place, TreeItemHandle after, void* data) override {
    // Checked before anything is recorded, so a refused insert leaves the tree unchanged. With
    // failAfter 2, two inserts succeed and the third returns null; a negative value never refuses.
    if (failAfter >= 0 && static_cast<int>(nodes.size()) >= failAfter)
      return nullptr;
    auto node = std::make_unique<Node>();
    node->text = text;
    node->image = image;
    node->parent = N(parent);
    node->data = data;
    node->selectedImage = selectedImage;
    std::vector<Node*>& list = Siblings(parent);
    auto at = list.end();
    if (place == TreePlace::First) {
      at = list.begin();
    } else if (place == TreePlace::Sorted) {
      // Stops at the first sibling that sorts after the new text, so equal texts keep insertion
      // order: "b" put into "a", "B", "c" lands between "B" and "c".
      at = std::find_if(list.begin(), list.end(),
                        [&](const Node* n) { return text.compare(n->text, Qt::CaseInsensitive) < 0; });
    } else if (place == TreePlace::After) {
      // An unknown or null predecessor falls back to the end of the list.
      const auto it = std::find(list.begin(), list.end(), N(after));
      at = it == list.end() ? list.end() : it + 1;
    }
    list.insert(at, node.get());
    known.insert(node.get());
    // Moving the unique_ptr leaves the node itself in place, so the pointers already stored in
    // list and known stay valid.
    nodes.push_back(std::move(node));
    return nodes.back().get();
  }
  void SetItemStateImage(TreeItemHandle item, int stateImage) override { N(item)->stateImage = stateImage; }
  void SetItemColor(TreeItemHandle item, QRgb color) override { N(item)->color = color; }
  void Expand(TreeItemHandle item, bool expand) override { N(item)->expanded = expand; }
  void SetItemData(TreeItemHandle item, void* data) override { N(item)->data = data; }
  TreeItemHandle GetFirstRoot() const override { return roots.empty() ? nullptr : roots.front(); }
  TreeItemHandle GetNextSibling(TreeItemHandle item) const override {
    if (!item)
      return nullptr;
    // The cast is needed because Siblings is non-const: it may create an empty list for a foreign
    // parent.
    const std::vector<Node*>& list = const_cast<RecordingTree*>(this)->Siblings(N(item)->parent);
    const auto it = std::find(list.begin(), list.end(), N(item));
    return it == list.end() || it + 1 == list.end() ? nullptr : *(it + 1);
  }
  QString GetItemText(TreeItemHandle item) const override { return item ? N(item)->text : QString(); }

  // An unchecked cast; the setters dereference its result, so they need a handle that an insert
  // returned.
  static Node* N(TreeItemHandle h) { return static_cast<Node*>(h); }
  const Node* Find(const QString& text) const {
    for (const auto& n : nodes)
      if (n->text == text)
        return n.get();
    return nullptr;
  }
  // One line per item, indented two blanks per level: "text [image]", "+" expanded, "-" collapsed.
  QString Print(bool withImages = false) const {
    QString out;
    // Starts at the roots, so items under a foreign parent are not printed.
    for (const Node* n : roots)
      PrintNode(n, 0, withImages, out);
    return out;
  }

  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<Node*> roots;
  int failAfter = -1;

private:
  // A parent the tree did not make (a caller's marker) keeps its children apart from the roots.
  std::vector<Node*>& Siblings(TreeItemHandle parent) {
    if (!parent)
      return roots;
    // Membership is tested by address alone, so a foreign marker is never dereferenced here.
    return known.count(N(parent)) ? N(parent)->children : foreign[parent];
  }
  std::unordered_set<Node*> known;
  std::unordered_map<TreeItemHandle, std::vector<Node*>> foreign;
  static void PrintNode(const Node* n, int depth, bool withImages, QString& out) {
    out += QString(depth * 2, u' ') + n->text;
    if (withImages)
      out += QStringLiteral(" [%1]").arg(n->image);
    if (n->expanded == 1)
      out += QStringLiteral(" +");
    else if (n->expanded == 0)
      out += QStringLiteral(" -");
    out += u'\n';
    for (const Node* c : n->children)
      PrintNode(c, depth + 1, withImages, out);
  }
};

class RecordingCombo : public IComboList {
public:
  int AddString(const QString& text) override {
    if (refuse)
      return -1;
    // texts and data grow together, which keeps an index returned here valid for SetItemData; a
    // refused entry adds to neither.
    texts.append(text);
    data.push_back(nullptr);
    return static_cast<int>(texts.size()) - 1;
  }
  void SetItemData(int index, void* value) override {
    if (index >= 0 && static_cast<size_t>(index) < data.size())
      data[static_cast<size_t>(index)] = value;
  }
  QStringList texts;
  std::vector<void*> data;
  bool refuse = false;
};
