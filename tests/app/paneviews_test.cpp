/*
 * Tests the docked panes from the inside out: first a bare pane view with its toolbar and combo,
 * then the state tree and the Properties view alone, and last the panes inside a whole test
 * window. The window tests write unit records straight into the command engine's tables, ask for a
 * refresh and read the trees back. A queued rebuild runs on later passes of the event loop, so
 * those tests wait with qWaitFor before they look. Tree items hold the addresses of the records
 * and elements they stand for, which ties each item to a table slot or to an object that must
 * outlive it.
 */
#include "common/steppedturnclock.h"
#include "app/ipsystem/controllerview.h"
#include "app/frameseams.h"  // the window harness's default network argument
#include "app/panes/libdeviceview.h"
#include "app/overip/overipring.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "network/ipcommandengine.h"
#include "app/overip/overipview.h"
#include "app/panes/paneart.h"
#include "app/panes/paneview.h"
#include "app/panes/propertiesview.h"
#include "app/panes/sprojectview.h"
#include "app/log/statusview.h"
#include "app/overip/statetreectrl.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/elementbody.h"
#include "pagemodel/elementkinds.h"
#include "platform/turnbudget.h"
#include "app/devices/devicelinks.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QSet>
#include <QWidgetAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

namespace {

// --- the pane view base

QStringList ComboItems(const CPaneView& view) {
  QStringList items;
  for (int i = 0; i < view.Combo()->count(); ++i)
    items << view.Combo()->itemText(i);
  return items;
}

// FillCombo replaces the items and selects by index. An index outside the list adds a "Not
// Selected" entry and selects that: with three items, 3 and -1 both give four items with the last
// one current. One view serves all the cases in turn, so the -1 case also shows that a refill
// drops the extra entry of the fill before it, as the combo holds four items again and not five.
TEST(PaneView, FillComboSelectsOrAddsNotSelected) {
  const QStringList three = {"A", "B", "C"};
  struct {
    int select;
    QStringList shown;
    int current;
  } cases[] = {
      {1, {"A", "B", "C"}, 1},
      {3, {"A", "B", "C", "Not Selected"}, 3},
      {-1, {"A", "B", "C", "Not Selected"}, 3},
  };
  // Both of these toolbars come with a combo. Toolbar 362, tried after the loop, has none, and
  // there FillCombo returns false and creates nothing.
  for (int toolbar : {364, 368}) {
    CPaneView view(toolbar);
    view.EnsureCreated();
    ASSERT_TRUE(view.Combo());
    EXPECT_TRUE(view.Combo()->property("manualUpdate").toBool());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.select);
      ASSERT_TRUE(view.FillCombo(&three, c.select));
      EXPECT_EQ(ComboItems(view), c.shown);
      // Starts at a value that is neither an item index nor the -1 of an empty answer, so a
      // GetComboText that left it unwritten would show.
      int index = -2;
      EXPECT_EQ(view.GetComboText(index), c.shown[c.current]);
      EXPECT_EQ(index, c.current);
    }
    // A null list is refused by the return value, even though the view does have a combo.
    EXPECT_FALSE(view.FillCombo(nullptr, 0));
  }
  CPaneView other(362);
  other.EnsureCreated();
  EXPECT_FALSE(other.FillCombo(&three, 1));
  EXPECT_EQ(other.Combo(), nullptr);
}

// The combo starts at 1, "Hall". "lobby" is the telling case: a match that ignored case would move
// the selection to 0. A text that is not found leaves the selection where it was.
TEST(PaneView, SelectComboTextNeedsTheExactText) {
  CPaneView view(364);
  view.EnsureCreated();
  const QStringList items = {"Lobby", "Hall"};
  view.FillCombo(&items, 1);
  for (const char* text : {"Nowhere", "lobby", "HALL"}) {
    view.SelectComboText(QString::fromLatin1(text));
    EXPECT_EQ(view.Combo()->currentIndex(), 1) << text;
  }
  view.SelectComboText("Lobby");
  EXPECT_EQ(view.Combo()->currentIndex(), 0);

  // This toolbar's combo takes free text, so a text that is in no list becomes the combo's text
  // instead of being ignored.
  CPaneView editable(355);
  editable.EnsureCreated();
  editable.SelectComboText("Zone 4");
  int index = 0;
  EXPECT_EQ(editable.GetComboText(index), "Zone 4");
}

TEST(PaneView, ContentSitsUnderTheToolbar) {
  CPaneView bare(0);
  bare.EnsureCreated();
  bare.resize(200, 150);
  bare.show();
  // Set to 0 so that the -1 written by GetComboText shows. A view without a toolbar answers with
  // an empty text and -1, and so does the Properties view below, whose toolbar has no combo.
  int index = 0;
  EXPECT_EQ(bare.GetComboText(index), "");
  EXPECT_EQ(index, -1);
  EXPECT_EQ(bare.ToolBar(), nullptr);
  EXPECT_EQ(bare.ContentWindow()->geometry(), QRect(0, 0, 200, 150));

  CPropertiesView view;
  view.EnsureCreated();
  view.resize(240, 300);
  view.show();
  // The height is read from the toolbar, as it depends on the widget style; the test fixes just
  // its lower bound. The content must begin at that height and take the rest, 300 - h, so that the
  // two neither overlap nor leave a gap.
  const int h = view.ToolBar()->height();
  EXPECT_GE(h, CPaneView::kButtonSize);
  EXPECT_EQ(view.ToolBar()->geometry(), QRect(0, 0, 240, h));
  EXPECT_EQ(view.ContentWindow()->geometry(), QRect(0, h, 240, 300 - h));
  EXPECT_EQ(view.ToolBar()->widgetForAction(view.ToolBarControl(0))->size(), QSize(23, 23));
  EXPECT_EQ(view.GetComboText(index), "");
  EXPECT_EQ(index, -1);
}

// --- the state tree

// A compound body that records the locks passed into its parts.
struct LockBody : IElementBody {
  // The vector belongs to the test. The body keeps a bare pointer to it, so the vector has to live
  // longer than the body and its clones.
  explicit LockBody(std::vector<int>* calls) : calls(calls) {}
  void SaveJson(Json::Value&, int, bool) override {}
  bool LoadJson(const Json::Value&, int, bool) override { return true; }
  // A clone records into the same vector, so locks passed to a copy are counted together with
  // those of the original.
  std::unique_ptr<IElementBody> Clone(CElement&) const override { return std::make_unique<LockBody>(calls); }
  void SetLocked(int lock) override { calls->push_back(lock); }
  std::vector<int>* calls;
};

// Holds one button element, whose body records locks, and a visible tree whose items can point at
// that element. Each test starts from an unlocked element and an empty tree.
class StateTreeTest : public ::testing::Test {
protected:
  StateTreeTest() {
    Json::Value source(Json::objectValue);
    source["name"] = "Btn1";
    source["type"] = "button";
    element.LoadJson(source, 0, true);
    element.SetBody(kKindButton, std::make_unique<LockBody>(&partLocks));
    tree.SetImageList(paneart::ItemImageList());
    tree.SetStateImageList(paneart::StateImageList());
    tree.m_bRootsSelectable = 1;  // so that a click that selects shows it
    tree.resize(300, 200);
    // The tree has to be shown and sized before the tests ask for item rectangles or send clicks,
    // because both go by the laid-out viewport.
    tree.show();
  }
  // Adds an item that points at the fixture's element and gives it the check state to test. The
  // state image bits are set before SetCheckState, so the item already has a state image when its
  // state is chosen.
  QTreeWidgetItem* ElementItem(int state, int image = 0) {
    QTreeWidgetItem* item = tree.InsertItem("Button", image);
    tree.SetItemObject(item, CStateTreeCtrl::ItemObject::Element, &element);
    tree.SetItemState(item, StateImageBits(1), TVIS_STATEIMAGEMASK);
    tree.SetCheckState(item, state);
    return item;
  }
  // Gives a point 4 pixels into the item's cell at mid height, which falls on the state image left
  // of the text. The item must be laid out and in view, or its rectangle is empty.
  QPoint OnStateImage(QTreeWidgetItem* item) {
    const QRect cell = tree.visualItemRect(item);
    return QPoint(cell.left() + 4, cell.center().y());
  }

  // The order of these members matters, as they are destroyed in reverse: the tree goes first,
  // since its items point at the element, then the element with its body, and last the vector that
  // the body writes to.
  std::vector<int> partLocks;
  CElement element{nullptr, nullptr, nullptr};
  CStateTreeCtrl tree;
};

TEST_F(StateTreeTest, ClickOnTheStateImageLocksByTheNextState) {
  // 0 -> 1 and 2 -> 1 unlock, 3 -> 1 too; 1 -> 2 locks.
  const struct {
    // The state is the one shown before the click and lock is what the element should hold after
    // it. State 1 moves on to 2 and locks, so lock is 1; the three others move to 1 and give 0.
    int state;
    int lock;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    tree.clear();
    partLocks.clear();
    // Starts the element at the opposite lock, so that each click has a change to make: for state
    // 1 it starts at 0 and must end at 1. The parts' list was cleared before this and must hold
    // one entry after the click, so this call, with both flags false, must not reach the parts.
    element.SetLocked(1 - c.lock, false, false);
    QTreeWidgetItem* item = ElementItem(c.state);
    EXPECT_EQ(tree.GetCheckState(item), c.state);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, OnStateImage(item));
    EXPECT_EQ(element.GetLock(), c.lock);
    EXPECT_EQ(partLocks, std::vector<int>{c.lock});  // its parts follow without Shift
    EXPECT_EQ(tree.GetCheckState(item), c.state) << "the item shows the lock when built again";
    // An empty selection says something here because the fixture makes root items selectable;
    // otherwise a click that fell through to the tree would leave no trace either.
    EXPECT_TRUE(tree.m_Selection.empty()) << "the click is used up";
  }
}

// State 1 locks on a click, as in the test above. With Shift held the element takes the lock but
// its body gets no call.
TEST_F(StateTreeTest, ShiftLocksTheElementAlone) {
  QTreeWidgetItem* item = ElementItem(1);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ShiftModifier, OnStateImage(item));
  EXPECT_EQ(element.GetLock(), 1);
  EXPECT_TRUE(partLocks.empty());
}

TEST_F(StateTreeTest, ItemsThatNeverChange) {
  // Image 1: used up, no lock, no selection.
  QTreeWidgetItem* imageOne = ElementItem(1, 1);
  // With image 0 the same click in state 1 would lock the element, so the lock staying at 0 is due
  // to the item's image.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, OnStateImage(imageOne));
  EXPECT_EQ(element.GetLock(), 0);
  EXPECT_TRUE(tree.m_Selection.empty());

  // A record item: used up, and the record is not read as an element.
  IPReceiverInfo record;
  record.Name = "Lobby";
  QTreeWidgetItem* recordItem = tree.InsertItem("Lobby", 0);
  tree.SetItemObject(recordItem, CStateTreeCtrl::ItemObject::Receiver, &record);
  tree.SetItemState(recordItem, StateImageBits(1), TVIS_STATEIMAGEMASK);
  // The item data is a bare pointer, and the kind stored beside it tells what it points to. Asking
  // a Receiver item for its element must give null, since reading the record as a CElement would
  // touch memory of another layout.
  EXPECT_EQ(tree.GetItemElement(recordItem), nullptr);
  // True means that the click has been dealt with, not that something changed. The caller then
  // keeps it from the tree's own selection.
  EXPECT_TRUE(tree.ToggleState(recordItem, CStateTreeCtrl::TVHT_ONITEMSTATEICON));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, OnStateImage(recordItem));
  EXPECT_TRUE(tree.m_Selection.empty());
  EXPECT_EQ(record.Name, "Lobby");

  // Off the state image the click is the tree's own: it selects.
  EXPECT_FALSE(tree.ToggleState(recordItem, CStateTreeCtrl::TVHT_ONITEMLABEL));
  EXPECT_FALSE(tree.ToggleState(nullptr, CStateTreeCtrl::TVHT_ONITEMSTATEICON));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemTextRect(recordItem).center());
  EXPECT_FALSE(tree.m_Selection.empty());
}

TEST_F(StateTreeTest, SpaceTogglesAndReachesTheKeyHandling) {
  QTreeWidgetItem* item = ElementItem(1);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  // Editing on any key makes the standard key handling visible: if the space reaches it, the
  // editable current item opens a line edit as a child of the tree. Without this trigger and the
  // item's editable flag nothing would tell whether the key was passed on.
  tree.setEditTriggers(QAbstractItemView::AnyKeyPressed);
  tree.setCurrentItem(item);
  // The tree's own selection is kept apart from Qt's current item, so both are set before the key
  // is sent.
  tree.SelectItemAdd(item);
  QTest::keyClick(&tree, Qt::Key_Space);
  EXPECT_EQ(element.GetLock(), 1);
  EXPECT_NE(tree.findChild<QLineEdit*>(), nullptr) << "the standard handling saw the space too: it edits";
}

TEST_F(StateTreeTest, CursorFollowsTheStateOverTheStateImage) {
  QTreeWidgetItem* off = ElementItem(0);
  QTreeWidgetItem* on = ElementItem(2);
  // State 0 gives the off cursor and state 2 the on cursor. OnSetCursor returns true when it chose
  // a cursor itself and false over the text.
  EXPECT_TRUE(tree.OnSetCursor(OnStateImage(off)));
  EXPECT_EQ(tree.viewport()->cursor().shape(), tree.m_OffCursor.shape());
  EXPECT_TRUE(tree.OnSetCursor(OnStateImage(on)));
  EXPECT_EQ(tree.viewport()->cursor().shape(), tree.m_OnCursor.shape());
  EXPECT_NE(tree.m_OnCursor.shape(), tree.m_OffCursor.shape());
  EXPECT_FALSE(tree.OnSetCursor(tree.GetItemTextRect(on).center()));
}

TEST_F(StateTreeTest, InsertItemWithStateKeepsTheStateBits) {
  QTreeWidgetItem* first = tree.InsertItem("first", 0);
  tree.InsertItem("last", 0);
  // The item goes in after "first", so it lands at index 1 and pushes "last" to 2.
  QTreeWidgetItem* item = tree.InsertItemWithState("middle", 2, 2, 3, nullptr, first);
  EXPECT_EQ(tree.indexOfTopLevelItem(item), 1);
  EXPECT_EQ(tree.GetCheckState(item), 3);
  // 0xC000 is 12 << 12, so the state image index is 12 when the check state is 3, which is 3 * 4.
  // Both readings must hold after a single insert.
  EXPECT_EQ(tree.GetItemState(item, TVIS_STATEIMAGEMASK), 0xC000u);
}

// --- the Properties view

struct CountingHost : CDialogProperties {
  // Counting in place of the real work lets a test see that a button's command arrived without a
  // device being there.
  void ReadDeviceSettings() override { ++reads; }
  void UpdateDeviceSettings() override { ++updates; }
  int reads = 0, updates = 0;
};

// In a toggle state, 1 enables the button and 2 checks it: 3 gives checked and enabled, 2 gives
// checked but disabled, 0 clears both. Index 0 is the read button and index 1 the update button.
TEST(PropertiesView, ToggleStatesDriveTheButtons) {
  CPropertiesView view;
  view.EnsureCreated();
  QAction* read = view.ToolBarControl(0);
  QAction* update = view.ToolBarControl(1);
  ASSERT_TRUE(read && update);
  EXPECT_EQ(read->toolTip(), "Read Device Settings");
  EXPECT_EQ(update->toolTip(), "Update Device Settings");
  EXPECT_FALSE(read->isEnabled() || update->isEnabled());

  view.SetToggleState(0, 3);
  EXPECT_TRUE(read->isChecked() && read->isEnabled());
  view.SetToggleState(1, 2);
  EXPECT_TRUE(update->isChecked());
  EXPECT_FALSE(update->isEnabled());
  // An index outside the two buttons must be ignored, and both buttons keep what the calls above
  // gave them.
  for (int index : {2, -1}) {
    view.SetToggleState(index, 1);
    EXPECT_TRUE(read->isChecked() && read->isEnabled() && update->isChecked() && !update->isEnabled());
  }
  // The same state again leaves the button alone.
  read->setEnabled(false);
  // The view remembers the last state it was given for each button and skips an equal one. The
  // button, disabled behind its back, therefore stays disabled although 3 would enable it.
  view.SetToggleState(0, 3);
  EXPECT_FALSE(read->isEnabled());

  CSDevice device;  // a kind without a panel of its own
  // Showing an object first resets both toggles to 0, so a button left enabled for the previous
  // object does not carry over to the next.
  view.ShowObject(CDialogProperties::PAGE_DEVICE, &device);
  EXPECT_FALSE(read->isChecked() || read->isEnabled() || update->isChecked() || update->isEnabled());
  EXPECT_EQ(view.Host().CurrentPage(), CDialogProperties::PAGE_DEVICE);
  view.ShowObject(CDialogProperties::PAGE_DEVICE, nullptr);
  EXPECT_EQ(view.Host().CurrentPage(), CDialogProperties::PAGE_NONE);
  update->setEnabled(true);
  view.SetToggleState(1, 0);  // already 0 since the reset
  EXPECT_TRUE(update->isEnabled());
}

TEST(PropertiesView, ButtonsReachTheHost) {
  auto host = std::make_unique<CountingHost>();
  // Taken before the move, as the view owns the host from then on. The pointer stays good as long
  // as the view lives.
  CountingHost* raw = host.get();
  CPropertiesView view(nullptr, std::move(host));
  view.EnsureCreated();
  EXPECT_EQ(raw->m_pOwnerView, &view);
  EXPECT_EQ(view.ContentWindow(), raw);
  // The actions start disabled, and QAction::trigger does nothing on a disabled action, so both
  // are enabled first.
  view.SetToggleState(0, 1);
  view.SetToggleState(1, 1);
  view.ToolBarControl(0)->trigger();
  view.ToolBarControl(1)->trigger();
  view.OnDeviceCommand(CPropertiesView::ID_UPDATE_DEVICE);
  // An id that is neither command must reach nothing. The counts then come to one read, from the
  // button, and two updates, one from the button and one from the direct command.
  view.OnDeviceCommand(370);
  EXPECT_EQ(raw->reads, 1);
  EXPECT_EQ(raw->updates, 2);
}

// --- the panes in the main window

TEST(OverIPPanes, ListTheRecordsAfterEachRegistration) {
  TempHome home;
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  for (int id : {CDockingPaneManager::ID_PANE_IP_RECEIVERS, CDockingPaneManager::ID_PANE_IP_TRANSMITTERS,
                 CDockingPaneManager::ID_PANE_PROPERTIES})
    frame.m_Panes.ShowPane(id, true);
  CStateTreeCtrl* rx = frame.OverIP().ReceiversView()->Tree();
  CStateTreeCtrl* tx = frame.OverIP().TransmittersView()->Tree();
  EXPECT_EQ(frame.m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_RECEIVERS)->Content(),
            frame.OverIP().ReceiversView());
  EXPECT_EQ(frame.m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_TRANSMITTERS)->Content(),
            frame.OverIP().TransmittersView());
  EXPECT_EQ(frame.m_Panes.FindPane(CDockingPaneManager::ID_PANE_PROPERTIES)->Content(),
            frame.Panes().m_pPropertiesView);
  // The root item is there even with no units registered, so the tests can read topLevelItem(0)
  // before the first refresh.
  ASSERT_EQ(rx->topLevelItemCount(), 1);
  EXPECT_EQ(rx->topLevelItem(0)->text(0), "Video Over IP RX");
  EXPECT_EQ(rx->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(tx->topLevelItem(0)->text(0), "Video Over IP TX");

  CIPCommandEngine& engine = frame.IPEngine();
  // The order tells the sort keys apart. Registered as lobby, Hall, Attic, with addresses ending
  // in 3, 2 and 4, the units must be listed as Hall, lobby, Attic. Sorting by name would put Attic
  // first.
  const char* rxUnits[][2] = {{"lobby", "127.0.0.3"}, {"Hall", "127.0.0.2"}, {"Attic", "127.0.0.4"}};
  for (const auto& unit : rxUnits) {
    engine.Receivers[engine.ReceiverCount].Name = unit[0];
    engine.Receivers[engine.ReceiverCount++].IPAddress = unit[1];
  }
  engine.Transmitters[0].Name = "Rack";
  engine.Transmitters[0].IPAddress = "127.0.0.5";
  engine.TransmitterCount = 1;
  // The slot has a name but lies beyond ReceiverCount, which is 3 by now, so a list that went by
  // the names instead of the count would show a fourth child.
  engine.Receivers[3].Name = "not in use";
  frame.OverIP().RefreshDevicesTree();  // what the engine calls after each registration
  EXPECT_EQ(rx->topLevelItem(0)->childCount(), 0) << "rebuilt once the event loop turns";
  // Asking again while a rebuild is still pending must not list the units twice; the counts below
  // stay at 3 and 1.
  frame.OverIP().RefreshDevicesTree();
  // A pane a pass of the loop.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rx->topLevelItem(0)->childCount() == 3 && tx->topLevelItem(0)->childCount() == 1; }, 10000));

  QTreeWidgetItem* rxRoot = rx->topLevelItem(0);
  ASSERT_EQ(rxRoot->childCount(), 3);
  EXPECT_TRUE(rxRoot->isExpanded());
  EXPECT_EQ(rxRoot->child(0)->text(0), "127.0.0.2 (Hall)");
  EXPECT_EQ(rxRoot->child(1)->text(0), "127.0.0.3 (lobby)");
  EXPECT_EQ(rxRoot->child(2)->text(0), "127.0.0.4 (Attic)");
  // The trees are sorted but the table here is not: slot 0 holds lobby, which is listed second.
  // Item and record point at each other, so a click can find the record and the record its item.
  EXPECT_EQ(rx->GetItemData(rxRoot->child(1)), reinterpret_cast<quintptr>(&engine.Receivers[0]));
  EXPECT_EQ(engine.Receivers[0].TreeItem, reinterpret_cast<intptr_t>(rxRoot->child(1)));
  EXPECT_EQ(rx->GetItemImage(rxRoot), 1);
  QTreeWidgetItem* txRoot = tx->topLevelItem(0);
  ASSERT_EQ(txRoot->childCount(), 1);
  EXPECT_EQ(txRoot->child(0)->text(0), "127.0.0.5 (Rack)");
  EXPECT_EQ(tx->GetItemObjectKind(txRoot->child(0)), CStateTreeCtrl::ItemObject::Transmitter);

  // The toolbar's buttons change nothing, and the panels' toggles reach Properties.
  for (QAction* action : frame.OverIP().ReceiversView()->ToolBar()->actions())
    action->trigger();
  EXPECT_EQ(rx->topLevelItem(0)->childCount(), 3);
  // Goes through the frame pointer that the property panels use, so it covers the way from a panel
  // back to the toolbar button. State 1 enables the button.
  frame.Panes().m_pPropertiesView->Host().m_pMainFrame->SetPropertiesToggle(0, 1);
  EXPECT_TRUE(frame.Panes().m_pPropertiesView->ToolBarControl(0)->isEnabled());
}

// While a scan's replies register units, the panes' rebuild lists a pane a pass of the loop, not
// both in one; a unit registered while it is under way is listed by the next rebuild.
TEST(OverIPPanes, RebuildWhileUnitsRegisterTakesAPaneAPassAndMissesNone) {
  TempHome home;
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  for (int id : {CDockingPaneManager::ID_PANE_IP_RECEIVERS, CDockingPaneManager::ID_PANE_IP_TRANSMITTERS})
    frame.m_Panes.ShowPane(id, true);
  CIPCommandEngine& engine = frame.IPEngine();
  const auto addReceiver = [&](const char* name, const char* address) {
    engine.Receivers[engine.ReceiverCount].Name = name;
    engine.Receivers[engine.ReceiverCount++].IPAddress = address;
  };
  addReceiver("Hall", "127.0.0.2");
  engine.Transmitters[0].Name = "Rack";
  engine.Transmitters[0].IPAddress = "127.0.0.5";
  engine.TransmitterCount = 1;
  CStateTreeCtrl* rx = frame.OverIP().ReceiversView()->Tree();
  CStateTreeCtrl* tx = frame.OverIP().TransmittersView()->Tree();
  // Once the receivers are listed, a pass of the loop marks itself, and a unit registers.
  bool asked = false;
  bool passed = false;
  // -1 means not listed yet, 0 listed in the same pass as the receivers, 1 listed after the marked
  // pass. The first insertion decides and later ones leave it alone.
  int txListedAfterPass = -1;
  // rowsInserted is emitted from within the rebuild, at a moment no wait from outside could hit.
  // The flag lets just the first row queue the timer; otherwise each further row would register
  // another unit.
  QObject::connect(rx->model(), &QAbstractItemModel::rowsInserted, rx, [&] {
    if (std::exchange(asked, true))
      return;
    // A zero timer runs once control is back in the event loop. If both panes were filled in one
    // go, the transmitters' rows would arrive before it and txListedAfterPass would be 0.
    QTimer::singleShot(0, rx, [&] {
      passed = true;
      addReceiver("Attic", "127.0.0.4");
      frame.OverIP().RefreshDevicesTree();  // what the engine calls after each registration
    });
  });
  QObject::connect(tx->model(), &QAbstractItemModel::rowsInserted, tx, [&] {
    if (txListedAfterPass < 0)
      txListedAfterPass = passed ? 1 : 0;
  });
  frame.OverIP().RefreshDevicesTree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tx->topLevelItem(0)->childCount() == 1; }, 5000));
  EXPECT_EQ(txListedAfterPass, 1) << "both panes listed in one pass";
  // Attic registers with the receivers already listed and the transmitters perhaps still to come.
  // Its refresh request must not be lost in the rebuild under way, so the receivers have to reach
  // two.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rx->topLevelItem(0)->childCount() == 2; }, 5000))
      << "the unit registered meanwhile";
}

// A scan's end sorts the tables anew; the panes list them on the turns after it, a pane a
// turn, each unit once with its own record, also while other work spends every turn's share.
TEST(OverIPPanes, ListTheSortedTablesOnTheTurnsAfterTheScansEnd) {
  TempHome home;
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  for (int id : {CDockingPaneManager::ID_PANE_IP_RECEIVERS, CDockingPaneManager::ID_PANE_IP_TRANSMITTERS})
    frame.m_Panes.ShowPane(id, true);
  CIPCommandEngine& engine = frame.IPEngine();
  const char* rxUnits[][2] = {{"Attic", "127.0.0.4"}, {"Hall", "127.0.0.2"}, {"lobby", "127.0.0.3"}};
  for (const auto& unit : rxUnits) {
    engine.Receivers[engine.ReceiverCount].Name = unit[0];
    engine.Receivers[engine.ReceiverCount++].IPAddress = unit[1];
  }
  const char* txUnits[][2] = {{"Rack", "127.0.0.6"}, {"Desk", "127.0.0.5"}};
  for (const auto& unit : txUnits) {
    engine.Transmitters[engine.TransmitterCount].Name = unit[0];
    engine.Transmitters[engine.TransmitterCount++].IPAddress = unit[1];
  }
  // Unlike RefreshDevicesTree this lists at once, which is why the check below needs no wait.
  frame.OverIP().RefreshOverIPViews();  // as during the scan: in the order the units answered
  CStateTreeCtrl* rx = frame.OverIP().ReceiversView()->Tree();
  CStateTreeCtrl* tx = frame.OverIP().TransmittersView()->Tree();
  // Each unit once, its item holding its own record.
  auto listed = [](CStateTreeCtrl* tree, const auto& records, int count) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (!root || root->childCount() != count)
      return false;
    // Collects the records found. Two items that hold the same record would pass the text check
    // one by one, but leave the set smaller than count.
    QSet<quintptr> seen;
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* item = root->child(i);
      const quintptr data = tree->GetItemData(item);
      // Compares addresses, so the record must be taken by reference. A match beyond count is not
      // looked for, which makes an item that points at an unused slot fail.
      const auto at = std::find_if(records.begin(), records.begin() + count,
                                   [&](const auto& r) { return reinterpret_cast<quintptr>(&r) == data; });
      // This is what exposes a stale tree after the sort. Slot 0 first holds Attic and then Hall,
      // while the old item with the address of slot 0 still reads Attic, so text and record
      // disagree until the pane is rebuilt.
      if (at == records.begin() + count || item->text(0) != at->IPAddress + " (" + at->Name + ")")
        return false;
      seen.insert(data);
    }
    return seen.size() == count;
  };
  ASSERT_TRUE(listed(rx, engine.Receivers, 3));

  SteppedTurnClock clock;
  QTimer hog;  // other work that spends every turn's share
  QObject::connect(&hog, &QTimer::timeout, [&] { clock.SpendTurnShare(); });
  // A zero interval fires on each pass of the loop, so the rebuild must get on even when no time
  // of the turn is left for it.
  hog.start(0);
  frame.Scan().NetworkScan().OnScanFinished();  // registers, and sorts the tables by address
  // The sort is done by the time OnScanFinished returns; the trees follow later.
  EXPECT_EQ(engine.Receivers[0].IPAddress, "127.0.0.2");
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed(rx, engine.Receivers, 3) && listed(tx, engine.Transmitters, 2); },
                              5000));
  hog.stop();
  EXPECT_EQ(rx->topLevelItem(0)->child(0)->text(0), "127.0.0.2 (Hall)");
  EXPECT_EQ(tx->topLevelItem(0)->child(0)->text(0), "127.0.0.5 (Desk)");
}

// The panes the first layout hides are made at their first showing, with what was given to
// them before: the lines logged, the receivers registered, the device chosen for Properties.
TEST(DeferredPanes, ShowWhatCameBeforeTheirFirstShowing) {
  TempHome home;
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  const struct {
    int pane;
    CPaneView* view;
  } panes[] = {{CDockingPaneManager::ID_PANE_IP_SYSTEM, frame.Panes().m_pControllerView},
               {CDockingPaneManager::ID_PANE_IP_RECEIVERS, frame.OverIP().ReceiversView()},
               {CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, frame.OverIP().TransmittersView()},
               {CDockingPaneManager::ID_PANE_STATUS, frame.Panes().m_pStatusView},
               {CDockingPaneManager::ID_PANE_PROPERTIES, frame.Panes().m_pPropertiesView}};
  for (const auto& p : panes) {
    // Before its first showing a view has no content window, and its pane holds something else in
    // its place.
    EXPECT_EQ(p.view->ContentWindow(), nullptr) << p.pane;
    EXPECT_NE(frame.m_Panes.FindPane(p.pane)->Content(), p.view) << p.pane;
  }

  frame.AddStatusLineTimed(QStringLiteral("logged while hidden\r\n"));
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Receivers[0].Name = "Hall";
  engine.Receivers[0].IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  // There are no trees to fill yet. The record stays in the engine's table, and the tree has to
  // pick it up when the pane is made.
  frame.OverIP().RefreshDevicesTree();
  CSDevice decoder(&frame.DeviceLinks());
  // This kind has a panel of its own, so the Properties pane must end up on that panel and not on
  // the empty one, which the last checks on the host tell apart.
  decoder.m_nKind = KIND_NV540DEC;
  CSDevice* shown = &decoder;
  frame.Selection().ShowObjectProperties(shown);

  for (const auto& p : panes) {
    frame.m_Panes.ShowPane(p.pane, true);
    EXPECT_EQ(frame.m_Panes.FindPane(p.pane)->Content(), p.view) << p.pane;
    EXPECT_NE(p.view->ContentWindow(), nullptr) << p.pane;
  }
  // Checked right after the showing, without a turn of the loop: the kept lines must be in the
  // edit as soon as it is made. The line went in with \r\n and is read back with \n.
  EXPECT_TRUE(frame.Panes().m_pStatusView->LogEdit()->toPlainText().endsWith(QStringLiteral("logged while hidden\n")));
  frame.AddStatusLineTimed(QStringLiteral("logged once shown\r\n"));
  // The pane, slid in again by the panes shown after it, takes the line when it shows (a hidden
  // edit takes none).
  frame.Window().show();
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return frame.Panes().m_pStatusView->LogEdit()->toPlainText().endsWith(QStringLiteral("logged once shown\n"));
      },
      5000));
  const QString log = frame.Panes().m_pStatusView->LogEdit()->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("logged while hidden\n")));
  QTreeWidgetItem* rxRoot = frame.OverIP().ReceiversView()->Tree()->topLevelItem(0);
  ASSERT_NE(rxRoot, nullptr);
  ASSERT_EQ(rxRoot->childCount(), 1);
  EXPECT_EQ(rxRoot->child(0)->text(0), "127.0.0.2 (Hall)");
  CDialogProperties& host = frame.Panes().m_pPropertiesView->Host();
  EXPECT_EQ(host.CurrentObject(), shown);
  EXPECT_EQ(host.ShownPanel(), host.Panel(CDialogProperties::SlotFor(CDialogProperties::PAGE_DEVICE, shown)));
  EXPECT_NE(host.ShownPanel(), host.Panel(CDialogProperties::SLOT_EMPTY));
  // The IP System toolbar lists the switcher configurations as it does when made at once.
  ASSERT_NE(frame.Panes().m_pControllerView->Combo(), nullptr);
  EXPECT_GE(frame.Panes().m_pControllerView->Combo()->count(), 1);
}

TEST(PaneArt, ImageStripsHaveTheirSizes) {
  EXPECT_EQ(paneart::ItemImageList().size(), 40u);
  EXPECT_EQ(paneart::StateImageList().size(), 16u);
  EXPECT_EQ(paneart::StateImage(12).size(), QSize(13, 13));
  EXPECT_EQ(paneart::ItemImage(0).size(), QSize(16, 16));
  // Images 4 and 8 are compared because a strip could have the right count and sizes and still
  // repeat one picture.
  EXPECT_NE(paneart::StateImage(4), paneart::StateImage(8));  // a dot is not a padlock
}

// A list's pictures are drawn when first asked for, each the one its index names, at its size.
TEST(PaneArt, ListsDrawEachPictureOfItsIndex) {
  const struct {
    std::vector<QIcon> list;
    QImage (*draw)(int);
  } lists[] = {{paneart::ItemImageList(), paneart::ItemImage},
               {paneart::StateImageList(), paneart::StateImage},
               {paneart::DevicesImageList(), paneart::DevicesImage},
               {paneart::IPSystemImageList(), paneart::IPSystemImage}};
  for (const auto& l : lists)
    for (const int i : {0, 1, 6, int(l.list.size()) - 1}) {
      const QImage drawn = l.draw(i);
      EXPECT_FALSE(l.list[i].isNull()) << i;
      // An icon's pixmap may come back in another pixel format, and QImage's comparison can call
      // equal pictures different for that alone, so it is converted to the format of the drawn one
      // first.
      const QImage shown = l.list[i].pixmap(drawn.size()).toImage().convertToFormat(drawn.format());
      EXPECT_EQ(shown, drawn) << i;
    }
}

// The Devices, IP System and Auto Configurator toolbars show pictures, each its own, and keep
// their tooltips. A pane's combo sits in its toolbar too, but is no button.
TEST(PaneArt, TheToolbarsShowTheirOwnPictures) {
  TempHome home;
  CTestWindow frame;
  ASSERT_TRUE(frame.Create());
  for (int pane : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_DEVICES_LIBRARY})
    frame.m_Panes.ShowPane(pane, true);
  // Qt wraps a widget added to a toolbar in a QWidgetAction, so leaving those out drops the combo
  // and keeps the plain buttons in their order.
  auto buttons = [](CPaneView* view) {
    QList<QAction*> out;
    for (QAction* action : view->ToolBar()->actions())
      if (!qobject_cast<QWidgetAction*>(action))
        out << action;
    return out;
  };
  const std::pair<CPaneView*, int> bars[] = {
      {frame.Panes().ProjectView(), 6}, {frame.Panes().ControllerView(), 9}, {frame.Panes().m_pLibDeviceView, 8}};
  // Shared by the three toolbars, so all 6 + 9 + 8 = 23 pictures must differ from one another, not
  // just those within one bar.
  QSet<QByteArray> seen;
  for (const auto& [view, count] : bars) {
    ASSERT_NE(view->ToolBar(), nullptr);
    ASSERT_EQ(buttons(view).size(), count);
    for (QAction* action : buttons(view)) {
      SCOPED_TRACE(action->toolTip().toStdString());
      EXPECT_FALSE(action->toolTip().isEmpty());
      const QImage picture = action->icon().pixmap(16, 16).toImage();
      ASSERT_FALSE(picture.isNull());
      // This constructor copies the pixels, so the set can keep them after the image is gone.
      QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
      EXPECT_FALSE(seen.contains(bytes)) << "the same picture twice";
      seen.insert(bytes);
    }
  }
  // Pins two buttons to their places, since the loop above would accept the right number of
  // buttons in any order.
  EXPECT_EQ(buttons(frame.Panes().ProjectView())[2]->toolTip(), "New Network Scan");
  EXPECT_EQ(buttons(frame.Panes().ControllerView())[0]->toolTip(), "Link Real Devices with IP System Configuration");
}

}  // namespace
