/*
 * Lays out a piece of text and paints it at a zoom. Construction maps the font name and cuts
 * one-line text; Resize then sets the box, without which nothing is drawn. Draw takes one of two
 * routes: one-line text whose source has the box's size is painted as text at the zoomed font
 * size, anything else is copied from a cached bitmap laid out unzoomed. Prepare does the costly
 * part of either route ahead of Draw. Measuring and painting share MakeFont, so line breaks agree
 * with the glyphs drawn.
 */
#include "project/esstring.h"

#include "platform/imagememory.h"
#include "project/esgraphic.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <cmath>
#include <memory>

// A new row needs kFontPairCount raised with it: too many rows do not compile, and too few leave
// null names at the end.
const ESFontPair kFontPairs[kFontPairCount] = {
    {"HelveticaNeue", "Roman"},           {"HelveticaNeue-Light", "Roman"},
    {"HelveticaNeue-Medium", "Kartika"},  {"Arial", "Arial"},
    {"ArialMT", "Arial"},                 {"Arial-BoldMT", "Arial Black"},
    {"BanglaSangamMN", "Corbel"},         {"BanglaSangamMN-Bold", "Corbel"},
    {"Helvetica", "Roman"},               {"Helvetica-Light", "Roman"},
    {"Helvetica-Bold", "Kartika"},        {"KannadaSangamMN", "Corbel"},
    {"KannadaSangamMN-Bold", "Corbel"},   {"SinhalaSangamMN", "Latha"},
    {"SinhalaSangamMN-Bold", "Gautami"},  {"Thonburi", "Lucida Sans"},
    {"Thonburi-Bold", "Lucida Sans"},     {"Verdana", "Verdana"},
    {"STHeitiSC-Light", "Roman"},         {"STHeitiSC-Medium", "Arial"},
    {"STHeitiTC-Light", "Roman"},         {"STHeitiTC-Medium", "Arial"},
};

namespace {

bool IsBreak(QChar c) { return c == u'\r' || c == u'\n'; }
// CR LF or LF CR at i and i + 1.
bool PairAt(const QString& t, qsizetype i) {
  // Two equal characters are no pair, so "\n\n" counts as two breaks with an empty line between
  // them.
  return i + 1 < t.size() && ((t[i] == u'\r' && t[i + 1] == u'\n') || (t[i] == u'\n' && t[i + 1] == u'\r'));
}
QString Slice(const QString& t, qsizetype a, qsizetype b) { return b <= a ? QString() : t.mid(a, b - a); }

}  // namespace

QString SubstituteFont(const QString& name) {
  for (const ESFontPair& pair : kFontPairs)
    if (name == QLatin1String(pair.templateName))
      return QString::fromLatin1(pair.family);
  return name;
}

QString InstalledFamily(const QString& family) {
  // Answers are kept for the life of the process: a family installed after it was first asked for
  // still gets its earlier answer.
  static QHash<QString, QString> cache;  // UI thread only
  auto it = cache.constFind(family);
  if (it != cache.constEnd())
    return *it;
  QString use = family;
  if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
    static const QString fallback = QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))
                                        ? QStringLiteral("DejaVu Sans")
                                        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    use = fallback;
  }
  cache.insert(family, use);
  return use;
}

QStringList SplitTextLines(const QString& t, bool wordWrap, int width, const TextMeasurer& measure) {
  QStringList lines;
  const qsizetype n = t.size();
  qsizetype start = 0;
  bool emitted = false;
  if (!wordWrap) {
    // "a\r\nb" gives "a" and "b": the pair is skipped as one break, leaving start at 3.
    for (qsizetype i = 0; i < n - 1; ++i) {
      if (!IsBreak(t[i]))
        continue;
      emitted = true;
      lines << Slice(t, start, i);
      if (PairAt(t, i))
        ++i;
      start = i + 1;
    }
    if (start < n || !emitted)
      lines << Slice(t, start, n);
    return lines;
  }
  // Index of the last space up to which the current line fits; equal to start while no such space
  // is known.
  qsizetype lastFit = 0;
  for (qsizetype i = 0; i < n - 1; ++i) {
    bool keptWhole = false;
    if ((IsBreak(t[i]) || t[i] == u' ') && i != start) {
      const int w = measure(Slice(t, start, i)).width();
      if (w < width) {
        lastFit = i;
      } else if (lastFit == start) {
        const QString line = Slice(t, start, i);
        if (PairAt(t, i))
          i += 1;
        else if (t[i] == u' ' && PairAt(t, i + 1))
          i += 2;
        else if (t[i] == u' ' && i + 1 < n && IsBreak(t[i + 1]))
          i += 1;
        start = lastFit = i + 1;
        emitted = true;
        lines << line;
        // The break at which this line ended is consumed: it must not end an empty line too.
        keptWhole = true;
      } else {
        lines << Slice(t, start, lastFit);
        // The space at lastFit is dropped. With 10 pixels a character and width 45, "aa bb\ncc"
        // reaches the break at 50 pixels, emits "aa" and restarts at 3; the check below then emits
        // "bb".
        start = lastFit = lastFit + 1;
        emitted = true;
      }
    }
    if (!keptWhole && i < n && IsBreak(t[i])) {
      emitted = true;
      lines << Slice(t, start, i);
      if (PairAt(t, i))
        ++i;
      start = lastFit = i + 1;
    }
  }
  if (start >= n && emitted)
    return lines;
  // Only an empty text gets here. It yields one empty line, so LayOut has at least one line to
  // count.
  if (start >= n) {
    lines << QString();
    return lines;
  }
  // The loop measures only at spaces and breaks, so the last word is still unmeasured. With 10
  // pixels a character and width 60, "aa bb cc" leaves lastFit at 5; the whole takes 80, giving
  // "aa bb" and "cc".
  if (lastFit != start && measure(Slice(t, start, n)).width() >= width) {
    lines << Slice(t, start, lastFit);
    start = lastFit + 1;
  }
  if (start < n)
    lines << Slice(t, start, n);
  return lines;
}

// An alignment of 0x12 splits into 2 (right) and 1 (top). In flags, 4 means several lines and 16
// word wrap, which matters only together with 4.
ESString::ESString(const QString& text, const QString& font, int fontSize, int red, int green, int blue, int alpha,
                   int alignment, int style, int lineSpacing, int flags)
    : m_strText(text),
      m_strFont(SubstituteFont(font)),
      m_nFontSize(fontSize),
      m_nRed(red),
      m_nGreen(green),
      m_nBlue(blue),
      m_nAlpha(alpha),
      m_nAlignH(alignment & 15),
      m_nAlignV((alignment >> 4) & 15),
      m_nStyle(style),
      m_nLineSpacing(lineSpacing),
      m_nFlags(flags),
      m_bMultiLine(flags & 4),
      m_bWordWrap(flags & 16) {
  if (!m_bMultiLine) {
    for (qsizetype i = 0; i + 1 < m_strText.size(); ++i)
      if (IsBreak(m_strText[i])) {
        m_strText.truncate(i);
        break;
      }
  }
}

std::unique_ptr<ESString> ESString::Copy(bool withBitmap) const {
  // The copy constructor is private, which rules out std::make_unique here. QImage shares its
  // pixels until one side paints, so copying the bitmap is cheap.
  std::unique_ptr<ESString> copy(new ESString(*this));
  if (!withBitmap)
    copy->m_Bitmap = QImage();
  return copy;
}

bool ESString::Resize(int width, int height) {
  // An unchanged size keeps the bitmap; a new one drops it, since wrapping and alignment depend on
  // the box.
  if (m_Size == QSize(width, height))
    return true;
  m_Size = QSize(width, height);
  m_Bitmap = QImage();
  return true;
}

// QFont needs a pixel size above zero, so 0.4 becomes 1; 12.48 becomes 12.
int ESString::PixelSize(float emSize) { return std::max(1, static_cast<int>(std::lround(emSize))); }

bool ESString::DrawnAsText(const PanelRect& s) const {
  return s.Width() == m_Size.width() && s.Height() == m_Size.height() && !m_bMultiLine;
}

QFont ESString::MakeFont(float emSize) const {
  QFont font(InstalledFamily(m_strFont));
  // Pixels rather than points, so the size does not vary with the device's resolution.
  font.setPixelSize(PixelSize(emSize));
  font.setBold(m_nStyle & 1);
  font.setItalic(m_nStyle & 2);
  font.setUnderline(m_nStyle & 4);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Lines of a multi-line text are centred within their own row, because BuildBitmap has already
// applied the vertical alignment through y.
int ESString::Flags(bool centreVertically) const {
  int flags = m_nAlignH == 0 ? Qt::AlignLeft : m_nAlignH == 2 ? Qt::AlignRight : Qt::AlignHCenter;
  if (centreVertically)
    return flags | Qt::AlignVCenter;
  return flags | (m_nAlignV == 1 ? Qt::AlignTop : m_nAlignV == 2 ? Qt::AlignBottom : Qt::AlignVCenter);
}

QSize ESString::MeasureUnzoomed(const QString& piece) const {
  if (m_Measure)
    return m_Measure(piece);
  const QRect box = QFontMetrics(MakeFont(static_cast<float>(m_nFontSize))).boundingRect(QRect(), 0, piece);
  return box.size();
}

ESString::Layout ESString::LayOut() const {
  Layout layout;
  const TextMeasurer measure = [this](const QString& piece) { return MeasureUnzoomed(piece); };
  layout.lines = SplitTextLines(m_strText, m_bWordWrap, m_Size.width(), measure);
  for (const QString& line : layout.lines) {
    const QSize size = measure(line);
    layout.maxWidth = std::max(layout.maxWidth, size.width());
    layout.maxHeight = std::max(layout.maxHeight, size.height());
  }
  // Spacing 1 adds nothing and 3 adds a fifth of the row height between rows. Three rows of 20 at
  // spacing 3 take 60 + 2 * 20 * 0.2 = 68.
  layout.spacing = static_cast<float>(m_nLineSpacing - 1) * 0.1f;
  const auto count = static_cast<float>(layout.lines.size());
  layout.totalHeight = static_cast<int>(layout.maxHeight * count + (count - 1) * layout.maxHeight * layout.spacing);
  return layout;
}

QSize ESString::Measure(int, int) {
  if (m_strFont.isEmpty())
    return QSize(0, 0);
  if (!m_bMultiLine) {
    const QSize size = MeasureUnzoomed(m_strText);
    return QSize(size.width() + 2, size.height() + 2);
  }
  // Wrapping uses the current box width, so Resize has to come before this for wrapped text; both
  // parameters are ignored.
  const Layout layout = LayOut();
  return QSize(layout.maxWidth, layout.totalHeight);
}

void ESString::BuildBitmap() {
  // Only the image is capped. The text is still laid out in the full box, so what lies past the
  // cap is cut off.
  const int w = std::min(m_Size.width(), kMaxBodyBitmapSide), h = std::min(m_Size.height(), kMaxBodyBitmapSide);
  if (w <= 0 || h <= 0)
    return;
  m_Bitmap = qxms::NewClearImage(w, h, QImage::Format_ARGB32_Premultiplied);
  if (m_Bitmap.isNull())
    return;
  ++m_nBitmapsMade;
  QPainter p(&m_Bitmap);
  // QColor turns invalid on components outside 0 to 255, hence the low byte only.
  p.setPen(QColor(m_nRed & 255, m_nGreen & 255, m_nBlue & 255, m_nAlpha & 255));
  p.setFont(MakeFont(static_cast<float>(m_nFontSize)));
  if (!m_bMultiLine) {
    p.drawText(QRectF(0, 0, m_Size.width(), m_Size.height()), Flags(false), m_strText);
    return;
  }
  const Layout layout = LayOut();
  // A text of height 68 in a box of 100 starts at 0, 32 or 16 for top, bottom or centre. One
  // taller than its box starts above it when centred or bottom-aligned, losing its first rows.
  float y = m_nAlignV == 1 ? 0.0f
            : m_nAlignV == 2 ? static_cast<float>(m_Size.height() - layout.totalHeight)
                             : static_cast<float>((m_Size.height() - layout.totalHeight) / 2);
  for (const QString& line : layout.lines) {
    p.drawText(QRectF(0, y, m_Size.width(), layout.maxHeight), Flags(true), line);
    y += layout.maxHeight + layout.maxHeight * layout.spacing;
  }
}

bool ESString::Prepare(const PanelRect& s, float z) {
  if (m_Size.width() == 0 && m_Size.height() == 0)
    return false;
  if (DrawnAsText(s)) {
    const float size = m_nFontSize * z;
    // Compared after rounding: size 12 at zoom 1 and at 1.04 both need 12 pixels, so the second
    // call loads nothing.
    const int pixels = PixelSize(size);
    if (size < 0.5f || pixels == m_nPreparedPixels || m_strText.isEmpty())
      return false;
    m_nPreparedPixels = pixels;
    // The result is unused; the call is made so that Qt loads the font and the text's glyphs now.
    QFontMetricsF(MakeFont(size)).horizontalAdvance(m_strText);
    return true;
  }
  if (!m_Bitmap.isNull())
    return false;
  BuildBitmap();
  return !m_Bitmap.isNull();
}

bool ESString::TextFontAt(const PanelRect& s, float z, QFont& font) const {
  // These tests must stay in step with the text route of Draw, or callers would get a font it does
  // not use. On false, font is left untouched.
  if ((m_Size.width() == 0 && m_Size.height() == 0) || m_strText.isEmpty() || !DrawnAsText(s) ||
      m_nFontSize * z < 0.5f)
    return false;
  font = MakeFont(m_nFontSize * z);
  return true;
}

void ESString::Draw(QPainter& dc, const PanelRect& d, const PanelRect& s, float z, int) {
  if (m_Size.width() == 0 && m_Size.height() == 0)
    return;
  const QRectF dz(d.left * z, d.top * z, d.Width() * z, d.Height() * z);
  if (DrawnAsText(s)) {
    if (m_nFontSize * z < 0.5f)
      return;
    // Restores the caller's pen and font after the text is drawn.
    dc.save();
    dc.setPen(QColor(m_nRed & 255, m_nGreen & 255, m_nBlue & 255, m_nAlpha & 255));
    dc.setFont(MakeFont(m_nFontSize * z));
    dc.drawText(dz, Flags(false), m_strText);
    dc.restore();
    return;
  }
  // Covers a draw without an earlier Prepare, or after Resize dropped the bitmap. If building
  // fails, the next draw tries again.
  if (m_Bitmap.isNull())
    BuildBitmap();
  if (m_Bitmap.isNull())
    return;
  // The source stays in unzoomed bitmap pixels while the target is zoomed, so a zoom change only
  // rescales the same image.
  dc.drawImage(dz, m_Bitmap, QRectF(s.left, s.top, s.Width(), s.Height()));
}
