/*
 * Turns a graphic element's settings into pixels. The constructor copies what it needs out of the
 * element and computes the corner geometry once; Resize then sets the body size, and nothing is
 * drawn before that. Prepare builds whichever of the two bitmaps is absent, and Render calls it
 * before blitting, so a cleared bitmap is simply made again at the next draw. The shape bitmap
 * depends on the size given to Resize, the caption bitmap on the caption rectangle alone.
 */
#include "project/esgraphic.h"

#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/textelement.h"
#include "platform/imagememory.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <memory>

namespace {

// A transparent ARGB bitmap of the size, capped; null for an empty size.
QImage NewBitmap(int w, int h) {
  if (w <= 0 || h <= 0)
    return QImage();
  // Each side is capped separately: a body of 10000 by 50 gets a bitmap of 4096 by 50.
  return qxms::NewClearImage(std::min(w, kMaxBodyBitmapSide), std::min(h, kMaxBodyBitmapSide),
                             QImage::Format_ARGB32_Premultiplied);
}

// Our painters work like the panel's: no smoothing, odd-even fill, flat line ends.
void PreparePainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QPen FlatPen(const QColor& color, qreal width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// Our angles run clockwise on the y-down grid; Qt's run counter-clockwise, in 16ths.
int QtAngle(float degrees) { return static_cast<int>(std::lround(-degrees * 16.0f)); }

// Maps part p of source s into destination dz: the offset inside s is scaled, then moved to dz.
// With s.left 10, p.left 30, sx 2 and dz.left 5 the piece starts at x 45.
QRectF Piece(const QRect& p, const QRect& s, const QRectF& dz, float sx, float sy) {
  return QRectF((p.left() - s.left()) * sx + dz.left(), (p.top() - s.top()) * sy + dz.top(), p.width() * sx,
                p.height() * sy);
}

// Passes a size rather than corners, because QRect counts its right and bottom as inside the
// rectangle.
QRect ToQRect(const PanelRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

QColor ParseGraphicColor(const QString& text) {
  // The masks keep each channel within QColor's range of 0 to 255.
  return QColor(HexSlice(text, 0) & 0xFF, HexSlice(text, 2) & 0xFF, HexSlice(text, 4) & 0xFF, HexSlice(text, 6) & 0xFF);
}

ESGraphic::ESGraphic(const CGraphicElement* body) {
  // Without an element the member defaults stand: no points, fill, outline or caption.
  if (!body)
    return;
  const uint16_t flags = body->GetFlags();
  m_bStroke = flags & kGraphicOutline;
  m_bFill = flags & kGraphicFill;
  m_bCaptionFrame = flags & kGraphicCaptionFrame;
  m_bCaptionOpaque = flags & kGraphicCaptionBackground;
  m_bHasCaption = body->GetCaptionCorner() != 0;
  m_Background = ParseGraphicColor(body->GetCaptionBackground());
  m_Stroke = ParseGraphicColor(body->GetStrokeColor());
  m_Fill = ParseGraphicColor(body->GetFillColor());
  m_Fill2 = ParseGraphicColor(body->GetFill2Color());
  const auto& points = body->GetPoints();
  // The corner count may be negative or exceed the points held, so it is clamped: 5 corners over 4
  // points use 4, and -1 uses none.
  const size_t used = std::min<size_t>(points.size(), static_cast<size_t>(std::max(0, body->GetCornerCount())));
  for (size_t i = 0; i < used; ++i)
    m_Points.emplace_back(points[i].x, points[i].y);
  m_nRadius = body->GetRadius();
  m_nGradient = body->GetGradient();
  m_nStrokeType = body->GetLineMode();
  m_nEdgeMask = body->GetStrokeMask() & 0xFFFF;
  if (const CElement* caption = body->GetCaptionElement())
    m_rcCaption = caption->GetDisplayRect();
  // Needs the points and the radius set above; neither changes afterwards, so the geometry is not
  // computed again.
  m_Geometry = ComputeGraphicGeometry(m_Points, m_nRadius);
}

std::unique_ptr<ESGraphic> ESGraphic::Copy(bool withBitmaps) const {
  std::unique_ptr<ESGraphic> copy(new ESGraphic(*this));
  if (!withBitmaps) {
    // QImage copies share pixels until one is written, so clearing these affects the copy alone,
    // and its next Prepare rebuilds them.
    copy->m_ShapeBitmap = QImage();
    copy->m_CaptionBitmap = QImage();
  }
  return copy;
}

bool ESGraphic::Resize(int width, int height) {
  if (m_Size == QSize(width, height))
    return true;
  m_Size = QSize(width, height);
  // Only the shape is dropped; the caption bitmap is sized by m_rcCaption, which a resize leaves
  // alone.
  m_ShapeBitmap = QImage();
  return true;
}

void ESGraphic::BuildShape() {
  m_ShapeBitmap = NewBitmap(m_Size.width(), m_Size.height());
  if (m_ShapeBitmap.isNull())
    return;
  ++m_nBitmapsMade;
  QPainter p(&m_ShapeBitmap);
  PreparePainter(p);
  // Shifts by half the pen width: a 2-pixel line along x 0 would otherwise cover -1 to 1 and lose
  // half at the bitmap's edge. The fill moves too, so both stay aligned.
  if (m_bStroke)
    p.translate(m_nStrokeType > 0 ? QPointF(1, 1) : QPointF(0.5, 0.5));
  const int n = m_Geometry.count;
  if (m_bFill) {
    QBrush brush(m_Fill);
    if (m_nGradient != 0) {
      const qreal w = m_Size.width(), h = m_Size.height();
      QLinearGradient g;
      switch (m_nGradient) {
      case 1: g = QLinearGradient(0, 0, w, 0); break;
      case 2: g = QLinearGradient(0, 0, 0, h); break;
      case 3: g = QLinearGradient(0, 0, w, h); break;
      default: g = QLinearGradient(w, 0, 0, h); break;
      }
      g.setColorAt(0, m_Fill);
      g.setColorAt(1, m_Fill2);
      brush = QBrush(g);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    auto fillPolygon = [&](const QPointF* pts, int count) {
      p.drawPolygon(pts, count, Qt::OddEvenFill);
    };
    if (m_nRadius == 0) {
      fillPolygon(m_Geometry.polygon.data(), n);
    } else {
      // A rounded body is filled in pieces: each corner, the band along the edge after it, and
      // last the inner polygon. Two points enclose no inner area, so there the pies and bands are
      // the whole shape.
      for (int i = 0; i < n; ++i) {
        const ESGraphicCorner& k = m_Geometry.corners[i];
        if (k.polygonCorner)
          fillPolygon(k.outline.data(), 16);
        else if (k.sweep != 0)
          p.drawPie(k.arcBox, QtAngle(k.start), QtAngle(k.sweep));
        fillPolygon(k.band.data(), 4);
      }
      if (n > 2)
        fillPolygon(m_Geometry.polygon.data(), n);
    }
  }
  if (m_bStroke) {
    p.setBrush(Qt::NoBrush);
    p.setPen(FlatPen(m_Stroke, m_nStrokeType > 0 ? 2 : 1));
    if (m_nRadius == 0) {
      const int count = static_cast<int>(m_Points.size());
      // Bit k switches the edge from point k to k + 1, and the bit after those the closing edge.
      // With four points, mask 0x5 draws the first and third edges. After 16 edges the bits repeat
      // from bit 0.
      unsigned bit = 1;
      for (int k = 0; k + 1 < count; ++k) {
        if (m_nEdgeMask & bit)
          p.drawLine(m_Points[k], m_Points[k + 1]);
        bit = (bit << 1) & 0xFFFF;
        if (bit == 0)
          bit = 1;
      }
      if (count > 1 && (m_nEdgeMask & bit))
        p.drawLine(m_Points[count - 1], m_Points[0]);
    } else if (m_nEdgeMask != 0) {
      // With a radius the mask is not read edge by edge: any non-zero value draws every arc and
      // edge.
      for (int i = 0; i < n; ++i) {
        const ESGraphicCorner& k = m_Geometry.corners[i];
        if (k.sweep != 0)
          p.drawArc(k.arcBox, QtAngle(k.start), QtAngle(k.sweep));
        p.drawLine(k.band[0], k.band[1]);
      }
    }
  }
}

void ESGraphic::BuildCaption() {
  const int w = m_rcCaption.Width(), h = m_rcCaption.Height();
  m_CaptionBitmap = NewBitmap(w, h);
  if (m_CaptionBitmap.isNull())
    return;
  ++m_nBitmapsMade;
  m_CaptionBitmap.fill(m_bCaptionOpaque ? m_Background : QColor(0, 0, 0, 0));
  if (!m_bCaptionFrame)
    return;
  QPainter p(&m_CaptionBitmap);
  PreparePainter(p);
  // Pixel centres, so that a 1-pixel line covers exactly the pixels it names.
  p.translate(0.5, 0.5);
  const QPen normal = FlatPen(m_Stroke, 1);
  auto line = [&](const QPen& pen, int x1, int y1, int x2, int y2) {
    p.setPen(pen);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  };
  // The lines run round the box head to tail: a flat end does not cover its end point, and the
  // next line starts there.
  line(normal, 0, 0, w - 1, 0);
  line(normal, w - 1, 0, w - 1, h - 1);
  line(normal, 0, h - 1, 0, 0);
  if (m_nStrokeType == 1 || m_nStrokeType == 2) {
    // A channel of 100 becomes 190, one of 200 stops at 255.
    const QColor light(std::min(255, m_Stroke.red() + 90), std::min(255, m_Stroke.green() + 90),
                       std::min(255, m_Stroke.blue() + 90), m_Stroke.alpha());
    // Type 2 mixes two colours: the outer bottom line and the inner top, right and left lines are
    // light, the rest keep the stroke colour. Type 1 draws both rings in the stroke colour.
    const QPen inner = m_nStrokeType == 2 ? FlatPen(light, 1) : normal;
    line(inner, w - 1, h - 1, 0, h - 1);
    line(inner, 1, 1, w - 2, 1);
    line(inner, w - 2, 1, w - 2, h - 2);
    line(inner, 1, h - 2, 1, 1);
    line(normal, w - 2, h - 2, 1, h - 2);
  } else {
    line(normal, w - 1, h - 1, 0, h - 1);
  }
}

bool ESGraphic::Prepare() {
  // Only 0 by 0 stops here. With one side zero the shape stays null, though the caption may still
  // be built.
  if (m_Size.width() == 0 && m_Size.height() == 0)
    return false;
  bool made = false;
  if (m_ShapeBitmap.isNull()) {
    BuildShape();
    made = !m_ShapeBitmap.isNull();
  }
  if (m_bHasCaption && m_CaptionBitmap.isNull()) {
    BuildCaption();
    made = made || !m_CaptionBitmap.isNull();
  }
  return made;
}

void ESGraphic::Render(QPainter& dc, const PanelRect& d, const PanelRect& s, float z, int) {
  if (m_Size.width() == 0 && m_Size.height() == 0)
    return;
  Prepare();
  if (m_ShapeBitmap.isNull() || s.IsEmpty())
    return;
  PreparePainter(dc);
  const QRectF dz(d.left * z, d.top * z, d.Width() * z, d.Height() * z);
  const QRect src = ToQRect(s);
  // The zoom is already in dz while the source stays in body pixels: 100 source pixels shown 50
  // wide at zoom 2 give sx 1.
  const float sx = static_cast<float>(dz.width() / src.width()), sy = static_cast<float>(dz.height() / src.height());
  auto piece = [&](const QImage& image, const QRect& part, QPoint shift) {
    dc.drawImage(Piece(part, src, dz, sx, sy), image, QRectF(part.translated(shift)));
  };
  if (m_CaptionBitmap.isNull()) {
    dc.drawImage(dz, m_ShapeBitmap, QRectF(src));
    return;
  }
  const QRect cap = ToQRect(m_rcCaption);
  const QRect inter = cap & src;
  // The shape is left out under an opaque caption, so a background with alpha below 255 blends
  // with what is behind the body, not with the shape. A caption from 10,10 to 50,30 in a 100 by 60
  // body leaves strips of 100x10 above, 10x20 left, 50x20 right and 100x30 below.
  if (m_bCaptionOpaque && !inter.isEmpty()) {
    const int W = m_Size.width(), H = m_Size.height();
    const PanelRect c = m_rcCaption;
    const PanelRect parts[4] = {{0, 0, W, c.top}, {0, c.top, c.left, c.bottom}, {c.right, c.top, W, c.bottom},
                                {0, c.bottom, W, H}};
    for (const PanelRect& r : parts) {
      const QRect part = ToQRect(r) & src;
      if (!part.isEmpty())
        piece(m_ShapeBitmap, part, QPoint());
    }
  } else {
    dc.drawImage(dz, m_ShapeBitmap, QRectF(src));
  }
  // The caption bitmap starts at 0,0, so body coordinates are moved back by the caption's corner.
  if (!inter.isEmpty())
    piece(m_CaptionBitmap, inter, -cap.topLeft());
}
