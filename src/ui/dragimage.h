// The picture that follows the cursor during a drag: a frameless, click-through window over
// the desktop showing the composite image, whose white parts are transparent.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class CDragImage : public QWidget {
  Q_OBJECT
public:
  // `image` with white as its transparent colour; `hotSpot` is the image point kept at the
  // cursor (a negative hot spot puts the image below and right of the cursor).
  CDragImage(const QImage& image, QPoint hotSpot);
  ~CDragImage() override;

  void DragEnter(QPoint screen);  // shows the image at the point
  void DragMove(QPoint screen);
  void DragLeave();               // hides it

  const QPixmap& Pixmap() const { return m_pixmap; }
  QPoint HotSpot() const { return m_hotSpot; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_pixmap;
  QPoint m_hotSpot;
};
