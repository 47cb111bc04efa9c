/*
 * Runs CSProjectView against a fake main window and checks its tree, its selection, its toolbar
 * and what a click asks for. RefreshTree has the fake build the tree, and the fake stores each new
 * item handle in the record the item stands for; the tests find items through those records. A
 * rebuild replaces the items, so a handle has to be read again after each RefreshTree. In the
 * other direction, the view's requests to the main window end up as strings in the fake's call
 * list, which the tests compare in order.
 */
#include "app/panes/paneframe.h"
#include "app/paneframestubs.h"
#include "app/panes/sprojectview.h"
#include "device/csdevice.h"
#include "device/iorecords.h"
#include "network/iptvrecords.h"
#include "network/networktrees.h"

#include <QAction>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Kind = CSProjectView;

// A main window with the two scan switchers (entries 0 and 1), a configuration (entry 2 with
// 4 inputs, 4 outputs and a wall), found records and controllers; it records what it is asked.
class FakeFrame : public PaneFrameStubs {
public:
  FakeFrame() {
    for (int i = 0; i < 3; ++i)
      switchers.push_back(std::make_unique<CSDevice>(nullptr));
    CSDevice& config = *switchers[2];
    for (int i = 0; i < 4; ++i) {
      config.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      config.m_Inputs.back()->m_strHost = QStringLiteral("127.0.0.%1").arg(10 + i);
      config.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    }
    config.m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());
    // The tree items carry the addresses of these vector elements, so the vectors get their full
    // size once, before a tree is built. Growing them later could move the records and leave the
    // items with dangling data.
    tx.resize(4);
    rx.resize(4);
    for (int i = 0; i < 4; ++i) {
      tx[i].IPAddress = QStringLiteral("127.0.0.%1").arg(2 + i);
      rx[i].IPAddress = QStringLiteral("127.0.1.%1").arg(2 + i);
    }
    // Thirty devices make the tree much taller than the 160-pixel view, so that an item near the
    // middle can be scrolled to the very top.
    for (int i = 0; i < 30; ++i)
      devices.push_back(std::make_unique<CSDevice>(nullptr));
  }

  int SwitcherCount() const override { return switcherCount; }
  // The count is separate from the vector: a test can lower it to hide entries while their
  // objects, and the pointers to them, stay valid.
  CSDevice* SwitcherAt(int i) const override { return i < switcherCount ? switchers[i].get() : nullptr; }
  TreeItemHandle DeviceGroupItem(int group) const override { return groups[static_cast<size_t>(group)]; }
  // Compares addresses only and never reads through data, since the object may already have been
  // freed. Transmitters and receivers are looked for among the vector elements, ports and walls in
  // all switchers whatever switcherCount says, and a pointer of another kind among the devices.
  bool IsTreeObjectAlive(int kind, const void* data) const override {
    ++aliveChecks;
    if (kind == Kind::kKindTransmitter)
      return std::any_of(tx.begin(), tx.end(), [&](auto& r) { return &r == data; });
    if (kind == Kind::kKindReceiver)
      return std::any_of(rx.begin(), rx.end(), [&](auto& r) { return &r == data; });
    if (kind == Kind::kKindInput || kind == Kind::kKindOutput || kind == Kind::kKindWall) {
      for (auto& sw : switchers) {
        for (auto* list : {&sw->m_Inputs, &sw->m_Outputs})
          for (auto& p : *list)
            if (p.get() == data)
              return true;
        for (auto& w : sw->m_VideoWalls)
          if (w.get() == data)
            return true;
      }
      return false;
    }
    return std::any_of(devices.begin(), devices.end(), [&](auto& d) { return d.get() == data; });
  }
  int DevicesViewMode() const override { return viewMode; }
  int ConnectionMode() const override { return connectionMode; }
  CSDevice* GetCanvasObject() const override { return canvas; }
  CSDevice* GetSelectedDevice() const override { return selected; }
  CSDevice* CanvasSelectedDevice() const override { return canvasSelected; }
  IPTransmitterInfo* SelectedTransmitter() const override { return selTx; }
  IPReceiverInfo* SelectedReceiver() const override { return selRx; }

  // Root, the two switcher items, the records under them, the configuration's ports and
  // wall, then a Controllers group with many devices, so that the tree scrolls.
  TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) override {
    // The old handles belong to a tree that is being replaced, and a group that is not built again
    // must read as null.
    groups.fill(nullptr);
    TreeItemHandle root = tree->InsertItem("127.0.0.***", 0, parent, nullptr);
    if (switcherCount >= 1) {
      switchers[0]->m_hItem = tree->InsertItem("Video Over IP Switcher", Kind::kKindIPSwitcher, root, nullptr);
      // The record itself goes in as the item's data and the item's handle goes back into the
      // record, stored as an integer. The view gets from item to record, and the tests from record
      // to item.
      for (auto& r : tx)
        r.TreeItem = reinterpret_cast<intptr_t>(tree->InsertItem(r.IPAddress, 18, switchers[0]->m_hItem, &r));
      for (auto& r : rx)
        r.TreeItem = reinterpret_cast<intptr_t>(tree->InsertItem(r.IPAddress, 19, switchers[0]->m_hItem, &r));
    }
    if (switcherCount >= 2)
      switchers[1]->m_hItem = tree->InsertItem("Video Over NV540 Switcher", Kind::kKindNV540Switcher, root, nullptr);
    // The configuration's ports and wall go directly under the root, whatever switcherCount is, so
    // the input rows of the click table work with only two switchers counted.
    CSDevice& config = *switchers[2];
    for (auto& p : config.m_Inputs)
      p->m_hItem = tree->InsertItem("input", Kind::kKindInput, root, p.get());
    for (auto& p : config.m_Outputs)
      p->m_hItem = tree->InsertItem("output", Kind::kKindOutput, root, p.get());
    config.m_VideoWalls[0]->m_hItem = tree->InsertItem("wall", Kind::kKindWall, root, config.m_VideoWalls[0].get());
    groups[nettree::kGroupControllers] = tree->InsertItem("Controllers", Kind::kKindControllers, root, nullptr);
    for (size_t i = 0; i < devices.size(); ++i)
      devices[i]->m_hItem = tree->InsertItem(QStringLiteral("device %1").arg(i), Kind::kKindDevice,
                                             groups[nettree::kGroupControllers], devices[i].get());
    // Without switchers there is no switcher item to open, so the root takes its place.
    tree->Expand(switcherCount ? switchers[0]->m_hItem : root, true);
    tree->Expand(groups[nettree::kGroupControllers], true);
    tree->Expand(root, true);
    return root;
  }

  void ShowDevicesAsTree() override { calls.push_back("tree"); }
  void ShowDevicesAsIcons() override { calls.push_back("icons"); }
  void OnNetworkScan() override { calls.push_back("scan"); }
  void OnAddToScan() override { calls.push_back("add"); }
  void OnConnectLanDevice() override { calls.push_back("lan"); }
  void OnConnectUsbDevice() override { calls.push_back("usb"); }
  void ShowDeviceOnCanvas(CSDevice* d, bool force) override {
    // Logs the switcher's index, so showing entry 1 unforced gives "canvas 1" and a forced call
    // gives "canvas 1 forced". A device outside the switchers gives -1.
    calls.push_back(QStringLiteral("canvas %1%2").arg(IndexOf(d)).arg(force ? " forced" : ""));
  }
  void SelectIPTransmitter(IPTransmitterInfo* r, bool, bool) override { calls.push_back("tx " + r->IPAddress); }
  void SelectIPReceiver(IPReceiverInfo* r, bool, bool) override { calls.push_back("rx " + r->IPAddress); }
  bool RescanSelectedDevice(const QString& address) override {
    calls.push_back("rescan " + address);
    // The test chooses the result beforehand, because the view treats its toolbar differently
    // after a rescan that succeeded.
    return rescanSucceeds;
  }
  void SelectDevice(CSDevice*, bool) override { calls.push_back("select"); }
  void SelectCanvasDevice(CSDevice*, bool) override { calls.push_back("select canvas"); }

  int IndexOf(const CSDevice* d) const {
    for (size_t i = 0; i < switchers.size(); ++i)
      if (switchers[i].get() == d)
        return static_cast<int>(i);
    return -1;
  }

  std::vector<std::unique_ptr<CSDevice>> switchers;
  std::vector<std::unique_ptr<CSDevice>> devices;
  std::vector<IPTransmitterInfo> tx;
  std::vector<IPReceiverInfo> rx;
  std::array<TreeItemHandle, nettree::kGroups> groups{};
  int switcherCount = 3;
  int viewMode = 0, connectionMode = 1;
  CSDevice *canvas = nullptr, *selected = nullptr, *canvasSelected = nullptr;
  IPTransmitterInfo* selTx = nullptr;
  IPReceiverInfo* selRx = nullptr;
  bool rescanSucceeds = false;
  // Mutable because the liveness query is const. The count proves that the view asked before it
  // used a remembered pointer.
  mutable int aliveChecks = 0;
  QStringList calls;
};

struct ViewFixture : ::testing::Test {
  // The small size is what makes the tree scroll. The main window is set before the first refresh,
  // since without one the tree stays empty.
  void SetUp() override {
    view.resize(300, 160);
    view.EnsureCreated();
    view.SetMainFrame(&frame);
    view.RefreshTree(false);
    view.show();
  }
  // The item at the viewport's upper left corner, which is the first visible one and not
  // necessarily the tree's first item.
  QTreeWidgetItem* Top() const { return view.Tree()->itemAt(0, 0); }
  QTreeWidgetItem* ItemOf(TreeItemHandle h) const { return static_cast<QTreeWidgetItem*>(h); }
  // Sets the selected item and calls the handler directly instead of sending a mouse event. That
  // way a click can also be tried with no item at all.
  void Click(QTreeWidgetItem* item) {
    view.Tree()->m_hLastSelected = item;
    view.OnTreeSelect();
  }
  // Declared before the view, so it is destroyed after it and the view's pointer to its main
  // window stays valid for the view's whole life.
  FakeFrame frame;
  CSProjectView view;
};

TEST_F(ViewFixture, RebuildFindsTheFirstVisibleItemAgain) {
  auto* tree = view.Tree();
  // Each row: the item scrolled to the top before the rebuild, by how the view finds it again.
  const std::vector<std::pair<const char*, std::function<TreeItemHandle()>>> rows = {
      {"transmitter", [&] { return reinterpret_cast<TreeItemHandle>(frame.tx[1].TreeItem); }},
      {"receiver", [&] { return reinterpret_cast<TreeItemHandle>(frame.rx[2].TreeItem); }},
      {"input", [&] { return frame.switchers[2]->m_Inputs[1]->m_hItem; }},
      {"output", [&] { return frame.switchers[2]->m_Outputs[3]->m_hItem; }},
      {"wall", [&] { return frame.switchers[2]->m_VideoWalls[0]->m_hItem; }},
      {"device", [&] { return frame.devices[3]->m_hItem; }},
      {"IP switcher", [&] { return frame.switchers[0]->m_hItem; }},
      {"NV540 switcher", [&] { return frame.switchers[1]->m_hItem; }},
      {"Controllers", [&] { return frame.groups[nettree::kGroupControllers]; }},
  };
  // Both are set for every row: the expected current item is device 5, so a selected device takes
  // precedence over the switcher on the canvas.
  frame.canvas = frame.switchers[0].get();
  frame.selected = frame.devices[5].get();
  for (const auto& [name, handle] : rows) {
    SCOPED_TRACE(name);
    // Each row starts from a rebuilt tree at its top, so the scroll position of the previous row
    // has no influence.
    view.RefreshTree(false);
    tree->scrollToItem(ItemOf(handle()), QAbstractItemView::PositionAtTop);
    // The test only means something if the item really reached the top, which needs enough rows
    // below it; device 3 still has 26 devices after it.
    ASSERT_EQ(Top(), ItemOf(handle()));
    view.RefreshTree(true);
    // The row's function is called again here, because the handle it returned before the rebuild
    // belonged to an item that has been replaced.
    EXPECT_EQ(Top(), ItemOf(handle()));  // the new item, found again
    EXPECT_EQ(tree->currentItem(), ItemOf(frame.devices[5]->m_hItem));
    EXPECT_TRUE(tree->GetItemBold(tree->currentItem()));
  }
  // Without keeping: the top, the selection still chosen.
  tree->scrollToItem(ItemOf(frame.devices[3]->m_hItem), QAbstractItemView::PositionAtTop);
  view.RefreshTree(false);
  EXPECT_EQ(Top(), tree->topLevelItem(0));
  EXPECT_EQ(tree->currentItem(), ItemOf(frame.devices[5]->m_hItem));
}

// The sources are added one by one without clearing the earlier ones, which shows their
// precedence: a selected receiver wins over the canvas switcher, and a selected transmitter wins
// over the receiver.
TEST_F(ViewFixture, SelectionFollowsTheCanvasAndRecords) {
  auto* tree = view.Tree();
  frame.canvas = frame.switchers[1].get();
  view.RefreshTree(false);
  EXPECT_EQ(tree->currentItem(), ItemOf(frame.switchers[1]->m_hItem));
  frame.selRx = &frame.rx[0];
  view.RefreshTree(false);
  EXPECT_EQ(tree->currentItem(), reinterpret_cast<QTreeWidgetItem*>(frame.rx[0].TreeItem));
  frame.selTx = &frame.tx[3];
  view.RefreshTree(false);
  EXPECT_EQ(tree->currentItem(), reinterpret_cast<QTreeWidgetItem*>(frame.tx[3].TreeItem));
  EXPECT_EQ(tree->m_Selection.size(), 1u);
  // An empty canvas selects the canvas-selected device, else nothing.
  frame.canvas = nullptr;
  // The transmitter and receiver are still set here, yet the canvas-selected device is chosen.
  // With an empty canvas the selected records do not count, and without that device nothing is
  // selected.
  frame.canvasSelected = frame.devices[7].get();
  view.RefreshTree(false);
  EXPECT_EQ(tree->currentItem(), ItemOf(frame.devices[7]->m_hItem));
  frame.canvasSelected = nullptr;
  view.RefreshTree(false);
  EXPECT_TRUE(tree->m_Selection.empty());
}

TEST_F(ViewFixture, ARefreshAfterAScanThatDeletedTheNotedDeviceReadsNothingFreed) {
  // Makes device 3 the first visible item, which is the one the view will try to find again in the
  // keeping refresh.
  view.Tree()->scrollToItem(ItemOf(frame.devices[3]->m_hItem), QAbstractItemView::PositionAtTop);
  frame.devices.erase(frame.devices.begin() + 3);  // freed; ASan reports any read
  // Drops all transmitters but the first. Erasing up to the end moves no element, so the first
  // record keeps its address.
  frame.tx.erase(frame.tx.begin() + 1, frame.tx.end());
  view.RefreshTree(true);
  // Shows that the view asked whether the remembered object still lives. As it does not, the view
  // falls back to the top of the tree.
  EXPECT_GT(frame.aliveChecks, 0);
  EXPECT_EQ(Top(), view.Tree()->topLevelItem(0));
}

// Buttons 0 and 1 show the view mode and the other four the connection mode, though not in button
// order: modes 1, 2, 3 and 4 check buttons 2, 3, 5 and 4. So mode 3 checks the last button and
// mode 4 the one before it.
TEST_F(ViewFixture, ToolbarStatesFollowTheModes) {
  struct {
    int display, connection;
    std::array<bool, 6> checked;
  } cases[] = {
      {0, 1, {true, false, true, false, false, false}},
      {1, 2, {false, true, false, true, false, false}},
      {0, 3, {true, false, false, false, false, true}},
      {0, 4, {true, false, false, false, true, false}},
  };
  for (const auto& c : cases) {
    frame.viewMode = c.display;
    frame.connectionMode = c.connection;
    view.RefreshTree(true);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(view.ToolAction(i)->isChecked(), c.checked[i]);
      // Buttons 1 and 4 are disabled in every mode. Button 4 is enabled only after a click on an
      // input whose rescan succeeds, as the click table shows.
      EXPECT_EQ(view.ToolAction(i)->isEnabled(), i != 1 && i != 4);
      EXPECT_EQ(view.ToolAction(i)->toolTip(), view.ToolAction(i)->text());
    }
  }
  // Each button calls its action; a trigger leaves the checks to the modes.
  frame.connectionMode = 0;
  // Only the enabled buttons are triggered, since QAction ignores a trigger while it is disabled.
  for (int i : {0, 2, 3, 5})
    view.ToolAction(i)->trigger();
  EXPECT_EQ(frame.calls, (QStringList{"tree", "scan", "add", "usb"}));
  // Mode 4 left this button unchecked, and a trigger by itself would flip a checkable action. It
  // stays unchecked because the connection mode is now 0.
  EXPECT_FALSE(view.ToolAction(2)->isChecked());
  EXPECT_EQ(view.ToolAction(4)->toolTip(), "Connect to WAN/LAN Device by IP Address");
}

TEST_F(ViewFixture, ClickTable) {
  auto* tree = view.Tree();
  const std::vector<QString> none;
  struct Row {
    const char* name;
    // Runs before the tree is rebuilt, and its changes stay for the rows that follow:
    // switcherCount remains 2 from the second row on, and the canvas stays filled from the
    // receiver row on.
    std::function<void()> setUp;
    // A function rather than a pointer, because the item exists only after the row's own refresh.
    std::function<QTreeWidgetItem*()> item;
    QStringList expected;
  };
  CSDevice* const device = frame.devices[0].get();
  const std::vector<Row> rows = {
      {"NV540 switcher, empty list", [&] { frame.switcherCount = 0; },
       [&] { return tree->topLevelItem(0); }, {}},
      {"NV540 switcher, two entries", [&] { frame.switcherCount = 2; },
       [&] { return ItemOf(frame.switchers[1]->m_hItem); }, {"canvas 1"}},
      {"IP switcher", [] {}, [&] { return ItemOf(frame.switchers[0]->m_hItem); }, {"canvas 0"}},
      {"transmitter, empty canvas", [] {},
       [&] { return reinterpret_cast<QTreeWidgetItem*>(frame.tx[0].TreeItem); }, {"tx 127.0.0.2", "canvas 0"}},
      {"receiver, canvas shown", [&] { frame.canvas = frame.switchers[2].get(); },
       [&] { return reinterpret_cast<QTreeWidgetItem*>(frame.rx[1].TreeItem); }, {"rx 127.0.1.3"}},
      {"input, rescan fails", [] {}, [&] { return ItemOf(frame.switchers[2]->m_Inputs[0]->m_hItem); },
       {"rescan 127.0.0.10"}},
      {"input, rescan succeeds", [&] { frame.rescanSucceeds = true; },
       [&] { return ItemOf(frame.switchers[2]->m_Inputs[1]->m_hItem); }, {"rescan 127.0.0.11"}},
      {"device", [] {}, [&] { return ItemOf(device->m_hItem); }, {"select canvas"}},
      {"group without data", [] {}, [&] { return ItemOf(frame.groups[nettree::kGroupControllers]); }, {}},
      {"no item", [] {}, [] { return nullptr; }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.setUp();
    view.RefreshTree(false);
    QTreeWidgetItem* item = row.item();
    // Enabled by hand so that the click's disabling can be seen; after the refresh the button is
    // already disabled.
    view.ToolAction(4)->setEnabled(true);
    // Forgets what earlier rows and the refresh may have logged, so that only the click's requests
    // are compared.
    frame.calls.clear();
    Click(item);
    EXPECT_EQ(frame.calls, row.expected);
    // The WAN/LAN button is disabled after every click but a successful rescan.
    EXPECT_EQ(view.ToolAction(4)->isEnabled(), frame.rescanSucceeds && row.expected.size() == 1 &&
                                                   row.expected[0].startsWith("rescan 127.0.0.11"));
    // Taken back so that the next rows do not inherit a successful rescan.
    frame.rescanSucceeds = false;
  }
  // Encoders and decoders select the device and show entry 1 when the canvas is empty.
  frame.canvas = nullptr;
  frame.switcherCount = 3;
  view.RefreshTree(false);
  // The fake's tree has no encoder, so one is put in by hand after the refresh, with a device as
  // its data.
  QTreeWidgetItem* encoder = tree->InsertItem("encoder", Kind::kKindEncoder, nullptr,
                                              reinterpret_cast<quintptr>(frame.devices[1].get()));
  frame.calls.clear();
  Click(encoder);
  EXPECT_EQ(frame.calls, (QStringList{"select", "canvas 1"}));
}

TEST(SProjectView, WithoutAMainWindowTheTreeStaysEmptyAndCommandsDoNothing) {
  CSProjectView view;
  view.EnsureCreated();
  EXPECT_EQ(view.Tree()->topLevelItemCount(), 0);
  view.OnToolbarCommand(CSProjectView::ID_NETWORK_SCAN);
  view.OnTreeSelect();
  int position = 0;
  EXPECT_EQ(view.GetDropTarget(position), nullptr);
  // The position is written even when there is no target: it goes in as 0 and comes back as 4, so
  // a caller must look at the returned pointer first.
  EXPECT_EQ(position, 4);
  // The toolbar's buttons are 0 to 5, so index 9 lies beyond them and gives the origin.
  EXPECT_EQ(view.GetToolbarButtonPoint(9), QPoint(0, 0));
}

}  // namespace
