// Pictures of the IP switcher panels to look at (not a test): the simulated HC4100 found on a
// pty as on USB, its panel fitted from its status tables with output 2 routed to input 1 on
// the canvas; then the built-in IP switcher made 40 x 12 with some endpoints bound.
// Run under a display inside `unshare -n`: app_iplinesshot CONTROLLER.png SWITCHER.png
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "common/testutil.h"

#include "common/loopbacknetwork.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Presses and releases the left button at the centre of a named element, then waits up to three
// seconds for the view's object timers to end. The view must already hold a project, since it is
// used without a check. A name not on the main page is passed over silently, so the picture then
// shows the panel without that press.
void Click(CTestWindow& frame, const QString& name) {
  CElement* e = frame.View()->GetProject()->FindElement(name, "Main_Page", QString(), QString());
  if (!e)
    return;
  const PanelRect r = e->GetVisibleRect();
  const CanvasRect& d = frame.View()->Layout().display;
  const int zoom = frame.View()->Zoom();
  // The element's rectangle is in page points and the mouse handlers take client points, so the
  // centre is scaled by the zoom and moved by the display's corner. With left 100, right 140, zoom
  // 50 and a display starting at 10, x is 10 + 120 * 50 / 100 = 70.
  const int x = d.left + (r.left + r.right) / 2 * zoom / 100, y = d.top + (r.top + r.bottom) / 2 * zoom / 100;
  frame.View()->OnLButtonDown(0, x, y);
  frame.View()->OnLButtonUp(0, x, y);
  QTest::qWaitFor([&] { return !frame.View()->HasObjectTimers(); }, 3000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Checked after QApplication is built, because that takes Qt's own options out of argc and argv.
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_iplinesshot CONTROLLER.png SWITCHER.png\n");
    return 2;
  }
  // Declared before the simulator and the window, so the folder is removed only after both are
  // gone.
  QTemporaryDir home;
  // Set before the folders are reset and before any window exists, so the run works in the
  // temporary home.
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  const QString res = home.path() + "/res/";
  QDir().mkpath(res);
  const QDir source(FixturePath("/../res"));
  for (const QString& name : source.entryList(QDir::Files))
    QFile::copy(source.filePath(name), res + name);

  const QString link = home.path() + "/ttySIM0";
  QProcess sim;
  sim.start(SimPath("/sim_controller"),
            {"--profile", "hc4100", "--link", link, "--state", home.path() + "/state.json"});
  // The first output is the sign that the simulator is up; only then is its link named as a serial
  // port and the port table reloaded.
  if (!sim.waitForReadyRead(5000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
  ReloadComPortTable();
  // Stays 1 unless the first picture is saved, so a controller that is not found also ends as a
  // failure.
  int result = 1;
  {
    // The inner scope destroys the window while the simulator still runs, so the port does not
    // vanish under an open connection.
    CTestWindow frame(std::make_unique<LoopbackNetwork>());
    if (frame.Create()) {
      frame.Window().resize(1400, 860);
      frame.Window().show();
      frame.DeviceLinks().StartDirectConnection();
      CSDevice* device = nullptr;
      const bool found = QTest::qWaitFor(
          [&] {
            // Read again on each pass, since the canvas device may change while the connection is
            // made; the last value is used below.
            device = frame.Selection().m_pCanvasDevice;
            return device && device->m_nKind == KIND_HC4100 && device->m_pController && device->m_nOutputs > 0;
          },
          10000);
      if (found) {
        frame.View()->LoadSwitcherTemplate(device);  // fitted from the tables now read
        QTest::qWait(300);
        // The output is pressed first and the input second: the pair makes the route.
        Click(frame, "ButtonOutput_2");
        Click(frame, "ButtonInput_1");
        QTest::qWait(300);
        result = frame.Window().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;

        CSDevice* sw = frame.Panes().SwitcherAt(0);
        if (sw && sw->CreateIPSwitcher("Hall", 40, 12, 1)) {
          for (size_t o = 0; o < sw->m_Outputs.size(); ++o) {
            // Spreads the outputs over the inputs in steps of three: with 40 inputs, output index
            // 1 takes input index 3 and index 11 takes 33. The modulo keeps the index in range
            // when there are fewer inputs.
            sw->m_Outputs[o]->m_nId = sw->m_Inputs[(o * 3) % sw->m_Inputs.size()]->m_nId;
            sw->m_Outputs[o]->m_strHost = QStringLiteral("10.0.2.%1").arg(o + 1);
            // Just the first five outputs get an index and a state, so both sorts of line appear
            // in the picture.
            if (o < 5) {
              sw->m_Outputs[o]->m_nIndex = static_cast<int>(o);
              sw->m_Outputs[o]->m_nState = 1;
            }
          }
          for (size_t i = 0; i < sw->m_Inputs.size(); ++i)
            sw->m_Inputs[i]->m_strHost = QStringLiteral("10.0.1.%1").arg(i + 1);
          frame.Panes().ShowDeviceOnCanvas(sw, true);
          frame.Selection().ShowCanvasPanelNow();
          sw->ColorPanelLists();  // as the IP switcher code does after binding
          frame.InvalidateCanvas();
          QTest::qWait(300);
          // This can only turn the result to 1, so a failure to save the first picture is not
          // hidden by a good second one.
          if (!frame.Window().grab().save(QString::fromLocal8Bit(argv[2])))
            result = 1;
        } else {
          std::fprintf(stderr, "no IP switcher\n");
          result = 1;
        }
      } else {
        std::fprintf(stderr, "no controller on the canvas\n");
      }
    }
  }
  sim.terminate();
  // A simulator still running after two seconds is killed by QProcess's destructor.
  sim.waitForFinished(2000);
  return result;
}
