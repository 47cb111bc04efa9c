// The main window's share of the firmware delivery and the previews: the kind-4 tick, the
// settings, and what the upload, the web copies and the preview cycle ask of the window.
#include "app/mainfrm.h"

#include "device/csdevice.h"
#include "platform/appglobals.h"

#include <QProgressDialog>

// Links the window to the IP engine, the firmware upload and the previews. Each wait tick goes to
// the engine first and reaches the upload only if the engine declines it; when both decline, the
// timer is stopped and the wait count cleared. Settings are read from the profile and pushed into
// the web, upload and preview objects. The adapter methods answer requests by reaching through
// m_frame to the current devices, and do nothing or return an empty result when there is none.
void CMainFrame::OnWaitTimer() {
  if (m_IPEngine.OnWaitTimer() || m_FirmwareUpload.OnWaitTick())
    return;
  KillTimerByKind(CIPCommandEngine::kTimerWait);
  m_IPEngine.WaitSeconds = 0;
}

// The line is captured by value and added later from the window's event loop, so the caller's
// string may be gone by then.
void CMainFrame::PostStatusLine(const QString& line) {
  // Dropped with the window when it goes first.
  QMetaObject::invokeMethod(this, [this, line] { AddStatusLineTimed(line); }, Qt::QueuedConnection);
}

void CMainFrame::ReadFirmwareSettings() {
  m_strFirmwareServer = GetProfileString(QStringLiteral("Firmware"), QStringLiteral("WebServer"), QString());
  const QString proxyHost = GetProfileString(QStringLiteral("Firmware"), QStringLiteral("ProxyHost"), QString());
  const int proxyPort = GetProfileInt(QStringLiteral("Firmware"), QStringLiteral("ProxyPort"), 0);
  const int useProxy = GetProfileInt(QStringLiteral("Firmware"), QStringLiteral("UseProxy"), 0);
  // The proxy is on only with both a nonzero switch and a host name.
  m_FirmwareWeb.SetProxy(proxyHost, static_cast<uint16_t>(proxyPort), useProxy != 0 && !proxyHost.isEmpty());
  const int tftpPort = GetProfileInt(QStringLiteral("Network"), QStringLiteral("TftpPort"), CTftpClient::kDefaultServerPort);
  // A port outside 1 to 65535 falls back to the default: 70000 would otherwise be cut to 4464 by
  // the cast.
  const uint16_t port = tftpPort > 0 && tftpPort < 65536 ? static_cast<uint16_t>(tftpPort) : CTftpClient::kDefaultServerPort;
  m_FirmwareUpload.SetServerPort(port);
  m_Previews.SetServerPort(port);
}

ILoadingDialog* CMainFrame::FirmwareHostAdapter::FirmwareLoadingDialog() {
  // The first device present decides, even if it has no dialog; later ones are not tried. The
  // device keeps ownership of the dialog.
  for (CSDevice* device : {m_frame.m_pCanvasDevice, m_frame.m_pSelectedDevice, m_frame.m_pDirectDevice})
    if (device)
      return device->m_pProgressDialog.get();
  return nullptr;
}

QString CMainFrame::FirmwareHostAdapter::FirmwareDataFolder() { return g_strAppFolder; }

void CMainFrame::FirmwareHostAdapter::ShowDownloadWait(const QString& text, std::function<void()> cancel) {
  // The range 0 to 0 makes a busy indicator without a percentage. A dialog still held from an
  // earlier call is destroyed by the assignment.
  m_downloadWait = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancel"), 0, 0, &m_frame);
  m_downloadWait->setWindowTitle(QStringLiteral("Firmware"));
  m_downloadWait->setWindowModality(Qt::ApplicationModal);
  m_downloadWait->setMinimumDuration(0);
  m_downloadWait->setAutoClose(false);
  m_downloadWait->setAutoReset(false);
  // With the dialog as context object, the connection ends when the dialog is destroyed.
  QObject::connect(m_downloadWait.get(), &QProgressDialog::canceled, m_downloadWait.get(), [this, cancel] {
    m_downloadWait->setLabelText(QStringLiteral("Cancelling..."));
    cancel();
  });
  m_downloadWait->show();
}

void CMainFrame::FirmwareHostAdapter::HideDownloadWait() { m_downloadWait.reset(); }

int CMainFrame::FirmwareHostAdapter::RequestNextPreview() {
  CSDevice* device = m_frame.m_pCanvasObject;
  // 0 stands for no canvas device.
  return device ? m_frame.m_IPSwitcher.RequestNextPreview(*device) : 0;
}

void CMainFrame::FirmwareHostAdapter::SetInputPreviewImage(const QString& element, const QString& texture) {
  if (CSDevice* device = m_frame.m_pCanvasObject)
    device->SetInputPreviewImage(element, texture);
}

void CMainFrame::FirmwareHostAdapter::SetOutputPreviewImage(const QString& element, const QString& texture) {
  if (CSDevice* device = m_frame.m_pCanvasObject)
    device->SetOutputPreviewImage(element, texture);
}
