// A picture of the live panel to look at (not a test). Without a profile: the main window finds
// the simulated HC4100 on a pty as on USB and shows its panel template (the small panel fixture
// as "IP_Switcher.qcp" in the program folder's res/) emulated on the canvas, with one button
// held down. With a matrix profile: the simulated matrix is found on the pty ("rs232": opened as
// a serial port, for the models known only by their report), shown with the program's own
// templates, and pictured once its report (or, for a report without an end rule, its names)
// was drawn; "scan": the simulated matrix listens on 127.0.0.2:23 and a network scan finds it.
// Run under a display inside `unshare -n`: livepanelshot FILE.png [PROFILE [rs232|scan]]
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"
#include "common/testutil.h"

#include "common/probetimings.h"
#include "common/scanframe.h"
#include "common/panelfixture.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/deviceprobe.h"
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
#include <cstring>

namespace {

// A press at the element's centre, in client points of the canvas.
void Press(CTestWindow& frame, const QString& name, bool release) {
  CDeviceProject* p = frame.View()->GetProject();
  CElement* e = p ? p->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
  if (!e)
    return;
  const PanelRect r = e->GetVisibleRect();
  const CanvasRect& d = frame.View()->Layout().display;
  const int zoom = frame.View()->Zoom();
  const int x = d.left + (r.left + r.right) / 2 * zoom / 100;
  const int y = d.top + (r.top + r.bottom) / 2 * zoom / 100;
  frame.View()->OnLButtonDown(0, x, y);
  if (release)
    frame.View()->OnLButtonUp(0, x, y);
  QTest::qWait(600);
}

QString Value(CTestWindow& frame, const QString& name) {
  CDeviceProject* p = frame.View()->GetProject();
  CElement* e = p ? p->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
  return e ? e->GetProperty("value") : QString();
}

enum class Link { Usb, Rs232, Scan };

// The matrix is shown once identified; then its report, or its names, are drawn.
bool ShowMatrix(ScanFrame& frame, Link via) {
  if (via == Link::Scan) {
    frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
    frame.Panes().OnNetworkScan();
    frame.Scan().NetworkScan().OnCommandStep();
    frame.Scan().NetworkScan().OnCommandStep();
    if (frame.DeviceLinks().m_FoundDevices.empty())
      return false;
    frame.Selection().SelectCanvasDevice(frame.DeviceLinks().m_FoundDevices.front().get(), true);
    frame.Selection().ShowCanvasPanelNow();
  } else if (via == Link::Rs232) {
    frame.DeviceLinks().m_DirectDevice = std::make_unique<CSDevice>(&frame.DeviceLinks());
    frame.DeviceLinks().m_pDirectDevice = frame.DeviceLinks().m_DirectDevice.get();
    frame.DeviceLinks().m_pDirectDevice->OpenSerialPort(1);
  } else {
    frame.DeviceLinks().StartDirectConnection();
  }
  CSDevice* d = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            d = frame.Selection().m_pCanvasDevice;
            return d && d->m_nKind != 0 && d->m_pController && frame.View()->GetProject();
          },
          10000))
    return false;
  CControllerLink& link = *d->m_pController;
  // Idle: the identification's session has run.
  if (!QTest::qWaitFor([&] { return link.IsQueueEmpty() && (link.m_bReady || link.m_nCurrentCommand == 95); }, 20000))
    return false;
  if (d->m_nKind != KIND_VEL6X6NT && via != Link::Scan) {
    link.QueueStatusPoll();
    QTest::qWait(1500);
  }
  // The routing matrices route from the panel: output 3 chosen and routed to input 2 shows
  // the markers.
  if (d->m_nKind == KIND_VEL8X8NT || d->m_nKind == KIND_VEL6X6NT || d->m_nKind == KIND_8X8SLIM) {
    Press(frame, "ButtonOutput_3", true);
    Press(frame, "ButtonInput_2", true);
  }
  return !Value(frame, "SwitchOutput_1").isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: livepanelshot FILE.png [PROFILE [rs232|scan]]\n");
    return 2;
  }
  const char* profile = argc > 2 ? argv[2] : nullptr;
  const Link via = argc < 4                           ? Link::Usb
                   : std::strcmp(argv[3], "rs232") == 0 ? Link::Rs232
                   : std::strcmp(argv[3], "scan") == 0  ? Link::Scan
                                                        : Link::Usb;
  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  const QString res = home.path() + "/res/";
  QDir().mkpath(res);
  if (profile) {
    const QDir source(FixturePath("/../res"));
    for (const QString& name : source.entryList(QDir::Files))
      QFile::copy(source.filePath(name), res + name);
  } else {
    QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp");
    for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
      QFile::copy(panelfixture::Folder() + "/" + pic, res + pic);
  }

  const QString link = home.path() + "/ttySIM0";
  QProcess sim;
  sim.start(SimPath("/sim_controller"),
            {"--profile", profile ? QString::fromLocal8Bit(profile) : QStringLiteral("hc4100"),
             via == Link::Scan ? "--tcp" : "--link", via == Link::Scan ? QStringLiteral("127.0.0.2:23") : link,
             "--state", home.path() + "/state.json"});
  if (!sim.waitForReadyRead(5000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
  ReloadComPortTable();
  int result = 1;
  {
    ScanFrame frame;
    if (frame.Create()) {
      frame.Window().resize(1400, 800);
      frame.Window().show();
      if (profile) {
        if (ShowMatrix(frame, via))
          result = frame.Window().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        else
          std::fprintf(stderr, "no report drawn on the canvas\n");
      } else {
        frame.DeviceLinks().StartDirectConnection();
        if (QTest::qWaitFor([&] { return frame.View()->GetProject() != nullptr; }, 10000)) {
          QTest::qWait(500);
          Press(frame, "ButtonOutput_1", false);
          result = frame.Window().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        } else {
          std::fprintf(stderr, "no panel on the canvas\n");
        }
      }
    }
  }
  sim.terminate();
  sim.waitForFinished(2000);
  return result;
}
