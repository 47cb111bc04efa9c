/*
 * Shows a picture in a frameless window that lets the mouse through and is moved along with the
 * cursor.
 */
#include "ui/dragimage.h"

#include <QBitmap>
#include <QPainter>

CDragImage::CDragImage(const QImage& image, QPoint hotSpot)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus),
      m_hotSpot(hotSpot) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pixmap = QPixmap::fromImage(image);
  // Qt::MaskInColor makes exactly this white transparent; a pixel of 254, 254, 254 stays visible.
  const QBitmap mask = m_pixmap.createMaskFromColor(QColor(255, 255, 255), Qt::MaskInColor);
  m_pixmap.setMask(mask);
  resize(m_pixmap.size());
  // Shaped as well: a desktop without a compositor shows no see-through windows.
  setMask(mask);
}

CDragImage::~CDragImage() = default;

void CDragImage::DragEnter(QPoint screen) {
  // Placed before it is shown, so it does not flash at its old position.
  DragMove(screen);
  show();
}

// With hot spot (-5, -5), screen point (100, 100) puts the window at (105, 105).
void CDragImage::DragMove(QPoint screen) { move(screen - m_hotSpot); }

void CDragImage::DragLeave() { hide(); }

void CDragImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_pixmap);
}
