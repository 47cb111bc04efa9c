// Loading a generated panel file of every element kind into a screen and saving it back to a
// file, side by side with `jq -c .` reading and writing the same file. The file holds a page of
// groups, each with one element of every drawn kind (buttons and sliders with their parts,
// graphics with captions), and a list of 1024 rows. The sides take turns; the bench prints the
// times and ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
// jq's time includes its process start, which the line "jq on an empty object" shows.
//
//   pagemodel_bench [groups] [runs]        (default 500 groups, 7 runs, at least 5)
#include "benchpanel.h"
#include "benchstats.h"
#include "core/jsonfile.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
using benchpanel::ReadAll;
using benchpanel::WriteAll;



// The picture is only a name here: the bench writes no picture file, so it is carried through load
// and save as plain text.
Json::Value Image(const std::string& picture) {
  Json::Value b(Json::objectValue);
  b["value"] = picture;
  return b;
}

// Both parts take their names from the button's, so "Btn7" brings "Btn7_img" and "Btn7_txt"; a
// caller that passes a name once gets part names that are distinct too.
Json::Value Button(const std::string& name, int x, int y) {
  Json::Value b(Json::objectValue);
  b["value"] = "up";
  b["type"] = "normal";
  b["flags"] = 3;
  b["imageUp"] = Element(name + "_img", "image", 0, 0, 100, 40, Image("btn.png"));
  b["textUp"] = Element(name + "_txt", "text", 0, 0, 100, 40, Text(name));
  return Element(name, "button", x, y, 100, 40, b);
}

// One group of every drawn kind.
Json::Value Group(int n) {
  // The number ends the name of each element made here, which keeps the groups' names apart: group
  // 7 holds Btn7, Txt7, Sld7 and so on.
  const std::string id = std::to_string(n);
  Json::Value slider(Json::objectValue);
  slider["value"] = 10.0;
  slider["min"] = 0.0;
  slider["max"] = 100.0;
  slider["length"] = 200;
  slider["nSteps"] = 101;
  slider["type"] = "hfield";
  slider["textType"] = "move";
  // The knob is a whole button, so a slider also brings that button's own image and text.
  slider["buttonCur"] = Button("Knob" + id, 0, 0);
  slider["textCur"] = Element("Val" + id, "text", 0, 0, 40, 20, Text("%.0f"));
  slider["imageMin"] = Element("Min" + id, "image", 0, 0, 200, 10, Image("min.png"));
  Json::Value graphic(Json::objectValue);
  graphic["value"] = "Zone " + id;
  graphic["g_type"] = "rectangle";
  graphic["c_type"] = "left_top";
  graphic["n_corners"] = 4;
  graphic["flags"] = 3;
  graphic["caption"] = Element("Cap" + id, "text", 10, 0, 60, 20, Text("Zone"));
  // Four corners in order around a box 200 wide and 90 high, as many as n_corners says. Only the
  // first spells out std::pair; the other braces take their type from it.
  for (auto [x, y] : {std::pair{0, 10}, {200, 10}, {200, 100}, {0, 100}}) {
    Json::Value p(Json::objectValue);
    p["x"] = x;
    p["y"] = y;
    graphic["points"].append(p);
  }
  Json::Value anim(Json::objectValue);
  anim["value"] = "clip.anm";
  anim["type"] = "anmFile";
  Json::Value body(Json::objectValue);
  body["value"] = 1;
  // A reference into body, so the appends below land in it; the member starts as null and becomes
  // an array at the first append. Element gets body only after the last of them.
  Json::Value& parts = body["elements"];
  parts.append(Button("Btn" + id, 0, 0));
  parts.append(Element("Txt" + id, "text", 110, 0, 100, 20, Text("Text " + id)));
  parts.append(Element("Img" + id, "image", 220, 0, 40, 40, Image("pic.png")));
  parts.append(Element("Sld" + id, "slider", 0, 50, 220, 40, slider));
  parts.append(Element("Gfx" + id, "graphic", 0, 100, 200, 100, graphic));
  parts.append(Element("Anm" + id, "animation", 220, 50, 40, 40, anim));
  return Element("Group" + id, "group", 0, 0, 300, 200, body);
}

// Builds from the inside out: the groups, then the list as the page's last element, then the page
// in the screen's mainPages. The appends and assignments copy whole trees, but main calls this
// before any timing.
std::string MakePanel(int groups, int rows) {
  Json::Value elements(Json::arrayValue);
  for (int g = 0; g < groups; ++g)
    elements.append(Group(g));
  Json::Value list(Json::objectValue);
  list["value"] = 1;
  list["type"] = "vfield";
  // The rows go under "groups", so nothing is appended here; the empty array is set outright to
  // keep the member in the file.
  list["elements"] = Json::Value(Json::arrayValue);
  for (int r = 0; r < rows; ++r) {
    const std::string id = std::to_string(r);
    Json::Value row(Json::objectValue);
    row["value"] = 1;
    row["elements"].append(Button("RowBtn" + id, 0, 0));
    row["elements"].append(Element("RowTxt" + id, "text", 100, 0, 100, 40, Text("Row " + id)));
    list["groups"].append(Element("Row" + id, "group", 0, 0, 200, 40, row));
  }
  elements.append(Element("List", "list", 0, 300, 200, 400, list));
  Json::Value page(Json::objectValue);
  page["name"] = "Main_Page";
  page["type"] = "normal";
  page["x"] = page["y"] = 0;
  page["width"] = 1024;
  page["height"] = 768;
  page["elements"] = elements;
  page["pages"] = Json::Value(Json::arrayValue);
  Json::Value screen(Json::objectValue);
  screen["name"] = "landscape";
  screen["type"] = "normal";
  screen["width"] = 1024;
  screen["height"] = 768;
  screen["mainPages"].append(page);
  return WriteStyledJson(screen);
}



// Ours: the file read, parsed, loaded into a screen, saved and written.
bool Ours(const QString& in, const QString& out, int& elements) {
  // The screen and both JSON trees are locals, so taking them apart falls within the measured time
  // as well.
  Json::Value root;
  if (!ParseJson(ReadAll(in).toStdString(), root))
    return false;
  CScreen screen(nullptr, 1);
  // The panel holds exactly one page; any other count fails the run, and the check also guards
  // GetPage(0) below.
  if (!screen.LoadJson(root, 0, false) || screen.PageCount() != 1)
    return false;
  elements = screen.GetPage(0)->ElementCount();
  Json::Value saved(Json::objectValue);
  screen.SaveJson(saved, -1);
  return WriteAll(out, WriteStyledJson(saved));
}

// The output file must be set before the start; jq then writes straight to it, not through this
// process. The wait has no time limit, and it returns false when jq cannot be started. The exit
// code means something only after a normal exit, hence the order of the tests.
bool Jq(const QString& in, const QString& out) {
  QProcess jq;
  jq.setStandardOutputFile(out);
  jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), in});
  return jq.waitForFinished(-1) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is no number, and the lower bounds catch it: "x x" runs 1 group and
  // 5 runs.
  const int groups = std::max(1, argc > 1 ? std::atoi(argv[1]) : 500);
  const int runs = std::max(5, argc > 2 ? std::atoi(argv[2]) : 7);
  QTemporaryDir dir;
  const QString in = dir.filePath("panel.json"), ours = dir.filePath("ours.json"), ref = dir.filePath("jq.json"),
                empty = dir.filePath("empty.json");
  // The 1024 rows are also written out in the summary's text below, so the two must change
  // together.
  if (!WriteAll(in, MakePanel(groups, 1024)) || !WriteAll(empty, "{}")) {
    std::fprintf(stderr, "cannot write the panel file\n");
    return 1;
  }
  std::vector<double> ratio, oursTimes, jqTimes, jqEmpty;
  int elements = 0;
  for (int r = 0; r < runs; ++r) {
    double o = 0, j = 0;
    TakeTurns(
        r, [&] { o = Seconds([&] { return Ours(in, ours, elements); }); },
        [&] { j = Seconds([&] { return Jq(in, ref); }); });
    // Measured once a run and reported on its own; it is not taken off jq's time, so the ratio
    // keeps the process start.
    const double e = Seconds([&] { return Jq(empty, dir.filePath("e.json")); });
    // A negative time marks a failed side. One failure, ours included, ends the bench without a
    // summary, since a ratio needs both times.
    if (o < 0 || j < 0 || e < 0) {
      std::fprintf(stderr, "run %d failed (is jq installed?)\n", r + 1);
      return 1;
    }
    oursTimes.push_back(o);
    jqTimes.push_back(j);
    jqEmpty.push_back(e);
    // Speed is the inverse of time, so jq's time goes on top: 0.6 s against our 0.2 s gives 3.00.
    // The ratio is taken within each run, so its median need not equal the ratio of the two
    // medians.
    ratio.push_back(j / o);
  }
  const Summary o = Summarise(oursTimes), j = Summarise(jqTimes), e = Summarise(jqEmpty), q = Summarise(ratio);
  std::printf("panel file of %.1f MB: %d groups of every kind (%d page elements) and a list of 1024 rows; %d runs\n",
              static_cast<double>(QFile(in).size()) / 1e6, groups, elements, runs);
  std::printf("  ours, load and save:       min %.3f s  median %.3f s  max %.3f s\n", o.min, o.median, o.max);
  std::printf("  jq -c . (read and write):  min %.3f s  median %.3f s  max %.3f s\n", j.min, j.median, j.max);
  std::printf("  jq on an empty object:     min %.3f s  median %.3f s  max %.3f s\n", e.min, e.median, e.max);
  // Here min is our worst run, while in the lines of times above it is the fastest.
  std::printf("  ratio ours/reference speed (above 1 = we are faster): min %.2f  median %.2f  max %.2f\n", q.min,
              q.median, q.max);
  return 0;
}
