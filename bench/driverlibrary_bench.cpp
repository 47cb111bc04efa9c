// Reading a driver library index from its file into CSLibraryManager, side by side with a plain
// JsonCpp parse of the same file, and BuildTree into a tree control beside a bare fill of the
// same items into a QTreeWidget. Libraries of 200 and 2000 generated drivers (50 commands each).
// The sides take turns; the bench prints ours/reference speed (above 1 = we are faster) as
// min/median/max over the runs, and our cost per driver at 2000 over that at 200.
//
//   driverlibrary_bench [runs]        (default 7, at least 5)
#include "benchstats.h"
#include "core/jsonfile.h"
#include "library/cslibrarymanager.h"
#include "ui/edittreectrl.h"
#include "ui/edittreewriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <json/json.h>
#include <memory>
#include <vector>

namespace {

constexpr int kCommands = 50;
const char* const kBrands[] = {"Nordvik", "Halcyon", "Quillon", "Brenmoor", "Tavrel"};
const char* const kTypes[] = {"SetTopBox", "Projector", "AV System", "Tuner"};

// A library file of `drivers` invented models spread over the brands and types.
std::string MakeLibrary(int drivers) {
  Json::Value root(Json::objectValue);
  root["libraryName"] = "Bench.js";
  root["libraryType"] = "IR";
  root["libraryFormat"] = "qx";
  Json::Value brands(Json::arrayValue);
  int made = 0;
  for (const char* b : kBrands) {
    Json::Value brand(Json::objectValue);
    brand["brand"] = b;
    brand["expand"] = true;
    for (const char* t : kTypes) {
      Json::Value type(Json::objectValue);
      type["dtype"] = t;
      type["dtid"] = 0;
      type["dtn"] = "unknown";
      const int share = drivers / 20;
      for (int m = 0; m < share; ++m, ++made) {
        Json::Value model(Json::objectValue);
        model["model"] = std::string(b).substr(0, 2) + "-" + std::to_string(made);
        Json::Value keys(Json::objectValue);
        for (int c = 0; c < kCommands; ++c) {
          Json::Value k(Json::objectValue);
          k["data"] = "CMD" + std::to_string(c) + "\\r";
          k["id"] = c < 40 ? c + 1 : 101 + (c - 40);
          k["show"] = 1;
          keys["Command " + std::to_string(c)] = k;
        }
        model["extkeys"] = keys;
        type["models"].append(model);
      }
      brand["deviceTypes"].append(type);
    }
    brands.append(brand);
  }
  root["libraries"] = brands;
  return WriteStyledJson(root);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same items BuildTree makes, added straight to a QTreeWidget.
void BareFill(QTreeWidget& tree, const Json::Value& root) {
  auto* lib = new QTreeWidgetItem(QStringList{"Bench"});
  tree.addTopLevelItem(lib);
  for (const Json::Value& b : root["libraries"]) {
    auto* brand = new QTreeWidgetItem(lib, QStringList{QString::fromStdString(b["brand"].asString())});
    for (const Json::Value& t : b["deviceTypes"]) {
      auto* type = new QTreeWidgetItem(brand, QStringList{QString::fromStdString(t["dtype"].asString())});
      for (const Json::Value& m : t["models"]) {
        auto* model = new QTreeWidgetItem(type, QStringList{QString::fromStdString(m["model"].asString())});
        for (const auto& name : m["extkeys"].getMemberNames())
          new QTreeWidgetItem(model, QStringList{QString::fromStdString(name)});
      }
      type->setExpanded(true);
    }
    brand->setExpanded(true);
  }
  lib->setExpanded(true);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  QTemporaryDir dir;
  double perDriver[2] = {0, 0};
  const int sizes[2] = {200, 2000};
  for (int s = 0; s < 2; ++s) {
    const QString path = dir.path() + QString("/library_%1.js").arg(sizes[s]);
    {
      QFile f(path);
      const std::string text = MakeLibrary(sizes[s]);
      if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return 1;
    }
    std::vector<double> loadRatio, treeRatio, loadOurs;
    for (int r = 0; r < runs; ++r) {
      // Both parsed trees live past the timing, so neither side pays for freeing its tree.
      CSLibraryManager lib;
      Json::Value root;
      const double ours = Seconds([&] {
        const QByteArray bytes = ReadAll(path);
        return ParseJson(bytes.toStdString(), root) && lib.LoadJson(root, "Bench", false, false, false) &&
               int(lib.drivers.size()) == sizes[s];
      });
      Json::Value plainRoot;
      const double plain = Seconds([&] {
        const QByteArray bytes = ReadAll(path);
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &plainRoot, &errors);
      });
      CEditTreeCtrl ourTree;
      CEditTreeWriter writer(ourTree);
      const double oursTree = Seconds([&] { return lib.BuildTree(&writer, nullptr, true, false) != nullptr; });
      QTreeWidget bareTree;
      const double bare = Seconds([&] {
        BareFill(bareTree, plainRoot);
        return true;
      });
      if (ours <= 0 || plain <= 0 || oursTree <= 0 || bare <= 0) {
        std::fprintf(stderr, "run %d failed\n", r + 1);
        return 1;
      }
      loadRatio.push_back(plain / ours);
      treeRatio.push_back(bare / oursTree);
      loadOurs.push_back(ours);
    }
    const Summary l = Summarise(loadRatio), t = Summarise(treeRatio), o = Summarise(loadOurs);
    perDriver[s] = o.median / sizes[s];
    std::printf("%4d drivers x %d commands, %d alternating runs; ratio = ours/reference speed (above 1 = we are faster)\n",
                sizes[s], kCommands, runs);
    std::printf("  load into the library vs plain JsonCpp parse: min %.2f  median %.2f  max %.2f\n", l.min, l.median,
                l.max);
    std::printf("  BuildTree vs bare QTreeWidget fill:           min %.2f  median %.2f  max %.2f\n", t.min, t.median,
                t.max);
  }
  std::printf("load cost per driver at 2000 / at 200 (median): %.2f (goal at most 1.5)\n", perDriver[1] / perDriver[0]);
  return 0;
}
