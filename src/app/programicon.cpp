#include "app/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// dist/qxms.svg on its 128 x 128 grid: a 3 x 3 matrix whose lit crossings route inputs to
// outputs. A change there is made here too.
QPixmap Draw(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 128.0, size / 128.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x4e, 0x79));
  p.drawRoundedRect(QRectF(6, 6, 116, 116), 20, 20);
  QPainterPath upper;
  upper.addRoundedRect(QRectF(6, 6, 116, 58), 20, 20);
  upper.addRect(QRectF(6, 44, 116, 20));
  upper.setFillRule(Qt::WindingFill);
  p.setBrush(QColor(0x2a, 0x63, 0x99));
  p.drawPath(upper.simplified());
  p.setPen(QPen(QColor(0x9c, 0xc3, 0xe6), 6, Qt::SolidLine, Qt::RoundCap));
  for (const int at : {38, 64, 90}) {
    p.drawLine(QPointF(26, at), QPointF(102, at));
    p.drawLine(QPointF(at, 26), QPointF(at, 102));
  }
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(QColor(0xff, 0xc0, 0x00));
  for (const QPointF lit : {QPointF(38, 64), QPointF(64, 90), QPointF(90, 38)})
    p.drawEllipse(lit, 10, 10);
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(Draw(size));
  return icon;
}
