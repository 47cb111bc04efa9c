/*
 * Keeps the state of one drag for the tree and list controls: the remembered press, the floating
 * image and the listeners to be told. A control calls PressLeavesDragRect on moves, then
 * ShowDragImage, MoveDragImage while dragging, and HideDragImage and NotifyDrop at the end. The
 * rows picture is built separately, before the drag is shown.
 */
#include "ui/dragdropcore.h"

#include "ui/dragdroptreectrl.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

CDragDropCore::CDragDropCore() = default;
CDragDropCore::~CDragDropCore() = default;

bool CDragDropCore::PressLeavesDragRect(const QMouseEvent* event) {
  if (!m_bLeftPressed || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
    return false;
  // Forgetting the press makes the answer true once per press, so a drag that fails to start is
  // not tried again on the next move.
  m_bLeftPressed = false;
  return true;
}

void CDragDropCore::ShowDragImage(const QImage& image, QPoint hotSpot, QPoint screen) {
  m_pDragImage = std::make_unique<CDragImage>(image, hotSpot);
  m_pDragImage->DragEnter(screen);
  // The left button is down, so every move and the release come here, over any window.
  for (CDragEventListener* listener : m_Listeners)
    listener->OnBeginDrag();
}

void CDragDropCore::HideDragImage() {
  if (m_pDragImage)
    m_pDragImage->DragLeave();
  m_pDragImage.reset();
}

void CDragDropCore::MoveDragImage(QPoint screen, QPoint reported) {
  if (m_pDragImage)
    m_pDragImage->DragMove(screen);
  for (CDragEventListener* listener : m_Listeners)
    listener->OnDragMove(reported.x(), reported.y());
}

// Listeners hear screen coordinates from here, whereas the list's own mouse moves report a point
// in its view.
void CDragDropCore::FollowCursor() {
  if (!m_bDragging)
    return;
  const QPoint screen = QCursor::pos();
  MoveDragImage(screen, screen);
}

void CDragDropCore::NotifyDrop(QPoint point, QTreeWidgetItem* item) {
  for (CDragEventListener* listener : m_Listeners)
    listener->OnDrop(point.x(), point.y(), item);
}

// The tree is told of points outside its view too, so it can follow the drag leaving it.
// m_pMainFrame must be set; callers test it first.
bool CDragDropCore::DragOverPane(int kind, Qt::KeyboardModifiers modifiers, QPoint screen) {
  QWidget* view = m_pMainFrame->GetPaneView(kind);
  if (CDragDropTreeCtrl* tree = m_pMainFrame->GetPaneTree(kind))
    tree->DragOverFromOutside(modifiers, screen);
  return view && view->rect().contains(view->mapFromGlobal(screen));
}

QImage CreateRowsDragImage(const QFont& font, const std::vector<DragImageRow>& rows, int iconSize,
                           int iconRoom, int imageHeight) {
  if (rows.empty())
    return {};
  const QFontMetrics fm(font);
  int textWidth = 0;
  for (const DragImageRow& row : rows)
    textWidth = std::max(textWidth, fm.horizontalAdvance(row.text));
  // The frame holds the widest label whole, with a margin on both sides.
  const int width = textWidth + iconRoom + 8;
  // With a font height of 16 each row takes 18 pixels, so three rows give 54; a fixed imageHeight
  // cuts off whatever lies below it.
  const int height = fm.height();
  const int count = static_cast<int>(rows.size());
  QImage image(width + 2, imageHeight > 0 ? imageHeight : (height + 2) * count, QImage::Format_RGB32);
  if (image.isNull())
    return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (int i = 0; i < count; ++i) {
    const int x = 1, y = 1 + i * (height + 2);
    const bool last = i == count - 1;
    // The last connector stops at its tick, 8 pixels down; the others run 18, to the top of the
    // next row at font height 16.
    painter.drawLine(x, y, x, y + (last ? 8 : 18));
    painter.drawLine(x, y + 8, x + 5, y + 8);
    if (rows[i].icon)
      rows[i].icon->paint(&painter, QRect(x + 3, y, iconSize, iconSize));
    // For text 40 wide and iconRoom 16, width is 64 and the frame spans 20 to 63; text starting at
    // 23 has 41 pixels.
    const QRect frame(QPoint(x + 3 + iconRoom, y), QPoint(width - 1, y + height - 2));
    painter.drawRect(frame);
    painter.drawText(frame.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     rows[i].text);
  }
  return image;
}
