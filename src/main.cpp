#include "app/quitonpaint.h"
#include "app/qxtool.h"
#include "platform/fontconfigload.h"
#include "platform/heaptuning.h"
#include "platform/workerpool.h"
#include "project/picturedecodes.h"
#include "ui/iconcachestyle.h"
#include "ui/qtprompts.h"

#include <QApplication>
#include <QThreadPool>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

int Run(int argc, char** argv) {
  QApplication app(argc, argv);
  qxms::FontConfigLoadApplicationMade();
  std::setlocale(LC_NUMERIC, "C");  // numbers always print with a '.'
  QCoreApplication::setApplicationName("QXMS");
  QGuiApplication::setDesktopFileName("qxms");  // the desktop entry, whose icon is the window's
  QtPrompts::Install();  // message boxes and file dialogs of the real program
  CIconCacheStyle::Install();
  CQXToolApp theApp;
  const bool started = theApp.InitInstance(QCoreApplication::arguments());
  qxms::WaitFontConfigLoad();  // the font list's thread ends while the application exists
  if (!started)
    return 0;
  // For the start-up bench only: leave once the window has painted.
  QuitOnFirstPaint quitOnPaint;
  if (qEnvironmentVariableIsSet("QXMS_QUIT_AFTER_SHOWN"))
    app.installEventFilter(&quitOnPaint);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  qxms::KeepFreedHeap();
  qxms::BeginFontConfigLoad();  // beside the application's and the window's making
  const int code = Run(argc, argv);
  qxms::WaitFontConfigLoad();
  // The end waits for no worker of ours (one may wait on a file that never answers); one still at
  // work must not find the program's statics destroyed under it, so they are left to the process.
  if (qxms::FileWorkPool().activeThreadCount() > 0 || PictureDecodes::Pool().activeThreadCount() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
