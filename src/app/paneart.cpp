/*
 * Paints the panes' icons in code, so no image files are loaded. Each picture starts as a
 * transparent image, is drawn with QPainter and, for icons, becomes a pixmap, which needs a
 * running QGuiApplication. The list functions call the single-image functions in index order, so a
 * position in a list is the image number the trees use.
 */
#include "app/paneart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace paneart {

namespace {

// The fill is needed because a new QImage holds undefined pixels, which would show around the
// drawing.
QImage Blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A small box with an arrow: out of it (transmitter) or into it (receiver).
void DrawUnit(QPainter& p, bool transmitter) {
  p.setPen(QPen(QColor(40, 60, 90), 1));
  p.setBrush(QColor(transmitter ? 120 : 90, transmitter ? 170 : 190, transmitter ? 230 : 120));
  p.drawRect(1, 5, 9, 8);
  p.setPen(QPen(QColor(30, 30, 30), 1.5));
  // Half the height of the box, which spans 5 to 13. Both arrows share the shaft from x 10 to 15
  // and differ only in which end has the head.
  const int y = 9;
  if (transmitter) {
    p.drawLine(10, y, 15, y);
    p.drawLine(13, y - 2, 15, y);
    p.drawLine(13, y + 2, 15, y);
  } else {
    p.drawLine(10, y, 15, y);
    p.drawLine(12, y - 2, 10, y);
    p.drawLine(12, y + 2, 10, y);
  }
}

void DrawPadlock(QPainter& p, bool shut, const QColor& body) {
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(4, 6);
  shackle.lineTo(4, 3.5);
  // Starts at the left end, (4, 3.5), and sweeps clockwise over the top to (9, 3.5). The right leg
  // then runs to 6, the top of the body, when shut, or stops at 4 and leaves a gap of 2 when open.
  shackle.arcTo(4, 1, 5, 5, 180, -180);
  shackle.lineTo(9, shut ? 6 : 4);
  p.drawPath(shackle);
  p.setPen(QPen(QColor(50, 50, 50), 1));
  p.setBrush(body);
  p.drawRect(2, 6, 9, 6);
}

}  // namespace

QImage ItemImage(int index) {
  QImage image = Blank(kItemImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (index == 0 || index == 1) {
    DrawUnit(p, index == 0);
  } else {
    // Plain markers of distinct hues for the slots no tree uses yet.
    p.setPen(QPen(QColor(70, 70, 70), 1));
    // Steps the hue by 37 degrees and wraps at 360: index 2 gives 74 and index 10 gives 10.
    p.setBrush(QColor::fromHsv((index * 37) % 360, 140, 220));
    p.drawRoundedRect(3, 3, 10, 10, 2, 2);
  }
  return image;
}

QImage StateImage(int index) {
  QImage image = Blank(kStateImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Images 1 to 7 are dots growing from radius 2.4 to 4.8, 8 to 11 are open padlocks and 12
  // upwards are shut ones. On the platform's trees the image number is bits 12 to 15 of the item
  // state, so a two-bit state of 1, 2 or 3 in the top bits picks 4, 8 or 12.
  if (index < 8) {
    if (index == 0)
      return image;  // state 0 shows nothing
    p.setPen(QPen(QColor(40, 90, 40), 1));
    p.setBrush(QColor(60 + 20 * index, 170, 60));
    const double r = 2.0 + 0.4 * index;
    p.drawEllipse(QPointF(6.5, 6.5), r, r);
  } else {
    const bool shut = index >= 12;
    DrawPadlock(p, shut, shut ? QColor(220, 170, 40) : QColor(200, 200, 200));
  }
  return image;
}

std::vector<QIcon> ItemImageList() {
  std::vector<QIcon> icons;
  for (int i = 0; i < kItemImageCount; ++i)
    icons.emplace_back(QPixmap::fromImage(ItemImage(i)));
  return icons;
}

// The blank image 0 keeps its place in the list; dropping it would shift every state to the wrong
// picture.
std::vector<QIcon> StateImageList() {
  std::vector<QIcon> icons;
  for (int i = 0; i < kStateImageCount; ++i)
    icons.emplace_back(QPixmap::fromImage(StateImage(i)));
  return icons;
}

namespace {

// A sheet with an arrow down into it (read) or up out of it (update).
QIcon SheetArrow(bool down) {
  QImage image = Blank(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(80, 80, 80), 1));
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(2, 6, 10, 9);
  p.setPen(QPen(down ? QColor(30, 110, 200) : QColor(200, 110, 30), 2));
  // Drawn after the sheet so that it lies over the sheet's top edge at y 6. The shaft is the same
  // both ways; the head sits at y 10 for down and y 1 for up.
  p.drawLine(11, 1, 11, 10);
  if (down) {
    p.drawLine(8, 7, 11, 10);
    p.drawLine(14, 7, 11, 10);
  } else {
    p.drawLine(8, 4, 11, 1);
    p.drawLine(14, 4, 11, 1);
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QIcon ReadDeviceIcon() { return SheetArrow(true); }
QIcon UpdateDeviceIcon() { return SheetArrow(false); }

QCursor StateCursor(bool on) {
  return QCursor(on ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

}  // namespace paneart

namespace paneart {

// The size is set in pixels, not points, so the glyph fits the 16-pixel image at any screen
// resolution. Box and text rectangle share the centre (8, 8).
QIcon GlyphIcon(QChar glyph) {
  QImage image = Blank(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(QColor(235, 240, 248));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  QFont font;
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(40, 60, 100));
  p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(glyph));
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace paneart
