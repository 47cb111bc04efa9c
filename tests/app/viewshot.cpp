// Pictures of the view commands to look at (not a test): the small panel fixture emulating on
// the canvas (command 595) with the About box (command 359) open over it, and the PNG that the
// snapshot command (819) wrote. Run under a display inside `unshare -n`:
//   viewshot SCREEN.png SNAPSHOT.png
#include "app/view/aboutdlg.h"
#include "app/canvas/framecanvas.h"

#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/testwindow.h"
#include "platform/appglobals.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: viewshot SCREEN.png SNAPSHOT.png\n");
    return 2;
  }
  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  QDir().mkpath(home.path() + "/res");
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(panelfixture::Folder() + "/" + pic, home.path() + "/res/" + pic);
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  frame.Window().resize(1400, 850);
  frame.Window().show();
  auto owned = std::make_unique<CDeviceProject>(nullptr, &frame.Canvas());
  CDeviceProject* project = owned.get();
  frame.View()->SetProject(std::move(owned));
  if (!project->LoadJson(panelfixture::ProjectRoot(), 0, false))
    return 1;
  project->ResetRuntime();
  project->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  frame.SendCommand(595);
  QTest::qWait(300);

  g_strProjectFolder = home.path() + "/";
  g_strProjectName = QStringLiteral("Shot.qsp");
  frame.SendCommand(819);
  QTest::qWait(300);
  QTest::qWaitFor([&] { return !frame.View()->SnapshotRequested(); }, 10000);  // written beside the window
  const QString snapshot = home.path() + "/Shot_00.png";
  QFile::remove(QString::fromLocal8Bit(argv[2]));
  if (!QFile::copy(snapshot, QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "no snapshot written\n");
    return 1;
  }

  // The About box as the application shows it, opened by the command.
  CAboutDlg* about = nullptr;
  QSignalSpy aboutRequested(&frame.Window(), SIGNAL(AppAboutRequested()));
  frame.SendCommand(359);
  if (!aboutRequested.isEmpty()) {
    about = new CAboutDlg(&frame.Window());
    about->show();
  }
  QTest::qWait(500);
  const bool ok = about && QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
  delete about;
  return ok ? 0 : 1;
}
