// Drawings compared with the pictures of our own build in golden/. QXMS_UPDATE_GOLDEN=1 writes
// them afresh instead (look at them before committing). A picture that differs is saved beside
// the temporary folder as <name>.actual.png.
#pragma once

#include "common/testutil.h"
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>

namespace golden {

constexpr int kTolerance = 2;  // per channel, for rasteriser rounding

inline QString Path(const QString& name) { return FixturePath("/project/golden/") + name + ".png"; }

// Pixels that differ by more than the tolerance in any channel; the first few are reported.
inline int CountDifferences(const QImage& actual, const QImage& expected, const std::string& what) {
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
  if (a.size() != b.size()) {
    ADD_FAILURE() << what << ": size " << a.width() << "x" << a.height() << " against " << b.width() << "x"
                  << b.height();
    return a.width() * a.height();
  }
  int off = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > kTolerance || std::abs(qGreen(p) - qGreen(q)) > kTolerance ||
          std::abs(qBlue(p) - qBlue(q)) > kTolerance || std::abs(qAlpha(p) - qAlpha(q)) > kTolerance) {
        if (off++ < 5)
          ADD_FAILURE() << what << " differs at " << x << "," << y;
      }
    }
  return off;
}

inline void Expect(const QImage& image, const QString& name) {
  if (qEnvironmentVariableIntValue("QXMS_UPDATE_GOLDEN")) {
    ASSERT_TRUE(image.save(Path(name)));
    return;
  }
  const QImage expected(Path(name));
  ASSERT_FALSE(expected.isNull()) << name.toStdString();
  const int off = CountDifferences(image, expected, name.toStdString());
  if (off)
    image.save(QDir::tempPath() + "/" + name + ".actual.png");
  EXPECT_EQ(off, 0) << name.toStdString();
}

}  // namespace golden
