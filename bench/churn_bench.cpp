// The canvas's snapshot while objects move (the churn): a page of 100,000 objects over the page,
// in the drawing order a picture (16 x 16, 1,000 files), a text of one line, a shape and a text
// of two lines (drawn through its bitmap) in turn, shown whole on a shown canvas with the whole
// res/ installed beside the page's pictures. Then 2,000 of its objects are moved each turn of
// the window's loop (scattered over the drawing order; each moved 3 px right, and back at its
// next move): first with no snapshot under way, for as many turns as the last snapshot took
// (60 before the first), then while a snapshot of the page is drawn, from its ask until it is
// written. Printed for each, per run: the moves' own CPU of the window's thread in a turn
// (worst, median), the whole turn's CPU (from one turn's moves to the next's: the snapshot's
// share and the paints with them; worst, median), the turns, and the peak resident memory from
// the first turn on (VmHWM, set back at the start), with the snapshot's over the moves alone.
// Then the same beside busy loops (child processes spinning on the CPUs this process may use;
// CHURN_BENCH_BUSY of them, 2 by default, 0 for none; run under `taskset` to share few cores).
// No public tool does this job: the reference is the program before, built beside it
// (scripts/bench_compare.py).
//
//   churn_bench [runs] [objects] [moved a turn]     (3 runs, 100000, 2000; QT_QPA_PLATFORM=offscreen)
#include "benchstats.h"
#include "benchwindow.h"
#include "common/fakehost.h"
#include "common/quietcanvashost.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/estexture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kNames = 1000;

// Resident memory at its height since it was last set back (kB).
long PeakKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}
void ResetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

// Turns the loop until `done` holds or `limitMs` passed; false when it did not hold.
bool TurnUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  bool over = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] { over = over || done() || clock.elapsed() > limitMs; });
  poll.start(2);
  while (!over)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

Json::Value ReadProject(const QString& path) {
  QFile f(path);
  Json::Value root;
  if (!f.open(QIODevice::ReadOnly) || !ParseJson(f.readAll().toStdString(), root))
    return Json::Value();
  return root;
}

// The small panel's first page of `count` objects, 8 px apart in rows of 125 over the page (the
// 94th row starts again at the top), each 24 x 16: a picture of res/, a text of one line, a
// shape, a text of two lines, in turn, all of one depth.
bool ChurnPage(const QString& home, int count, Json::Value& root) {
  root = ReadProject(QStringLiteral(QXMS_FIXTURES "/common/fixtures/panel_small/panel_small.qcp"));
  Json::Value& page = root["landscapeView"]["mainPages"][0];
  Json::Value text, shape;
  for (const Json::Value& e : page["elements"]) {
    if (e["type"].asString() == "text")
      text = e;
    else if (e["type"].asString() == "graphic")
      shape = e;
  }
  if (text.isNull() || shape.isNull())
    return false;
  QImage picture(16, 16, QImage::Format_ARGB32);
  for (int i = 0; i < kNames; ++i) {
    picture.fill(QColor::fromHsv(i * 359 / kNames, 180, 230));
    if (!picture.save(home + QStringLiteral("res/churn%1.png").arg(i)))
      return false;
  }
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value e;
    switch (i % 4) {
    case 0:
      e["type"] = "image";
      e["body"]["value"] = QStringLiteral("churn%1.png").arg(i / 4 % kNames).toStdString();
      e["expand"] = 0;
      e["fixtype"] = 0;
      e["lock"] = 0;
      e["pos"] = 0;
      break;
    case 1:
    case 3:
      e = text;
      e["body"]["value"] = i % 4 == 1 ? QStringLiteral("T%1").arg(i).toStdString()
                                      : QStringLiteral("%1\n%2").arg(i / 100).arg(i % 100).toStdString();
      e["body"]["size"] = 7;
      e["body"]["flags"] = i % 4 == 1 ? 0 : 4;  // of several lines: drawn through its bitmap
      break;
    default:
      e = shape;
      e["body"].removeMember("caption");  // one object a shape
      e["body"]["c_type"] = "none";
      e["body"]["value"] = "";
      e["body"]["fl_color"] = (QColor::fromHsv(i % 360, 200, 200).name().mid(1) + "A0").toStdString();
      e["body"]["points"] = Json::Value(Json::arrayValue);
      for (const auto& [x, y] : {std::pair{0, 0}, {23, 0}, {23, 15}, {0, 15}}) {
        Json::Value point;
        point["x"] = x;
        point["y"] = y;
        e["body"]["points"].append(point);
      }
      break;
    }
    e["name"] = QStringLiteral("Churn%1").arg(i).toStdString();
    e["depth"] = 2;
    e["visible"] = 1.0;
    e["x"] = 10 + (i % 125) * 8;
    e["y"] = 10 + (i / 125 % 93) * 8;
    e["width"] = 24;
    e["height"] = 16;
    elements.append(e);
  }
  page["elements"] = elements;
  page["pages"] = Json::Value(Json::arrayValue);
  return true;
}

struct Phase {
  std::vector<double> moves, turns;  // the moves' CPU and the whole turn's, ms, each turn
  double peakMb = 0;
  double ms = 0;  // from the first turn to the last
};

// `moved` objects of `order` moved each turn, the turn after the last one, until `over` holds
// after a turn's moves (or 120 s passed); the moves of turn t go on from where turn t - 1's ended.
Phase Churn(const std::vector<ESObject*>& order, int moved, long long& next, const std::function<bool(int)>& over) {
  Phase out;
  malloc_trim(0);
  ResetPeak();
  const auto n = static_cast<long long>(order.size());
  bool done = false;
  double turnStart = -1;
  int turns = 0;
  QElapsedTimer clock;
  clock.start();
  std::function<void()> turn = [&] {
    const double now = benchwindow::ThreadCpuMs();
    if (turnStart >= 0)
      out.turns.push_back(now - turnStart);
    turnStart = now;
    if (done || over(turns) || clock.elapsed() > 120000) {
      done = true;
      return;
    }
    const double start = benchwindow::ThreadCpuMs();  // the moves alone, not the snapshot's ask
    for (int j = 0; j < moved; ++j, ++next) {
      // A step coprime with the page's count: each object once a pass, scattered over the order.
      ESObject* o = order[static_cast<size_t>(next * 7919 % n)];
      const PanelRect r = o->GetElement()->GetDisplayRect();
      const int dx = next / n % 2 == 0 ? 3 : 0;
      o->SetRect({r.left + dx, r.top, r.right + dx, r.bottom}, kFullClipRect, PanelPoint{});
    }
    out.moves.push_back(benchwindow::ThreadCpuMs() - start);
    ++turns;
    QTimer::singleShot(0, turn);
  };
  QTimer::singleShot(0, turn);
  while (!done)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  out.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  out.peakMb = static_cast<double>(PeakKb()) / 1024.0;
  return out;
}

struct Worst {
  double worst = 0, median = 0;
};
Worst Of(const std::vector<double>& v) {
  if (v.empty())
    return {};
  const Summary s = Summarise(v);
  return {s.max, s.median};
}

void Runs(const QString& home, int runs, int count, int moved, int busy) {
  Json::Value root;
  if (!ChurnPage(home, count, root)) {
    std::printf("the page was not made\n");
    return;
  }
  BusyLoops loops(busy);
  const char* beside = busy > 0 ? "beside busy loops" : "quiet";
  {
    FakeDeviceHost deviceHost;
    CSDevice device;
    device.SetOwner(&deviceHost);
    QuietCanvasHost host;
    CChildView view;
    view.resize(1030, 774);
    view.show();
    QApplication::processEvents();
    auto project = std::make_unique<CDeviceProject>(&device, &host);
    if (!project->LoadJson(root, 0, false)) {
      std::printf("the page did not load\n");
      return;
    }
    project->ResetRuntime();
    CDeviceProject* shown = project.get();
    view.SetMainFrame(&host);
    view.SetProject(std::move(project));
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    view.viewport()->update();
    const bool whole = TurnUntil(
        [&] {
          return shown->Scene().ShowsPending() == 0 && !host.cache.DecodesPending() && !view.PicturesPending();
        },
        120000);
    TurnUntil([] { return false; }, 300);
    const std::vector<ESObject*> order = shown->Scene().DepthOrder();
    int pictures = 0;
    for (const ESObject* o : order)
      pictures += o->GetKind() == ESObject::kImage && o->GetTexture() && o->GetTexture()->HasImage() ? 1 : 0;
    std::printf("%s: a page of %d objects (%d pictures in), %s; %d moved a turn\n", beside,
                static_cast<int>(order.size()), pictures, whole ? "whole" : "not whole after 120 s", moved);
    std::fflush(stdout);
    g_strProjectFolder = home;
    g_strProjectName = QStringLiteral("churn.qcp");
    const QString file = home + QStringLiteral("churn_00.png");
    long long next = 0;
    int snapshotTurns = 60;
    std::vector<double> worst, worstAlone, median, medianAlone, turnWorst, turnWorstAlone, ratio;
    for (int r = 0; r < runs; ++r) {
      const int turnsAlone = snapshotTurns;
      const Phase alone = Churn(order, moved, next, [&](int turns) { return turns >= turnsAlone; });
      QFile::remove(file);
      bool asked = false;
      const Phase with = Churn(order, moved, next, [&](int) {
        if (!asked) {
          asked = true;
          view.RequestSnapshot();
          return false;
        }
        return QFileInfo::exists(file) && !view.SnapshotRequested();
      });
      snapshotTurns = std::max(1, static_cast<int>(with.moves.size()));
      const Worst m = Of(with.moves), ma = Of(alone.moves), t = Of(with.turns), ta = Of(alone.turns);
      worst.push_back(m.worst);
      median.push_back(m.median);
      worstAlone.push_back(ma.worst);
      medianAlone.push_back(ma.median);
      turnWorst.push_back(t.worst);
      turnWorstAlone.push_back(ta.worst);
      ratio.push_back(alone.peakMb > 0 ? with.peakMb / alone.peakMb : 0);
      std::printf("  run %d, %s: with a snapshot drawn (written after %.0f ms, %d turns): the moves' CPU in a turn "
                  "worst %.1f ms, median %.1f; a whole turn's CPU worst %.1f ms, median %.1f; peak RSS %.0f MB | the "
                  "moves alone (%d turns): the moves' CPU worst %.1f ms, median %.1f; a whole turn's worst %.1f ms, "
                  "median %.1f; peak RSS %.0f MB | peak with a snapshot over alone %.3fx\n",
                  r + 1, beside, with.ms, static_cast<int>(with.moves.size()), m.worst, m.median, t.worst, t.median,
                  with.peakMb, static_cast<int>(alone.moves.size()), ma.worst, ma.median, ta.worst, ta.median,
                  alone.peakMb, ratio.back());
      std::fflush(stdout);
    }
    QFile::remove(file);
    const Summary w = Summarise(worst), md = Summarise(median), wa = Summarise(worstAlone),
                  mda = Summarise(medianAlone), tw = Summarise(turnWorst), twa = Summarise(turnWorstAlone),
                  k = Summarise(ratio);
    std::printf("churn %s (min / median / max of %d runs): with a snapshot drawn, the moves' CPU in a turn worst "
                "%.1f / %.1f / %.1f ms, median %.1f / %.1f / %.1f; a whole turn's CPU worst %.1f / %.1f / %.1f; the moves "
                "alone worst %.1f / %.1f / %.1f ms, median %.1f / %.1f / %.1f; a whole turn's worst %.1f / %.1f / "
                "%.1f; peak RSS with a snapshot over alone %.3f / %.3f / %.3f\n",
                beside, runs, w.min, w.median, w.max, md.min, md.median, md.max, tw.min, tw.median, tw.max, wa.min,
                wa.median, wa.max, mda.min, mda.median, mda.max, twa.min, twa.median, twa.max, k.min, k.median,
                k.max);
    std::fflush(stdout);
    view.SetProject(nullptr);
    TurnUntil([&] { return !host.cache.DecodesPending(); }, 10000);
  }
  loops.End();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const int count = std::max(4, argc > 2 ? std::atoi(argv[2]) : 100000);
  const int moved = std::clamp(argc > 3 ? std::atoi(argv[3]) : 2000, 1, count);
  bool given = false;
  const int asked = qEnvironmentVariableIntValue("CHURN_BENCH_BUSY", &given);
  const int busy = given ? std::clamp(asked, 0, 64) : 2;
  // The installed program's folder: the whole res/, the page's pictures beside it.
  QTemporaryDir dir;
  const QString home = dir.path() + "/";
  if (!benchwindow::CopyTree(QStringLiteral(QXMS_FIXTURES "/../res/"), home + "res/")) {
    std::fprintf(stderr, "cannot install res/\n");
    return 1;
  }
  qputenv("QXMS_HOME", home.toLocal8Bit());
  qxms::ResetFolders();
  Runs(home, runs, count, moved, 0);
  if (busy > 0)
    Runs(home, runs, count, moved, busy);
  return 0;
}
