#include "app/mainfrm.h"

namespace {
constexpr char kTitle[] = "Tessaly Management Software  v.1.1.0";
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromLatin1(kTitle));
  resize(1400, 800);
}

CMainFrame::~CMainFrame() = default;
