/*
 * Drives a CDragDropListCtrl with simulated mouse input and checks its selection, the commands its
 * owner receives and their order, and when a drag starts, hovers and drops. Fixture puts a
 * four-item list inside a CommandRecorder, so a test clicks or drags and then reads the recorded
 * ids next to the list's own fields. FakeDragDropFrame plays the main window where the drag target
 * matters, and FakeElement plays a page element whose picture is dragged. The drag tests click an
 * item before they call StartDrag on it. CDragDropContainer is tested separately at the end.
 */
#include "ui/controltestutil.h"
#include "ui/dragdroplistctrl.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <list>
#include <string>

namespace {

// A page element and its scene, recording the calls in order.
class FakeElement : public IDragElement, public IDragScene {
public:
  void Activate() override { calls += "activate "; active = true; }
  void Deactivate() override { calls += "deactivate "; active = false; }
  ElementRect GetRect() override { return rect; }
  void SetRect(const ElementRect& r) override { rect = r; }
  int GetDepth() override { return depth; }
  void AddDepth(int delta) override { depth += delta; }
  // The element is its own scene; with hasOwner false it has none, and the list must then refuse
  // to drag it.
  IDragScene* GetRenderScene() override { return hasOwner ? this : nullptr; }
  void ResetPlacementState() override { calls += "reset "; }
  void Draw(QPainter* painter, const ElementRect& r, float z, int flag) override {
    // A draw outside the Activate/Deactivate pair is recorded under another word, so the exact
    // comparison of the call string fails on a wrong order.
    calls += active ? "draw " : "draw-inactive ";
    drawnRect = r;
    zoom = z;
    drawFlag = flag;
    painter->fillRect(QRect(0, 0, 4, 4), Qt::black);
  }

  // 60 - 10 by 45 - 20 gives a design size of 50 x 25, which the expected picture sizes build on.
  ElementRect rect{10, 20, 60, 45};
  int depth = 7;
  bool hasOwner = true;
  bool active = false;
  std::string calls;
  ElementRect drawnRect;
  float zoom = 0;
  int drawFlag = -1;
};

struct Fixture {
  Fixture() {
    owner.resize(300, 300);
    list = new CDragDropListCtrl(&owner);
    list->m_bNotifyOwnerOwner = 0;
    list->setGeometry(0, 0, 300, 300);
    list->SetImageList({QIcon(), QIcon()});
    // Items 0 to 2 carry the data 100 to 102; the 0 on item 3 is what makes it a heading.
    for (int i = 0; i < 4; ++i)
      list->InsertItem(i, QString("Item%1").arg(i), 1, i == 3 ? 0 : 100 + i);  // item 3: a heading
    owner.show();
  }
  QPoint At(int index) const { return list->visualItemRect(list->item(index)).center(); }
  void StartDrag(int index) {
    Press(list, At(index));
    // The move is purely horizontal, so the pointer passes the drag distance but stays on the
    // pressed row.
    MoveHeld(list, At(index) + QPoint(30, 0));
  }
  CommandRecorder owner;
  CDragDropListCtrl* list;
};

// Ctrl and Shift do not extend the selection here: every click replaces it with the clicked item
// and sends one CMD_SELECTION, which makes three in the end.
TEST(DragDropList, ClicksKeepOneSelectedItem) {
  Fixture f;
  Click(f.list, f.At(0));
  EXPECT_EQ(f.list->m_Selection, std::list<int>{0});
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  Click(f.list, f.At(2), Qt::ControlModifier);
  EXPECT_EQ(f.list->m_Selection, std::list<int>{2});
  Click(f.list, f.At(1), Qt::ShiftModifier);
  EXPECT_EQ(f.list->m_Selection, std::list<int>{1});
  EXPECT_EQ(f.list->m_nFocusItem, 1);
  EXPECT_TRUE(f.list->GetItemState(1, LVIS_SELECTED));
  EXPECT_FALSE(f.list->GetItemState(2, LVIS_SELECTED));
  EXPECT_EQ(f.owner.Count(CMD_SELECTION), 3);
}

// A right click does nothing while the selection is empty, so each later step first selects item 0
// and then clears the ids that this click left behind.
TEST(DragDropList, RightClick) {
  Fixture f;
  RightClick(f.list, f.At(0));
  EXPECT_TRUE(f.owner.ids.empty());
  Click(f.list, f.At(0));
  f.owner.ids.clear();
  // Only CMD_SELECTION arrives, because a heading does not stay selected and so gets no
  // CMD_RIGHT_CLICK.
  RightClick(f.list, f.At(3));  // a heading: selected, then dropped again
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_TRUE(f.list->m_Selection.empty());
  Click(f.list, f.At(0));
  f.owner.ids.clear();
  RightClick(f.list, f.At(1));
  EXPECT_EQ(f.owner.ids, (std::vector<int>{CMD_SELECTION, CMD_RIGHT_CLICK}));
}

TEST(DragDropList, DoubleClickAlwaysNotifies) {
  Fixture f;
  Click(f.list, f.At(0));
  // No press on item 2 comes before this, so the double click itself has to move the selection
  // from 0 to 2.
  SendMouse(f.list, QEvent::MouseButtonDblClick, f.At(2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(f.owner.Count(CMD_DOUBLE_CLICK), 1);
  EXPECT_EQ(f.list->m_Selection, std::list<int>{2});
}

TEST(DragDropList, EditModeByTargetKind) {
  struct Case {
    int kind;
    int library;
    // The expected edit-mode calls as mode and flag; an empty list means that the click must not
    // change the mode. For kind 4 the flag follows m_bLibraryFlag: 1 gives {15, true} and 0 gives
    // {15, false}.
    std::vector<std::pair<int, bool>> modes;
  } cases[] = {
      {0, 1, {}}, {1, 1, {{3, false}}}, {2, 1, {{4, false}}}, {3, 1, {{14, true}}},
      {4, 1, {{15, true}}}, {4, 0, {{15, false}}}, {5, 1, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    FakeDragDropFrame frame;
    f.list->m_pMainFrame = &frame;
    f.list->m_nDragTarget = c.kind;
    f.list->m_bLibraryFlag = c.library;
    Click(f.list, f.At(1));
    EXPECT_EQ(frame.editModes, c.modes) << c.kind;
  }
}

// Without a target kind the main window is never asked, whatever the mouse does.
TEST(DragDropList, KindZeroNeverCallsTheMainWindow) {
  Fixture f;
  FakeDragDropFrame frame;
  f.list->m_pMainFrame = &frame;
  Click(f.list, f.At(0));
  f.StartDrag(0);
  ASSERT_TRUE(f.list->m_bDragging);
  MoveHeld(f.list, f.At(2));
  EXPECT_EQ(f.owner.ids.back(), CMD_DRAG_OVER);
  EXPECT_EQ(f.list->m_nHoverItem, 2);
  Release(f.list, f.At(2));
  EXPECT_EQ(f.owner.Count(CMD_DROPPED), 1);
  EXPECT_EQ(frame.calls, 0);
}

TEST(DragDropList, DragOverTheDevicesPane) {
  // Declared before the fixture and the view, so it is destroyed after them. Both have then left
  // its child list, and it does not try to delete objects that live on the stack.
  CommandRecorder window;
  window.resize(700, 300);
  Fixture f;
  // Qt hides a widget when its parent changes; the window.show() below makes it visible again with
  // the other children.
  f.owner.setParent(&window);
  CommandRecorder view("view", nullptr, &window);
  view.setGeometry(350, 0, 300, 300);
  auto* tree = new CDragDropTreeCtrl(&view);
  tree->setGeometry(0, 0, 300, 300);
  QTreeWidgetItem* root = tree->InsertItem("Devices", 0);
  QTreeWidgetItem* device = tree->InsertItem("Switcher", 0, root, 7);
  tree->expandAll();
  window.show();
  FakeDragDropFrame frame;
  frame.views[DRAG_TARGET_DEVICES] = &view;
  frame.trees[DRAG_TARGET_DEVICES] = tree;
  f.list->m_pMainFrame = &frame;
  f.list->m_nDragTarget = DRAG_TARGET_IPSYSTEM;

  Click(f.list, f.At(0));
  f.StartDrag(0);
  f.owner.ids.clear();
  // The held mouse still reports to the list, so the centre of the device row goes through global
  // coordinates into the list's own, where it lies outside the list.
  const QPoint overDevice = f.list->viewport()->mapFromGlobal(
      tree->viewport()->mapToGlobal(tree->GetItemRowRect(device).center()));
  MoveHeld(f.list, overDevice);
  EXPECT_TRUE(f.owner.ids.empty());  // no 1010 inside the Devices pane
  EXPECT_EQ(view.ids, std::vector<int>{CMD_DRAG_OVER_FROM_OUTSIDE});
  EXPECT_EQ(tree->m_hHoverItem, device);
  EXPECT_EQ(f.list->m_nHoverItem, -1);
  // Leaving the pane sends the view one more command, its second, while the owner hears
  // CMD_DRAG_OVER again.
  MoveHeld(f.list, f.At(1));
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_DRAG_OVER});
  EXPECT_EQ(view.ids.size(), 2u);
  Release(f.list, f.At(1));
}

// A list of page elements drags the element's own picture and readies it after the drop.
TEST(DragDropList, ElementDrag) {
  // The picture grows with a zoom above 100 but does not shrink below it: 50 keeps 50 x 25, and
  // 250 gives 50 * 2.5 = 125 by 25 * 2.5 = 62.5, cut to 62.
  struct Case {
    int zoom;
    int width, height;
  } cases[] = {{100, 50, 25}, {50, 50, 25}, {250, 125, 62}};
  for (const Case& c : cases) {
    Fixture f;
    FakeElement element;
    FakeDragDropFrame frame;
    frame.zoom = c.zoom;
    f.list->m_pMainFrame = &frame;
    f.list->m_nDragTarget = DRAG_TARGET_ELEMENTS;
    // FakeElement has two bases, so the pointer is converted to IDragElement* before it becomes an
    // integer; only then does reading it back as IDragElement* give the right address.
    f.list->SetItemData(0, reinterpret_cast<quintptr>(static_cast<IDragElement*>(&element)));
    Click(f.list, f.At(0));
    f.StartDrag(0);
    ASSERT_TRUE(f.list->m_pDragImage) << c.zoom;
    EXPECT_EQ(f.list->m_pDragImage->Pixmap().size(), QSize(c.width, c.height)) << c.zoom;
    EXPECT_EQ(f.list->m_pDragImage->HotSpot(), QPoint(0, 0));
    EXPECT_EQ(element.calls, "activate draw deactivate ");
    EXPECT_EQ(element.drawFlag, 0);
    EXPECT_FLOAT_EQ(element.zoom, c.zoom / 100.0f);
    // Above 100 the element is drawn from the origin, otherwise at its own left edge.
    EXPECT_EQ(element.drawnRect.left, c.zoom > 100 ? 0 : 10);
    Release(f.list, f.At(0));
    // The drop moves the rectangle to the origin and keeps its size: 10..60 becomes 0..50.
    EXPECT_EQ(element.rect.left, 0);
    EXPECT_EQ(element.rect.top, 0);
    EXPECT_EQ(element.rect.right, 50);  // the design size, whatever the zoom
    EXPECT_EQ(element.rect.bottom, 25);
    // The depth changes only through AddDepth, so going from 7 to 1 takes a total delta of -6.
    EXPECT_EQ(element.depth, 1);
    EXPECT_EQ(element.calls, "activate draw deactivate reset ");
  }
}

TEST(DragDropList, ElementWithoutPictureDoesNotDrag) {
  struct Case {
    bool owner;
    // The extreme case spans 2147483647 + 2147483647 = 4294967294, more than a 32-bit int holds,
    // so a plain subtraction would overflow. The last case is 5000 wide and becomes 20000 at zoom
    // 400.
    ElementRect rect;
    int zoom;
  } cases[] = {
      {false, {0, 0, 10, 10}, 100},             // no render owner
      {true, {10, 10, 10, 30}, 100},            // empty
      {true, {30, 0, 10, 10}, 100},             // upside down
      {true, {-2147483647, 0, 2147483647, 10}, 100},  // beyond any picture
      {true, {0, 0, 5000, 10}, 400},            // too wide once zoomed
  };
  for (const Case& c : cases) {
    Fixture f;
    FakeElement element;
    element.hasOwner = c.owner;
    element.rect = c.rect;
    FakeDragDropFrame frame;
    frame.zoom = c.zoom;
    f.list->m_pMainFrame = &frame;
    f.list->m_nDragTarget = DRAG_TARGET_ELEMENTS;
    f.list->SetItemData(0, reinterpret_cast<quintptr>(static_cast<IDragElement*>(&element)));
    Click(f.list, f.At(0));
    f.StartDrag(0);
    EXPECT_FALSE(f.list->m_bDragging) << c.rect.left << " " << c.rect.right;
    // The refusal comes before the element is touched: it is not even activated.
    EXPECT_EQ(element.calls, "");
    Release(f.list, f.At(0));
  }
}

TEST(DragDropList, LockedItemsDoNotDrag) {
  Fixture f;
  // This is state image 2 in the Win32 layout, where the index starts at bit 12: 2 << 12 is
  // 0x2000.
  f.list->SetItemState(0, 0x2000, LVIS_STATEIMAGEMASK);
  Click(f.list, f.At(0));
  f.StartDrag(0);
  EXPECT_FALSE(f.list->m_bDragging);
  EXPECT_TRUE(f.list->m_Selection.empty());
}

TEST(DragDropContainer, OtherFollowsCurrent) {
  CDragDropContainer pair;
  pair.SetFirst(11);
  pair.SetSecond(22);
  EXPECT_EQ(pair.GetCurrent(), 0);
  pair.SetCurrent(22);
  EXPECT_EQ(pair.GetOther(), 11);
  pair.SetCurrent(11);
  EXPECT_EQ(pair.GetOther(), 22);
  // A current value that matches neither member gives the second one: GetOther yields the first
  // only when the current value equals the second.
  pair.SetCurrent(5);
  EXPECT_EQ(pair.GetOther(), 22);
}

}  // namespace
