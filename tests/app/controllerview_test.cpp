#include "app/ipsystem/controllerview.h"
#include "app/panes/paneframe.h"
#include "common/fakeprompts.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "ipswitch/ipmatrix.h"
#include "ipswitch/ipswitchfakes.h"
#include "network/iptvrecords.h"
#include "network/networktrees.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using V = CControllerView;

// A recording link that can look at the window each time a command text goes out.
struct WatchingLink : RecordingLink {
  int SendControllerCommand(const QString& text) override {
    if (onSend)
      onSend();
    return RecordingLink::SendControllerCommand(text);
  }
  std::function<void()> onSend;
};

// The main window as the IP System pane sees it. The model, the record tables and the tree
// builder are the real ones, over the IP switcher model's test host: entries 0 and 1 are the
// scan switchers, entry 2 a kind-39 configuration with 4 inputs, 4 outputs and a wall over
// outputs 1 and 2. Everything the pane asks of the window beyond that is written down.
class FakeFrame : public IPaneFrame {
public:
  FakeFrame() {
    host.link = &link;
    for (int i = 0; i < 2; ++i)
      host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
    host.switchers.push_back(MakeConfiguration());
    auto& e = host.engine;
    e.Transmitters.resize(4);
    e.Receivers.resize(4);
    e.TransmitterCount = e.ReceiverCount = 4;
    for (int i = 0; i < 4; ++i) {
      e.Transmitters[i].IPAddress = QStringLiteral("127.000.000.%1").arg(20 + i, 3, 10, QLatin1Char('0'));
      e.Transmitters[i].MACAddress = QStringLiteral("00:1C:91:00:00:2%1").arg(i);
      e.Transmitters[i].Name = QStringLiteral("Cam %1").arg(i);
      e.Receivers[i].IPAddress = QStringLiteral("127.000.000.%1").arg(30 + i, 3, 10, QLatin1Char('0'));
      e.Receivers[i].MACAddress = QStringLiteral("00:1C:91:00:00:3%1").arg(i);
      e.Receivers[i].Name = QStringLiteral("Screen %1").arg(i);
    }
  }

  std::unique_ptr<CSDevice> MakeConfiguration() {
    auto sw = std::make_unique<CSDevice>(nullptr);
    sw->SetOwner(&owner);
    sw->m_nKind = KIND_NV540_SWITCHER;
    model.CreateIPSwitcher(*sw, QStringLiteral("Lobby"), 4, 4, 1);
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_nColumns = 2;
    wall->m_nRows = 1;
    wall->m_nFirstOutput = 1;
    model.SendVideoWallCommands(*sw, std::move(wall));
    host.alive.insert(sw.get());  // what the window holds, the model's queued commands may use
    return sw;
  }
  CSDevice& Config() const { return *host.switchers[2]; }

  int SwitcherCount() const override { return static_cast<int>(host.switchers.size()); }
  CSDevice* SwitcherAt(int i) const override {
    return i >= 0 && i < SwitcherCount() ? host.switchers[static_cast<size_t>(i)].get() : nullptr;
  }
  TreeItemHandle DeviceGroupItem(int) const override { return nullptr; }
  bool IsTreeObjectAlive(int, const void*) const override { return false; }
  int DevicesViewMode() const override { return 0; }
  int ConnectionMode() const override { return 1; }
  CSDevice* GetCanvasObject() const override { return canvas; }
  CSDevice* GetSelectedDevice() const override { return selected; }
  CSDevice* CanvasSelectedDevice() const override { return nullptr; }
  IPTransmitterInfo* SelectedTransmitter() const override { return TransmitterAt(host.engine.SelectedTx); }
  IPReceiverInfo* SelectedReceiver() const override { return ReceiverAt(host.engine.SelectedRx); }
  TreeItemHandle BuildNetworkTree(IDeviceTree*, TreeItemHandle) override { return nullptr; }
  TreeItemHandle BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) override {
    NetworkTreeSource source;
    source.switchers = &host.switchers;
    return ::BuildNetworkRoot(*tree, source, showAddresses, parent);
  }
  void ShowDevicesAsTree() override {}
  void ShowDevicesAsIcons() override {}
  void OnNetworkScan() override {}
  void OnAddToScan() override {}
  void OnConnectLanDevice() override {}
  void OnConnectUsbDevice() override {}
  void ShowDeviceOnCanvas(CSDevice* d, bool force) override {
    calls << QStringLiteral("canvas %1%2").arg(d == &Config() ? "config" : "other").arg(force ? " forced" : "");
    canvas = d;
  }
  void SelectIPTransmitter(IPTransmitterInfo* r, bool, bool) override {
    calls << "tx " + r->IPAddress;
    host.engine.SelectedTx = static_cast<int>(r - host.engine.Transmitters.data());
  }
  void SelectIPReceiver(IPReceiverInfo* r, bool, bool) override {
    calls << "rx " + r->IPAddress;
    host.engine.SelectedRx = static_cast<int>(r - host.engine.Receivers.data());
  }
  bool RescanSelectedDevice(const QString&) override { return false; }
  void SelectDevice(CSDevice* d, bool) override { calls << "device " + (d ? d->m_Dev.m_strIP : QString()); }
  void SelectCanvasDevice(CSDevice*, bool) override {}

  const QStringList& SwitcherNameList() const override { return names; }
  bool LoadSwitcherList() override {
    calls << QStringLiteral("list");
    return !names.isEmpty();
  }
  bool ConfirmSaveSwitcher() override { return confirm; }
  bool LoadSwitcherFile(const QString& name) override {
    calls << "load " + name;
    host.switchers.resize(2);
    host.switchers.push_back(MakeConfiguration());
    return true;
  }
  bool ReadSwitcherFile(const QString& name, SwitcherFileRead& read) override {
    calls << "read " + name;
    read.file = name;
    return true;
  }
  void TakeSwitcherFile(const SwitcherFileRead& read) override {
    calls << "take " + read.file;
    if (canvas == &Config())
      canvas = nullptr;  // the window's canvas lets a deleted device go
    host.switchers.resize(2);
    host.switchers.push_back(MakeConfiguration());
  }
  std::unique_ptr<VideoWallInfo> AddVideoWall(int first) override {
    calls << QStringLiteral("wall at %1").arg(first);
    if (!giveWall)
      return nullptr;
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_strName = "Lobby wall";
    wall->m_nColumns = 2;
    wall->m_nRows = 1;
    wall->m_nFirstOutput = first;
    return wall;
  }
  bool giveWall = false;  // the dialog's OK with a 2 x 1 wall, else its Cancel
  CIPSwitcher& IPSwitcher() override { return model; }
  int TransmitterCount() const override { return host.engine.TransmitterCount; }
  int ReceiverCount() const override { return host.engine.ReceiverCount; }
  IPTransmitterInfo* TransmitterAt(int i) const override {
    return i >= 0 && i < TransmitterCount() ? &host.engine.Transmitters[static_cast<size_t>(i)] : nullptr;
  }
  IPReceiverInfo* ReceiverAt(int i) const override {
    return i >= 0 && i < ReceiverCount() ? &host.engine.Receivers[static_cast<size_t>(i)] : nullptr;
  }
  int SelectedTransmitterIndex() const override { return SelectedTransmitter() ? host.engine.SelectedTx : -1; }
  int SelectedReceiverIndex() const override { return SelectedReceiver() ? host.engine.SelectedRx : -1; }
  IODeviceInfo* SelectedPort() const override { return port; }
  void SelectSwitcherInput(IODeviceInfo* p, bool) override {
    calls << QStringLiteral("input port");
    port = p;
  }
  void SelectSwitcherOutput(IODeviceInfo* p, bool) override {
    calls << QStringLiteral("output port");
    port = p;
  }
  void ClearSelections() override {
    calls << QStringLiteral("clear");
    port = nullptr;
    host.engine.SelectedTx = host.engine.SelectedRx = -1;
  }
  bool IsCommandBuilt(int id) const override { return built.contains(id); }
  void RunCommand(int id) override { calls << QStringLiteral("command %1").arg(id); }
  void TakeTypedField() override { ++typedTaken; }

  WatchingLink link;
  UnitOwner owner{&link};
  mutable FakeIPSwitcherHost host;
  CIPSwitcher model{&host};
  QStringList names;
  QList<int> built;
  bool confirm = true;
  int typedTaken = 0;
  CSDevice* canvas = nullptr;
  CSDevice* selected = nullptr;
  IODeviceInfo* port = nullptr;
  QStringList calls;
};

struct ControllerViewTest : ::testing::Test {
  void SetUp() override {
    view.resize(320, 400);
    view.EnsureCreated();
    view.SetMainFrame(&frame);
    view.show();
    frame.calls.clear();
  }
  CDragDropTreeCtrl* Tree() const { return view.Tree(); }
  // Runs the turns of the loop a configuration choice takes, each posting the next.
  static void TurnLoop() {
    for (int i = 0; i < 8; ++i)
      QCoreApplication::processEvents();
  }
  static QTreeWidgetItem* Item(TreeItemHandle h) { return static_cast<QTreeWidgetItem*>(h); }
  CSDevice& Sw() const { return frame.Config(); }
  QTreeWidgetItem* Input(int i) const { return Item(Sw().m_Inputs[static_cast<size_t>(i)]->m_hItem); }
  QTreeWidgetItem* Output(int i) const { return Item(Sw().m_Outputs[static_cast<size_t>(i)]->m_hItem); }
  QTreeWidgetItem* Root() const { return Tree()->topLevelItem(0); }
  void Click(QTreeWidgetItem* item) {
    Tree()->m_hLastSelected = item;
    view.OnTreeSelect();
  }
  // A found unit dragged from the Devices pane over `target` (null: outside the tree).
  void DragIn(QTreeWidgetItem* target, short position = INSERT_ONTO_UPPER) {
    Tree()->m_hHoverItem = target;
    Tree()->m_nInsertPosition = position;
    view.OnForeignDragOver();
  }
  // An item of this tree dragged over `target`.
  void DragInside(QTreeWidgetItem* dragged, QTreeWidgetItem* target, short position) {
    Tree()->setCurrentItem(dragged);
    Tree()->m_hHoverItem = target;
    Tree()->m_nInsertPosition = position;
    view.OnTreeDragOver();
  }
  std::vector<IODeviceInfo*> Inputs() const {
    std::vector<IODeviceInfo*> out;
    for (auto& e : Sw().m_Inputs)
      out.push_back(e.get());
    return out;
  }

  FakeFrame frame;
  CControllerView view;
};

TEST_F(ControllerViewTest, TheTreeShowsTheConfigurationByKind) {
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Root()->text(0), "IP Matrix System Configuration");
  EXPECT_EQ(Tree()->GetItemImage(Root()), V::kKindRoot);
  EXPECT_EQ(Tree()->GetItemImage(Item(Sw().m_hItem)), V::kKindSwitcher);
  EXPECT_EQ(Tree()->GetItemImage(Input(3)), V::kKindInput);
  EXPECT_EQ(Tree()->GetItemImage(Output(1)), V::kKindOutput);
  EXPECT_EQ(Tree()->GetItemImage(Item(Sw().m_VideoWalls[0]->m_hItem)), V::kKindWall);
  EXPECT_EQ(Output(0)->parent(), Item(Sw().m_VideoWalls[0]->m_hItem));

  // Two entries: no configuration, nothing shown, no edit, click or drop does anything.
  frame.host.switchers.resize(2);
  view.RefreshTree(false);
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
  view.AddSwitcherInput(-1);
  view.AddSwitcherOutput(-1);
  view.AddVideoWall();
  view.DeleteSelectedItem();
  view.AddAfterSelection();
  view.OnTreeSelect();
  view.OnTreeDrop();
  EXPECT_TRUE(frame.calls.isEmpty()) << frame.calls.join(", ").toStdString();
}

TEST_F(ControllerViewTest, DropTableAllowsEachSourceOnlyOntoItsSide) {
  struct Source {
    const char* name;
    std::function<void()> choose;  // selects the source in the main window
    bool inside;                   // dragged inside this tree (an input)
  };
  CSDevice encoder(nullptr), decoder(nullptr);
  encoder.m_nKind = V::kEncoderKind;
  decoder.m_nKind = V::kDecoderKind;
  auto& e = frame.host.engine;
  const auto none = [&] {
    e.SelectedTx = e.SelectedRx = -1;
    frame.selected = nullptr;
  };
  const std::vector<Source> sources = {
      {"transmitter", [&] { none(); e.SelectedTx = 1; }, false},
      {"receiver", [&] { none(); e.SelectedRx = 2; }, false},
      {"encoder", [&] { none(); frame.selected = &encoder; }, false},
      {"decoder", [&] { none(); frame.selected = &decoder; }, false},
      {"in-tree input", none, true},
  };
  // Targets: root, switcher, Inputs, Outputs, input, output, wall.
  const std::vector<QTreeWidgetItem*> targets = {Root(),   Item(Sw().m_hItem), Item(Sw().m_hInputsItem),
                                                 Item(Sw().m_hOutputsItem), Input(1), Output(2),
                                                 Item(Sw().m_VideoWalls[0]->m_hItem)};
  const std::map<std::string, std::vector<bool>> allowed = {
      {"transmitter", {false, false, true, false, true, false, false}},
      {"encoder", {false, false, true, false, true, false, false}},
      {"receiver", {false, false, false, true, false, true, false}},
      {"decoder", {false, false, false, true, false, true, false}},
      {"in-tree input", {false, false, false, false, true, false, false}},
  };
  for (const Source& s : sources) {
    for (size_t t = 0; t < targets.size(); ++t) {
      SCOPED_TRACE(std::string(s.name) + " over target " + std::to_string(t));
      s.choose();
      if (s.inside)
        DragInside(Input(3), targets[t], INSERT_ONTO_UPPER);
      else
        DragIn(targets[t], INSERT_BEFORE);
      const bool ok = allowed.at(s.name)[t];
      EXPECT_EQ(Tree()->m_hHoverItem, ok ? targets[t] : nullptr);
      EXPECT_EQ(Tree()->GetDropHighlightItem(), ok ? targets[t] : nullptr);
      EXPECT_EQ(view.IsDragFromDevices(), !s.inside);
      if (ok && s.inside) {  // the upper half is "before", with the insert mark
        EXPECT_EQ(Tree()->m_nInsertPosition, INSERT_BEFORE);
        EXPECT_EQ(Tree()->GetInsertMarkItem(), targets[t]);
      } else if (ok) {  // onto only: the whole row, no insert mark
        EXPECT_EQ(Tree()->m_nInsertPosition, INSERT_ONTO_UPPER);
        EXPECT_EQ(Tree()->GetInsertMarkItem(), nullptr);
      }
    }
  }
  // An in-tree output over the root is refused like any pair of different kinds.
  DragInside(Output(3), Root(), INSERT_ONTO_LOWER);
  EXPECT_EQ(Tree()->m_hHoverItem, nullptr);
  // With nothing selected in the main window the mark is left as it was.
  e.SelectedTx = 1;
  DragIn(Input(0));
  none();
  DragIn(Input(2));
  EXPECT_EQ(Tree()->GetDropHighlightItem(), Input(0));
  // Leaving the tree takes the mark away.
  DragIn(nullptr);
  EXPECT_EQ(Tree()->GetDropHighlightItem(), nullptr);
}

TEST_F(ControllerViewTest, InTreeDropsMoveAfterFromTheLowerHalfAndBeforeFromTheUpper) {
  const std::vector<IODeviceInfo*> before = Inputs();
  DragInside(Input(0), Input(2), INSERT_ONTO_LOWER);
  EXPECT_EQ(Tree()->m_nInsertPosition, INSERT_AFTER);
  view.OnTreeDrop();
  EXPECT_EQ(Inputs(), (std::vector<IODeviceInfo*>{before[1], before[2], before[0], before[3]}));

  DragInside(Input(3), Input(0), INSERT_ONTO_UPPER);
  view.OnTreeDrop();
  EXPECT_EQ(Inputs(), (std::vector<IODeviceInfo*>{before[3], before[1], before[2], before[0]}));
  EXPECT_TRUE(frame.calls.contains("input port"));  // the selection is shown again
  // An input over an output moves nothing.
  DragInside(Input(0), Output(3), INSERT_ONTO_LOWER);
  view.OnTreeDrop();
  EXPECT_EQ(Inputs(), (std::vector<IODeviceInfo*>{before[3], before[1], before[2], before[0]}));
}

TEST_F(ControllerViewTest, FoundUnitsDroppedFillASlotOrAppend) {
  auto& e = frame.host.engine;
  e.SelectedTx = 1;
  DragIn(Input(2));
  view.OnTreeDrop();
  ASSERT_EQ(Sw().m_Inputs.size(), 4u);
  EXPECT_EQ(Sw().m_Inputs[2]->m_strMAC, "00:1C:91:00:00:21");
  EXPECT_EQ(Sw().m_Inputs[2]->m_nIndex, 1);
  EXPECT_TRUE(frame.calls.contains("tx 127.000.000.021"));
  EXPECT_EQ(Tree()->GetDropHighlightItem(), nullptr);  // the drop ended the mark

  e.SelectedTx = 3;
  DragIn(Item(Sw().m_hInputsItem));
  view.OnTreeDrop();
  ASSERT_EQ(Sw().m_Inputs.size(), 5u);
  EXPECT_EQ(Sw().m_Inputs[4]->m_strMAC, "00:1C:91:00:00:23");
  EXPECT_EQ(Input(4)->parent(), Item(Sw().m_hInputsItem));  // the tree was rebuilt

  // A receiver over Inputs: no mark, nothing dropped.
  e.SelectedTx = -1;
  e.SelectedRx = 0;
  DragIn(Item(Sw().m_hInputsItem));
  EXPECT_EQ(Tree()->GetDropHighlightItem(), nullptr);
  view.OnTreeDrop();
  EXPECT_EQ(Sw().m_Inputs.size(), 5u);
  // The same receiver onto an output binds it.
  DragIn(Output(3));
  view.OnTreeDrop();
  EXPECT_EQ(Sw().m_Outputs[3]->m_strMAC, "00:1C:91:00:00:30");
}

TEST_F(ControllerViewTest, DeletingAWallSendsItsDisableCommandsBeforeItLeavesTheTree) {
  // A linked switcher whose two wall outputs are bound to NV540 decoders.
  frame.host.AddUnit(true, 4, 1);
  frame.host.AddUnit(true, 5, 2);
  for (int o = 0; o < 2; ++o) {
    Sw().m_Outputs[static_cast<size_t>(o)]->m_nIndex = o;
    Sw().m_Outputs[static_cast<size_t>(o)]->m_nState = 1;
  }
  Sw().m_bLinked = 1;
  view.RefreshTree(false);
  QList<bool> wallShown;  // at each command text
  frame.link.onSend = [&] {
    wallShown << (Tree()->findItems(QStringLiteral("VW"), Qt::MatchStartsWith | Qt::MatchRecursive).size() == 1);
  };

  Tree()->setCurrentItem(Item(Sw().m_VideoWalls[0]->m_hItem));
  view.DeleteSelectedItem();
  frame.link.onSend = nullptr;
  EXPECT_TRUE(frame.link.Sent().contains("text SPO01VWD\r\n")) << frame.link.Sent().join("|").toStdString();
  ASSERT_FALSE(wallShown.isEmpty());
  EXPECT_FALSE(wallShown.contains(false));
  EXPECT_TRUE(Sw().m_VideoWalls.empty());
  EXPECT_TRUE(Tree()->findItems(QStringLiteral("VW"), Qt::MatchStartsWith | Qt::MatchRecursive).isEmpty());
  EXPECT_TRUE(frame.calls.contains("clear"));

  // The switcher and its groups are never deleted; an input is.
  for (TreeItemHandle h : {Sw().m_hItem, Sw().m_hInputsItem, Sw().m_hOutputsItem}) {
    Tree()->setCurrentItem(Item(h));
    view.DeleteSelectedItem();
  }
  EXPECT_EQ(Sw().m_Inputs.size(), 4u);
  Tree()->setCurrentItem(Input(0));
  view.DeleteSelectedItem();
  EXPECT_EQ(Sw().m_Inputs.size(), 3u);
}

TEST_F(ControllerViewTest, TheAddressToggleKeepsTheFirstVisibleAndTheSelectedItem) {
  view.resize(320, 90);  // a few rows: the tree scrolls
  Click(Output(3));
  const IODeviceInfo* top = Sw().m_Inputs[2].get();
  Tree()->scrollToItem(Input(2), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(Tree()->itemAt(0, 0), Input(2));
  const QString plain = Input(2)->text(0);

  view.OnToolbarCommand(V::ID_SHOW_ADDRESSES);
  EXPECT_EQ(view.ShowAddresses(), 1);
  EXPECT_EQ(Tree()->itemAt(0, 0), Item(top->m_hItem));
  EXPECT_NE(Input(2)->text(0), plain);
  EXPECT_TRUE(Input(2)->text(0).contains(" / ")) << Input(2)->text(0).toStdString();
  EXPECT_EQ(Tree()->currentItem(), Output(3));
  EXPECT_TRUE(Tree()->GetItemBold(Output(3)));
  EXPECT_TRUE(view.ToolAction(2)->isChecked());

  view.OnToolbarCommand(V::ID_SHOW_ADDRESSES);
  EXPECT_EQ(Input(2)->text(0), plain);
  EXPECT_EQ(Tree()->itemAt(0, 0), Input(2));
  EXPECT_FALSE(view.ToolAction(2)->isChecked());
}

TEST_F(ControllerViewTest, ClicksSelectByKindAndTheRebuildSelectsAgain) {
  Click(Item(Sw().m_hItem));
  EXPECT_EQ(frame.calls, QStringList{"canvas config forced"});
  frame.canvas = nullptr;
  frame.calls.clear();
  Click(Item(Sw().m_hOutputsItem));
  EXPECT_EQ(Sw().m_nTreeSelectCode, 2);
  EXPECT_EQ(frame.calls, QStringList{"canvas config"});
  frame.calls.clear();
  // The configuration is an NV540 one: its entries open the NV540 unit with their MAC, never
  // the transmitter or receiver record at the entry's index.
  CSDevice& encoder = frame.host.AddUnit(false, 7);
  encoder.m_Dev.m_strMAC = "00:1C:91:00:00:07";
  CSDevice& decoder = frame.host.AddUnit(true, 6);
  decoder.m_Dev.m_strMAC = "00:1C:91:00:00:06";
  Sw().m_Inputs[1]->m_strMAC = "00:1c:91:0:0:7";
  Sw().m_Inputs[1]->m_nIndex = 2;  // a transmitter record's position too
  Sw().m_Outputs[1]->m_strMAC = "00:1C:91:00:00:06";
  Sw().m_Outputs[1]->m_nIndex = 1;  // no decoder there: the MAC finds it
  Sw().m_Inputs[0]->m_strMAC = "00:1C:91:00:00:20";  // transmitter record 0's MAC, no encoder's
  Sw().m_Inputs[0]->m_nIndex = 0;
  Click(Input(1));
  Click(Output(1));
  Click(Input(0));
  Sw().m_Outputs[3]->m_nIndex = 9;  // past the records: the port itself
  Click(Output(3));
  EXPECT_EQ(frame.calls,
            (QStringList{"device 127.000.000.007", "device 127.000.000.006", "input port", "output port"}));
  EXPECT_EQ(Sw().m_nTreeSelectCode, 0x2003);
  EXPECT_EQ(Tree()->m_Selection, std::list<QTreeWidgetItem*>{Output(3)});

  view.RefreshTree(false);
  EXPECT_EQ(Tree()->currentItem(), Output(3));
  EXPECT_TRUE(Tree()->IsSelected(Output(3)));
  // The root has no data: it only becomes current.
  frame.calls.clear();
  Click(Root());
  EXPECT_TRUE(frame.calls.isEmpty());
  EXPECT_EQ(Tree()->currentItem(), Root());
}

TEST_F(ControllerViewTest, CombosChoiceLoadsOrKeepsAndNotSelectedDoesNothing) {
  frame.names = {"Lobby", "(4K) Hall"};
  view.RefreshSwitcherList();
  ASSERT_EQ(view.Combo()->count(), 3);
  EXPECT_EQ(view.Combo()->currentText(), "Not Selected");
  frame.calls.clear();
  view.OnToolbarCommand(V::ID_CHOOSE_CONFIGURATION);  // "Not Selected"
  EXPECT_TRUE(frame.calls.isEmpty());

  view.Combo()->setCurrentIndex(1);
  emit view.Combo()->activated(1);  // the user's choice
  // The file is read and taken in by the command; its panel and its tree follow in turns.
  EXPECT_EQ(frame.calls, (QStringList{"read (4K) Hall", "take (4K) Hall", "canvas config forced"}));
  EXPECT_EQ(view.SwitcherName(), "(4K) Hall");
  EXPECT_TRUE(view.ChoiceUnderway());
  TurnLoop();
  EXPECT_FALSE(view.ChoiceUnderway());
  EXPECT_EQ(Item(Sw().m_hItem)->treeWidget(), Tree());  // the new configuration is shown

  frame.confirm = false;
  frame.calls.clear();
  view.Combo()->setCurrentIndex(0);
  view.OnToolbarCommand(V::ID_CHOOSE_CONFIGURATION);
  EXPECT_TRUE(frame.calls.isEmpty());
  EXPECT_EQ(view.Combo()->currentText(), "(4K) Hall");
  EXPECT_EQ(view.SwitcherName(), "(4K) Hall");

  // The list refresh loads the kept configuration again and chooses it.
  frame.calls.clear();
  view.RefreshSwitcherList();
  EXPECT_EQ(frame.calls, (QStringList{"list", "load (4K) Hall"}));
  EXPECT_EQ(view.Combo()->currentText(), "(4K) Hall");
}

// A tree rebuild puts the names in the combo again only when the list changed, and the combo
// shows what a refill would: the chosen configuration, else "Not Selected".
TEST_F(ControllerViewTest, ARebuildRefillsTheComboOnlyWhenTheListChanged) {
  frame.names = {"Lobby", "(4K) Hall"};
  view.RefreshSwitcherList();
  int inserted = 0;
  QObject::connect(view.Combo()->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  view.Combo()->setCurrentIndex(0);  // looked at, not chosen
  view.RefreshTree(false);
  EXPECT_EQ(inserted, 0) << "an unchanged list is not put in again";
  EXPECT_EQ(view.Combo()->currentText(), "Not Selected");

  view.Combo()->setCurrentIndex(1);
  emit view.Combo()->activated(1);
  TurnLoop();
  ASSERT_EQ(view.SwitcherName(), "(4K) Hall");
  view.Combo()->setCurrentIndex(0);
  view.RefreshTree(false);
  EXPECT_EQ(view.Combo()->currentText(), "(4K) Hall");
  EXPECT_EQ(inserted, 0);

  frame.names.append("Annex");
  view.RefreshTree(false);
  EXPECT_GT(inserted, 0) << "a changed list is";
  ASSERT_EQ(view.Combo()->count(), 4);
  EXPECT_EQ(view.Combo()->itemText(2), "Annex");
  EXPECT_EQ(view.Combo()->currentText(), "(4K) Hall");
}

// A second choice before the turns of the first are done: each is taken in by its command,
// and only the last is put in the tree.
TEST_F(ControllerViewTest, ALaterChoiceDropsWhatIsLeftOfTheFirst) {
  frame.names = {"Lobby", "(4K) Hall"};
  view.RefreshSwitcherList();
  auto choose = [&](const char* name) {
    const int row = view.Combo()->findText(QString::fromLatin1(name));
    view.Combo()->setCurrentIndex(row);
    emit view.Combo()->activated(row);
  };
  frame.calls.clear();
  choose("Lobby");
  choose("(4K) Hall");
  EXPECT_EQ(frame.calls, (QStringList{"read Lobby", "take Lobby", "canvas config forced", "read (4K) Hall",
                                      "take (4K) Hall", "canvas config forced"}));
  TurnLoop();
  EXPECT_EQ(frame.calls.size(), 6) << "the first choice's turns ran";
  EXPECT_EQ(view.SwitcherName(), "(4K) Hall");
  EXPECT_EQ(view.Combo()->currentText(), "(4K) Hall");
  EXPECT_EQ(Item(Sw().m_hItem)->treeWidget(), Tree());
  EXPECT_EQ(Tree()->topLevelItemCount(), 1);  // one tree, of the configuration chosen last
}

TEST_F(ControllerViewTest, ButtonsOfUnbuiltWindowCommandsStandDisabledAndBuiltOnesRunThem) {
  const std::vector<std::pair<int, int>> rows = {{1, 249}, {3, 551}, {4, 571}, {5, 582}, {6, 592}};
  view.UpdateToolbar();
  for (auto [control, command] : rows)
    EXPECT_FALSE(view.ToolAction(control)->isEnabled()) << control;
  EXPECT_TRUE(view.ToolAction(7)->isEnabled());
  frame.built = {249, 551, 571, 582, 592};
  view.UpdateToolbar();
  for (auto [control, command] : rows) {
    SCOPED_TRACE(control);
    ASSERT_TRUE(view.ToolAction(control)->isEnabled());
    frame.calls.clear();
    view.ToolAction(control)->trigger();
    EXPECT_EQ(frame.calls, QStringList{QStringLiteral("command %1").arg(command)});
  }
  // The link mark: a configuration that is not linked yet can be linked.
  view.UpdateToolbar();
  EXPECT_TRUE(view.ToolAction(1)->isChecked());
  Sw().m_bLinked = 1;
  view.UpdateToolbar();
  EXPECT_FALSE(view.ToolAction(1)->isChecked());
}

TEST_F(ControllerViewTest, AddingAfterTheSelectionAndAskingForAWall) {
  view.AddAfterSelection();  // nothing selected
  Tree()->setCurrentItem(Item(Sw().m_hItem));
  view.AddAfterSelection();
  EXPECT_EQ(Sw().m_Inputs.size(), 4u);
  EXPECT_EQ(Sw().m_Outputs.size(), 4u);
  Tree()->setCurrentItem(Item(Sw().m_hOutputsItem));
  view.AddAfterSelection();
  EXPECT_EQ(Sw().m_Outputs.size(), 5u);
  IODeviceInfo* third = Sw().m_Inputs[2].get();
  Tree()->setCurrentItem(Input(2));
  view.AddAfterSelection();
  ASSERT_EQ(Sw().m_Inputs.size(), 5u);
  EXPECT_EQ(Sw().m_Inputs[3].get(), third);  // the new input took its place

  // The wall's dialog proposes the output after the selected one, at least 1: on an input,
  // on a group item or with nothing selected it proposes output 1.
  FakePrompts prompts;
  Tree()->setCurrentItem(Output(3));
  view.AddVideoWall();
  Tree()->setCurrentItem(Input(0));
  view.AddVideoWall();
  Tree()->setCurrentItem(Item(Sw().m_hOutputsItem));
  view.AddVideoWall();
  Tree()->ClearSelection();
  Tree()->setCurrentItem(nullptr);
  view.AddVideoWall();
  EXPECT_EQ(frame.calls, (QStringList{"wall at 4", "wall at 1", "wall at 1", "wall at 1"}));
  EXPECT_TRUE(prompts.boxes.empty());

  // A configuration without outputs gets its wall as well, from output 1: inserting the wall
  // makes the outputs it covers.
  frame.calls.clear();
  while (!Sw().m_Outputs.empty())
    ASSERT_TRUE(frame.model.RemoveIPOutput(Sw(), 0));
  const size_t walls = Sw().m_VideoWalls.size();
  frame.giveWall = true;
  view.AddVideoWall();
  EXPECT_EQ(frame.calls, QStringList{"wall at 1"});
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(Sw().m_VideoWalls.size(), walls + 1);
  EXPECT_EQ(Sw().m_Outputs.size(), 2u) << "the wall's outputs were made";
}

TEST_F(ControllerViewTest, AnExpansionByTheButtonIsKeptInTheSwitcher) {
  QTreeWidgetItem* inputs = Item(Sw().m_hInputsItem);
  inputs->setExpanded(false);  // not by the button: not kept
  EXPECT_EQ(Sw().m_bInputsExpanded, 1);
  inputs->setExpanded(true);
  Tree()->m_hExpandItem = inputs;
  inputs->setExpanded(false);
  EXPECT_EQ(Sw().m_bInputsExpanded, 0);
  EXPECT_EQ(Tree()->m_hExpandItem, nullptr);
  view.RefreshTree(true);
  EXPECT_FALSE(Item(Sw().m_hInputsItem)->isExpanded());
  EXPECT_TRUE(Item(Sw().m_hOutputsItem)->isExpanded());
}

TEST_F(ControllerViewTest, AKeptPositionRefreshAfterTheConfigurationWentReadsNothingFreed) {
  view.resize(320, 90);
  Tree()->scrollToItem(Input(3), QAbstractItemView::PositionAtTop);
  Click(Input(3));
  // Replaced behind the view's back: the tree's items point at freed records (ASan watches).
  frame.host.switchers[2] = frame.MakeConfiguration();
  view.RefreshTree(true);
  EXPECT_EQ(Tree()->topLevelItemCount(), 1);
  frame.host.switchers.resize(2);
  Tree()->scrollToItem(Tree()->topLevelItem(0));
  view.RefreshTree(true);
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(ControllerViewTest, FindItemByTextSearchesDepthFirstFromTheItem) {
  EXPECT_EQ(view.FindItemByText(Root(), Input(2)->text(0)), Input(2));
  EXPECT_EQ(view.FindItemByText(Input(1), Input(3)->text(0)), Input(3));
  // Back up from the inputs to the Outputs group's subtree, but never above the starting level.
  EXPECT_EQ(view.FindItemByText(Item(Sw().m_hInputsItem), Output(3)->text(0)), Output(3));
  EXPECT_EQ(view.FindItemByText(Input(1), "Outputs"), nullptr);
  EXPECT_EQ(view.FindItemByText(Input(2), Input(0)->text(0)), nullptr);
  EXPECT_EQ(view.BuildUndoRecord(14), nullptr);  // no panel project
  EXPECT_EQ(view.GetItemScreenPoint("Inputs", 1), QPoint(0, 0));
}

}  // namespace
