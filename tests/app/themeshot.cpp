// Pictures of the main window in several visual themes and of the Options popup with its
// styles (not a test). Run under a display inside `unshare -n`: themeshot FOLDER
#include "common/loopbacknetwork.h"
#include "common/testwindow.h"
#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>

// Returns 2 without a folder argument, 1 when the window does not come up or any picture or popup
// fails, and 0 otherwise; a failure after the window is exposed does not stop the remaining
// pictures.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: themeshot FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir home;
  // Set before the frame is constructed, so whatever reads it from then on gets the temporary
  // folder. The frame is declared after that folder and so is destroyed before it is deleted.
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  frame.Window().move(0, 0);
  frame.Window().resize(1200, 760);
  frame.Window().show();
  if (!QTest::qWaitForWindowExposed(&frame.Window()))
    return 1;
  for (int id : {CDockingPaneManager::ID_PANE_STATUS, CDockingPaneManager::ID_PANE_PROPERTIES,
                 CDockingPaneManager::ID_PANE_IP_SYSTEM})
    frame.m_Panes.DockPane(id);
  frame.m_Panes.FindPane(CDockingPaneManager::ID_PANE_STATUS)->Content()->setFocus();
  frame.AddStatusLine(QStringLiteral("Ready."));
  QScreen* screen = frame.Window().screen();
  bool ok = true;
  const auto shoot = [&](const QString& name) {
    QTest::qWait(400);
    // Window id 0 grabs the screen itself, so popups, which are windows of their own, are in the
    // picture. The save stands left of && so that it still runs after an earlier failure.
    ok = screen->grabWindow(0, 0, 0, 1240, 800).save(out.filePath(name)) && ok;
  };
  for (int id : {2791, 2789, 2790, 2792, 2773, 2777, 2778, 2785, 2771, 2774, 2779, 2781, 2786, 2788}) {
    frame.SendCommand(id);
    frame.Router().RunUpdatePass();
    shoot(QStringLiteral("theme_%1.png").arg(id));
  }
  frame.SendCommand(2791);
  frame.Router().RunUpdatePass();
  QMenu* options = frame.RibbonBar()->OptionsMenu();
  QToolButton* button = frame.RibbonBar()->OptionsButton();
  // popup() returns at once, where exec() would block here until the menu closed and leave nothing
  // to grab.
  options->popup(button->mapToGlobal(QPoint(0, button->height())));
  ok = QTest::qWaitForWindowExposed(options) && ok;
  for (QAction* a : options->actions())
    if (a->menu() && a->text() == QStringLiteral("Other Styles")) {
      options->setActiveAction(a);
      a->menu()->popup(options->mapToGlobal(options->actionGeometry(a).topRight()));
      ok = QTest::qWaitForWindowExposed(a->menu()) && ok;
    }
  shoot(QStringLiteral("options.png"));
  return ok ? 0 : 1;
}
