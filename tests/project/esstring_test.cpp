#include "project/esstring.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {

// 10 pixels a character, 12 a line.
QSize TenPerChar(const QString& s) { return QSize(10 * static_cast<int>(s.size()), 12); }

QStringList Split(const QString& text, bool wrap = false, int width = 0) {
  return SplitTextLines(text, wrap, width, TenPerChar);
}

ESString Body(const QString& text, int flags, const QString& font = QStringLiteral("Arial")) {
  return ESString(text, font, 10, 0, 0, 0, 255, 0, 0, 1, flags);
}

TEST(TextLines, SingleLineCutsAtTheFirstBreakButNotTheLastCharacter) {
  EXPECT_EQ(Body("AB\r\nCD", 0).GetText(), "AB");
  EXPECT_EQ(Body("AB\n", 0).GetText(), "AB\n");
  EXPECT_EQ(Body("AB\r\nCD", 4).GetText(), "AB\r\nCD");  // multi-line keeps it whole
}

TEST(TextLines, Splitting) {
  const struct {
    const char* text;
    bool wrap;
    int width;
    QStringList lines;
  } cases[] = {
      {"A\r\nB", false, 0, {"A", "B"}},
      {"A\n\nB", false, 0, {"A", "", "B"}},
      {"A\n\rB", false, 0, {"A", "B"}},
      {"", false, 0, {""}},
      {"AB\n", false, 0, {"AB\n"}},  // the last character is never a break
      // Word wrap: a line that measures exactly the width does not fit.
      {"A B C", true, 30, {"A", "B C"}},
      {"A B C", true, 31, {"A B", "C"}},
      // A word wider than the body stands alone, and its break ends only that line.
      {"ABCDEF G\nH", true, 30, {"ABCDEF", "G", "H"}},
      {"ABCDEF\nG", true, 30, {"ABCDEF", "G"}},
      // Measured right after construction, the width is 0: one word a line.
      {"one two three", true, 0, {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text, c.wrap, c.width), c.lines);
  }
}

TEST(TextLines, MeasuringAndLineSpacing) {
  ESString one = Body("Hello", 0);
  one.SetMeasurer(TenPerChar);
  EXPECT_EQ(one.Measure(20, 100), QSize(52, 14));  // 2 pixels of margin on one line

  const struct {
    int spacing;
    int height;
  } spacings[] = {{1, 36}, {11, 60}, {0, 33}};  // three lines of 12
  for (const auto& s : spacings) {
    ESString multi(QStringLiteral("A\nBB\nC"), QStringLiteral("Arial"), 10, 0, 0, 0, 255, 0, 0, s.spacing, 4);
    multi.SetMeasurer(TenPerChar);
    EXPECT_EQ(multi.Measure(20, 100), QSize(20, s.height)) << s.spacing;
  }
  ESString noFont = Body("Hello", 0, QString());
  EXPECT_EQ(noFont.Measure(20, 100), QSize(0, 0));
}

TEST(TextLines, FontSubstitutionIsExactAndCaseSensitive) {
  EXPECT_EQ(SubstituteFont("HelveticaNeue"), "Roman");
  EXPECT_EQ(SubstituteFont("helveticaneue"), "helveticaneue");
  EXPECT_EQ(SubstituteFont("Arial-BoldMT"), "Arial Black");
  EXPECT_EQ(SubstituteFont("STHeitiTC-Medium"), "Arial");
  EXPECT_EQ(SubstituteFont("NoSuchFont"), "NoSuchFont");
  EXPECT_EQ(Body("x", 0, "Thonburi").GetFontName(), "Lucida Sans");
  // A family the system lacks draws in the sans-serif fallback.
  EXPECT_EQ(InstalledFamily("Kartika"), InstalledFamily("NoSuchFamily"));
}

// A body of 120 x 60 in a font every machine has, and what it draws of `source` at the zoom.
std::unique_ptr<ESString> SizedBody(const char* text, int flags) {
  auto body = std::make_unique<ESString>(QString::fromLatin1(text), QStringLiteral("DejaVu Sans"), 14, 0, 0, 0, 255,
                                         0, 0, 1, flags);
  body->Resize(120, 60);
  return body;
}

QImage Drawn(ESString& body, const PanelRect& source, float zoom) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  body.Draw(p, PanelRect{5, 5, 5 + source.Width(), 5 + source.Height()}, source, zoom);
  return image;
}

// Bodies drawn through their bitmap (several lines, or cut by a clip) lay it out at the
// unzoomed size: a zoom change draws the bitmap it has, as a body new at that zoom draws its own.
TEST(TextBody, AZoomKeepsTheBitmap) {
  const struct {
    const char* text;
    int flags;
    PanelRect source;
  } cases[] = {
      {"First\nSecond", 4, {0, 0, 120, 60}},
      {"Clipped", 0, {10, 0, 120, 60}},
  };
  for (const auto& c : cases) {
    auto kept = SizedBody(c.text, c.flags);
    Drawn(*kept, c.source, 1.0f);
    ASSERT_EQ(kept->BitmapsMade(), 1) << c.text;
    for (float zoom : {0.5f, 0.73f, 1.0f}) {
      const QImage scaled = Drawn(*kept, c.source, zoom);
      EXPECT_EQ(kept->BitmapsMade(), 1) << c.text << " " << zoom;
      EXPECT_TRUE(Drawn(*SizedBody(c.text, c.flags), c.source, zoom) == scaled) << c.text << " " << zoom;
    }
  }
}

// Prepare makes ahead what the next Draw would make first: the bitmap of a body drawn through
// it, the font of one drawn as text at that zoom (once a size). What is drawn after stays the same.
TEST(TextBody, PrepareMakesWhatDrawMakesFirst) {
  const struct {
    const char* text;
    int flags;
    PanelRect source;
    bool bitmap;
  } cases[] = {
      {"One line", 0, {0, 0, 120, 60}, false},
      {"First\nSecond", 4, {0, 0, 120, 60}, true},
      {"Clipped", 0, {10, 0, 120, 60}, true},
  };
  for (const auto& c : cases) {
    auto prepared = SizedBody(c.text, c.flags);
    EXPECT_TRUE(prepared->Prepare(c.source, 0.73f)) << c.text;
    EXPECT_FALSE(prepared->Prepare(c.source, 0.73f)) << c.text << ": made twice";
    EXPECT_EQ(prepared->BitmapsMade(), c.bitmap ? 1 : 0) << c.text;
    // A text drawn as text loads the font again at another size; a bitmap is kept at any zoom.
    EXPECT_EQ(prepared->Prepare(c.source, 1.0f), !c.bitmap) << c.text;
    EXPECT_TRUE(Drawn(*prepared, c.source, 0.73f) == Drawn(*SizedBody(c.text, c.flags), c.source, 0.73f)) << c.text;
    EXPECT_EQ(prepared->BitmapsMade(), c.bitmap ? 1 : 0) << c.text;
  }
  ESString empty(QString(), QStringLiteral("DejaVu Sans"), 14, 0, 0, 0, 255, 0, 0, 1, 0);
  EXPECT_FALSE(empty.Prepare({0, 0, 0, 0}, 1.0f));
}

}  // namespace
