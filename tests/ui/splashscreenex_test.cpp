/*
 * Tests the splash window: how a key colour is cut out of its picture, how it loads, places and
 * draws that picture, and what closes it. The pictures are made in code and saved as PNG files in
 * a temporary folder, so that SetBitmap reads them from disk. A splash is used in the order
 * Create, SetBitmap, Show, and the style bits given to Create decide its centring, fading and
 * closing by input. A closed splash deletes itself, so the tests allocate it with new and either
 * watch it through a QPointer or delete it by hand if it was never closed.
 */
#include "ui/splashscreenex.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr QRgb kKey = 0xFFFF00FF;  // magenta
constexpr QRgb kInk = 0xFF202020;

// A picture from rows of characters: '.' the key colour, anything else ink.
QImage Picture(std::initializer_list<const char*> rows) {
  // Needs at least one row. The first row sets the width of the whole picture, so no later row may
  // be shorter, or row[x] would read past its end.
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(strlen(*rows.begin()));
  QImage image(width, height, QImage::Format_RGB32);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, row[x] == '.' ? kKey : kInk);
    ++y;
  }
  return image;
}

// Joins the rectangles into one region. The order in which a case lists them does not matter to
// the comparison.
QRegion Rects(std::initializer_list<QRect> rects) {
  QRegion region;
  for (const QRect& r : rects)
    region += r;
  return region;
}

// Pixels of the drawn splash close to a colour.
int CountColour(const CSplashScreenEx& splash, QColor colour, QRect* bounds = nullptr) {
  // Drawing into an image of the bitmap's size lets the text be counted without showing the
  // window.
  QImage image(splash.Bitmap().size(), QImage::Format_RGB32);
  QPainter painter(&image);
  splash.Draw(painter);
  painter.end();
  int n = 0;
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The three channel differences are summed: against red, a pixel of 235, 20, 10 differs by
      // 20 + 20 + 10 = 50 and counts, while white differs by 510 and does not. This admits
      // slightly blended edges of letters.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) < 60) {
        ++n;
        // Uniting with a null rectangle gives the other one, so the first hit starts the box; with
        // no hit it stays null.
        box |= QRect(x, y, 1, 1);
      }
    }
  if (bounds)
    *bounds = box;
  return n;
}

class SplashTest : public ::testing::Test {
protected:
  QString Save(const QImage& image, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));  // PNG: the key colour stays exact
    return path;
  }
  // Removed with its files when the fixture goes, so a path from Save is good for one test only.
  QTemporaryDir dir;
  QWidget parent;
};

TEST(SplashRegion, CutsTheKeyColourOutRowByRow) {
  struct Case {
    const char* name;
    QImage picture;
    QRegion region;
  };
  // In the first case the ink covers columns 1 to 3 of rows 1 and 2, hence QRegion(1, 1, 3, 2).
  // The last-column cases cover runs that reach the picture's edge, where no key pixel follows to
  // end them.
  const Case cases[] = {
      {"key border", Picture({".....", ".###.", ".###.", "....."}), QRegion(1, 1, 3, 2)},
      {"all key", Picture({"...", "..."}), QRegion()},
      {"run to the last column", Picture({"....", ".###", "...."}), QRegion(1, 1, 3, 1)},
      {"last-column pixel", Picture({"....", "...#", "...."}), QRegion(3, 1, 1, 1)},
      {"last-column pixels over rows", Picture({"...#", "#..#"}),
       Rects({{3, 0, 1, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}})},
      {"two runs in a row", Picture({"#.##", "...."}), Rects({{0, 0, 1, 1}, {2, 0, 2, 1}})},
      {"no key", Picture({"##", "##"}), QRegion(0, 0, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRegion region = KeyColourRegion(c.picture, kKey);
    EXPECT_EQ(region, c.region);
    // Nothing of the key colour is left inside, nothing else cut out.
    for (int y = 0; y < c.picture.height(); ++y)
      for (int x = 0; x < c.picture.width(); ++x)
        EXPECT_EQ(region.contains(QPoint(x, y)), (c.picture.pixel(x, y) & 0xFFFFFF) != (kKey & 0xFFFFFF))
            << x << "," << y;
  }
}

TEST_F(SplashTest, KeyColourShapesTheWindowUnlessAPartIsMinusOne) {
  const QString border = Save(Picture({".....", ".###.", ".###.", "....."}), "border.png");
  const QString key = Save(Picture({"...", "..."}), "key.png");
  struct Case {
    const char* name;
    const QString& file;
    // Signed, because -1 in red or blue means no key colour, which 0 to 255 could not express.
    int16_t r, g, b;
    bool shaped;
    QRegion region;
  };
  const Case cases[] = {
      {"-1 red", border, -1, 0, 0, false, {}},
      {"-1 blue", border, 255, 0, -1, false, {}},
      {"key border", border, 255, 0, 255, true, QRegion(1, 1, 3, 2)},
      {"all key", key, 255, 0, 255, true, QRegion()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(&parent));
    ASSERT_TRUE(splash->SetBitmap(c.file, c.r, c.g, c.b));
    // No value means an unshaped window, while a value holding an empty region means a picture of
    // nothing but the key colour. The two must stay apart: one shows everything, the other
    // nothing.
    ASSERT_EQ(splash->Region().has_value(), c.shaped);
    if (c.shaped) {
      EXPECT_EQ(*splash->Region(), c.region);
    }
    // The window's shape: the picture's rectangle, the region, or nothing at all.
    EXPECT_EQ(splash->mask().isEmpty(), !c.shaped);
    if (c.shaped && !c.region.isEmpty()) {
      EXPECT_EQ(splash->mask(), c.region);
    }
    // Qt also reports an empty mask when none is set, so the mask of an all-key picture has to be
    // non-empty and yet lie wholly outside the window.
    if (c.shaped && c.region.isEmpty()) {
      EXPECT_TRUE(splash->mask().intersected(splash->rect()).isEmpty());
    }
    delete splash;
  }
}

TEST_F(SplashTest, BitmapLoadsKeepOrDropTheOldPicture) {
  auto* splash = new CSplashScreenEx;
  ASSERT_TRUE(splash->Create(&parent, QString(), 0, 0));
  ASSERT_TRUE(splash->SetBitmap(Save(Picture({"###", "###"}), "a.png"), -1, -1, -1));
  // Nothing sets a message rectangle here, so it takes the size of the loaded picture.
  EXPECT_EQ(splash->MessageRect(), QRect(0, 0, 3, 2));
  EXPECT_FALSE(splash->SetBitmap(dir.filePath("missing.bmp"), -1, -1, -1));
  EXPECT_EQ(splash->Bitmap().size(), QSize(3, 2));  // a file that cannot be read keeps the old one
  // A named pipe is refused without waiting for a writer, and keeps the old one too.
  const QString pipe = dir.filePath("pipe.png");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_FALSE(splash->SetBitmap(pipe, -1, -1, -1));
  EXPECT_EQ(splash->Bitmap().size(), QSize(3, 2));
  EXPECT_TRUE(splash->SetBitmap(1332, -1, -1, -1));  // a built-in picture
  EXPECT_EQ(splash->Bitmap().size(), QSize(32, 32));
  EXPECT_FALSE(splash->SetBitmap(4242, -1, -1, -1));
  EXPECT_TRUE(splash->Bitmap().isNull());  // a missing built-in one leaves none
  delete splash;
}

TEST_F(SplashTest, PlacementFollowsTheCentringBits) {
  parent.setGeometry(100, 60, 400, 300);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = parent.frameGeometry();
  // Only the size matters, and it must match the 101 and 51 in the table below.
  const QString file = Save(QImage(101, 51, QImage::Format_RGB32), "p.png");
  struct Case {
    unsigned style;
    QPoint at;
  };
  // 0x08 centres on the screen and 0x10 on the parent. With a parent frame of 400 by 300 at 100,
  // 60, the third case gives x = 299 / 2 + 100 = 249 and y = 249 / 2 + 60 = 184, the halves being
  // dropped.
  const Case cases[] = {
      {0x08, {(screen.width() - 101) / 2, (screen.height() - 51) / 2}},
      {0x18, {(screen.width() - 101) / 2, (screen.height() - 51) / 2}},  // the screen wins
      {0x10, {(frame.width() - 101) / 2 + frame.left(), (frame.height() - 51) / 2 + frame.top()}},
      {0x00, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    QPointer<CSplashScreenEx> splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(&parent, QString(), 0, c.style));
    ASSERT_TRUE(splash->SetBitmap(file, -1, 0, 0));
    EXPECT_EQ(splash->Position(), c.at);
    splash->Show();
    EXPECT_EQ(splash->geometry(), QRect(c.at, QSize(101, 51)));
    // Hide makes the splash delete itself, so the loop must not delete it as well.
    splash->Hide();
  }
}

TEST_F(SplashTest, ClosingByTimeOutHideKeyOrClick) {
  const QString file = Save(QImage(20, 10, QImage::Format_RGB32), "c.png");
  // Inside this test kKey is the key press and hides the colour constant of the same name.
  enum Action { kWait, kHide, kKey, kLeftClick, kRightClick, kMiddleClick };
  struct Case {
    const char* name;
    int timeout;
    unsigned style;
    Action action;
    bool gone;
  };
  // 0x20 lets a key or any of the three mouse buttons close the splash; without it they are
  // ignored. A time-out of 0 sets no limit. 0x02 makes Hide fade, which still has to end in
  // deletion.
  const Case cases[] = {
      {"time-out", 30, 0, kWait, true},
      {"time-out 0 stays", 0, 0x20, kWait, false},
      {"time-out 0, Hide", 0, 0, kHide, true},
      {"time-out 0, faded Hide", 0, 0x02, kHide, true},
      {"key with 0x20", 0, 0x20, kKey, true},
      {"left click with 0x20", 0, 0x20, kLeftClick, true},
      {"right click with 0x20", 0, 0x21, kRightClick, true},
      {"middle click with 0x20", 0, 0x20, kMiddleClick, true},
      {"key without 0x20", 0, 0, kKey, false},
      {"click without 0x20", 0, 0x01, kLeftClick, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<CSplashScreenEx> splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(&parent, QString(), c.timeout, c.style));
    ASSERT_TRUE(splash->SetBitmap(file, -1, 0, 0));
    splash->Show();
    ASSERT_TRUE(splash->isVisible());
    switch (c.action) {
    case kWait: break;
    case kHide: splash->Hide(); break;
    case kKey: QTest::keyClick(splash.data(), Qt::Key_Space); break;
    case kLeftClick: QTest::mouseClick(splash.data(), Qt::LeftButton); break;
    case kRightClick: QTest::mouseClick(splash.data(), Qt::RightButton); break;
    case kMiddleClick: QTest::mouseClick(splash.data(), Qt::MiddleButton); break;
    }
    if (c.gone) {
      // The object may go only later, from the event loop, so events are kept running until the
      // QPointer turns null or two seconds pass.
      QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
    } else {
      // Events run for a while first, so that an unwanted close has the chance to happen before
      // the check.
      QTest::qWait(60);
      ASSERT_FALSE(splash.isNull());
      EXPECT_TRUE(splash->isVisible());
      delete splash.data();
    }
  }
}

TEST_F(SplashTest, HeadingNeedsItsRectangleAndTheMessageIsCentred) {
  QImage white(120, 40, QImage::Format_RGB32);
  white.fill(Qt::white);
  auto* splash = new CSplashScreenEx;
  ASSERT_TRUE(splash->Create(&parent, QStringLiteral("HEADING"), 0, 0));
  ASSERT_TRUE(splash->SetBitmap(Save(white, "w.png"), -1, 0, 0));
  splash->SetHeadingColor(Qt::red);
  splash->SetMessageColor(Qt::blue);
  splash->SetMessage(QStringLiteral("Message"));
  // The heading text was given to Create but has no rectangle yet, so no red pixel may appear.
  EXPECT_EQ(CountColour(*splash, Qt::red), 0);
  QRect box;
  ASSERT_GT(CountColour(*splash, Qt::blue, &box), 0);
  // The middle of the 120 by 40 picture is 60, 20; the 3 pixels of play allow for letters whose
  // ink is not centred in their text box.
  EXPECT_LE(std::abs(box.center().x() - 60), 3);
  EXPECT_LE(std::abs(box.center().y() - 20), 3);
  splash->SetHeadingRect(QRect(0, 0, 120, 14));
  EXPECT_GT(CountColour(*splash, Qt::red), 0);
  // Each format setter changes its own text only.
  splash->SetMessageFormat(0x20);
  EXPECT_EQ(splash->MessageFormat(), 0x20u);
  EXPECT_EQ(splash->HeadingFormat(), CSplashScreenEx::kDefaultFormat);
  // The check runs both ways: the message setter left the heading at its default, and this one
  // must leave the message at 0x20.
  splash->SetHeadingFormat(0x22);
  EXPECT_EQ(splash->MessageFormat(), 0x20u);
  delete splash;
}

TEST_F(SplashTest, ASecondSplashOpensAfterAFirstAndNoneWithoutParent) {
  const QString file = Save(QImage(20, 10, QImage::Format_RGB32), "s.png");
  QPointer<CSplashScreenEx> first = new CSplashScreenEx;
  QPointer<CSplashScreenEx> second = new CSplashScreenEx;
  ASSERT_TRUE(first->Create(&parent, QString(), 0, 0x04));
  // Both splashes exist before either is shown, so creating one must not block the other.
  ASSERT_TRUE(second->Create(&parent, QString(), 0, 0));
  for (CSplashScreenEx* s : {first.data(), second.data()}) {
    ASSERT_TRUE(s->SetBitmap(file, -1, 0, 0));
    s->Show();
    EXPECT_TRUE(s->isVisible());
  }
  first->Hide();
  second->Hide();
  QTRY_VERIFY(first.isNull() && second.isNull());
  // This one can live on the stack: Create fails without a parent, so it is never shown and never
  // deletes itself.
  CSplashScreenEx orphan;
  EXPECT_FALSE(orphan.Create(nullptr));
}

}  // namespace
