#include "core/picturecheck.h"

#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

quint8 PictureBytes::at(qsizetype i) const {
  return static_cast<quint8>(i < headSize ? head[i] : tail[i - headSize]);
}

const char* PictureBytes::Piece(qsizetype pos, qsizetype& length) const {
  if (pos < 0 || pos >= size()) {
    length = 0;
    return nullptr;
  }
  if (pos < headSize) {
    length = headSize - pos;
    return head + pos;
  }
  length = size() - pos;
  return tail + (pos - headSize);
}

qsizetype PictureBytes::Read(qsizetype pos, char* out, qsizetype max) const {
  qsizetype done = 0;
  while (done < max) {
    qsizetype length = 0;
    const char* piece = Piece(pos + done, length);
    if (!piece)
      break;
    length = std::min(length, max - done);
    std::memcpy(out + done, piece, static_cast<size_t>(length));
    done += length;
  }
  return done;
}

PictureBytes PictureBytes::Mid(qsizetype pos, qsizetype length) const {
  pos = std::clamp<qsizetype>(pos, 0, size());
  length = std::clamp<qsizetype>(length, 0, size() - pos);
  PictureBytes part;
  if (pos < headSize) {
    part.head = head + pos;
    part.headSize = std::min(length, headSize - pos);
    part.tail = tail;
    part.tailSize = length - part.headSize;
  } else {
    part.tail = tail + (pos - headSize);
    part.tailSize = length;
  }
  return part;
}

bool PictureBytes::StartsWith(const char* bytes, qsizetype length) const {
  if (size() < length)
    return false;
  for (qsizetype i = 0; i < length; ++i)
    if (at(i) != static_cast<quint8>(bytes[i]))
      return false;
  return true;
}

namespace {

// The most a decoder is handed at one read: a stop is asked at least this often.
constexpr qsizetype kReadPiece = 4096;

bool Asked(const std::function<bool()>& stopped) { return stopped && stopped(); }

// ---- work ----------------------------------------------------------------------------------
//
// What each step of a decode costs, in work units: each weight is somewhat above what that step
// took in the decoders here (picture_bench), so a count stays above the time it stands for.

// libjpeg. A scan passes over every block of the components it holds: a few bytes may hold a
// scan of any number of blocks (runs of empty blocks). A refinement, and any scan coded
// arithmetically, visits each coefficient of its band in every block.
struct JpegWeights {
  qint64 perByte;         // of entropy-coded data
  qint64 perBlock;        // each block a scan passes over
  qint64 perCoefficient;  // each coefficient of the band in each block, where the scan visits them
};
constexpr JpegWeights kHuffmanWeights{40, 12, 2};
constexpr JpegWeights kProgressiveHuffmanWeights{80, 12, 2};
constexpr JpegWeights kArithmeticWeights{300, 20, 3};
// The output: each block's inverse transform, and each pixel's colour made.
constexpr qint64 kJpegPerOutputBlock = 60;
constexpr qint64 kJpegPerGreyPixel = 2;
constexpr qint64 kJpegPerColourPixel = 8;

// libpng: each byte read (chunks passed over included), and each pixel's row built: inflated,
// unfiltered (per byte of the file's pixel), turned into 8-bit BGRA, and for an interlaced picture
// put in place by each of its passes.
constexpr qint64 kPngPerByte = 20;
constexpr qint64 kPngPerPixel = 6;
constexpr qint64 kPngPerPixelByte = 4;
constexpr qint64 kPngPerInterlacedPixel = 8;

// Qt's readers, by the format the reader names: each pixel built, each byte of the file.
struct ReaderWeights {
  const char* format;
  qint64 perPixel;
  qint64 perByte;
};
constexpr ReaderWeights kReaderWeights[] = {
    {"gif", 20, 60}, {"bmp", 10, 10}, {"dib", 10, 10}, {"ico", 12, 10}, {"cur", 12, 10}, {"xpm", 60, 60},
    {"xbm", 40, 60}, {"pbm", 20, 120}, {"pgm", 20, 120}, {"ppm", 20, 120},
};
// A format not in the table: what the costliest of them asks.
constexpr ReaderWeights kOtherReaderWeights{"", 60, 120};

const ReaderWeights& WeightsOf(const QByteArray& format) {
  for (const ReaderWeights& w : kReaderWeights)
    if (format == w.format)
      return w;
  return kOtherReaderWeights;
}

// ---- JPEG ----------------------------------------------------------------------------------

// libjpeg ends an error by a jump back to RunJpeg; every state it needs lives here, none in the
// frames it leaves.
struct JpegCheck {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  const PictureBytes* bytes = nullptr;
  const PictureBounds* bounds = nullptr;
  const std::function<bool()>* stopped = nullptr;
  qsizetype next = 0;  // the first byte not yet handed to the decoder
  char gathered[kReadPiece];  // a piece that lies across the two pieces of the bytes
  int scan = 0;        // the last scan counted
  qint64 work = 0;     // counted so far
  bool created = false;
  bool keep = false;  // the pixels go into `kept`
  QSize keepAtMost;   // of `kept`: see DecodePicture
  QImage kept;
  PictureJudgement judgement;
};

JpegCheck& Of(j_common_ptr cinfo) { return *static_cast<JpegCheck*>(cinfo->client_data); }
JpegCheck& Of(j_decompress_ptr cinfo) { return *static_cast<JpegCheck*>(cinfo->client_data); }

[[noreturn]] void EndJpeg(JpegCheck& c, PictureVerdict verdict) {
  c.judgement.verdict = verdict;
  std::longjmp(c.jump, 1);
}

// The work of the next step, refused before it is done when it takes the count past the bound.
void ChargeJpeg(JpegCheck& c, qint64 work) {
  if (work > c.bounds->work - c.work)
    EndJpeg(c, PictureVerdict::TooMuchWork);
  c.work += work;
}

const JpegWeights& WeightsOf(const jpeg_decompress_struct& cinfo) {
  return cinfo.arith_code ? kArithmeticWeights : cinfo.progressive_mode ? kProgressiveHuffmanWeights : kHuffmanWeights;
}

void JpegErrorExit(j_common_ptr cinfo) {
  switch (cinfo->err->msg_code) {
  case JERR_OUT_OF_MEMORY:
    EndJpeg(Of(cinfo), PictureVerdict::OutOfMemory);
  case JERR_NO_BACKING_STORE:  // its coefficients do not fit the memory limit
    EndJpeg(Of(cinfo), PictureVerdict::TooManyBytes);
  default:
    EndJpeg(Of(cinfo), PictureVerdict::DoesNotDecode);
  }
}

// Warnings are data the decoder goes past, but for one: a scan that refines coefficients no scan
// set, or sends AC coefficients before any DC scan, holds nothing a picture is made of, however
// many such scans there are. libjpeg warns of an order it did not expect before it records the
// scan: the coefficient it names has no bits yet exactly in those cases (other orders, such as a
// scan sent twice, are decoded and their work counted).
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || cinfo->err->msg_code != JWRN_BOGUS_PROGRESSION)
    return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const int component = cinfo->err->msg_parm.i[0], coefficient = cinfo->err->msg_parm.i[1];
  if (d->coef_bits && component >= 0 && component < d->num_components && coefficient >= 0 && coefficient < DCTSIZE2 &&
      d->coef_bits[component][coefficient] < 0)
    EndJpeg(Of(cinfo), PictureVerdict::RefinesUnset);
}
void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFillInput(j_decompress_ptr cinfo) {
  JpegCheck& c = Of(cinfo);
  if (Asked(*c.stopped))
    EndJpeg(c, PictureVerdict::Stopped);
  // Pieces end at multiples of kReadPiece of the picture however its bytes lie (an entry's
  // unmasked start is apart from the rest), so the decoder, and the work counted, take the same
  // steps for the same bytes.
  qsizetype length = 0;
  const char* piece = c.bytes->Piece(c.next, length);
  const qsizetype wanted = std::min(kReadPiece - c.next % kReadPiece, c.bytes->size() - c.next);
  if (piece && length < wanted)
    piece = c.bytes->Read(c.next, c.gathered, wanted) == wanted ? c.gathered : nullptr;
  if (!piece) {
    // A picture cut short ends where it is cut, as the decoders' own sources end it.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    c.source.next_input_byte = kEnd;
    c.source.bytes_in_buffer = 2;
    return TRUE;
  }
  length = wanted;
  ChargeJpeg(c, length * WeightsOf(c.cinfo).perByte);
  c.source.next_input_byte = reinterpret_cast<const JOCTET*>(piece);
  c.source.bytes_in_buffer = static_cast<size_t>(length);
  c.next += length;
  return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count) {
  JpegCheck& c = Of(cinfo);
  if (count <= 0)
    return;
  if (static_cast<size_t>(count) <= c.source.bytes_in_buffer) {
    c.source.next_input_byte += count;
    c.source.bytes_in_buffer -= static_cast<size_t>(count);
    return;
  }
  const qsizetype beyond = static_cast<qsizetype>(count) - static_cast<qsizetype>(c.source.bytes_in_buffer);
  c.source.bytes_in_buffer = 0;
  c.next = std::min(c.bytes->size(), c.next + beyond);
}

// Called by libjpeg between its steps: each row of each scan it takes in, each row it puts out.
void JpegProgress(j_common_ptr cinfo) {
  JpegCheck& c = Of(cinfo);
  if (Asked(*c.stopped))
    EndJpeg(c, PictureVerdict::Stopped);
  if (c.cinfo.input_scan_number > c.bounds->scans)
    EndJpeg(c, PictureVerdict::TooManyScans);
  // Each scan passes over every block of the components it holds, however few bits it adds.
  if (c.cinfo.input_scan_number != c.scan) {
    c.scan = c.cinfo.input_scan_number;
    qint64 blocks = 0;
    for (int i = 0; i < c.cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
      if (const jpeg_component_info* component = c.cinfo.cur_comp_info[i])
        blocks += qint64{component->width_in_blocks} * component->height_in_blocks;
    const JpegWeights& w = WeightsOf(c.cinfo);
    // A sequential scan holds the whole band (Ss 0, Se 63).
    const bool visitsBand = c.cinfo.arith_code || (c.cinfo.progressive_mode && c.cinfo.Ah > 0 && c.cinfo.Ss > 0);
    const qint64 band = visitsBand ? std::clamp(c.cinfo.Se - c.cinfo.Ss + 1, 1, DCTSIZE2) : 0;
    ChargeJpeg(c, blocks * (w.perBlock + band * w.perCoefficient));
  }
}

// The output pass: every block of every component transformed, every pixel coloured.
qint64 JpegOutputWork(const jpeg_decompress_struct& cinfo) {
  qint64 blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i)
    blocks += qint64{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
  const qint64 pixels = qint64{cinfo.image_width} * cinfo.image_height;
  return blocks * kJpegPerOutputBlock + pixels * (cinfo.num_components == 1 ? kJpegPerGreyPixel : kJpegPerColourPixel);
}

// What the decode holds besides its rows: a picture read in several scans (progressive, or one
// component a scan) keeps every block of 64 coefficients until its last scan, each component's
// blocks rounded up to whole sampling units, as libjpeg lays them out.
qint64 JpegCoefficientBytes(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components)
    return 0;
  qint64 bytes = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    const auto roundUp = [](qint64 v, qint64 unit) { return unit > 0 ? (v + unit - 1) / unit * unit : v; };
    bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor) *
             qint64{sizeof(JBLOCK)};
  }
  return bytes;
}

// What libjpeg's rows of the whole picture may take at most: each component's rows of the
// largest sampling unit, twice over for the context rows, with the colour and output rows, for
// each column of the picture rounded up to whole units.
qint64 JpegRowBytes(const jpeg_decompress_struct& cinfo) {
  const qint64 unit = qint64{DCTSIZE} * std::max(1, cinfo.max_h_samp_factor);
  const qint64 columns = (qint64{cinfo.image_width} + unit - 1) / unit * unit;
  return columns * (qint64{cinfo.num_components} * 4 * DCTSIZE * std::max(1, cinfo.max_v_samp_factor) + 16);
}

// The scale (n/8) a picture is decoded at to keep `kept` of it: the smallest that gives each
// side at least its side of `kept`.
int JpegScaleFor(qint64 width, qint64 height, QSize kept) {
  for (int n = 1; n < 8; ++n)
    if ((width * n + 7) / 8 >= kept.width() && (height * n + 7) / 8 >= kept.height())
      return n;
  return 8;
}

// A CMYK row (as Adobe writes it, inverted) as RGB32, k times each ink.
void CmykToRgb32(const JSAMPLE* in, QRgb* out, JDIMENSION width) {
  for (JDIMENSION i = 0; i < width; ++i, in += 4) {
    const int k = in[3];
    out[i] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
  }
}

// True when the picture decoded whole; else the verdict says why. Only plain data lives in this
// frame, so a jump back into it passes no destructor.
bool RunJpeg(JpegCheck& c) {
  if (setjmp(c.jump))
    return false;
  jpeg_create_decompress(&c.cinfo);
  c.created = true;
  c.source.init_source = JpegInitSource;
  c.source.fill_input_buffer = JpegFillInput;
  c.source.skip_input_data = JpegSkipInput;
  c.source.resync_to_restart = jpeg_resync_to_restart;
  c.source.term_source = JpegTermSource;
  c.cinfo.src = &c.source;
  c.progress.progress_monitor = JpegProgress;
  c.cinfo.progress = &c.progress;
  c.cinfo.mem->max_memory_to_use = static_cast<long>(c.bounds->bytes);
  jpeg_read_header(&c.cinfo, TRUE);

  const qint64 width = c.cinfo.image_width, height = c.cinfo.image_height;
  c.judgement.size = QSize(static_cast<int>(width), static_cast<int>(height));
  c.judgement.components = c.cinfo.num_components;
  if (width * height > c.bounds->pixels)
    EndJpeg(c, PictureVerdict::TooManyPixels);
  // Grey, colour, or the four inks: the window has no picture of another count.
  const int components = c.cinfo.num_components;
  if (components != 1 && components != 3 && components != 4)
    EndJpeg(c, PictureVerdict::NotShown);
  c.cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_EXT_BGRX : JCS_CMYK;
  const qint64 built = width * height * (components == 1 ? 1 : 4);
  c.judgement.bytes = built + JpegCoefficientBytes(c.cinfo);
  if (c.judgement.bytes > c.bounds->bytes)
    EndJpeg(c, PictureVerdict::TooManyBytes);
  // libjpeg counts what it allocates against this when it lays out the coefficients, its own
  // tables and rows (the working bytes) beside them.
  c.cinfo.mem->max_memory_to_use = static_cast<long>(c.bounds->bytes - built + kPictureWorkingBytes);
  ChargeJpeg(c, JpegOutputWork(c.cinfo));
  // Kept smaller: decoded at a smaller scale, its work counted as the whole decode's (above).
  // Only where the whole picture's rows lie far within the working bytes: the memory limit then
  // never tells the two decodes apart, and the verdict is the whole decode's.
  if (c.keep) {
    const QSize kept = KeptSize(c.judgement.size, c.keepAtMost);
    if (kept != c.judgement.size && JpegRowBytes(c.cinfo) <= kPictureWorkingBytes / 2) {
      c.cinfo.scale_num = static_cast<unsigned int>(JpegScaleFor(width, height, kept));
      c.cinfo.scale_denom = 8;
    }
  }

  jpeg_start_decompress(&c.cinfo);
  if (c.keep) {
    c.kept = QImage(static_cast<int>(c.cinfo.output_width), static_cast<int>(c.cinfo.output_height),
                    components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (c.kept.isNull())
      EndJpeg(c, PictureVerdict::OutOfMemory);
  }
  // The rows go straight into the picture, but the inks, which are turned into colour.
  const bool direct = c.keep && components != 4;
  JSAMPARRAY row = direct ? nullptr
                          : (*c.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.cinfo), JPOOL_IMAGE,
                                                         c.cinfo.output_width * static_cast<JDIMENSION>(c.cinfo.output_components), 1);
  while (c.cinfo.output_scanline < c.cinfo.output_height) {
    const auto y = static_cast<int>(c.cinfo.output_scanline);
    JSAMPROW into = direct ? c.kept.scanLine(y) : row[0];
    jpeg_read_scanlines(&c.cinfo, &into, 1);
    if (c.keep && !direct)
      CmykToRgb32(row[0], reinterpret_cast<QRgb*>(c.kept.scanLine(y)), c.cinfo.output_width);
  }
  jpeg_finish_decompress(&c.cinfo);
  c.judgement.verdict = PictureVerdict::Whole;
  return true;
}

PictureJudgement DecodeJpeg(const PictureBytes& bytes, const PictureBounds& bounds,
                            const std::function<bool()>& stopped, QImage* image, QSize keep) {
  auto c = std::make_unique<JpegCheck>();
  c->bytes = &bytes;
  c->bounds = &bounds;
  c->stopped = &stopped;
  c->keep = image != nullptr;
  c->keepAtMost = keep;
  c->cinfo.err = jpeg_std_error(&c->err);
  c->err.error_exit = JpegErrorExit;
  c->err.emit_message = JpegEmitMessage;
  c->err.output_message = JpegOutputMessage;
  c->cinfo.client_data = c.get();
  if (RunJpeg(*c) && image)
    *image = std::move(c->kept);
  if (c->created)
    jpeg_destroy_decompress(&c->cinfo);
  c->judgement.work = c->work;
  return c->judgement;
}

// ---- PNG -----------------------------------------------------------------------------------

// Chunks that hold no pixels: their content (often compressed, up to megabytes each) is passed
// over unread.
constexpr png_byte kPngSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT";
// Ancillary chunks libpng keeps at most, and the most one of them may take.
constexpr png_uint_32 kPngChunkCache = 64;
constexpr png_alloc_size_t kPngChunkBytes = 1 << 20;
// Each allocation carries its size before it, so that its release is counted too.
constexpr size_t kPngAllocHeader = alignof(std::max_align_t);

struct PngCheck {
  const PictureBytes* bytes = nullptr;
  const PictureBounds* bounds = nullptr;
  const std::function<bool()>* stopped = nullptr;
  qsizetype next = 0;
  qint64 allowed = 0;        // what libpng may hold: the bound and the working bytes, less the
                             // pixels once they are known
  qint64 held = 0;           // what libpng holds now
  qint64 work = 0;           // counted so far
  bool overBound = false;    // an allocation past `allowed` was refused
  bool outOfMemory = false;  // the system had no memory to give
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep row = nullptr;
  // The check's row stands for the picture's row the window decodes into: both are counted
  // among the pixels (judgement.bytes), neither against what libpng itself may hold.
  std::unique_ptr<png_byte[]> ownRow;
  bool keep = false;
  QImage kept;
  PictureJudgement judgement;
};

png_voidp PngAlloc(png_structp png, png_alloc_size_t size) {
  auto& c = *static_cast<PngCheck*>(png_get_mem_ptr(png));
  if (c.held > c.allowed || size > static_cast<png_alloc_size_t>(c.allowed - c.held)) {
    c.overBound = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kPngAllocHeader));
  if (!block) {
    c.outOfMemory = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  c.held += static_cast<qint64>(size);
  return block + kPngAllocHeader;
}

void PngFree(png_structp png, png_voidp pointer) {
  if (!pointer)
    return;
  auto& c = *static_cast<PngCheck*>(png_get_mem_ptr(png));
  auto* block = static_cast<unsigned char*>(pointer) - kPngAllocHeader;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  c.held -= static_cast<qint64>(size);
  std::free(block);
}

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// As ChargeJpeg.
void ChargePng(PngCheck& c, qint64 work) {
  if (work > c.bounds->work - c.work) {
    c.judgement.verdict = PictureVerdict::TooMuchWork;
    png_error(c.png, "too much work");
  }
  c.work += work;
}

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto& c = *static_cast<PngCheck*>(png_get_io_ptr(png));
  if (Asked(*c.stopped)) {
    c.judgement.verdict = PictureVerdict::Stopped;
    png_error(png, "stopped");
  }
  const auto wanted = static_cast<qsizetype>(length);
  ChargePng(c, wanted * kPngPerByte);
  if (c.bytes->Read(c.next, reinterpret_cast<char*>(out), wanted) != wanted)
    png_error(png, "cut short");
  c.next += wanted;
}

// As RunJpeg: true when the picture decoded whole; only plain data in this frame.
bool RunPng(PngCheck& c) {
  if (setjmp(png_jmpbuf(c.png)))
    return false;
  png_set_read_fn(c.png, &c, PngRead);
  // Any side the format allows: the pixels are judged from the header below, with their size named.
  png_set_user_limits(c.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_cache_max(c.png, kPngChunkCache);
  png_set_chunk_malloc_max(c.png, kPngChunkBytes);
  png_set_keep_unknown_chunks(c.png, PNG_HANDLE_CHUNK_NEVER, kPngSkipped, static_cast<int>(sizeof kPngSkipped / 5));
#ifdef PNG_IGNORE_ADLER32
  // Each chunk's CRC already covers the picture data; the stream's own sum only costs time.
  png_set_option(c.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(c.png, c.info);

  const qint64 width = png_get_image_width(c.png, c.info), height = png_get_image_height(c.png, c.info);
  c.judgement.size = QSize(static_cast<int>(width), static_cast<int>(height));
  if (width * height > c.bounds->pixels) {
    c.judgement.verdict = PictureVerdict::TooManyPixels;
    return false;
  }
  // Every depth and colour type is built as 8-bit blue, green, red and alpha (or a filler).
  c.judgement.bytes = width * height * 4;
  if (c.judgement.bytes > c.bounds->bytes) {
    c.judgement.verdict = PictureVerdict::TooManyBytes;
    return false;
  }
  c.allowed = c.bounds->bytes - c.judgement.bytes + kPictureWorkingBytes;
  const qint64 fileBits = qint64{png_get_bit_depth(c.png, c.info)} * png_get_channels(c.png, c.info);
  const bool interlaced = png_get_interlace_type(c.png, c.info) != PNG_INTERLACE_NONE;
  ChargePng(c, width * height *
                   (kPngPerPixel + (fileBits + 7) / 8 * kPngPerPixelByte + (interlaced ? kPngPerInterlacedPixel : 0)));
  const int colour = png_get_color_type(c.png, c.info);
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(c.png, c.info, PNG_INFO_tRNS);
  png_set_expand(c.png);
  png_set_scale_16(c.png);
  if (!(colour & PNG_COLOR_MASK_COLOR))
    png_set_gray_to_rgb(c.png);
  png_set_bgr(c.png);
  if (!alpha)
    png_set_filler(c.png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(c.png);
  png_read_update_info(c.png, c.info);
  if (png_get_rowbytes(c.png, c.info) != static_cast<size_t>(width) * 4)
    png_error(c.png, "unexpected row");
  if (c.keep) {
    c.kept = QImage(static_cast<int>(width), static_cast<int>(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (c.kept.isNull()) {
      c.outOfMemory = true;
      return false;
    }
  } else {
    c.ownRow.reset(new (std::nothrow) png_byte[png_get_rowbytes(c.png, c.info)]);
    c.row = c.ownRow.get();
    if (!c.row) {
      c.outOfMemory = true;
      return false;
    }
  }
  // An interlaced picture's later passes fill in the rows the earlier ones began.
  for (int pass = 0; pass < passes; ++pass)
    for (qint64 y = 0; y < height; ++y) {
      if (Asked(*c.stopped)) {
        c.judgement.verdict = PictureVerdict::Stopped;
        return false;
      }
      png_read_row(c.png, c.keep ? c.kept.scanLine(static_cast<int>(y)) : c.row, nullptr);
    }
  png_read_end(c.png, nullptr);
  c.judgement.verdict = PictureVerdict::Whole;
  return true;
}

PictureJudgement DecodePng(const PictureBytes& bytes, const PictureBounds& bounds, const std::function<bool()>& stopped,
                           QImage* image) {
  auto c = std::make_unique<PngCheck>();
  c->bytes = &bytes;
  c->bounds = &bounds;
  c->stopped = &stopped;
  c->allowed = bounds.bytes + kPictureWorkingBytes;
  c->keep = image != nullptr;
  c->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, c.get(), PngError, PngWarning, c.get(), PngAlloc, PngFree);
  if (c->png)
    c->info = png_create_info_struct(c->png);
  if (!c->png || !c->info) {
    if (c->png)
      png_destroy_read_struct(&c->png, nullptr, nullptr);
    c->judgement.verdict = PictureVerdict::OutOfMemory;
    return c->judgement;
  }
  const bool whole = RunPng(*c);
  if (!whole && c->judgement.verdict == PictureVerdict::DoesNotDecode) {
    if (c->overBound)
      c->judgement.verdict = PictureVerdict::TooManyBytes;
    else if (c->outOfMemory)
      c->judgement.verdict = PictureVerdict::OutOfMemory;
  }
  png_destroy_read_struct(&c->png, &c->info, nullptr);
  c->judgement.work = c->work;
  if (whole && image)
    *image = std::move(c->kept);
  return c->judgement;
}

// ---- the other formats, through Qt's reader ------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

quint32 GetLe(const PictureBytes& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<quint32>(b.at(at + i)) << (8 * i);
  return v;
}

int Side(qint64 v) { return static_cast<int>(std::clamp<qint64>(v < 0 ? -v : v, 0, INT_MAX)); }

// Icon directory: 0, type 1 (icon) or 2 (cursor), entries; the first entry's data length at 14
// and offset at 18. The reader shows the first entry.
bool IsIcon(const PictureBytes& d) {
  return d.size() >= 22 && GetLe(d, 0, 2) == 0 && (GetLe(d, 2, 2) == 1 || GetLe(d, 2, 2) == 2) && GetLe(d, 4, 2) > 0;
}
PictureBytes IconEntry(const PictureBytes& d) { return d.Mid(GetLe(d, 18, 4), GetLe(d, 14, 4)); }

// The size the reader builds, where the header it is asked tells another: a GIF is built at
// its logical screen whatever its frame's size, an icon's bitmap at the size its own header
// gives whatever the directory says.
QSize BuiltSize(const PictureBytes& d, QSize told) {
  if (d.StartsWith("GIF8", 4) && d.size() >= 10)
    return told.expandedTo({Side(GetLe(d, 6, 2)), Side(GetLe(d, 8, 2))});
  if (IsIcon(d)) {
    // A bitmap's own header: its height counts the picture and its mask.
    const PictureBytes entry = IconEntry(d);
    if (entry.size() >= 12)
      return told.expandedTo({Side(static_cast<qint32>(GetLe(entry, 4, 4))), Side(static_cast<qint32>(GetLe(entry, 8, 4)) / 2)});
  }
  return told;
}

// A picture's bytes as the reader takes them, asking at every read whether to stop; a reader of
// lines takes a byte at a read, and of those only one in kReadPiece asks. Not a QBuffer: a reader
// may take a buffer's bytes all at once and could not be stopped.
class StoppableSource : public QIODevice {
public:
  StoppableSource(const PictureBytes& data, const std::function<bool()>& stopped) : m_data(data), m_stopped(stopped) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool Stopped() const { return m_bStopped; }
  qint64 size() const override { return m_data.size(); }

protected:
  qint64 readData(char* out, qint64 max) override {
    if (!m_bStopped && (max > 1 || m_nByteReads++ % kReadPiece == 0))
      m_bStopped = m_stopped && m_stopped();
    if (m_bStopped)
      return 0;
    return m_data.Read(pos(), out, static_cast<qsizetype>(max));
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  const PictureBytes& m_data;
  const std::function<bool()>& m_stopped;
  bool m_bStopped = false;
  qint64 m_nByteReads = 0;
};

PictureJudgement DecodeWithReader(const PictureBytes& data, const PictureBounds& bounds,
                                  const std::function<bool()>& stopped, QImage* image) {
  PictureJudgement judgement;
  StoppableSource source(data, stopped);
  QImageReader reader(&source);
  // The header gives the size: a small entry may claim a picture that takes seconds and
  // gigabytes to decode. A header that tells none belongs to no picture the reader decodes.
  const QSize told = reader.size();
  if (!told.isValid()) {
    judgement.verdict = source.Stopped() ? PictureVerdict::Stopped : PictureVerdict::DoesNotDecode;
    return judgement;
  }
  judgement.size = BuiltSize(data, told);
  const qint64 pixels = qint64{judgement.size.width()} * judgement.size.height();
  if (pixels > bounds.pixels) {
    judgement.verdict = PictureVerdict::TooManyPixels;
    return judgement;
  }
  // An icon's bitmap is built at 32 bits a pixel whatever depth its directory gives.
  const QImage::Format format = reader.imageFormat();
  const qint64 bits = IsIcon(data) || format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  judgement.bytes = (pixels * bits + 7) / 8;
  if (judgement.bytes > bounds.bytes) {
    judgement.verdict = PictureVerdict::TooManyBytes;
    return judgement;
  }
  // Asked of the whole picture before it is read: the reader is one call.
  const ReaderWeights& weights = WeightsOf(reader.format());
  const qint64 work = pixels * weights.perPixel + qint64{data.size()} * weights.perByte;
  if (work > bounds.work) {
    judgement.verdict = PictureVerdict::TooMuchWork;
    return judgement;
  }
  judgement.work = work;
  QImage read = reader.read();
  if (source.Stopped())
    judgement.verdict = PictureVerdict::Stopped;
  else if (!read.isNull())
    judgement.verdict = PictureVerdict::Whole;
  if (image && judgement.verdict == PictureVerdict::Whole)
    *image = std::move(read);
  return judgement;
}

}  // namespace

qint64 PackWorkAllowed(qint64 bytes) { return kPictureWorkFixed + bytes * (kPictureWorkPerMB / 1024) / 1024; }

qint64 PictureWorkAllowed(qint64 bytes) { return std::min(kPictureWorkMost, PackWorkAllowed(bytes)); }

QSize KeptSize(QSize whole, QSize keep) {
  if (!keep.isValid())
    return whole;
  return {std::min(whole.width(), std::max(1, keep.width())), std::min(whole.height(), std::max(1, keep.height()))};
}

PictureJudgement DecodePicture(const PictureBytes& bytes, const PictureBounds& given,
                               const std::function<bool()>& stopped, QImage* image, QSize keep) {
  if (image)
    *image = QImage();
  PictureBounds bounds = given;
  bounds.work = std::min(given.work, PictureWorkAllowed(bytes.size()));
  PictureJudgement judgement;
  if (bytes.StartsWith("\xFF\xD8", 2))
    judgement = DecodeJpeg(bytes, bounds, stopped, image, keep);
  else if (bytes.StartsWith(kPngSignature, 8))
    judgement = DecodePng(bytes, bounds, stopped, image);
  else if (IsIcon(bytes) && IconEntry(bytes).StartsWith(kPngSignature, 8))
    judgement = DecodePng(IconEntry(bytes), bounds, stopped, image);
  else
    judgement = DecodeWithReader(bytes, bounds, stopped, image);
  // What is decoded beyond what is kept is scaled down to it.
  if (image && !image->isNull() && judgement.verdict == PictureVerdict::Whole && keep.isValid()) {
    const QSize kept = KeptSize(judgement.size, keep);
    if (kept != judgement.size && image->size() != kept)
      *image = image->scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return judgement;
}
