/*
 * Builds the device trees and the controller combo from a NetworkTreeSource, which supplies the
 * device lists, counts and connection mode. Kinds are mapped to groups by two tables, devices are
 * gathered per group, and each group's items are then inserted together. The handles that come
 * back are written into the devices and records, so building a tree changes the source's objects
 * as well as the tree. Items also carry raw pointers to those objects.
 */
#include "network/networktrees.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"

#include <algorithm>
#include <initializer_list>

using namespace nettree;

namespace {

constexpr char kOpenQuote[] = " \"";
constexpr char kCloseQuote[] = "\")";

// The initializer_list only refers to its numbers. They last as long as the row here because the
// tables are static objects initialized in place; a row copied out of a temporary one would
// dangle.
struct KindRow {
  std::initializer_list<int> kinds;
  KindGroup group;
};
const KindRow kKindGroups[] = {
    {{34, 32}, {"Controllers", 10, 24, kGroupControllers}},
    {{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 33}, {"Switchers", 11, 25, kGroupSwitchers}},
    {{3, 4}, {"Processors", 12, 26, kGroupProcessors}},
};
// Only under the direct connection's link item.
const KindRow kDirectGroups[] = {
    {{37}, {"Video Over NV540 Input (TX)", 16, 20, -1}},
    {{38}, {"Video Over NV540 Output (RX)", 16, 21, -1}},
};

// Every item of the two device trees: black text and state image 6.
TreeItemHandle Mark(IDeviceTree& tree, TreeItemHandle item) {
  if (item) {
    tree.SetItemColor(item, kItemColor);
    tree.SetItemStateImage(item, kStateImage);
  }
  return item;
}

// The handle is null when the insertion fails; Mark lets null through, so callers test the result
// before using it as a parent.
TreeItemHandle Insert(IDeviceTree& tree, const QString& text, int image, TreeItemHandle parent) {
  return Mark(tree, tree.InsertItemAt(text, image, image, parent, TreePlace::Last, nullptr, nullptr));
}

// Limits a stated count to the records that exist: 5 with 3 records gives 3, and -1 gives 0.
int Used(int count, size_t size) { return std::clamp(count, 0, static_cast<int>(size)); }

// The devices' items under their groups, each group made under `under` when its first device
// comes; each group's items go in sorted, in one step.
void AddDeviceItems(IDeviceTree& tree, const std::vector<std::pair<CSDevice*, KindGroup>>& devices,
                    TreeItemHandle under, TreeItemHandle* groups, size_t groupCount) {
  // Collected per slot, with members[slot][i] the device of children[slot][i]. Both vectors must
  // grow together, since the handles are matched to devices by index below. The handles in
  // `groups` must be null on entry: children are inserted only under groups made in this call.
  std::vector<std::vector<TreeChild>> children(groupCount);
  std::vector<std::vector<CSDevice*>> members(groupCount);
  std::vector<size_t> made;  // slots in the order their groups were made
  for (const auto& [device, g] : devices) {
    const size_t slot = static_cast<size_t>(g.slot);
    TreeItemHandle& group = groups[slot];
    if (!group) {
      group = Insert(tree, QString::fromLatin1(g.text), g.groupImage, under);
      if (group)
        made.push_back(slot);
    }
    // A group that could not be made drops this device only; the next device of the same slot
    // tries again.
    if (!group)
      continue;
    // Red, as the IP System tree shows a unit that stopped answering.
    const QRgb color = device->m_bLinkLost ? DeviceTreeColors::kRed : kItemColor;
    children[slot].push_back({DeviceItemText(*device), g.deviceImage, device, color, kStateImage});
    members[slot].push_back(device);
  }
  for (const size_t slot : made) {
    // The pairing by index relies on the handles coming back in the order of the children passed
    // in, not in their sorted order. The bounds check covers a shorter result, whose remaining
    // devices keep their old m_hItem.
    const std::vector<TreeItemHandle> items = tree.InsertSortedChildren(groups[slot], children[slot]);
    for (size_t i = 0; i < items.size() && i < members[slot].size(); ++i)
      members[slot][i]->m_hItem = items[i];
    tree.Expand(groups[slot], true);
  }
}

// Makes a root with one item per used record, with neither the color nor the state image of the
// device trees. Null `records` still yields an empty, expanded root. The items carry the address
// of each record inside the vector, so a reallocation of it would leave them pointing at freed
// memory.
template <typename Record>
TreeItemHandle BuildList(IDeviceTree& tree, TreeItemHandle parent, std::vector<Record>* records, int count,
                         const char* title, int image) {
  TreeItemHandle root =
      tree.InsertItemAt(QString::fromLatin1(title), image, image, parent, TreePlace::Last, nullptr, nullptr);
  if (!root)
    return nullptr;
  if (records) {
    const size_t used = static_cast<size_t>(Used(count, records->size()));
    std::vector<TreeChild> children;
    children.reserve(used);
    for (size_t i = 0; i < used; ++i) {
      Record& r = (*records)[i];
      children.push_back({r.IPAddress + QStringLiteral(" (") + r.Name + QLatin1Char(')'), 0, &r, {}, 0});
    }
    const std::vector<TreeItemHandle> items = tree.InsertSortedChildren(root, children);
    for (size_t i = 0; i < items.size() && i < used; ++i)
      (*records)[i].TreeItem = reinterpret_cast<intptr_t>(items[i]);
  }
  tree.Expand(root, true);
  return root;
}

const KindGroup* FindGroup(const KindRow* rows, size_t n, int kind) {
  for (size_t i = 0; i < n; ++i)
    if (std::find(rows[i].kinds.begin(), rows[i].kinds.end(), kind) != rows[i].kinds.end())
      return &rows[i].group;
  return nullptr;
}

}  // namespace

// Kinds 37 and 38 are found only with `direct` set. An unknown kind comes back with null text and
// slot -1, so callers must test the text before using the slot as an index.
KindGroup nettree::GroupOfKind(int kind, bool direct) {
  if (const KindGroup* g = FindGroup(kKindGroups, std::size(kKindGroups), kind))
    return *g;
  if (direct)
    if (const KindGroup* g = FindGroup(kDirectGroups, std::size(kDirectGroups), kind))
      return *g;
  return {nullptr, 0, 0, -1};
}

// The name is quoted only when it differs from the model: address (Model "Name"), or address
// (Name) when both are the same.
QString nettree::DeviceItemText(const CSDevice& d) {
  const QString address = NormalizeIPAddress(d.m_Dev.m_strIP);
  if (d.m_strModel == d.m_Dev.m_strName)
    return address + QStringLiteral(" (") + d.m_Dev.m_strName + QLatin1Char(')');
  return address + QStringLiteral(" (") + d.m_strModel + QLatin1String(kOpenQuote) + d.m_Dev.m_strName +
         QLatin1String(kCloseQuote);
}

// `edited` selects only the address; the name and MAC come from m_Edit either way.
QString nettree::ControllerChoiceText(const CSDevice& d, bool edited) {
  const QString address = NormalizeIPAddress(edited ? d.m_Edit.m_strIP : d.m_Dev.m_strIP);
  const QString& name = d.m_Edit.m_strName;
  const QString tail = QStringLiteral(" (") + address + QStringLiteral(", ") + d.m_Edit.m_strMAC;
  if (d.m_strModel == name)
    return name + tail + QLatin1Char(')');
  return d.m_strModel + QLatin1String(kOpenQuote) + name + tail + QLatin1String(kCloseQuote);
}

// Slots 0 and 1 are left out because BuildNetworkTree gives them items of its own. With five
// entries, slots 2, 3 and 4 are added; with two or fewer, no root is made.
TreeItemHandle BuildNetworkRoot(IDeviceTree& tree, const NetworkTreeSource& source, int showAddresses,
                                TreeItemHandle parent) {
  if (!source.switchers || source.switchers->size() <= 2)
    return nullptr;
  TreeItemHandle root = Insert(tree, QStringLiteral("IP Matrix System Configuration"), 0, parent);
  if (!root)
    return nullptr;
  for (size_t i = 2; i < source.switchers->size(); ++i)
    if (CSDevice* sw = (*source.switchers)[i].get())
      sw->AddToTree(&tree, showAddresses, root);
  tree.Expand(root, true);
  return root;
}

TreeItemHandle BuildNetworkTree(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent,
                                std::array<TreeItemHandle, kGroups>& groups) {
  // Cleared before anything can fail, so an early return leaves no handle of an earlier build, and
  // AddDeviceItems finds the null handles it needs.
  groups.fill(nullptr);
  const int mode = source.connectionMode;
  TreeItemHandle root = mode == 1 || mode == 2
                            ? Insert(tree, source.subnetPrefix + QStringLiteral("***"), kImageNetworkRoot, parent)
                            : Insert(tree, QStringLiteral("Single Direct Connection"), kImageDirectRoot, parent);
  if (!root)
    return nullptr;
  // A named local, because `switchers` may refer to it until the function returns.
  const DeviceList none;
  const DeviceList& switchers = source.switchers ? *source.switchers : none;
  const int tx = source.transmitters ? Used(source.transmitterCount, source.transmitters->size()) : 0;
  const int rx = source.receivers ? Used(source.receiverCount, source.receivers->size()) : 0;
  if (tx > 0 || rx > 0) {
    TreeItemHandle item =
        Insert(tree, QString::asprintf("Video Over IP Switcher %dx%d", tx, rx), kImageIPSwitcher, root);
    if (!switchers.empty() && switchers[0])
      switchers[0]->m_hItem = item;
  }
  const bool units = (source.encoders && !source.encoders->empty()) || (source.decoders && !source.decoders->empty());
  // The size shown is that of slot 1's own inputs and outputs; the encoder and decoder lists only
  // decide whether the item appears.
  if (units && switchers.size() >= 2 && switchers[1]) {
    CSDevice& sw = *switchers[1];
    sw.m_hItem = Insert(tree,
                        QString::asprintf("Video Over NV540 Switcher %dx%d", static_cast<int>(sw.m_Inputs.size()),
                                          static_cast<int>(sw.m_Outputs.size())),
                        kImageNV540Switcher, root);
  }
  if (source.controllers) {
    std::vector<std::pair<CSDevice*, KindGroup>> shown;
    shown.reserve(source.controllers->size());
    for (const auto& d : *source.controllers) {
      const KindGroup g = GroupOfKind(d->m_nKind, false);
      if (g.text)
        shown.emplace_back(d.get(), g);
    }
    AddDeviceItems(tree, shown, root, groups.data(), groups.size());
  }
  if (source.direct && mode >= 2) {
    const char* text = mode == 2 ? "WAN/LAN" : mode == 4 ? "RS232" : "USB";
    const int image = mode == 2 ? kImageWanLan : mode == 4 ? kImageRs232 : kImageUsb;
    TreeItemHandle link = Insert(tree, QString::fromLatin1(text), image, root);
    const KindGroup g = GroupOfKind(source.direct->m_nKind, true);
    if (link && g.text) {
      // The link item has groups of its own; the network's three keep their handles.
      TreeItemHandle own = nullptr;
      // AddDeviceItems indexes by slot and gets a single handle here, so the slot must be 0. The
      // -1 of kinds 37 and 38 would turn into a huge index; `g` keeps the real slot for the test
      // below.
      KindGroup single = g;
      single.slot = 0;
      AddDeviceItems(tree, {{source.direct, single}}, link, &own, 1);
      if (g.slot >= 0)
        groups[static_cast<size_t>(g.slot)] = own;
      tree.Expand(link, true);
    }
  }
  tree.Expand(root, true);
  return root;
}

TreeItemHandle BuildTransmitterList(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent) {
  return BuildList(tree, parent, source.transmitters, source.transmitterCount, "Video Over IP TX", 0);
}

TreeItemHandle BuildReceiverList(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent) {
  return BuildList(tree, parent, source.receivers, source.receiverCount, "Video Over IP RX", 1);
}

// Appends to the combo without emptying it and returns how many entries went in. A direct device
// takes the place of the controller list, even when its kind is neither 34 nor 32 and the result
// is 0. Each entry holds a raw device pointer, so it must not be used after the device is deleted.
int FillControllerCombo(IComboList& combo, const NetworkTreeSource& source) {
  int added = 0;
  auto add = [&](CSDevice& d, bool edited) {
    if (d.m_nKind != 34 && d.m_nKind != 32)
      return;
    const int at = combo.AddString(ControllerChoiceText(d, edited));
    if (at >= 0) {
      combo.SetItemData(at, &d);
      ++added;
    }
  };
  if (source.direct)
    add(*source.direct, true);
  else if (source.controllers)
    for (const auto& d : *source.controllers)
      add(*d, false);
  return added;
}
