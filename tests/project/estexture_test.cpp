#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "core/filecipher.h"
#include "platform/folders.h"
#include "project/estexture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
