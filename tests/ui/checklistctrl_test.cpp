/*
 * Drives a check list and its editable variant with real mouse and key events, and checks the
 * header's check image, the in-place cell editor and the stored cell text. Most cases build a
 * small dialog holding the list and a second line edit, click cells through the viewport, and look
 * up the editor among the viewport's children. Closing an editor has to be followed by a flush of
 * posted events before the tests look for it again. One case uses a bare list that is never shown,
 * to cover the time before the header is ready.
 */
#include "ui/checklistctrl.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A check-edit list of three rows and five columns in a shown, active dialog.
struct Fixture {
  Fixture() {
    auto* layout = new QVBoxLayout(&dialog);
    list = new CCheckEditListCtrl(&dialog);
    list->setColumnCount(5);
    list->setHeaderLabels({"Use", "Name", "Address", "Port", "Note"});
    for (int i = 0; i < 3; ++i) {
      list->InsertItem(i, QString("Unit %1").arg(i));
      for (int c = 1; c < 5; ++c)
        list->SetItemText(i, c, QString("r%1c%2").arg(i).arg(c));
    }
    // A second widget that can take the focus, so a test can move it away from an open editor
    // without pressing a key.
    other = new QLineEdit(&dialog);
    layout->addWidget(list);
    layout->addWidget(other);
    dialog.resize(520, 240);
    dialog.show();
    dialog.activateWindow();
    // The focus checks and shortcut matching depend on an active window, so the tests must not go
    // on before this.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Connected after the rows are filled, so the initial texts are not counted. The comparison
    // adds 1 for columns 2 and 3 and 0 otherwise: a change in column 2 raises the count, a check
    // in column 0 does not.
    QObject::connect(list, &QTreeWidget::itemChanged, [this](QTreeWidgetItem*, int c) {
      changes += c == 2 || c == 3;
    });
  }
  int Header() { return list->GetHeaderCtrl()->GetImage(); }
  // Gives null when no editor is open. A box still waiting for deferred deletion would be found
  // too, so call Settle() after closing one.
  CMyEditBoxDlg* Editor() { return list->viewport()->findChild<CMyEditBoxDlg*>(); }
  // visualRect() is in viewport coordinates, so the click must go to the viewport and not to the
  // list itself.
  void ClickCell(int row, int column) {
    const QRect r = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
  // The plain call leaves deferred deletions pending when no event loop runs, so the second call
  // asks for them by type.
  void Settle() { QCoreApplication::sendPostedEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QDialog dialog;
  CCheckEditListCtrl* list;
  QLineEdit* other;
  int changes = 0;
};

TEST(CheckListCtrl, HeaderBoxFollowsAndSetsTheRows) {
  Fixture f;
  ASSERT_TRUE(f.list->IsHeaderReady());
  EXPECT_EQ(f.Header(), CHECK_IMAGE_UNCHECKED);
  // Two checked rows out of three still leave the header unchecked; it needs all of them.
  for (int i = 0; i < 2; ++i)
    f.list->SetCheck(i, true);
  EXPECT_EQ(f.Header(), CHECK_IMAGE_UNCHECKED);
  f.list->SetCheck(2, true);  // the last unchecked row
  EXPECT_EQ(f.Header(), CHECK_IMAGE_CHECKED);
  f.list->SetItemText(1, 1, "renamed");  // not a state change
  EXPECT_EQ(f.Header(), CHECK_IMAGE_CHECKED);
  f.list->SetCheck(1, false);
  EXPECT_EQ(f.Header(), CHECK_IMAGE_UNCHECKED);
  // Row 1 is unchecked here, so this image deliberately disagrees with the rows. If a text change
  // recomputed the header, it would drop back to unchecked and the next check would fail.
  f.list->GetHeaderCtrl()->SetImage(CHECK_IMAGE_CHECKED);
  f.list->SetItemText(0, 4, "x");
  EXPECT_EQ(f.Header(), CHECK_IMAGE_CHECKED) << "other changes leave the header";

  // A click on the header's first column: checked -> all unchecked, then all checked again.
  const QPoint column0(f.list->header()->sectionViewportPosition(0) + 8, f.list->header()->height() / 2);
  // Starts from the forced checked image with rows 0 and 2 checked and row 1 not, so the first
  // click must follow the header image and clear every row.
  for (int expected : {CHECK_IMAGE_UNCHECKED, CHECK_IMAGE_CHECKED}) {
    QTest::mouseClick(f.list->header()->viewport(), Qt::LeftButton, {}, column0);
    EXPECT_EQ(f.Header(), expected);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(f.list->GetItemStateImage(i), expected) << i;
  }
  f.list->GetHeaderCtrl()->OnItemClicked(1);  // other columns do nothing
  EXPECT_EQ(f.Header(), CHECK_IMAGE_CHECKED);
  EXPECT_TRUE(f.list->GetCheck(0));
}

TEST(CheckListCtrl, NoHeaderChangeBeforeItIsReady) {
  CCheckListCtrl list;  // never shown: the header was not taken over
  list.setColumnCount(2);
  list.InsertItem(0, "a");
  list.SetCheck(0, true);
  EXPECT_FALSE(list.IsHeaderReady());
  EXPECT_EQ(list.GetHeaderCtrl()->GetImage(), CHECK_IMAGE_NONE);
  // The header starts unchecked even though row 0 is already checked: taking it over does not read
  // the rows. That is why the check is then switched off and on again, giving the header a state
  // change to follow.
  list.InitHeader();
  EXPECT_EQ(list.GetHeaderCtrl()->GetImage(), CHECK_IMAGE_UNCHECKED);
  list.SetCheck(0, false);
  list.SetCheck(0, true);
  EXPECT_EQ(list.GetHeaderCtrl()->GetImage(), CHECK_IMAGE_CHECKED);
}

TEST(CheckEditListCtrl, EditorOnlyOverColumnsTwoAndThree) {
  Fixture f;
  for (int column : {1, 4, 0}) {
    f.ClickCell(1, column);
    EXPECT_EQ(f.Editor(), nullptr) << column;
  }
  for (int column : {2, 3}) {
    f.ClickCell(1, column);
    CMyEditBoxDlg* box = f.Editor();
    ASSERT_NE(box, nullptr) << column;
    // The box is a child of the viewport, so its geometry and the cell's rectangle share one
    // coordinate system and can be compared directly.
    EXPECT_EQ(box->geometry(), f.list->visualRect(f.list->model()->index(1, column)));
    EXPECT_EQ(box->selectedText(), QString("r1c%1").arg(column));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(f.list->m_nEditItem, 1);
    // Closes the editor so that the next column starts without one.
    QTest::keyClick(box, Qt::Key_Escape);
    f.Settle();
  }
}

TEST(CheckEditListCtrl, EnterCommitsOnceEscapeNothing) {
  Fixture f;
  f.ClickCell(2, 3);
  CMyEditBoxDlg* box = f.Editor();
  ASSERT_NE(box, nullptr);
  QTest::keyClicks(box, "4580");
  // Return moves the focus as well, and a focus loss commits by itself, so the count of 1 below
  // demands that both paths together report a single change.
  QTest::keyClick(box, Qt::Key_Return);  // commits, and the list takes the focus
  EXPECT_TRUE(f.list->hasFocus());
  f.Settle();
  EXPECT_EQ(f.list->GetItemText(2, 3), "4580");
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.Editor(), nullptr);

  f.ClickCell(0, 2);
  QTest::keyClicks(f.Editor(), "gone");
  QTest::keyClick(f.Editor(), Qt::Key_Escape);
  f.Settle();
  EXPECT_EQ(f.list->GetItemText(0, 2), "r0c2");
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.Editor(), nullptr);

  f.ClickCell(0, 2);  // a focus loss alone commits
  QTest::keyClicks(f.Editor(), "moved");
  // The count is cumulative: 1 from the Return commit, still 1 after Escape, and 2 after this one.
  f.other->setFocus();
  f.Settle();
  EXPECT_EQ(f.list->GetItemText(0, 2), "moved");
  EXPECT_EQ(f.changes, 2);
  EXPECT_EQ(f.Editor(), nullptr);
}

TEST(CheckEditListCtrl, EditorKeysNeverReachWindowShortcuts) {
  Fixture f;
  std::vector<int> fired;
  const QKeySequence keys[] = {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Delete),
                               QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_C)};
  // The recorded number is the index in keys, so 3 stands for Ctrl+C.
  for (int i = 0; i < 4; ++i) {
    auto* s = new QShortcut(keys[i], &f.dialog);
    QObject::connect(s, &QShortcut::activated, [&fired, i] { fired.push_back(i); });
  }
  auto* button = new QPushButton("Plain", &f.dialog);
  // A child added to a dialog that is already visible stays hidden until it is shown explicitly.
  button->show();
  QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(fired, std::vector<int>{3}) << "the shortcuts work elsewhere";
  fired.clear();
  f.ClickCell(1, 2);
  CMyEditBoxDlg* box = f.Editor();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  // The whole text is selected when the box opens and copying keeps the selection, so a single
  // Delete empties it. Return then commits the empty text to the cell.
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->text(), "") << "Delete went to the box";
  QTest::keyClick(box, Qt::Key_Return);
  f.Settle();
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(f.list->GetItemText(1, 2), "");
  f.ClickCell(1, 3);
  QTest::keyClick(f.Editor(), Qt::Key_Escape);
  f.Settle();
  EXPECT_TRUE(fired.empty());
  // Escape would also close a QDialog that received it, which the shortcut list alone would not
  // reveal.
  EXPECT_TRUE(f.dialog.isVisible());
}

}  // namespace
