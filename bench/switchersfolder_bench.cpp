// The whole window over a Switchers folder of many files: the start (the application made, its
// window shown and the first list of configurations in) and the longest turn of the window's
// loop while the IP System pane reads its list again (as a scan's start or a save does), beside
// the same meter over an empty step. The program's whole res/ folder is installed in a
// temporary home, as the installer puts it. Prints one line a run; bench/switchersfolder.sh
// runs two builds of it taking turns and sums them up.
//   switchersfolder_bench [files, default 100000] [swt | txt, default swt] [list reads, default 3]
// swt: every file a configuration ("Config000001.swt", empty); txt: other files, beside two
// configurations.
#include "app/ipsystem/controllerview.h"
#include "app/panes/framepanes.h"
#include "app/qxtool.h"
#include "benchwindow.h"
#include "common/testwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace benchwindow;

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(0, atoi(argv[1])) : 100000;
  const bool configurations = argc <= 2 || QByteArray(argv[2]) != "txt";
  const int reads = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
  QTemporaryDir home;
  if (!home.isValid())
    return 1;
  const QString at = home.path() + "/";
  qputenv("QXMS_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(at + ".config"));
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("QXMS");
  if (!CopyTree(QStringLiteral(QXMS_FIXTURES "/../res/"), at + "res/"))
    return 1;
  QDir().mkpath(at + "Switchers");
  for (int i = 0; i < files; ++i)
    QFile(at + QString::asprintf(configurations ? "Switchers/Config%06d.swt" : "Switchers/File%06d.txt", i))
        .open(QIODevice::WriteOnly);
  if (!configurations)
    for (const char* name : {"Switchers/Lobby.swt", "Switchers/Hall.qsw"})
      QFile(at + name).open(QIODevice::WriteOnly);

  // The start: the window made and shown, until its first list of configurations is in.
  QElapsedTimer clock;
  clock.start();
  const double cpu0 = ThreadCpuMs();
  CQXToolApp theApp;
  if (!theApp.InitInstance({QString::fromLocal8Bit(argv[0])}))
    return 1;
  CTestWindow frame(theApp);
  RunLoopUntil([&] { return !frame.Panes().SwitcherNameList().isEmpty(); }, 60000);
  const double startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const double startCpuMs = ThreadCpuMs() - cpu0;
  const int listed = static_cast<int>(frame.Panes().SwitcherNameList().size());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  RunLoopMs(1000);

  TurnMeter meter;
  meter.Start();
  RunLoopMs(1000);
  const double emptyMs = meter.StopMs();

  // The pane's list read, in a turn of the loop, and the turns after it.
  double readTurnMs = 0;
  std::vector<double> readCpu;
  for (int i = 0; i < reads; ++i) {
    meter.Start();
    const double c0 = ThreadCpuMs();
    QTimer::singleShot(0, [&] { frame.Panes().ControllerView()->RefreshSwitcherList(); });
    RunLoopMs(1500);
    readCpu.push_back(ThreadCpuMs() - c0);
    readTurnMs = std::max(readTurnMs, meter.StopMs());
  }
  std::sort(readCpu.begin(), readCpu.end());
  std::printf("start_ms %.1f start_cpu_ms %.1f listed %d empty_turn_ms %.1f read_turn_ms %.1f read_cpu_ms %.1f\n",
              startMs, startCpuMs, listed, emptyMs, readTurnMs, readCpu[readCpu.size() / 2]);
  std::fflush(stdout);
  std::_Exit(0);  // what a worker still reads dies with the process
}
