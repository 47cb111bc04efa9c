// The Devices tree, the IP System tree, the transmitter and receiver lists and the controller
// choice, built from the main window's lists into the panes' trees. The panes act on an item by
// its image and item data, so both are part of what is built here.
#pragma once

#include "device/devicetree.h"
#include "network/iptvrecords.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class CSDevice;

namespace nettree {
// Devices tree images.
constexpr int kImageNetworkRoot = 0;
constexpr int kImageDirectRoot = 1;
constexpr int kImageWanLan = 3;
constexpr int kImageUsb = 4;
constexpr int kImageRs232 = 5;
constexpr int kImageIPSwitcher = 8;
constexpr int kImageNV540Switcher = 9;
constexpr int kStateImage = 6;
constexpr QRgb kItemColor = qRgb(0, 0, 0);

// Group handles kept for the Devices tree: the two switcher items, Controllers, Switchers,
// Processors.
enum Group { kGroupIPSwitcher, kGroupNV540Switcher, kGroupControllers, kGroupSwitchers, kGroupProcessors, kGroups };

// A device's group and images by kind; null text: the device is not shown.
struct KindGroup {
  const char* text;
  int groupImage;
  int deviceImage;
  int slot;  // group handle slot; -1 for the link item's NV540 groups
};
KindGroup GroupOfKind(int kind, bool direct);

QString DeviceItemText(const CSDevice& device);
// `edited`: the address as edited (the direct-connection device), else as read.
QString ControllerChoiceText(const CSDevice& device, bool edited);
}  // namespace nettree

using DeviceList = std::vector<std::unique_ptr<CSDevice>>;

// What the builders read of the main window.
struct NetworkTreeSource {
  int connectionMode = 0;
  QString subnetPrefix;                      // "192.168.1." form
  const DeviceList* controllers = nullptr;
  const DeviceList* encoders = nullptr;
  const DeviceList* decoders = nullptr;
  const DeviceList* switchers = nullptr;     // entries 0 and 1 the scan switchers
  CSDevice* direct = nullptr;
  std::vector<IPTransmitterInfo>* transmitters = nullptr;
  int transmitterCount = 0;
  std::vector<IPReceiverInfo>* receivers = nullptr;
  int receiverCount = 0;
};

TreeItemHandle BuildNetworkRoot(IDeviceTree& tree, const NetworkTreeSource& source, int showAddresses,
                                TreeItemHandle parent);
TreeItemHandle BuildNetworkTree(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent,
                                std::array<TreeItemHandle, nettree::kGroups>& groups);
TreeItemHandle BuildTransmitterList(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent);
TreeItemHandle BuildReceiverList(IDeviceTree& tree, const NetworkTreeSource& source, TreeItemHandle parent);
int FillControllerCombo(IComboList& combo, const NetworkTreeSource& source);
