// Loading a synthetic switcher panel template of 1000 elements onto the canvas
// (CChildView::LoadSwitcherTemplate: read, parse, build the panel project with its render
// objects, fit it to the device, show it in emulation) side by side with `jq . >/dev/null` on
// the same file. The sides take turns; the bench prints the times and ours/reference speed
// (above 1 = we are faster) as min/median/max over the runs. jq's time includes its process
// start, which the line "jq on an empty object" shows.
//
//   livepanel_bench [elements] [runs]        (default 1000 elements, 7 runs, at least 5)
#include "benchpanel.h"
#include "benchstats.h"
#include "core/jsonfile.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/estexture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <json/json.h>
#include <string>
#include <vector>

namespace {

using benchpanel::Element;
using benchpanel::Text;
using benchpanel::WriteAll;

class BenchHost : public ICanvasHost {
public:
  void OnCommandTimer() override {}
  void OnReplyTimeout() override {}
  void OnWaitTimer() override {}
  void OnScanTimer() override {}
  void OnPreviewTimer() override {}
  void OnSwitcherLoadTimer() override {}
  void OnProjectClockTick() override {}
  void OnCanvasZoomChanged(int) override {}
  bool IsNetworkMode() const override { return true; }
  void AddStatusLineTimed(const QString&) override {}
  void ShowCanvasMessage(const QString&) override {}
  void PushUndoCommand(std::unique_ptr<CUndoRecord>) override {}
  bool IsCanvasOwner() const override { return true; }
  void LogButtonPressed(const QString&) override {}
  ESTextureCache* ImageStore() override { return &cache; }
  ESTextureCache cache;
};



// A template of `count` page elements: output and input buttons with their captions, name
// texts and a graphic per row, as a switcher panel lays them out.
std::string MakeTemplate(int count) {
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(i / 4 + 1);
    const int x = (i % 8) * 120, y = (i / 8) % 12 * 60;
    switch (i % 4) {
      case 0:
      case 1: {
        const std::string name = (i % 4 ? "ButtonInput_" : "ButtonOutput_") + id;
        Json::Value b(Json::objectValue);
        b["value"] = "up";
        b["type"] = "normal";
        b["flags"] = 3;
        b["textUp"] = Element(name + "_Up", "text", 0, 0, 110, 50, Text(id));
        b["textDown"] = Element(name + "_Down", "text", 0, 0, 110, 50, Text(id));
        elements.append(Element(name, "button", x, y, 110, 50, b));
        break;
      }
      case 2: elements.append(Element("Name_" + id, "text", x, y, 110, 50, Text("Source " + id))); break;
      default: {
        Json::Value g(Json::objectValue);
        g["value"] = "";
        g["g_type"] = "rectangle";
        g["c_type"] = "left_top";
        g["n_corners"] = 4;
        g["flags"] = 3;
        elements.append(Element("Frame_" + id, "graphic", x, y, 110, 50, g));
      }
    }
  }
  Json::Value page(Json::objectValue);
  page["name"] = "Main_Page";
  page["type"] = "normal";
  page["x"] = page["y"] = 0;
  page["width"] = 1024;
  page["height"] = 768;
  page["elements"] = elements;
  Json::Value screen(Json::objectValue);
  screen["name"] = "landscape";
  screen["type"] = "normal";
  screen["width"] = 1024;
  screen["height"] = 768;
  screen["mainPages"].append(page);
  Json::Value root(Json::objectValue);
  root["deviceName"] = "Bench Switcher";
  root["zoom"] = 100;
  root["landscapeView"] = screen;
  return WriteStyledJson(root);
}


bool Jq(const QString& in) {
  QProcess jq;
  jq.setStandardOutputFile(QProcess::nullDevice());
  jq.start(QStringLiteral("jq"), {QStringLiteral("."), in});
  return jq.waitForFinished(-1) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
  const int runs = std::max(5, argc > 2 ? std::atoi(argv[2]) : 7);
  QTemporaryDir dir;
  const QString res = dir.path() + "/res/";
  QDir().mkpath(res);
  const QString in = res + "IP_Switcher.qcp", empty = dir.filePath("empty.json");
  if (!WriteAll(in, MakeTemplate(count)) || !WriteAll(empty, "{}")) {
    std::fprintf(stderr, "cannot write the template\n");
    return 1;
  }
  BenchHost host;
  CChildView view;
  view.SetMainFrame(&host);
  view.SetTemplateFolder(res);
  CSDevice device;
  device.m_nKind = 34;

  std::vector<double> ratio, oursTimes, jqTimes, jqEmpty;
  int loaded = 0;
  for (int r = 0; r < runs; ++r) {
    const double o = Seconds([&] {
      CDeviceProject* before = view.GetProject();
      view.LoadSwitcherTemplate(&device);
      loaded = view.GetProject() ? view.GetProject()->Scene().ObjectCount() : 0;
      return view.GetProject() && view.GetProject() != before;
    });
    const double j = Seconds([&] { return Jq(in); });
    const double e = Seconds([&] { return Jq(empty); });
    if (o < 0 || j < 0 || e < 0) {
      std::fprintf(stderr, "run %d failed (is jq installed?)\n", r + 1);
      return 1;
    }
    oursTimes.push_back(o);
    jqTimes.push_back(j);
    jqEmpty.push_back(e);
    ratio.push_back(j / o);
  }
  view.SetProject(nullptr);
  const Summary o = Summarise(oursTimes), j = Summarise(jqTimes), e = Summarise(jqEmpty), q = Summarise(ratio);
  std::printf("template of %.2f MB: %d page elements (%d render objects); %d runs\n",
              static_cast<double>(QFile(in).size()) / 1e6, count, loaded, runs);
  std::printf("  ours, LoadSwitcherTemplate:  min %.4f s  median %.4f s  max %.4f s\n", o.min, o.median, o.max);
  std::printf("  jq . >/dev/null:             min %.4f s  median %.4f s  max %.4f s\n", j.min, j.median, j.max);
  std::printf("  jq on an empty object:       min %.4f s  median %.4f s  max %.4f s\n", e.min, e.median, e.max);
  std::printf("  ratio ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n", q.min,
              q.median, q.max);
  return 0;
}
