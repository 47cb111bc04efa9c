// A borderless, topmost pop-up that shows a picture with a heading and a message over it. It
// can fade in and out, take the shape of the picture (pixels of one key colour left out), and
// closes itself after a time-out or, if asked, on a key or mouse press. Made with new; it
// deletes itself once hidden, so the caller keeps no pointer past Hide (or a QPointer).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <optional>

class QPropertyAnimation;

// The picture's area without the pixels of the key colour: one rectangle one pixel high for
// every run of other colours, rows from the bottom up.
QRegion KeyColourRegion(const QImage& image, QRgb key);

class CSplashScreenEx : public QWidget {
  Q_OBJECT
public:
  enum Style : unsigned {
    CSS_FADEIN = 0x01,
    CSS_FADEOUT = 0x02,
    CSS_SHADOW = 0x04,  // left to the window system's compositor
    CSS_CENTERSCREEN = 0x08,
    CSS_CENTERAPP = 0x10,
    CSS_HIDEONCLICK = 0x20,
  };
  // Text placement flags, as the classic text drawing takes them.
  enum TextFormat : unsigned {
    DT_CENTER = 0x01,
    DT_RIGHT = 0x02,
    DT_VCENTER = 0x04,
    DT_BOTTOM = 0x08,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
  };
  static constexpr int kFadeInMs = 500;
  static constexpr int kFadeOutMs = 200;
  static constexpr int kDefaultTimeoutMs = 2000;
  static constexpr unsigned kDefaultFormat = 21;

  CSplashScreenEx();
  ~CSplashScreenEx() override;

  // Makes the window over parent (required); not shown yet. heading may be empty.
  bool Create(QWidget* parent, const QString& heading = QString(), int timeoutMs = kDefaultTimeoutMs,
              unsigned style = 0);
  // A built-in picture by number, or a picture file. With any colour part -1 the window stays
  // rectangular, else pixels of that colour are cut out. A file that cannot be read keeps the
  // old picture; a missing built-in one leaves none.
  bool SetBitmap(int resourceId, int16_t red, int16_t green, int16_t blue);
  bool SetBitmap(const QString& fileName, int16_t red, int16_t green, int16_t blue);

  void SetMessage(const QString& text);
  void SetMessageColor(const QColor& colour);
  void SetMessageRect(const QRect& rect);
  void SetMessageFormat(unsigned format) { m_nMessageFormat = format; }
  // size in tenths of a point; style bits 0x01 bold, 0x02 italic, 0x04 underline.
  bool SetMessageFont(const QString& faceName, int size, int style);
  void SetHeading(const QString& text);
  void SetHeadingColor(const QColor& colour);
  void SetHeadingRect(const QRect& rect);
  void SetHeadingFormat(unsigned format) { m_nHeadingFormat = format; }
  bool SetHeadingFont(const QString& faceName, int size, int style);

  void Show();
  // Hides the window (faded when asked) and then deletes the object.
  void Hide();

  // Paints the picture and both texts (also used to print the window).
  void Draw(QPainter& painter) const;

  unsigned Style() const { return m_nStyle; }
  int Timeout() const { return m_nTimeout; }
  const QImage& Bitmap() const { return m_bitmap; }
  // The window's shape; none while it is the picture's rectangle.
  const std::optional<QRegion>& Region() const { return m_region; }
  QPoint Position() const { return {m_nxPos, m_nyPos}; }
  QRect MessageRect() const { return m_rcMessage; }
  QRect HeadingRect() const { return m_rcHeading; }
  unsigned MessageFormat() const { return m_nMessageFormat; }
  unsigned HeadingFormat() const { return m_nHeadingFormat; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  bool TakeBitmap(const QImage& image, int16_t red, int16_t green, int16_t blue);
  void Redraw();
  QPropertyAnimation* Fade(qreal to, int ms);
  void Destroy();

  QWidget* m_pParent = nullptr;
  QImage m_bitmap;
  std::optional<QRegion> m_region;
  unsigned m_nStyle = 0;
  int m_nTimeout = kDefaultTimeoutMs;
  QFont m_messageFont;
  QString m_strMessage;
  QRect m_rcMessage;
  unsigned m_nMessageFormat = kDefaultFormat;
  QColor m_crMessage = Qt::black;
  QFont m_headingFont;
  QString m_strHeading;
  QRect m_rcHeading;
  unsigned m_nHeadingFormat = kDefaultFormat;
  QColor m_crHeading = Qt::black;
  int m_nBitmapWidth = 0;
  int m_nBitmapHeight = 0;
  int m_nxPos = 0;
  int m_nyPos = 0;

  bool m_bCreated = false;
  bool m_bHiding = false;
  int m_nTimer = 0;
  QPropertyAnimation* m_pFade = nullptr;
};
