// The library in tree controls and combo boxes: the whole library by brand or by type, one
// brand's or one type's subtree, a flat sorted list of drivers, and the brand, type and model
// pickers.
#include "library/cslibrarymanager.h"

#include "device/devicetables.h"
#include "device/devicetree.h"

namespace {

constexpr int kImageLibrary = 71;
constexpr int kImageBrand = 72;
constexpr int kImageType = 73;
constexpr int kImageNone = 0;

// Filters are compared with these two texts case-sensitively and in full; any other text is taken
// as the name of one brand or type.
const QString kAllBrands = QStringLiteral("All Brands");
const QString kAllTypes = QStringLiteral("All Types");

LibraryTreeItem Append(IDeviceTree* tree, const QString& text, int image, LibraryTreeItem parent, void* data) {
  return tree->InsertItemAt(text, image, image, parent, TreePlace::Last, nullptr, data);
}

// A type node outside BuildTree: a model of the maker shows the model table's text and images.
LibraryTreeItem AppendTypeNode(IDeviceTree* tree, const CSLibraryType* type, LibraryTreeItem parent) {
  // A dtid of 0 means the type has no model row to show, so its own name is used without an image.
  // Neither branch attaches data to the node.
  if (type->dtid != 0) {
    const DeviceModelRow& row = DeviceModel(type->dtid);
    return tree->InsertItemAt(QString::fromLatin1(row.model), row.treeImage, row.selectedImage, parent,
                              TreePlace::Last, nullptr, nullptr);
  }
  return Append(tree, type->name, kImageNone, parent, nullptr);
}

void InsertDrivers(const CSLibraryEntry* entry, IDeviceTree* tree, LibraryTreeItem parent, bool expand, bool rootOnly,
                   bool ordered, bool intoParent) {
  // Null slots in an entry are skipped, so an entry may hold them without harm here.
  for (CSLibrary* d : entry->drivers)
    if (d)
      d->InsertIntoTree(tree, parent, expand, rootOnly, ordered, intoParent);
}

}  // namespace

// Returns the last brand or type node added at the top level, not the library node; only a library
// without such nodes returns the node they would hang from. That node itself is kept in the
// manager's treeItem.
LibraryTreeItem CSLibraryManager::BuildTree(IDeviceTree* tree, LibraryTreeItem parent, bool byBrand, bool rootOnly) {
  if (!tree)
    return nullptr;
  // "abc.js" loses three characters and gives "abc"; any other name loses four, so "main.lib"
  // gives "main". A name shorter than four characters is held at length 0, because left() with a
  // negative length would return the whole name.
  const QString text = name.endsWith(QStringLiteral(".js")) ? name.chopped(3) : name.left(std::max<qsizetype>(0, name.size() - 4));
  const bool atRoot = parent == nullptr;
  // With a parent given, no library node is made: brands or types go straight under that parent,
  // which becomes treeItem.
  treeItem = atRoot ? Append(tree, text, kImageLibrary, nullptr, nullptr) : parent;
  if (!treeItem)
    return nullptr;
  LibraryTreeItem last = treeItem;
  if (byBrand) {
    for (const auto& b : brands) {
      LibraryTreeItem brandNode = Append(tree, b->name, kImageBrand, treeItem, b.get());
      b->treeItem = brandNode;
      last = brandNode;
      for (size_t i = 0; i < b->types.size(); ++i) {
        CSLibraryType* t = b->types[i];
        LibraryTreeItem typeNode = Append(tree, t->name, kImageType, brandNode, t);
        // A type filed under several brands gets one node per brand, and its treeItem ends up as
        // the last of them. The entry's treeItem in the next step keeps the node of this one brand
        // and type pair.
        t->treeItem = typeNode;
        b->entries[i]->treeItem = typeNode;
        InsertDrivers(b->entries[i].get(), tree, typeNode, true, rootOnly, false, false);
        if (typeNode)
          tree->Expand(typeNode, t->expand != 0);
      }
      if (brandNode)
        tree->Expand(brandNode, b->expand != 0);
    }
  } else {
    // The same walk from the other side: here the nodes are recorded in the types' entries, while
    // the branch above records them in the brands' entries.
    for (const auto& t : types) {
      LibraryTreeItem typeNode = Append(tree, t->name, kImageType, treeItem, t.get());
      t->treeItem = typeNode;
      last = typeNode;
      for (size_t j = 0; j < t->brands.size(); ++j) {
        CSLibraryBrand* b = t->brands[j];
        LibraryTreeItem brandNode = Append(tree, b->name, kImageBrand, typeNode, b);
        b->treeItem = brandNode;
        t->entries[j]->treeItem = brandNode;
        InsertDrivers(t->entries[j].get(), tree, brandNode, true, rootOnly, false, false);
        if (brandNode)
          tree->Expand(brandNode, b->expand != 0);
      }
      if (typeNode)
        tree->Expand(typeNode, t->expand != 0);
    }
  }
  if (atRoot)
    tree->Expand(treeItem, true);
  return last;
}

LibraryTreeItem CSLibraryManager::InsertBrandIntoTree(IDeviceTree* tree, LibraryTreeItem parent,
                                                      const QString& brandName) {
  // Cleared before the lookup, so an unknown brand or a null tree leaves no node from an earlier
  // call behind.
  treeItem = nullptr;
  const int i = FindBrand(brandName);
  if (!tree || i < 0)
    return nullptr;
  const CSLibraryBrand* b = brands[static_cast<size_t>(i)].get();
  // These nodes carry no data and are not stored in the brand, its types or its entries, so the
  // nodes BuildTree recorded there stay as they were.
  LibraryTreeItem brandNode = Append(tree, b->name, kImageNone, parent, nullptr);
  for (size_t j = 0; j < b->types.size(); ++j) {
    LibraryTreeItem typeNode = AppendTypeNode(tree, b->types[j], brandNode);
    InsertDrivers(b->entries[j].get(), tree, typeNode, false, false, false, false);
  }
  treeItem = brandNode;
  if (brandNode)
    tree->Expand(brandNode, true);
  return brandNode;
}

LibraryTreeItem CSLibraryManager::InsertTypeIntoTree(IDeviceTree* tree, LibraryTreeItem parent,
                                                     const QString& typeName) {
  treeItem = nullptr;
  const int i = FindType(typeName);
  if (!tree || i < 0)
    return nullptr;
  const CSLibraryType* t = types[static_cast<size_t>(i)].get();
  // Mirror of InsertBrandIntoTree: the type is the top node, with its brands below it and the
  // drivers taken from the type's own entries.
  LibraryTreeItem typeNode = AppendTypeNode(tree, t, parent);
  for (size_t j = 0; j < t->brands.size(); ++j) {
    LibraryTreeItem brandNode = Append(tree, t->brands[j]->name, kImageNone, typeNode, nullptr);
    InsertDrivers(t->entries[j].get(), tree, brandNode, false, false, false, false);
  }
  treeItem = typeNode;
  if (typeNode)
    tree->Expand(typeNode, true);
  return typeNode;
}

LibraryTreeItem CSLibraryManager::InsertModelIntoTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& model,
                                                      const QString& libraryName) {
  if (!tree)
    return nullptr;
  // Every driver with this model is inserted, not just the first, and an empty libraryName accepts
  // any library. The result is null whether or not something was inserted, and treeItem is left
  // alone.
  for (const auto& d : drivers)
    if (d->model == model && (libraryName.isEmpty() || d->libraryName == libraryName))
      d->InsertIntoTree(tree, parent, true, false, true, true);
  return nullptr;
}

std::vector<CSLibrary*> CSLibraryManager::ChosenDrivers(const QString& brandFilter, const QString& typeFilter,
                                                        std::vector<CSLibrary*>* firstList) const {
  std::vector<CSLibrary*> out;
  bool first = true;
  auto take = [&](const std::vector<CSLibrary*>& list) {
    // Only the first list visited is copied to firstList, even when it is empty, and its null
    // slots are kept. With lists {} and {A}, firstList stays empty while the result is {A}.
    if (first && firstList)
      *firstList = list;
    first = false;
    for (CSLibrary* d : list)
      if (d)
        out.push_back(d);
  };
  const bool allBrands = brandFilter == kAllBrands;
  const bool allTypes = typeFilter == kAllTypes;
  // With no filter the manager's own driver list is used, so each driver comes up once, in the
  // order it is stored.
  if (allBrands && allTypes) {
    std::vector<CSLibrary*> all;
    for (const auto& d : drivers)
      all.push_back(d.get());
    take(all);
  } else if (allBrands) {
    // With only a type given, the type's entries hold the drivers of all its brands, so the brands
    // need not be searched.
    for (const auto& t : types)
      if (t->name == typeFilter)
        for (const auto& e : t->entries)
          take(e->drivers);
  } else {
    for (const auto& b : brands) {
      if (b->name != brandFilter)
        continue;
      // types[i] names the type of entries[i], so the two lists must stay the same length and
      // order.
      for (size_t i = 0; i < b->entries.size(); ++i)
        if (allTypes || b->types[i]->name == typeFilter)
          take(b->entries[i]->drivers);
    }
  }
  return out;
}

LibraryTreeItem CSLibraryManager::FillModelTree(IDeviceTree* tree, LibraryTreeItem parent, const QString& brandFilter,
                                                const QString& typeFilter) {
  if (!tree)
    return nullptr;
  std::vector<CSLibrary*> firstList;
  for (CSLibrary* d : ChosenDrivers(brandFilter, typeFilter, &firstList)) {
    const DeviceModelRow& row = DeviceModel(d->type ? d->type->dtid : 0);
    // The nodes are sorted by the tree, and the driver pointer is stored as node data so a
    // selection leads back to the driver.
    d->treeItem = tree->InsertItemAt(d->model, row.treeImage, row.selectedImage, parent, TreePlace::Sorted, nullptr, d);
  }
  // This is the node of the first driver in the first list, which need not be the top one after
  // sorting. Its treeItem was set in the loop above, since every non-null driver of firstList is
  // also in the result.
  return firstList.empty() || !firstList.front() ? nullptr : firstList.front()->treeItem;
}

void CSLibraryManager::FillBrandRoots(IDeviceTree* tree, LibraryTreeItem /*unused*/, const QString& typeFilter) {
  if (!tree)
    return;
  auto root = [&](CSLibraryBrand* b) {
    // A skip of 1 leaves the first root of the tree in place and sorts the brands after it.
    // InsertRootSorted adds nodes without data, so the brand pointer is set afterwards.
    b->treeItem = InsertRootSorted(tree, b->name, 1, kImageNone);
    if (b->treeItem)
      tree->SetItemData(b->treeItem, b);
  };
  if (typeFilter == kAllTypes) {
    for (const auto& b : brands)
      root(b.get());
    return;
  }
  for (const auto& t : types)
    if (t->name == typeFilter)
      for (CSLibraryBrand* b : t->brands)
        root(b);
}

void CSLibraryManager::FillTypeRoots(IDeviceTree* tree, LibraryTreeItem /*unused*/, const QString& brandFilter) {
  if (!tree)
    return;
  auto root = [&](CSLibraryType* t) {
    // Same scheme as for the brands: the first root keeps its place and the type pointer is
    // attached after the insert.
    t->treeItem = InsertRootSorted(tree, t->name, 1, kImageNone);
    if (t->treeItem)
      tree->SetItemData(t->treeItem, t);
  };
  if (brandFilter == kAllBrands) {
    for (const auto& t : types)
      root(t.get());
    return;
  }
  for (const auto& b : brands)
    if (b->name == brandFilter)
      for (CSLibraryType* t : b->types)
        root(t);
}

// Assumes the roots after the first `skip` are already in case-insensitive order. With roots
// "Top", "Alpha", "Delta" and skip 1, "beta" passes "Alpha", stops at "Delta" and goes in after
// "Alpha". Equal texts go after those already there.
LibraryTreeItem CSLibraryManager::InsertRootSorted(IDeviceTree* tree, const QString& text, int skip, int image) {
  if (!tree)
    return nullptr;
  LibraryTreeItem after = nullptr;  // null: still "last"
  LibraryTreeItem item = tree->GetFirstRoot();
  // If there are fewer roots than `skip`, item runs out here and the new root goes after the last
  // one.
  for (int k = 0; k < skip && item; ++k) {
    after = item;
    item = tree->GetNextSibling(item);
  }
  for (; item; item = tree->GetNextSibling(item)) {
    if (text.compare(tree->GetItemText(item), Qt::CaseInsensitive) < 0) {
      // Reached only when nothing was skipped or passed, so the text belongs before the first
      // root.
      if (!after)
        return tree->InsertItemAt(text, image, image, nullptr, TreePlace::First, nullptr, nullptr);
      return tree->InsertItemAt(text, image, image, nullptr, TreePlace::After, after, nullptr);
    }
    after = item;
  }
  // No root was seen at all, so the tree has no roots yet.
  if (!after)
    return tree->InsertItemAt(text, image, image, nullptr, TreePlace::Last, nullptr, nullptr);
  return tree->InsertItemAt(text, image, image, nullptr, TreePlace::After, after, nullptr);
}

void CSLibraryManager::FillBrandCombo(IComboList* combo, const QString& typeFilter) {
  if (!combo)
    return;
  if (typeFilter == kAllTypes) {
    for (const auto& b : brands)
      combo->AddString(b->name);
    return;
  }
  // Brand names are added without item data, so the text is the only link back to the brand.
  for (const auto& t : types)
    if (t->name == typeFilter)
      for (const CSLibraryBrand* b : t->brands)
        combo->AddString(b->name);
}

void CSLibraryManager::FillTypeCombo(IComboList* combo, const QString& brandFilter) {
  if (!combo)
    return;
  if (brandFilter == kAllBrands) {
    for (const auto& t : types)
      combo->AddString(t->name);
    return;
  }
  for (const auto& b : brands)
    if (b->name == brandFilter)
      for (const CSLibraryType* t : b->types)
        combo->AddString(t->name);
}

void CSLibraryManager::FillModelCombo(IComboList* combo, const QString& brandFilter, const QString& typeFilter) {
  if (!combo)
    return;
  for (CSLibrary* d : ChosenDrivers(brandFilter, typeFilter, nullptr)) {
    // The driver is attached at the index AddString returns, not at a running count; a negative
    // index means there is no row to attach it to.
    const int index = combo->AddString(d->model);
    if (index >= 0)
      combo->SetItemData(index, d);
  }
}

int CSLibraryManager::FillModelComboWithType(IComboList* combo) {
  if (!combo)
    return 0;
  for (const auto& d : drivers) {
    // Type "TV" and model "X1" give "TV->X1"; a driver without a type gives "->X1". The
    // parentheses are needed because + binds tighter than ?:.
    const int index = combo->AddString((d->type ? d->type->name : QString()) + QStringLiteral("->") + d->model);
    if (index >= 0)
      combo->SetItemData(index, d.get());
  }
  // Counts the drivers, not the rows the combo accepted.
  return static_cast<int>(drivers.size());
}
