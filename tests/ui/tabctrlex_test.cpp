/*
 * Sends the close command to a control with two tabs, then again to the one left, and checks the
 * tabs, the page widgets and the message boxes caught by the fake prompts.
 */
#include "ui/tabctrlex.h"

#include "common/fakeprompts.h"
#include "ui/controlcommand.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

TEST(TabCtrlEx, CloseTabCommandKeepsTheLastTab) {
  FakePrompts prompts;
  CTabCtrlEx tabs;
  // QPointer turns null once its widget is deleted, so a destroyed page can be told from one
  // merely taken out of the control.
  QPointer<QWidget> first = new QLabel("one");
  QPointer<QWidget> second = new QLabel("two");
  tabs.addTab(first, "One");
  tabs.addTab(second, "Two");
  tabs.setCurrentIndex(0);
  CCommandSender::SendCommandTo(&tabs, CMD_CLOSE_TAB);
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), "Two");
  EXPECT_TRUE(first.isNull()) << "its view is destroyed";
  EXPECT_TRUE(prompts.boxes.empty());

  CCommandSender::SendCommandTo(&tabs, CMD_CLOSE_TAB);
  EXPECT_EQ(tabs.count(), 1);
  EXPECT_FALSE(second.isNull());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Cannot remove last tab.");
  EXPECT_EQ(prompts.boxes[0].type, unsigned{qxms::MB_OK});
  CCommandSender::SendCommandTo(&tabs, 105);  // other commands are not its own
  EXPECT_EQ(prompts.boxes.size(), 1u);
}

}  // namespace
