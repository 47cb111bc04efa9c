#include "app/programicon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

TEST(ProgramIcon, SizesDrawnAheadAreTheSizesDrawnWhenAsked) {
  // The first icon takes the listed sizes drawn beside the start; another draws them when asked.
  const QIcon ahead = ProgramIcon();
  const QIcon asked = ProgramIcon();
  const QList<QSize> listed = ahead.availableSizes();
  ASSERT_FALSE(listed.isEmpty());
  for (const QSize& size : listed) {
    const QImage first = ahead.pixmap(size).toImage();
    ASSERT_EQ(first.size(), size);
    EXPECT_EQ(first, asked.pixmap(size).toImage()) << size.width();
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0) << size.width();  // the rounded corner
  }
}

}  // namespace
