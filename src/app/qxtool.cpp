#include "app/qxtool.h"

#include "app/view/aboutdlg.h"
#include "app/mainfrm.h"
#include "app/scan/scanconnections.h"
#include "app/panes/paneart.h"
#include "app/programicon.h"
#include "app/panes/sprojectview.h"
#include "platform/appglobals.h"

#include <QApplication>
#include <csignal>

CQXToolApp::CQXToolApp() {
  g_strCommandLine.clear();
}

CQXToolApp::~CQXToolApp() {
  m_pMainWnd.reset();
  g_strCommandLine.clear();
}

bool CQXToolApp::InitInstance(const QStringList& arguments) {
  g_strCommandLine = arguments;
  // Sockets: a write to a peer that has gone must fail with an error, not end the process.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    qxms::AppMessageBox(QStringLiteral("Windows sockets initialization failed."), qxms::MB_ICONWARNING);
    return false;
  }
  // Every window of the program shows its icon, the one its desktop entry names.
  QApplication::setWindowIcon(ProgramIcon());
  // The one pane the window shows at start takes its toolbar's pictures as it is made.
  paneart::ReadToolbarPicturesAhead({std::begin(CSProjectView::kToolbarPictures), std::end(CSProjectView::kToolbarPictures)});
  m_pMainWnd = std::make_unique<CMainFrame>();
  connect(m_pMainWnd.get(), &CMainFrame::AppAboutRequested, this, &CQXToolApp::OnAppAbout);
  if (!m_pMainWnd->Create())
    return false;
  m_pMainWnd->showNormal();
  // A second copy learns at once, not at its first scan, that the first one holds the ports.
  m_pMainWnd->Scan().SayHeldScanPorts();
  return true;
}

void CQXToolApp::OnAppAbout() {
  CAboutDlg dlg(m_pMainWnd.get());
  dlg.DoModal();
}
