// The reference for the start-up bench: a Qt main window of the program's size with nothing
// in it, left once it has painted, as the program leaves under QXMS_QUIT_AFTER_SHOWN.
#include "app/quitonpaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1400, 800);
  QuitOnFirstPaint quitOnPaint;
  app.installEventFilter(&quitOnPaint);
  window.showNormal();
  return app.exec();
}
