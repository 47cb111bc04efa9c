/*
 * Runs a pop-up picture window from set-up to self-deletion. Create must come first, because it
 * stores the style and parent that the centring in TakeBitmap reads. A picture follows and gives
 * the window its size, place and mask; then Show places it and starts the fade-in and the timer.
 * The time-out, a key or button press where the style allows it, and the caller all end in Hide,
 * which leads to Destroy, at once or after a fade.
 */
#include "ui/splashscreenex.h"

#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/filereader.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimerEvent>
#include <vector>

namespace {

// The top byte of a QRgb is alpha; masking it off leaves only the colour to compare.
constexpr QRgb kColourBits = 0xFFFFFF;

// Maps the format bits to Qt's flags; centre wins over right or bottom, and a single line over
// word wrap. The default 21 is 0x01 + 0x04 + 0x10, so it gives AlignHCenter, AlignVCenter and
// TextWordWrap.
int TextFlags(unsigned format) {
  using S = CSplashScreenEx;
  int flags = (format & S::DT_CENTER) ? Qt::AlignHCenter : (format & S::DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  flags |= (format & S::DT_VCENTER) ? Qt::AlignVCenter : (format & S::DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  if (format & S::DT_SINGLELINE)
    flags |= Qt::TextSingleLine;
  else if (format & S::DT_WORDBREAK)
    flags |= Qt::TextWordWrap;
  return flags;
}

// A point font of that face and size in tenths of a point, styled by bits 0x01 bold, 0x02
// italic, 0x04 underline.
QFont StyledFont(const QString& faceName, int size, int style) {
  QFont font(faceName);
  font.setStyleHint(QFont::SansSerif);
  // 125 gives 12.5 points; zero or less keeps the font's default size, as Qt refuses such point
  // sizes.
  if (size > 0)
    font.setPointSizeF(size / 10.0);
  font.setWeight((style & 0x01) ? QFont::Bold : QFont::Normal);
  font.setItalic((style & 0x02) != 0);
  font.setUnderline((style & 0x04) != 0);
  return font;
}

}  // namespace

QRegion KeyColourRegion(const QImage& image, QRgb key) {
  // Format_RGB32 stores each pixel as one 32-bit value, which is what lets a scan line be read as
  // QRgb.
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  key &= kColourBits;
  std::vector<QRect> runs;
  const int width = pixels.width();
  for (int y = pixels.height() - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < width) {
      // Skips key pixels, then measures the run after them. With K for the key, the row K K A A K
      // B gives the runs x 2 width 2 and x 5 width 1; a row of key pixels alone gives none.
      while (x < width && (line[x] & kColourBits) == key)
        ++x;
      const int start = x;
      while (x < width && (line[x] & kColourBits) != key)
        ++x;  // a run that reaches the last column ends with its row
      if (x > start)
        runs.emplace_back(start, y, x - start, 1);
    }
  }
  // The union is the same in any order; top-down lets each row append to the region.
  QRegion region;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it)
    region += *it;
  return region;
}

CSplashScreenEx::CSplashScreenEx() : m_messageFont(font()), m_headingFont(font()) {}

CSplashScreenEx::~CSplashScreenEx() = default;

bool CSplashScreenEx::Create(QWidget* parent, const QString& heading, int timeoutMs, unsigned style) {
  if (!parent)
    return false;
  m_pParent = parent;
  m_strHeading = heading;
  m_strMessage.clear();
  m_nTimeout = timeoutMs;
  m_nStyle = style;
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
  if (!(style & CSS_SHADOW))
    flags |= Qt::NoDropShadowWindowHint;
  // The parent owns the window and deletes it if it goes first; Qt::Tool keeps it a top-level
  // window all the same, so its position is in screen coordinates.
  setParent(parent, flags);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every pixel: nothing to erase
  m_bCreated = true;
  return true;
}

bool CSplashScreenEx::SetBitmap(int resourceId, int16_t red, int16_t green, int16_t blue) {
  // Cleared before loading, so a missing resource leaves no picture. Number 7 is looked up as
  // :/PNG/7.png.
  m_bitmap = QImage();
  const QImage image(QStringLiteral(":/PNG/%1.png").arg(resourceId));
  if (image.isNull())
    return false;
  return TakeBitmap(image, red, green, blue);
}

bool CSplashScreenEx::SetBitmap(const QString& fileName, int16_t red, int16_t green, int16_t blue) {
  // Read as the window's other pictures are: a regular file within its size, decoded by the
  // picture check's reader within its bounds.
  QByteArray bytes;
  // Nothing in the window changes until TakeBitmap, so each early return keeps the old picture,
  // place and shape.
  if (qxms::ReadWholeFile(fileName, qxms::kMaxBinaryFileBytes, bytes) != qxms::WholeFileRead::Read)
    return false;
  PictureBytes picture;
  picture.head = bytes.constData();
  picture.headSize = bytes.size();
  QImage image;
  if (DecodePicture(picture, kPackPictureBounds, [] { return false; }, &image).verdict != PictureVerdict::Whole ||
      image.isNull())
    return false;
  return TakeBitmap(image, red, green, blue);
}

bool CSplashScreenEx::TakeBitmap(const QImage& image, int16_t red, int16_t green, int16_t blue) {
  m_bitmap = image;
  m_nBitmapWidth = image.width();
  m_nBitmapHeight = image.height();
  // The message gets the whole picture by default, so SetMessageRect has to come after SetBitmap
  // or its rectangle is lost. The heading's rectangle is left alone.
  m_rcMessage = QRect(0, 0, m_nBitmapWidth, m_nBitmapHeight);

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Centring on the screen wins when both styles are set; with neither, the position stays as it
  // was, at first 0, 0.
  if ((m_nStyle & CSS_CENTERSCREEN) && screen) {
    const QRect area = screen->availableGeometry();  // the screen less the task bar
    m_nxPos = (area.width() - m_nBitmapWidth) / 2;
    m_nyPos = (area.height() - m_nBitmapHeight) / 2;
  } else if ((m_nStyle & CSS_CENTERAPP) && m_pParent) {
    // A child widget's geometry is relative to its own parent, so it is mapped to the screen. For
    // a parent at left 100, 800 wide, and a picture 300 wide, x is (800 - 300) / 2 + 100 = 350.
    const QRect parent = m_pParent->isWindow() ? m_pParent->frameGeometry()
                                               : QRect(m_pParent->mapToGlobal(QPoint(0, 0)), m_pParent->size());
    m_nxPos = (parent.width() - m_nBitmapWidth) / 2 + parent.left();
    m_nyPos = (parent.height() - m_nBitmapHeight) / 2 + parent.top();
  }

  // A single part of -1 is enough to switch the cut-out off.
  if (red == -1 || green == -1 || blue == -1) {
    // The window is the picture's rectangle.
    m_region.reset();
    clearMask();
    return true;
  }
  // Only the low byte of each part counts: 300 is taken as 44.
  m_region = KeyColourRegion(m_bitmap, qRgb(red & 0xFF, green & 0xFF, blue & 0xFF));
  // Qt reads an empty mask as none; one pixel outside the window keeps all of it cut out.
  setMask(m_region->isEmpty() ? QRegion(-1, -1, 1, 1) : *m_region);
  update();
  return true;
}

// Uses repaint rather than update, so new text shows at once even while the caller is busy and no
// events are handled. A hidden window needs nothing; it is painted when shown.
void CSplashScreenEx::Redraw() {
  if (isVisible())
    repaint();
}

void CSplashScreenEx::SetMessage(const QString& text) {
  m_strMessage = text;
  Redraw();
}

void CSplashScreenEx::SetMessageColor(const QColor& colour) {
  m_crMessage = colour;
  Redraw();
}

void CSplashScreenEx::SetMessageRect(const QRect& rect) {
  m_rcMessage = rect;
  Redraw();
}

// Does not redraw, so the font appears with the next paint; set it before the text that is to use
// it.
bool CSplashScreenEx::SetMessageFont(const QString& faceName, int size, int style) {
  m_messageFont = StyledFont(faceName, size, style);
  return true;
}

void CSplashScreenEx::SetHeading(const QString& text) {
  m_strHeading = text;
  Redraw();
}

void CSplashScreenEx::SetHeadingColor(const QColor& colour) {
  m_crHeading = colour;
  Redraw();
}

void CSplashScreenEx::SetHeadingRect(const QRect& rect) {
  m_rcHeading = rect;
  Redraw();
}

bool CSplashScreenEx::SetHeadingFont(const QString& faceName, int size, int style) {
  m_headingFont = StyledFont(faceName, size, style);
  return true;
}

void CSplashScreenEx::Show() {
  if (!m_bCreated)
    return;
  setGeometry(m_nxPos, m_nyPos, m_nBitmapWidth, m_nBitmapHeight);
  if (m_nStyle & CSS_FADEIN) {
    // Made transparent before show, or the full picture would flash up ahead of the fade.
    setWindowOpacity(0.0);
    show();
    Fade(1.0, kFadeInMs)->start();
  } else {
    show();
  }
  // A time-out of 0 starts no timer, and the window stays until something calls Hide.
  if (m_nTimeout != 0)
    m_nTimer = startTimer(m_nTimeout);
}

// Prepares a fade without starting it, so that the caller can connect to its end first. No start
// value is set, so it runs from the current opacity: a Hide halfway through the fade-in goes on
// from about 0.5 without a jump.
QPropertyAnimation* CSplashScreenEx::Fade(qreal to, int ms) {
  // Two running fades would both write the opacity. The stopped one stays a child of the window
  // and is deleted with it.
  if (m_pFade)
    m_pFade->stop();
  m_pFade = new QPropertyAnimation(this, "windowOpacity", this);
  m_pFade->setDuration(ms);
  m_pFade->setEndValue(to);
  return m_pFade;
}

void CSplashScreenEx::Hide() {
  if (m_bHiding)
    return;  // a click during the fade-out
  // Never cleared again, so the closing runs once however many presses or calls arrive.
  m_bHiding = true;
  if (m_nTimer)
    killTimer(m_nTimer);
  m_nTimer = 0;
  // A window that is not visible has nothing to fade and goes straight to Destroy.
  if ((m_nStyle & CSS_FADEOUT) && isVisible()) {
    QPropertyAnimation* fade = Fade(0.0, kFadeOutMs);
    connect(fade, &QPropertyAnimation::finished, this, &CSplashScreenEx::Destroy);
    fade->start();
    return;
  }
  Destroy();
}

void CSplashScreenEx::Destroy() {
  hide();
  // Deletion waits for the event loop, because this runs inside the window's own event handlers or
  // its animation's signal, which still use the object on return.
  deleteLater();
}

void CSplashScreenEx::Draw(QPainter& painter) const {
  painter.drawImage(0, 0, m_bitmap);
  // Empty rectangles draw nothing: the heading waits for its rectangle.
  if (!m_rcHeading.isEmpty() && !m_strHeading.isEmpty()) {
    painter.setFont(m_headingFont);
    painter.setPen(m_crHeading);
    painter.drawText(m_rcHeading, TextFlags(m_nHeadingFormat), m_strHeading);
  }
  if (!m_rcMessage.isEmpty() && !m_strMessage.isEmpty()) {
    painter.setFont(m_messageFont);
    painter.setPen(m_crMessage);
    painter.drawText(m_rcMessage, TextFlags(m_nMessageFormat), m_strMessage);
  }
}

void CSplashScreenEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void CSplashScreenEx::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_nTimer) {
    QWidget::timerEvent(event);
    return;
  }
  // Qt timers repeat, so this one is stopped at its first tick; the zeroed id tells Hide that
  // there is nothing left to kill.
  killTimer(m_nTimer);
  m_nTimer = 0;
  Hide();
}

void CSplashScreenEx::keyPressEvent(QKeyEvent* event) {
  if (!(m_nStyle & CSS_HIDEONCLICK)) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  Hide();
}

void CSplashScreenEx::mousePressEvent(QMouseEvent* event) {
  // Other buttons, such as the side buttons, go to the base class and do not close the window.
  const bool button = event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
                      event->button() == Qt::MiddleButton;
  if (!(m_nStyle & CSS_HIDEONCLICK) || !button) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  Hide();
}
