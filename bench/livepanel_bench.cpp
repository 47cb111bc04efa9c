// Loading a switcher panel template onto the canvas (CChildView::LoadSwitcherTemplate: read,
// parse, build the panel project with its render objects, fit it to the device, show it in
// emulation), side by side with `jq . >/dev/null` on a file of the same size, in two series:
//  - scene build: synthetic templates of 128, 256, 512, 1024 and 2048 elements (buttons with
//    captions, name texts, graphics) for a device without ports, written without indentation;
//    the largest is 1.1 MB, under the program's limit for a template (1.5 MiB), which 8192
//    such elements (4.4 MB) are not; jq reads the template;
//  - fitting: the program's own IP switcher template for an IP switcher of 8, 64, 256 and 1024
//    inputs and as many outputs, fitted by the program's panel logic (on the real project), so
//    that the fitting copies and fills the port lines; jq reads the fitted panel, saved. The
//    canvas fills a large panel's lines over several turns of the window's loop: the load is
//    timed until the panel is whole, and the first turn (until the window answers again) is
//    printed beside it.
// The growth exponent is fitted to the whole load and to the load less its read and parse
// (timed alone in each run), which is the scene's own cost.
// The sides take turns; the bench prints the times, ours/reference speed (above 1 = we are
// faster) as min/median/max over the runs, and how our time grows with the size. jq's time
// includes its process start, which the line "jq on an empty object" shows.
//
//   livepanel_bench [runs]        (default 5 runs, at least 5)
#include "benchpanel.h"
#include "benchstats.h"
#include "common/projectservices.h"
#include "common/quietcanvashost.h"
#include "common/switcherpaneldoubles.h"
#include "core/jsonfile.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/estexture.h"
#include "platform/filereader.h"
#include "switcherpanel/panellogic.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <json/json.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using benchpanel::Element;
using benchpanel::Text;
using benchpanel::WriteAll;

class BenchHost : public QuietCanvasHost {
public:
  void AddStatusLineTimed(const QString& line) override { lastLine = line.trimmed(); }
  QString lastLine;  // what the canvas last told the user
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
  return WriteFastJson(root);
}


bool Jq(const QString& in) {
  QProcess jq;
  jq.setStandardOutputFile(QProcess::nullDevice());
  jq.start(QStringLiteral("jq"), {QStringLiteral("."), in});
  return jq.waitForFinished(-1) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

// A switcher of `ports` inputs and as many outputs, each named and addressed.
void GivePorts(CSDevice& d, int ports) {
  d.m_nInputs = d.m_nOutputs = ports;
  d.m_Inputs.clear();
  d.m_Outputs.clear();
  for (int i = 1; i <= ports; ++i) {
    d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
    d.m_Inputs.back()->m_strName = QStringLiteral("Camera %1").arg(i);
    d.m_Inputs.back()->m_strHost = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
    d.m_Inputs.back()->m_nId = i;
    d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    d.m_Outputs.back()->m_strName = QStringLiteral("Screen %1").arg(i);
    d.m_Outputs.back()->m_strHost = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
    d.m_Outputs.back()->m_nId = i % 7 + 1;
  }
}

struct Series {
  const char* title;
  const char* unit;
  std::vector<int> sizes;
  std::vector<double> medians;       // the whole load
  std::vector<double> sceneMedians;  // the load less its read and JSON parse
};

// The read and parse of the template alone, as the load does them first.
bool ReadAndParse(const QString& file) {
  QByteArray bytes;
  Json::Value root;
  return qxms::ReadWholeFile(file, qxms::kMaxDocumentFileBytes, bytes) == qxms::WholeFileRead::Read &&
         ParseJson(bytes.toStdString(), root);
}

// One size: `runs` loads of the template in `folder` for `device`, taking turns with jq. jq
// reads `reference`: the template itself where the load builds what it reads, or the fitted
// panel saved where the fitting copies port lines, so that both sides handle the same size.
bool Measure(BenchHost& host, CChildView& view, CSDevice& device, const QString& folder, const QString& file,
             const QString& reference, const QString& empty, int runs, int size, Series& series) {
  view.SetTemplateFolder(folder);
  host.lastLine.clear();
  view.LoadSwitcherTemplate(&device);  // warm, and the fitted panel for the reference
  view.FinishPanelFit();
  if (!view.GetProject()) {
    std::fprintf(stderr, "%s (%.2f MB) gave no panel: %s\n", qPrintable(file),
                 static_cast<double>(QFile(file).size()) / 1e6,
                 host.lastLine.isEmpty() ? "it could not be read, or is no JSON object" : qPrintable(host.lastLine));
    return false;
  }
  if (reference != file) {
    Json::Value fitted(Json::objectValue);
    view.GetProject()->SaveJson(fitted, 0);
    if (!WriteAll(reference, WriteStyledJson(fitted)))
      return false;
  }
  std::vector<double> ratio, oursTimes, sceneTimes, jqTimes, jqEmpty, firstTurn;
  int loaded = 0;
  for (int r = 0; r < runs; ++r) {
    double o = 0, j = 0;
    TakeTurns(
        r,
        [&] {
          QElapsedTimer turn;
          o = Seconds([&] {
            CDeviceProject* before = view.GetProject();
            turn.start();
            view.LoadSwitcherTemplate(&device);
            firstTurn.push_back(turn.nsecsElapsed() / 1e9);
            view.FinishPanelFit();
            loaded = view.GetProject() ? view.GetProject()->Scene().ObjectCount() : 0;
            return view.GetProject() && view.GetProject() != before;
          });
        },
        [&] { j = Seconds([&] { return Jq(reference); }); });
    const double parse = Seconds([&] { return ReadAndParse(file); });
    const double e = Seconds([&] { return Jq(empty); });
    if (o < 0 || j < 0 || e < 0 || parse < 0) {
      std::fprintf(stderr, "run %d failed (is jq installed?)\n", r + 1);
      return false;
    }
    oursTimes.push_back(o);
    sceneTimes.push_back(std::max(o - parse, 1e-9));
    jqTimes.push_back(j);
    jqEmpty.push_back(e);
    ratio.push_back(j / o);
  }
  view.SetProject(nullptr);
  const Summary o = Summarise(oursTimes), sc = Summarise(sceneTimes), j = Summarise(jqTimes), e = Summarise(jqEmpty),
                q = Summarise(ratio), ft = Summarise(firstTurn);
  std::printf("  %5d %s, template of %.2f MB, %d render objects; jq reads %.2f MB:\n", size, series.unit,
              static_cast<double>(QFile(file).size()) / 1e6, loaded, static_cast<double>(QFile(reference).size()) / 1e6);
  std::printf("    ours, LoadSwitcherTemplate:  min %.4f s  median %.4f s  max %.4f s\n", o.min, o.median, o.max);
  std::printf("    of which not read or parse:  min %.4f s  median %.4f s  max %.4f s\n", sc.min, sc.median, sc.max);
  std::printf("    the first turn (the window answers again): min %.4f s  median %.4f s  max %.4f s\n", ft.min,
              ft.median, ft.max);
  std::printf("    jq . >/dev/null:             min %.4f s  median %.4f s  max %.4f s\n", j.min, j.median, j.max);
  std::printf("    jq on an empty object:       min %.4f s  median %.4f s  max %.4f s\n", e.min, e.median, e.max);
  std::printf("    ratio ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n", q.min,
              q.median, q.max);
  series.sizes.push_back(size);
  series.medians.push_back(o.median);
  series.sceneMedians.push_back(sc.median);
  return true;
}

void PrintGrowth(const Series& s) {
  std::vector<double> sizes(s.sizes.begin(), s.sizes.end());
  const size_t n = sizes.size();
  for (const auto& [what, medians] : {std::pair{"the whole load", &s.medians}, std::pair{"less read and parse", &s.sceneMedians}})
    std::printf("  %s, %s: growth exponent of ours %.2f over all sizes, %.2f from %d to %d %s\n", s.title, what,
                GrowthExponent(sizes, *medians),
                GrowthExponent(sizes[n - 2], (*medians)[n - 2], sizes[n - 1], (*medians)[n - 1]), s.sizes[n - 2],
                s.sizes[n - 1], s.unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.json");
  if (!WriteAll(empty, "{}"))
    return 1;
  BenchHost host;
  CChildView view;
  view.SetMainFrame(&host);

  // Scene build: the synthetic templates, for a device whose ports fill nothing.
  Series scene{"scene build", "elements", {}, {}, {}};
  std::printf("scene build (load and show), %d alternating runs a size\n", runs);
  CSDevice unit;
  unit.m_nKind = 34;
  for (const int count : {128, 256, 512, 1024, 2048}) {
    const QString folder = dir.filePath(QStringLiteral("scene%1/").arg(count));
    QDir().mkpath(folder);
    const QString in = folder + "IP_Switcher.qcp";
    if (!WriteAll(in, MakeTemplate(count))) {
      std::fprintf(stderr, "cannot write the template\n");
      return 1;
    }
    if (!Measure(host, view, unit, folder, in, in, empty, runs, count, scene))
      return 1;
  }

  // Fitting: the program's own template, for IP switchers with ports, through the panel logic
  // as the main window has it (a device without an owner is not fitted).
  SendStream stream;
  StreamDeviceHost owner{stream};
  FakeSwitcherPanelHost panelHost{stream};
  ProjectServices services;
  CSwitcherPanelLogic logic{&panelHost, &services};
  owner.panelLogic = &logic;
  Series fitting{"fitting", "ports", {}, {}, {}};
  std::printf("IP switcher fitting through the canvas (inputs and as many outputs), %d alternating runs a size\n",
              runs);
  const QString res = QStringLiteral(QXMS_FIXTURES "/../res/");
  const QString own = res + "IP_Switcher.qcp";
  for (const int ports : {8, 64, 256, 1024}) {
    CSDevice sw{&owner};
    sw.m_nKind = 40;
    GivePorts(sw, ports);
    if (!Measure(host, view, sw, res, own, dir.filePath(QStringLiteral("fitted%1.json").arg(ports)), empty, runs, ports,
                 fitting))
      return 1;
  }
  PrintGrowth(scene);
  PrintGrowth(fitting);
  return 0;
}
