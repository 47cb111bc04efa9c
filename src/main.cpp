#include "app/mainfrm.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // numbers always print with a '.'
  QCoreApplication::setApplicationName("QXMS");
  CMainFrame frame;
  frame.show();
  return app.exec();
}
