#include "app/docking/dockingpaint.h"

#include <QPainter>
#include <algorithm>
#include <QPolygon>
#include <QStyleOption>

const QColor CDockingPanePaintManager::kHotFill(255, 231, 162);
const QColor CDockingPanePaintManager::kPushedFill(255, 183, 91);
const QColor CDockingPanePaintManager::kOutline(0, 0, 128);

CDockingPanePaintManager* CDockingPanePaintManager::Instance() {
  static CDockingPanePaintManager* style = new CDockingPanePaintManager;
  return style;
}

int CDockingPanePaintManager::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                          const QWidget* widget) const {
  if (metric == PM_DockWidgetSeparatorExtent)
    return kSplitterWidth;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void CDockingPanePaintManager::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const {
  // A side strip's bar is the window's height or width. Drawn in one piece, its face (a gradient
  // across, lines along) makes fills and lines of many spans, which the raster engine shares out
  // among the toolkit's painter threads, started for them alone at the window's first paint. The
  // face is the same all along the bar: drawn a piece at a time, each piece as a bar of its own,
  // it is the same picture.
  constexpr int kPiece = 31;
  const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option);
  if (element == CE_ToolBar && bar && painter) {
    const QRect face = bar->rect;
    const bool along = bar->state & State_Horizontal;  // pieces side by side, else one over another
    const int length = along ? face.width() : face.height();
    if (length > kPiece) {
      QStyleOptionToolBar piece = *bar;
      for (int at = 0; at < length; at += kPiece) {
        const int size = std::min(kPiece, length - at);
        piece.rect = along ? QRect(face.left() + at, face.top(), size, face.height())
                           : QRect(face.left(), face.top() + at, face.width(), size);
        painter->save();
        painter->setClipRect(piece.rect, Qt::IntersectClip);
        QProxyStyle::drawControl(element, &piece, painter, widget);
        painter->restore();
      }
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void CDockingPanePaintManager::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                             QPainter* painter, const QWidget* widget) const {
  if (element == PE_IndicatorDockWidgetResizeHandle && option && painter) {
    painter->save();
    painter->translate(option->rect.topLeft());
    DrawSplitterGrip(*painter, QRect(QPoint(0, 0), option->rect.size()),
                     option->rect.width() > option->rect.height(), option->palette);
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CDockingPanePaintManager::DrawCaptionButtonFace(QPainter& p, int id, const QRect& rect, bool hot,
                                                     bool pushed, const QColor& color, bool pinned) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  const QRectF face = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  for (const auto& [on, fill] : {std::pair{hot, kHotFill}, std::pair{pushed, kPushedFill}}) {
    if (!on)
      continue;
    p.setPen(QPen(kOutline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(face, 3, 3);  // a corner ellipse of 6 by 6
  }
  p.restore();
  DrawCaptionButtonGlyph(p, id, rect.center().x(), rect.center().y(), color, pinned);
}

void CDockingPanePaintManager::DrawCaptionButtonGlyph(QPainter& p, int id, int cx, int cy,
                                                      const QColor& color, bool pinned) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(color, 1));
  p.setBrush(Qt::NoBrush);
  switch (id) {
  case ID_ABOUT_BUTTON:
    // Two question marks a pixel apart make the stroke two pixels wide.
    for (int x : {cx - 2, cx - 1}) {
      const int y = cy - 1;
      const QPoint points[] = {{x - 1, y - 2}, {x, y - 3}, {x + 2, y - 3}, {x + 3, y - 2},
                               {x + 3, y - 1}, {x + 1, y + 1}, {x + 1, y + 3}};
      // The polyline leaves its last point unpainted, as the classic line drawing does.
      for (size_t i = 0; i + 1 < std::size(points); ++i) {
        const QPoint a = points[i], b = points[i + 1];
        const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        for (int s = 0; s < steps; ++s)
          p.drawPoint(a.x() + (b.x() - a.x()) * s / steps, a.y() + (b.y() - a.y()) * s / steps);
      }
      p.drawPoint(x + 1, y + 4);
    }
    break;
  case ID_CLOSE_BUTTON:
    p.drawLine(cx - 3, cy - 3, cx + 3, cy + 3);
    p.drawLine(cx - 2, cy - 3, cx + 3, cy + 2);
    p.drawLine(cx + 3, cy - 3, cx - 3, cy + 3);
    p.drawLine(cx + 2, cy - 3, cx - 3, cy + 2);
    break;
  case ID_HIDE_BUTTON:
    if (pinned) {  // upright: the pane stays docked
      p.drawRect(cx - 2, cy - 4, 4, 5);
      p.drawLine(cx - 4, cy + 1, cx + 4, cy + 1);
      p.drawLine(cx, cy + 2, cx, cy + 4);
    } else {       // lying: the pane hides at its edge
      p.drawRect(cx - 1, cy - 2, 5, 4);
      p.drawLine(cx - 1, cy - 4, cx - 1, cy + 4);
      p.drawLine(cx - 4, cy, cx - 2, cy);
    }
    break;
  case ID_MENU_BUTTON:
    for (int i = 0; i < 4; ++i)
      p.drawLine(cx - 3 + i, cy - 1 + i, cx + 3 - i, cy - 1 + i);
    break;
  default:
    break;
  }
  p.restore();
}

void CDockingPanePaintManager::DrawSplitterGrip(QPainter& p, const QRect& client, bool horizontal,
                                                const QPalette& palette) {
  p.fillRect(client, palette.color(QPalette::Window));
  const QColor shadow = palette.color(QPalette::Dark);
  const QColor light = palette.color(QPalette::Light);
  if (horizontal) {
    for (int x = 1; x < client.width() - 1; x += 4) {
      p.fillRect(client.left() + x + 1, client.top() + 3, 2, 2, shadow);
      p.fillRect(client.left() + x, client.top() + 2, 2, 2, light);
    }
  } else {
    for (int y = 1; y < client.height() - 1; y += 4) {
      p.fillRect(client.left() + 3, client.top() + y + 1, 2, 2, shadow);
      p.fillRect(client.left() + 2, client.top() + y, 2, 2, light);
    }
  }
}
