/*
 * Checks a combo box that keeps a history and a toolbar that hosts two such boxes. A table runs
 * one insert on a fresh box per case and compares the returned index and the entries left. The
 * toolbar test swaps boxes into the places of existing actions, then types and presses Enter,
 * which shows the text in a message, stores it in the list and clears the field. The fake prompts
 * collect the messages over the whole test, so later checks depend on the earlier ones.
 */
#include "common/fakeprompts.h"
#include "ui/toolbarex.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Entries(const QComboBox& box) {
  QStringList list;
  for (int i = 0; i < box.count(); ++i)
    list << box.itemText(i);
  return list;
}

CSmartComboBox& Fill(CSmartComboBox& box, const QStringList& items) {
  for (const QString& item : items)
    box.addItem(item);
  return box;
}

TEST(SmartComboBox, HistoryInserts) {
  const QStringList ten = {"t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2", "t1", "t0"};
  // -2 selects AddString because -1 is itself tested as a position, the end of the list.
  struct Case {
    const char* name;
    QStringList start;
    int index;  // -2: AddString
    const char* text;
    int result;
    QStringList after;
  };
  // Text already held is moved rather than doubled, and takes the new spelling. For the insert at
  // 3, taking b out of row 1 shifts the later rows up, so B lands at 2; for the insert at 1, the
  // old d lies behind the target and the result stays 1.
  const Case cases[] = {
      {"full box drops the oldest", ten, -2, "new", 0,
       {"new", "t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2", "t1"}},
      {"held text in other case moves up", ten, -2, "T3", 0,
       {"T3", "t9", "t8", "t7", "t6", "t5", "t4", "t2", "t1", "t0"}},
      {"empty text", {"a"}, -2, "", -1, {"a"}},
      {"insert at 3 of the text at 1", {"a", "b", "c", "d", "e"}, 3, "B", 2, {"a", "c", "B", "d", "e"}},
      {"insert at 1 of the text at 3", {"a", "b", "c", "d", "e"}, 1, "d", 1, {"a", "d", "b", "c", "e"}},
      {"insert at the end", {"a", "b"}, -1, "c", 2, {"a", "b", "c"}},
      {"insert past the end", {"a", "b"}, 7, "c", 2, {"a", "b", "c"}},
      {"empty insert", {"a"}, 0, "", -1, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSmartComboBox box;
    Fill(box, c.start);
    const QString text = QString::fromLatin1(c.text);
    const int result = c.index == -2 ? box.AddString(text) : box.InsertString(c.index, text);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Entries(box), c.after);
  }
}

TEST(ToolBarEx, CombosTakeTheirPlacesAndEnterShowsTheirCommands) {
  FakePrompts prompts;
  CToolBarEx bar;
  for (const char* text : {"one", "two", "three"})
    bar.addAction(QString::fromLatin1(text));
  EXPECT_TRUE(bar.CreateComboBox(bar.m_wndComboBox1, 0, 32000, 120, 100));
  EXPECT_TRUE(bar.CreateComboBox(bar.m_wndComboBox2, 2, 32001, 90, 100));
  // Place 9 is past the three actions, so the call fails and the second box keeps its place at
  // index 2.
  EXPECT_FALSE(bar.CreateComboBox(bar.m_wndComboBox2, 9, 32002, 90, 100));
  const QList<QAction*> items = bar.actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(bar.widgetForAction(items[0]), &bar.m_wndComboBox1);
  EXPECT_EQ(items[0]->data().toInt(), 32000);
  EXPECT_EQ(items[1]->text(), "two");
  EXPECT_EQ(bar.widgetForAction(items[2]), &bar.m_wndComboBox2);
  EXPECT_EQ(bar.m_wndComboBox1.width(), 120);
  bar.resize(600, 40);  // room for every item: a toolbar hides what does not fit
  bar.show();

  // Enter with nothing typed: no message.
  QTest::keyClick(bar.m_wndComboBox1.lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(prompts.boxes.empty());

  bar.m_wndComboBox2.AddString(QStringLiteral("older"));
  // The field is emptied so that the typed keys make up the whole text.
  bar.m_wndComboBox2.clearEditText();
  QTest::keyClicks(bar.m_wndComboBox2.lineEdit(), QStringLiteral("abc"));
  QTest::keyClick(bar.m_wndComboBox2.lineEdit(), Qt::Key_Return);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Command from ComboBox[2]: abc");
  EXPECT_EQ(prompts.boxes[0].caption, qxms::kAppName);
  EXPECT_EQ(Entries(bar.m_wndComboBox2), QStringList({"older", "abc"}));  // appended, not first
  EXPECT_EQ(bar.m_wndComboBox2.currentText(), "");
  EXPECT_TRUE(Entries(bar.m_wndComboBox1).isEmpty());

  // Both boxes hold text: the first is reported first; a command from a control is not Enter.
  bar.m_wndComboBox1.setEditText(QStringLiteral("x"));
  bar.m_wndComboBox2.setEditText(QStringLiteral("y"));
  // IDOK means Enter only with a null control. This call names a control and the next has another
  // id, so neither adds a message.
  bar.OnCommand(qxms::IDOK, &bar.m_wndComboBox1);
  bar.OnCommand(2, nullptr);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  bar.OnCommand(qxms::IDOK, nullptr);
  // One message from the typed Enter plus one for each of the two filled boxes.
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_EQ(prompts.boxes[1].text, "Command from ComboBox[1]: x");
  EXPECT_EQ(prompts.boxes[2].text, "Command from ComboBox[2]: y");
}

}  // namespace
