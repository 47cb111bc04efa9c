// A picture of the live panel to look at (not a test): the main window finds the simulated
// HC4100 on a pty as on USB and shows its panel template (the small panel fixture as
// "IP_Switcher.qcp" in the program folder's res/) emulated on the canvas, with one button
// held down.
// Run under a display inside `unshare -n`: livepanelshot FILE.png
#include "app/mainfrm.h"

#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "device/devicetables.h"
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: livepanelshot FILE.png\n");
    return 2;
  }
  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  const QString res = home.path() + "/res/";
  QDir().mkpath(res);
  QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp");
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(panelfixture::Folder() + "/" + pic, res + pic);

  const QString link = home.path() + "/ttySIM0";
  QProcess sim;
  sim.start(QStringLiteral(QXMS_SIM_DIR "/sim_controller"),
            {"--profile", "hc4100", "--link", link, "--state", home.path() + "/state.json"});
  if (!sim.waitForReadyRead(5000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
  ReloadComPortTable();
  int result = 1;
  {
    CMainFrame frame(std::make_unique<LoopbackNetwork>());
    if (frame.Create()) {
      frame.resize(1400, 800);
      frame.show();
      frame.StartDirectConnection();
      if (QTest::qWaitFor([&] { return frame.View()->GetProject() != nullptr; }, 10000)) {
        QTest::qWait(500);
        CElement* button = frame.View()->GetProject()->FindElement("ButtonOutput_1", "Main_Page", QString(), QString());
        if (button) {
          const PanelRect r = button->GetVisibleRect();
          const CanvasRect& d = frame.View()->Layout().display;
          const int zoom = frame.View()->Zoom();
          frame.View()->OnLButtonDown(0, d.left + (r.left + r.right) / 2 * zoom / 100,
                                      d.top + (r.top + r.bottom) / 2 * zoom / 100);
        }
        QTest::qWait(300);
        result = frame.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
      } else {
        std::fprintf(stderr, "no panel on the canvas\n");
      }
    }
  }
  sim.terminate();
  sim.waitForFinished(2000);
  return result;
}
