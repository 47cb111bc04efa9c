#include "common/fakeprompts.h"
#include "common/testpictures.h"
#include "common/testutil.h"
#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/folders.h"
#include "project/estexture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ImageStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(Res());
    QDir().mkpath(Other());
  }
  void TearDown() override { qxms::ResetFolders(); }
  QString Res() const { return home.Path() + "res/"; }
  QString Other() const { return home.Path() + "other/"; }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QImage TwoByTwo() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 255));
    image.setPixel(0, 1, qRgba(0, 0, 255, 255));
    image.setPixel(1, 1, qRgba(10, 20, 30, 128));
    return image;
  }
  static QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  TempHome home;
};

TEST_F(ImageStoreTest, ReferenceCountsAndNames) {
  ESTextureCache cache;
  ESTexture* a = cache.Find("pic.png");
  EXPECT_EQ(cache.Find("pic.png"), a);
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_NE(cache.Find("PIC.png"), a);  // letter case matters
  EXPECT_EQ(a->GetFolder(), Res());
  cache.ReleaseTexture(a);
  EXPECT_EQ(cache.Count(), 2);
  cache.ReleaseTexture(a);
  EXPECT_EQ(cache.Count(), 1);
}

// Names are found by name whatever their number, and the store keeps them in the order they came
// as names leave in any order and come again.
TEST_F(ImageStoreTest, ManyNamesFoundByNameAndKeptInTheirOrder) {
  ESTextureCache cache;
  std::vector<ESTexture*> made;
  for (int i = 0; i < 3000; ++i)
    made.push_back(cache.Find(QStringLiteral("n%1.png").arg(i)));
  for (int i = 0; i < 3000; i += 3)
    EXPECT_EQ(cache.Find(QStringLiteral("n%1.png").arg(i)), made[static_cast<size_t>(i)]) << i;
  // Every other name goes (the thirds hold a second reference and stay).
  for (int i = 0; i < 3000; i += 2)
    cache.ReleaseTexture(made[static_cast<size_t>(i)]);
  std::vector<QString> order;
  for (int i = 0; i < 3000; ++i)
    if (i % 2 == 1 || i % 3 == 0)
      order.push_back(QStringLiteral("n%1.png").arg(i));
  ASSERT_EQ(cache.Count(), static_cast<int>(order.size()));
  int at = 0;
  for (const QString& name : order)
    EXPECT_EQ(cache.At(at++)->GetName(), name);
  // A name that went comes again as a new texture, after the others; one that stayed is found.
  ESTexture* again = cache.Find(QStringLiteral("n2.png"));
  EXPECT_EQ(again->GetRefCount(), 1);
  EXPECT_EQ(cache.At(cache.Count() - 1), again);
  EXPECT_EQ(cache.Find(QStringLiteral("n6.png")), made[6]);
  EXPECT_EQ(cache.Find(QStringLiteral("n1.png")), made[1]);
  // Releasing what is no longer the store's changes nothing.
  ESTexture outside(QStringLiteral("n1.png"), Res());
  cache.ReleaseTexture(&outside);
  EXPECT_EQ(cache.Find(QStringLiteral("n1.png")), made[1]);
}

TEST_F(ImageStoreTest, LoadsFromFolderWithFallbacks) {
  Write(Res() + "a.png", Png(TwoByTwo()));
  ESTexture missingHere("a.png", Other());
  EXPECT_TRUE(missingHere.Load());
  EXPECT_EQ(missingHere.GetSize(), QSize(2, 2));

  Write(Other() + "a.png", QByteArray());  // zero length: the default folder instead
  ESTexture empty("a.png", Other());
  EXPECT_TRUE(empty.Load());

  ESTexture nowhere("b.png", Other());
  EXPECT_FALSE(nowhere.Load());
  Write(Res() + "bad.png", "not a picture");
  ESTexture bad("bad.png", Res());
  EXPECT_FALSE(bad.Load());
  EXPECT_EQ(bad.GetSize(), QSize(0, 0));
}

TEST_F(ImageStoreTest, NamesThatAreNotBareFileNamesAreRefused) {
  Write(home.Path() + "outside.png", Png(TwoByTwo()));
  for (const char* name : {"../outside.png", "sub/../../outside.png", "..\\outside.png", ".."}) {
    SCOPED_TRACE(name);
    ESTexture t(name, Res());
    EXPECT_FALSE(t.Load());
    EXPECT_FALSE(t.CopyTo(Other()));
    QBuffer pack;
    pack.open(QIODevice::WriteOnly);
    EXPECT_FALSE(t.ExportToPack(pack));
    EXPECT_EQ(pack.size(), 0);
  }
  ESTexture absolute(home.Path() + "outside.png", Res());
  EXPECT_FALSE(absolute.Load());
}

TEST_F(ImageStoreTest, EncipheredPictureShowsItsPixels) {
  const QByteArray png = Png(TwoByTwo());
  CFileCipher cipher;
  ASSERT_TRUE(cipher.EncryptFile(reinterpret_cast<const uint8_t*>(png.constData()), png.size(), Res() + "c.png",
                                 kCipherPicture, false));
  ESTexture t("c.png", Res());
  ASSERT_TRUE(t.Load());
  const QImage got = t.Image().convertToFormat(QImage::Format_ARGB32);
  const QImage want = TwoByTwo();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(got.pixel(x, y), want.pixel(x, y)) << x << "," << y;

  // A body cut short does not decipher.
  QFile f(Res() + "c.png");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  Write(Res() + "cut.png", f.readAll().chopped(5));
  ESTexture cut("cut.png", Res());
  EXPECT_FALSE(cut.Load());
}

TEST_F(ImageStoreTest, PreviewFrames) {
  // 2 x 2, rows from the bottom up, blue green red x.
  QByteArray frame(64 + 16, '\0');
  frame[18] = 2;
  frame[22] = 2;
  const char px[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  frame.replace(64, 16, QByteArray(px, 16));
  Write(Res() + "ImagePreviewInput_1.bmp", Png(TwoByTwo()));  // never read

  ESTextureCache cache;
  ESTexture* t = cache.Find("ImagePreviewInput_1.bmp");
  EXPECT_TRUE(t->Load());
  EXPECT_EQ(t->GetSize(), QSize(0, 0));
  ASSERT_TRUE(cache.FindOrAdd("ImagePreviewInput_1.bmp", frame, true));
  EXPECT_EQ(t->GetRefCount(), 1);
  EXPECT_EQ(t->Image().pixel(0, 1), qRgba(3, 2, 1, 255));
  EXPECT_EQ(t->Image().pixel(1, 1), qRgba(6, 5, 4, 255));
  EXPECT_EQ(t->Image().pixel(0, 0), qRgba(9, 8, 7, 255));
  EXPECT_EQ(t->Image().pixel(1, 0), qRgba(12, 11, 10, 255));
  EXPECT_TRUE(t->Load());  // keeps the frame
  EXPECT_TRUE(t->HasImage());

  EXPECT_FALSE(t->LoadFromPreview(frame.chopped(1), true));  // shorter than its pixels
  QByteArray huge = frame;
  huge[19] = 0x20;  // 8194 wide
  EXPECT_FALSE(t->LoadFromPreview(huge, true));
  ASSERT_TRUE(t->LoadFromPreview(frame, true));
  EXPECT_FALSE(t->LoadFromPreview(frame, false));
  EXPECT_FALSE(t->HasImage());
}

TEST_F(ImageStoreTest, PackEntriesAreMaskedOverTheirFirst128Bytes) {
  for (int length : {10, 200}) {
    SCOPED_TRACE(length);
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
      data[i] = static_cast<char>(i * 7);
    const QByteArray plain = data;
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePackEntry(file, "abc", data));
    const QByteArray entry = file.data();
    ASSERT_EQ(entry.size(), 11 + length);
    QByteArray expected;
    expected.append(char(length & 0xFF)).append(char(length >> 8)).append(2, '\0');
    expected.append(char(3)).append('\0').append(char(63)).append('\0').append("abc").append(plain);
    for (int p = 0; p < entry.size(); ++p) {
      const quint8 mask = p < 128 ? PackMask(p) : 0;
      EXPECT_EQ(static_cast<quint8>(entry[p]) ^ mask, static_cast<quint8>(expected[p])) << p;
    }
  }
  QBuffer file;
  file.open(QIODevice::WriteOnly);
  QByteArray data("x");
  EXPECT_TRUE(WritePackEntry(file, QString(248, u'n'), data));
  EXPECT_FALSE(WritePackEntry(file, QString(249, u'n'), data));
}

TEST_F(ImageStoreTest, ExportsAndCopies) {
  FakePrompts prompts;
  Write(Res() + "a.png", Png(TwoByTwo()));
  Write(Res() + "b.png", Png(TwoByTwo()));
  ESTextureCache cache;
  cache.Find("a.png");
  cache.Find("gone.png");
  cache.Find("b.png");
  EXPECT_FALSE(cache.ExportAll(Other(), false));  // one is missing, the others are copied
  EXPECT_TRUE(QFile::exists(Other() + "a.png"));
  EXPECT_TRUE(QFile::exists(Other() + "b.png"));
  ESTexture same("a.png", Res());
  EXPECT_TRUE(same.CopyTo(Res()));

  QBuffer pack;
  pack.open(QIODevice::WriteOnly);
  EXPECT_TRUE(cache.ExportImage(&pack, "a.png"));
  const qint64 once = pack.size();
  EXPECT_GT(once, 0);
  EXPECT_TRUE(cache.ExportImage(&pack, "a.png"));
  EXPECT_EQ(pack.size(), once);  // exported already
  cache.ClearUsed();
  EXPECT_TRUE(cache.ExportImage(&pack, "a.png"));
  EXPECT_EQ(pack.size(), 2 * once);
  EXPECT_TRUE(cache.ExportImage(&pack, "unknown.png"));

  cache.SetResourceFolder(Other());
  EXPECT_FALSE(cache.ExportAll(QString(), true));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Image: 'gone.png' export failed!");
  EXPECT_TRUE(QFile::exists(Other() + "_prj.png"));
}

// An installed program: its program folder (the user's data folder) has no res/, and the shipped
// pictures and settings lie in the system's data folders. A picture copied to the default image
// folder makes the program folder's res/ and is read from there; the shipped data stays the
// run-time data, its pictures still found.
TEST_F(ImageStoreTest, ACopyToTheDefaultFolderOfAnInstallAddsToTheShippedData) {
  ASSERT_TRUE(QDir(Res()).removeRecursively());
  QTemporaryDir system;
  ASSERT_TRUE(system.isValid());
  const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", system.path().toLocal8Bit());
  QString shipped;
  for (const QString& place : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
    if (place.startsWith(system.path()))
      shipped = place + "/res/";
  ASSERT_FALSE(shipped.isEmpty());
  ASSERT_TRUE(QDir().mkpath(shipped));
  Write(shipped + "DefaultSettings.ini", "[ProjectServer]\n");
  Write(shipped + "shipped.png", Png(TwoByTwo()));
  Write(Other() + "mine.png", Png(TwoByTwo()));
  qxms::ResetFolders();
  ASSERT_EQ(qxms::ResourceFolder(), shipped);

  ESTexture mine("mine.png", Other());
  EXPECT_TRUE(mine.CopyTo(DefaultImageFolder()));
  EXPECT_TRUE(QFile::exists(Res() + "mine.png"));
  qxms::ResetFolders();
  EXPECT_EQ(qxms::ResourceFolder(), shipped);
  for (const char* name : {"mine.png", "shipped.png"}) {
    ESTexture elsewhere(name, home.Path() + "project_res/");
    EXPECT_TRUE(elsewhere.Load()) << name;
  }
  qputenv("XDG_DATA_DIRS", oldDirs);
  qxms::ResetFolders();
}

TEST_F(ImageStoreTest, RawToPng) {
  auto raw = [](int w, int h, int pixelBytes) {
    QByteArray bytes(18 + pixelBytes, '\0');
    bytes[12] = static_cast<char>(w);
    bytes[14] = static_cast<char>(h);
    return bytes;
  };
  Write(Other() + "18.tga", raw(1, 1, 0));
  EXPECT_FALSE(ESTexture::ConvertRawToPng(Other() + "18.tga", Other() + "18.png"));
  Write(Other() + "19.tga", raw(1, 1, 1));  // passes the size test, but lacks pixels
  EXPECT_FALSE(ESTexture::ConvertRawToPng(Other() + "19.tga", Other() + "19.png"));
  EXPECT_FALSE(QFile::exists(Other() + "19.png"));

  QByteArray good = raw(2, 1, 8);
  const char px[8] = {1, 2, 3, char(255), 4, 5, 6, char(255)};
  good.replace(18, 8, QByteArray(px, 8));
  Write(Other() + "ok.tga", good);
  ASSERT_TRUE(ESTexture::ConvertRawToPng(Other() + "ok.tga", Other() + "ok.png"));
  QImage png(Other() + "ok.png");
  ASSERT_EQ(png.size(), QSize(2, 1));
  EXPECT_EQ(png.pixel(0, 0), qRgba(3, 2, 1, 255));
  EXPECT_EQ(png.pixel(1, 0), qRgba(6, 5, 4, 255));
  EXPECT_FALSE(ESTexture::ConvertRawToPng(Other() + "ok.tga", home.Path() + "no/such/dir/ok.png"));
}

}  // namespace

namespace {

using namespace testpictures;

QByteArray PackOf(QByteArray picture) {
  QBuffer pack;
  pack.open(QIODevice::WriteOnly);
  WritePackEntry(pack, QStringLiteral("p"), picture);
  return pack.data();
}

// The largest difference of one channel between two pictures of one size, as ARGB32.
int Difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int most = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                       std::abs(qAlpha(p) - qAlpha(q))});
    }
  return most;
}

QImage Noise(QSize size, QImage::Format format) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    QRandomGenerator(static_cast<quint32>(y + 1)).fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), size.width());
  return image.convertToFormat(format);
}

QImage Palette() {
  QImage image(5, 3, QImage::Format_Indexed8);
  image.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0)});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.setPixel(x, y, static_cast<uint>((x + y) % 3));
  return image;
}

}  // namespace

// The window shows a picture exactly when an image pack's check passes it, and shows the pixels
// Qt's reader made of it before: one decoder, the same bounds. A two-component JPEG, which the
// reader showed as nothing after the check passed it, is refused by the check with its reason.
TEST_F(ImageStoreTest, TheWindowShowsWhatTheCheckPasses) {
  const QByteArray colour = LibjpegWrites({96, 64}, 3, false, 0, true);
  const struct {
    const char* shape;
    QByteArray picture;
    int tolerance;  // 16-bit channels are rounded to 8 bits apart from Qt's conversion
    QString problem;
  } cases[] = {
      {"png", testpictures::Png({40, 30}), 0, ""},
      {"png with alpha", Written(Noise({33, 17}, QImage::Format_ARGB32), "PNG"), 0, ""},
      {"palette png with transparency", Written(Palette(), "PNG"), 0, ""},
      {"grey png", Written(Noise({9, 7}, QImage::Format_Grayscale8), "PNG"), 0, ""},
      {"1-bit png", Written(Noise({13, 5}, QImage::Format_Mono), "PNG"), 0, ""},
      {"16-bit grey png", Written(Noise({9, 7}, QImage::Format_Grayscale16), "PNG"), 1, ""},
      {"16-bit png with alpha", Written(Noise({9, 7}, QImage::Format_RGBA64), "PNG"), 1, ""},
      {"interlaced png", LibpngWrites(Noise({37, 29}, QImage::Format_ARGB32), true), 0, ""},
      {"grey jpeg", LibjpegWrites({50, 40}, 1, false, 0, true), 0, ""},
      {"colour jpeg", colour, 0, ""},
      {"progressive jpeg with restarts", LibjpegWrites({50, 40}, 3, true, 1, true), 0, ""},
      {"jpeg of inks", LibjpegWrites({20, 10}, 4, false, 0, true), 0, ""},
      {"jpeg cut short", colour.left(colour.size() / 2), 0, ""},
      {"gif", Gif({16, 8}, {16, 8}), 0, ""},
      {"icon of a png", IconHolding(testpictures::Png({20, 20})), 0, ""},
      {"bitmap", Written(Noise({7, 5}, QImage::Format_RGB32), "BMP"), 0, ""},
      {"ppm", Written(Noise({7, 5}, QImage::Format_RGB32), "PPM"), 0, ""},
      {"two-component jpeg", LibjpegWrites({16, 16}, 2, false, 0, true), 0,
       "the picture of entry 1 has 2 colour components, and only pictures of 1, 3 or 4 can be shown"},
      {"no picture", "not a picture", 0, "the picture of entry 1 does not decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ImagePackProblem(PackOf(c.picture)), c.problem);
    Write(Res() + "p", c.picture);
    ESTexture t("p", Res());
    const bool shown = t.Load();
    EXPECT_EQ(shown, c.problem.isEmpty());
    const QImage before = QImage::fromData(c.picture);
    if (!shown) {
      EXPECT_TRUE(before.isNull());
      continue;
    }
    ASSERT_EQ(t.GetSize(), before.size());
    EXPECT_LE(Difference(t.Image(), before), c.tolerance);
  }
}

// The program's own pictures show as they did.
TEST_F(ImageStoreTest, TheShippedPicturesShowAsBefore) {
  const QDir shipped(FixturePath("/../res"));
  const QStringList names = shipped.entryList({"*.png", "*.jpg"}, QDir::Files);
  ASSERT_GT(names.size(), 50);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(shipped.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Write(Res() + name, file.readAll());
    ESTexture t(name, Res());
    ASSERT_TRUE(t.Load());
    const QImage before(shipped.filePath(name));
    ASSERT_EQ(t.GetSize(), before.size());
    EXPECT_EQ(Difference(t.Image(), before), 0);
  }
}

// A PNG's text chunks are passed over when it is shown, as when it is checked: 40 chunks of 8 MB
// each once inflated took 30 s and 1.6 GB to show after the check passed them in 0.01 s. The
// decode asks its stop at each read and row, and ends where it answers.
TEST_F(ImageStoreTest, APngsTextIsNotInflatedWhenShown) {
  const QByteArray eightMB = Deflated(QByteArray(8 * kMB, 't'));
  const QByteArray chunks = Chunk("zTXt", QByteArray("Comment\0\0", 9) + eightMB).repeated(40) +
                            Chunk("iCCP", QByteArray("icc\0\0", 5) + eightMB);
  const QByteArray png = PngWith(testpictures::Png({64, 48}), chunks);
  ASSERT_GT(png.size(), 300 * 1024);
  EXPECT_EQ(ImagePackProblem(PackOf(png)), "");
  Write(Res() + "text.png", png);
  ESTexture t("text.png", Res());
  int asks = 0;
  struct StopGiven {
    ~StopGiven() { ESTexture::SetDecodeStop({}); }  // whatever this test ends with
  } given;
  ESTexture::SetDecodeStop([&asks] { return ++asks < 0; });
  bool shown = false;
  const std::optional<qint64> peak = PeakHeap([&] { shown = t.Reload(); });
  ASSERT_TRUE(shown);
  EXPECT_EQ(t.GetSize(), QSize(64, 48));
  EXPECT_EQ(t.Image().pixel(10, 10), QColor(Qt::blue).rgb());
  ASSERT_TRUE(peak.has_value());
  EXPECT_GT(*peak, 64 * 48 * 4) << "the measure saw nothing, not even the picture";
  EXPECT_LT(*peak, 2 * png.size() + kMB) << "a chunk was inflated";
  const int whole = asks;
  EXPECT_GT(whole, 40) << "the decode is asked in pieces";
  asks = 0;
  ESTexture::SetDecodeStop([&asks, whole] { return ++asks > whole / 2; });
  EXPECT_FALSE(t.Reload());
  EXPECT_FALSE(t.HasImage());
  // A stop is not a verdict: the same file is decoded again at the next load, and shows.
  const int stopped = asks;
  EXPECT_FALSE(t.Load());
  EXPECT_GT(asks, stopped);
  ESTexture::SetDecodeStop({});
  EXPECT_TRUE(t.Load());
}

// A one-row grey PNG of 1 bit a pixel, `width` pixels wide: a few kB however wide.
QByteArray OneRowPng(quint32 width) {
  const QByteArray header = BigEndian(width) + BigEndian(1) + QByteArray("\x01\x00\x00\x00\x00", 5);
  const QByteArray row(1 + static_cast<qsizetype>((width + 7) / 8), '\0');
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", Deflated(row)) +
         Chunk("IEND", QByteArray());
}

// The check and the window count the same bytes: a one-row PNG 18.3 to 24 million pixels wide
// was refused by the check ("takes more than the 274.7 MB a pack takes to decode"), whose own row
// was counted against what libpng may hold, and shown by the window, whose rows are the
// picture's. The widest kind is checked once at its size (two decodes of 18 million pixels, two
// or three seconds under the sanitizers); the edges of the bound, with a smaller bound of bytes,
// at a few hundred thousand: one verdict and one work count on each side of it.
TEST_F(ImageStoreTest, AOneRowPngOfTheWidestKindIsJudgedAlikeByTheCheckAndTheWindow) {
  const auto bytesOf = [](const QByteArray& png) {
    PictureBytes bytes;
    bytes.head = png.constData();
    bytes.headSize = png.size();
    return bytes;
  };
  {
    const QByteArray png = OneRowPng(18'300'000);
    EXPECT_LT(png.size(), 4096);
    EXPECT_EQ(ImagePackProblem(PackOf(png)), "");
    QImage image;
    EXPECT_EQ(DecodePicture(bytesOf(png), kPackPictureBounds, {}, &image).verdict, PictureVerdict::Whole);
    EXPECT_EQ(image.size(), QSize(18'300'000, 1));
  }
  PictureBounds bounds = kPackPictureBounds;
  bounds.bytes = qint64{8} << 20;
  const struct {
    quint32 width;
    PictureVerdict verdict;
  } cases[] = {
      {700'000, PictureVerdict::Whole},
      {900'000, PictureVerdict::Whole},  // the check refused it, the window showed it
      {1'100'000, PictureVerdict::TooManyBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const QByteArray png = OneRowPng(c.width);
    QImage image;
    const PictureJudgement checked = DecodePicture(bytesOf(png), bounds, {});
    const PictureJudgement shown = DecodePicture(bytesOf(png), bounds, {}, &image);
    EXPECT_EQ(checked.verdict, c.verdict);
    EXPECT_EQ(shown.verdict, checked.verdict);
    EXPECT_EQ(shown.work, checked.work);
    EXPECT_EQ(image.isNull(), c.verdict != PictureVerdict::Whole);
  }
}

// What the check refuses for its work or its order of scans the window does not show either,
// though Qt's reader would decode it: a JPEG whose 100 scans refine coefficients no scan set, and
// one of 440 bytes whose arithmetic-coded scans ask more work than its bytes allow.
TEST_F(ImageStoreTest, TheWindowRefusesWhatTheCheckRefusesForItsWork) {
  const struct {
    const char* shape;
    QByteArray picture;
    QString problem;
  } cases[] = {
      {"refining what no scan set", EmptyScansJpeg(1632, 100, false),
       "the picture of entry 1 is a JPEG whose scans refine what no scan set"},
      {"arithmetic scans of 440 bytes", SuccessiveJpeg({6000, 4000}, true),
       "the picture of entry 1 takes more work to decode than a picture of 440 bytes may ask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ImagePackProblem(PackOf(c.picture)), c.problem);
    Write(Res() + "p", c.picture);
    ESTexture t("p", Res());
    EXPECT_FALSE(t.Load());
    EXPECT_FALSE(QImage::fromData(c.picture).isNull());
  }
}

namespace {

struct LargeCase {
  const char* shape;
  std::function<QByteArray()> make;
};

}  // namespace

// Every picture of up to 6000 x 4000 pixels (24 megapixels, in any shape) passes the check and
// shows as Qt's reader shows it, pixel for pixel; the 12-megapixel and 16-megapixel progressive
// photographs, the 24-megapixel one and the 8000 x 2500 PNG were refused before. Pictures of the
// largest size take one to three seconds each to make and decode three times (the check, the
// window, Qt's reader) under the sanitizers, 25 to 40 s beside busy cores: one a test (two of the
// smaller), and at most two a suite, each suite a ctest entry that runs beside the others.
class LargePictureTest : public ImageStoreTest {
protected:
  void ExpectShownAsQtShowsThem(const std::vector<LargeCase>& cases) {
    for (const LargeCase& c : cases) {
      SCOPED_TRACE(c.shape);
      const QByteArray picture = c.make();
      EXPECT_EQ(ImagePackProblem(PackOf(picture)), "");
      Write(Res() + "p", picture);
      ESTexture t("p", Res());
      ASSERT_TRUE(t.Load());
      // Qt's reader refuses what it builds above its allocation limit (a 16-bit picture is built
      // at 16 bits a channel, 192 MB here): it is let past for the comparison.
      const int limit = QImageReader::allocationLimit();
      QImageReader::setAllocationLimit(512);
      const QImage qt = QImage::fromData(picture);
      QImageReader::setAllocationLimit(limit);
      ASSERT_FALSE(qt.isNull());
      ASSERT_EQ(t.GetSize(), qt.size());
      EXPECT_TRUE(t.Image().convertToFormat(QImage::Format_ARGB32) == qt.convertToFormat(QImage::Format_ARGB32));
    }
  }
};

class LargeJpegTest : public LargePictureTest {};
class LargestJpegTest : public LargePictureTest {};
class LargePngTest : public LargePictureTest {};
class LargeDeepPngTest : public LargePictureTest {};
class LargeGifAndBitmapTest : public LargePictureTest {};

TEST_F(LargeJpegTest, ProgressiveJpegPhotographs) {
  ExpectShownAsQtShowsThem({
      {"progressive 4000 x 3000", [] { return QtJpeg(Photograph({4000, 3000}), true); }},
      {"progressive 4096 x 4096", [] { return QtJpeg(Photograph({4096, 4096}), true); }},
  });
}

TEST_F(LargestJpegTest, BaselineJpegPhotograph) {
  ExpectShownAsQtShowsThem({{"baseline 6000 x 4000", [] { return QtJpeg(Photograph({6000, 4000}), false); }}});
}

TEST_F(LargestJpegTest, ProgressiveJpegPhotograph) {
  ExpectShownAsQtShowsThem({{"progressive 6000 x 4000", [] { return QtJpeg(Photograph({6000, 4000}), true); }}});
}

TEST_F(LargePngTest, WidePngPicture) {
  ExpectShownAsQtShowsThem({{"8000 x 2500", [] { return LibpngWrites(Photograph({8000, 2500}), false); }}});
}

TEST_F(LargePngTest, InterlacedPngPicture) {
  ExpectShownAsQtShowsThem({{"interlaced 6000 x 4000", [] { return LibpngWrites(Photograph({6000, 4000}), true); }}});
}

// Channels of 16 bits that hold 8-bit values: both readers make the same 8 bits of them.
TEST_F(LargeDeepPngTest, DeepPngPicture) {
  ExpectShownAsQtShowsThem({{"16-bit 6000 x 4000", [] { return LibpngWrites(Photograph({6000, 4000}), false, 16); }}});
}

TEST_F(LargeGifAndBitmapTest, Gif) {
  ExpectShownAsQtShowsThem({{"gif 6000 x 4000", [] { return Gif({6000, 4000}, {6000, 4000}); }}});
}

TEST_F(LargeGifAndBitmapTest, Bitmap) {
  ExpectShownAsQtShowsThem({{"bitmap 6000 x 4000", [] { return Written(Photograph({6000, 4000}), "BMP"); }}});
}

// A picture of more pixels is refused by the check with its size named, and not shown.
TEST_F(LargePictureTest, ALargerPictureIsRefusedWithItsSize) {
  const struct {
    const char* shape;
    QByteArray picture;
    QString size;
  } cases[] = {
      {"jpeg", LibjpegWrites({8000, 3001}, 1, false, 0, false), "8000 x 3001"},
      {"png", ClaimingPng(4900), "4900 x 4900"},
      {"gif", Gif({6001, 4000}, {16, 16}), "6001 x 4000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ImagePackProblem(PackOf(c.picture)),
              "the picture of entry 1 is " + c.size + " pixels, above the 24000000 (6000 x 4000) a pack takes");
    Write(Res() + "p", c.picture);
    ESTexture t("p", Res());
    EXPECT_FALSE(t.Load());
  }
}
