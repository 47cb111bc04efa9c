/*
 * Puts a real main window behind a thin forwarding class. The window is either a Frame made here,
 * whose overrides offer certain steps to the owner's hooks first, or one borrowed from a started
 * application, which knows nothing of the hooks. The methods forward to m_frame, so a test drives
 * both kinds alike. A hook is looked up at each call, so a test may set or clear it between calls.
 */
#include "testwindow.h"

#include "app/mainfrm.h"
#include "app/qxtool.h"

// The window with the tests' hooks in place of its own steps.
class CTestWindow::Frame : public CMainFrame {
public:
  // The owner is still being built here, its hooks not yet constructed, so only the reference is
  // kept. Virtual calls made inside CMainFrame's constructor run its own versions, not the
  // overrides below.
  Frame(CTestWindow& owner, std::unique_ptr<IFrameNetwork> network, const DeviceLinksMaker& makeDeviceLinks)
      : CMainFrame(std::move(network), nullptr, makeDeviceLinks), m_owner(owner) {}

  // The qualified call in the lambda runs the window's own step without coming back to this
  // override. The lambda captures by reference, so a hook must call it before returning and not
  // store it.
  void RunScanDialogModal(CDialogNetScan& dialog) override {
    if (auto& hook = m_owner.hooks.runScanDialog)
      hook(dialog, [&] { CMainFrame::RunScanDialogModal(dialog); });
    else
      CMainFrame::RunScanDialogModal(dialog);
  }
  // A hook that notes the flag and then calls base() watches the scan; one that leaves base() out
  // replaces the window's step.
  void OnScanRunning(bool running) override {
    if (auto& hook = m_owner.hooks.scanRunning)
      hook(running, [&] { CMainFrame::OnScanRunning(running); });
    else
      CMainFrame::OnScanRunning(running);
  }
  void TakeReportedGroups(bool receivers, const std::vector<int>& records) override {
    if (auto& hook = m_owner.hooks.reportedGroups)
      hook(receivers, records, [&] { CMainFrame::TakeReportedGroups(receivers, records); });
    else
      CMainFrame::TakeReportedGroups(receivers, records);
  }
  void InvalidateCanvas() override {
    if (auto& hook = m_owner.hooks.invalidateCanvas)
      hook([&] { CMainFrame::InvalidateCanvas(); });
    else
      CMainFrame::InvalidateCanvas();
  }
  // The hook's answer is the result, and it gets no base to fall back on.
  bool ConfirmSaveSwitcher() override {
    if (auto& hook = m_owner.hooks.confirmSaveSwitcher)
      return hook();
    return CMainFrame::ConfirmSaveSwitcher();
  }
  // The hook runs at the moment of posting, not when the command would run; without base() the
  // command is not posted.
  void PostCommand(int id) override {
    if (auto& hook = m_owner.hooks.postCommand)
      hook(id, [&] { CMainFrame::PostCommand(id); });
    else
      CMainFrame::PostCommand(id);
  }

private:
  CTestWindow& m_owner;
};

// Members are initialized in declaration order: the frame is made, m_frame binds to it, and
// m_Panes then binds to a part of it.
CTestWindow::CTestWindow(std::unique_ptr<IFrameNetwork> network, const DeviceLinksMaker& makeDeviceLinks)
    : m_pFrame(std::make_unique<Frame>(*this, std::move(network), makeDeviceLinks)),
      m_frame(*m_pFrame),
      m_Panes(m_frame.m_Panes) {}

// m_pFrame stays empty, so the destructor leaves the application's window alone.
CTestWindow::CTestWindow(const CQXToolApp& app) : m_frame(*app.MainFrame()), m_Panes(m_frame.m_Panes) {}

// Defined here because unique_ptr needs the whole Frame type to delete it. The hooks are destroyed
// before the frame, but virtual calls from CMainFrame's destructor no longer reach the overrides
// that read them.
CTestWindow::~CTestWindow() = default;

QMainWindow& CTestWindow::Window() const { return m_frame; }
bool CTestWindow::Create() { return m_frame.Create(); }
bool CTestWindow::SendCommand(int id) { return m_frame.SendCommand(id); }
// The call is virtual and passes the hook, so a hook that calls this instead of base() enters
// itself again.
void CTestWindow::PostCommand(int id) { m_frame.PostCommand(id); }
CCommandRouter& CTestWindow::Router() { return m_frame.Router(); }
CCommandMap& CTestWindow::FrameCommands() { return m_frame.FrameCommands(); }
CCommandMap& CTestWindow::CanvasCommands() { return m_frame.CanvasCommands(); }
int CTestWindow::OnIPCommandData(uintptr_t wParam, intptr_t lParam) { return m_frame.OnIPCommandData(wParam, lParam); }

CFrameLog& CTestWindow::Log() const { return m_frame.Log(); }
void CTestWindow::AddStatusLine(const QString& text) { m_frame.AddStatusLine(text); }
void CTestWindow::AddStatusLineTimed(const QString& text) { m_frame.AddStatusLineTimed(text); }
bool CTestWindow::SaveStatusLog() { return m_frame.SaveStatusLog(); }

CFrameCanvas& CTestWindow::Canvas() { return m_frame.Canvas(); }
CChildView* CTestWindow::View() const { return m_frame.View(); }
void CTestWindow::InvalidateCanvas() { m_frame.InvalidateCanvas(); }
CFrameBars& CTestWindow::Bars() { return m_frame.Bars(); }
CRibbonBar* CTestWindow::RibbonBar() const { return m_frame.RibbonBar(); }
CCommandBarCustomize& CTestWindow::Customize() { return m_frame.Customize(); }
CDeviceLinks& CTestWindow::DeviceLinks() { return m_frame.DeviceLinks(); }
CFirmwareDelivery& CTestWindow::Firmware() { return m_frame.Firmware(); }
COverIPRing& CTestWindow::OverIP() { return m_frame.OverIP(); }
CIPCommandEngine& CTestWindow::IPEngine() { return m_frame.IPEngine(); }
void CTestWindow::RefreshAllSwitchers() { m_frame.RefreshAllSwitchers(); }
void CTestWindow::TakeReportedGroups(bool receivers, const std::vector<int>& records) {
  m_frame.TakeReportedGroups(receivers, records);
}
CSelectionRouting& CTestWindow::Selection() { return m_frame.Selection(); }
CIPSystemCommands& CTestWindow::IPSystem() { return m_frame.IPSystem(); }
CFramePanes& CTestWindow::Panes() { return m_frame.Panes(); }
CScanConnections& CTestWindow::Scan() { return m_frame.Scan(); }
CSendBeforeDrop& CTestWindow::SendBeforeDrop() { return m_frame.SendBeforeDrop(); }
bool CTestWindow::ConfirmSaveSwitcher() { return m_frame.ConfirmSaveSwitcher(); }
void CTestWindow::ClearProperties() { m_frame.ClearProperties(); }
CFrameProject& CTestWindow::Project() const { return m_frame.Project(); }
CFrameDocking& CTestWindow::Docking() { return m_frame.Docking(); }
CDesigner& CTestWindow::Designer() { return m_frame.Designer(); }
CDevTools& CTestWindow::DevTools() { return m_frame.DevTools(); }
CDesignerKeys& CTestWindow::DesignerKeys() { return m_frame.DesignerKeys(); }
CViewCommands& CTestWindow::ViewCommands() { return m_frame.ViewCommands(); }
CFrameSettings& CTestWindow::Settings() { return m_frame.Settings(); }
// A reference to the window's own field: a write through it changes the window directly, with no
// repaint or update from here.
int& CTestWindow::FirmwareControls() { return m_frame.m_bFirmwareControls; }
