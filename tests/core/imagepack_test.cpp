#include "core/imagepack.h"

#include "common/testpictures.h"
#include "platform/filereader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

using namespace testpictures;


// The JPEG with its first scan (marker, header and data) repeated `times` more after it.
QByteArray RepeatFirstScan(const QByteArray& jpeg, int times) {
  const qsizetype start = jpeg.indexOf("\xFF\xDA");
  qsizetype end = start + 2;
  while (end + 1 < jpeg.size() && !(jpeg[end] == '\xFF' && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
    ++end;
  return jpeg.left(end) + jpeg.mid(start, end - start).repeated(times) + jpeg.mid(end);
}

int Scans(const QByteArray& jpeg) { return static_cast<int>(jpeg.count("\xFF\xDA")); }

// An icon whose directory says 16 x 16 at 8 bits and whose one entry holds an 8-bit bitmap of
// `size` (its header's height counts the picture and its mask, as icons give it); `rows` of
// its pixels are written, all by default.
QByteArray IconOfBitmap(QSize size, int rows = -1) {
  const int w = size.width(), h = size.height();
  const int rowBytes = (w + 3) / 4 * 4, maskBytes = (w + 31) / 32 * 4;
  QByteArray bitmap = Le32(40) + Le32(static_cast<quint32>(w)) + Le32(static_cast<quint32>(2 * h)) + Le16(1) + Le16(8) +
                      Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(256) + Le32(0);
  for (int i = 0; i < 256; ++i)
    bitmap += Le32(static_cast<quint32>(i * 0x010101));
  QByteArray row(rowBytes, '\0');
  for (int x = 0; x < w; ++x)
    row[x] = static_cast<char>(x);
  rows = rows < 0 ? h : rows;
  bitmap += row.repeated(rows) + QByteArray(qsizetype{maskBytes} * rows, '\0');
  return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x08\0", 8) +
         Le32(static_cast<quint32>(bitmap.size())) + Le32(22) + bitmap;
}

// The JPEG with its scan `index` repeated `times` more after it; with `hide`, each copy holds the
// bytes FF 02 FF FF before its first restart marker: libjpeg passes over the invalid code there,
// where a walk of the markers read a length and jumped up to 64 KB.
QByteArray RepeatScan(const QByteArray& jpeg, int index, int times, bool hide = false) {
  const auto [start, end] = ScanAt(jpeg, index);
  QByteArray scan = jpeg.mid(start, end - start);
  if (hide) {
    qsizetype restart = -1;
    for (qsizetype i = 4; i + 1 < scan.size() && restart < 0; ++i)
      if (scan[i] == '\xFF' && (scan[i + 1] & 0xF8) == 0xD0)
        restart = i;
    if (restart > 0)
      scan.insert(restart, QByteArray("\xFF\x02\xFF\xFF", 4));
  }
  return jpeg.left(end) + scan.repeated(times) + jpeg.mid(end);
}

// What libjpeg itself makes of a JPEG, read plainly from memory: the most scans it had taken in
// when it reported progress, and whether it ended in an error.
struct LibjpegRead {
  int scans = 0;
  bool failed = false;
  int refinedUnsetAt = 0;  // the scan that first refined coefficients no scan set (libjpeg's warning)
};
struct PlainRead {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  LibjpegRead read;
};
bool RunPlainRead(PlainRead& r, const QByteArray& jpeg) {
  if (setjmp(r.jump))
    return false;
  jpeg_create_decompress(&r.cinfo);
  jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
  r.cinfo.progress = &r.progress;
  jpeg_read_header(&r.cinfo, TRUE);
  jpeg_start_decompress(&r.cinfo);
  std::vector<JSAMPLE> line(r.cinfo.output_width * static_cast<size_t>(r.cinfo.output_components));
  JSAMPROW rows[1] = {line.data()};
  while (r.cinfo.output_scanline < r.cinfo.output_height)
    jpeg_read_scanlines(&r.cinfo, rows, 1);
  jpeg_finish_decompress(&r.cinfo);
  return true;
}
LibjpegRead PlainLibjpegRead(const QByteArray& jpeg) {
  auto r = std::make_unique<PlainRead>();
  r->cinfo.err = jpeg_std_error(&r->err);
  r->err.error_exit = [](j_common_ptr c) { std::longjmp(static_cast<PlainRead*>(c->client_data)->jump, 1); };
  r->err.emit_message = [](j_common_ptr c, int level) {
    auto* read = static_cast<PlainRead*>(c->client_data);
    const int component = c->err->msg_parm.i[0], coefficient = c->err->msg_parm.i[1];
    if (level < 0 && c->err->msg_code == JWRN_BOGUS_PROGRESSION && !read->read.refinedUnsetAt &&
        read->cinfo.coef_bits[component][coefficient] < 0)
      read->read.refinedUnsetAt = read->cinfo.input_scan_number;
  };
  r->progress.progress_monitor = [](j_common_ptr c) {
    auto* read = static_cast<PlainRead*>(c->client_data);
    read->read.scans = std::max(read->read.scans, read->cinfo.input_scan_number);
  };
  r->cinfo.client_data = r.get();
  r->read.failed = !RunPlainRead(*r, jpeg);
  jpeg_destroy_decompress(&r->cinfo);
  return r->read;
}

TEST(ImagePack, EveryEntryWholeAndEveryPictureWithinTheCap) {
  const QByteArray small = Png({40, 30});
  EXPECT_EQ(ImagePackProblem(Pack({small, small})), QString());
  EXPECT_EQ(ImagePackProblem(Pack({small, small}).chopped(1)), "entry 2 is cut short");
  // The header's size decides before anything is decoded: a few bytes may claim gigapixels.
  EXPECT_EQ(ImagePackProblem(Pack({small, ClaimingPng(5600)})),
            "the picture of entry 2 is 5600 x 5600 pixels, above the 24000000 (6000 x 4000) a pack takes");
  EXPECT_EQ(ImagePackProblem(Pack({ClaimingPng(100)})), "the picture of entry 1 does not decode");
  std::atomic<bool> stop{true};
  EXPECT_EQ(ImagePackProblem(Pack({small}), &stop), "stopped");
}

// What a picture costs is taken as the decoder will build it, not as a header that another part
// of the file overrules says: a GIF is built at its logical screen, an icon at the size of the
// PNG it holds; a 16-bit PNG at the 4 bytes a pixel the window holds it in.
TEST(ImagePack, TheSizeIsTheOneTheDecoderBuilds) {
  QImage deep(64, 48, QImage::Format_RGBA64);
  deep.fill(Qt::red);
  QByteArray deepPng;
  QBuffer buffer(&deepPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(deep.save(&buffer, "PNG"));
  const struct {
    const char* shape;
    QByteArray picture;
    QString problem;
  } cases[] = {
      {"gif", Gif({16, 16}, {16, 16}), ""},
      {"gif on a 64x64 screen", Gif({64, 64}, {16, 16}), ""},
      {"gif on a 6001x4000 screen", Gif({6001, 4000}, {16, 16}),
       "the picture of entry 1 is 6001 x 4000 pixels, above the 24000000 (6000 x 4000) a pack takes"},
      {"icon of a small png", IconHolding(Png({20, 20})), ""},
      {"icon of a large png", IconHolding(ClaimingPng(5000)),
       "the picture of entry 1 is 5000 x 5000 pixels, above the 24000000 (6000 x 4000) a pack takes"},
      {"16-bit png", deepPng, ""},
      // Built at 4 bytes a pixel, as the window holds it: read, and its few bytes of data fail.
      {"16-bit png of 3000 x 3000", ClaimingPng(3000, true), "the picture of entry 1 does not decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ImagePackProblem(Pack({c.picture})), c.problem);
  }
  // The check changes nothing for the rest of the program: every picture it loads elsewhere has
  // the readers' limit it had before (a 16-bit 3000 x 3000 PNG no longer loaded after a check
  // that lowered it to 64 MB).
  const int limit = QImageReader::allocationLimit();
  EXPECT_EQ(ImagePackProblem(Pack({Png({40, 30}), Gif({64, 64}, {16, 16}), deepPng})), "");
  EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// Every scan of a progressive JPEG passes over the whole picture: scans beyond the cap are
// refused as libjpeg takes them in, before the next is decoded (a 1 MB entry repeating a
// 4096 x 4096 picture's scan 30,000 times decoded for 53 s).
TEST(ImagePack, AJpegIsReadInABoundedNumberOfScans) {
  const QByteArray progressive = Jpeg({64, 64}, true);
  const int scans = Scans(progressive);
  ASSERT_GT(scans, 1);
  EXPECT_EQ(ImagePackProblem(Pack({progressive, Jpeg({64, 64}, false)})), "");
  const QByteArray atCap = RepeatFirstScan(progressive, kMaxPackJpegScans - scans);
  EXPECT_EQ(Scans(atCap), kMaxPackJpegScans);
  EXPECT_EQ(ImagePackProblem(Pack({atCap})), "");
  for (const int times : {kMaxPackJpegScans - scans + 1, 30000})
    EXPECT_EQ(ImagePackProblem(Pack({RepeatFirstScan(progressive, times)})),
              "the picture of entry 1 is read in more than 100 scans");
}

// One-byte edits anywhere after the frame header (the fuzzer's shape: 6 scans read, 1 counted)
// are judged as libjpeg reads the same bytes plainly from memory: the check reads them through
// the entry's unmasked start and the pack in pieces, and stops at the scan after the cap.
TEST(ImagePack, OneByteEditsAreJudgedAsLibjpegReadsThem) {
  const QByteArray base = LibjpegWrites({64, 48}, 3, true, 1, true);
  const QByteArray overCap = RepeatScan(base, 1, kMaxPackJpegScans + 1 - Scans(base), true);
  ASSERT_EQ(Scans(overCap), kMaxPackJpegScans + 1);
  const qsizetype firstScanData = ScanAt(base, 0).first + 14;
  QRandomGenerator random(92);
  int refusedForScans = 0, undecoded = 0;
  for (int i = 0; i < 300; ++i) {
    QByteArray edited = i % 2 ? overCap : base;
    const auto at = static_cast<qsizetype>(random.bounded(firstScanData, edited.size()));
    edited[at] = static_cast<char>(random.bounded(256));
    const LibjpegRead plain = PlainLibjpegRead(edited);
    // A scan's order is judged as it starts, before it counts as read.
    const QString expected =
        plain.refinedUnsetAt && plain.refinedUnsetAt <= kMaxPackJpegScans + 1
            ? "the picture of entry 1 is a JPEG whose scans refine what no scan set"
        : plain.scans > kMaxPackJpegScans ? "the picture of entry 1 is read in more than 100 scans"
        : plain.failed                    ? "the picture of entry 1 does not decode"
                                          : "";
    refusedForScans += plain.scans > kMaxPackJpegScans;
    undecoded += plain.failed && plain.scans <= kMaxPackJpegScans;
    EXPECT_EQ(ImagePackProblem(Pack({edited})), expected) << "byte " << at << " of " << edited.size();
  }
  EXPECT_GT(refusedForScans, 0);
  EXPECT_GT(undecoded, 0);
}

// A PNG's text and profile chunks are passed over unread: 40 text chunks of 8 MB each once
// inflated (a 312 KB entry took 36.7 s and 1.6 GB) and an 8 MB profile cost what the picture does.
TEST(ImagePack, APngsTextAndProfileAreNotInflated) {
  const QByteArray eightMB = Deflated(QByteArray(8 * kMB, 't'));
  QByteArray chunks = Chunk("iCCP", QByteArray("icc\0\0", 5) + eightMB);
  for (int i = 0; i < 40; ++i)
    chunks += Chunk("zTXt", QByteArray("Comment\0\0", 9) + eightMB) +
              Chunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + eightMB);
  for (int i = 0; i < 2000; ++i)
    chunks += Chunk("tEXt", QByteArray("Title\0", 6) + QByteArray(100, 'x'));
  const QByteArray pack = Pack({PngWith(Png({64, 48}), chunks)});
  ASSERT_GT(pack.size(), 600 * 1024);
  QString problem;
  const std::optional<qint64> peak = PeakHeap([&] { problem = ImagePackProblem(pack); });
  EXPECT_EQ(problem, "");
  if (peak)
    EXPECT_LT(*peak, kMB) << "a chunk was inflated";
  // The picture is still read: damage to its data is found behind the chunks.
  QByteArray damaged = PngWith(Png({64, 48}), chunks);
  damaged[damaged.size() - 20] = static_cast<char>(damaged[damaged.size() - 20] ^ 0x55);
  EXPECT_EQ(ImagePackProblem(Pack({damaged})), "the picture of entry 1 does not decode");
}

struct BoundCase {
  const char* shape;
  QByteArray picture;
  QString problem;
};

// What each check holds at its height is the bound's figure or less, plus a little: the
// decoders read into rows they do not keep. Measured where the allocator hooks are (the test
// build's sanitizer); elsewhere only the verdicts are checked.
void ExpectWithinTheBound(const std::vector<BoundCase>& cases) {
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.shape);
    const QByteArray pack = Pack({c.picture});
    QString problem;
    const std::optional<qint64> peak = PeakHeap([&] { problem = ImagePackProblem(pack); });
    EXPECT_EQ(problem, c.problem);
    if (peak)
      EXPECT_LE(*peak, kMaxPackPictureBytes + 4 * kMB);
  }
}

// A progressive JPEG's coefficients count in the bound (a 4096 x 4096 one of 34 full scans peaked at
// 197-275 MB where 64 MB decoded was promised): where they and the pixels pass it, the picture is
// refused from its header, and a baseline one of the same size, which keeps none, passes. The
// largest, a progressive picture of four full-size components at 6000 x 4000 (96 MB of pixels and
// 192 MB of coefficients), holds no more than the bound.
TEST(ImagePack, AProgressiveJpegsCoefficientsCountInTheBound) {
  const QByteArray progressive = LibjpegWrites({2048, 2048}, 3, true, 0, false);
  const QByteArray baseline = LibjpegWrites({2048, 2048}, 3, false, 0, false);
  const PictureBounds bounds{kMaxPackPicturePixels, 24 * kMB, kMaxPackJpegScans, std::numeric_limits<qint64>::max()};
  const auto judged = [&bounds](const QByteArray& picture) {
    PictureBytes bytes;
    bytes.head = picture.constData();
    bytes.headSize = picture.size();
    return DecodePicture(bytes, bounds, {});
  };
  const PictureJudgement refused = judged(progressive);
  EXPECT_EQ(refused.verdict, PictureVerdict::TooManyBytes);
  EXPECT_EQ(refused.bytes, 2048 * 2048 * 4 + (2048 * 2048 + 2 * 1024 * 1024) * 2);
  EXPECT_EQ(judged(baseline).verdict, PictureVerdict::Whole);
  ExpectWithinTheBound({{"progressive inks 6000 x 4000", LibjpegWrites({6000, 4000}, 4, true, 0, false), ""}});
}

// Scans hidden from a walk of the markers are the scans libjpeg reads: a 4096 x 4096 grey
// picture (its pixels and coefficients within the bound) with 3010 scans, each holding FF 02 FF FF
// before its first restart marker, was counted as 6 and decoded for 17 s. It is refused at the
// scan after the bound.
TEST(ImagePack, ScansHiddenFromAMarkerWalkAreCounted) {
  const QByteArray flat = LibjpegWrites({4096, 4096}, 1, true, 8, false);
  const QByteArray hidden = RepeatScan(flat, 1, 3010 - Scans(flat), true);
  ASSERT_EQ(Scans(hidden), 3010);
  ASSERT_TRUE(hidden.contains(QByteArray("\xFF\x02\xFF\xFF\xFF\xD0", 6)));
  ExpectWithinTheBound({
      {"grey progressive 4096 x 4096", flat, ""},
      {"the same with hidden scans", hidden, "the picture of entry 1 is read in more than 100 scans"},
  });
}

// Pictures of the full bound pass, and their checks hold a few rows: the pixels are decoded, not
// kept. An icon's bitmap is charged at the 32 bits a pixel it is built at.
TEST(ImagePack, AFullSizePictureIsCheckedInRows) {
  QImage deep(1024, 1024, QImage::Format_RGBA64);
  deep.fill(Qt::red);
  QByteArray deepPng;
  QBuffer buffer(&deepPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(deep.save(&buffer, "PNG"));
  ExpectWithinTheBound({
      {"baseline 6000 x 4000", LibjpegWrites({6000, 4000}, 3, false, 0, false), ""},
      {"16-bit png of 1024 x 1024", deepPng, ""},
      {"icon of a 2048 x 2048 bitmap", IconOfBitmap({2048, 2048}), ""},
      {"icon claiming a 6000 x 4001 bitmap", IconOfBitmap({6000, 4001}, 16),
       "the picture of entry 1 is 6000 x 4001 pixels, above the 24000000 (6000 x 4000) a pack takes"},
  });
}

// The check is asked whether to stop at each read of the decoder and between its steps, not
// only between entries: a stop in the middle of any picture ends its check there.
TEST(ImagePack, AStopEndsTheCheckOfEveryShape) {
  const QByteArray hidden = RepeatScan(LibjpegWrites({512, 512}, 1, true, 2, false), 1, 300, true);
  const struct {
    const char* shape;
    QByteArray picture;
    QString problem;
  } cases[] = {
      {"baseline jpeg", Jpeg({512, 512}, false), ""},
      {"progressive jpeg", Jpeg({512, 512}, true), ""},
      {"jpeg of hidden scans", hidden, "the picture of entry 1 is read in more than 100 scans"},
      {"png", Png({512, 512}), ""},
      {"png of text chunks", PngWith(Png({64, 48}), Chunk("zTXt", QByteArray("Comment\0\0", 9) + Deflated(QByteArray(kMB, 't'))).repeated(40)), ""},
      {"icon of a png", IconHolding(Png({512, 512})), ""},
      {"icon of a bitmap", IconOfBitmap({512, 512}), ""},
      {"gif", Gif({512, 512}, {512, 512}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const QByteArray pack = Pack({c.picture});
    int asks = 0;
    EXPECT_EQ(ImagePackProblem(pack, [&asks] { return ++asks < 0; }), c.problem);
    const int whole = asks;
    EXPECT_GT(whole, 10) << "the check is asked in pieces";
    asks = 0;
    EXPECT_EQ(ImagePackProblem(pack, [&asks, whole] { return ++asks > whole / 2; }), "stopped");
  }
}

// The work a picture may ask, counted as it decodes.
qint64 WorkOf(const QByteArray& picture) {
  PictureBytes bytes;
  bytes.head = picture.constData();
  bytes.headSize = picture.size();
  const PictureJudgement j = DecodePicture(bytes, kPackPictureBounds, {});
  EXPECT_EQ(j.verdict, PictureVerdict::Whole);
  return j.work;
}

// The entry of a pack of identical entries at whose decode the pack's work passes what its bytes
// allow.
int EntryPastTheWork(const QByteArray& pack, const QByteArray& picture) {
  return static_cast<int>(PackWorkAllowed(pack.size()) / WorkOf(picture)) + 1;
}

// The pictures of a pack are bounded together: a JPEG cut short is decoded whole, its missing
// rows filled, so a 686-byte entry claiming 65317 x 233 pixels cost what a whole one does, and a
// pack of 200 took 16.6 s to check (a 64 MB one, about two hours). The check ends at the entry
// where the pack's work passes what its bytes allow, having decoded no more; and where the entries
// bring bytes enough for their work (comments here), where the pack's pixels pass the bound.
TEST(ImagePack, APacksPicturesAreBoundedTogether) {
  const QByteArray wide = LibjpegWrites({65317, 233}, 3, false, 0, false);
  const QByteArray cut = wide.left(wide.indexOf("\xFF\xDA") + 64);
  EXPECT_EQ(ImagePackProblem(Pack({cut})), "");
  const QByteArray cuts = Pack(std::vector<QByteArray>(18, cut));
  const int past = EntryPastTheWork(cuts, cut);
  ASSERT_LT(past, 18);
  EXPECT_EQ(ImagePackProblem(cuts), QStringLiteral("the pictures up to entry %1 take more work to decode than a pack of %2 bytes may ask")
                                        .arg(past)
                                        .arg(cuts.size()));
  const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(65533, 'c');
  const QByteArray commented = cut.left(2) + comment.repeated(4) + cut.mid(2);
  const qint64 pixels = qint64{65317} * 233;
  const int within = static_cast<int>(kMaxPackPixels / pixels);
  EXPECT_EQ(ImagePackProblem(Pack(std::vector<QByteArray>(static_cast<size_t>(within) + 1, commented))),
            QStringLiteral("the pictures up to entry %1 hold more than the 268435456 pixels a pack takes").arg(within + 1));
}

// A scan passes over every block of the components it holds however few bits it adds: 100
// progressive JPEGs of 1632 x 1632 (1.7 KB each), each of 100 scans that refine AC coefficients no
// scan set and no DC scan, passed the check after 12.4 s (71 s a MB). Such a picture holds nothing
// and is refused at its first scan; one whose empty scans come in a valid order is decoded, and
// the pack is refused at the entry where its work passes what the pack's bytes allow. A picture
// of a few bytes whose arithmetic-coded scans each visit every coefficient is refused by what its
// own bytes allow, where the same order coded by Huffman's codes is decoded.
TEST(ImagePack, WorkIsBoundedByTheBytes) {
  const QByteArray refining = EmptyScansJpeg(1632, 100, false), valid = EmptyScansJpeg(1632, 100, true);
  ASSERT_LT(refining.size(), 1800);
  EXPECT_EQ(ImagePackProblem(Pack(std::vector<QByteArray>(100, refining))),
            "the picture of entry 1 is a JPEG whose scans refine what no scan set");
  const QByteArray validPack = Pack(std::vector<QByteArray>(100, valid));
  EXPECT_EQ(ImagePackProblem(validPack), QStringLiteral("the pictures up to entry %1 take more work to decode than a pack of %2 may ask")
                                             .arg(EntryPastTheWork(validPack, valid))
                                             .arg(qxms::ByteSizeText(validPack.size())));
  const QByteArray arithmetic = SuccessiveJpeg({6000, 4000}, true);
  ASSERT_LT(arithmetic.size(), 2000);
  EXPECT_EQ(ImagePackProblem(Pack({arithmetic})),
            QStringLiteral("the picture of entry 1 takes more work to decode than a picture of %1 bytes may ask").arg(arithmetic.size()));
  PictureBytes bytes;
  bytes.head = arithmetic.constData();
  bytes.headSize = arithmetic.size();
  const PictureJudgement stopped = DecodePicture(bytes, kPackPictureBounds, {});
  EXPECT_EQ(stopped.verdict, PictureVerdict::TooMuchWork);
  EXPECT_LE(stopped.work, PictureWorkAllowed(arithmetic.size())) << "the step that passes the bound is not done";
  EXPECT_EQ(ImagePackProblem(Pack({SuccessiveJpeg({6000, 4000}, false)})), "");
}

}  // namespace
