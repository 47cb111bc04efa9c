// Converts a folder of 100 raw 1024 x 768 32-bit Targa images to PNG with the main window's
// developer tool, side by side with ImageMagick's `mogrify` converting the same files in one
// process. The sides take turns; the bench prints ours/ImageMagick speed (above 1 = we are
// faster) as min/median/max over the runs, and the window thread's CPU time per run (the
// command's start and the taking in of its end; the conversion runs on the file pool).
//
//   tgaconvert_bench [runs]        (default 5, at least 5)
#include "app/devtools/devtools.h"
#include "benchstats.h"

#include "../tests/common/loopbacknetwork.h"
#include "../tests/common/testwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kImages = 100, kWidth = 1024, kHeight = 768;

// An uncompressed true-colour Targa, 32 bits, top-left origin: both sides read it.
QByteArray Targa(int seed) {
  QByteArray bytes(18 + kWidth * kHeight * 4, Qt::Uninitialized);
  std::memset(bytes.data(), 0, 18);
  bytes[2] = 2;
  bytes[12] = char(kWidth & 0xFF);
  bytes[13] = char(kWidth >> 8);
  bytes[14] = char(kHeight & 0xFF);
  bytes[15] = char(kHeight >> 8);
  bytes[16] = 32;
  bytes[17] = 0x28;
  for (int i = 18; i < bytes.size(); ++i)
    bytes[i] = char(((i / 4) * 7 + seed * 13 + (i % 4) * 61) & 0xFF);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  for (int i = 0; i < kImages; ++i) {
    QFile f(folder + QString::asprintf("img%03d.tga", i));
    if (!f.open(QIODevice::WriteOnly) || f.write(Targa(i)) <= 0)
      return 1;
  }
  QStringList names = QDir(folder).entryList({"*.tga"}, QDir::Files, QDir::Name);
  const QString theirsOut = folder + "magick/";
  QDir().mkpath(theirsOut);
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  std::vector<double> ratio, oursPerImage, windowMs;
  for (int r = 0; r < runs; ++r) {
    double ours = 0, theirs = 0;
    TakeTurns(
        r,
        [&] {
          QDir(folder + "png").removeRecursively();
          ours = Seconds([&] {
            const double before = ThreadCpuMs();
            frame.DevTools().ConvertAllTgaToPng(folder);
            while (frame.DevTools().FolderWorkUnderway())
              QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            windowMs.push_back(ThreadCpuMs() - before);
            return QDir(folder + "png").entryList(QDir::Files).size() == kImages;
          });
        },
        [&] {
          QDir(theirsOut).removeRecursively();
          QDir().mkpath(theirsOut);
          theirs = Seconds([&] {
            QProcess p;
            p.setWorkingDirectory(folder);
            p.start("mogrify", QStringList{"-path", theirsOut, "-format", "png"} + names);
            return p.waitForFinished(600000) && p.exitCode() == 0 &&
                   QDir(theirsOut).entryList(QDir::Files).size() == kImages;
          });
        });
    if (ours <= 0 || theirs <= 0) {
      std::fprintf(stderr, "run %d failed\n", r + 1);
      return 1;
    }
    ratio.push_back(theirs / ours);
    oursPerImage.push_back(ours / kImages * 1000);
  }
  const Summary s = Summarise(ratio);
  std::printf("%d raw %d x %d Targa images to PNG, %d alternating runs; ratio = ours/ImageMagick speed "
              "(above 1 = we are faster)\n",
              kImages, kWidth, kHeight, runs);
  std::printf("%-10s %10s %10s %10s   %s\n", "", "min", "median", "max", "ours ms/image (median)");
  std::printf("%-10s %10.2f %10.2f %10.2f   %.1f\n", "convert", s.min, s.median, s.max, Summarise(oursPerImage).median);
  const Summary w = Summarise(windowMs);
  std::printf("window thread CPU ms per run: %.2f / %.2f / %.2f\n", w.min, w.median, w.max);
  return 0;
}
