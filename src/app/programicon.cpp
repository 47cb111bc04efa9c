#include "app/programicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QImage>
#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace {

// dist/qxms.svg on its 128 x 128 grid: a 3 x 3 matrix whose lit crossings route inputs to
// outputs. A change there is made here too.
QImage Draw(int size) {
  QImage pixmap(size, size, QImage::Format_ARGB32_Premultiplied);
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

// The sizes a task bar, a window list and a title bar show, which every window hands the window
// system as it is made. Larger ones (a launcher's, a dock's) come from the desktop entry's
// scalable icon; asked here, they are drawn too, but are not sent with each window.
constexpr int kListedSizes[] = {16, 24, 32, 48, 64};

// The listed sizes, drawn on a thread of their own from the icon's making: the window hands them
// to the window system as it is made, after the rest of the window (pictures are safe to draw on
// any thread). The first engine to ask takes them.
class DrawnAhead {
public:
  static DrawnAhead& Instance() {
    static DrawnAhead ahead;
    return ahead;
  }
  void Begin() {
    std::call_once(m_Begun, [this] {
      m_Drawing = std::async(std::launch::async, [] {
        std::map<int, QImage> drawn;
        for (const int side : kListedSizes)
          drawn.emplace(side, Draw(side));
        return drawn;
      });
    });
  }
  // The picture of `side` if it was drawn ahead and not yet taken; else a null image.
  QImage Take(int side) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Drawing.valid())
      m_Drawn = m_Drawing.get();
    const auto drawn = m_Drawn.find(side);
    if (drawn == m_Drawn.end())
      return {};
    QImage image = std::move(drawn->second);
    m_Drawn.erase(drawn);
    return image;
  }

private:
  std::once_flag m_Begun;
  std::mutex m_Mutex;
  std::future<std::map<int, QImage>> m_Drawing;
  std::map<int, QImage> m_Drawn;
};

// Draws each size when first asked, not all at the start: the window system takes only the
// listed ones, and each new window asks for them again.
class ProgramIconEngine : public QIconEngine {
public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    if (side <= 0)
      return {};
    auto drawn = m_Drawn.find(side);
    if (drawn == m_Drawn.end()) {
      QImage image = DrawnAhead::Instance().Take(side);
      if (image.isNull())
        image = Draw(side);
      drawn = m_Drawn.emplace(side, QPixmap::fromImage(std::move(image))).first;
    }
    if (mode == QIcon::Normal || mode == QIcon::Active || !qobject_cast<QApplication*>(QCoreApplication::instance()))
      return drawn->second;
    QStyleOption option;
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, drawn->second, &option);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = pixmap(rect.size() * scale, mode, state);
    picture.setDevicePixelRatio(scale);
    painter->drawPixmap(rect, picture);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int side : kListedSizes)
      sizes.append(QSize(side, side));
    return sizes;
  }
  QIconEngine* clone() const override { return new ProgramIconEngine; }
  QString key() const override { return QStringLiteral("QxmsProgramIcon"); }

private:
  std::map<int, QPixmap> m_Drawn;
};

}  // namespace

QIcon ProgramIcon() {
  DrawnAhead::Instance().Begin();
  return QIcon(new ProgramIconEngine);
}
