// USB Device (command 495): the whole window shown, the whole res/ installed, each press
// delivered on a turn of the window's own loop as the Project pane's button runs it (the
// command's handler: the ribbon's checkable button also marks itself as it is pressed), the
// marks taken off the scan and connect buttons before it (connection mode 0). Printed:
// the time from the press to the first paint after its button took its mark (the first change on
// screen), the longest turn of the loop from the press until then, and the time until the
// command's USB scan started (the direct device made); min / median / max over the runs, beside
// the longest turn of an empty step as long. No public tool does this job: the reference is the program before, built beside it
// (bench/README.md).
//
//   usbdevice_bench [runs]        (default 9)
#include "benchstats.h"
#include "benchwindow.h"
#include "common/loopbacknetwork.h"
#include "common/testwindow.h"

#include "app/devices/devicelinks.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "network/networkscan.h"
#include "platform/folders.h"
#include "ui/commandrouter.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Every event passes here: the first paint after the pressed command's button took its mark.
class PressApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Paint && markedAtNs >= 0 && paintedAtNs < 0)
      paintedAtNs = clock.nsecsElapsed();
    return QApplication::notify(receiver, event);
  }
  QElapsedTimer clock;
  qint64 markedAtNs = -1, paintedAtNs = -1;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QXMS_TEST_NET", "1");
  PressApplication app(argc, argv);
  app.clock.start();
  const int runs = std::max(3, argc > 1 ? std::atoi(argv[1]) : 9);

  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  if (!benchwindow::CopyTree(QStringLiteral(QXMS_FIXTURES "/../res/"), home.path() + "/res/")) {
    std::fprintf(stderr, "cannot install res/\n");
    return 1;
  }
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  frame.Window().resize(1500, 900);
  frame.Window().show();
  benchwindow::RunLoopMs(500);
  std::vector<double> shown, turn, scanned, empty;
  benchwindow::TurnMeter turns;
  QAction* action = frame.Router().FindAction(scan::kCmdConnectUsb);
  if (!action)
    return 1;
  for (int r = 0; r < runs; ++r) {
    // No mode: no button marked, the window quiet.
    frame.Scan().NetworkScan().m_nConnectionMode = 0;
    frame.Router().RunUpdatePass();
    benchwindow::RunLoopMs(300);
    if (action->isChecked()) {
      std::fprintf(stderr, "the button is marked before its press\n");
      return 1;
    }
    app.markedAtNs = app.paintedAtNs = -1;
    const QMetaObject::Connection marked = QObject::connect(action, &QAction::toggled, [&](bool on) {
      if (on && app.markedAtNs < 0)
        app.markedAtNs = app.clock.nsecsElapsed();
    });
    qint64 pressedAtNs = -1;
    turns.Start();
    QTimer::singleShot(0, [&] {
      pressedAtNs = app.clock.nsecsElapsed();
      frame.Panes().OnConnectUsbDevice();
    });
    benchwindow::RunLoopUntil([&] { return app.paintedAtNs >= 0; }, 10000);
    turn.push_back(turns.StopMs());
    shown.push_back(app.paintedAtNs >= 0 ? static_cast<double>(app.paintedAtNs - pressedAtNs) / 1e6 : -1);
    benchwindow::RunLoopUntil([&] { return frame.DeviceLinks().DirectConnectionDevice() != nullptr; }, 10000);
    scanned.push_back(static_cast<double>(app.clock.nsecsElapsed() - pressedAtNs) / 1e6);
    QObject::disconnect(marked);
    // The USB scan of 30 port names ends; then an empty step as long as the wait for the paint.
    benchwindow::RunLoopMs(1000);
    turns.Start();
    benchwindow::RunLoopMs(static_cast<int>(std::max(1.0, shown.back())) + 20);
    empty.push_back(turns.StopMs());
  }
  const auto print = [](const char* what, const std::vector<double>& v) {
    const Summary s = Summarise(v);
    std::printf("  %-52s min %7.1f  median %7.1f  max %7.1f ms\n", what, s.min, s.median, s.max);
  };
  std::printf("USB Device (495), %d presses\n", runs);
  print("press to the first paint after its mark", shown);
  print("longest turn until then", turn);
  print("press to its USB scan started", scanned);
  print("empty step as long: longest turn", empty);
  return 0;
}
