#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/imagememory.h"
#include "platform/message.h"
#include "platform/text8.h"

#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

namespace {

class Receiver : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == qxms::QxmsMessageEvent::EventType()) {
      auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
      got.push_back({m->message, m->wParam, m->lParam});
      return true;
    }
    return QObject::event(e);
  }
  struct Msg { unsigned message; uintptr_t w; intptr_t l; };
  std::vector<Msg> got;
};

TEST(Platform, PostedMessagesArriveOnTheUiThreadFromAnyThread) {
  Receiver r;
  qxms::QtMessagePoster poster(&r);
  std::thread worker([&] { poster.PostMessage(qxms::WM_SERIAL_DATA, 8, 0); });
  worker.join();
  poster.PostMessage(qxms::WM_PROGRESS_FINISH, 1, -1);
  QCoreApplication::sendPostedEvents(&r);
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].message, 6308u);
  EXPECT_EQ(r.got[0].w, 8u);
  EXPECT_EQ(r.got[1].message, 1616u);
  EXPECT_EQ(r.got[1].l, -1);
}

TEST(Platform, EightBitText) {
  EXPECT_EQ(qxms::ToEightBit(QString::fromUtf8("A\xC3\xBF\xC4\x80")), std::string("A\xFF?"));
  EXPECT_EQ(qxms::FromEightBit(std::string("A\xFF")), QString::fromUtf8("A\xC3\xBF"));
  // What 8-bit text cannot hold: each character once, in order; a surrogate pair is one.
  using V = std::vector<char32_t>;
  EXPECT_EQ(qxms::CharactersBeyondEightBit(QString::fromUtf8("\u00FCn\u00EFc\u00F8d\u00E9 Hall \u00FF")), V{});
  EXPECT_EQ(qxms::CharactersBeyondEightBit(QString::fromUtf8("\u6771 \u2013 \u6771 \U0001F600 \u0100")),
            (V{0x6771, 0x2013, 0x1F600, 0x100}));
  // A lone half of a pair is what was typed, not U+FFFD.
  const QChar lone[] = {QChar(0xD83D), u'a', QChar(0xDE00), QChar(0xD83D)};
  EXPECT_EQ(qxms::CharactersBeyondEightBit(QString(lone, 4)), (V{0xD83D, 0xDE00}));
}

TEST(Platform, ProgramFolderFollowsQxmsHome) {
  TempHome home;
  EXPECT_EQ(qxms::ProgramFolder(), home.Path());
  EXPECT_TRUE(qxms::ProgramFolder().endsWith('/'));
}

TEST(Platform, FakeClock) {
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  const int64_t t0 = qxms::Clock().NowSeconds();
  clock.Advance(2500);
  EXPECT_EQ(qxms::Clock().NowSeconds(), t0 + 2);
  EXPECT_EQ(qxms::Clock().SteadyMs(), 2500);
  qxms::SetClock(nullptr);
  EXPECT_GT(qxms::Clock().NowSeconds(), t0);
}

}  // namespace

// A cleared image is all zero bytes, laid out as Qt lays out its own, and behaves as one: it
// is drawn on, shared and copied on write, on the heap below the mapping size and above it, in
// small pages, in whole huge pages only, and in both.
TEST(Platform, ClearedImages) {
  struct Case {
    int w, h;
    QImage::Format format;
  };
  for (const Case c : {Case{3, 5, QImage::Format_ARGB32_Premultiplied}, Case{1024, 768, QImage::Format_ARGB32_Premultiplied},
                       Case{501, 647, QImage::Format_ARGB32_Premultiplied}, Case{777, 555, QImage::Format_RGB888},
                       Case{4096, 1, QImage::Format_ARGB32}, Case{1024, 512, QImage::Format_ARGB32},
                       Case{1500, 1001, QImage::Format_ARGB32_Premultiplied}}) {
    const QString label = QString::asprintf("%dx%d format %d", c.w, c.h, static_cast<int>(c.format));
    QImage image = qxms::NewClearImage(c.w, c.h, c.format);
    ASSERT_FALSE(image.isNull()) << qPrintable(label);
    const QImage own(c.w, c.h, c.format);
    EXPECT_EQ(image.size(), own.size()) << qPrintable(label);
    EXPECT_EQ(image.bytesPerLine(), own.bytesPerLine()) << qPrintable(label);
    const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    EXPECT_EQ(bytes.count('\0'), bytes.size()) << qPrintable(label);
    const QImage kept = image;  // shared until written
    {
      QPainter p(&image);
      p.fillRect(0, 0, c.w, c.h, Qt::red);
    }
    EXPECT_EQ(image.pixelColor(c.w - 1, c.h - 1), QColor(Qt::red)) << qPrintable(label);
    EXPECT_EQ(kept.pixel(c.w - 1, c.h - 1) & 0xFFFFFF, 0u) << qPrintable(label);
  }
  EXPECT_TRUE(qxms::NewClearImage(0, 10, QImage::Format_ARGB32).isNull());
  EXPECT_TRUE(qxms::NewClearImage(10, -1, QImage::Format_ARGB32).isNull());
}

// A large image's memory, once let go, is the next fitting image's, cleared; never while an
// image over it is still held, and not for an image that would waste most of it. Memory made
// ahead is what the next images of those sizes take, and is made once.
TEST(Platform, LargeImagesTakeTheMemoryLetGoOrMadeAhead) {
  constexpr auto kFormat = QImage::Format_ARGB32_Premultiplied;
  // The memory earlier cases let go is spare too, and where their mappings landed decides
  // whether a block of it fits an image below better than this case's own. Two images of more
  // than half the 16 MB kept push out every older block (the oldest goes first); the one left
  // is more than twice any size below, so it serves none of them.
  {
    const QImage a = qxms::NewClearImage(2048, 1025, kFormat);
    const QImage b = qxms::NewClearImage(2048, 1025, kFormat);
    ASSERT_FALSE(a.isNull() || b.isNull());
  }
  QImage first = qxms::NewClearImage(1024, 768, kFormat);
  ASSERT_FALSE(first.isNull());
  const uchar* memory = first.constBits();
  first.fill(Qt::red);
  QImage held = first;
  first = QImage();
  QImage other = qxms::NewClearImage(1024, 768, kFormat);
  EXPECT_NE(other.constBits(), memory) << "still held";
  const uchar* otherMemory = other.constBits();
  other = QImage();  // spare now
  EXPECT_EQ(held.pixelColor(1023, 767), QColor(Qt::red));

  // Let go: a smaller image that uses most of it takes it, cleared to the last byte. Most of
  // it: a block holds its 3 MB and up to 2 MB more past them, where its first huge page starts
  // as the mapping landed, so the image takes more than 2.5 MB.
  held = QImage();
  QImage next = qxms::NewClearImage(1000, 700, kFormat);
  ASSERT_FALSE(next.isNull());
  EXPECT_TRUE(next.constBits() == otherMemory || next.constBits() == memory);
  EXPECT_EQ(next.bytesPerLine(), QImage(1000, 700, kFormat).bytesPerLine());
  const QByteArray bytes(reinterpret_cast<const char*>(next.constBits()), next.sizeInBytes());
  EXPECT_EQ(bytes.count('\0'), bytes.size());
  // One that would use less than half of what is spare gets memory of its own.
  const QImage small = qxms::NewClearImage(400, 300, kFormat);
  EXPECT_TRUE(small.constBits() != memory && small.constBits() != otherMemory);

  // Made ahead, a block a call, until every size has its own.
  const std::vector<QSize> sizes{QSize(640, 480), QSize(640, 480), QSize(700, 500)};
  int made = 0;
  while (qxms::MakePixelMemoryAhead(sizes, kFormat) && made < 10)
    ++made;
  EXPECT_LE(made, 3);
  EXPECT_FALSE(qxms::MakePixelMemoryAhead(sizes, kFormat));
  std::vector<QImage> taken;
  for (const QSize& size : sizes)
    taken.push_back(qxms::NewClearImage(size.width(), size.height(), kFormat));
  for (const QImage& image : taken) {
    ASSERT_FALSE(image.isNull());
    const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    EXPECT_EQ(pixels.count('\0'), pixels.size());
  }
  EXPECT_TRUE(qxms::MakePixelMemoryAhead(sizes, kFormat)) << "taken: none spare for the next ones";
  // Made ahead, it is given zero without a clear; once an image drew on it, it is cleared again.
  for (QImage& image : taken)
    image.fill(Qt::red);
  taken.clear();
  for (const QSize& size : sizes) {
    const QImage again = qxms::NewClearImage(size.width(), size.height(), kFormat);
    ASSERT_FALSE(again.isNull());
    const QByteArray pixels(reinterpret_cast<const char*>(again.constBits()), again.sizeInBytes());
    EXPECT_EQ(pixels.count('\0'), pixels.size());
  }
}

// Kept memory is drawn over at any size it fits, but never while an image it gave is held
// elsewhere: what a caller holds keeps its pixels.
TEST(Platform, KeptImageMemoryIsReusedOnlyWhenFree) {
  constexpr auto kFormat = QImage::Format_ARGB32_Premultiplied;
  qxms::KeptImageMemory kept;
  QImage page = kept.Take(1028, 772, kFormat);
  ASSERT_FALSE(page.isNull());
  ASSERT_TRUE(kept.Holds());
  const uchar* memory = page.constBits();
  page.fill(Qt::red);

  // Smaller sizes, and the first size again, over the same memory once the last image is let go.
  for (const QSize size : {QSize(514, 386), QSize(719, 540), QSize(1028, 772), QSize(1, 1)}) {
    page = QImage();
    page = kept.Take(size.width(), size.height(), kFormat);
    ASSERT_EQ(page.size(), size);
    EXPECT_EQ(page.constBits(), memory) << size.width();
    EXPECT_EQ(page.bytesPerLine(), QImage(size, kFormat).bytesPerLine()) << size.width();
    page.fill(Qt::blue);
    EXPECT_EQ(page.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::blue));
  }

  // Held elsewhere: the next image is new memory, and the held one keeps its pixels.
  page.fill(Qt::green);
  const QImage held = page;
  page = QImage();
  QImage next = kept.Take(1, 1, kFormat);
  EXPECT_NE(next.constBits(), memory);
  next.fill(Qt::black);
  EXPECT_EQ(held.pixelColor(0, 0), QColor(Qt::green));
  // A copy written to leaves the memory, which is then free again.
  QImage written = next;
  written.fill(Qt::white);
  EXPECT_EQ(next.pixelColor(0, 0), QColor(Qt::black));
  const uchar* second = next.constBits();
  next = QImage();
  EXPECT_EQ(kept.Take(1, 1, kFormat).constBits(), second);

  // Larger than what is kept: new memory. An empty size gives nothing. What is kept is known
  // before it is taken, held or not.
  EXPECT_TRUE(kept.Keeps(1, 1, kFormat) && kept.Keeps(32, 1, QImage::Format_Mono));
  EXPECT_FALSE(kept.Keeps(2, 1, kFormat));
  EXPECT_FALSE(kept.Keeps(1100, 800, kFormat));
  const QImage large = kept.Take(1100, 800, kFormat);
  ASSERT_FALSE(large.isNull());
  EXPECT_NE(large.constBits(), second);
  EXPECT_TRUE(kept.Keeps(1100, 800, kFormat)) << "held by the image over it, and still kept";
  EXPECT_FALSE(kept.Keeps(0, 5, kFormat));
  EXPECT_TRUE(kept.Take(0, 5, kFormat).isNull());

  // Let go, the memory lives on in the image still over it.
  kept.Release();
  EXPECT_FALSE(kept.Holds());
  EXPECT_EQ(large.size(), QSize(1100, 800));
  EXPECT_EQ(held.pixelColor(0, 0), QColor(Qt::green));
}
