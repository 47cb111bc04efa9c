/*
 * Checks how CPictureCtrl loads, keeps and paints a picture by reading single pixels back from an
 * off-screen image. FourColourPng encodes a tiny picture with a different colour in each corner;
 * the control takes it from memory, a file or a stream, and Paint renders the widget so that
 * ExpectNear or IsBlank can judge the result. The last error is read through the class, not
 * through an object, so it is compared right after the load it belongs to.
 */
#include "common/testutil.h"
#include "ui/picturectrl.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A 2 x 2 picture: red, green / blue, white.
QByteArray FourColourPng() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(1, 0, Qt::green);
  image.setPixelColor(0, 1, Qt::blue);
  image.setPixelColor(1, 1, Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// What the control paints, over a transparent ground.
QImage Paint(CPictureCtrl& control) {
  // The image takes its size from the control, so a test resizes the control before it paints, and
  // pixel positions are control positions.
  QImage image(control.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Empty render flags leave out the window background that QWidget::render draws by default.
  // Without them no pixel could stay transparent and IsBlank would prove nothing.
  control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

bool IsBlank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() != 0)
        return false;
  return true;
}

// Eight steps per colour channel leave room for blending when two pixels are stretched over many;
// alpha gets only two.
void ExpectNear(const QColor& got, const QColor& want, const char* where) {
  EXPECT_NEAR(got.red(), want.red(), 8) << where;
  EXPECT_NEAR(got.green(), want.green(), 8) << where;
  EXPECT_NEAR(got.blue(), want.blue(), 8) << where;
  EXPECT_NEAR(got.alpha(), want.alpha(), 2) << where;
}

TEST(PictureCtrl, PictureIsStretchedToTheControl) {
  CPictureCtrl control;
  for (const QSize size : {QSize(40, 40), QSize(90, 30)}) {
    control.resize(size);
    ASSERT_TRUE(control.LoadFromBuffer(FourColourPng()));
    EXPECT_EQ(CPictureCtrl::LastError(), 0);
    const QImage shown = Paint(control);
    // One pixel inside the far edges: 90 x 30 gives r = 88 and b = 28. That size is not square, so
    // it also shows that the picture fills the control without keeping its proportions.
    const int r = size.width() - 2, b = size.height() - 2;
    ExpectNear(shown.pixelColor(1, 1), Qt::red, "top left");
    ExpectNear(shown.pixelColor(r, 1), Qt::green, "top right");
    ExpectNear(shown.pixelColor(1, b), Qt::blue, "bottom left");
    ExpectNear(shown.pixelColor(r, b), Qt::white, "bottom right");
  }
}

// The same drawing reaches any painter.
TEST(PictureCtrl, DrawToDcPaintsThePicture) {
  CPictureCtrl control;
  control.resize(20, 20);
  ASSERT_TRUE(control.LoadFromBuffer(FourColourPng()));
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  EXPECT_TRUE(control.DrawToDC(&painter));
  // The painter has to finish before the image it draws on is read.
  painter.end();
  ExpectNear(image.pixelColor(18, 18), Qt::white, "bottom right");
}

TEST(PictureCtrl, FailedLoadLeavesTheControlEmpty) {
  TempHome home;
  CPictureCtrl control;
  control.resize(16, 16);
  ASSERT_TRUE(control.LoadFromBuffer(FourColourPng()));
  EXPECT_FALSE(control.LoadFromFile(home.Path() + "missing.png"));
  EXPECT_EQ(CPictureCtrl::LastError(), CPictureCtrl::kErrorFileNotFound);
  EXPECT_FALSE(control.IsLoaded());
  EXPECT_TRUE(IsBlank(Paint(control)));  // the earlier picture went with the failed load

  // Loaded again so that the null stream, too, has a picture to drop.
  ASSERT_TRUE(control.LoadFromBuffer(FourColourPng()));
  EXPECT_FALSE(control.LoadFromStream(nullptr));
  EXPECT_EQ(CPictureCtrl::LastError(), CPictureCtrl::kErrorInvalidAddress);
  EXPECT_FALSE(control.IsLoaded());
}

TEST(PictureCtrl, LoadsFilesAndStreamsWhole) {
  TempHome home;
  const QByteArray png = FourColourPng();
  // Larger than one read block, so the file is read in several.
  QByteArray padded = png + QByteArray(3000, '\0');
  QFile file(home.Path() + "pic.png");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(padded);
  file.close();
  CPictureCtrl control;
  control.resize(10, 10);
  ASSERT_TRUE(control.LoadFromFile(file.fileName()));
  // Data() returns the bytes as they were read, with the 3000 zeros after the end of the PNG; the
  // decoder is not disturbed by them.
  EXPECT_EQ(control.Data(), padded);
  ExpectNear(Paint(control).pixelColor(0, 0), Qt::red, "from file");

  QBuffer stream;
  stream.setData(png);
  stream.open(QIODevice::ReadOnly);
  stream.seek(png.size());  // a stream left at its end is copied from its start
  ASSERT_TRUE(control.LoadFromStream(&stream));
  EXPECT_EQ(control.Data(), png);
}

// Being loaded means that the bytes were taken, not that they decode to a picture.
TEST(PictureCtrl, EmptyOrUndecodableDataLoadsAndPaintsNothing) {
  CPictureCtrl control;
  control.resize(16, 16);
  for (const QByteArray& data : {QByteArray(), QByteArray("not a picture")}) {
    EXPECT_TRUE(control.LoadFromBuffer(data));
    EXPECT_TRUE(control.IsLoaded());
    EXPECT_TRUE(IsBlank(Paint(control)));
  }
}

TEST(PictureCtrl, BackgroundFillsOnlyWithoutAPicture) {
  CPictureCtrl control;
  control.resize(8, 8);
  EXPECT_TRUE(IsBlank(Paint(control)));
  // Alpha comes first here but last in QColor, hence the different order in the expected colour.
  EXPECT_EQ(control.SetBkColor(0x80, 0xFF, 0x20, 0x00), 1);
  ExpectNear(Paint(control).pixelColor(4, 4), QColor(0xFF, 0x20, 0x00, 0x80), "background");
  ASSERT_TRUE(control.LoadFromBuffer(FourColourPng()));
  ExpectNear(Paint(control).pixelColor(0, 0), Qt::red, "picture over background");
  control.FreeData();
  ExpectNear(Paint(control).pixelColor(4, 4), QColor(0xFF, 0x20, 0x00, 0x80), "after FreeData");
}

}  // namespace
