/*
 * Stores an item's object, image number, state bits, colour and font in data roles of the tree
 * item, and paints rows from them with a delegate of its own. The setters write a role, the view
 * repaints, and the delegate reads the values back through the getters. The layout of a row (state
 * image, image, label) is worked out in the delegate, in GetItemTextRect and in ShownItemText, so
 * a change to one must be made in all. Before rows leave the model OnItemsRemoved is called, which
 * lets a derived tree forget its pointers. Certain keys become commands to the owner instead of
 * moving in the view.
 */
#include "ui/edittreectrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

// Paints an item: state image, image, then the label. A highlighted label keeps the native
// look while the tree has the focus; otherwise an item with a style of its own is written in
// its colour and font on the window background, over whatever highlight lies beneath.
class CEditTreeDelegate : public QStyledItemDelegate {
public:
  explicit CEditTreeDelegate(CEditTreeCtrl* tree) : QStyledItemDelegate(tree), m_pTree(tree) {}

  // Measuring, painting and shortening the text all use this font, so their widths agree.
  // GetItemFont leaves the tree's font in place when the item has none, and bold is laid over
  // either.
  static QFont ItemFont(const CEditTreeCtrl* tree, QTreeWidgetItem* item) {
    QFont font = tree->font();
    tree->GetItemFont(item, font);
    if (tree->GetItemBold(item))
      font.setWeight(QFont::Bold);
    return font;
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    QTreeWidgetItem* item = m_pTree->itemFromIndex(index);
    const QFontMetrics fm(ItemFont(m_pTree, item));
    // The 8 spare pixels are enough for ShownItemText to leave the label whole in a row of exactly
    // this width: a text of 50 pixels is then offered 53.
    int width = fm.horizontalAdvance(item ? item->text(0) : QString()) + 8 + CEditTreeCtrl::kIconSize + 3;
    if (item && (m_pTree->GetItemState(item) & TVIS_STATEIMAGEMASK) && !m_pTree->GetStateImageList().empty())
      width += CEditTreeCtrl::kIconSize;
    return QSize(width, qMax(CEditTreeCtrl::kIconSize + 2, fm.height() + 2));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QTreeWidgetItem* item = m_pTree->itemFromIndex(index);
    if (!item)
      return;
    const QRect row = option.rect;
    const int size = CEditTreeCtrl::kIconSize;
    int x = row.left();
    const unsigned state = m_pTree->GetItemState(item);
    // The number sits in the bits from 12 up: state 0x2000 gives image 2. Zero means no state
    // image, so entry 0 of the list is never drawn.
    const int stateImage = static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
    const auto& stateImages = m_pTree->GetStateImageList();
    if (stateImage > 0 && !stateImages.empty()) {
      if (stateImage < static_cast<int>(stateImages.size()))
        stateImages[stateImage].paint(painter, QRect(x, row.top() + (row.height() - size) / 2, size, size));
      // The room is taken even when the number lies beyond the list, as sizeHint and
      // GetItemTextRect also count it.
      x += size;
    }
    const auto& images = m_pTree->GetImageList();
    const int image = m_pTree->GetItemImage(item);
    if (image >= 0 && image < static_cast<int>(images.size()))
      images[image].paint(painter, QRect(x, row.top() + (row.height() - size) / 2, size, size));
    // Moves on with or without an image, so labels on one level line up.
    x += size + 3;

    const QFont font = ItemFont(m_pTree, item);
    const QFontMetrics fm(font);
    // The shortened text sets the label's width, so the highlight ends where the visible text
    // does.
    const QString text = m_pTree->ShownItemText(item, row);
    const QRect label(x, row.top(), fm.horizontalAdvance(text) + 4, row.height());
    const QPalette& pal = m_pTree->palette();
    const bool focus = m_pTree->hasFocus();
    const bool selected = state & TVIS_SELECTED;
    const bool dropHighlight = state & TVIS_DROPHILITED;
    painter->save();
    painter->setFont(font);
    QColor textColor = pal.color(QPalette::Active, QPalette::Text);
    // A drop highlight shows without the focus too, because the drag may come from another
    // control.
    if (dropHighlight || (selected && focus)) {
      painter->fillRect(label, pal.color(QPalette::Active, QPalette::Highlight));
      textColor = pal.color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
      painter->fillRect(label, pal.color(QPalette::Inactive, QPalette::Button).darker(115));
    }
    const QRect glyphs = label.adjusted(2, 0, -2, 0);
    if (!((selected || dropHighlight) && focus) && m_pTree->HasItemStyle(item)) {
      const QColor own = m_pTree->GetItemColor(item);
      // A style may consist of a font alone and then has no valid colour. The text colour must be
      // set anew here: it may still be the one for highlighted text, while the box below is filled
      // with the plain background.
      textColor = own.isValid() ? own : pal.color(QPalette::Active, QPalette::Text);
      const int top = glyphs.top() + (glyphs.height() - fm.height()) / 2;
      painter->fillRect(QRect(glyphs.left(), top, glyphs.width(), fm.height()),
                        pal.color(QPalette::Active, QPalette::Base));
    }
    painter->setPen(textColor);
    painter->drawText(glyphs, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (focus && m_pTree->currentItem() == item) {
      painter->setPen(QPen(pal.color(QPalette::Active, QPalette::Text), 1, Qt::DotLine));
      // drawRect with a pen of width 1 reaches one pixel past the rectangle's size, hence the -1.
      painter->drawRect(label.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

private:
  CEditTreeCtrl* m_pTree;
};

CEditTreeCtrl::CEditTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // The control keeps its own selection in the items' state; the view's is not used.
  setSelectionMode(QAbstractItemView::NoSelection);
  // The view takes the height of the first row for all, so a large tree is laid out without
  // measuring each row; a taller font further down gets no extra height.
  setUniformRowHeights(true);
  setIconSize(QSize(kIconSize, kIconSize));
  setItemDelegate(new CEditTreeDelegate(this));
  // This signal comes while the items and their parent links still exist, which OnItemsRemoved may
  // rely on.
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          &CEditTreeCtrl::OnRowsAboutToBeRemoved);
  // Clearing the tree resets the model and sends no row removals, so null stands for all items.
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { OnItemsRemoved(nullptr); });
}

CEditTreeCtrl::~CEditTreeCtrl() {
  // The items go with the view's base; nothing of ours may hear of them any more.
  disconnect(model(), nullptr, this, nullptr);
}

void CEditTreeCtrl::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
  if (!parentItem)
    return;
  for (int row = first; row <= last && row < parentItem->childCount(); ++row)
    OnItemsRemoved(parentItem->child(row));
}

void CEditTreeCtrl::SetItemColor(QTreeWidgetItem* item, const QColor& color) {
  if (item)
    item->setData(0, kColorRole, color);
}

void CEditTreeCtrl::SetItemFont(QTreeWidgetItem* item, const QFont& font) {
  if (!item)
    return;
  // HasItemStyle looks at the colour role alone. Storing an invalid colour marks the item as
  // styled, and the delegate then paints it in the palette's text colour.
  if (!HasItemStyle(item))
    item->setData(0, kColorRole, QColor());
  item->setData(0, kFontRole, font);
}

void CEditTreeCtrl::SetItemBold(QTreeWidgetItem* item, bool bold) {
  SetItemState(item, bold ? TVIS_BOLD : 0u, TVIS_BOLD);
}

// When false is returned, `font` is left untouched, so callers can preset the default.
bool CEditTreeCtrl::GetItemFont(QTreeWidgetItem* item, QFont& font) const {
  if (!item)
    return false;
  const QVariant value = item->data(0, kFontRole);
  if (!value.isValid())
    return false;
  font = value.value<QFont>();
  return true;
}

bool CEditTreeCtrl::GetItemBold(QTreeWidgetItem* item) const { return GetItemState(item, TVIS_BOLD) != 0; }

QColor CEditTreeCtrl::GetItemColor(QTreeWidgetItem* item) const {
  return item ? item->data(0, kColorRole).value<QColor>() : QColor();
}

bool CEditTreeCtrl::HasItemStyle(QTreeWidgetItem* item) const {
  // Tests whether a value is stored, not whether the colour is valid; an item with only a font
  // passes because of that.
  return item && item->data(0, kColorRole).isValid();
}

// The item belongs to no tree yet, so the caller owns it until it is added.
QTreeWidgetItem* CEditTreeCtrl::NewItem(const QString& text, int image, quintptr data) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kImageRole, image);
  item->setData(0, kItemDataRole, QVariant::fromValue<quintptr>(data));
  item->setData(0, kStateRole, 0u);
  return item;
}

QTreeWidgetItem* CEditTreeCtrl::InsertItem(const QString& text, int image, QTreeWidgetItem* parent,
                                           quintptr data) {
  QTreeWidgetItem* item = NewItem(text, image, data);
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

void CEditTreeCtrl::SetItemData(QTreeWidgetItem* item, quintptr data) {
  if (item)
    item->setData(0, kItemDataRole, QVariant::fromValue<quintptr>(data));
}

quintptr CEditTreeCtrl::GetItemData(QTreeWidgetItem* item) const {
  return item ? item->data(0, kItemDataRole).value<quintptr>() : 0;
}

void CEditTreeCtrl::SetItemState(QTreeWidgetItem* item, unsigned state, unsigned mask) {
  if (!item)
    return;
  const unsigned old = GetItemState(item);
  // Bits outside the mask keep their value: old 0x2002 with state 0 and mask 0x0002 gives 0x2000,
  // so the selection goes and the state image stays.
  const unsigned now = (old & ~mask) | (state & mask);
  if (now != old)
    item->setData(0, kStateRole, now);
}

unsigned CEditTreeCtrl::GetItemState(QTreeWidgetItem* item, unsigned mask) const {
  return item ? item->data(0, kStateRole).toUInt() & mask : 0;
}

void CEditTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image) {
  if (item)
    item->setData(0, kImageRole, image);
}

int CEditTreeCtrl::GetItemImage(QTreeWidgetItem* item) const {
  if (!item)
    return -1;
  const QVariant value = item->data(0, kImageRole);
  // -1 stands for no image, since 0 is a valid number in the list.
  return value.isValid() ? value.toInt() : -1;
}

void CEditTreeCtrl::Expand(QTreeWidgetItem* item, bool expand) {
  if (item)
    item->setExpanded(expand);
}

QTreeWidgetItem* CEditTreeCtrl::GetNextVisibleItem(QTreeWidgetItem* item) const {
  if (!item)
    return nullptr;
  // Goes by the rows as displayed: into the children of an expanded item, past those of a
  // collapsed one, and null after the last row.
  const QModelIndex next = indexBelow(indexFromItem(item));
  return next.isValid() ? itemFromIndex(next) : nullptr;
}

QRect CEditTreeCtrl::GetItemRowRect(QTreeWidgetItem* item) const {
  if (!item)
    return {};
  const QRect cell = visualItemRect(item);
  // Spans the whole viewport width, whereas visualItemRect begins after the indentation.
  return QRect(0, cell.top(), viewport()->width(), cell.height());
}

QRect CEditTreeCtrl::GetItemTextRect(QTreeWidgetItem* item) const {
  if (!item)
    return {};
  const QRect cell = visualItemRect(item);
  // The same offsets as in the delegate's paint, but with the full text, so the rectangle can be
  // wider than a shortened label.
  int x = cell.left() + kIconSize + 3;
  if (GetItemState(item, TVIS_STATEIMAGEMASK) && !m_StateImageList.empty())
    x += kIconSize;
  QFont itemFont = font();
  GetItemFont(item, itemFont);
  if (GetItemBold(item))
    itemFont.setWeight(QFont::Bold);
  return QRect(x, cell.top(), QFontMetrics(itemFont).horizontalAdvance(item->text(0)) + 4, cell.height());
}

void CEditTreeCtrl::SetImageList(std::vector<QIcon> icons) {
  m_ImageList = std::move(icons);
  viewport()->update();
}

void CEditTreeCtrl::SetStateImageList(std::vector<QIcon> icons) {
  m_StateImageList = std::move(icons);
  viewport()->update();
}

// Must name the same keys as the table in keyPressEvent; a key missing here could be taken by a
// window shortcut before it gets there.
bool CEditTreeCtrl::IsCommandKey(const QKeyEvent* event) const {
  switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Delete:
      return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Right:
      return m_bArrowKeysEnabled != 0;
    default:
      return false;
  }
}

bool CEditTreeCtrl::event(QEvent* event) {
  // The tree's keys come before the window's shortcuts, as they did before accelerators.
  if (event->type() == QEvent::ShortcutOverride && IsCommandKey(static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of firing
    // the shortcut.
    event->accept();
    return true;
  }
  return QTreeWidget::event(event);
}

bool CEditTreeCtrl::IsItemTextCut(const QModelIndex& index) const {
  if (!index.isValid())
    return false;
  const QRect shown = visualRect(index).intersected(viewport()->rect());
  const QRect whole = visualRect(index);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = whole;
  const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
  // The first test finds a label that needs more than the visible part, say 120 pixels where 100
  // show. The second finds a row that itself runs out of the viewport, even if its label would
  // fit.
  return needed > shown.width() || whole.width() > shown.width();
}

QString CEditTreeCtrl::ShownItemText(QTreeWidgetItem* item, const QRect& row) const {
  if (!item)
    return {};
  // The label starts after the state image and the image, as the delegate paints them.
  int x = row.left() + kIconSize + 3;
  if ((GetItemState(item) & TVIS_STATEIMAGEMASK) && !m_StateImageList.empty())
    x += kIconSize;
  // A label wider than the row's visible part ends in an ellipsis; its tooltip holds it whole.
  const int right = std::min(row.right(), viewport()->rect().right());
  return QFontMetrics(CEditTreeDelegate::ItemFont(this, item))
      .elidedText(item->text(0), Qt::ElideRight, std::max(0, right - x - 4));
}

bool CEditTreeCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // A tooltip the item has of its own wins; otherwise a row cut short shows its whole text.
    if (index.isValid() && index.data(Qt::ToolTipRole).toString().isEmpty()) {
      if (IsItemTextCut(index))
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), visualRect(index));
      else
        QToolTip::hideText();
      return true;
    }
  }
  return QTreeWidget::viewportEvent(event);
}

void CEditTreeCtrl::keyPressEvent(QKeyEvent* event) {
  // Modifiers are not looked at: Shift+Delete is Delete.
  static constexpr struct {
    int key;
    int command;
    bool arrow;
  } kKeys[] = {
      {Qt::Key_Left, CMD_LEFT_KEY, true},    {Qt::Key_Up, CMD_UP_KEY, true},
      {Qt::Key_Right, CMD_RIGHT_KEY, true},  {Qt::Key_Down, CMD_DOWN_KEY, true},
      {Qt::Key_Delete, CMD_DELETE_KEY, false}, {Qt::Key_Insert, CMD_INSERT_KEY, false},
  };
  for (const auto& k : kKeys) {
    // With the arrow keys switched off they match no entry and go on to the view, which moves its
    // current item.
    if (event->key() == k.key && (!k.arrow || m_bArrowKeysEnabled)) {
      event->accept();
      SendCommand(k.command);
      return;
    }
  }
  QTreeWidget::keyPressEvent(event);
}
