// The graphic body of a render object: a shape of points with rounded corners, solid or
// gradient fill and an outline, and an optional caption box, rasterised once into cached
// bitmaps of the body's size and blitted at the canvas zoom. The bitmaps do not depend on the
// zoom, so a zoom change keeps them.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "project/esgraphiccorner.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

class CGraphicElement;
class QPainter;

// Body bitmaps and measuring surfaces never grow past this, whatever a file says.
constexpr int kMaxBodyBitmapSide = 4096;

// "RRGGBBAA" as a colour; a missing or non-hex pair reads as 0.
QColor ParseGraphicColor(const QString& text);

class ESGraphic {
public:
  explicit ESGraphic(const CGraphicElement* body);
  virtual ~ESGraphic() = default;
  ESGraphic& operator=(const ESGraphic&) = delete;
  // A copy that renders as this one renders now, apart from it (a snapshot keeps one while the
  // object changes): its bitmaps shared, or, without `withBitmaps`, made again as it renders.
  std::unique_ptr<ESGraphic> Copy(bool withBitmaps) const;
  // What the bitmaps it holds take (0: none made).
  qint64 BitmapBytes() const { return m_ShapeBitmap.sizeInBytes() + m_CaptionBitmap.sizeInBytes(); }

  virtual bool Resize(int width, int height);
  // Makes the bitmaps a render needs and has not got yet; true when it made one.
  bool Prepare();
  // The source part of the body into the destination (page units) scaled by the zoom.
  void Render(QPainter& dc, const PanelRect& dest, const PanelRect& source, float zoom, int unused = 0);

  const std::vector<QPointF>& GetPoints() const { return m_Points; }
  const ESGraphicGeometry& Geometry() const { return m_Geometry; }
  QSize GetSize() const { return m_Size; }
  bool HasShapeBitmap() const { return !m_ShapeBitmap.isNull(); }
  bool HasCaptionBitmap() const { return !m_CaptionBitmap.isNull(); }
  // Shape and caption bitmaps made so far.
  int BitmapsMade() const { return m_nBitmapsMade; }

private:
  ESGraphic(const ESGraphic&) = default;
  void BuildShape();
  void BuildCaption();

  bool m_bCaptionFrame = false, m_bStroke = false, m_bFill = false, m_bCaptionOpaque = false,
       m_bHasCaption = false;
  int m_nGradient = 0;
  QColor m_Background, m_Stroke, m_Fill, m_Fill2;
  std::vector<QPointF> m_Points;
  int m_nRadius = 0;
  int m_nStrokeType = 0;
  int m_nEdgeMask = 0xFFFF;
  PanelRect m_rcCaption;
  QSize m_Size{0, 0};
  QImage m_ShapeBitmap, m_CaptionBitmap;
  int m_nBitmapsMade = 0;
  ESGraphicGeometry m_Geometry;
};
