#include "app/canvas/framecanvas.h"

#include "core/undorecord.h"
#include "network/ipcommandengine.h"
#include "platform/folders.h"
#include "platform/prompts.h"

#include <QMainWindow>
#include <utility>

CFrameCanvas::CFrameCanvas(IFrameCanvasHost& host, QMainWindow& window, CIPCommandEngine& engine)
    : m_host(host), m_window(window), m_engine(engine), m_PanelServices(*this, host, engine) {
  m_TextureCache.SetLog([this](const QString& line) { m_host.AddStatusLine(line); });
  for (CLibrary& library : m_Libraries)
    library.SetOwner(this);
}

CFrameCanvas::~CFrameCanvas() = default;

bool CFrameCanvas::CreateCanvasView() {
  m_wndView = new CChildView(&m_window);
  // The canvas is the reference the libraries draw their previews for.
  for (CLibrary& library : m_Libraries)
    library.SetPreviewWindow(m_wndView);
  m_wndView->SetMainFrame(this);
  m_wndView->LoadPictures(qxms::ResourceFolder());
  m_window.setCentralWidget(m_wndView);
  m_window.setFocusProxy(m_wndView);  // the keyboard focus of the window goes to the canvas
  return true;
}

void CFrameCanvas::DetachView() {
  if (m_wndView) {
    m_wndView->SetProject(nullptr);  // before the image store its pictures come from
    m_wndView->StopClockTimer();
    m_wndView->SetMainFrame(nullptr);
  }
}

void CFrameCanvas::AddTimer(int kind, double seconds) {
  if (m_wndView)
    m_wndView->Timers().AddTimer(nullptr, seconds, kind);
}

void CFrameCanvas::KillTimerByKind(int kind) {
  if (m_wndView)
    m_wndView->Timers().KillTimerByKind(kind);
}

void CFrameCanvas::InvalidateCanvas() {
  // The canvas paints in the scroll area's viewport: the view's own update would not reach it.
  if (m_wndView)
    m_wndView->viewport()->update();
}

void CFrameCanvas::OnCommandTimer() { m_engine.OnCommandTimer(); }

void CFrameCanvas::OnReplyTimeout() { m_engine.OnReplyTimeout(); }

void CFrameCanvas::OnWaitTimer() {
  if (m_engine.OnWaitTimer() || m_host.StepFirmwareUpload())
    return;
  KillTimerByKind(CIPCommandEngine::kTimerWait);
  m_engine.WaitSeconds = 0;
}

void CFrameCanvas::ShowCanvasMessage(const QString& text) {
  qxms::AppMessageBox(text, qxms::MB_OK | qxms::MB_ICONINFORMATION, &m_window);
}

void CFrameCanvas::PushUndoCommand(std::unique_ptr<CUndoRecord> record) { m_host.PushUndoCommand(std::move(record)); }

bool CFrameCanvas::HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) {
  return m_host.HoldPanelPress(project, std::move(press));
}
