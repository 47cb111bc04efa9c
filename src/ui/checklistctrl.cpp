/*
 * Keeps a list's row check boxes and the box in its header in step, and lets some cells be edited
 * in place. A click on header section 0 sets the header picture and then each row; in the other
 * direction a row change arrives through itemChanged in ItemDataChanged, which works out whether
 * the check state moved, and OnItemChanged then derives the header box from the rows. Row changes
 * leave the header alone until InitHeader has run. An in-place editor writes back through
 * SetCellText, which finds its cell in m_nEditItem and m_nEditSubItem as the click stored them.
 */
#include "ui/checklistctrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kCheckRole = Qt::UserRole + 41;  // the check state last seen, to tell state changes

// A check box picture for the header, drawn by the style as the rows' boxes are.
QIcon CheckIcon(const QWidget* widget, bool checked) {
  const int size = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
  QPixmap pixmap(size, size);
  // A new pixmap holds undefined pixels; clearing it lets the header show through around the box.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  QStyleOptionButton option;
  option.initFrom(widget);
  option.rect = QRect(0, 0, size, size);
  // Replaces the state taken over by initFrom, so the widget's focus or hover does not get into
  // the picture.
  option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, widget);
  return QIcon(pixmap);
}

}  // namespace

// ---- CCheckHeadCtrl ----

CCheckHeadCtrl::CCheckHeadCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // A header emits sectionClicked only while its sections are clickable.
  setSectionsClickable(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(this, &QHeaderView::sectionClicked, this, &CCheckHeadCtrl::OnItemClicked);
}

CCheckHeadCtrl::~CCheckHeadCtrl() = default;

// The image number is stored even without a model; an invalid QVariant removes the picture.
void CCheckHeadCtrl::SetImage(int image) {
  m_nImage = image;
  if (!model())
    return;
  model()->setHeaderData(0, Qt::Horizontal,
                         image == CHECK_IMAGE_NONE ? QVariant()
                                                   : QVariant(CheckIcon(this, image == CHECK_IMAGE_CHECKED)),
                         Qt::DecorationRole);
}

void CCheckHeadCtrl::OnItemClicked(int section) {
  if (section != 0)
    return;
  // Unchecked (1) becomes checked (2); both checked (2) and no image (0) become unchecked (1).
  SetImage(m_nImage != CHECK_IMAGE_UNCHECKED ? CHECK_IMAGE_UNCHECKED : CHECK_IMAGE_CHECKED);
  auto* list = qobject_cast<CCheckListCtrl*>(parentWidget());
  if (!list)
    return;
  // With three unchecked rows, a click makes the header 2; checking row 0 makes OnItemChanged find
  // row 1 unchecked and set the header back to 1, so reading m_nImage in the loop would uncheck
  // the rest.
  const int image = m_nImage;  // each row change may set the header again; all rows follow this
  for (int i = 0; i < list->GetItemCount(); ++i)
    list->SetItemStateImage(i, image);
}

// ---- CCheckListCtrl ----

CCheckListCtrl::CCheckListCtrl(QWidget* parent)
    : QTreeWidget(parent), m_pHeaderCtrl(new CCheckHeadCtrl(this)) {
  setHeader(m_pHeaderCtrl);
  m_pHeaderCtrl->setSectionsClickable(true);  // the view switches it off without sorting
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(this, &QTreeWidget::itemChanged, this, &CCheckListCtrl::ItemDataChanged);
}

CCheckListCtrl::~CCheckListCtrl() = default;

void CCheckListCtrl::InitHeader() {
  // showEvent comes here at every show; the flag keeps a later show from resetting the box.
  if (m_bHeaderReady)
    return;
  m_pHeaderCtrl->SetImage(CHECK_IMAGE_UNCHECKED);
  m_bHeaderReady = true;
}

void CCheckListCtrl::showEvent(QShowEvent* e) {
  QTreeWidget::showEvent(e);
  InitHeader();
}

int CCheckListCtrl::InsertItem(int index, const QString& text) {
  // In a list of 3 rows, index 99 becomes 3 and -5 becomes 0; the caller gets the index really
  // used.
  index = std::clamp(index, 0, topLevelItemCount());
  auto* item = new QTreeWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setText(0, text);
  item->setCheckState(0, Qt::Unchecked);
  // Filled in before the item joins the view, so no itemChanged is emitted and the first real
  // toggle is compared with a known state.
  item->setData(0, kCheckRole, int{Qt::Unchecked});
  insertTopLevelItem(index, item);
  return index;
}

bool CCheckListCtrl::SetItemText(int item, int subItem, const QString& text) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (!it || subItem < 0 || subItem >= columnCount())
    return false;
  it->setText(subItem, text);
  return true;
}

QString CCheckListCtrl::GetItemText(int item, int subItem) const {
  const QTreeWidgetItem* it = topLevelItem(item);
  return it ? it->text(subItem) : QString();
}

// A partly checked row counts as checked. A row that is not user-checkable gives CHECK_IMAGE_NONE,
// so it does not hold the header box at unchecked.
int CCheckListCtrl::GetItemStateImage(int item) const {
  const QTreeWidgetItem* it = topLevelItem(item);
  if (!it || !(it->flags() & Qt::ItemIsUserCheckable))
    return CHECK_IMAGE_NONE;
  return it->checkState(0) == Qt::Unchecked ? CHECK_IMAGE_UNCHECKED : CHECK_IMAGE_CHECKED;
}

bool CCheckListCtrl::SetItemStateImage(int item, int image) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (!it)
    return false;
  it->setCheckState(0, image == CHECK_IMAGE_CHECKED ? Qt::Checked : Qt::Unchecked);
  return true;
}

void CCheckListCtrl::ItemDataChanged(QTreeWidgetItem* item, int column) {
  bool stateChanged = false;
  if (column == 0) {
    const int now = item->checkState(0);
    // itemChanged also reports text edits in column 0; comparing with the stored state tells them
    // apart.
    stateChanged = item->data(0, kCheckRole).toInt() != now;
    if (stateChanged) {
      // Storing the state would itself emit itemChanged and re-enter this method; the block ends
      // before OnItemChanged is called.
      QSignalBlocker quiet(this);
      item->setData(0, kCheckRole, now);
    }
  }
  OnItemChanged(item, stateChanged);
}

void CCheckListCtrl::OnItemChanged(QTreeWidgetItem*, bool stateChanged) {
  if (!m_bHeaderReady || !stateChanged)
    return;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemStateImage(i) == CHECK_IMAGE_UNCHECKED) {
      m_pHeaderCtrl->SetImage(CHECK_IMAGE_UNCHECKED);
      return;
    }
  }
  m_pHeaderCtrl->SetImage(CHECK_IMAGE_CHECKED);
}

// ---- CMyEditBoxDlg ----

CMyEditBoxDlg::CMyEditBoxDlg(const QString& text, CCheckEditListCtrl* owner, int item)
    : CInPlaceEdit(text, item), m_pOwner(owner) {}

CMyEditBoxDlg::~CMyEditBoxDlg() = default;

void CMyEditBoxDlg::Commit(int item, const QString& text) { m_pOwner->SetCellText(item, text); }

// ---- CCheckEditListCtrl ----

CCheckEditListCtrl::CCheckEditListCtrl(QWidget* parent) : CCheckListCtrl(parent) {
  connect(this, &QTreeWidget::itemClicked, this, &CCheckEditListCtrl::OnClickReflect);
  connect(this, &QTreeWidget::itemDoubleClicked, this, &CCheckEditListCtrl::OnClickReflect);
}

CCheckEditListCtrl::~CCheckEditListCtrl() = default;

void CCheckEditListCtrl::OnClickReflect(QTreeWidgetItem* item, int column) {
  // Columns 0 and 1 leave the remembered cell as it was.
  if (column <= 1)
    return;
  // The row under the pointer, as the click reports it.
  m_nEditItem = item ? indexOfTopLevelItem(item) : -1;
  m_nEditSubItem = column;
  if (m_nEditItem < 0 || (column != 2 && column != 3))
    return;
  // visualRect is in viewport coordinates, hence the viewport as the editor's parent below.
  QRect cell = visualRect(indexFromItem(item, column));
  cell.setWidth(columnWidth(column));
  // The item number 0 is not used to find the cell: SetCellText ignores it.
  auto* box = new CMyEditBoxDlg(item->text(column), this, 0);
  box->Create(cell, viewport());
  box->selectAll();
}

bool CCheckEditListCtrl::SetCellText(int, const QString& text) {
  setFocus(Qt::OtherFocusReason);
  // A click in column 4 is remembered too, so the column is checked again here; the focus returns
  // to the list even when nothing is written.
  if ((m_nEditSubItem == 2 || m_nEditSubItem == 3) && m_nEditItem >= 0)
    return SetItemText(m_nEditItem, m_nEditSubItem, text);
  return false;
}
