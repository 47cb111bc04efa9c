/*
 * Checks that the toolbar, unless the style turns it off, takes 22 pixels from the top of the
 * rectangle the owner sets, and that the move and delete commands act on the current row.
 */
#include "ui/toolbareditlistbox.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolbarEditListBox, ToolbarTakesTheTop22Pixels) {
  for (unsigned style : {0u, LBS_XT_NOTOOLBAR}) {
    QWidget owner;
    owner.resize(300, 300);
    auto* list = new CToolbarEditListBox(&owner, style);
    list->setGeometry(10, 20, 200, 150);
    list->Initialize(true);
    owner.show();
    const bool bar = style == 0;
    EXPECT_EQ(list->GetToolbar() != nullptr, bar);
    // With the bar the top moves from 20 to 20 + 22 = 42 and the height shrinks from 150 to 128,
    // so the bottom edge stays put.
    EXPECT_EQ(list->geometry(), bar ? QRect(10, 42, 200, 128) : QRect(10, 20, 200, 150)) << style;
    if (bar) {
      EXPECT_EQ(list->GetToolbar()->geometry(), QRect(10, 20, 200, 22));
    }
    list->setGeometry(0, 0, 120, 100);  // the owner moves it again
    EXPECT_EQ(list->geometry(), bar ? QRect(0, 22, 120, 78) : QRect(0, 0, 120, 100)) << style;
  }
}

TEST(ToolbarEditListBox, ToolbarCommands) {
  QWidget owner;
  auto* list = new CToolbarEditListBox(&owner);
  list->Initialize(false);
  list->addItems({"a", "b", "c"});
  list->setCurrentRow(0);
  list->OnMoveItemDown();
  list->OnMoveItemDown();
  list->OnMoveItemDown();  // already last
  EXPECT_EQ(list->item(2)->text(), "a");
  EXPECT_EQ(list->currentRow(), 2);
  list->OnMoveItemUp();
  EXPECT_EQ(list->item(1)->text(), "a");
  // The rows are b, a, c with a current, so b and c remain.
  list->OnDeleteItem();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), "c");
}

}  // namespace
