/*
 * Drives the edit tree control and its writer as live widgets, then reads back item styles,
 * painted pixels, recorded command ids and tooltips. The style and key cases share a fixture of
 * one root with two children inside a recording owner; the writer cases fill a bare tree through
 * CEditTreeWriter and cast its opaque handles back to QTreeWidgetItem. A key press sent to the
 * tree becomes a command for its owner, or for the widget above that owner when the tree is told
 * so. Batch insertion is held to the outcome of single inserts, so the two routes have to change
 * together.
 */
#include "device/csdevice.h"
#include "ui/controltestutil.h"
#include "ui/dragdroptreectrl.h"
#include "ui/edittreewriter.h"
#include "library/cslibrarymanager.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

namespace {

// The tree is a child of owner, so destroying owner also frees the tree and its items; the raw
// pointers need no cleanup. Beta sits directly below Alpha, which the caret check with the Down
// key relies on.
struct Fixture {
  Fixture() {
    owner.resize(300, 300);
    tree = new CEditTreeCtrl(&owner);
    tree->setGeometry(0, 0, 300, 300);
    root = tree->InsertItem("Root", 0);
    a = tree->InsertItem("Alpha", 0, root, 1);
    b = tree->InsertItem("Beta", 0, root, 2);
    tree->expandAll();
    owner.show();
  }
  CommandRecorder owner;
  CEditTreeCtrl* tree;
  QTreeWidgetItem *root, *a, *b;
};

TEST(EditTree, StyleLivesOnTheItem) {
  Fixture f;
  QFont font;
  EXPECT_FALSE(f.tree->GetItemColor(f.a).isValid());
  EXPECT_FALSE(f.tree->GetItemFont(f.a, font));
  EXPECT_FALSE(f.tree->HasItemStyle(f.a));

  // Alpha gets a colour and no font, Beta below a font and no colour. Each getter must therefore
  // report its own part as missing while the other part is set.
  f.tree->SetItemColor(f.a, Qt::red);
  EXPECT_EQ(f.tree->GetItemColor(f.a), QColor(Qt::red));
  EXPECT_FALSE(f.tree->GetItemFont(f.a, font));

  QFont own("Serif", 14);
  f.tree->SetItemFont(f.b, own);
  EXPECT_TRUE(f.tree->HasItemStyle(f.b));
  EXPECT_FALSE(f.tree->GetItemColor(f.b).isValid());  // the window-text colour
  ASSERT_TRUE(f.tree->GetItemFont(f.b, font));
  EXPECT_EQ(font.pointSize(), 14);

  f.tree->SetItemBold(f.a, true);
  EXPECT_TRUE(f.tree->GetItemBold(f.a));
  EXPECT_EQ(f.tree->GetItemState(f.a, TVIS_BOLD), TVIS_BOLD);
  f.tree->SetItemBold(f.a, false);
  EXPECT_FALSE(f.tree->GetItemBold(f.a));

  // A new item never inherits the style of a deleted one, wherever it is allocated.
  delete f.a;
  // Twenty inserts give the allocator many chances to reuse the freed address, which would expose
  // a style table keyed by item pointer. f.a dangles from here on and must not be touched again.
  for (int i = 0; i < 20; ++i) {
    QTreeWidgetItem* item = f.tree->InsertItem(QString("New%1").arg(i), 0, f.root, 3);
    EXPECT_FALSE(f.tree->HasItemStyle(item));
  }
}

TEST(EditTree, StyledItemIsPaintedInItsColour) {
  Fixture f;
  f.tree->SetItemColor(f.a, QColor(255, 0, 0));
  f.tree->SetItemBold(f.a, true);
  // The image has the viewport's size, so the rectangle from GetItemTextRect can index its pixels
  // without any conversion.
  QImage image(f.tree->viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  f.tree->viewport()->render(&image);
  const auto count = [&](QTreeWidgetItem* item) {
    const QRect r = f.tree->GetItemTextRect(item);
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The loose thresholds also accept glyph edges blended with the background. The comparison
        // adds 1 for a reddish pixel and 0 otherwise.
        red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
      }
    return red;
  };
  EXPECT_GT(count(f.a), 10);
  EXPECT_EQ(count(f.b), 0);
}

TEST(EditTree, KeysBecomeCommands) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int arrows;
    int command;  // 0: none
  } cases[] = {
      {Qt::Key_Insert, Qt::NoModifier, 0, 1000}, {Qt::Key_Delete, Qt::NoModifier, 0, 1002},
      {Qt::Key_Delete, Qt::ShiftModifier, 0, 1002}, {Qt::Key_Insert, Qt::NoModifier, 1, 1000},
      {Qt::Key_Left, Qt::NoModifier, 1, 1003}, {Qt::Key_Up, Qt::NoModifier, 1, 1004},
      {Qt::Key_Down, Qt::NoModifier, 1, 1005}, {Qt::Key_Right, Qt::NoModifier, 1, 1006},
      {Qt::Key_Down, Qt::NoModifier, 0, 0}, {Qt::Key_Up, Qt::NoModifier, 0, 0},
      {Qt::Key_A, Qt::NoModifier, 1, 0},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case keeps recorded ids and the caret from leaking into the next one.
    Fixture f;
    f.tree->m_bArrowKeysEnabled = c.arrows;
    f.tree->setCurrentItem(f.a);
    Key(f.tree, c.key, c.modifiers);
    // Comparing the whole list also catches a key that sends its command twice or sends a second
    // one along with it.
    EXPECT_EQ(f.owner.ids, c.command ? std::vector<int>{c.command} : std::vector<int>{}) << c.key;
    // A key that became a command never moved the caret.
    if (c.command) {
      EXPECT_EQ(f.tree->currentItem(), f.a) << c.key;
    }
  }
  Fixture f;
  // m_bArrowKeysEnabled keeps its initial value here, so this also pins down that arrows move the
  // caret unless the flag is set.
  f.tree->setCurrentItem(f.a);
  Key(f.tree, Qt::Key_Down);
  EXPECT_EQ(f.tree->currentItem(), f.b);  // arrows left to the tree move its caret
}

// A tree inside a tab control sends to the view that holds the tab control.
TEST(EditTree, OwnersOwnerGetsTheCommands) {
  CommandRecorder view;
  auto* tabs = new QTabWidget(&view);
  auto* tree = new CEditTreeCtrl;
  tabs->addTab(tree, "Tab");
  // QTabWidget reparents its pages into an internal stack, so the tree's Qt parent is not the tab
  // widget and the owner has to be named explicitly.
  tree->SetOwner(tabs);
  tree->m_bNotifyOwnerOwner = 1;
  Key(tree, Qt::Key_Insert);
  EXPECT_EQ(view.ids, std::vector<int>{1000});
  tree->m_bNotifyOwnerOwner = 0;
  Key(tree, Qt::Key_Insert);  // the tab control takes no commands
  // The count stays at 1, the command from the first key press: the second must not reach the view
  // once the flag is cleared.
  EXPECT_EQ(view.ids.size(), 1u);
}

// The device's items through the tree interface land in the control with their styles.
TEST(EditTree, DeviceItemsThroughTheWriter) {
  CDragDropTreeCtrl tree;
  CEditTreeWriter writer(tree);
  CSDevice d;
  d.m_Edit.m_strName = "Matrix";
  d.m_nInputs = 2;
  d.m_nOutputs = 0;
  // On a linked device, 0x01 is expected to give a green entry and 0x11 a red one, as the colour
  // checks below show.
  for (int state : {0x01, 0x11}) {
    d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    d.m_Inputs.back()->m_strName = "In";
    d.m_Inputs.back()->m_nState = state;
  }
  d.m_bLinked = 1;
  auto* item = static_cast<QTreeWidgetItem*>(d.AddToTree(&writer, 0, nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(item->text(0), "Matrix");
  // The item carries the device's own address as its data, so the device has to outlive any use of
  // that data.
  EXPECT_EQ(tree.GetItemData(item), reinterpret_cast<quintptr>(&d));
  EXPECT_EQ(tree.GetItemState(item, TVIS_STATEIMAGEMASK), StateImageBits(6));
  EXPECT_TRUE(item->isExpanded());
  auto* inputs = item->child(0);
  ASSERT_EQ(inputs->childCount(), 2);
  EXPECT_EQ(tree.GetItemImage(inputs->child(0)), 4);
  EXPECT_EQ(tree.GetItemColor(inputs->child(0)), QColor(0, 158, 0));
  EXPECT_EQ(tree.GetItemColor(inputs->child(1)), QColor(255, 0, 0));
  // AddToTree also writes each entry's handle back into its record, which is how code holding only
  // the device finds the row again.
  EXPECT_EQ(d.m_Inputs[1]->m_hItem, inputs->child(1));
}

// Placed inserts, sibling walks and the combo list over the Qt controls.
QStringList Texts(const QTreeWidget& tree, QTreeWidgetItem* parent) {
  QStringList out;
  const int n = parent ? parent->childCount() : tree.topLevelItemCount();
  for (int i = 0; i < n; ++i)
    out << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
  return out;
}

TEST(EditTree, PlacedInsertsAndPickers) {
  CDragDropTreeCtrl tree;
  CEditTreeWriter writer(tree);
  // The mixed case is deliberate: beta falls between alpha and Gamma only when case is ignored,
  // since a case-sensitive order puts Gamma before alpha. Header stays in front although it would
  // sort after beta.
  for (const char* t : {"Header", "alpha", "Gamma"})
    writer.InsertItem(t, 0, nullptr, nullptr);
  CSLibraryManager lib;
  auto* beta = static_cast<QTreeWidgetItem*>(lib.InsertRootSorted(&writer, "beta", 1, 0));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(Texts(tree, nullptr), QStringList({"Header", "alpha", "beta", "Gamma"}));
  EXPECT_EQ(writer.GetItemText(writer.GetNextSibling(beta)), "Gamma");
  // Gamma is the last root, so the step beyond it gives null, the end mark of a sibling walk.
  EXPECT_EQ(writer.GetNextSibling(writer.GetNextSibling(beta)), nullptr);
  writer.InsertItemAt("first", 0, 0, nullptr, TreePlace::First, nullptr, nullptr);
  EXPECT_EQ(writer.GetItemText(writer.GetFirstRoot()), "first");

  auto* parent = tree.InsertItem("P", 0);
  // Traced: b; then B, equal when case is ignored, goes behind it; a goes to the front; c to the
  // end.
  for (const char* t : {"b", "B", "a", "c"})
    writer.InsertItemAt(t, 0, 0, parent, TreePlace::Sorted, nullptr, nullptr);
  EXPECT_EQ(Texts(tree, parent), QStringList({"a", "b", "B", "c"})) << "after equal texts";
  writer.InsertItemAt("after a", 0, 0, parent, TreePlace::After, parent->child(0), &lib);
  EXPECT_EQ(Texts(tree, parent), QStringList({"a", "after a", "b", "B", "c"}));
  EXPECT_EQ(tree.GetItemData(parent->child(1)), reinterpret_cast<quintptr>(&lib));

  // A batch lands as the same inserts one at a time would place it, styled, its handles in
  // the order given; under a parent that has children and under an empty one.
  const std::vector<TreeChild> batch = {{"b", 3, &lib, qRgb(1, 2, 3), 6}, {"B", 4, nullptr, {}, 0},
                                        {"a", 5, &tree, qRgb(9, 9, 9), 0}, {"b", 6, nullptr, {}, 2}};
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty parent" : "parent with children");
    CDragDropTreeCtrl one, many;
    CEditTreeWriter oneWriter(one), manyWriter(many);
    QTreeWidgetItem* oneParent = one.InsertItem("P", 0);
    QTreeWidgetItem* manyParent = many.InsertItem("P", 0);
    if (!empty)
      for (CEditTreeWriter* w : {&oneWriter, &manyWriter})
        w->InsertItemAt("A0", 0, 0, w == &oneWriter ? oneParent : manyParent, TreePlace::Last, nullptr, nullptr);
    // The reference tree is built one insert at a time. A colour is applied only when the entry
    // has one, and a state image only when it is not zero.
    for (const TreeChild& c : batch) {
      TreeItemHandle item = oneWriter.InsertItemAt(c.text, c.image, c.image, oneParent, TreePlace::Sorted, nullptr, c.data);
      if (c.color)
        oneWriter.SetItemColor(item, *c.color);
      if (c.stateImage)
        oneWriter.SetItemStateImage(item, c.stateImage);
    }
    // Handles follow the batch, not the rows: b, B, a, b shows as a, b, B, b under the empty
    // parent, yet made[2] must be the row a.
    const std::vector<TreeItemHandle> made = manyWriter.InsertSortedChildren(manyParent, batch);
    ASSERT_EQ(made.size(), batch.size());
    ASSERT_EQ(Texts(many, manyParent), Texts(one, oneParent));
    for (int i = 0; i < oneParent->childCount(); ++i) {
      QTreeWidgetItem* a = oneParent->child(i);
      QTreeWidgetItem* b = manyParent->child(i);
      EXPECT_EQ(many.GetItemImage(b), one.GetItemImage(a)) << i;
      EXPECT_EQ(many.GetItemData(b), one.GetItemData(a)) << i;
      EXPECT_EQ(many.GetItemState(b), one.GetItemState(a)) << i;
      EXPECT_EQ(many.HasItemStyle(b), one.HasItemStyle(a)) << i;
      EXPECT_EQ(many.GetItemColor(b), one.GetItemColor(a)) << i;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      EXPECT_EQ(manyWriter.GetItemText(made[i]), batch[i].text) << i;
      // Two entries share the text b, so only the images, 3 and 6, prove that each handle belongs
      // to its own entry.
      EXPECT_EQ(many.GetItemImage(static_cast<QTreeWidgetItem*>(made[i])), batch[i].image) << i;
    }
  }

  QComboBox box;
  CComboListWriter sorted(box, true);
  EXPECT_EQ(sorted.AddString("Nordvik"), 0);
  // halcyon goes ahead of Nordvik because case is ignored, and AddString returns the index where
  // the text landed, not the count.
  EXPECT_EQ(sorted.AddString("halcyon"), 0);
  EXPECT_EQ(sorted.AddString("Zed"), 2);
  sorted.SetItemData(2, &lib);
  EXPECT_EQ(box.itemData(2).value<quintptr>(), reinterpret_cast<quintptr>(&lib));
  QComboBox plainBox;
  CComboListWriter plain(plainBox, false);
  plain.AddString("b");
  EXPECT_EQ(plain.AddString("a"), 1);
}

}  // namespace

// A row cut short by a narrow pane shows its whole text as a tooltip; a row shown whole, or
// one with a tooltip of its own, keeps its own.
TEST(EditTree, ARowCutShortShowsItsWholeTextAsATooltip) {
  CEditTreeCtrl tree;
  tree.setHeaderHidden(true);
  auto* longRow = new QTreeWidgetItem(&tree, {QStringLiteral("192.168.001.100 (QX-HC4100 \"Main Hall Controller\")")});
  auto* shortRow = new QTreeWidgetItem(&tree, {QStringLiteral("USB")});
  auto* ownTip = new QTreeWidgetItem(&tree, {QStringLiteral("192.168.001.101 (QX-RL300 \"Relays of the Stage\")")});
  ownTip->setToolTip(0, QStringLiteral("own"));
  // At 140 pixels the long rows cannot fit while USB does. Showing the tree and processing events
  // lays out the rows before their rectangles are used.
  tree.resize(140, 200);
  tree.show();
  QCoreApplication::processEvents();
  const QModelIndex cut = tree.indexFromItem(longRow), whole = tree.indexFromItem(shortRow);
  EXPECT_TRUE(tree.IsItemTextCut(cut));
  EXPECT_FALSE(tree.IsItemTextCut(whole));

  // Sends the help event straight to the viewport, where Qt item views receive it, and returns an
  // empty string when no tooltip is up.
  auto tipAt = [&](QTreeWidgetItem* item) {
    const QPoint at = tree.visualItemRect(item).center();
    QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Asked first, while no tooltip is showing: Qt hides a tooltip after a short delay, so one left
  // by another row could still count as visible here.
  EXPECT_EQ(tipAt(shortRow), QString());
  EXPECT_EQ(tipAt(longRow), longRow->text(0));
  EXPECT_EQ(tipAt(ownTip), QStringLiteral("own"));
}
