#include "app/panes/paneart.h"

#include "ui/drawnicon.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <future>
#include <map>
#include <mutex>

namespace paneart {

namespace {

std::vector<QIcon> DrawnList(QImage (*draw)(int), int count) {
  std::vector<QIcon> icons;
  icons.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    icons.emplace_back(new CDrawnWhenAsked([draw, i](QIcon& icon) { icon.addPixmap(QPixmap::fromImage(draw(i))); }));
  return icons;
}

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
    p.setBrush(QColor::fromHsv((index * 37) % 360, 140, 220));
    p.drawRoundedRect(3, 3, 10, 10, 2, 2);
  }
  return image;
}

QImage StateImage(int index) {
  QImage image = Blank(kStateImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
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

std::vector<QIcon> ItemImageList() { return DrawnList(ItemImage, kItemImageCount); }

std::vector<QIcon> StateImageList() { return DrawnList(StateImage, kStateImageCount); }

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

namespace {

// Toolbar pictures the start's panes show, read on a thread of their own from the start: an icon
// made from a file name reads it on the window's thread, through the image format plug-ins'
// look-up at every picture. Each is taken once and kept no longer.
class ToolbarPictures {
public:
  static ToolbarPictures& Instance() {
    static ToolbarPictures pictures;
    return pictures;
  }
  void Begin(std::vector<const char*> names) {
    std::call_once(m_Begun, [this, &names] {
      m_Reading = std::async(std::launch::async, [names = std::move(names)] {
        std::map<QString, QImage> read;
        for (const char* name : names) {
          const QString path = PathOf(name);
          QImage image;
          if (QImageReader(path).read(&image))
            read.emplace(path, std::move(image));
        }
        return read;
      });
    });
  }
  // The picture read ahead under `path`, taken; a null image if it was not read ahead.
  QImage Take(const QString& path) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Reading.valid())
      m_Read = m_Reading.get();
    const auto found = m_Read.find(path);
    if (found == m_Read.end())
      return {};
    QImage image = std::move(found->second);
    m_Read.erase(found);
    return image;
  }
  static QString PathOf(const char* name) { return QStringLiteral(":/Toolbar/%1.png").arg(QLatin1String(name)); }

private:
  std::once_flag m_Begun;
  std::mutex m_Mutex;
  std::future<std::map<QString, QImage>> m_Reading;
  std::map<QString, QImage> m_Read;
};

}  // namespace

void ReadToolbarPicturesAhead(std::vector<const char*> names) {
  ToolbarPictures::Instance().Begin(std::move(names));
}

QIcon ToolbarIcon(const char* name) {
  const QString path = ToolbarPictures::PathOf(name);
  // The same picture the icon would read from the file itself.
  const QImage read = ToolbarPictures::Instance().Take(path);
  return read.isNull() ? QIcon(path) : QIcon(QPixmap::fromImage(read));
}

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

namespace paneart {

QImage PaneImage(int index) {
  QImage image = Blank(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(50, 60, 80), 1);
  p.setPen(outline);
  switch (index) {
  case 0:  // Devices: a small tree of boxes
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(1, 1, 6, 4);
    p.drawRect(8, 6, 6, 4);
    p.drawRect(8, 11, 6, 4);
    p.drawLine(4, 5, 4, 13);
    p.drawLine(4, 8, 8, 8);
    p.drawLine(4, 13, 8, 13);
    break;
  case 1:  // IP System: a switch with ports
    p.setBrush(QColor(150, 200, 150));
    p.drawRect(1, 5, 14, 6);
    for (int x = 3; x < 14; x += 3)
      p.fillRect(x, 7, 2, 2, QColor(40, 80, 40));
    break;
  case 2:  // IP Receivers, IP Transmitters: the units' own pictures
  case 3:
    DrawUnit(p, index == 3);
    break;
  case 4:  // Status: lines of text
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 12, 14);
    for (int y = 4; y < 14; y += 3)
      p.drawLine(4, y, 12, y);
    break;
  case 5:  // Properties: a sheet with check marks
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(2, 1, 12, 14);
    p.setPen(QPen(QColor(40, 120, 40), 1.5));
    p.drawLine(4, 6, 6, 8);
    p.drawLine(6, 8, 11, 3);
    p.drawLine(4, 12, 12, 12);
    break;
  case 6:  // Auto Configurator: a book
    p.setBrush(QColor(200, 120, 90));
    p.drawRect(3, 1, 10, 14);
    p.drawLine(5, 1, 5, 15);
    break;
  default:  // Tool 8: a group of squares
    p.setBrush(QColor(230, 190, 90));
    p.drawRect(1, 1, 6, 6);
    p.drawRect(9, 1, 6, 6);
    p.drawRect(1, 9, 6, 6);
    p.drawRect(9, 9, 6, 6);
    break;
  }
  return image;
}

}  // namespace paneart

namespace paneart {
QImage DevicesImage(int kind) {
  // Found transmitters and receivers look as in the IP lists; the rest are markers by kind.
  if (kind == 18 || kind == 19)
    return ItemImage(kind - 18);
  return ItemImage(kind + 2);
}

std::vector<QIcon> DevicesImageList() { return DrawnList(DevicesImage, kDevicesImageCount); }
}  // namespace paneart

namespace paneart {

namespace {

// A folder tab with an arrow pointing in (inputs) or out (outputs).
void DrawGroup(QPainter& p, bool inputs) {
  p.setPen(QPen(QColor(120, 90, 30), 1));
  p.setBrush(QColor(240, 205, 110));
  p.drawRect(1, 4, 13, 10);
  p.drawRect(1, 2, 5, 2);
  p.setPen(QPen(inputs ? QColor(30, 110, 200) : QColor(40, 150, 60), 1.6));
  p.drawLine(4, 9, 11, 9);
  if (inputs) {
    p.drawLine(9, 7, 11, 9);
    p.drawLine(9, 11, 11, 9);
  } else {
    p.drawLine(6, 7, 4, 9);
    p.drawLine(6, 11, 4, 9);
  }
}

}  // namespace

QImage IPSystemImage(int kind) {
  QImage image = Blank(kItemImageSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
  case 0:  // the configuration: three linked nodes
    p.setPen(QPen(QColor(70, 70, 70), 1.2));
    p.drawLine(8, 3, 3, 12);
    p.drawLine(8, 3, 13, 12);
    p.drawLine(3, 12, 13, 12);
    p.setBrush(QColor(90, 140, 220));
    for (const QPointF& c : {QPointF(8, 3.5), QPointF(3, 12), QPointF(13, 12)})
      p.drawEllipse(c, 2.4, 2.4);
    break;
  case 1:  // the switcher: a box with a crossing grid
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(70, 80, 110));
    p.drawRoundedRect(1, 3, 14, 10, 2, 2);
    p.setPen(QPen(QColor(140, 230, 140), 1.2));
    p.drawLine(4, 6, 12, 10);
    p.drawLine(4, 10, 12, 6);
    break;
  case 2:
  case 3: DrawGroup(p, kind == 2); break;
  case 4:
  case 5: DrawUnit(p, kind == 4); break;
  case 6:  // a video wall: four screens
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(120, 190, 230));
    p.drawRect(1, 2, 6, 5);
    p.drawRect(8, 2, 6, 5);
    p.drawRect(1, 8, 6, 5);
    p.drawRect(8, 8, 6, 5);
    break;
  default: break;
  }
  return image;
}

std::vector<QIcon> IPSystemImageList() { return DrawnList(IPSystemImage, kIPSystemImageCount); }

}  // namespace paneart
