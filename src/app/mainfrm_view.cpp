// The small commands around the canvas and the panes: zoom, the Devices pane's display mode,
// the maker's web pages, About, exit, the local-network choice, the emulator and the canvas
// snapshot, the library export and the whole-file copies.
#include "app/mainfrm.h"
#include "platform/appglobals.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "platform/webaddress.h"
#include "project/childview.h"
#include "project/estexture.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int ID_APP_ABOUT = 57664;
constexpr double kClockSeconds = 60.0;  // the project clock ticks every minute
constexpr int kMinZoom = 10, kMaxZoom = 500, kZoomStep = 10;

// The maker's pages under the web base address, by command.
struct WebPage {
  int id;
  const char* path;
};
constexpr WebPage kWebPages[] = {
    {319, "support/downloads/"},       // "Software Downloads"
    {351, "support/guides/"},          // "Tech Guides"
    {352, "products/overview/"},       // "Quick Overview"
    {353, "support/update-history/"},  // "Update History"
    {354, ""},                         // "Website": the home page
};

}  // namespace

void CMainFrame::RegisterViewCommands() {
  CCommandMap& map = m_FrameCommands;
  for (const int id : {265, 4212})
    map.OnCommand(id, [this] { OnZoomActualSize(); });
  for (const int id : {266, 4213})
    map.OnCommand(id, [this] { OnZoomFitToWindow(); });
  map.OnCommand(267, [this] { OnZoomIn(); });
  map.OnCommand(268, [this] { OnZoomOut(); });
  map.OnCommand(251, [this] { ShowDevicesAsTree(); });
  map.OnCommand(252, [this] { ShowDevicesAsIcons(); });
  for (const WebPage& page : kWebPages)
    map.OnCommand(page.id, [this, id = page.id] { OnWebPage(id); });
  map.OnCommand(359, [this] { OnAbout(); });
  map.OnCommand(599, [this] { OnExportLibraries(); });
  map.OnCommand(212, [this] { OnExitApplication(); });
  map.OnCommand(499, [this] { OnLocalNetwork(); });
  map.OnCommand(595, [this] { OnEmulator(); });
  map.OnCommand(819, [this] { OnSnapshot(); });
}

void CMainFrame::ReadWebSettings() {
  qxms::SetWebBaseAddress(
      m_pSettings->GetProfileString(QStringLiteral("Web"), QStringLiteral("BaseAddress"), QString::fromLatin1(qxms::kDefaultWebBase)));
}

void CMainFrame::CheckRibbonButton(int id, bool checked) {
  if (QAction* button = m_Router.FindAction(id)) {
    button->setCheckable(true);
    button->setChecked(checked);
  }
}

// --- zoom

void CMainFrame::OnZoomActualSize() {
  SetZoom(100, true);
  SetFitToWindow(0, true);
}

void CMainFrame::OnZoomFitToWindow() { SetFitToWindow(m_bFitToWindow ? 0 : 1, true); }

void CMainFrame::OnZoomIn() {
  const int next = std::min((m_nZoom / kZoomStep + 1) * kZoomStep, kMaxZoom);
  if (next == m_nZoom)
    return;
  SetFitToWindow(0, true);
  SetZoom(next, true);
}

void CMainFrame::OnZoomOut() {
  const int next = std::max((m_nZoom / kZoomStep - 1) * kZoomStep, kMinZoom);
  if (next == m_nZoom)
    return;
  SetFitToWindow(0, true);
  SetZoom(next, true);
}

// --- the Devices pane's display mode: only the check marks differ; the tree is the same

void CMainFrame::ShowDevicesAsTree() {
  if (m_nDevicesViewMode == 0)
    return;
  m_nDevicesViewMode = 0;
  CheckRibbonButton(251, true);
  CheckRibbonButton(252, false);
  if (m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTree(false);
}

void CMainFrame::ShowDevicesAsIcons() {
  if (m_nDevicesViewMode == 1)
    return;
  m_nDevicesViewMode = 1;
  CheckRibbonButton(251, false);
  CheckRibbonButton(252, true);
  if (m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTree(false);
}

// --- help

QString CMainFrame::WebPageAddress(int id) {
  for (const WebPage& page : kWebPages)
    if (page.id == id)
      return qxms::WebAddress(QString::fromLatin1(page.path));
  return {};
}

void CMainFrame::OnWebPage(int id) {
  const QString address = WebPageAddress(id);
  if (address.isEmpty() || qxms::Prompts().ShellOpen(address))
    return;
  // No browser took the page: the address, to open by hand.
  qxms::Prompts().MessageBox(this,
                             QStringLiteral("No web browser could be started for the page.\n\nIts address is:\n") +
                                 address,
                             QStringLiteral("Tessaly Website"), qxms::MB_OK | qxms::MB_ICONINFORMATION);
}

void CMainFrame::OnAbout() { SendCommand(ID_APP_ABOUT); }

// --- the window

void CMainFrame::OnExitApplication() {
  if (m_pDesigner->m_nModuleEditDepth > 0) {
    m_pDesigner->CloseModuleEdit();
    return;
  }
  close();  // the close box's way, with its questions
}

void CMainFrame::RestartProjectClock() {
  if (m_wndView)
    m_wndView->StartClockTimer(kClockSeconds);
}

void CMainFrame::OnLocalNetwork() {
  CheckRibbonButton(499, true);
  CheckRibbonButton(494, false);
  m_pScan->m_bLanControl = 1;
}

void CMainFrame::OnEmulator() { m_pDesigner->OnEmulator(); }

void CMainFrame::OnSnapshot() {
  if (m_wndView)
    m_wndView->RequestSnapshot();
}

// --- files

void CMainFrame::OnExportLibraries() {
  const QString path = qxms::ChooseFileToWrite(this, QStringLiteral("Export Libraries"), QString(),
                                               QStringLiteral("Library Export file (*.ldx)"), QStringLiteral("ldx"));
  if (path.isEmpty())
    return;
  // Written whole under a temporary name: a failed export leaves an older file as it was.
  qxms::CFileWriter pack(path);
  bool written = pack.Open();
  for (CLibrary& library : m_Libraries) {
    if (!written)
      break;
    const QString file = library.GetPath();
    if (file.isEmpty())
      continue;
    // A library that cannot be read is reported and left out (nothing of it is written); a
    // failed or partial write ends the export.
    if (!ExportLibraryFile(pack.Device(), file, QFileInfo(file).fileName()) && pack.Failed())
      written = false;
  }
  if (!written || !pack.Commit())
    qxms::AppMessageBox(QStringLiteral("Library Export file create failed!"), qxms::MB_OK, this);
}

bool CMainFrame::ExportLibraryFile(QIODevice& packFile, const QString& path, const QString& entryName) {
  if (path.isEmpty())
    return false;
  QByteArray bytes;
  const qxms::WholeFileRead read = qxms::ReadWholeFile(path, qxms::kMaxDocumentFileBytes, bytes);
  if (read != qxms::WholeFileRead::Read) {
    QString text = QStringLiteral("Library (") + path + QStringLiteral(") export failed!");
    if (const QString refused = qxms::FileRefusedText(read, path, qxms::kMaxDocumentFileBytes); !refused.isEmpty())
      text += QLatin1Char('\n') + refused;
    qxms::AppMessageBox(text, qxms::MB_OK, this);
    return false;
  }
  return WritePackEntry(packFile, entryName, bytes);
}

bool CMainFrame::CopyFileWhole(const QString& source, const QString& destination) {
  QByteArray bytes;
  return qxms::ReadWholeFile(source, qxms::kMaxBinaryFileBytes, bytes) == qxms::WholeFileRead::Read &&
         qxms::WriteFileWhole(destination, bytes);
}

bool CMainFrame::ImportLibraryFromBuffer(CLibrary* library, const QString& path, const char* data, int64_t length,
                                         int /*flag*/) {
  if (!library)
    return false;
  library->Load(path);
  // A file refused as too large leaves the open library as it was: nothing to merge into.
  if (library->GetPath() != path)
    return false;
  return library->Import(data, length);
}
