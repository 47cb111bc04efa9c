/*
 * Gives a list box a row of buttons above it for adding, deleting and moving items. Initialize
 * creates the toolbar as a sibling of the list, under the same parent, and from then on each move
 * or resize by the owner is split: the toolbar takes the top strip and the list the rest. The
 * button handlers work on the current row and keep the moved or new item selected.
 */
#include "ui/toolbareditlistbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

CToolbarEditListBox::CToolbarEditListBox(QWidget* parent, unsigned style)
    : QListWidget(parent), m_nListStyle(style) {}

// The toolbar belongs to the list's parent, so deleting the list alone would leave it behind.
CToolbarEditListBox::~CToolbarEditListBox() { delete m_pToolbar; }

void CToolbarEditListBox::Initialize(bool autoFont) {
  if (autoFont)
    setFont(QApplication::font());
  // The toolbar is created in this parent, so the list must already have its parent when
  // Initialize is called.
  m_pParentWnd = parentWidget();
  if (HasToolbar() && CreateEditGroup())
    FollowOwnerPlace();  // the list's place changes now that a toolbar exists
}

bool CToolbarEditListBox::CreateEditGroup() {
  if (m_pToolbar)
    return true;
  if (!m_pParentWnd)
    return false;
  auto* bar = new QWidget(m_pParentWnd);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  // The stretch comes first and pushes the buttons to the right end.
  layout->addStretch(1);
  const struct {
    QStyle::StandardPixmap icon;
    const char* tip;
    void (CToolbarEditListBox::*command)();
  } buttons[] = {
      {QStyle::SP_FileDialogNewFolder, "New", &CToolbarEditListBox::OnNewItem},
      {QStyle::SP_DialogDiscardButton, "Delete", &CToolbarEditListBox::OnDeleteItem},
      {QStyle::SP_ArrowUp, "Move Item Up", &CToolbarEditListBox::OnMoveItemUp},
      {QStyle::SP_ArrowDown, "Move Item Down", &CToolbarEditListBox::OnMoveItemDown},
  };
  for (const auto& b : buttons) {
    auto* tool = new QToolButton(bar);
    tool->setIcon(style()->standardIcon(b.icon));
    tool->setToolTip(QString::fromLatin1(b.tip));
    tool->setAutoRaise(true);
    tool->setFixedSize(kToolbarHeight, kToolbarHeight);
    connect(tool, &QToolButton::clicked, this, b.command);
    layout->addWidget(tool);
  }
  m_pToolbar = bar;
  // A child added to a parent already on screen stays hidden until shown. isVisibleTo also answers
  // rightly before the parent itself is shown.
  bar->setVisible(isVisibleTo(m_pParentWnd));
  return true;
}

void CToolbarEditListBox::OnWindowPosChanging(QRect& rect) const {
  if (HasToolbar() && m_pToolbar) {
    // setTop leaves the bottom edge in place, so the height shrinks: y 10 with height 100 becomes
    // y 32 with height 78.
    rect.setTop(rect.top() + kToolbarHeight);  // y + 22, height - 22
  }
}

void CToolbarEditListBox::FollowOwnerPlace() {
  // setGeometry below raises move and resize events that lead back here; without these tests each
  // one would cut another strip off the list.
  if (m_bPlacing || !m_pToolbar || geometry() == m_rcPlaced)
    return;  // our own placing, seen now or late (a hidden list gets its events when shown)
  // The owner placed the list at its own rectangle; the toolbar takes that rectangle's top.
  const QRect given = geometry();
  QRect list = given;
  OnWindowPosChanging(list);
  m_bPlacing = true;
  m_pToolbar->setGeometry(given.left(), given.top(), given.width(), kToolbarHeight);
  // Stored before setGeometry, so that events arriving after m_bPlacing is cleared are still known
  // as our own.
  m_rcPlaced = list;
  setGeometry(list);
  m_bPlacing = false;
}

void CToolbarEditListBox::moveEvent(QMoveEvent* e) {
  QListWidget::moveEvent(e);
  FollowOwnerPlace();
}

void CToolbarEditListBox::resizeEvent(QResizeEvent* e) {
  QListWidget::resizeEvent(e);
  FollowOwnerPlace();
}

void CToolbarEditListBox::OnNewItem() {
  auto* item = new QListWidgetItem(QString(), this);
  // List items are not editable by default, and editItem would not open an editor.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  setCurrentItem(item);
  editItem(item);
}

// takeItem hands the item over to the caller, so it must be deleted here; with no current row it
// returns null, which delete ignores.
void CToolbarEditListBox::OnDeleteItem() { delete takeItem(currentRow()); }

void CToolbarEditListBox::OnMoveItemUp() {
  const int row = currentRow();
  if (row <= 0)
    return;
  // The item is taken out before it is inserted: in A B C, moving C up leaves A B and inserts at
  // 1, giving A C B.
  insertItem(row - 1, takeItem(row));
  setCurrentRow(row - 1);
}

void CToolbarEditListBox::OnMoveItemDown() {
  const int row = currentRow();
  if (row < 0 || row + 1 >= count())
    return;
  // The target row counts without the taken item: moving A down in A B C leaves B C and inserts at
  // 1, giving B A C.
  insertItem(row + 1, takeItem(row));
  setCurrentRow(row + 1);
}
