/*
 * Runs a CDragDropTreeCtrl through simulated clicks, drags and drops and checks its selection, its
 * insert mark and hover item, and what its owner and its drag listeners are told. Fixture builds a
 * small tree with two roots inside a CommandRecorder and registers a RecordingListener; the two
 * channels are checked apart because some drops reach only the listeners. m_Selection and the
 * highlight on the items are also compared separately, since a drag removes the highlight. Further
 * tests place a second tree in another pane, or delete items while the control still refers to
 * them.
 */
#include "ui/controltestutil.h"
#include "ui/dragdroptreectrl.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <list>

namespace {

using Items = std::list<QTreeWidgetItem*>;

// Counts the listener calls and keeps the item of the last drop, so a test can tell a drop
// reported to the listeners from a CMD_DROPPED sent to the owner.
class RecordingListener : public CDragEventListener {
public:
  void OnDragMove(int, int) override { ++moves; }
  void OnDrop(int, int, QTreeWidgetItem* item) override {
    ++drops;
    dropItem = item;
  }
  void OnBeginDrag() override { ++begins; }
  int moves = 0, drops = 0, begins = 0;
  QTreeWidgetItem* dropItem = nullptr;
};

// A tree in its owner: a root with Alpha, Beta, Gamma, a category item and a locked item,
// and a second root with Xray.
struct Fixture {
  // Several recorders can be given the same log, which then shows the order of commands across
  // different owners; the ids of one recorder alone cannot.
  explicit Fixture(QString name = "owner", std::vector<std::pair<QString, int>>* log = nullptr)
      : owner(name, log) {
    owner.resize(300, 300);
    tree = new CDragDropTreeCtrl(&owner);
    tree->setGeometry(0, 0, 300, 300);
    root = tree->InsertItem("Root", 0);
    a = tree->InsertItem("Alpha", 0, root, 1);
    b = tree->InsertItem("Beta", 0, root, 2);
    c = tree->InsertItem("Gamma", 0, root, 3);
    // The final 0 makes this a category item, which can be clicked but not dragged.
    category = tree->InsertItem("Category", 0, root, 0);
    locked = tree->InsertItem("Locked", 0, root, 4);
    tree->SetItemState(locked, StateImageBits(2), TVIS_STATEIMAGEMASK);
    root2 = tree->InsertItem("Root2", 0);
    x = tree->InsertItem("Xray", 0, root2, 5);
    tree->SetImageList({QIcon(), QIcon()});
    tree->expandAll();
    tree->AddDragListener(&listener);
    owner.show();
  }
  QPoint At(QTreeWidgetItem* item) const { return tree->visualItemRect(item).center(); }
  // The plain click starts a new selection and the Ctrl clicks add to it, which works because all
  // three items share one parent. Clearing the ids leaves only what the test itself causes.
  void SelectThree() {
    Click(tree, At(a));
    Click(tree, At(b), Qt::ControlModifier);
    Click(tree, At(c), Qt::ControlModifier);
    owner.ids.clear();
  }
  // Presses on `from` and moves out of the drag distance.
  void StartDrag(QTreeWidgetItem* from) {
    Press(tree, At(from));
    MoveHeld(tree, At(from) + QPoint(30, 0));
  }
  // Reads the state of the item and not m_Selection; the two differ during a drag and after a
  // drop.
  bool Highlighted(QTreeWidgetItem* item) const { return tree->GetItemState(item, TVIS_SELECTED) != 0; }

  CommandRecorder owner;
  CDragDropTreeCtrl* tree;
  RecordingListener listener;
  QTreeWidgetItem *root, *a, *b, *c, *category, *locked, *root2, *x;
};

// The row is cut into four bands numbered 1 to 4 from the top. With height 16 the offsets 0 to 3
// give 1, 4 to 7 give 2, and 12 to 15 give 4.
TEST(DragDropTree, QuarterRule) {
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(CDragDropTreeCtrl::QuarterPosition(100 + y, 100, 16), 1 + y / 4) << y;
  // With a height that 4 does not divide, the borders are rounded down, and an offset on a border
  // belongs to the lower band: 13 is already in band 4.
  EXPECT_EQ(CDragDropTreeCtrl::QuarterPosition(5, 0, 18), 2);    // 18 / 4 = 4
  EXPECT_EQ(CDragDropTreeCtrl::QuarterPosition(13, 0, 18), 4);   // 3 * 18 / 4 = 13
}

TEST(DragDropTree, UpdateInsertMark) {
  // The allowed value is a mask: 1 before the item, 2 onto it, 4 after it. Positions 2 and 3 both
  // mean onto. A forbidden position moves to an allowed one: with mask 5, 2 becomes 1 and 3
  // becomes 4; with mask 2, 1 and 4 both become 2. Mask 0 always gives 0.
  struct Case {
    int allowed;
    short from, to;
  } cases[] = {
      {2, 1, 2}, {2, 4, 2}, {2, 3, 3}, {5, 2, 1}, {5, 3, 4}, {5, 1, 1}, {5, 4, 4},
      {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {4, 1, 4}, {1, 4, 1}, {7, 3, 3},
  };
  Fixture f;
  for (const Case& c : cases) {
    f.tree->m_hHoverItem = f.b;
    f.tree->m_nInsertPosition = c.from;
    f.tree->UpdateInsertMark(true, c.allowed);
    EXPECT_EQ(f.tree->m_nInsertPosition, c.to) << c.allowed << " " << c.from;
    // Only the outer positions draw a line; 2 and 3 mean a drop onto the item and show just the
    // highlight.
    const bool mark = c.to == 1 || c.to == 4;
    EXPECT_EQ(f.tree->GetInsertMarkItem(), mark ? f.b : nullptr) << c.allowed << " " << c.from;
    if (mark) {
      EXPECT_EQ(f.tree->IsInsertMarkAfter(), c.to == 4);
    }
    // The kept hover item stays drop-highlighted whatever the position.
    EXPECT_EQ(f.tree->GetDropHighlightItem(), f.b);
    EXPECT_TRUE(f.tree->GetItemState(f.b, TVIS_DROPHILITED));
  }
  f.tree->m_nInsertPosition = 1;
  // The false drops the hover item with its mark and highlight, even though mask 5 would allow
  // position 1.
  f.tree->UpdateInsertMark(false, 5);
  EXPECT_EQ(f.tree->m_hHoverItem, nullptr);
  EXPECT_EQ(f.tree->GetInsertMarkItem(), nullptr);
  EXPECT_EQ(f.tree->GetDropHighlightItem(), nullptr);
  EXPECT_FALSE(f.tree->GetItemState(f.b, TVIS_DROPHILITED));
}

TEST(DragDropTree, ClicksSelectUnderOneParent) {
  Fixture f;
  Click(f.tree, f.At(f.a));
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});
  EXPECT_EQ(f.tree->m_hFocusItem, f.a);
  // The range runs from the item clicked before, so Beta between the two is selected as well.
  Click(f.tree, f.At(f.c), Qt::ShiftModifier);
  EXPECT_EQ(f.tree->m_Selection, (Items{f.a, f.b, f.c}));
  EXPECT_EQ(f.owner.Count(CMD_SELECTION), 2);

  // Ctrl under another parent changes nothing but still tells the owner.
  f.owner.ids.clear();
  // Xray is under Root2 while the selection is under Root, and a selection may not span two
  // parents.
  Click(f.tree, f.At(f.x), Qt::ControlModifier);
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_EQ(f.tree->m_Selection, (Items{f.a, f.b, f.c}));
  EXPECT_FALSE(f.Highlighted(f.x));

  // Ctrl on a selected item takes it out.
  Click(f.tree, f.At(f.b), Qt::ControlModifier);
  EXPECT_EQ(f.tree->m_Selection, (Items{f.a, f.c}));
  EXPECT_FALSE(f.Highlighted(f.b));

  Click(f.tree, f.At(f.c), Qt::ControlModifier);
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});

  // A root is not selectable: only the focus moves.
  f.owner.ids.clear();
  Click(f.tree, f.At(f.root2));
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});
  EXPECT_EQ(f.tree->m_hFocusItem, f.root2);

  // The expand button of an item without children changes nothing and tells the owner.
  f.owner.ids.clear();
  // The item's rectangle starts to the right of its branch area, so half an indentation to the
  // left of it hits the place of the expand button.
  const QRect cell = f.tree->visualItemRect(f.b);
  Click(f.tree, QPoint(cell.left() - f.tree->indentation() / 2, cell.center().y()));
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});

  // The expand button of an item with children folds it; the native click that follows
  // clears the selection.
  const QRect rootCell = f.tree->visualItemRect(f.root);
  Click(f.tree, QPoint(rootCell.left() - f.tree->indentation() / 2, rootCell.center().y()));
  EXPECT_FALSE(f.root->isExpanded());
  EXPECT_EQ(f.tree->m_hExpandItem, f.root);
  EXPECT_TRUE(f.tree->m_Selection.empty());
  EXPECT_FALSE(f.Highlighted(f.a));
}

TEST(DragDropTree, PressingOneOfSeveralDecidesAtButtonUp) {
  Fixture f;
  f.SelectThree();
  // The press has to leave all three selected and stay silent, because it may be the start of a
  // drag that carries them all. Only a release without a drag reduces the selection to Beta.
  Press(f.tree, f.At(f.b));
  EXPECT_TRUE(f.owner.ids.empty());
  EXPECT_EQ(f.tree->m_Selection.size(), 3u);
  Release(f.tree, f.At(f.b));
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_EQ(f.tree->m_Selection, Items{f.b});
  EXPECT_EQ(f.tree->m_hFocusItem, f.b);
  EXPECT_FALSE(f.Highlighted(f.a) || f.Highlighted(f.c));
  EXPECT_TRUE(f.Highlighted(f.b));
}

TEST(DragDropTree, DropOfThreeItems) {
  Fixture f;
  f.SelectThree();
  Items copyAtDrop, selectionAtDrop;
  short positionAtDrop = -1;
  QTreeWidgetItem* hoverAtDrop = nullptr;
  // The state is copied while the command is being handled; by the time Release returns, the
  // control has already cleared its hover item and ended the drag.
  f.owner.onCommand = [&](int id) {
    if (id == CMD_DROPPED) {
      copyAtDrop = f.tree->m_SelectionCopy;
      selectionAtDrop = f.tree->m_Selection;
      hoverAtDrop = f.tree->m_hHoverItem;
      positionAtDrop = f.tree->m_nInsertPosition;
    }
  };
  f.StartDrag(f.b);
  // An assertion that stops the test, since the code below reads through the image pointer.
  ASSERT_TRUE(f.tree->m_bDragging);
  ASSERT_TRUE(f.tree->m_pDragImage);
  EXPECT_EQ(f.listener.begins, 1);
  // One row per item, and nothing highlighted while dragging.
  const int rows = f.tree->m_pDragImage->Pixmap().height() / (f.tree->fontMetrics().height() + 2);
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(f.Highlighted(f.a) || f.Highlighted(f.b) || f.Highlighted(f.c));

  const QRect row = f.tree->GetItemRowRect(f.x);
  // One pixel below the top edge is in the first quarter of the row, hence INSERT_BEFORE. The
  // release uses the same point, so the position stays as it is.
  MoveHeld(f.tree, QPoint(50, row.top() + 1));
  EXPECT_EQ(f.owner.ids.back(), CMD_DRAG_OVER);
  EXPECT_EQ(f.tree->m_hHoverItem, f.x);
  EXPECT_EQ(f.tree->m_nInsertPosition, INSERT_BEFORE);
  Release(f.tree, QPoint(50, row.top() + 1));

  EXPECT_EQ(f.owner.Count(CMD_DROPPED), 1);
  EXPECT_EQ(copyAtDrop, (Items{f.a, f.b, f.c}));
  EXPECT_EQ(selectionAtDrop, Items{f.a});  // the last item made the single selection
  EXPECT_EQ(hoverAtDrop, f.x);
  EXPECT_EQ(positionAtDrop, INSERT_BEFORE);
  EXPECT_FALSE(f.tree->m_bDragging);
  EXPECT_FALSE(f.tree->m_pDragImage);
  EXPECT_EQ(f.tree->m_hHoverItem, nullptr);
  EXPECT_EQ(f.listener.drops, 1);
  // The listener still gets the target item, although m_hHoverItem is null once the release is
  // over.
  EXPECT_EQ(f.listener.dropItem, f.x);
}

TEST(DragDropTree, ShiftDropTellsOnlyTheListeners) {
  Fixture f;
  f.SelectThree();
  f.StartDrag(f.a);
  // There is no move over Xray first, so the release has to work with its own position. With Shift
  // held the owner gets no CMD_DROPPED, and the selection keeps its three items without their
  // highlight.
  Release(f.tree, f.At(f.x), Qt::ShiftModifier);
  EXPECT_EQ(f.owner.Count(CMD_DROPPED), 0);
  EXPECT_EQ(f.listener.drops, 1);
  EXPECT_EQ(f.tree->m_Selection, (Items{f.a, f.b, f.c}));
  EXPECT_FALSE(f.Highlighted(f.a) || f.Highlighted(f.b) || f.Highlighted(f.c));
  EXPECT_FALSE(f.tree->m_bDragging);
}

TEST(DragDropTree, SingleDroppedItemStaysUnhighlighted) {
  Fixture f;
  Click(f.tree, f.At(f.a));
  f.StartDrag(f.a);
  Release(f.tree, f.At(f.x));
  EXPECT_EQ(f.owner.Count(CMD_DROPPED), 1);
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});
  // Alpha stays in m_Selection, but the highlight that the drag took away is not put back.
  EXPECT_FALSE(f.Highlighted(f.a));
}

// Neither kind of item may start a drag alone: no image is made, the listeners hear of no begin,
// and the release sends no CMD_DROPPED.
TEST(DragDropTree, CategoryAndLockedItemsDoNotDrag) {
  for (bool lockedItem : {false, true}) {
    Fixture f;
    QTreeWidgetItem* item = lockedItem ? f.locked : f.category;
    Click(f.tree, f.At(item));
    f.StartDrag(item);
    EXPECT_FALSE(f.tree->m_bDragging) << lockedItem;
    EXPECT_FALSE(f.tree->m_pDragImage);
    EXPECT_EQ(f.listener.begins, 0);
    Release(f.tree, f.At(item));
    EXPECT_EQ(f.owner.Count(CMD_DROPPED), 0);
  }
  // In a mixed selection only the draggable items go.
  Fixture f;
  Click(f.tree, f.At(f.a));
  Click(f.tree, f.At(f.locked), Qt::ControlModifier);
  Click(f.tree, f.At(f.category), Qt::ControlModifier);
  f.StartDrag(f.a);
  EXPECT_TRUE(f.tree->m_bDragging);
  // Starting the drag removes the locked and the category item from the selection itself, so what
  // remains is exactly what is dragged.
  EXPECT_EQ(f.tree->m_Selection, Items{f.a});
  Release(f.tree, f.At(f.a));
}

TEST(DragDropTree, DragLockStopsDragging) {
  Fixture f;
  // Alpha can be dragged in the other tests, so this flag alone stops it here.
  f.tree->m_bDragLock = 1;
  Click(f.tree, f.At(f.a));
  f.StartDrag(f.a);
  EXPECT_FALSE(f.tree->m_bDragging);
}

TEST(DragDropTree, RightClick) {
  Fixture f;
  RightClick(f.tree, f.At(f.a));  // nothing selected: nothing at all
  EXPECT_TRUE(f.owner.ids.empty());
  EXPECT_TRUE(f.tree->m_Selection.empty());

  Click(f.tree, f.At(f.a));
  f.owner.ids.clear();
  RightClick(f.tree, f.At(f.category));  // selects the category item, then drops it
  EXPECT_EQ(f.owner.ids, std::vector<int>{CMD_SELECTION});
  EXPECT_TRUE(f.tree->m_Selection.empty());

  Click(f.tree, f.At(f.a));
  f.owner.ids.clear();
  RightClick(f.tree, f.At(f.b));
  // The order matters to the owner: by the time CMD_RIGHT_CLICK arrives, it has already been told
  // of the new selection.
  EXPECT_EQ(f.owner.ids, (std::vector<int>{CMD_SELECTION, CMD_RIGHT_CLICK}));
  EXPECT_EQ(f.tree->m_Selection, Items{f.b});

  // During a drag a right click ends it like a drop.
  f.owner.ids.clear();
  f.StartDrag(f.b);
  RightClick(f.tree, f.At(f.c));
  EXPECT_FALSE(f.tree->m_bDragging);
  EXPECT_EQ(f.owner.Count(CMD_DROPPED), 1);
}

TEST(DragDropTree, DoubleClick) {
  Fixture f;
  Click(f.tree, f.At(f.a));
  SendMouse(f.tree, QEvent::MouseButtonDblClick, f.At(f.b), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(f.tree->m_Selection, Items{f.b});
  EXPECT_EQ(f.owner.Count(CMD_DOUBLE_CLICK), 0);
  // Unlike the list, the tree reports a double click only with this flag set; the selection
  // follows the double click either way.
  f.tree->m_bDoubleClickNotify = 1;
  SendMouse(f.tree, QEvent::MouseButtonDblClick, f.At(f.b), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(f.owner.Count(CMD_DOUBLE_CLICK), 1);
  EXPECT_TRUE(f.root->isExpanded());  // a double click does not fold
}

// A drag from the Devices pane's tree (target kind 1) over the IP System pane's tree.
TEST(DragDropTree, DragOverAnotherPanesTree) {
  // Declared first because both recorders write to it through a pointer, so it has to outlive
  // them.
  std::vector<std::pair<QString, int>> log;
  CommandRecorder window;
  window.resize(700, 300);
  Fixture source("source", &log);
  // Changing the parent hides the owner until window.show() shows the whole window.
  source.owner.setParent(&window);
  source.owner.move(0, 0);
  CommandRecorder view("view", &log, &window);
  view.setGeometry(350, 0, 300, 300);
  auto* target = new CDragDropTreeCtrl(&view);
  target->setGeometry(0, 0, 300, 300);
  QTreeWidgetItem* system = target->InsertItem("IP System", 0);
  QTreeWidgetItem* device = target->InsertItem("Switcher", 0, system, 7);
  target->expandAll();
  window.show();

  FakeDragDropFrame frame;
  // The view receives the commands, and the tree inside it shows the hover item and the insert
  // position; the source tree finds both through the frame by its target kind.
  frame.views[DRAG_TARGET_IPSYSTEM] = &view;
  frame.trees[DRAG_TARGET_IPSYSTEM] = target;
  source.tree->m_pMainFrame = &frame;
  source.tree->m_nDragTarget = DRAG_TARGET_IPSYSTEM;

  Click(source.tree, source.At(source.a));
  source.StartDrag(source.a);
  log.clear();
  // Over the target tree, in the source tree's coordinates.
  const QRect row = target->GetItemRowRect(device);
  // This is the last pixel of the row, so it falls in the fourth quarter: with height 16 the
  // offset 15 gives 1 + 15 / 4 = 4, which is INSERT_AFTER.
  const QPoint overDevice = source.tree->viewport()->mapFromGlobal(
      target->viewport()->mapToGlobal(QPoint(40, row.top() + row.height() - 1)));
  MoveHeld(source.tree, overDevice);
  // A shift of one pixel on the same row must be reported too, so the view's command appears
  // twice, and the source's own owner hears nothing in the meantime.
  MoveHeld(source.tree, overDevice + QPoint(1, 0));
  EXPECT_EQ(log, (std::vector<std::pair<QString, int>>{{"view", CMD_DRAG_OVER_FROM_OUTSIDE},
                                                      {"view", CMD_DRAG_OVER_FROM_OUTSIDE}}));
  EXPECT_EQ(target->m_hHoverItem, device);
  EXPECT_EQ(target->m_nInsertPosition, INSERT_AFTER);
  EXPECT_EQ(source.tree->m_hHoverItem, nullptr);

  // Back over its own tree: the target still hears of every move.
  log.clear();
  // The view is told before the source's owner, and the target tree loses its hover item because
  // the pointer has left it.
  MoveHeld(source.tree, source.At(source.c));
  EXPECT_EQ(log, (std::vector<std::pair<QString, int>>{{"view", CMD_DRAG_OVER_FROM_OUTSIDE},
                                                      {"source", CMD_DRAG_OVER}}));
  EXPECT_EQ(target->m_hHoverItem, nullptr);

  log.clear();
  // The pointer goes back over the target first, and the log is cleared after that, so only the
  // commands of the drop remain: first to the view, then to the source.
  MoveHeld(source.tree, overDevice);
  log.clear();
  Release(source.tree, overDevice);
  EXPECT_EQ(log, (std::vector<std::pair<QString, int>>{{"view", CMD_DROPPED}, {"source", CMD_DROPPED}}));
}

TEST(DragDropTree, LibraryTargetDropsOnlyOverTheLibrary) {
  for (bool over : {false, true}) {
    Fixture f;
    FakeDragDropFrame frame;
    // The frame's answer decides and not the pointer, which is released over Beta in both runs.
    // The listeners hear of the drop either way.
    frame.overLibrary = over;
    f.tree->m_pMainFrame = &frame;
    f.tree->m_nDragTarget = DRAG_TARGET_LIBRARY;
    Click(f.tree, f.At(f.a));
    f.StartDrag(f.a);
    Release(f.tree, f.At(f.b));
    EXPECT_EQ(f.owner.Count(CMD_DROPPED), over ? 1 : 0);
    EXPECT_EQ(f.listener.drops, 1);
  }
}

// Deleted items leave every list and pointer of the control: under the sanitizer a later
// selection change reads none of them.
TEST(DragDropTree, DeletedItemsLeaveTheSelection) {
  Fixture f;
  f.SelectThree();
  Release(f.tree, f.At(f.a), Qt::ControlModifier);
  f.tree->m_hHoverItem = f.b;
  f.tree->m_nInsertPosition = INSERT_BEFORE;
  f.tree->UpdateInsertMark(true, 5);
  Click(f.tree, f.At(f.x), Qt::ControlModifier);
  // The pointers are set by hand so that the deletion finds something in each of them. Gamma, Beta
  // and Alpha go with Root, while Xray stays and must remain in the copy.
  f.tree->m_hExpandItem = f.c;
  f.tree->m_hPressedItem = f.b;
  f.tree->m_SelectionCopy = {f.a, f.x};

  // Deleting a QTreeWidgetItem deletes its children too. From here on the fixture's pointers to
  // Root and the items below it are dangling, so the test must no longer read through them.
  delete f.root;  // the subtree with Alpha, Beta, Gamma
  EXPECT_EQ(f.tree->m_SelectionCopy, Items{f.x});
  EXPECT_TRUE(f.tree->m_Selection.empty());
  EXPECT_EQ(f.tree->m_hPressedItem, nullptr);
  EXPECT_EQ(f.tree->m_hExpandItem, nullptr);
  EXPECT_EQ(f.tree->m_hHoverItem, nullptr);
  EXPECT_EQ(f.tree->GetInsertMarkItem(), nullptr);
  EXPECT_EQ(f.tree->GetDropHighlightItem(), nullptr);

  // A whole rebuild, as the panes do, then the usual calls.
  Click(f.tree, f.At(f.x));
  // Now Xray is gone as well, and the fixture's item pointers may no longer be used; the steps
  // below work on new items.
  f.tree->clear();
  EXPECT_TRUE(f.tree->m_Selection.empty() && f.tree->m_SelectionCopy.empty());
  EXPECT_EQ(f.tree->m_hFocusItem, nullptr);
  EXPECT_EQ(f.tree->m_hLastSelected, nullptr);
  // Must cope with an empty tree and with no item selected or focused.
  f.tree->ClearSelection();
  QTreeWidgetItem* root = f.tree->InsertItem("Root", 0);
  QTreeWidgetItem* item = f.tree->InsertItem("New", 0, root, 1);
  f.tree->expandAll();
  f.tree->SelectItemAdd(item);
  // The item is already selected, and the click must leave it in the list just once.
  Click(f.tree, f.At(item));
  EXPECT_EQ(f.tree->m_Selection, Items{item});
}

// The owner rebuilds its tree while it handles the drop, as the panes do.
TEST(DragDropTree, OwnerRebuildsWhileHandlingTheDrop) {
  Fixture f;
  f.SelectThree();
  QTreeWidgetItem* rebuilt = nullptr;
  f.owner.onCommand = [&](int id) {
    // The handler also runs for selection and drag-over commands; without this check the tree
    // would be rebuilt before the drop.
    if (id != CMD_DROPPED)
      return;
    // This deletes the dragged items and the hover item while the control is still inside its
    // release handling, so it may not use any of them after the command returns.
    f.tree->clear();
    QTreeWidgetItem* root = f.tree->InsertItem("Root", 0);
    rebuilt = f.tree->InsertItem("Rebuilt", 0, root, 1);
    f.tree->expandAll();
    f.tree->ClearSelection();
    f.tree->SelectItemAdd(rebuilt);
  };
  f.StartDrag(f.a);
  const QRect row = f.tree->GetItemRowRect(f.b);
  MoveHeld(f.tree, QPoint(60, row.top() + 1));
  f.tree->UpdateInsertMark(true, ALLOW_BEFORE);  // mark and highlight on Beta
  Release(f.tree, QPoint(60, row.top() + 1));
  // The selection made by the handler has to survive the rest of the release, and the listeners
  // are still told of the drop, once.
  EXPECT_EQ(f.tree->m_Selection, Items{rebuilt});
  EXPECT_TRUE(f.tree->m_SelectionCopy.empty());
  EXPECT_EQ(f.tree->GetDropHighlightItem(), nullptr);
  EXPECT_EQ(f.listener.drops, 1);
}

}  // namespace
