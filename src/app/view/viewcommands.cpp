// The view, help and file commands around the canvas and the panes: zoom, the Devices pane's
// display mode, the maker's web pages, About, exit, the local-network choice, the emulator and the
// canvas snapshot, the library export and the whole-file copies; and the command map's own rows:
// which ids act, which are consumed, which only have an update handler, and which wait for the
// part of the program that builds their action. The order of the entries matters: the first
// entry that covers an id wins.
#include "app/view/viewcommands.h"

#include "core/imagepack.h"
#include "platform/appglobals.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/prompts.h"
#include "platform/webaddress.h"
#include "project/childview.h"
#include "project/estexture.h"
#include "project/library.h"
#include "ui/commandrouter.h"
#include "ui/ribbongallery.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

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

struct Range {
  int first, last;
};

// Actions that other parts of the program build; each registers its handler when built.
struct Pending {
  const char* owner;
  std::initializer_list<Range> ranges;
};
const Pending kPending[] = {
    {"network scan", {{492, 496}}},
    {"docking panes",
     {{130, 150}, {299, 304}, {306, 307}, {337, 337}, {4220, 4220}, {338, 338}, {4200, 4200}, {339, 346},
      {4201, 4208}, {2890, 2892}, {32791, 32805}, {32807, 32809}, {32811, 32812}, {32814, 32815}, {32839, 32839}}},
    {"project transfer", {{329, 330}}},
    {"IP matrix", {{552, 552}, {555, 556}, {558, 558}}},  // the IP System pane carries them out
};

// Commands that are taken and change nothing.
constexpr Range kConsumed[] = {{207, 208}, {297, 297}, {328, 328}, {394, 397}, {553, 554}, {557, 557},
                               {559, 570}, {572, 581}, {583, 591}, {593, 594}, {598, 598}, {604, 604},
                               {32888, 32888}};

constexpr Range kAlwaysDisabled[] = {{207, 208}, {219, 219}, {222, 223}, {225, 226}, {228, 229}, {234, 237},
                                     {247, 247}, {252, 252}, {259, 259}, {298, 298}, {328, 328}, {494, 494}};
// After the rows above and the specific rows: the first entry wins.
constexpr Range kAlwaysEnabled[] = {{211, 359}, {450, 451}, {453, 454}, {459, 460}, {464, 466}, {483, 483},
                                    {485, 490}, {498, 499}, {551, 594}, {598, 599}, {604, 604}, {607, 609},
                                    {819, 819}, {32771, 32773}};
// Their update handlers come with the docking panes.
constexpr Range kDockingUpdates[] = {{32791, 32815}, {32839, 32839}};

// The workflow buttons that show the ribbon context.
constexpr int kWorkflowButtons[] = {551, 552, 604, 555, 558, 563, 568, 571, 574, 578, 582, 581};

IRibbonGallery* AsGallery(QObject* control) { return dynamic_cast<IRibbonGallery*>(control); }

}  // namespace

CViewCommands::CViewCommands(IViewCommandsHost& host, QWidget& window, CCommandRouter& router,
                             std::span<CLibrary> libraries)
    : m_host(host), m_window(window), m_Router(router), m_Libraries(libraries) {}

void CViewCommands::RegisterCommands(CCommandMap& map) {
  // --- command entries
  for (const Pending& part : kPending)
    for (const Range& r : part.ranges)
      map.OnUnbuilt(r.first, r.last, part.owner);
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
  map.OnCommand(595, [this] { m_host.OnEmulator(); });
  map.OnCommand(819, [this] { OnSnapshot(); });
  for (const Range& r : kConsumed)
    map.OnConsumed(r.first, r.last);
  map.OnCommand(607, 609, [this](int id) { OnToggleFilter(id); });
  map.OnCommand(442, 444, [this](int id) { OnSampleCheck(id); });
  map.OnCommand(445, 447, [this](int id) { OnSampleRadio(id); });
  map.OnCommand(484, [this] { OnSampleToggle(); });
  map.OnNotify(467, kGallerySelect, [this](QObject* control) { return OnColorGallerySelect(control); });
  map.OnNotify(468, kGallerySelect, [this](QObject* control) { return OnUndoGallerySelect(control); });
}

void CViewCommands::RegisterUpdates(CCommandMap& map) {
  const auto disable = [](CCmdUI& ui) { ui.Enable(false); };
  const auto enable = [](CCmdUI& ui) { ui.Enable(true); };
  for (const Range& r : kAlwaysDisabled)
    map.OnUpdate(r.first, r.last, disable);
  const struct {
    int id;
    int (CChildView::*flag)() const;
  } canvasFlags[] = {{260, &CChildView::ShowGrid},
                     {261, &CChildView::SnapToGrid},
                     {262, &CChildView::ShowRulers},
                     {263, &CChildView::RulersToGrid}};
  for (const auto& f : canvasFlags) {
    const auto flag = f.flag;
    map.OnUpdate(f.id, [this, flag](CCmdUI& ui) {
      CChildView* canvas = m_host.CanvasView();
      ui.SetCheck(canvas && (canvas->*flag)() ? 1 : 0);
    });
  }
  map.OnUpdate(266, [this](CCmdUI& ui) { ui.SetCheck(m_host.FitToWindow() ? 1 : 0); });
  map.OnUpdate(337, [this](CCmdUI& ui) { ui.SetCheck(m_host.LayoutSaveMode() ? 1 : 0); });
  for (const Range& r : kAlwaysEnabled)
    map.OnUpdate(r.first, r.last, enable);
  map.OnUpdate(442, 444, [this](CCmdUI& ui) { ui.SetCheck(m_bSampleCheck[static_cast<size_t>(ui.m_nID - 442)]); });
  map.OnUpdate(445, 447, [this](CCmdUI& ui) { ui.SetCheck(ui.m_nID == 445 + m_nSampleRadio ? 1 : 0); });
  map.OnUpdate(484, [this](CCmdUI& ui) { ui.SetCheck(m_bSampleToggle ? 1 : 0); });
  map.OnUpdate(467, [this](CCmdUI& ui) { OnUpdateColorGallery(ui); });
  map.OnUpdate(468, [this](CCmdUI& ui) { OnUpdateUndoGallery(ui); });
  map.OnUpdate(2771, 2792, [this](CCmdUI& ui) { ui.SetCheck(ui.m_nID == m_host.ThemeId() ? 1 : 0); });
  for (const Range& r : kDockingUpdates)
    map.OnUpdatePending(r.first, r.last);
}

void CViewCommands::ReadWebSettings() {
  qxms::SetWebBaseAddress(
      m_host.ProfileString(QStringLiteral("Web"), QStringLiteral("BaseAddress"), QString::fromLatin1(qxms::kDefaultWebBase)));
}

void CViewCommands::CheckRibbonButton(int id, bool checked) {
  if (QAction* button = m_Router.FindAction(id)) {
    button->setCheckable(true);
    button->setChecked(checked);
  }
}

// --- zoom

void CViewCommands::OnZoomActualSize() {
  m_host.SetZoom(100, true);
  m_host.SetFitToWindow(0, true);
}

void CViewCommands::OnZoomFitToWindow() { m_host.SetFitToWindow(m_host.FitToWindow() ? 0 : 1, true); }

void CViewCommands::OnZoomIn() {
  const int zoom = m_host.Zoom();
  const int next = std::min((zoom / kZoomStep + 1) * kZoomStep, kMaxZoom);
  if (next == zoom)
    return;
  m_host.SetFitToWindow(0, true);
  m_host.SetZoom(next, true);
}

void CViewCommands::OnZoomOut() {
  const int zoom = m_host.Zoom();
  const int next = std::max((zoom / kZoomStep - 1) * kZoomStep, kMinZoom);
  if (next == zoom)
    return;
  m_host.SetFitToWindow(0, true);
  m_host.SetZoom(next, true);
}

// --- the Devices pane's display mode: only the check marks differ; the tree is the same

void CViewCommands::ShowDevicesAsTree() {
  if (m_nDevicesViewMode == 0)
    return;
  m_nDevicesViewMode = 0;
  CheckRibbonButton(251, true);
  CheckRibbonButton(252, false);
  m_host.RedrawDevicesTree();
}

void CViewCommands::ShowDevicesAsIcons() {
  if (m_nDevicesViewMode == 1)
    return;
  m_nDevicesViewMode = 1;
  CheckRibbonButton(251, false);
  CheckRibbonButton(252, true);
  m_host.RedrawDevicesTree();
}

// --- help

QString CViewCommands::WebPageAddress(int id) {
  for (const WebPage& page : kWebPages)
    if (page.id == id)
      return qxms::WebAddress(QString::fromLatin1(page.path));
  return {};
}

void CViewCommands::OnWebPage(int id) {
  const QString address = WebPageAddress(id);
  if (address.isEmpty() || qxms::Prompts().ShellOpen(address))
    return;
  // No browser took the page: the address, to open by hand.
  qxms::Prompts().MessageBox(&m_window,
                             QStringLiteral("No web browser could be started for the page.\n\nIts address is:\n") +
                                 address,
                             QStringLiteral("Tessaly Website"), qxms::MB_OK | qxms::MB_ICONINFORMATION);
}

void CViewCommands::OnAbout() { m_host.RunCommand(ID_APP_ABOUT); }

// --- the window

void CViewCommands::OnExitApplication() {
  if (m_host.ModuleEditDepth() > 0) {
    m_host.CloseModuleEdit();
    return;
  }
  m_host.CloseWindow();  // the close box's way, with its questions
}

void CViewCommands::RestartProjectClock() {
  if (CChildView* canvas = m_host.CanvasView())
    canvas->StartClockTimer(kClockSeconds);
}

void CViewCommands::OnLocalNetwork() {
  CheckRibbonButton(499, true);
  CheckRibbonButton(494, false);
  m_host.SetLanControl();
}

void CViewCommands::OnSnapshot() {
  if (CChildView* canvas = m_host.CanvasView())
    canvas->RequestSnapshot();
}

// --- files

void CViewCommands::OnExportLibraries() {
  const QString path = qxms::ChooseFileToWrite(&m_window, QStringLiteral("Export Libraries"), QString(),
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
    qxms::AppMessageBox(QStringLiteral("Library Export file create failed!"), qxms::MB_OK, &m_window);
}

bool CViewCommands::ExportLibraryFile(QIODevice& packFile, const QString& path, const QString& entryName) {
  if (path.isEmpty())
    return false;
  QByteArray bytes;
  const qxms::WholeFileRead read = qxms::ReadWholeFile(path, qxms::kMaxDocumentFileBytes, bytes);
  if (read != qxms::WholeFileRead::Read) {
    QString text = QStringLiteral("Library (") + path + QStringLiteral(") export failed!");
    if (const QString refused = qxms::FileRefusedText(read, path, qxms::kMaxDocumentFileBytes); !refused.isEmpty())
      text += QLatin1Char('\n') + refused;
    qxms::AppMessageBox(text, qxms::MB_OK, &m_window);
    return false;
  }
  return WritePackEntry(packFile, entryName, bytes);
}

bool CViewCommands::CopyFileWhole(const QString& source, const QString& destination) {
  QByteArray bytes;
  return qxms::ReadWholeFile(source, qxms::kMaxBinaryFileBytes, bytes) == qxms::WholeFileRead::Read &&
         qxms::WriteFileWhole(destination, bytes);
}

bool CViewCommands::ImportLibraryFromBuffer(CLibrary* library, const QString& path, const char* data, int64_t length,
                                            int /*flag*/) {
  if (!library)
    return false;
  library->Load(path);
  // A file refused as too large leaves the open library as it was: nothing to merge into.
  if (library->GetPath() != path)
    return false;
  return library->Import(data, length);
}

// --- the sample controls

void CViewCommands::OnSampleCheck(int id) {
  int& flag = m_bSampleCheck[static_cast<size_t>(id - 442)];
  flag = !flag;
}

void CViewCommands::OnSampleRadio(int id) { m_nSampleRadio = id - 445; }

void CViewCommands::OnSampleToggle() { m_bSampleToggle = !m_bSampleToggle; }

void CViewCommands::OnUpdateColorGallery(CCmdUI& ui) {
  if (IRibbonGallery* gallery = AsGallery(ui.m_pOther))
    gallery->SetCheckedItem(m_nGalleryColor);
  ui.Enable();
}

int CViewCommands::OnColorGallerySelect(QObject* control) {
  IRibbonGallery* gallery = AsGallery(control);
  if (!gallery)
    return 0;
  if (gallery->SelectedItemId() >= 0)
    m_nGalleryColor = gallery->SelectedItemId();
  return 1;
}

void CViewCommands::OnUpdateUndoGallery(CCmdUI& ui) {
  if (m_host.IsEmulating())
    return;
  ui.Enable();
  IRibbonGallery* gallery = AsGallery(ui.m_pOther);
  if (!gallery)
    return;
  // One entry for each edit the history can undo.
  const int count = m_host.UndoCount();
  gallery->RemoveAllItems();
  // Ids from 0: pointing at item k lights items 0 to k and announces k + 1 actions.
  for (int i = 1; i <= count; ++i)
    gallery->AddItem(i - 1, QString::asprintf("Undo String %i", i));
  gallery->OnSelectionChanged();
  gallery->SetHeight(count * gallery->ItemHeight() + 2);
}

int CViewCommands::OnUndoGallerySelect(QObject* control) {
  if (m_host.IsEmulating())
    return 0;
  IRibbonGallery* gallery = AsGallery(control);
  if (!gallery)
    return 0;
  qxms::AppMessageBox(QString::asprintf("Undo last %i actions", gallery->SelectedIndex() + 1), qxms::MB_OK, &m_window);
  return 1;
}

// --- the device-category filter and the ribbon context

void CViewCommands::OnToggleFilter(int id) {
  m_nDeviceFilter ^= 1 << (id - 607);
  UpdateFilterButtons();
}

void CViewCommands::SetDeviceFilter(int filter) {
  m_nDeviceFilter = filter;
  UpdateFilterButtons();
}

void CViewCommands::UpdateFilterButtons() {
  if (!m_host.HasRibbon())
    return;
  for (int bit = 0; bit < 3; ++bit)
    if (QAction* button = m_Router.FindAction(607 + bit)) {
      button->setCheckable(true);
      button->setChecked((m_nDeviceFilter >> bit) & 1);
    }
}

void CViewCommands::SetRibbonContext(int id) {
  if (!m_host.HasRibbon())
    return;
  m_nRibbonContext = id;
  for (int button : kWorkflowButtons)
    if (QAction* action = m_Router.FindAction(button)) {
      action->setCheckable(true);
      action->setChecked(id == button);
    }
  if (m_nRibbonContext == 581)
    m_nRibbonContext = 0;
}
