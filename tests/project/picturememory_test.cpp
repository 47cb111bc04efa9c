// What decoded pictures keep is bounded: a picture is kept at the size its elements are drawn
// (decoded at a smaller scale where the format allows), and shown at the size and place the
// whole decode gives it; the pictures kept together stay within the store's bound, and a picture
// that finds no room is said once and shown when room comes.
#include "common/testpictures.h"
#include "common/testutil.h"
#include "core/imagepack.h"
#include "core/picturecheck.h"
#include "platform/folders.h"
#include "renderharness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testpictures;

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Turns the loop until `done` holds; each turn waits for an event.
template <class Done>
void TurnUntil(Done done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A photograph in a red frame a fortieth of its width: where the frame is drawn shows where the
// picture lies.
QImage Framed(QSize size) {
  QImage image = Photograph(size);
  QPainter p(&image);
  const int frame = size.width() / 40;
  p.setPen(QPen(Qt::red, frame * 2));
  p.drawRect(image.rect());
  return image;
}

class KeptPictures : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
  }
  void TearDown() override { qxms::ResetFolders(); }
  QString Res() const { return home.Path() + "res/"; }
  TempHome home;
};

// A page of photographs, each 1600 x 1200 in an element of 120 x 90 (the page of 100 photographs
// of 6000 x 4000 is the bench's: under the sanitizers a dozen smaller ones prove the same rule in
// a second). Each is kept at its element's size, so all of them fit a bound that holds not one
// whole; each is shown at the size and place the whole decode gives it.
TEST_F(KeptPictures, APageOfLargePhotographsIsKeptAtTheSizeItIsDrawn) {
  constexpr int kPictures = 12;
  const QSize whole(1600, 1200), drawn(120, 90);
  const QByteArray jpeg = QtJpeg(Framed(whole), false);
  const QImage full = QImage::fromData(jpeg);
  ASSERT_EQ(full.size(), whole);
  RenderHarness h;
  QStringList log;
  h.cache.SetLog([&log](const QString& line) { log << line; });
  const qint64 bound = kPictures * qint64{drawn.width()} * drawn.height() * 4 + 4096;
  ASSERT_LT(bound, full.sizeInBytes());
  h.cache.SetKeptBound(bound);
  std::vector<std::unique_ptr<CElement>> elements;
  std::vector<QRect> places;
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QStringLiteral("photo%1.jpg").arg(i);
    Write(Res() + name, jpeg);
    const QRect place(10 + (i % 6) * 160, 20 + (i / 6) * 130, drawn.width(), drawn.height());
    places.push_back(place);
    elements.push_back(h.Make("image", "{\"value\": \"" + name.toStdString() + "\"}", place.x(), place.y(), place.width(),
                              place.height()));
  }
  h.Settle();
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  EXPECT_LE(h.cache.KeptBytes(), bound);
  for (const auto& e : elements) {
    const ESObject* o = RenderHarness::Object(e.get());
    ASSERT_TRUE(o->IsBuilt());
    EXPECT_EQ(o->GetBodySize(), whole) << "the whole decode's size";
    EXPECT_EQ(o->GetTexture()->GetSize(), whole);
    EXPECT_LE(o->GetTexture()->KeptBytes(), qint64{drawn.width()} * drawn.height() * 4);
  }

  // Drawn as the canvas draws its page, and as the whole pictures drawn in the same places.
  const PanelRect view{0, 0, 1024, 768};
  QImage page(1024, 768, QImage::Format_ARGB32_Premultiplied), expected = page;
  page.fill(Qt::white);
  expected.fill(Qt::white);
  {
    QPainter p(&page);
    h.scene.Draw(p, view, 1.0f);
    QPainter q(&expected);
    for (const QRect& place : places)
      q.drawImage(place, full);
  }
  for (const QRect& place : places) {
    SCOPED_TRACE(place.x());
    // The frame on the element's edges, the page just outside them.
    for (const QPoint at : {place.topLeft(), place.bottomRight(), QPoint(place.center().x(), place.top())}) {
      const QColor c = page.pixelColor(at);
      EXPECT_GT(c.red(), 180) << at.x() << "," << at.y();
      EXPECT_LT(c.green(), 90) << at.x() << "," << at.y();
    }
    for (const QPoint at : {place.topLeft() - QPoint(1, 1), place.bottomRight() + QPoint(1, 1)})
      EXPECT_EQ(page.pixelColor(at), QColor(Qt::white));
    // Inside, the picture as the whole decode draws it, within the grain a smaller decode smooths.
    qint64 sum = 0;
    for (int y = place.top() + 4; y <= place.bottom() - 4; ++y)
      for (int x = place.left() + 4; x <= place.right() - 4; ++x)
        sum += std::abs(qGray(page.pixel(x, y)) - qGray(expected.pixel(x, y)));
    EXPECT_LT(sum / ((place.width() - 8) * (place.height() - 8)), 12);
  }
}

// A JPEG kept smaller is decoded at a smaller scale: it never holds the whole picture's pixels,
// and its verdict and work are those of the whole decode, as the check counts them.
TEST_F(KeptPictures, AJpegKeptSmallerIsDecodedSmallerAndCountedWhole) {
  const QByteArray jpeg = QtJpeg(Photograph({4000, 3000}), false);
  PictureBytes bytes;
  bytes.head = jpeg.constData();
  bytes.headSize = jpeg.size();
  const PictureJudgement checked = DecodePicture(bytes, kPackPictureBounds, {});
  QImage kept;
  PictureJudgement shown;
  const std::optional<qint64> peak =
      PeakHeap([&] { shown = DecodePicture(bytes, kPackPictureBounds, {}, &kept, QSize(400, 300)); });
  EXPECT_EQ(shown.verdict, PictureVerdict::Whole);
  EXPECT_EQ(shown.verdict, checked.verdict);
  EXPECT_EQ(shown.work, checked.work);
  EXPECT_EQ(shown.size, QSize(4000, 3000));
  EXPECT_EQ(kept.size(), QSize(400, 300));
  ASSERT_TRUE(peak.has_value());
  EXPECT_LT(*peak, qint64{8} << 20) << "the whole picture takes 48 MB";
}

// A picture that finds no room among those kept is not shown, and the log says so once; when
// another is hidden its image is let go, and the picture left out shows.
TEST_F(KeptPictures, APictureLeftOutForRoomIsSaidAndShownWhenThereIsRoom) {
  const QSize size(64, 48);
  for (int i = 1; i <= 3; ++i)
    Write(Res() + QStringLiteral("p%1.png").arg(i), Png(size));
  RenderHarness h;
  QStringList log;
  h.cache.SetLog([&log](const QString& line) { log << line; });
  h.cache.SetKeptBound(2 * qint64{size.width()} * size.height() * 4);
  auto e1 = h.Make("image", R"({"value": "p1.png"})", 10, 10, 64, 48);
  auto e2 = h.Make("image", R"({"value": "p2.png"})", 100, 10, 64, 48);
  auto e3 = h.Make("image", R"({"value": "p3.png"})", 200, 10, 64, 48);
  ESObject* third = RenderHarness::Object(e3.get());
  EXPECT_TRUE(RenderHarness::Object(e1.get())->IsBuilt());
  EXPECT_TRUE(RenderHarness::Object(e2.get())->IsBuilt());
  EXPECT_FALSE(third->IsBuilt());
  EXPECT_FALSE(third->IsWaitingForPicture()) << "the page is whole without it";
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("\"p3.png\"")) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains("when there is room")) << log[0].toStdString();

  // Asked again while there is no room: not said again.
  e3->Deactivate();
  e3->Activate(1);
  h.Settle();
  EXPECT_FALSE(third->IsBuilt());
  EXPECT_EQ(log.size(), 1);

  e1->Deactivate();  // its picture no longer shown: its room may go to the one left out
  TurnUntil([&] { return third->IsBuilt() && !h.cache.DecodesPending(); });
  EXPECT_EQ(third->GetBodySize(), size);
  EXPECT_FALSE(RenderHarness::Object(e1.get())->GetTexture()->HasImage()) << "let go for room";
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
  EXPECT_EQ(log.size(), 1);
}

// A picture larger than the whole store never finds room: the pictures left out after it are
// not held behind it, and show when room comes.
TEST_F(KeptPictures, APictureThatCanNeverFitKeepsNoneLeftOutAfterItWaiting) {
  const QSize size(64, 48), large(200, 150);
  for (int i = 1; i <= 3; ++i)
    Write(Res() + QStringLiteral("p%1.png").arg(i), Png(size));
  Write(Res() + "large.png", Png(large));
  RenderHarness h;
  h.cache.SetLog([](const QString&) {});
  h.cache.SetKeptBound(2 * qint64{size.width()} * size.height() * 4);
  ASSERT_GT(qint64{large.width()} * large.height() * 4, h.cache.KeptBound());
  auto e1 = h.Make("image", R"({"value": "p1.png"})", 10, 10, 64, 48);
  auto e2 = h.Make("image", R"({"value": "p2.png"})", 100, 10, 64, 48);
  auto big = h.Make("image", R"({"value": "large.png"})", 10, 100, 200, 150);
  auto e3 = h.Make("image", R"({"value": "p3.png"})", 300, 10, 64, 48);
  ASSERT_TRUE(RenderHarness::Object(big.get())->GetTexture()->IsLeftOut());
  ESObject* third = RenderHarness::Object(e3.get());
  ASSERT_TRUE(third->GetTexture()->IsLeftOut());

  e1->Deactivate();  // room for one small picture
  bool tried = false;
  QTimer::singleShot(0, [&tried] { tried = true; });  // after the store's try, posted before it
  TurnUntil([&] { return tried; });
  h.Settle();
  EXPECT_TRUE(third->IsBuilt()) << "held behind a picture that can never fit";
  EXPECT_EQ(third->GetBodySize(), size);
  EXPECT_TRUE(RenderHarness::Object(big.get())->GetTexture()->IsLeftOut());
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
}

// A page decoded in the call that shows it (the element library's previews) keeps the same
// bound: a picture past the room is left out, said once, and shown when room comes.
TEST_F(KeptPictures, APictureLoadedInTheShowsOwnCallKeepsTheBound) {
  const QSize size(64, 48);
  const qint64 each = qint64{size.width()} * size.height() * 4;
  for (int i = 1; i <= 3; ++i)
    Write(Res() + QStringLiteral("p%1.png").arg(i), Png(size));
  RenderHarness h;
  h.scene.SetPicturesInTurn(true);
  QStringList log;
  h.cache.SetLog([&log](const QString& line) { log << line; });
  h.cache.SetKeptBound(2 * each);
  auto e1 = h.Make("image", R"({"value": "p1.png"})", 10, 10, 64, 48);
  auto e2 = h.Make("image", R"({"value": "p2.png"})", 100, 10, 64, 48);
  auto e3 = h.Make("image", R"({"value": "p3.png"})", 200, 10, 64, 48);
  ESObject* third = RenderHarness::Object(e3.get());
  EXPECT_TRUE(RenderHarness::Object(e1.get())->IsBuilt());
  EXPECT_TRUE(RenderHarness::Object(e2.get())->IsBuilt());
  EXPECT_FALSE(third->IsBuilt());
  EXPECT_TRUE(third->GetTexture()->IsLeftOut());
  EXPECT_EQ(h.cache.KeptBytes(), 2 * each);
  EXPECT_EQ(h.cache.DecodesBegun(), 0) << "decoded in the call";
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("\"p3.png\"")) << log[0].toStdString();
  // The texture's own load, asked again: still no room.
  EXPECT_FALSE(third->GetTexture()->Load());
  EXPECT_EQ(h.cache.KeptBytes(), 2 * each);

  e1->Deactivate();
  TurnUntil([&] { return third->IsBuilt(); });
  EXPECT_EQ(third->GetBodySize(), size);
  EXPECT_FALSE(RenderHarness::Object(e1.get())->GetTexture()->HasImage()) << "let go for room";
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
  EXPECT_EQ(log.size(), 1);
}

// A picture let go for room while its element was hidden is asked again when the element is
// shown again, and drawn: it was counted built and drew nothing.
TEST_F(KeptPictures, APictureLetGoWhileHiddenIsDrawnWhenShownAgain) {
  const QSize size(64, 48);
  for (const auto& [name, colour] : {std::pair{"red.png", Qt::red}, std::pair{"blue.png", Qt::blue}}) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    Write(Res() + name, Png(picture));
  }
  RenderHarness h;
  h.cache.SetKeptBound(qint64{size.width()} * size.height() * 4);
  auto red = h.Make("image", R"({"value": "red.png"})", 10, 10, 64, 48);
  red->Deactivate();
  auto blue = h.Make("image", R"({"value": "blue.png"})", 100, 10, 64, 48);
  ASSERT_TRUE(RenderHarness::Object(blue.get())->IsBuilt());
  ASSERT_FALSE(RenderHarness::Object(red.get())->GetTexture()->HasImage()) << "let go for room";
  blue->Deactivate();
  red->Activate(1);
  h.Settle();
  TurnUntil([&] { return !h.cache.DecodesPending() && h.scene.ShowsPending() == 0; });
  QImage page(200, 100, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    h.scene.Draw(p, PanelRect{0, 0, 200, 100}, 1.0f);
  }
  EXPECT_EQ(page.pixelColor(40, 30), QColor(Qt::red));
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
}

// A page that went is taken apart over later turns, its objects shown until then: the room its
// teardown frees goes to none of its pictures left out (each was decoded for a page that went).
TEST_F(KeptPictures, ThePicturesLeftOutOfAPageThatWentAskForNoRoom) {
  const QSize size(64, 48);
  for (int i = 1; i <= 3; ++i)
    Write(Res() + QStringLiteral("p%1.png").arg(i), Png(size));
  RenderHarness h;
  h.cache.SetKeptBound(2 * qint64{size.width()} * size.height() * 4);
  auto e1 = h.Make("image", R"({"value": "p1.png"})", 10, 10, 64, 48);
  auto e2 = h.Make("image", R"({"value": "p2.png"})", 100, 10, 64, 48);
  auto e3 = h.Make("image", R"({"value": "p3.png"})", 200, 10, 64, 48);
  ESObject* third = RenderHarness::Object(e3.get());
  ASSERT_TRUE(third->GetTexture()->IsLeftOut());
  const qint64 begun = h.cache.DecodesBegun();
  h.scene.StopPictureWaitsLater();  // the page went
  e1->Deactivate();  // its room comes as the teardown hides it
  for (int turn = 0; turn < 3; ++turn) {
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    TurnUntil([&] { return turned && !h.cache.DecodesPending(); });
  }
  EXPECT_EQ(h.cache.DecodesBegun(), begun);
  EXPECT_FALSE(third->IsBuilt());
}

// Room for a picture comes from the images no shown element draws, those hidden longest first,
// one let go for each picture that needs room: a look for each let go and one for each picture
// that came, never a walk of the store, however many pictures it holds. Past that room a
// picture waits, said once, and nothing is let go in vain.
TEST_F(KeptPictures, RoomComesFromThePicturesHiddenLongestAtTheCostOfThoseLetGo) {
  const QSize size(16, 16);
  const qint64 each = qint64{size.width()} * size.height() * 4;
  constexpr int kHidden = 32, kShown = 240;
  for (int i = 0; i < kHidden + kShown; ++i)
    Write(Res() + QStringLiteral("p%1.png").arg(i), Png(size));
  RenderHarness h;
  QStringList log;
  h.cache.SetLog([&log](const QString& line) { log << line; });
  h.cache.SetKeptBound(kHidden * each);
  const auto make = [&h](int i) {
    return h.Make("image", "{\"value\": \"p" + std::to_string(i) + ".png\"}", (i % 60) * 16, (i / 60) * 16, 16, 16);
  };
  std::vector<std::unique_ptr<CElement>> hidden, shown;
  for (int i = 0; i < kHidden; ++i)
    hidden.push_back(make(i));
  for (const auto& e : hidden)
    e->Deactivate();  // the first hidden longest
  EXPECT_EQ(h.cache.IdleCount(), kHidden);
  EXPECT_EQ(h.cache.IdleBytes(), kHidden * each);
  const qint64 looksBefore = h.cache.RoomLooks();

  // A quarter as many come: the first quarter hidden is let go for them, the rest kept.
  for (int i = 0; i < kHidden / 4; ++i)
    shown.push_back(make(kHidden + i));
  for (int i = 0; i < kHidden; ++i)
    EXPECT_EQ(RenderHarness::Object(hidden[static_cast<size_t>(i)].get())->GetTexture()->HasImage(), i >= kHidden / 4) << i;

  // Then many more than the room: the hidden ones' room goes to the first, the rest wait.
  for (int i = kHidden / 4; i < kShown; ++i)
    shown.push_back(make(kHidden + i));
  int built = 0;
  for (const auto& e : shown)
    built += RenderHarness::Object(e.get())->IsBuilt() ? 1 : 0;
  EXPECT_EQ(built, kHidden);
  // The first left out named, the rest counted (in one line a turn).
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  TurnUntil([&] { return turned; });
  int named = 0, counted = 0;
  for (const QString& line : log) {
    if (line.startsWith("Picture \"") && line.contains("is not shown for now"))
      ++named;
    else if (line.contains(" more pictures are not shown for now"))
      counted += line.section(' ', 0, 0).toInt();
  }
  EXPECT_EQ(named, ESTextureCache::kLeftOutNamed);
  EXPECT_EQ(named + counted, kShown - kHidden) << log.join('\n').toStdString();
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
  EXPECT_EQ(h.cache.IdleCount(), 0);
  EXPECT_LE(h.cache.RoomLooks() - looksBefore, 2 * kShown) << "a walk of the store would look at "
                                                            << kHidden + kShown << " for each picture left out";

  // One shown hidden again: its room goes to the one left out longest.
  shown.front()->Deactivate();
  ESObject* first = nullptr;
  for (const auto& e : shown)
    if (!RenderHarness::Object(e.get())->IsBuilt()) {
      first = RenderHarness::Object(e.get());
      break;
    }
  ASSERT_NE(first, nullptr);
  TurnUntil([&] { return first->IsBuilt() && !h.cache.DecodesPending(); });
  EXPECT_FALSE(RenderHarness::Object(shown.front().get())->GetTexture()->HasImage());
  EXPECT_LE(h.cache.KeptBytes(), h.cache.KeptBound());
}

}  // namespace
