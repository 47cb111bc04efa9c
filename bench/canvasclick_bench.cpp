// A click on the configuration in the IP System pane whose panel template is a page of 20,000
// elements (the shipped IP switcher template with 20,000 image elements of 8 x 8 after its first
// page's own): the whole window shown, the whole res/ installed, the click delivered on a turn of
// the window's own loop, which then runs until the panel is shown and fitted whole. Printed: the
// longest turn of the loop from the click on (the longest gap of a precise 1 ms timer, what a key
// waits for) and the window thread's CPU in its longest turn, beside the same meters over an empty
// step as long; and the time until the panel is shown. min / median / max over the runs. No
// public tool does this job: the reference is the program before, built beside it (bench/README.md).
//
//   canvasclick_bench [runs] [elements]        (default 7 runs, 20000 elements)
#include "benchstats.h"
#include "benchwindow.h"
#include "common/loopbacknetwork.h"
#include "common/manydots.h"
#include "common/testwindow.h"

#include "app/ipsystem/controllerview.h"
#include "app/canvas/framecanvas.h"
#include "app/panes/framepanes.h"
#include "device/csdevice.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The window thread's CPU between the ticks of a precise 1 ms timer: the longest.
class CpuTurnMeter {
public:
  CpuTurnMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const double now = benchwindow::ThreadCpuMs();
      m_fLongest = std::max(m_fLongest, now - m_fLast);
      m_fLast = now;
    });
  }
  void Start() {
    m_fLast = benchwindow::ThreadCpuMs();
    m_fLongest = 0;
    m_timer.start();
  }
  double StopMs() {
    m_timer.stop();
    return std::max(m_fLongest, benchwindow::ThreadCpuMs() - m_fLast);
  }

private:
  QTimer m_timer;
  double m_fLast = 0, m_fLongest = 0;
};

bool WriteTemplate(const QString& path, int elements) {
  QFile in(path);
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = in.readAll();
  in.close();
  std::unique_ptr<Json::CharReader> parse(reader.newCharReader());
  if (!parse->parse(bytes.constData(), bytes.constData() + bytes.size(), &root, &errors))
    return false;
  const std::string text = TemplateWithManyDots(std::move(root), elements);
  QFile out(path);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QXMS_TEST_NET", "1");
  QApplication app(argc, argv);
  const int runs = std::max(3, argc > 1 ? std::atoi(argv[1]) : 7);
  const int elements = std::max(1, argc > 2 ? std::atoi(argv[2]) : 20000);

  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  if (!benchwindow::CopyTree(QStringLiteral(QXMS_FIXTURES "/../res/"), home.path() + "/res/") ||
      !WriteTemplate(home.filePath("res/IP_Switcher.qcp"), elements)) {
    std::fprintf(stderr, "cannot install res/ with the template\n");
    return 1;
  }
  QDir().mkpath(home.filePath("Switchers"));
  QFile configuration(home.filePath("Switchers/Hall.swt"));
  if (!configuration.open(QIODevice::WriteOnly) ||
      configuration.write(R"({"switcher" : {"name" : "Hall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Input 1"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Output 1"}]}})") < 0)
    return 1;
  configuration.close();

  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  frame.Window().resize(1500, 900);
  frame.Window().show();
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CControllerView& ip = *frame.Panes().ControllerView();
  benchwindow::RunLoopUntil([&] { return !frame.Panes().SwitcherListUnderway(); }, 10000);
  if (!frame.Panes().LoadSwitcherFile(QStringLiteral("Hall")) || !frame.Panes().SwitcherAt(2))
    return 1;
  CSDevice* sw = frame.Panes().SwitcherAt(2);
  ip.RefreshTree(false);
  benchwindow::RunLoopMs(300);

  const auto shown = [&] {
    const CDeviceProject* p = frame.View()->GetProject();
    return !frame.Panes().CanvasShowPending() && p && p->GetControllingDevice() == sw &&
           !frame.View()->PanelFitPending();
  };
  std::vector<double> wall, cpu, until, emptyWall, emptyCpu;
  benchwindow::TurnMeter turns;
  CpuTurnMeter cpuTurns;
  for (int r = 0; r < runs; ++r) {
    // Nothing shown, the panel before taken apart, the loop quiet.
    frame.Panes().ShowDeviceOnCanvas(nullptr, true);
    frame.View()->SetProject(nullptr);
    benchwindow::RunLoopUntil([&] { return !frame.View()->ReleasePending(); }, 60000);
    benchwindow::RunLoopMs(300);
    QElapsedTimer clock;
    turns.Start();
    cpuTurns.Start();
    QTimer::singleShot(0, [&] {
      clock.start();
      ip.Tree()->m_hLastSelected = static_cast<QTreeWidgetItem*>(sw->m_hItem);
      ip.OnTreeSelect();
    });
    benchwindow::RunLoopUntil([&] { return clock.isValid() && shown(); }, 120000);
    until.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    benchwindow::RunLoopMs(50);  // the paint after it
    wall.push_back(turns.StopMs());
    cpu.push_back(cpuTurns.StopMs());
    // An empty step as long.
    turns.Start();
    cpuTurns.Start();
    benchwindow::RunLoopMs(static_cast<int>(until.back()) + 50);
    emptyWall.push_back(turns.StopMs());
    emptyCpu.push_back(cpuTurns.StopMs());
  }
  const auto print = [](const char* what, const std::vector<double>& v) {
    const Summary s = Summarise(v);
    std::printf("  %-46s min %8.1f  median %8.1f  max %8.1f ms\n", what, s.min, s.median, s.max);
  };
  std::printf("a click on a configuration whose panel has %d elements more, %d runs\n", elements, runs);
  print("longest turn from the click (wall)", wall);
  print("window thread's CPU in its longest turn", cpu);
  print("until the panel is shown, fitted whole", until);
  print("empty step: longest turn (wall)", emptyWall);
  print("empty step: longest turn's CPU", emptyCpu);
  return 0;
}
