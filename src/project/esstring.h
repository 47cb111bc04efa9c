// The text body of a render object: one text element laid out as one line, or as several lines
// split at line breaks and optionally wrapped at spaces, drawn straight onto the canvas or
// through a cached bitmap of its own size, laid out at the unzoomed size (a zoom change keeps it). Template font names map onto families through a
// fixed table of 22 substitutions, and those families onto installed ones.
#pragma once

#include "pagemodel/panelgeometry.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;

struct ESFontPair {
  const char* templateName;
  const char* family;
};
constexpr int kFontPairCount = 22;
extern const ESFontPair kFontPairs[kFontPairCount];

// The family the template name stands for: exact, case-sensitive, first match; unchanged when
// not in the table.
QString SubstituteFont(const QString& name);
// The installed family that draws `family`: itself when installed, else the generic sans-serif
// family (DejaVu Sans where present).
QString InstalledFamily(const QString& family);

// The pixel size a piece of text needs, as drawn from the origin without limits.
using TextMeasurer = std::function<QSize(const QString&)>;

// The lines of a multi-line text; with word wrap, lines are broken at spaces where the text up
// to the break measures at least `width`.
QStringList SplitTextLines(const QString& text, bool wordWrap, int width, const TextMeasurer& measure);

class ESString {
public:
  // `alignment`: horizontal in bits 0-3 (0 left, 2 right, else centre), vertical in bits 4-7
  // (1 top, 2 bottom, else centre). `style`: 1 bold, 2 italic, 4 underline.
  ESString(const QString& text, const QString& font, int fontSize, int red, int green, int blue, int alpha,
           int alignment, int style, int lineSpacing, int flags);
  virtual ~ESString() = default;
  ESString& operator=(const ESString&) = delete;
  // A copy that draws as this one draws now, apart from it (a snapshot keeps one while the
  // object changes): its bitmap shared, or, without `withBitmap`, made again as it draws.
  std::unique_ptr<ESString> Copy(bool withBitmap) const;
  // What the bitmap it holds takes (0: none made).
  qint64 BitmapBytes() const { return m_Bitmap.sizeInBytes(); }

  virtual bool Resize(int width, int height);
  QSize Measure(int width, int height);
  void Draw(QPainter& dc, const PanelRect& dest, const PanelRect& source, float zoom, int unused = 0);
  // What Draw of `source` at `zoom` would make first: the bitmap, or the font at the zoomed size
  // with the text's glyphs (the first use of a font size costs milliseconds). True when it made
  // or loaded one.
  bool Prepare(const PanelRect& source, float zoom);
  // The font Draw of `source` at `zoom` draws the text in; false where it draws no text there
  // (through the bitmap, an empty text, a size too small to draw).
  bool TextFontAt(const PanelRect& source, float zoom, QFont& font) const;
  QSize GetSize() const { return m_Size; }

  const QString& GetText() const { return m_strText; }
  const QString& GetFontName() const { return m_strFont; }
  bool IsMultiLine() const { return m_bMultiLine; }
  bool HasBitmap() const { return !m_Bitmap.isNull(); }
  int BitmapsMade() const { return m_nBitmapsMade; }
  // Tests measure with a fixed advance; null restores the font's own measuring.
  void SetMeasurer(TextMeasurer measure) { m_Measure = std::move(measure); }

private:
  ESString(const ESString&) = default;
  static int PixelSize(float emSize);
  QFont MakeFont(float emSize) const;
  // The whole body of one line is drawn as text at the zoomed size; anything else through the
  // bitmap, laid out at the unzoomed size.
  bool DrawnAsText(const PanelRect& source) const;
  int Flags(bool centreVertically) const;
  QSize MeasureUnzoomed(const QString& piece) const;
  // The lines and their metrics at the unzoomed size.
  struct Layout {
    QStringList lines;
    int maxWidth = 0, maxHeight = 0, totalHeight = 0;
    float spacing = 0;
  };
  Layout LayOut() const;
  void BuildBitmap();

  QString m_strText;
  QString m_strFont;
  int m_nFontSize;
  int m_nRed, m_nGreen, m_nBlue, m_nAlpha;
  int m_nAlignH, m_nAlignV;
  int m_nStyle;
  QSize m_Size{0, 0};
  int m_nLineSpacing;
  QImage m_Bitmap;
  int m_nBitmapsMade = 0;
  int m_nPreparedPixels = 0;  // the zoomed font size Prepare last loaded; 0 for none
  [[maybe_unused]] int m_nFlags;
  bool m_bMultiLine, m_bWordWrap;
  TextMeasurer m_Measure;
};
