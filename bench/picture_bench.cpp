// The window's pictures and the image pack's check.
//
// 1. The panels' own pictures: every picture of res/ loaded through the window's texture load
//    (`ESTexture::Reload`, file read and decode), against Qt's reader decoding the same files'
//    bytes (`QImage::loadFromData` after the same whole-file read), the sides taking turns;
//    CPU time of one pass over all of them, min/median/max, and ours over Qt's speed.
// 2. The costliest pictures the check passes: each made here, checked as an image pack's only
//    entry and then loaded through the window's texture load; the verdict, the check's and the
//    load's wall and CPU time and the load's peak resident memory above where it started.
// 3. A 64 MB image pack of JPEGs cut short (686 bytes, each declaring 65317 x 233 pixels):
//    the check's verdict, wall and CPU time.
// 4. A page of 100 heavy pictures shown on the canvas, the window shown (offscreen): 100
//    progressive JPEGs of 1632 x 1632 made here, each a DC scan and 99 empty first scans (what
//    the check passes). The page is shown in a turn of the window's loop; the
//    longest turn of the loop (the longest gap of a 1 ms precise timer: what a key or a click
//    waits for) from then until every picture is in and painted, beside the same meter over an
//    empty step of 2 s; the time until the pictures show (in, and the canvas painted after
//    them); the window's thread's CPU.
// 5. The shipped panels (every res/*.qcp), shown one after another on one canvas (as a user
//    chooses device after device), the image store empty at the start of each pass: the time
//    from each page's show until its pictures show (the first paint after they are in), summed
//    over the panels, and the longest turn meanwhile.
//
// 6. What the check costs per MB of pack: packs of pictures that are few bytes and much work (100
//    progressive JPEGs of 1632 x 1632 whose 100 scans set nothing, in a valid order or refining
//    coefficients no scan set; GIFs of the largest size), and pictures of the largest sizes alone:
//    the verdict, CPU seconds, and CPU seconds per MB of pack.
//
// 7. A page of 100 ordinary photographs (6000 x 4000 baseline JPEGs of about 1.4 MB, made here
//    once) in a grid of 10 x 10 elements of 96 x 72, shown on the canvas as in part 4: the time
//    until every picture is in and painted, the process's peak resident memory from the show on
//    (VmHWM, reset before each run), the longest turn of the loop, the lines the image store
//    wrote to the log, and how many of the 100 show. PICTURE_BENCH_PHOTO_RUNS sets its runs (1
//    by default: a run took 93 s and 9.4 GB before the pictures were kept at their drawn size),
//    PICTURE_BENCH_PHOTOS the number of photographs (100).
// 8 (asked for by number): pages of many image elements (8 x 8 pixels, laid over the page in
//    rows of 125) showing 5,000 and 20,000 distinct names (a small PNG each) or one shared name:
//    the load (the project's JSON into its pages and render objects, on posted steps of the loop
//    as a panel shown soon loads: in pieces of a turn's share where the program has them), its
//    wall and CPU time and its longest turn; then the page shown on the canvas as in part 4: the
//    show's call (wall and the window thread's CPU), the longest turn from it (its CPU; a page
//    shown over turns counts all its turns), the time until every object is shown and every
//    picture in and painted; an empty step's longest turn beside. PICTURE_BENCH_NAMES gives other counts (comma-separated).
// 9 (asked for by number): one costly picture the check passes (an arithmetic-coded progressive
//    JPEG of 4096 x 4096 of noise) on a page shown on the canvas beside busy loops (child
//    processes spinning on the CPUs this process may use; PICTURE_BENCH_BUSY of them, 4 by
//    default; run under `taskset` to share few cores): the time until it is in and painted, the
//    CPU the decode took (the process's less the window's thread), and the longest turn. Then,
//    the loops gone, two pages of three such pictures switched every 200 ms (PagesSwitched).
//
// p (asked for by name): a page of many picture names (part 8's page, distinct names; 500, 5,000,
//    20,000 and 100,000 unless PICTURE_BENCH_PAINT names other counts) shown on the canvas while
//    its pictures come in: the longest turn from the show until the page is whole (its CPU; and
//    the most CPU any one turn took meanwhile), the time until then, the canvas's paints and whole-page paints meanwhile; the whole page at
//    another scale (the window made smaller, then a zoom to 50 %): the longest turn until the
//    page at the new scale is whole (its CPU); then the page shown again and, right after the
//    show's call, a snapshot asked (the longest turn until it is
//    written, and when), a click on the page (the longest turn in 300 ms), the panel closed as a
//    user closes it, another (empty) shown in its place (the longest turn in 1.5 s, which takes
//    it apart); what an element costs in memory in use, loaded and shown whole (the first run's
//    is the one to read); an empty step's longest turn beside. PICTURE_BENCH_PAINT_RUNS
//    sets its runs (the runs given otherwise). The peak resident memory from the show until the
//    page is whole, and what the image store keeps then. PICTURE_BENCH_SIZE=WxH: pictures and
//    elements of that size (72x54 at 100,000 names is 1.5 GB decoded, past the store's 256 MB);
//    PICTURE_BENCH_ZOOM: the rescale step's zoom (50); PICTURE_BENCH_SNAPSHOT_MOVES=1: once
//    whole, every render object moved while a snapshot is drawn, against the same moves alone
//    (the heap they take, the peak resident memory).
//
// g (asked for by name): one group of 20,000 image elements of one name on a page, loaded on
//    posted steps as in part 8: the load's wall and CPU time, its steps and its longest turn.
//
//   picture_bench [runs] [part...]     runs default 5 (at least 5); parts 1 to 9, p and g (default 1 to 6)
//                                      (parts 4, 5, 7, 8, 9, p and g: QT_QPA_PLATFORM=offscreen)
#include "benchstats.h"
#include "common/fakehost.h"
#include "common/quietcanvashost.h"
#include "common/testpictures.h"
#include "common/waitpictures.h"
#include "core/imagepack.h"
#include "core/jsonfile.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/estexture.h"
#if __has_include("project/projectload.h")
#include "project/projectload.h"
#endif

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <csignal>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testpictures;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident memory now and at its height (kB); the height can be set back to now.
long StatusKb(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').first().toLong();
  return -1;
}
void ResetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

struct Cost {
  double wall = 0, cpu = 0;
  long peakKb = 0;  // above the resident memory at the start
};

Cost Measure(const std::function<void()>& work) {
  ResetPeak();
  const long before = StatusKb("VmRSS:");
  const double wall = WallSeconds(), cpu = CpuSeconds();
  work();
  Cost cost;
  cost.cpu = CpuSeconds() - cpu;
  cost.wall = WallSeconds() - wall;
  cost.peakKb = StatusKb("VmHWM:") - before;
  return cost;
}

// Where scan `index` of a JPEG starts and ends; the JPEG with that scan repeated `times` more.
QByteArray RepeatScan(const QByteArray& jpeg, int index, int times) {
  const auto [start, end] = ScanAt(jpeg, index);
  return jpeg.left(end) + jpeg.mid(start, end - start).repeated(times) + jpeg.mid(end);
}

// The scan of a JPEG with the most bytes.
int LargestScan(const QByteArray& jpeg) {
  int best = 0;
  qsizetype bestSize = -1;
  const int scans = static_cast<int>(jpeg.count("\xFF\xDA"));
  for (int i = 0; i < scans; ++i) {
    const qsizetype size = RepeatScan(jpeg, i, 1).size() - jpeg.size();
    if (size > bestSize) {
      bestSize = size;
      best = i;
    }
  }
  return best;
}

// The JPEG with its largest scan repeated as often as the whole stays within `bytes`.
QByteArray LargestScanUpTo(const QByteArray& jpeg, qint64 bytes) {
  const int largest = LargestScan(jpeg);
  const qsizetype scan = RepeatScan(jpeg, largest, 1).size() - jpeg.size();
  return RepeatScan(jpeg, largest, static_cast<int>((bytes - jpeg.size()) / scan));
}

QImage Gradient(QSize size, QImage::Format format) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x)
      line[x] = qRgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, (x + y) & 0xFF);
  }
  return image.convertToFormat(format);
}

QImage Noise(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  quint32 state = 12345;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = state;
    }
  }
  return image;
}

// Every pixel one of 4096 colours (Qt writes it with two characters a pixel), or of 65536 (three).
QImage Colours(QSize size, int mask = 0xFFF) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int c = (x * 7 + y * 13) & mask;
      line[x] = qRgb((c & 0xF) << 4, (c >> 4 & 0xF) << 4, (c >> 8 & 0xFF));
    }
  }
  return image;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ShippedPictures(int runs) {
  const QString res = QStringLiteral(QXMS_FIXTURES "/../res/");
  const QStringList names = QDir(res).entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name);
  std::vector<std::unique_ptr<ESTexture>> textures;
  for (const QString& name : names)
    textures.push_back(std::make_unique<ESTexture>(name, res));
  std::vector<double> ours, qt, ratio;
  int shown = 0;
  for (int r = 0; r < runs; ++r) {
    double o = 0, q = 0;
    TakeTurns(
        r,
        [&] {
          shown = 0;
          const double start = CpuSeconds();
          for (const auto& t : textures)
            shown += t->Reload() ? 1 : 0;
          o = CpuSeconds() - start;
        },
        [&] {
          const double start = CpuSeconds();
          for (const QString& name : names) {
            QImage image;
            image.loadFromData(ReadFile(res + name));
          }
          q = CpuSeconds() - start;
        });
    ours.push_back(o * 1e3);
    qt.push_back(q * 1e3);
    ratio.push_back(q / o);
  }
  const Summary o = Summarise(ours), q = Summarise(qt), k = Summarise(ratio);
  std::printf("res/ pictures: %d of %d shown; CPU ms per pass: ours %.1f / %.1f / %.1f, Qt's reader %.1f / %.1f / %.1f; "
              "ours/Qt speed %.2f / %.2f / %.2f\n",
              shown, static_cast<int>(names.size()), o.min, o.median, o.max, q.min, q.median, q.max, k.min, k.median,
              k.max);
}

void CostliestPictures(const QString& folder) {
  std::printf("Making the pictures...\n");
  std::fflush(stdout);
  // Just below the 8,000,000 bytes libpng inflates of one chunk at most by default.
  const QByteArray text = Deflated(QByteArray(7900000, 't'));
  const QByteArray greyNoise = LibjpegWrites({4096, 4096}, 1, true, 0, true);
  const QByteArray greyFlat = LibjpegWrites({4096, 4096}, 1, true, 0, false);
  const QByteArray colourNoise = LibjpegWrites({2800, 2800}, 3, true, 0, true);
  const struct {
    const char* shape;
    std::function<QByteArray()> make;
  } cases[] = {
      {"png of 40 text chunks of 7.9 MB (64 x 48)",
       [&] { return PngWith(Png(QSize(64, 48)), Chunk("zTXt", QByteArray("Comment\0\0", 9) + text).repeated(40)); }},
      {"two-component jpeg 64 x 64", [&] { return QByteArray(LibjpegWrites({64, 64}, 2, false, 0, true)); }},
      {"colour jpeg 4096 x 4096, noise", [&] { return QByteArray(LibjpegWrites({4096, 4096}, 3, false, 0, true)); }},
      {"grey progressive jpeg 4096 x 4096, noise", [&] { return QByteArray(greyNoise); }},
      {"the same, its largest scan repeated to 15.9 MB", [&] { return QByteArray(LargestScanUpTo(greyNoise, 16 * kMB - 100 * 1024)); }},
      {"the same flat, its first scan repeated to 16 passes", [&] { return QByteArray(RepeatScan(greyFlat, 0, 16 - 6)); }},
      {"the same noise, its largest scan repeated to 60 MB", [&] { return QByteArray(LargestScanUpTo(greyNoise, 60 * kMB)); }},
      {"the same noise, its first scan repeated to 100 scans", [&] { return QByteArray(RepeatScan(greyNoise, 0, 100 - 6)); }},
      {"colour progressive jpeg 2800 x 2800, noise, repeated to 15.9 MB", [&] { return QByteArray(LargestScanUpTo(colourNoise, 16 * kMB - 100 * 1024)); }},
      {"colour jpeg 65317 x 233 cut to 686 bytes", [&] { return QByteArray(LibjpegWrites({65317, 233}, 3, false, 0, false).left(686)); }},
      {"png 4096 x 4096 rgb, noise", [&] { return QByteArray(Written(Noise({4096, 4096}), "PNG")); }},
      {"interlaced png 4096 x 4096 rgba", [&] { return QByteArray(LibpngWrites(Gradient({4096, 4096}, QImage::Format_ARGB32), true)); }},
      {"16-bit png 4096 x 4096 rgba", [&] { return QByteArray(Written(Gradient({4096, 4096}, QImage::Format_RGBA64), "PNG")); }},
      {"gif 4096 x 4096", [&] { return QByteArray(Gif({4096, 4096}, {4096, 4096})); }},
      {"bmp 4096 x 4096", [&] { return QByteArray(Written(Gradient({4096, 4096}, QImage::Format_RGB32), "BMP")); }},
      {"xpm 4096 x 4096, 2 colours", [&] { return QByteArray(Written(Gradient({4096, 4096}, QImage::Format_Mono), "XPM")); }},
      {"xbm 4096 x 4096", [&] { return QByteArray(Written(Gradient({4096, 4096}, QImage::Format_Mono), "XBM")); }},
      {"xpm 4096 x 4096, 4096 colours", [&] { return QByteArray(Written(Colours({4096, 4096}), "XPM")); }},
      {"xpm 4096 x 4096, 65536 colours", [&] { return QByteArray(Written(Colours({4096, 4096}, 0xFFFF), "XPM")); }},
      {"arithmetic progressive jpeg 4096 x 4096, noise", [&] { return QByteArray(LibjpegWrites({4096, 4096}, 3, true, 0, true, true)); }},
      {"flat grey jpeg 6000 x 4000 of 22 successive scans", [&] { return SuccessiveJpeg({6000, 4000}, false); }},
      {"the same, arithmetic", [&] { return SuccessiveJpeg({6000, 4000}, true); }},
      {"arithmetic jpeg 4096 x 4096, noise", [&] { return QByteArray(LibjpegWrites({4096, 4096}, 3, false, 0, true, true)); }},
      {"photograph 4000 x 3000, progressive jpeg", [&] { return QByteArray(QtJpeg(Photograph({4000, 3000}), true)); }},
      {"photograph 4096 x 4096, progressive jpeg", [&] { return QByteArray(QtJpeg(Photograph({4096, 4096}), true)); }},
      {"photograph 6000 x 4000, baseline jpeg", [&] { return QByteArray(QtJpeg(Photograph({6000, 4000}), false)); }},
      {"photograph 6000 x 4000, progressive jpeg", [&] { return QByteArray(QtJpeg(Photograph({6000, 4000}), true)); }},
      {"colour progressive jpeg 6000 x 4000, noise", [&] { return QByteArray(LibjpegWrites({6000, 4000}, 3, true, 0, true)); }},
      {"photograph 8000 x 2500, png", [&] { return QByteArray(Written(Photograph({8000, 2500}), "PNG")); }},
      {"interlaced png 6000 x 4000 rgba", [&] { return QByteArray(LibpngWrites(Gradient({6000, 4000}, QImage::Format_ARGB32), true)); }},
      {"16-bit png 6000 x 4000 rgba", [&] { return QByteArray(Written(Gradient({6000, 4000}, QImage::Format_RGBA64), "PNG")); }},
      {"gif 6000 x 4000", [&] { return QByteArray(Gif({6000, 4000}, {6000, 4000})); }},
      {"bmp 6000 x 4000", [&] { return QByteArray(Written(Gradient({6000, 4000}, QImage::Format_RGB32), "BMP")); }},
  };
  for (const auto& c : cases) {
    if (const char* only = std::getenv("PICTURE_BENCH_ONLY"); only && !std::strstr(c.shape, only))
      continue;
    const QByteArray picture = c.make();
    const QByteArray pack = Pack({picture}, QStringLiteral("p.jpg"));
    QString problem;
    const Cost check = Measure([&] { problem = ImagePackProblem(pack); });
    PictureBytes bytes;
    bytes.head = picture.constData();
    bytes.headSize = picture.size();
    const PictureJudgement judgement = DecodePicture(bytes, kPackPictureBounds, {});
    const QString name = QStringLiteral("p%1").arg(&c - cases);
    if (!WriteFile(folder + name, picture))
      return;
    bool shown = false;
    {
      ESTexture t(name, folder);
      const Cost load = Measure([&] { shown = t.Reload(); });
      std::printf("%-48s %6.2f MB  check %-4s %6.3f s wall %6.3f s CPU, work %6.3f G of %6.3f | shown %-3s %6.3f s wall "
                  "%6.3f s CPU, peak +%.0f MB\n",
                  c.shape, static_cast<double>(picture.size()) / kMB, problem.isEmpty() ? "pass" : "no", check.wall,
                  check.cpu, static_cast<double>(judgement.work) / 1e9,
                  static_cast<double>(PictureWorkAllowed(picture.size())) / 1e9, shown ? "yes" : "no", load.wall, load.cpu,
                  static_cast<double>(load.peakKb) / 1024);
      if (!problem.isEmpty())
        std::printf("    (%s)\n", qPrintable(problem));
    }
    std::fflush(stdout);
    QFile::remove(folder + name);
  }
}

void PackOfCutEntries() {
  const QByteArray cut = LibjpegWrites({65317, 233}, 3, false, 0, false).left(686);
  const QByteArray one = Pack({cut}, QStringLiteral("p.jpg"));
  // 1 MB first: a check that takes each entry's time for every entry ends in minutes there.
  for (const qint64 bytes : {kMB, 64 * kMB}) {
    const auto entries = static_cast<size_t>(bytes / one.size());
    const QByteArray pack = Pack(std::vector<QByteArray>(entries, cut), QStringLiteral("p.jpg"));
    QString problem;
    const Cost check = Measure([&] { problem = ImagePackProblem(pack); });
    std::printf("pack of %zu cut entries (%.1f MB): %.2f s wall, %.2f s CPU: %s\n", entries,
                static_cast<double>(pack.size()) / kMB, check.wall, check.cpu,
                problem.isEmpty() ? "passed" : qPrintable(problem));
    std::fflush(stdout);
  }
}

// The main window as the canvas sees it, with the image store.
using BenchCanvasHost = QuietCanvasHost;

// A device, the window as the canvas sees it, and the canvas: what each run of a page needs.
struct BenchCanvas {
  BenchCanvas() { device.SetOwner(&deviceHost); }
  // The page's project loaded whole and ready to run; null when it does not load.
  std::unique_ptr<CDeviceProject> Load(const Json::Value& root) {
    auto project = std::make_unique<CDeviceProject>(&device, &host);
    if (!project->LoadJson(root, 0, false))
      return nullptr;
    project->ResetRuntime();
    return project;
  }
  // The canvas at the size the window gives it, shown.
  CChildView& Shown() {
    view.resize(1030, 774);
    view.show();
    return view;
  }
  FakeDeviceHost deviceHost;
  CSDevice device;
  BenchCanvasHost host;
  CChildView view;
};

// The longest turn of the window's loop: the longest gap between ticks of a 1 ms precise timer.
class TurnMeter {
public:
  TurnMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_mostCpu = 0;
    m_lastCpu = ThreadCpuMs();
    m_timer.start(1);
  }
  double LongestMs() {
    Tick();
    m_timer.stop();
    return static_cast<double>(m_longest) / 1e6;
  }
  // The window's thread's CPU in the longest turn: the rest of it the thread waited for a core.
  double LongestCpuMs() const { return m_longestCpu; }
  // The most CPU the window's thread took in one turn, whatever the turn's length (the longest
  // turn is often the one the host held).
  double MostCpuMs() const { return m_mostCpu; }
  // The bench's own work within a turn (a count of the heap: 10 ms on a page's heap), left out
  // of the turn it runs in.
  double Unmetered(const std::function<double()>& work) {
    const qint64 at = m_clock.nsecsElapsed();
    const double cpu = ThreadCpuMs();
    const double out = work();
    m_last += m_clock.nsecsElapsed() - at;
    m_lastCpu += ThreadCpuMs() - cpu;
    return out;
  }

private:
  static double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  void Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const double cpu = ThreadCpuMs();
    if (now - m_last > m_longest) {
      m_longest = now - m_last;
      m_longestCpu = cpu - m_lastCpu;
    }
    m_mostCpu = std::max(m_mostCpu, cpu - m_lastCpu);
    m_last = now;
    m_lastCpu = cpu;
  }
  QElapsedTimer m_clock;
  QTimer m_timer;
  qint64 m_last = 0, m_longest = 0;
  double m_lastCpu = 0, m_longestCpu = 0, m_mostCpu = 0;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The decodes the store began, where it counts them.
template <class Cache>
long long DecodesBegun(const Cache& cache) {
  if constexpr (requires { cache.DecodesBegun(); })
    return static_cast<long long>(cache.DecodesBegun());
  else
    return -1;
}

// No decode of the store is still to come: the pictures asked for are in (the window decodes
// them beside itself), or were decoded in the show's own turn (as it did before).
bool PicturesIn(ESTextureCache& cache) {
#if __has_include("project/picturedecodes.h")
  return !cache.DecodesPending();
#else
  (void)cache;
  return true;
#endif
}

// No object of the scene still waits for its turn to be shown (a page of many elements is
// shown over turns where the program does so).
template <class Scene>
bool ShowsIn(const Scene& scene) {
  if constexpr (requires { scene.ShowsPending(); })
    return scene.ShowsPending() == 0;
  else
    return true;
}

// Notes each paint of the widget it watches.
class PaintSeen : public QObject {
public:
  explicit PaintSeen(std::function<void()> seen) : m_seen(std::move(seen)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      m_seen();
    return false;
  }

private:
  std::function<void()> m_seen;
};

struct PageShow {
  double longestMs = 0, longestCpuMs = 0, mostCpuMs = 0, shownMs = 0, cpuMs = 0;
  double processCpuMs = 0;  // every thread's, the workers' with the window's
  double showCallMs = 0, showCallCpuMs = 0;  // the show's own call (ShowPage), wall and CPU
  int pictures = 0, built = 0;
};

// Shows `page` of `project` on a shown canvas in a turn of the loop, and turns the loop until
// its pictures are in and painted (a further 50 ms).
// The canvas keeps the page it showed before (a panel chosen after another) unless `fresh`.
PageShow ShowOnCanvas(CChildView& view, std::unique_ptr<CDeviceProject> project, BenchCanvasHost& host,
                      const QString& page, bool fresh) {
  view.SetMainFrame(&host);
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));
  QApplication::processEvents();
  PageShow out;
  TurnMeter meter;
  QElapsedTimer clock;
  bool started = false, paintedIn = false, over = false;
  // The pictures show when the canvas has painted after they came.
  PaintSeen seen([&] { paintedIn = paintedIn || (started && ShowsIn(shown->Scene()) && PicturesIn(host.cache)); });
  view.viewport()->installEventFilter(&seen);
  const double cpu = ThreadCpuMs(), processCpu = CpuSeconds() * 1e3;
  meter.Start();
  QTimer::singleShot(0, [&] {
    clock.start();
    started = true;
    const double callCpu = ThreadCpuMs();
    shown->ShowPage(page, QString(), QString());
    out.showCallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    out.showCallCpuMs = ThreadCpuMs() - callCpu;
    // A paint of the page is asked for as it shows, as the panel's own steps ask.
    view.viewport()->update();
  });
  // Pictures that come wholly under opaque pictures change nothing and ask for no paint: the
  // page is whole once they are in and nothing is left to draw.
  QTimer settled;
  QObject::connect(&settled, &QTimer::timeout, [&] {
    paintedIn = paintedIn || (started && ShowsIn(shown->Scene()) && PicturesIn(host.cache) && !view.PicturesPending() &&
                              view.ShowsThePanelsPage() && shown->Scene().GetDamage().IsEmpty());
  });
  settled.start(2);
  while (!over) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (paintedIn && out.shownMs == 0) {
      out.shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      QTimer::singleShot(50, [&] { over = true; });
    }
  }
  view.viewport()->removeEventFilter(&seen);
  (void)fresh;
  out.longestMs = meter.LongestMs();
  out.longestCpuMs = meter.LongestCpuMs();
  out.mostCpuMs = meter.MostCpuMs();
  out.cpuMs = ThreadCpuMs() - cpu;
  out.processCpuMs = CpuSeconds() * 1e3 - processCpu;
  for (const ESObject* o : shown->Scene().DepthOrder())
    if (o->GetKind() == ESObject::kImage && o->GetTexture()) {
      ++out.pictures;
      out.built += o->IsBuilt() ? 1 : 0;
    }
  if (fresh)
    view.SetProject(nullptr);
  return out;
}

double EmptyStepMs() {
  TurnMeter meter;
  meter.Start();
  bool over = false;
  QTimer::singleShot(2000, [&] { over = true; });
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return meter.LongestMs();
}

Json::Value ReadProject(const QString& path) {
  Json::Value root;
  if (!ParseJson(ReadFile(path).toStdString(), root))
    return Json::Value();
  return root;
}

// The small panel's first page holding `count` image elements of 96 x 72 in rows of ten, each
// showing its own copy of `picture` in the program folder's res/.
bool PageOfPictures(const QString& folder, const QByteArray& picture, const QString& file, const QString& element,
                    int count, Json::Value& root) {
  QDir().mkpath(folder + "res");
  qputenv("QXMS_HOME", folder.toLocal8Bit());
  qxms::ResetFolders();
  root = ReadProject(QStringLiteral(QXMS_FIXTURES "/common/fixtures/panel_small/panel_small.qcp"));
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    const QString name = file + QString::number(i) + QStringLiteral(".jpg");
    if (!WriteFile(folder + "res/" + name, picture))
      return false;
    Json::Value e;
    e["body"]["value"] = name.toStdString();
    e["depth"] = 2;
    e["expand"] = 0;
    e["fixtype"] = 0;
    e["lock"] = 0;
    e["pos"] = 0;
    e["visible"] = 1.0;
    e["name"] = (element + QString::number(i)).toStdString();
    e["type"] = "image";
    e["x"] = 10 + (i % 10) * 100;
    e["y"] = 10 + (i / 10) * 75;
    e["width"] = 96;
    e["height"] = 72;
    elements.append(e);
  }
  page["elements"] = elements;
  page["pages"] = Json::Value(Json::arrayValue);
  return true;
}

void HeavyPage(int runs, const QString& folder) {
  const int kPictures = 100;
  const QByteArray jpeg = EmptyScansJpeg(1632, 100, true);
  {
    const QString problem = ImagePackProblem(Pack({jpeg}, QStringLiteral("p.jpg")));
    std::printf("heavy picture: %lld bytes, the check: %s\n", static_cast<long long>(jpeg.size()),
                problem.isEmpty() ? "passes" : qPrintable(problem));
  }
  Json::Value root;
  if (!PageOfPictures(folder, jpeg, QStringLiteral("heavy"), QStringLiteral("Picture"), kPictures, root))
    return;
  std::vector<double> longest, empty, shownMs, cpu;
  int built = 0;
  for (int r = 0; r < runs; ++r) {
    empty.push_back(EmptyStepMs());
    BenchCanvas canvas;
    BenchCanvasHost& host = canvas.host;
    auto project = canvas.Load(root);
    if (!project) {
      std::printf("the page did not load\n");
      return;
    }
    CChildView& view = canvas.Shown();
    QApplication::processEvents();
    const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), true);
    longest.push_back(s.longestMs);
    shownMs.push_back(s.shownMs);
    cpu.push_back(s.cpuMs);
    built = s.built;
    std::printf("run %d: longest turn %.1f ms (its CPU %.1f ms; empty step %.1f ms), pictures in after %.0f ms, "
                "window's CPU %.0f ms, %d of %d shown\n",
                r + 1, s.longestMs, s.longestCpuMs, empty.back(), s.shownMs, s.cpuMs, s.built, s.pictures);
    std::fflush(stdout);
  }
  const Summary l = Summarise(longest), e = Summarise(empty), t = Summarise(shownMs), c = Summarise(cpu);
  std::printf("page of %d heavy pictures: longest turn %.1f / %.1f / %.1f ms, empty step %.1f / %.1f / %.1f ms; "
              "pictures in after %.0f / %.0f / %.0f ms; window's CPU %.0f / %.0f / %.0f ms; %d shown\n",
              kPictures, l.min, l.median, l.max, e.min, e.median, e.max, t.min, t.median, t.max, c.min, c.median, c.max,
              built);
}

// A photograph's likeness at about 1.4 MB as a baseline JPEG of 6000 x 4000.
QByteArray OrdinaryPhotograph() {
  const QImage image = Photograph({6000, 4000});
  QByteArray jpeg;
  for (int quality = 60; quality >= 10; quality -= 10) {
    jpeg.clear();
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    if (jpeg.size() <= 3 * kMB / 2)
      break;
  }
  return jpeg;
}

void PageOfPhotographs(const QString& folder) {
  bool given = false;
  const int asked = qEnvironmentVariableIntValue("PICTURE_BENCH_PHOTOS", &given);
  const int kPictures = given ? std::clamp(asked, 1, 100) : 100;
  const int runs = std::max(1, qEnvironmentVariableIntValue("PICTURE_BENCH_PHOTO_RUNS"));
  const QByteArray jpeg = OrdinaryPhotograph();
  std::printf("photograph: 6000 x 4000 baseline JPEG of %.2f MB\n", static_cast<double>(jpeg.size()) / kMB);
  Json::Value root;
  if (!PageOfPictures(folder, jpeg, QStringLiteral("photo"), QStringLiteral("Photo"), kPictures, root))
    return;
  for (int r = 0; r < runs; ++r) {
    BenchCanvas canvas;
    BenchCanvasHost& host = canvas.host;
    QStringList lines;
    host.cache.SetLog([&lines](const QString& line) { lines << line; });
    auto project = canvas.Load(root);
    if (!project) {
      std::printf("the page did not load\n");
      return;
    }
    CChildView& view = canvas.Shown();
    QApplication::processEvents();
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), false);
    const long peak = StatusKb("VmHWM:");
    std::printf("run %d: shown after %.0f ms, peak RSS %.0f MB (%.0f MB before the show), longest turn %.1f ms (its CPU "
                "%.1f ms), %d of %d shown, %d lines\n",
                r + 1, s.shownMs, peak / 1024.0, before / 1024.0, s.longestMs, s.longestCpuMs, s.built, s.pictures,
                static_cast<int>(lines.size()));
    for (const QString& line : lines.mid(0, 3))
      std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
    view.SetProject(nullptr);
  }
}

// The small panel's first page holding `count` image elements of 8 x 8 in rows of 125 over the
// page (the 94th row starts again at the top), showing `names` distinct names in turn, each a
// copy of `picture` in the program folder's res/. With `stack`, they lie `stack` a spot on one
// place, the spots 40 apart in rows of 25.
bool PageOfNames(const QString& folder, const QByteArray& picture, int count, int names, Json::Value& root,
                 int stack = 0, QSize element = QSize(8, 8)) {
  QDir(folder + "res").removeRecursively();
  QDir().mkpath(folder + "res");
  qputenv("QXMS_HOME", folder.toLocal8Bit());
  qxms::ResetFolders();
  root = ReadProject(QStringLiteral(QXMS_FIXTURES "/common/fixtures/panel_small/panel_small.qcp"));
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < names; ++i)
    if (!WriteFile(folder + "res/" + QStringLiteral("n%1.png").arg(i), picture))
      return false;
  for (int i = 0; i < count; ++i) {
    Json::Value e;
    e["body"]["value"] = QStringLiteral("n%1.png").arg(i % names).toStdString();
    e["depth"] = 2;
    e["expand"] = 0;
    e["fixtype"] = 0;
    e["lock"] = 0;
    e["pos"] = 0;
    e["visible"] = 1.0;
    e["name"] = QStringLiteral("Name%1").arg(i).toStdString();
    e["type"] = "image";
    const int spot = stack > 0 ? i / stack : 0;
    e["x"] = stack > 0 ? 10 + (spot % 25) * 40 : 10 + (i % 125) * 8;
    e["y"] = stack > 0 ? 10 + (spot / 25 % 18) * 40 : 10 + (i / 125 % 93) * 8;
    e["width"] = element.width();
    e["height"] = element.height();
    elements.append(e);
  }
  page["elements"] = elements;
  page["pages"] = Json::Value(Json::arrayValue);
  return true;
}

struct PageLoad {
  bool loaded = false;
  double wallMs = 0, cpuMs = 0, longestMs = 0, longestCpuMs = 0;
  int steps = 0;
};

// The project's JSON loaded into its pages and render objects on posted steps of the window's
// loop, as a panel shown soon loads: in pieces of a turn's share where the load goes in pieces
// (one step before), the loop turning between them; the longest turn meanwhile.
PageLoad LoadOnTurns(CDeviceProject& project, const Json::Value& root) {
  PageLoad out;
  TurnMeter meter;
  QElapsedTimer clock;
  bool over = false;
#if __has_include("project/projectload.h")
  CProjectLoad load(project, root, false);
  std::function<void()> step = [&] {
    ++out.steps;
    if (!out.loaded) {
      out.loaded = load.Begin();
      if (!out.loaded) {
        over = true;
        return;
      }
    }
    if (load.ContinueInTurn(8))  // as the main window's step
      QMetaObject::invokeMethod(qApp, step, Qt::QueuedConnection);
    else
      over = true;
  };
#else
  std::function<void()> step = [&] {
    ++out.steps;
    out.loaded = project.LoadJson(root, 0, false);
    over = true;
  };
#endif
  const double cpu = ThreadCpuMs();
  meter.Start();
  clock.start();
  QMetaObject::invokeMethod(qApp, step, Qt::QueuedConnection);
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  out.wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  out.cpuMs = ThreadCpuMs() - cpu;
  out.longestMs = meter.LongestMs();
  out.longestCpuMs = meter.LongestCpuMs();
  return out;
}

// The counts an environment variable asks for (comma-separated), else `fallback`.
std::vector<int> CountsAsked(const char* variable, std::vector<int> fallback) {
  const QByteArray asked = qgetenv(variable);
  if (asked.isEmpty())
    return fallback;
  std::vector<int> counts;
  for (const QByteArray& n : asked.split(','))
    if (n.toInt() > 0)
      counts.push_back(n.toInt());
  return counts;
}

void PagesOfNames(int runs, const QString& folder) {
  const std::vector<int> counts = CountsAsked("PICTURE_BENCH_NAMES", {5000, 20000});
  const QByteArray png = Png(QSize(8, 8));
  std::printf("an empty step of 2 s: longest turn %.1f ms\n", EmptyStepMs());
  for (const int count : counts) {
    for (const bool shared : {false, true}) {
      Json::Value root;
      if (!PageOfNames(folder, png, count, shared ? 1 : count, root))
        return;
      std::vector<double> load, loadCpu, loadTurn, loadTurnCpu, longest, longestCpu, shownMs, showCall, showCallCpu;
      for (int r = 0; r < runs; ++r) {
        BenchCanvas canvas;
        BenchCanvasHost& host = canvas.host;
        CChildView& view = canvas.Shown();
        QApplication::processEvents();
        auto project = std::make_unique<CDeviceProject>(&canvas.device, &host);
        const PageLoad loaded = LoadOnTurns(*project, root);
        load.push_back(loaded.wallMs);
        loadCpu.push_back(loaded.cpuMs);
        loadTurn.push_back(loaded.longestMs);
        loadTurnCpu.push_back(loaded.longestCpuMs);
        if (!loaded.loaded) {
          std::printf("the page did not load\n");
          return;
        }
        project->ResetRuntime();
        const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), true);
        longest.push_back(s.longestMs);
        longestCpu.push_back(s.longestCpuMs);
        shownMs.push_back(s.shownMs);
        showCall.push_back(s.showCallMs);
        showCallCpu.push_back(s.showCallCpuMs);
        std::printf("  %d elements, %d names, run %d: load %.1f ms (CPU %.1f) in %d steps, its longest turn %.1f ms "
                    "(CPU %.1f), the show's call %.1f ms (CPU %.1f), longest turn %.1f ms (its CPU %.1f), pictures in "
                    "after %.0f ms, %d of %d shown\n",
                    count, shared ? 1 : count, r + 1, load.back(), loadCpu.back(), loaded.steps, loadTurn.back(),
                    loadTurnCpu.back(), s.showCallMs, s.showCallCpuMs, s.longestMs, s.longestCpuMs, s.shownMs, s.built, s.pictures);
        std::fflush(stdout);
      }
      const Summary l = Summarise(load), lc = Summarise(loadCpu), lt = Summarise(loadTurn),
                    ltc = Summarise(loadTurnCpu), t = Summarise(longest), tc = Summarise(longestCpu),
                    in = Summarise(shownMs), sc = Summarise(showCall), scc = Summarise(showCallCpu);
      std::printf("page of %d elements, %d names: load %.1f / %.1f / %.1f ms (CPU %.1f / %.1f / %.1f), its longest turn "
                  "%.1f / %.1f / %.1f ms (CPU %.1f / %.1f / %.1f), the show's call %.1f / %.1f / %.1f ms (CPU %.1f / %.1f / "
                  "%.1f), longest turn %.1f / %.1f / %.1f ms (its CPU %.1f / %.1f / %.1f), pictures in after %.0f / %.0f "
                  "/ %.0f ms\n",
                  count, shared ? 1 : count, l.min, l.median, l.max, lc.min, lc.median, lc.max, lt.min, lt.median,
                  lt.max, ltc.min, ltc.median, ltc.max, sc.min, sc.median, sc.max, scc.min, scc.median, scc.max, t.min, t.median, t.max, tc.min,
                  tc.median, tc.max, in.min, in.median, in.max);
      std::fflush(stdout);
    }
  }
}

// The bytes the allocator has handed out and not had back (resident memory keeps what was
// freed, and so hides what a step takes).
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// Turns the loop until `done` holds (or `limitMs` passed); false when it did not.
bool TurnUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  bool over = false;
  QTimer poll;
  poll.setTimerType(Qt::PreciseTimer);
  QObject::connect(&poll, &QTimer::timeout, [&] { over = over || done() || clock.elapsed() > limitMs; });
  poll.start(2);
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// The longest turn (and its CPU) while the loop turns for `ms`.
std::pair<double, double> TurnsFor(int ms) {
  TurnMeter meter;
  meter.Start();
  bool over = false;
  QTimer::singleShot(ms, [&] { over = true; });
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double longest = meter.LongestMs();
  return {longest, meter.LongestCpuMs()};
}

struct RightAfter {
  double snapshotTurn = 0, snapshotTurnCpu = 0, snapshotMs = -1;
  double clickTurn = 0, clickTurnCpu = 0, closeTurn = 0, closeTurnCpu = 0;
};

// `project`'s page shown on the canvas and, in the turns right after the show's call, a
// snapshot asked (until it is written), a click on the middle of the canvas and the page closed.
RightAfter SnapshotClickClose(CChildView& view, std::unique_ptr<CDeviceProject> project, BenchCanvasHost& host,
                              const QString& folder) {
  RightAfter out;
  view.SetMainFrame(&host);
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));
  QApplication::processEvents();
  g_strProjectFolder = folder;
  g_strProjectName = QStringLiteral("bench.qcp");
  const QString snapshot = folder + QStringLiteral("bench_00.png");
  QFile::remove(snapshot);
  bool asked = false;
  QElapsedTimer clock;
  TurnMeter meter;
  QTimer::singleShot(0, [&] {
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    view.viewport()->update();
    QTimer::singleShot(0, [&] {
      meter.Start();
      clock.start();
      view.RequestSnapshot();
      asked = true;
    });
  });
  TurnUntil([&] { return asked && QFileInfo::exists(snapshot); }, 120000);
  out.snapshotTurn = meter.LongestMs();
  out.snapshotTurnCpu = meter.LongestCpuMs();
  if (QFileInfo::exists(snapshot))
    out.snapshotMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const QPointF middle(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
  const QPointF global = view.viewport()->mapToGlobal(middle);
  QCoreApplication::postEvent(view.viewport(), new QMouseEvent(QEvent::MouseButtonPress, middle, global, Qt::LeftButton,
                                                               Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(view.viewport(), new QMouseEvent(QEvent::MouseButtonRelease, middle, global,
                                                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  std::tie(out.clickTurn, out.clickTurnCpu) = TurnsFor(300);
  // The panel closed as a user closes it, another shown in its place (here an empty one): the
  // turns that take it apart included.
  CSDevice* device = shown->GetControllingDevice();
  QTimer::singleShot(0, [&] { view.SetProject(std::make_unique<CDeviceProject>(device, &host)); });
  std::tie(out.closeTurn, out.closeTurnCpu) = TurnsFor(1500);
  QTimer::singleShot(0, [&] { view.SetProject(nullptr); });
  TurnsFor(50);
  QFile::remove(snapshot);
  return out;
}

// What is asked of a page of `project` right after its show: a click, the panel closed; or,
// once it is whole, a snapshot and the panel closed two turns later (the snapshot then dropped).
enum class RightAfterShow { Click, Close, CloseDuringSnapshot };

// The longest turn (and its CPU) from the ask on, for `ms`.
std::pair<double, double> AskedRightAfterShow(CChildView& view, std::unique_ptr<CDeviceProject> project,
                                              BenchCanvasHost& host, const QString& folder, RightAfterShow what) {
  view.SetMainFrame(&host);
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));
  QApplication::processEvents();
  g_strProjectFolder = folder;
  g_strProjectName = QStringLiteral("bench.qcp");
  CSDevice* device = shown->GetControllingDevice();
  TurnMeter meter;
  bool asked = false;
  const auto close = [&] { view.SetProject(std::make_unique<CDeviceProject>(device, &host)); };
  const auto click = [&] {
    const QPointF middle(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    const QPointF global = view.viewport()->mapToGlobal(middle);
    QCoreApplication::postEvent(view.viewport(), new QMouseEvent(QEvent::MouseButtonPress, middle, global,
                                                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(view.viewport(), new QMouseEvent(QEvent::MouseButtonRelease, middle, global,
                                                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  };
  QTimer::singleShot(0, [&] {
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    view.viewport()->update();
    if (what == RightAfterShow::CloseDuringSnapshot)
      return;
    QTimer::singleShot(0, [&] {
      meter.Start();
      asked = true;
      if (what == RightAfterShow::Click)
        click();
      else
        close();
    });
  });
  if (what == RightAfterShow::CloseDuringSnapshot) {
    const int whole = view.WholePagePaints();
    TurnUntil([&] { return view.WholePagePaints() > whole && ShowsIn(shown->Scene()); }, 60000);
    view.RequestSnapshot();
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        meter.Start();
        asked = true;
        close();
      });
    });
  }
  TurnUntil([&] { return asked; }, 60000);
  bool over = false;
  QTimer::singleShot(1500, [&] { over = true; });
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double longest = meter.LongestMs();
  const std::pair<double, double> out{longest, meter.LongestCpuMs()};
  QTimer::singleShot(0, [&] { view.SetProject(nullptr); });
  TurnsFor(50);
  return out;
}

// The bytes the snapshot's page keeps beside every object moved while it is drawn, against the
// same moves alone: each render object of the shown page moved 30 pixels (the last drawn first),
// the heap in use after the moves (the snapshot keeps what it keeps of them until its draw reaches
// them) less before, and the peak resident memory from the ask until the snapshot is written.
struct MovedSnapshot {
  double movesBytes = 0, withSnapshotBytes = 0, peakMb = 0, peakAloneMb = 0, longestCpu = 0, longestAloneCpu = 0;
  // The moves' own call (the window thread's CPU), apart from the heap's count in its turn.
  double callCpu = 0, callAloneCpu = 0;
  bool same = false;
};

MovedSnapshot SnapshotOfEveryObjectMoved(CChildView& view, CDeviceProject& shown, const QString& folder) {
  MovedSnapshot out;
  g_strProjectFolder = folder;
  g_strProjectName = QStringLiteral("bench.qcp");
  const std::vector<ESObject*> order = shown.Scene().DepthOrder();
  const auto moveAll = [&](int dx) {
    for (auto o = order.rbegin(); o != order.rend(); ++o) {
      const PanelRect r = (*o)->GetVisibleRect();
      (*o)->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
    }
  };
  const auto settle = [] { TurnsFor(200); };
  malloc_trim(0);
  ResetPeak();
  double before = HeapInUse();
  TurnMeter alone;
  alone.Start();
  double cpu = ThreadCpuMs();
  moveAll(30);
  out.callAloneCpu = ThreadCpuMs() - cpu;
  out.movesBytes = alone.Unmetered(HeapInUse) - before;
  settle();
  out.longestAloneCpu = alone.LongestCpuMs();
  out.peakAloneMb = StatusKb("VmHWM:") / 1024.0;
  moveAll(-30);
  settle();
  malloc_trim(0);
  ResetPeak();
  const QString file = folder + QStringLiteral("bench_00.png");
  QFile::remove(file);
  TurnMeter meter;
  meter.Start();
  view.RequestSnapshot();
  for (int turn = 0; turn < 3; ++turn) {
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    TurnUntil([&] { return turned; }, 1000);
  }
  before = meter.Unmetered(HeapInUse);
  cpu = ThreadCpuMs();
  moveAll(30);
  out.callCpu = ThreadCpuMs() - cpu;
  out.withSnapshotBytes = meter.Unmetered(HeapInUse) - before;
  TurnUntil([&] { return QFileInfo::exists(file) && !view.SnapshotRequested(); }, 120000);
  out.longestCpu = meter.LongestCpuMs();
  out.peakMb = StatusKb("VmHWM:") / 1024.0;
  moveAll(-30);
  settle();
  QFile::remove(file);
  return out;
}

void PagesPainted(int runs, const QString& folder) {
  const std::vector<int> counts = CountsAsked("PICTURE_BENCH_PAINT", {500, 5000, 20000, 100000});
  if (const int asked = qEnvironmentVariableIntValue("PICTURE_BENCH_PAINT_RUNS"); asked > 0)
    runs = asked;
  // PICTURE_BENCH_SIZE=WxH: pictures of that size in elements of that size (8 x 8 by default);
  // 72x54 at 100,000 names is 1.5 GB decoded, past the image store's bound.
  QSize size(8, 8);
  if (const QList<QByteArray> wh = qgetenv("PICTURE_BENCH_SIZE").split('x'); wh.size() == 2 && wh[0].toInt() > 0 &&
                                                                              wh[1].toInt() > 0)
    size = QSize(wh[0].toInt(), wh[1].toInt());
  // PICTURE_BENCH_SNAPSHOT_MOVES=1: once whole, a snapshot with every object moved while it is
  // drawn, against the same moves alone.
  const bool snapshotMoves = qEnvironmentVariableIntValue("PICTURE_BENCH_SNAPSHOT_MOVES") != 0;
  // PICTURE_BENCH_ZOOM: the zoom of the rescale step (50 % by default).
  const int zoomTo = qEnvironmentVariableIntValue("PICTURE_BENCH_ZOOM") > 0 ? qEnvironmentVariableIntValue("PICTURE_BENCH_ZOOM") : 50;
  const QByteArray png = Png(size);
  // PICTURE_BENCH_STACK: the pictures that many a spot, on one place each.
  const int stack = qEnvironmentVariableIntValue("PICTURE_BENCH_STACK");
  // PICTURE_BENCH_RIGHT_AFTER=1: a click, a close right after the show, and a close during a
  // snapshot, each on a page loaded again.
  const bool rightAfter = qEnvironmentVariableIntValue("PICTURE_BENCH_RIGHT_AFTER") != 0;
  std::printf("an empty step of 2 s: longest turn %.1f ms%s\n", EmptyStepMs(),
              stack > 0 ? QStringLiteral(" (pictures stacked %1 a spot)").arg(stack).toLatin1().constData() : "");
  for (const int count : counts) {
    Json::Value root;
    if (!PageOfNames(folder, png, count, count, root, stack, size))
      return;
    std::vector<double> peaks, peaksBefore;
    std::vector<double> longest, longestCpu, whole, snapTurn, snapTurnCpu, snapMs, clickTurn, clickTurnCpu, closeTurn,
        closeTurnCpu, resizeTurns, resizeCpus, zoomTurns, zoomCpus;
    std::vector<double> afterClick, afterClickCpu, afterClose, afterCloseCpu, snapClose, snapCloseCpu;
    for (int r = 0; r < runs; ++r) {
      BenchCanvas canvas;
      BenchCanvasHost& host = canvas.host;
      CChildView& view = canvas.Shown();
      QApplication::processEvents();
      const double emptyBytes = HeapInUse();
      auto project = std::make_unique<CDeviceProject>(&canvas.device, &host);
      if (!LoadOnTurns(*project, root).loaded) {
        std::printf("the page did not load\n");
        return;
      }
      project->ResetRuntime();
      const double loadedBytes = HeapInUse();
      int paints = 0;
      PaintSeen seen([&] { ++paints; });
      view.viewport()->installEventFilter(&seen);
      const int wholeBefore = view.WholePagePaints();
      CDeviceProject* page = project.get();
      peaksBefore.push_back(StatusKb("VmRSS:") / 1024.0);
      ResetPeak();
      const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), false);
      peaks.push_back(StatusKb("VmHWM:") / 1024.0);
      view.viewport()->removeEventFilter(&seen);
      std::printf("  %d names of %d x %d: peak RSS %.0f MB from the show until whole (%.0f MB before), %d of %d "
                  "pictures shown, the store keeping %.0f MB\n",
                  count, size.width(), size.height(), peaks.back(), peaksBefore.back(), s.built, s.pictures,
                  static_cast<double>(host.cache.KeptBytes()) / 1048576.0);
      if (stack == 0) {
        // The page's spots (125 x 93) each hold the element of the first layer on top of those
        // after it, in the same place: the first layer is what the screen shows.
        constexpr int kSpots = 125 * 93;
        int onScreen = 0, drawn = 0;
        for (const ESObject* o : page->Scene().DepthOrder())
          if (o->GetElement() && o->GetElement()->GetName().mid(4).toInt() < kSpots) {
            ++onScreen;
            drawn += o->IsBuilt() && o->GetTexture() && o->GetTexture()->HasImage() ? 1 : 0;
          }
        std::printf("  the pictures on screen (each spot's topmost): %d of %d drawn; %lld decodes begun; CPU from the "
                    "show until whole: the window's %.0f ms, every thread's %.0f ms\n",
                    drawn, onScreen, DecodesBegun(host.cache), s.cpuMs, s.processCpuMs);
      }
      if (snapshotMoves) {
        const MovedSnapshot m = SnapshotOfEveryObjectMoved(view, *page, folder);
        std::printf("  every object moved: the moves alone %.1f MB of heap (peak RSS %.0f MB, the longest turn's CPU "
                    "%.1f ms, the moves' call %.1f), with a snapshot drawn %.1f MB (peak RSS %.0f MB, %.2fx), the "
                    "longest turn's CPU %.1f ms, the moves' call %.1f\n",
                    m.movesBytes / 1048576.0, m.peakAloneMb, m.longestAloneCpu, m.callAloneCpu,
                    m.withSnapshotBytes / 1048576.0, m.peakMb, m.peakAloneMb > 0 ? m.peakMb / m.peakAloneMb : 0.0,
                    m.longestCpu, m.callCpu);
      }
      // What an element costs: the load's (its element and render object) and, shown whole with
      // its picture decoded, the show's (its picture in the store, its place in the drawing).
      const double wholeBytes = HeapInUse();
      std::printf("  memory in use: %.0f bytes an element loaded, %.0f more shown whole (%d elements)\n",
                  (loadedBytes - emptyBytes) / count, (wholeBytes - loadedBytes) / count, page->Scene().ObjectCount());
      // The whole page at another scale: the window made smaller (the page fitted to it), then a
      // zoom to 50 %; the longest turn (its CPU) until the page at the new scale is shown whole.
      const auto rescaled = [&](const std::function<void()>& change) {
        TurnMeter meter;
        meter.Start();
        const int before = view.WholePagePaints();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, change);
        const bool wholeAgain = TurnUntil([&] { return view.WholePagePaints() > before; }, 10000);
        const double longestMs = meter.LongestMs();
        std::printf("    rescaled: whole %s %.0f ms, longest turn %.1f ms (CPU %.1f)\n", wholeAgain ? "after" : "not after",
                    static_cast<double>(clock.nsecsElapsed()) / 1e6, longestMs, meter.LongestCpuMs());
        return std::pair<double, double>{longestMs, meter.LongestCpuMs()};
      };
      const auto [resizeTurn, resizeCpu] = rescaled([&] { view.resize(830, 624); });
      const auto [zoomTurn, zoomCpu] = rescaled([&] {
        view.SetFitToWindow(0);
        view.SetZoom(zoomTo);
      });
      resizeTurns.push_back(resizeTurn);
      resizeCpus.push_back(resizeCpu);
      zoomTurns.push_back(zoomTurn);
      zoomCpus.push_back(zoomCpu);
      view.resize(1030, 774);  // as before, for what follows
      view.SetFitToWindow(1);
      view.SetProject(nullptr);
      longest.push_back(s.longestMs);
      longestCpu.push_back(s.longestCpuMs);
      whole.push_back(s.shownMs);
      const int wholePaints = view.WholePagePaints() - wholeBefore;
      // The same page again, for what is asked right after its show.
      auto again = std::make_unique<CDeviceProject>(&canvas.device, &host);
      if (!LoadOnTurns(*again, root).loaded)
        return;
      again->ResetRuntime();
      const RightAfter a = SnapshotClickClose(view, std::move(again), host, folder);
      snapTurn.push_back(a.snapshotTurn);
      snapTurnCpu.push_back(a.snapshotTurnCpu);
      snapMs.push_back(a.snapshotMs);
      clickTurn.push_back(a.clickTurn);
      clickTurnCpu.push_back(a.clickTurnCpu);
      closeTurn.push_back(a.closeTurn);
      closeTurnCpu.push_back(a.closeTurnCpu);
      if (rightAfter) {
        for (const RightAfterShow what : {RightAfterShow::Click, RightAfterShow::Close, RightAfterShow::CloseDuringSnapshot}) {
          auto page = std::make_unique<CDeviceProject>(&canvas.device, &host);
          if (!LoadOnTurns(*page, root).loaded)
            return;
          page->ResetRuntime();
          const auto [turn, cpu] = AskedRightAfterShow(view, std::move(page), host, folder, what);
          std::vector<double>& turns = what == RightAfterShow::Click ? afterClick
                                       : what == RightAfterShow::Close ? afterClose
                                                                       : snapClose;
          std::vector<double>& cpus = what == RightAfterShow::Click ? afterClickCpu
                                      : what == RightAfterShow::Close ? afterCloseCpu
                                                                      : snapCloseCpu;
          turns.push_back(turn);
          cpus.push_back(cpu);
        }
        std::printf("  right after the show: click's longest turn %.1f ms (CPU %.1f), close's %.1f (CPU %.1f); a close "
                    "during a snapshot %.1f (CPU %.1f)\n",
                    afterClick.back(), afterClickCpu.back(), afterClose.back(), afterCloseCpu.back(), snapClose.back(),
                    snapCloseCpu.back());
      }
      std::printf("  %d names, run %d: longest turn %.1f ms (CPU %.1f), whole after %.0f ms (%d of %d shown), %d paints "
                  "(%d whole); right after the show: snapshot's longest turn %.1f ms (CPU %.1f), written after %.0f ms; "
                  "click's %.1f ms (CPU %.1f); close's %.1f ms (CPU %.1f)\n",
                  count, r + 1, s.longestMs, s.longestCpuMs, s.shownMs, s.built, s.pictures, paints, wholePaints,
                  a.snapshotTurn, a.snapshotTurnCpu, a.snapshotMs, a.clickTurn, a.clickTurnCpu, a.closeTurn,
                  a.closeTurnCpu);
      std::printf("  %d names, run %d: the most CPU the window's thread took in one turn from the show until whole "
                  "%.1f ms\n",
                  count, r + 1, s.mostCpuMs);
      std::fflush(stdout);
    }
    const auto row = [](const char* what, const std::vector<double>& v, const std::vector<double>& cpu) {
      const Summary t = Summarise(v), c = Summarise(cpu);
      std::printf(" %s %.1f / %.1f / %.1f ms (CPU %.1f / %.1f / %.1f);", what, t.min, t.median, t.max, c.min, c.median,
                  c.max);
    };
    const Summary w = Summarise(whole), sn = Summarise(snapMs), pk = Summarise(peaks);
    std::printf("page of %d names of %d x %d: peak RSS %.0f / %.0f / %.0f MB;", count, size.width(), size.height(),
                pk.min, pk.median, pk.max);
    row("longest turn until whole", longest, longestCpu);
    std::printf(" whole after %.0f / %.0f / %.0f ms;", w.min, w.median, w.max);
    row("snapshot's longest turn", snapTurn, snapTurnCpu);
    std::printf(" written after %.0f / %.0f / %.0f ms;", sn.min, sn.median, sn.max);
    row("click's", clickTurn, clickTurnCpu);
    row("close's", closeTurn, closeTurnCpu);
    row("a resize's longest turn", resizeTurns, resizeCpus);
    row("a zoom's", zoomTurns, zoomCpus);
    if (rightAfter) {
      row("right after the show: a click's longest turn", afterClick, afterClickCpu);
      row("a close's", afterClose, afterCloseCpu);
      row("a close during a snapshot", snapClose, snapCloseCpu);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

// One group of `count` image elements of one name (the page of part 8, its elements in a group
// over the page): the load on posted steps as in part 8, its wall and CPU time, its steps and its
// longest turn, beside an empty step's longest turn. PICTURE_BENCH_GROUP gives other counts.
void GroupOfChildren(int runs, const QString& folder) {
  const std::vector<int> counts = CountsAsked("PICTURE_BENCH_GROUP", {20000});
  const QByteArray png = Png(QSize(8, 8));
  std::printf("an empty step of 2 s: longest turn %.1f ms\n", EmptyStepMs());
  for (const int count : counts) {
    Json::Value root;
    if (!PageOfNames(folder, png, count, 1, root))
      return;
    Json::Value& page = root["landscapeView"]["mainPages"][0];
    Json::Value group;
    group["name"] = "Many";
    group["type"] = "group";
    group["x"] = 0;
    group["y"] = 0;
    group["width"] = 1024;
    group["height"] = 768;
    group["depth"] = 1;
    group["visible"] = 1.0;
    group["body"]["value"] = 1;
    group["body"]["elements"] = page["elements"];
    page["elements"] = Json::Value(Json::arrayValue);
    page["elements"].append(group);
    std::vector<double> load, loadCpu, loadTurn, loadTurnCpu;
    for (int r = 0; r < runs; ++r) {
      BenchCanvas canvas;
      BenchCanvasHost& host = canvas.host;
      canvas.Shown();
      QApplication::processEvents();
      auto project = std::make_unique<CDeviceProject>(&canvas.device, &host);
      const PageLoad loaded = LoadOnTurns(*project, root);
      if (!loaded.loaded) {
        std::printf("the page did not load\n");
        return;
      }
      load.push_back(loaded.wallMs);
      loadCpu.push_back(loaded.cpuMs);
      loadTurn.push_back(loaded.longestMs);
      loadTurnCpu.push_back(loaded.longestCpuMs);
      std::printf("  a group of %d, run %d: load %.1f ms (CPU %.1f) in %d steps, its longest turn %.1f ms (CPU %.1f)\n",
                  count, r + 1, load.back(), loadCpu.back(), loaded.steps, loadTurn.back(), loadTurnCpu.back());
      std::fflush(stdout);
    }
    const Summary l = Summarise(load), lc = Summarise(loadCpu), lt = Summarise(loadTurn), ltc = Summarise(loadTurnCpu);
    std::printf("a group of %d: load %.1f / %.1f / %.1f ms (CPU %.1f / %.1f / %.1f), its longest turn %.1f / %.1f / %.1f "
                "ms (CPU %.1f / %.1f / %.1f)\n",
                count, l.min, l.median, l.max, lc.min, lc.median, lc.max, lt.min, lt.median, lt.max, ltc.min,
                ltc.median, ltc.max);
    std::fflush(stdout);
  }
}

// Two pages of kSwitchedPictures costly pictures each (each its own file, drawn over the whole
// page), shown in turn every 200 ms from the first show on, for 30 s or until every picture is
// in: the pictures in by then and when the last came, the workers' CPU (the process's less the
// window's thread) and what of it is past the decodes of the pictures in (`decodeMs` each, as
// decoded alone): the work thrown away; and the longest turn meanwhile.
void PagesSwitched(int runs, const QString& folder, const QByteArray& jpeg, double decodeMs) {
  constexpr int kSwitchedPictures = 3;
  constexpr qint64 kSwitchMs = 200, kForMs = 30000;
  Json::Value root;
  if (!PageOfPictures(folder, jpeg, QStringLiteral("switched"), QStringLiteral("Switched"), 2 * kSwitchedPictures,
                      root))
    return;
  Json::Value& main = root["landscapeView"]["mainPages"][0];
  Json::Value all = main["elements"];
  Json::Value other = main;
  other["name"] = "Other_Page";
  main["elements"] = Json::Value(Json::arrayValue);
  other["elements"] = Json::Value(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < all.size(); ++i) {
    Json::Value e = all[i];
    e["x"] = 10;
    e["y"] = 10;
    e["width"] = 1000;
    e["height"] = 750;
    (i < kSwitchedPictures ? main : other)["elements"].append(e);
  }
  root["landscapeView"]["mainPages"].append(other);
  std::vector<double> inCount, lastIn, workerCpu, thrown, longest, longestCpu;
  for (int r = 0; r < runs; ++r) {
    BenchCanvas canvas;
    BenchCanvasHost& host = canvas.host;
    auto project = canvas.Load(root);
    if (!project)
      break;
    CChildView& view = canvas.Shown();
    view.SetMainFrame(&host);
    CDeviceProject* shown = project.get();
    view.SetProject(std::move(project));
    QApplication::processEvents();
    const auto picturesIn = [&host] {
      int n = 0;
      for (int i = 0; i < host.cache.Count(); ++i)
        n += host.cache.At(i)->HasImage() ? 1 : 0;
      return n;
    };
    TurnMeter meter;
    QElapsedTimer clock;
    bool main = false;
    int switches = 0, in = 0;
    double last = 0;
    const auto flip = [&] {
      main = !main;
      ++switches;
      shown->ShowPage(main ? QStringLiteral("Main_Page") : QStringLiteral("Other_Page"), QString(), QString());
      view.viewport()->update();
    };
    QTimer every;
    every.setTimerType(Qt::PreciseTimer);
    every.setInterval(static_cast<int>(kSwitchMs));
    QObject::connect(&every, &QTimer::timeout, flip);
    const double cpu = CpuSeconds() * 1e3, window = ThreadCpuMs();
    meter.Start();
    clock.start();
    flip();
    every.start();
    while (in < 2 * kSwitchedPictures && clock.elapsed() < kForMs) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (const int now = picturesIn(); now > in) {
        in = now;
        last = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      }
    }
    every.stop();
    const double workers = CpuSeconds() * 1e3 - cpu - (ThreadCpuMs() - window);
    longest.push_back(meter.LongestMs());
    longestCpu.push_back(meter.LongestCpuMs());
    inCount.push_back(in);
    lastIn.push_back(last);
    workerCpu.push_back(workers);
    thrown.push_back(std::max(0.0, workers - in * decodeMs));
    std::printf("  run %d, pages switched every %lld ms (%d switches): %d of %d pictures in, the last after %.0f ms; "
                "workers' CPU %.0f ms, past the pictures in %.0f ms; longest turn %.1f ms (its CPU %.1f)\n",
                r + 1, static_cast<long long>(kSwitchMs), switches, in, 2 * kSwitchedPictures, last, workers,
                thrown.back(), longest.back(), longestCpu.back());
    std::fflush(stdout);
    view.SetProject(nullptr);
    WaitForPictures(host.cache);
  }
  if (inCount.empty())
    return;
  const Summary n = Summarise(inCount), w = Summarise(lastIn), c = Summarise(workerCpu), x = Summarise(thrown),
                l = Summarise(longest), lc = Summarise(longestCpu);
  std::printf("pages switched every %lld ms: pictures in %.0f / %.0f / %.0f of %d, the last after %.0f / %.0f / %.0f "
              "ms, workers' CPU %.0f / %.0f / %.0f ms, thrown away %.0f / %.0f / %.0f ms, longest turn %.1f / %.1f / "
              "%.1f ms (its CPU %.1f / %.1f / %.1f)\n",
              static_cast<long long>(kSwitchMs), n.min, n.median, n.max, 2 * kSwitchedPictures, w.min, w.median, w.max,
              c.min, c.median, c.max, x.min, x.median, x.max, l.min, l.median, l.max, lc.min, lc.median, lc.max);
}

void BesideBusyLoops(int runs, const QString& folder) {
  bool given = false;
  const int asked = qEnvironmentVariableIntValue("PICTURE_BENCH_BUSY", &given);
  const int busy = given ? std::clamp(asked, 0, 64) : 4;
  const QByteArray jpeg = LibjpegWrites({4096, 4096}, 3, true, 0, true, true);
  {
    const QString problem = ImagePackProblem(Pack({jpeg}, QStringLiteral("p.jpg")));
    std::printf("costly picture: %.1f MB, the check: %s\n", static_cast<double>(jpeg.size()) / kMB,
                problem.isEmpty() ? "passes" : qPrintable(problem));
  }
  Json::Value root;
  if (!PageOfPictures(folder, jpeg, QStringLiteral("costly"), QStringLiteral("Costly"), 1, root))
    return;
  // The whole page: kept at the page's size, so the decode does all of its scans' work.
  Json::Value& e = root["landscapeView"]["mainPages"][0]["elements"][0];
  e["x"] = 10;
  e["y"] = 10;
  e["width"] = 1000;
  e["height"] = 750;
  BusyLoops loops(busy);
  std::vector<double> shownMs, decodeCpu, longest;
  for (int r = 0; r < runs; ++r) {
    BenchCanvas canvas;
    BenchCanvasHost& host = canvas.host;
    auto project = canvas.Load(root);
    if (!project)
      break;
    CChildView& view = canvas.Shown();
    QApplication::processEvents();
    const double cpu = CpuSeconds() * 1e3, window = ThreadCpuMs();
    const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), true);
    shownMs.push_back(s.shownMs);
    decodeCpu.push_back(CpuSeconds() * 1e3 - cpu - (ThreadCpuMs() - window));
    longest.push_back(s.longestMs);
    std::printf("  run %d beside %d busy loops: in and painted after %.0f ms, decode CPU %.0f ms, longest turn %.1f ms "
                "(its CPU %.1f), %d of %d shown\n",
                r + 1, busy, s.shownMs, decodeCpu.back(), s.longestMs, s.longestCpuMs, s.built, s.pictures);
    std::fflush(stdout);
  }
  loops.End();
  if (shownMs.empty())
    return;
  const Summary t = Summarise(shownMs), c = Summarise(decodeCpu), l = Summarise(longest);
  std::printf("costly picture beside %d busy loops: in after %.0f / %.0f / %.0f ms, decode CPU %.0f / %.0f / %.0f ms, "
              "longest turn %.1f / %.1f / %.1f ms\n",
              busy, t.min, t.median, t.max, c.min, c.median, c.max, l.min, l.median, l.max);
  std::fflush(stdout);
  PagesSwitched(runs, folder, jpeg, c.median);
}

void ShippedPanels(int runs) {
  // The installed program's folder: res/ of the tree, read only.
  qputenv("QXMS_HOME", QByteArray(QXMS_FIXTURES "/.."));
  qxms::ResetFolders();
  const QString res = QStringLiteral(QXMS_FIXTURES "/../res/");
  const QStringList names = QDir(res).entryList({"*.qcp"}, QDir::Files, QDir::Name);
  std::vector<double> total, longest;
  for (int r = 0; r < runs; ++r) {
    double sum = 0, worst = 0;
    int pictures = 0, built = 0;
    // One window showing the panels one after another, as a user chooses their devices; the
    // store starts empty, and each panel's pictures are read and decoded as it shows.
    BenchCanvas canvas;
    BenchCanvasHost& host = canvas.host;
    CChildView& view = canvas.Shown();
    QApplication::processEvents();
    for (const QString& name : names) {
      auto project = std::make_unique<CDeviceProject>(&canvas.device, &host);
      if (!project->LoadJson(ReadProject(res + name), 0, false))
        continue;
      project->ResetRuntime();
      const PageShow s = ShowOnCanvas(view, std::move(project), host, QStringLiteral("Main_Page"), false);
      sum += s.shownMs;
      if (std::getenv("PICTURE_BENCH_EACH"))
        std::printf("  %s: %.1f ms, %d pictures, longest turn %.1f ms\n", qPrintable(name), s.shownMs, s.pictures,
                    s.longestMs);
      worst = std::max(worst, s.longestMs);
      pictures += s.pictures;
      built += s.built;
    }
    view.SetProject(nullptr);
    total.push_back(sum);
    longest.push_back(worst);
    std::printf("run %d: %d panels, pictures in after %.1f ms together (%d of %d picture objects shown), longest turn "
                "%.1f ms\n",
                r + 1, static_cast<int>(names.size()), sum, built, pictures, worst);
    std::fflush(stdout);
  }
  const Summary t = Summarise(total), l = Summarise(longest);
  std::printf("shipped panels: pictures in after %.1f / %.1f / %.1f ms (sum over the panels), longest turn %.1f / %.1f / "
              "%.1f ms\n",
              t.min, t.median, t.max, l.min, l.median, l.max);
}

void CheckPerMB() {
  std::printf("Making the packs...\n");
  std::fflush(stdout);
  const QByteArray refining = EmptyScansJpeg(1632, 100, false), firstScans = EmptyScansJpeg(1632, 100, true);
  const QByteArray gif = Gif({4096, 4096}, {16, 16});
  const struct {
    const char* shape;
    QByteArray pack;
  } cases[] = {
      {"100 jpegs 1632 x 1632 of 100 refining scans, no dc", Pack(std::vector<QByteArray>(100, refining), "p.jpg")},
      {"101 of them", Pack(std::vector<QByteArray>(101, refining), "p.jpg")},
      {"100 jpegs 1632 x 1632 of a dc scan and 99 empty first scans", Pack(std::vector<QByteArray>(100, firstScans), "p.jpg")},
      {"16 gifs of a 16 x 16 frame on a 4096 x 4096 screen", Pack(std::vector<QByteArray>(16, gif), "p.gif")},
      {"xpm 4096 x 4096, 4096 colours", Pack({Written(Colours({4096, 4096}), "XPM")}, "p.xpm")},
      {"arithmetic progressive jpeg 4096 x 4096, noise", Pack({LibjpegWrites({4096, 4096}, 3, true, 0, true, true)}, "p.jpg")},
      {"photograph 6000 x 4000, progressive jpeg", Pack({QtJpeg(Photograph({6000, 4000}), true)}, "p.jpg")},
  };
  for (const auto& c : cases) {
    QString problem;
    const Cost check = Measure([&] { problem = ImagePackProblem(c.pack); });
    const double mb = static_cast<double>(c.pack.size()) / kMB;
    // What the check may cost: a second, and a second per MB of pack.
    std::printf("%-62s %8.3f MB: %-5s %6.2f s CPU, %6.2f s per MB, %.2f of 1 s + 1 s per MB\n", c.shape, mb,
                problem.isEmpty() ? "pass" : "no", check.cpu, check.cpu / mb, check.cpu / (1 + mb));
    if (!problem.isEmpty())
      std::printf("    (%s)\n", qPrintable(problem));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  std::string parts;
  for (int i = 2; i < argc; ++i)
    parts += argv[i];
  if (parts.empty())
    parts = "123456";
  QTemporaryDir dir;
  if (parts.find('1') != std::string::npos)
    ShippedPictures(runs);
  if (parts.find('2') != std::string::npos)
    CostliestPictures(dir.path() + "/");
  if (parts.find('3') != std::string::npos)
    PackOfCutEntries();
  if (parts.find('4') != std::string::npos)
    HeavyPage(runs, dir.path() + "/");
  if (parts.find('5') != std::string::npos)
    ShippedPanels(runs);
  if (parts.find('6') != std::string::npos)
    CheckPerMB();
  if (parts.find('7') != std::string::npos)
    PageOfPhotographs(dir.path() + "/");
  if (parts.find('8') != std::string::npos)
    PagesOfNames(runs, dir.path() + "/");
  if (parts.find('9') != std::string::npos)
    BesideBusyLoops(runs, dir.path() + "/");
  if (parts.find('p') != std::string::npos)
    PagesPainted(runs, dir.path() + "/");
  if (parts.find('g') != std::string::npos)
    GroupOfChildren(runs, dir.path() + "/");
  return 0;
}
