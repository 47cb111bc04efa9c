/*
 * Draws small command pictures with vector shapes and hands them out as images or icons. A command
 * id is looked up in one table that pairs it with a drawing function; the function paints on a
 * 32-unit square, and the painter's scale turns that into the pixel size asked for. Images are
 * drawn at once, while icons keep only the id and draw when their engine asks. The drawing
 * functions set their own pens and brushes and share nothing but the painter, so a new picture
 * needs a function and a table row.
 */
#include "app/ribbon/ribbonart.h"

#include "ui/drawnicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace {

// Every picture is drawn on a 32-unit square and scaled to the size asked for.
using Draw = void (*)(QPainter&);

void Globe(QPainter& p, QPointF c, qreal r) {
  // The gradient's centre sits up and left of the globe's, which puts the light there; its radius
  // of 1.4 r carries the shading on to the far edge.
  QRadialGradient sea(c - QPointF(r / 3, r / 3), r * 1.4);
  sea.setColorAt(0, QColor(0x9f, 0xd4, 0xff));
  sea.setColorAt(1, QColor(0x1f, 0x6f, 0xc0));
  p.setPen(QPen(QColor(0x18, 0x4f, 0x8c), 1.2));
  p.setBrush(sea);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 170), 1));
  // An ellipse of the full height but 0.45 of the width reads as a pair of meridians.
  p.drawEllipse(c, r * 0.45, r);
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  // At half the radius above or below the centre, a circle's half chord is about 0.866 r, so 0.86
  // r ends the parallels just inside the rim. With r = 11 they reach 9.46 units to each side.
  p.drawLine(QPointF(c.x() - r * 0.86, c.y() - r / 2), QPointF(c.x() + r * 0.86, c.y() - r / 2));
  p.drawLine(QPointF(c.x() - r * 0.86, c.y() + r / 2), QPointF(c.x() + r * 0.86, c.y() + r / 2));
}

void Waves(QPainter& p, QPointF c) {
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 3; ++i) {
    p.setPen(QPen(QColor(0x2e, 0x9b, 0x3a), 2.0, Qt::SolidLine, Qt::RoundCap));
    const qreal r = 4.0 * i;
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: each arc
    // starts at 20 degrees and spans 50, so it opens to the upper right. The radii are 4, 8 and
    // 12.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 20 * 16, 50 * 16);
  }
}

void DrawNetworkScan(QPainter& p) {
  Globe(p, QPointF(13, 18), 11);
  Waves(p, QPointF(18, 14));
}

void DrawAddToScan(QPainter& p) {
  Globe(p, QPointF(13, 18), 11);
  p.setPen(QPen(QColor(0x1c, 0x6b, 0x22), 1));
  p.setBrush(QColor(0x49, 0xb8, 0x45));
  p.drawEllipse(QPointF(24, 8), 7, 7);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 4.5), QPointF(24, 11.5));
  p.drawLine(QPointF(20.5, 8), QPointF(27.5, 8));
}

// The stand hangs below the rectangle given: the neck takes 3 units and the foot 1.5, so a caller
// must leave 4.5 free units under r.
void Monitor(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(0x3a, 0x40, 0x48), 1.2));
  p.setBrush(QColor(0x50, 0x57, 0x60));
  p.drawRoundedRect(r, 1.5, 1.5);
  QLinearGradient screen(r.topLeft(), r.bottomRight());
  screen.setColorAt(0, QColor(0xbf, 0xe6, 0xff));
  screen.setColorAt(1, QColor(0x3f, 0x8f, 0xd8));
  p.setPen(Qt::NoPen);
  p.setBrush(screen);
  p.drawRect(r.adjusted(2, 2, -2, -2));
  p.setBrush(QColor(0x50, 0x57, 0x60));
  // The pen is still off from the screen, so the neck and the foot are plain fills without an
  // outline.
  p.drawRect(QRectF(r.center().x() - 1.5, r.bottom(), 3, 3));
  p.drawRect(QRectF(r.center().x() - 4, r.bottom() + 3, 8, 1.5));
}

void DrawLanDevice(QPainter& p) {
  Monitor(p, QRectF(1, 3, 14, 11));
  Monitor(p, QRectF(17, 13, 14, 11));
  p.setPen(QPen(QColor(0xe0, 0x8a, 0x1e), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath cable(QPointF(8, 19));
  cable.lineTo(8, 28);
  cable.lineTo(24, 28);
  // Starts a second, separate stroke in the same path; the first runs from the left monitor's foot
  // along the bottom, this one from its right side to the top of the other monitor.
  cable.moveTo(15, 8);
  cable.lineTo(24, 8);
  cable.lineTo(24, 11);
  p.drawPath(cable);
}

void DrawUsbDevice(QPainter& p) {
  const QColor ink(0x25, 0x4f, 0x9a);
  p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The stem comes first, then the two branches that leave it at heights 20 and 17; the filled
  // arrow, circle, square and base drawn later cover the line ends.
  p.drawLine(QPointF(16, 5), QPointF(16, 25));
  p.drawPolyline(QPolygonF({QPointF(16, 20), QPointF(8, 14), QPointF(8, 11)}));
  p.drawPolyline(QPolygonF({QPointF(16, 17), QPointF(24, 11), QPointF(24, 9)}));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF({QPointF(16, 1), QPointF(12, 7), QPointF(20, 7)}));
  p.drawEllipse(QPointF(8, 9.5), 2.5, 2.5);
  p.drawRect(QRectF(21.5, 5, 5, 5));
  p.drawEllipse(QPointF(16, 27), 3.5, 3.5);
}

void DrawRs232Device(QPainter& p) {
  QPainterPath shell;
  // The first point is repeated at the end because addPolygon leaves the outline open, and the
  // last side would otherwise get no pen stroke.
  shell.addPolygon(QPolygonF({QPointF(2, 9), QPointF(30, 9), QPointF(26, 23), QPointF(6, 23), QPointF(2, 9)}));
  p.setPen(QPen(QColor(0x5a, 0x60, 0x68), 1.4));
  QLinearGradient metal(0, 9, 0, 23);
  metal.setColorAt(0, QColor(0xe8, 0xea, 0xee));
  metal.setColorAt(1, QColor(0x9a, 0xa0, 0xa8));
  p.setBrush(metal);
  p.drawPath(shell);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x34, 0x3a));
  // Five pins stand at x = 8 to 24 and four below at x = 10 to 22, both 4 units apart; the shift
  // of 2 puts the lower pins between the upper ones.
  for (int i = 0; i < 5; ++i)
    p.drawEllipse(QPointF(8 + 4 * i, 13.5), 1.4, 1.4);
  for (int i = 0; i < 4; ++i)
    p.drawEllipse(QPointF(10 + 4 * i, 18.5), 1.4, 1.4);
}

void DrawStop(QPainter& p) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees instead of 0 gives the octagon flat sides at the top, bottom, left
    // and right. The first corner is 16 + 14 * cos 22.5 = 28.9 across and 16 + 14 * sin 22.5 =
    // 21.4 down.
    const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
  }
  p.setPen(QPen(QColor(0x8a, 0x10, 0x10), 1.2));
  QLinearGradient red(0, 2, 0, 30);
  red.setColorAt(0, QColor(0xf2, 0x5a, 0x4a));
  red.setColorAt(1, QColor(0xb8, 0x16, 0x16));
  p.setBrush(red);
  p.drawPolygon(octagon);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(8, 13.5, 16, 5), 1, 1);
}

void DrawExit(QPainter& p) {
  p.setPen(QPen(QColor(0x6b, 0x45, 0x1f), 1.2));
  p.setBrush(QColor(0xb9, 0x80, 0x44));
  p.drawRect(QRectF(3, 3, 15, 26));
  p.setBrush(QColor(0x8d, 0x5c, 0x2c));
  // The open door leaf is drawn over the frame and shares its left edge; its free edge is lower,
  // from 6 to 31, which gives the perspective.
  p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(12, 6), QPointF(12, 31), QPointF(3, 29)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf0, 0xd0, 0x60));
  p.drawEllipse(QPointF(10, 17), 1.2, 1.2);
  p.setBrush(QColor(0x2e, 0x9b, 0x3a));
  p.drawPolygon(QPolygonF({QPointF(16, 13), QPointF(24, 13), QPointF(24, 8), QPointF(31, 16), QPointF(24, 24),
                           QPointF(24, 19), QPointF(16, 19)}));
}

void DrawWebsite(QPainter& p) {
  Globe(p, QPointF(16, 16), 13);
  p.setPen(QPen(QColor(0x1a, 0x1a, 0x1a), 1));
  p.setBrush(QColor(0xff, 0xff, 0xff, 235));
  p.drawRoundedRect(QRectF(3, 20, 26, 10), 2, 2);
  QFont f = p.font();
  // The size is in units of the 32-unit square, since the painter's scale applies to text as well:
  // at 16 pixels the letters come out 4 pixels high.
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x1f, 0x4f, 0x9a));
  p.drawText(QRectF(3, 20, 26, 10), Qt::AlignCenter, QStringLiteral("www"));
}

void DrawAbout(QPainter& p) {
  QRadialGradient blue(QPointF(12, 10), 20);
  blue.setColorAt(0, QColor(0x7d, 0xb8, 0xf2));
  blue.setColorAt(1, QColor(0x1d, 0x5b, 0xb0));
  p.setPen(QPen(QColor(0x15, 0x45, 0x88), 1.2));
  p.setBrush(blue);
  p.drawEllipse(QPointF(16, 16), 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 9), 2.6, 2.6);
  p.drawRoundedRect(QRectF(13.5, 13.5, 5, 12), 1.5, 1.5);
}

void DrawApplication(QPainter& p) {
  // Three stacked bars: a rack of units.
  const QColor colours[] = {QColor(0xf2, 0x9b, 0x2f), QColor(0x49, 0xb8, 0x45), QColor(0x2f, 0x7c, 0xd6)};
  // Each bar is 7 units high with a step of 9, so the tops lie at 4, 13 and 22 with gaps of 2; the
  // white lamp is centred at 3.5 units below each top.
  for (int i = 0; i < 3; ++i) {
    p.setPen(QPen(colours[i].darker(150), 1));
    p.setBrush(colours[i]);
    p.drawRoundedRect(QRectF(3, 4 + 9 * i, 26, 7), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(24, 7.5 + 9 * i), 1.5, 1.5);
  }
}

void DrawDownloadProject(QPainter& p) {
  // A folder with an arrow coming down into it.
  p.setPen(QPen(QColor(0x9a, 0x6a, 0x12), 1.2));
  p.setBrush(QColor(0xf5, 0xc8, 0x4c));
  p.drawPolygon(QPolygonF({QPointF(2, 14), QPointF(11, 14), QPointF(13, 17), QPointF(30, 17), QPointF(30, 30),
                           QPointF(2, 30)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x7c, 0xd6));
  p.drawPolygon(QPolygonF({QPointF(13, 2), QPointF(19, 2), QPointF(19, 12), QPointF(24, 12), QPointF(16, 21),
                           QPointF(8, 12), QPointF(13, 12)}));
}

struct Picture {
  int id;
  Draw draw;
};

// The ids must be unique, as both look-ups stop at the first match. Two ids may share a function,
// as 359 and 57664 do with DrawAbout.
constexpr Picture kPictures[] = {
    {492, DrawNetworkScan}, {493, DrawAddToScan}, {494, DrawLanDevice},  {495, DrawUsbDevice},
    {496, DrawRs232Device}, {498, DrawStop},      {212, DrawExit},       {354, DrawWebsite},
    {359, DrawAbout},       {500, DrawApplication}, {57664, DrawAbout},  {57665, DrawExit},
    {330, DrawDownloadProject},
};

}  // namespace

namespace ribbonart {

QImage CommandImage(int id, int size) {
  for (const Picture& picture : kPictures) {
    if (picture.id != id)
      continue;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A size of 16 gives a scale of 0.5; the division is in floating point so that sizes below 32
    // do not become 0.
    p.scale(size / 32.0, size / 32.0);
    picture.draw(p);
    return image;
  }
  return {};
}

QIcon CommandIcon(int id) {
  for (const Picture& picture : kPictures)
    if (picture.id == id)
      // Both sizes, drawn when first shown: most commands are on tabs and menus that the window's
      // first paint does not show.
      return QIcon(new CDrawnWhenAsked([id](QIcon& icon) {
        // The id is captured by value because this runs after CommandIcon has returned.
        for (int size : {16, 32})
          icon.addPixmap(QPixmap::fromImage(ribbonart::CommandImage(id, size)));
      }));
  return {};
}

}  // namespace ribbonart
