/*
 * Tests a tree of linked items in two ways. A random run applies each operation both to the tree
 * and to a simple model made of nested vectors, then walks all links and compares the two as text.
 * The single cases pin down what the random run does not compare: return values, step counts,
 * expansion flags, handles and copied links. Payloads are pointers to ints or scene objects owned
 * by the tests, so they have to stay at their address while the tree uses them. An item that was
 * unlinked still counts until it is deleted, so the full check fits only a tree with nothing
 * detached.
 */
#include "ui/virtualtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Invariants and a plain model to compare the links with ----

// Checks every link of one sibling list and below; returns the items reached, or fails.
void CheckList(const CVirtualTree& tree, const CVirtualTreeItem* first, const CVirtualTreeItem* last,
               const CVirtualTreeItem* parent, std::set<const CVirtualTreeItem*>& seen) {
  const CVirtualTreeItem* prev = nullptr;
  for (const CVirtualTreeItem* it = first; it; it = it->m_pNext) {
    // This comes before the descent and the step to the next item, so a cycle ends the walk
    // instead of running forever.
    ASSERT_TRUE(seen.insert(it).second) << "item reached twice (cycle or shared item)";
    ASSERT_EQ(it->m_pPrev, prev) << "back link";
    ASSERT_EQ(it->m_pParent, parent) << "parent link";
    ASSERT_EQ(it->m_pTree, &tree) << "tree link";
    // A child list has both ends or neither; one null end alone means a half-updated list.
    ASSERT_EQ(it->m_pFirstChild == nullptr, it->m_pLastChild == nullptr);
    // A failed ASSERT returns only from its own function, so this wrapper is needed to stop the
    // outer levels as well.
    ASSERT_NO_FATAL_FAILURE(CheckList(tree, it->m_pFirstChild, it->m_pLastChild, it, seen));
    prev = it;
  }
  // For an empty list prev is still null, so the stored end must be null too.
  ASSERT_EQ(prev, last) << "list end";
  if (first) {
    ASSERT_EQ(first->m_pPrev, nullptr);
  }
}

// The count includes items that were unlinked but not deleted, while the walk can't reach them, so
// call this only when nothing is detached.
void CheckInvariants(const CVirtualTree& tree) {
  std::set<const CVirtualTreeItem*> seen;
  ASSERT_NO_FATAL_FAILURE(CheckList(tree, tree.GetRootItem(), tree.GetLastRootItem(), nullptr, seen));
  ASSERT_EQ(tree.GetCount(), int(seen.size())) << "count";
}

// The tree as text: payload ids in order, children in parentheses: "1(2 3) 4".
std::string Shape(const CVirtualTreeItem* first) {
  // Reads each payload as an int, so it can't be used on items with a null payload or on scene
  // objects.
  std::string s;
  for (const CVirtualTreeItem* it = first; it; it = it->m_pNext) {
    if (!s.empty())
      s += ' ';
    s += std::to_string(*static_cast<int*>(it->m_pPayload));
    if (it->m_pFirstChild)
      s += "(" + Shape(it->m_pFirstChild) + ")";
  }
  return s;
}
std::string Shape(const CVirtualTree& t) { return Shape(t.GetRootItem()); }

// The same operations on nested vectors.
struct Model {
  std::map<int, std::vector<int>> children;  // key -1: the root list
  std::map<int, int> parent;

  // An unknown id throws at parent.at instead of quietly adding an entry.
  std::vector<int>& ListOf(int id) { return children[parent.at(id)]; }
  size_t IndexOf(int id) {
    auto& l = ListOf(id);
    return std::find(l.begin(), l.end(), id) - l.begin();
  }
  // The position refers to the list as it is now. When an item moves within one list, Detach has
  // to run before the position is worked out.
  void Place(int id, int p, size_t at) {
    parent[id] = p;
    auto& l = children[p];
    l.insert(l.begin() + at, id);
  }
  // Leaves the parent entry and the children in place: Place overwrites the parent later, and the
  // subtree travels along because its lists are keyed by id.
  void Detach(int id) {
    auto& l = ListOf(id);
    l.erase(l.begin() + IndexOf(id));
  }
  // Clears the entries of the item and all below it, but not its id in the parent's list, so
  // Detach must run first.
  void Erase(int id) {
    for (int c : std::vector<int>(children[id]))
      Erase(c);
    children.erase(id);
    parent.erase(id);
  }
  // The format must match the free Shape function, since the two strings are compared. Looking up
  // children[id] may add an empty entry during the loop, which is harmless because inserting into
  // a std::map keeps references valid.
  std::string Shape(int p = -1) {
    std::string s;
    for (int id : children[p]) {
      if (!s.empty())
        s += ' ';
      s += std::to_string(id);
      if (!children[id].empty())
        s += "(" + Shape(id) + ")";
    }
    return s;
  }
};

// Holds the tree, its model and a map from id to item, which each step must keep in agreement. The
// payloads point into ids, a fixed array whose elements never move, and next hands out each id
// once, even after deletions.
struct RandomRun {
  CVirtualTree tree;
  Model model;
  int ids[4096];
  int next = 0;
  std::mt19937 rng;
  std::map<int, CVirtualTreeItem*> items;

  explicit RandomRun(unsigned seed) : rng(seed) {
    for (int i = 0; i < 4096; ++i)
      ids[i] = i;
  }
  // Gives a number from 0 to n - 1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  int Id(const CVirtualTreeItem* it) { return *static_cast<int*>(it->m_pPayload); }
  // Items linked in the tree, each with its subtree (model ids).
  std::vector<int> Linked() {
    std::vector<int> v;
    for (auto& [id, p] : model.parent)
      v.push_back(id);
    return v;
  }
  void Collect(int id, std::set<int>& out) {
    out.insert(id);
    for (int c : model.children[id])
      Collect(c, out);
  }
  // Finds the subtree through the model, so it has to run before Model::Erase removes those lists.
  void Forget(int id) {
    for (int c : model.children[id])
      Forget(c);
    items.erase(id);
  }

  // Performs one random operation on one random linked item. The model is changed before the tree
  // for moves, because the conditions read the item's links as they were before the call.
  void Step() {
    const std::vector<int> linked = Linked();
    // An empty tree allows only an insert. Above 60 items case 11 joins in as a second delete,
    // raising its share from 1 in 11 to 2 in 12 and holding back growth.
    const int op = linked.empty() ? 0 : Pick(linked.size() > 60 ? 12 : 11);
    const int x = linked.empty() ? -1 : linked[Pick(int(linked.size()))];
    CVirtualTreeItem* item = x < 0 ? nullptr : items[x];
    switch (op) {
      case 0:
      case 1: {  // tree insert before/after: sibling, parent or root
        const bool after = op == 1;
        const int id = next++;
        // Without any item there is no sibling or parent to name, so the new one goes to the root
        // list.
        const int how = x < 0 ? 2 : Pick(3);
        CVirtualTreeItem* made;
        if (how == 0) {  // beside a sibling, with its parent given too
          made = after ? tree.InsertItemAfter(&ids[id], item->m_pParent, item)
                       : tree.InsertItemBefore(&ids[id], item->m_pParent, item);
          model.Place(id, model.parent[x], model.IndexOf(x) + (after ? 1 : 0));
        } else if (how == 1) {  // as a first or last child
          made = after ? tree.InsertItemAfter(&ids[id], item, nullptr) : tree.InsertItemBefore(&ids[id], item, nullptr);
          // With a parent but no sibling, inserting after means the end of the child list and
          // inserting before means its front.
          model.Place(id, x, after ? model.children[x].size() : 0);
        } else {
          made = after ? tree.InsertItemAfter(&ids[id], nullptr, nullptr)
                       : tree.InsertItemBefore(&ids[id], nullptr, nullptr);
          model.Place(id, -1, after ? model.children[-1].size() : 0);
        }
        items[id] = made;
        break;
      }
      // The item becomes the next sibling of its former parent: in 1(2 3), moving 2 left gives
      // 1(3) 2. The call is also made on root items, where nothing may change.
      case 2:
        if (item->m_pParent) {
          const int p = model.parent[x];
          model.Detach(x);
          model.Place(x, model.parent[p], model.IndexOf(p) + 1);
        }
        item->MoveLeft();
        break;
      case 3:
      case 4:
        // The item becomes a child of its previous sibling, last or first: 1(2) 3 turns into 1(2
        // 3) with MoveRight and into 1(3 2) with MoveRightFirst.
        if (item->m_pPrev) {
          const int s = Id(item->m_pPrev);
          model.Detach(x);
          model.Place(x, s, op == 3 ? model.children[s].size() : 0);
        }
        if (op == 3)
          item->MoveRight();
        else
          item->MoveRightFirst();
        break;
      case 5:
        // Only the two ids swap places; their children follow because the model finds them by id.
        if (item->m_pPrev) {
          const size_t i = model.IndexOf(x);
          std::swap(model.ListOf(x)[i], model.ListOf(x)[i - 1]);
        }
        item->MoveUp();
        break;
      case 6:
        if (item->m_pNext) {
          const size_t i = model.IndexOf(x);
          std::swap(model.ListOf(x)[i], model.ListOf(x)[i + 1]);
        }
        item->MoveDown();
        break;
      case 7:
      case 8: {  // detach (from the tree or by the item) and put back somewhere else
        std::set<int> subtree;
        Collect(x, subtree);
        model.Detach(x);
        if (op == 7)
          tree.RemoveItem(item);
        else
          item->Unlink();
        ASSERT_EQ(item->m_pPrev, nullptr);
        ASSERT_EQ(item->m_pNext, nullptr);
        ASSERT_EQ(item->m_pParent, nullptr);
        // The list was taken before the detach and still holds the item and its subtree. Those are
        // left out, since hanging an item below itself would make a cycle.
        std::vector<int> outside;
        for (int id : linked)
          if (!subtree.count(id))
            outside.push_back(id);
        if (outside.empty() || Pick(4) == 0) {
          // Nothing to hang it on (or by choice): delete it, as the caller must.
          Forget(x);
          model.Erase(x);
          EXPECT_EQ(tree.DeleteItem(item), 1);
          break;
        }
        const int t = outside[Pick(int(outside.size()))];
        CVirtualTreeItem* target = items[t];
        switch (Pick(3)) {
          case 0:
            // The target's index is taken after the detach. In 1 2 3, moving 1 before 3 finds 3 at
            // index 1 of the remaining 2 3 and gives 2 1 3.
            item->InsertBefore(target);
            model.Place(x, model.parent[t], model.IndexOf(t));
            break;
          case 1:
            item->InsertAfter(target);
            model.Place(x, model.parent[t], model.IndexOf(t) + 1);
            break;
          default:
            item->InsertAsFirstChild(target);
            model.Place(x, t, 0);
            break;
        }
        break;
      }
      case 9:
      case 11:  // delete with its subtree
        model.Detach(x);
        Forget(x);
        model.Erase(x);
        EXPECT_EQ(tree.DeleteItem(item), 1);
        break;
      case 10:
        // Clearing happens in one of twenty draws of this case, so trees get time to grow; the
        // other draws do nothing. The id counter is kept, so old ids don't return.
        if (Pick(20) == 0) {
          tree.DeleteAllItems();
          model = Model();
          items.clear();
        }
        break;
    }
  }
};

TEST(VirtualTree, RandomOperationsKeepLinksAndMatchTheModel) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    RandomRun run(seed);
    // A step uses at most one new id, so stopping at 4000 keeps the index within the 4096
    // payloads.
    for (int step = 0; step < 300 && run.next < 4000; ++step) {
      ASSERT_NO_FATAL_FAILURE(run.Step());
      ASSERT_NO_FATAL_FAILURE(CheckInvariants(run.tree));
      ASSERT_EQ(Shape(run.tree), run.model.Shape()) << "step " << step;
    }
  }
}

// ---- Single cases ----

struct Fixture : ::testing::Test {
  // Each element equals its index, so an item made with &p[3] appears as 3 in the shape text.
  int p[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  CVirtualTree t;
};
using VirtualTreeCase = Fixture;

TEST_F(VirtualTreeCase, EmptyTree) {
  struct NoCtrl : IVirtualTreeCtrl {
    int calls = 0;
    VTreeHandle InsertPayload(void*, VTreeHandle) override { return ++calls; }
    void SetItemData(VTreeHandle, CVirtualTreeItem*) override { ++calls; }
    void Expand(VTreeHandle, bool) override { ++calls; }
  } ctrl;
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t.FillTreeCtrl(ctrl, 0), 0u);
  t.ExpandAll();
  t.CollapseAll();
  // Clearing an empty tree still reports 1, while deleting a null item reports 0.
  EXPECT_EQ(t.DeleteAllItems(), 1);
  EXPECT_EQ(ctrl.calls, 0);
  EXPECT_EQ(t.GetRootItem(), nullptr);
  EXPECT_EQ(t.DeleteItem(nullptr), 0);
}

TEST_F(VirtualTreeCase, RootInsertsAndEnds) {
  CVirtualTreeItem* a = t.InsertItemBefore(&p[1], nullptr, nullptr);
  EXPECT_EQ(t.GetRootItem(), a);
  EXPECT_EQ(t.GetLastRootItem(), a);
  EXPECT_EQ(t.GetCount(), 1);
  t.InsertItemBefore(&p[2], nullptr, nullptr);
  // With neither parent nor sibling, before puts the item at the front of the root list and after
  // at its end, hence 2 1 3.
  t.InsertItemAfter(&p[3], nullptr, nullptr);
  EXPECT_EQ(Shape(t), "2 1 3");
  CVirtualTreeItem* last = t.InsertItemAfter(&p[4], nullptr, t.GetLastRootItem());
  EXPECT_EQ(t.GetLastRootItem(), last);
  EXPECT_EQ(Shape(t), "2 1 3 4");

  // Unlinking the last root makes the one before it last; the only root leaves both null.
  last->Unlink();
  EXPECT_EQ(*static_cast<int*>(t.GetItemData(t.GetLastRootItem())), 3);
  EXPECT_EQ(t.GetCount(), 4);  // still counted: the caller deletes it
  EXPECT_EQ(t.DeleteItem(last), 1);
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));

  CVirtualTree single;
  CVirtualTreeItem* only = single.InsertItemAfter(&p[1], nullptr, nullptr);
  only->Unlink();
  EXPECT_EQ(single.GetRootItem(), nullptr);
  EXPECT_EQ(single.GetLastRootItem(), nullptr);
  // The unlinked item can no longer be reached from the root list, so it is deleted through its
  // own pointer.
  single.DeleteItem(only);
}

TEST_F(VirtualTreeCase, InsertAfterLastChildExpandsTheParent) {
  CVirtualTreeItem* a = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* c = t.InsertItemAfter(&p[2], a, nullptr);
  // Cleared by hand, so the 1 checked below can only come from the insert.
  a->m_bExpanded = 0;
  CVirtualTreeItem* d = t.InsertItemAfter(&p[3], a, c);
  EXPECT_EQ(t.GetLastChildItem(a), d);
  EXPECT_EQ(a->m_bExpanded, 1);
  // Before the first child with only the sibling given: it becomes the parent's first child.
  CVirtualTreeItem* b = t.InsertItemBefore(&p[4], nullptr, c);
  EXPECT_EQ(t.GetChildItem(a), b);
  EXPECT_EQ(Shape(t), "1(4 2 3)");
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));
}

TEST_F(VirtualTreeCase, DeleteTakesTheSubtree) {
  CVirtualTreeItem* r1 = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* a = t.InsertItemAfter(&p[2], nullptr, nullptr);
  t.InsertItemAfter(&p[3], nullptr, nullptr);
  CVirtualTreeItem* c1 = t.InsertItemAfter(&p[4], a, nullptr);
  t.InsertItemAfter(&p[5], a, nullptr);
  t.InsertItemAfter(&p[6], c1, nullptr);
  EXPECT_EQ(t.GetCount(), 6);
  EXPECT_EQ(t.DeleteItem(a), 1);
  // Item 2 goes with its children 4 and 5 and the grandchild 6: four of the six, which leaves two.
  EXPECT_EQ(t.GetCount(), 2);
  EXPECT_EQ(t.GetNextSiblingItem(r1), t.GetLastRootItem());
  EXPECT_EQ(Shape(t), "1 3");
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));
}

TEST_F(VirtualTreeCase, MovesWithoutTheirPreconditionChangeNothing) {
  CVirtualTreeItem* a = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* b = t.InsertItemAfter(&p[2], nullptr, nullptr);
  CVirtualTreeItem* c = t.InsertItemAfter(&p[3], b, nullptr);
  // The first root has no previous sibling and no parent, the last root has no next one, and item
  // 3 is an only child, so each of these moves lacks what it needs.
  a->MoveUp();
  b->MoveDown();
  a->MoveLeft();
  a->MoveRight();
  a->MoveRightFirst();
  c->MoveUp();
  c->MoveDown();
  c->MoveRight();
  EXPECT_EQ(Shape(t), "1 2(3)");
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));

  // Up on the second of two roots: it is first, the other one last.
  c->MoveLeft();
  // MoveLeft gave 1 2 3, so one step up yields 1 3 2.
  c->MoveUp();
  EXPECT_EQ(Shape(t), "1 3 2");
  CVirtualTree two;
  CVirtualTreeItem* x = two.InsertItemAfter(&p[4], nullptr, nullptr);
  CVirtualTreeItem* y = two.InsertItemAfter(&p[5], nullptr, nullptr);
  y->MoveUp();
  EXPECT_EQ(two.GetRootItem(), y);
  EXPECT_EQ(two.GetLastRootItem(), x);
}

TEST_F(VirtualTreeCase, DepthFirstWalkSteps) {
  // 1(2(3) 4(5(6))) 7
  CVirtualTreeItem* i1 = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* i2 = t.InsertItemAfter(&p[2], i1, nullptr);
  CVirtualTreeItem* i3 = t.InsertItemAfter(&p[3], i2, nullptr);
  CVirtualTreeItem* i4 = t.InsertItemAfter(&p[4], i1, nullptr);
  CVirtualTreeItem* i5 = t.InsertItemAfter(&p[5], i4, nullptr);
  CVirtualTreeItem* i6 = t.InsertItemAfter(&p[6], i5, nullptr);
  CVirtualTreeItem* i7 = t.InsertItemAfter(&p[7], nullptr, nullptr);
  // The step tells how the level changes: -1 goes down to a first child, and a positive number
  // counts the levels climbed. From 6 the walk climbs past 5, 4 and 1 to reach 7, which is 3. At
  // the end the item is null and the step 0.
  struct Step {
    CVirtualTreeItem* from;
    CVirtualTreeItem* next;
    int step;
  };
  const Step steps[] = {{i1, i2, -1}, {i3, i4, 1}, {i2, i3, -1}, {i6, i7, 3}, {i7, nullptr, 0}, {nullptr, nullptr, 0}};
  for (const Step& s : steps) {
    // No case expects 99, so the check also proves that the call writes the step when there is no
    // next item.
    int step = 99;
    EXPECT_EQ(t.GetNextItem(s.from, step), s.next);
    EXPECT_EQ(step, s.step);
  }
  // A childless last child of a last child: two levels up.
  int step = 99;
  t.DeleteItem(i6);
  EXPECT_EQ(t.GetNextItem(i5, step), i7);
  EXPECT_EQ(step, 2);
  // This is not the forward walk reversed: from 4 it gives the previous sibling 2 with step 0, not
  // 3, the deepest item before it. A first child leads to its parent with step 1.
  EXPECT_EQ(t.GetPrevItem(i4, step), i2);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(t.GetPrevItem(i2, step), i1);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(t.GetPrevItem(i1, step), nullptr);
  EXPECT_EQ(step, 0);
}

TEST_F(VirtualTreeCase, RemoveNestedItemThenDeleteIt) {
  CVirtualTreeItem* a = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* b = t.InsertItemAfter(&p[2], a, nullptr);
  t.InsertItemAfter(&p[3], b, nullptr);
  t.InsertItemAfter(&p[4], a, nullptr);
  t.InsertItemAfter(&p[5], nullptr, nullptr);
  t.RemoveItem(b);
  EXPECT_EQ(Shape(t), "1(4) 5");
  // Removing only detaches, so 2 and its child 3 still count here; deleting 2 later takes both off
  // and gives 3.
  EXPECT_EQ(t.GetCount(), 5);
  EXPECT_EQ(Shape(b), "2(3)");  // keeps its children
  // Deleting the detached item must not disturb the root list.
  t.DeleteItem(b);
  EXPECT_EQ(t.GetCount(), 3);
  EXPECT_EQ(Shape(t), "1(4) 5");
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));
  // Removing the first root item.
  t.RemoveItem(a);
  EXPECT_EQ(Shape(t), "5");
  t.DeleteItem(a);
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(t));
}

// The render scene: root items only, ordered by depth; a new object goes after the last item
// of smaller depth, so equal depths put the newest first.
struct SceneObject {
  int depth;
  int id;
  // Kept so that the object's item can be deleted later. The tree stores the object's address, so
  // the object must not move while it is shown.
  CVirtualTreeItem* item = nullptr;
};

void SceneInsert(CVirtualTree& tree, SceneObject& obj) {
  // Searching from the back passes items of equal or greater depth and those without payload. A
  // new depth 2 among 1, 2, 3 passes 3 and 2, stops at 1 and so lands before the older 2.
  CVirtualTreeItem* it = tree.GetLastRootItem();
  while (it && (!it->m_pPayload || static_cast<SceneObject*>(it->m_pPayload)->depth >= obj.depth))
    it = it->m_pPrev;
  // A null result means no item has a smaller depth, so the object goes to the front, or becomes
  // the only item of an empty tree.
  if (it)
    obj.item = tree.InsertItemAfter(&obj, nullptr, it);
  else if (!tree.GetRootItem())
    obj.item = tree.InsertItemAfter(&obj, nullptr, nullptr);
  else
    obj.item = tree.InsertItemBefore(&obj, nullptr, nullptr);
}

// Each id is followed by a space, the last one too, which is why the expected strings end with
// one.
std::string DrawOrder(const CVirtualTree& tree) {
  std::string s;
  for (CVirtualTreeItem* it = tree.GetRootItem(); it; it = it->m_pNext)
    s += std::to_string(static_cast<SceneObject*>(it->m_pPayload)->id) + " ";
  return s;
}

TEST(VirtualTreeScene, DepthOrderOfTheRenderScene) {
  CVirtualTree tree;
  SceneObject objs[] = {{3, 1}, {1, 2}, {2, 3}, {2, 4}, {0, 5}, {5, 6}};
  // The last two objects wait, because depth 0 tests a new front and depth 5 a new end.
  for (int i = 0; i < 4; ++i)
    SceneInsert(tree, objs[i]);
  EXPECT_EQ(DrawOrder(tree), "2 4 3 1 ");  // depths 1, second 2, first 2, 3
  SceneInsert(tree, objs[4]);
  EXPECT_EQ(tree.GetRootItem(), objs[4].item);
  SceneInsert(tree, objs[5]);
  EXPECT_EQ(tree.GetLastRootItem(), objs[5].item);
  EXPECT_EQ(DrawOrder(tree), "5 2 4 3 1 6 ");

  // Hiding deletes the item; a depth change is a delete and a new insert.
  tree.DeleteItem(objs[3].item);
  // The delete goes by the item pointer, so the depth may change before it. The depths left are 0,
  // 2, 3 and 5, and the new 4 goes between the last two.
  objs[1].depth = 4;
  tree.DeleteItem(objs[1].item);
  SceneInsert(tree, objs[1]);
  EXPECT_EQ(DrawOrder(tree), "5 3 1 2 6 ");
  ASSERT_NO_FATAL_FAILURE(CheckInvariants(tree));
}

TEST_F(VirtualTreeCase, FillingAControl) {
  // 1(2 3) 4(5) 6 7(8), where payload 4 inserts nothing, then an item without payload, then 9.
  struct Ctrl : IVirtualTreeCtrl {
    std::vector<std::pair<int, VTreeHandle>> inserted;  // payload id, parent handle
    std::map<VTreeHandle, CVirtualTreeItem*> data;
    std::map<VTreeHandle, bool> expanded;
    VTreeHandle InsertPayload(void* payload, VTreeHandle parent) override {
      const int id = *static_cast<int*>(payload);
      inserted.push_back({id, parent});
      // Zero says that nothing was inserted. The other handles are 100 plus the id, so a parent
      // handle of 107 points to item 7.
      return id == 4 ? 0 : VTreeHandle(100 + id);
    }
    void SetItemData(VTreeHandle h, CVirtualTreeItem* item) override { data[h] = item; }
    void Expand(VTreeHandle h, bool e) override { expanded[h] = e; }
  } ctrl;
  CVirtualTreeItem* i1 = t.InsertItemAfter(&p[1], nullptr, nullptr);
  t.InsertItemAfter(&p[2], i1, nullptr);
  CVirtualTreeItem* i3 = t.InsertItemAfter(&p[3], i1, nullptr);
  CVirtualTreeItem* i4 = t.InsertItemAfter(&p[4], nullptr, nullptr);
  t.InsertItemAfter(&p[5], i4, nullptr);
  t.InsertItemAfter(&p[6], nullptr, nullptr);
  CVirtualTreeItem* i7 = t.InsertItemAfter(&p[7], nullptr, nullptr);
  t.InsertItemAfter(&p[8], i7, nullptr);
  t.InsertItemAfter(nullptr, nullptr, nullptr);
  t.InsertItemAfter(&p[9], nullptr, nullptr);
  i7->m_bExpanded = 0;
  // A leftover handle, set so that the test can see the fill clear it.
  i4->m_hTreeItem = 77;

  // The result is the handle of the first root item; 5 is the parent handle passed on for the
  // roots.
  EXPECT_EQ(t.FillTreeCtrl(ctrl, 5), VTreeHandle(101));
  // Item 5 is absent because its parent 4 got no handle. Item 9 is absent because the item without
  // payload before it ends the fill of that list.
  const std::vector<std::pair<int, VTreeHandle>> order = {{1, 5}, {2, 101}, {3, 101}, {4, 5},
                                                          {6, 5}, {7, 5},   {8, 107}};
  EXPECT_EQ(ctrl.inserted, order);
  // Seven payloads were offered and one was refused, so six handles received their item.
  EXPECT_EQ(ctrl.data.size(), 6u);
  EXPECT_EQ(ctrl.data[103], i3);
  EXPECT_EQ(i3->m_hTreeItem, VTreeHandle(103));
  EXPECT_EQ(i4->m_hTreeItem, 0u);  // nothing inserted: handle cleared, no data, no expansion
  EXPECT_FALSE(ctrl.expanded.count(0));
  EXPECT_TRUE(ctrl.expanded[101]);
  EXPECT_FALSE(ctrl.expanded[107]);

  // Expand and collapse only set the flags.
  t.CollapseAll();
  for (CVirtualTreeItem* it : {i1, i3, i4, i7})
    EXPECT_EQ(it->m_bExpanded, 0);
  t.ExpandAll();
  // Item 5 is a child, which shows that the call reaches below the roots.
  EXPECT_EQ(t.GetChildItem(i4)->m_bExpanded, 1);
}

TEST_F(VirtualTreeCase, CopyLinks) {
  CVirtualTreeItem* a = t.InsertItemAfter(&p[1], nullptr, nullptr);
  CVirtualTreeItem* b = t.InsertItemAfter(&p[2], a, nullptr);
  CVirtualTreeItem copy(&p[9]);
  copy.m_hTreeItem = 5;
  copy.CopyLinksFrom(b);
  EXPECT_EQ(copy.m_pParent, a);
  EXPECT_EQ(copy.m_pTree, &t);
  // Only the links are copied: the handle and the payload stay those of the copy.
  EXPECT_EQ(copy.m_hTreeItem, 5u);
  EXPECT_EQ(copy.m_pPayload, &p[9]);
  // A null source must leave the links as they are; the parent passed on to the other item below
  // proves it.
  copy.CopyLinksFrom(nullptr);
  CVirtualTreeItem other;
  copy.CopyLinksTo(&other);
  EXPECT_EQ(other.m_pParent, a);
}

}  // namespace
