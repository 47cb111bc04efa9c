#include "testwindow.h"

#include "app/mainfrm.h"
#include "app/qxtool.h"

// The window with the tests' hooks in place of its own steps.
class CTestWindow::Frame : public CMainFrame {
public:
  Frame(CTestWindow& owner, std::unique_ptr<IFrameNetwork> network, const DeviceLinksMaker& makeDeviceLinks)
      : CMainFrame(std::move(network), nullptr, makeDeviceLinks), m_owner(owner) {}

  void RunScanDialogModal(CDialogNetScan& dialog) override {
    if (auto& hook = m_owner.hooks.runScanDialog)
      hook(dialog, [&] { CMainFrame::RunScanDialogModal(dialog); });
    else
      CMainFrame::RunScanDialogModal(dialog);
  }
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
  bool ConfirmSaveSwitcher() override {
    if (auto& hook = m_owner.hooks.confirmSaveSwitcher)
      return hook();
    return CMainFrame::ConfirmSaveSwitcher();
  }
  void PostCommand(int id) override {
    if (auto& hook = m_owner.hooks.postCommand)
      hook(id, [&] { CMainFrame::PostCommand(id); });
    else
      CMainFrame::PostCommand(id);
  }

private:
  CTestWindow& m_owner;
};

CTestWindow::CTestWindow(std::unique_ptr<IFrameNetwork> network, const DeviceLinksMaker& makeDeviceLinks)
    : m_pFrame(std::make_unique<Frame>(*this, std::move(network), makeDeviceLinks)), m_Panes(m_pFrame->m_Panes) {}

CTestWindow::~CTestWindow() = default;

QMainWindow& CTestWindow::Window() const { return *m_pFrame; }
bool CTestWindow::Create() { return m_pFrame->Create(); }
bool CTestWindow::SendCommand(int id) { return m_pFrame->SendCommand(id); }
void CTestWindow::PostCommand(int id) { m_pFrame->PostCommand(id); }
CCommandRouter& CTestWindow::Router() { return m_pFrame->Router(); }
CCommandMap& CTestWindow::FrameCommands() { return m_pFrame->FrameCommands(); }
CCommandMap& CTestWindow::CanvasCommands() { return m_pFrame->CanvasCommands(); }
int CTestWindow::OnIPCommandData(uintptr_t wParam, intptr_t lParam) { return m_pFrame->OnIPCommandData(wParam, lParam); }

CFrameLog& CTestWindow::Log() const { return m_pFrame->Log(); }
void CTestWindow::AddStatusLine(const QString& text) { m_pFrame->AddStatusLine(text); }
void CTestWindow::AddStatusLineTimed(const QString& text) { m_pFrame->AddStatusLineTimed(text); }
bool CTestWindow::SaveStatusLog() { return m_pFrame->SaveStatusLog(); }

CFrameCanvas& CTestWindow::Canvas() { return m_pFrame->Canvas(); }
CChildView* CTestWindow::View() const { return m_pFrame->View(); }
void CTestWindow::InvalidateCanvas() { m_pFrame->InvalidateCanvas(); }
CFrameBars& CTestWindow::Bars() { return m_pFrame->Bars(); }
CRibbonBar* CTestWindow::RibbonBar() const { return m_pFrame->RibbonBar(); }
CCommandBarCustomize& CTestWindow::Customize() { return m_pFrame->Customize(); }
CDeviceLinks& CTestWindow::DeviceLinks() { return m_pFrame->DeviceLinks(); }
CFirmwareDelivery& CTestWindow::Firmware() { return m_pFrame->Firmware(); }
COverIPRing& CTestWindow::OverIP() { return m_pFrame->OverIP(); }
CIPCommandEngine& CTestWindow::IPEngine() { return m_pFrame->IPEngine(); }
void CTestWindow::RefreshAllSwitchers() { m_pFrame->RefreshAllSwitchers(); }
void CTestWindow::TakeReportedGroups(bool receivers, const std::vector<int>& records) {
  m_pFrame->TakeReportedGroups(receivers, records);
}
CSelectionRouting& CTestWindow::Selection() { return m_pFrame->Selection(); }
CIPSystemCommands& CTestWindow::IPSystem() { return m_pFrame->IPSystem(); }
CFramePanes& CTestWindow::Panes() { return m_pFrame->Panes(); }
CScanConnections& CTestWindow::Scan() { return m_pFrame->Scan(); }
CSendBeforeDrop& CTestWindow::SendBeforeDrop() { return m_pFrame->SendBeforeDrop(); }
bool CTestWindow::ConfirmSaveSwitcher() { return m_pFrame->ConfirmSaveSwitcher(); }
void CTestWindow::ClearProperties() { m_pFrame->ClearProperties(); }
CFrameProject& CTestWindow::Project() const { return m_pFrame->Project(); }
CFrameDocking& CTestWindow::Docking() { return m_pFrame->Docking(); }
CDesigner& CTestWindow::Designer() { return m_pFrame->Designer(); }
CDevTools& CTestWindow::DevTools() { return m_pFrame->DevTools(); }
CDesignerKeys& CTestWindow::DesignerKeys() { return m_pFrame->DesignerKeys(); }
CViewCommands& CTestWindow::ViewCommands() { return m_pFrame->ViewCommands(); }
CFrameSettings& CTestWindow::Settings() { return m_pFrame->Settings(); }
int& CTestWindow::FirmwareControls() { return m_pFrame->m_bFirmwareControls; }

CAppWindow::CAppWindow(const CQXToolApp& app) : m_frame(*app.MainFrame()), m_Panes(m_frame.m_Panes) {}

QMainWindow& CAppWindow::Window() const { return m_frame; }
CFrameLog& CAppWindow::Log() const { return m_frame.Log(); }
void CAppWindow::AddStatusLineTimed(const QString& text) { m_frame.AddStatusLineTimed(text); }
CFrameCanvas& CAppWindow::Canvas() { return m_frame.Canvas(); }
CDeviceLinks& CAppWindow::DeviceLinks() { return m_frame.DeviceLinks(); }
CIPCommandEngine& CAppWindow::IPEngine() { return m_frame.IPEngine(); }
CFramePanes& CAppWindow::Panes() { return m_frame.Panes(); }
CScanConnections& CAppWindow::Scan() { return m_frame.Scan(); }
