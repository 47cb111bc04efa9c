// The network trees as a pane would show them, printed through a recording tree.
#include "common/fakedevicetree.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/networktrees.h"

#include <gtest/gtest.h>

namespace {

// Builds small device lists by hand, runs the network tree and controller combo builders over
// them, and compares the printed result with literal text. Device makes a single unit with its
// address and name in both m_Dev and m_Edit, and Lists gathers such units behind one
// NetworkTreeSource. A test first fills the lists and the source's counts and mode, then calls a
// builder, because the output reflects the source at that moment. Item handles and data pointers
// are checked as well, since they link a tree row back to its device.
std::unique_ptr<CSDevice> Device(int kind, const char* ip, const char* name, const char* model = nullptr) {
  auto d = std::make_unique<CSDevice>(nullptr);
  d->m_nKind = kind;
  d->m_strModel = model ? QString::fromLatin1(model) : DeviceModelText(kind);
  d->m_Dev.m_strIP = d->m_Edit.m_strIP = QString::fromLatin1(ip);
  d->m_Dev.m_strName = d->m_Edit.m_strName = QString::fromLatin1(name);
  d->m_Edit.m_strMAC = QStringLiteral("00:1A:2B:3C:4D:5E");
  return d;
}

// The source holds pointers to the sibling lists, so whatever a test adds later is seen by the
// builders. It also means a Lists must stay where it was constructed: a copy would still point
// into the first one.
struct Lists {
  DeviceList controllers, encoders, decoders, switchers;
  std::vector<IPTransmitterInfo> tx = std::vector<IPTransmitterInfo>(4);
  std::vector<IPReceiverInfo> rx = std::vector<IPReceiverInfo>(4);
  NetworkTreeSource source;
  std::array<TreeItemHandle, nettree::kGroups> groups{};
  RecordingTree tree;
  Lists() {
    source.subnetPrefix = QStringLiteral("127.0.0.");
    source.controllers = &controllers;
    source.encoders = &encoders;
    source.decoders = &decoders;
    source.switchers = &switchers;
    source.transmitters = &tx;
    source.receivers = &rx;
    // Both switchers exist before any scan, in this order: the tests rely on index 0 being the IP
    // switcher and index 1 the NV540 one.
    for (int kind : {KIND_IP_SWITCHER, KIND_NV540_SWITCHER})
      switchers.push_back(Device(kind, "0.0.0.0", ""));
  }
  // The image and colour checks are non-fatal, so a wrong node is reported by its text and the
  // printed tree is still compared.
  QString Devices() {
    BuildNetworkTree(tree, source, nullptr, groups);
    for (const auto& n : tree.nodes) {
      EXPECT_EQ(n->stateImage, nettree::kStateImage) << n->text.toStdString();
      EXPECT_EQ(n->color, nettree::kItemColor);
    }
    return tree.Print(true);
  }
};

}  // namespace

TEST(NetworkTrees, BeforeAnyScanOnlyTheDirectRoot) {
  Lists l;
  EXPECT_EQ(l.Devices(), "Single Direct Connection [1] +\n");
  for (TreeItemHandle h : l.groups)
    EXPECT_EQ(h, nullptr);
}

TEST(NetworkTrees, DevicesTreeAfterAScan) {
  Lists l;
  l.source.connectionMode = 1;
  // The IP switcher's 2x1 comes from these two counts, as its own inputs and outputs stay unset.
  // The tx and rx vectors have four entries regardless, so the counts decide, not the vector
  // sizes.
  l.source.transmitterCount = 2;
  l.source.receiverCount = 1;
  l.encoders.push_back(Device(KIND_NV540ENC, "127.0.0.2", "Enc"));
  l.switchers[1]->m_Inputs.resize(2);
  l.switchers[1]->m_Outputs.resize(1);
  l.controllers.push_back(Device(KIND_RL300, "127.0.0.6", "QX-RL300"));       // name is the model
  l.controllers.push_back(Device(KIND_HC4100, "127.0.0.4", "Front desk"));    // a user name
  l.controllers.push_back(Device(14, "127.0.0.9", "Hidden"));                 // no group for kind 14
  l.controllers.push_back(Device(3, "127.0.0.12", "Proc"));
  // Units are listed by address, not in the order they were added: .4 comes before .6. A name
  // equal to the model is printed once, while another name follows the model in quotes. The
  // encoder gets no line of its own.
  EXPECT_EQ(l.Devices(),
            "127.0.0.*** [0] +\n"
            "  Video Over IP Switcher 2x1 [8]\n"
            "  Video Over NV540 Switcher 2x1 [9]\n"
            "  Controllers [10] +\n"
            "    127.000.000.004 (" + DeviceModelText(KIND_HC4100) + " \"Front desk\") [24]\n"
            "    127.000.000.006 (QX-RL300) [24]\n"
            "  Processors [12] +\n"
            "    127.000.000.012 (" + DeviceModelText(3) + " \"Proc\") [26]\n");
  EXPECT_EQ(l.switchers[0]->m_hItem != nullptr, true);
  EXPECT_NE(l.groups[nettree::kGroupControllers], nullptr);
  EXPECT_NE(l.groups[nettree::kGroupProcessors], nullptr);
  // A group that received no device is not created, and its handle stays null.
  EXPECT_EQ(l.groups[nettree::kGroupSwitchers], nullptr);
  EXPECT_EQ(l.groups[nettree::kGroupIPSwitcher], nullptr);
  EXPECT_EQ(RecordingTree::N(l.controllers[0]->m_hItem)->data, l.controllers[0].get());
}

TEST(NetworkTrees, LinkItemByConnectionMode) {
  for (const auto& [mode, root, link] : {std::tuple{2, "127.0.0.***", "WAN/LAN [3]"}, std::tuple{3, "Single Direct Connection", "USB [4]"},
                                          std::tuple{4, "Single Direct Connection", "RS232 [5]"}}) {
    // Fresh lists for each mode keep the rows of one pass out of the next.
    Lists l;
    auto direct = Device(KIND_NV540DEC, "127.0.0.3", "Wall");
    // The source takes a bare pointer, so the unique_ptr has to live until the tree is built.
    l.source.direct = direct.get();
    l.source.connectionMode = mode;
    const QString printed = l.Devices();
    EXPECT_TRUE(printed.startsWith(QString::fromLatin1(root))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("  %1 +\n    Video Over NV540 Output (RX) [16] +\n"
                                                "      127.000.000.003 (QX-NV540DEC \"Wall\") [21]\n")
                                     .arg(QString::fromLatin1(link))))
        << printed.toStdString();
  }
}

TEST(NetworkTrees, TransmitterListInTextOrderAndNoSystemRootWithScanSwitchersOnly) {
  Lists l;
  // Three of the four tx entries are filled, and the count keeps the blank fourth out of the list.
  l.source.transmitterCount = 3;
  const char* units[][2] = {{"192.168.1.20", "B"}, {"192.168.1.100", "A"}, {"192.168.1.3", "C"}};
  for (int i = 0; i < 3; ++i) {
    l.tx[static_cast<size_t>(i)].IPAddress = units[i][0];
    l.tx[static_cast<size_t>(i)].Name = units[i][1];
  }
  RecordingTree tree;
  TreeItemHandle root = BuildTransmitterList(tree, l.source, nullptr);
  EXPECT_EQ(tree.Print(true),
            "Video Over IP TX [0] +\n"
            "  192.168.1.100 (A) [0]\n"
            "  192.168.1.20 (B) [0]\n"
            "  192.168.1.3 (C) [0]\n");
  EXPECT_EQ(RecordingTree::N(root)->children[0]->data, &l.tx[1]);
  EXPECT_EQ(l.tx[1].TreeItem, reinterpret_cast<intptr_t>(RecordingTree::N(root)->children[0]));
  EXPECT_EQ(tree.nodes[1]->stateImage, -1);  // the lists carry no state image

  RecordingTree system;
  // The only devices present are the two preset switchers. They do not justify a root, even with
  // three transmitters counted, so nothing is inserted.
  EXPECT_EQ(BuildNetworkRoot(system, l.source, 1, nullptr), nullptr);
  EXPECT_TRUE(system.nodes.empty());
}

TEST(NetworkTrees, ControllerChoiceTexts) {
  Lists l;
  l.controllers.push_back(Device(KIND_RL300, "127.0.0.6", "QX-RL300"));
  l.controllers.push_back(Device(KIND_HC4100, "127.0.0.4", "Desk"));
  l.controllers.push_back(Device(KIND_NV540ENC, "127.0.0.2", "Enc"));
  RecordingCombo combo;
  // Two of the three entries qualify, since the encoder is skipped. Unlike the tree, the combo
  // keeps the list order, with .6 ahead of .4.
  EXPECT_EQ(FillControllerCombo(combo, l.source), 2);
  EXPECT_EQ(combo.texts, (QStringList{"QX-RL300 (127.000.000.006, 00:1A:2B:3C:4D:5E)",
                                      DeviceModelText(KIND_HC4100) + " \"Desk (127.000.000.004, 00:1A:2B:3C:4D:5E\")"}));
  EXPECT_EQ(combo.data[0], l.controllers[0].get());
  // A direct-connection device alone decides.
  auto direct = Device(KIND_NV540ENC, "127.0.0.2", "Enc");
  l.source.direct = direct.get();
  RecordingCombo none;
  // Both controllers are still in the list, so 0 shows that it is not consulted while a direct
  // device is set.
  EXPECT_EQ(FillControllerCombo(none, l.source), 0);
}
