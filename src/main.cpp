#include "app/quitonpaint.h"
#include "app/qxtool.h"
#include "platform/heaptuning.h"
#include "ui/qtprompts.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
  qxms::KeepFreedHeap();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // numbers always print with a '.'
  QCoreApplication::setApplicationName("QXMS");
  QGuiApplication::setDesktopFileName("qxms");  // the desktop entry, whose icon is the window's
  QtPrompts::Install();  // message boxes and file dialogs of the real program
  CQXToolApp theApp;
  if (!theApp.InitInstance(QCoreApplication::arguments()))
    return 0;
  // For the start-up bench only: leave once the window has painted.
  QuitOnFirstPaint quitOnPaint;
  if (qEnvironmentVariableIsSet("QXMS_QUIT_AFTER_SHOWN"))
    app.installEventFilter(&quitOnPaint);
  return app.exec();
}
