// Loading an element library of 31 tabs of 40 elements each (text and image elements) with its
// preview pictures drawn (and the library saved again, as a load that drew pictures does), side
// by side with `jq . >/dev/null` reading the same file. The sides take turns; the bench prints
// ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
//
//   library_bench [runs]        (default 7, at least 5)
#include "benchstats.h"
#include "core/jsonfile.h"
#include "project/estexture.h"
#include "project/library.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <json/json.h>
#include <string>
#include <vector>

namespace {

constexpr int kTabs = 31;
constexpr int kElements = 40;

std::string MakeLibrary() {
  Json::Value root(Json::objectValue);
  root["name"] = "Bench";
  root["type"] = "element";
  root["subtype"] = "text";
  root["size"] = "64x64";
  for (int t = 0; t < kTabs; ++t) {
    Json::Value tab(Json::objectValue);
    tab["name"] = "Tab " + std::to_string(t);
    for (int e = 0; e < kElements; ++e) {
      Json::Value el(Json::objectValue);
      el["name"] = "E" + std::to_string(t) + "_" + std::to_string(e);
      el["x"] = 0;
      el["y"] = 0;
      el["width"] = 120 + e;
      el["height"] = 40;
      if (e % 2) {
        el["type"] = "image";
        el["body"]["value"] = "missing.png";
      } else {
        el["type"] = "text";
        el["body"]["value"] = "Label " + std::to_string(e);
        el["body"]["size"] = 14;
      }
      tab["objects"].append(el);
    }
    root["tabs"].append(tab);
  }
  return WriteStyledJson(root);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  QTemporaryDir dir;
  const QString pristine = dir.path() + "/pristine.json";
  const QString path = dir.path() + "/library.json";
  const std::string text = MakeLibrary();
  {
    QFile f(pristine);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) < 0)
      return 1;
  }
  QWidget window;
  ESTextureCache cache;
  auto ours = [&] {
    QFile::remove(path);
    QFile::copy(pristine, path);
    CLibrary library;
    library.Project().SetTextureCache(&cache);
    library.SetPreviewWindow(&window);
    return Seconds([&] { return library.Load(path) && library.GetTabCount() == kTabs; });
  };
  auto reference = [&] {
    return Seconds([&] {
      QProcess jq;
      jq.setStandardOutputFile(QProcess::nullDevice());
      jq.start("jq", {".", pristine});
      return jq.waitForFinished(30000) && jq.exitCode() == 0;
    });
  };
  std::vector<double> ratios;
  double best = 1e9, bestRef = 1e9;
  for (int r = 0; r < runs; ++r) {
    double a = 0, b = 0;
    TakeTurns(r, [&] { a = ours(); }, [&] { b = reference(); });
    if (a <= 0 || b <= 0) {
      std::fprintf(stderr, "run %d failed (is jq installed?)\n", r);
      return 1;
    }
    best = std::min(best, a);
    bestRef = std::min(bestRef, b);
    ratios.push_back(b / a);
  }
  const Summary s = Summarise(ratios);
  std::printf("element library load, %d tabs x %d elements (%zu KiB), previews drawn and saved: ours %.1f ms, "
              "jq . %.1f ms (best)\nratio ours/reference min %.2f median %.2f max %.2f (%d runs)\n",
              kTabs, kElements, text.size() / 1024, best * 1e3, bestRef * 1e3, s.min, s.median, s.max, runs);
  return 0;
}
