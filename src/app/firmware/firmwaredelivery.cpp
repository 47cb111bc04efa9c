// Firmware delivery: its settings, the download's wait dialog, and what the preview cycle does
// on the canvas device's panel.
#include "app/firmware/firmwaredelivery.h"

#include "device/csdevice.h"
#include "platform/appglobals.h"
#include "platform/inifile.h"
#include "project/estexture.h"

#include <QByteArray>
#include <QProgressDialog>

// The three workers get this object as their host while it is still being built. m_host is
// declared ahead of them, so it is already bound if one calls back from its constructor.
CFirmwareDelivery::CFirmwareDelivery(IFirmwareDeliveryHost& host, const QString& agent)
    : m_host(host), m_Web(this, agent) {}

// Defined here, where QProgressDialog is a complete type, as the unique_ptr needs to delete it.
CFirmwareDelivery::~CFirmwareDelivery() = default;

void CFirmwareDelivery::ReadSettings(const qxms::CIniFile& ini) {
  m_strServer = ini.GetProfileString(QStringLiteral("Firmware"), QStringLiteral("WebServer"), QString());
  const QString proxyHost = ini.GetProfileString(QStringLiteral("Firmware"), QStringLiteral("ProxyHost"), QString());
  const int proxyPort = ini.GetProfileInt(QStringLiteral("Firmware"), QStringLiteral("ProxyPort"), 0);
  const int useProxy = ini.GetProfileInt(QStringLiteral("Firmware"), QStringLiteral("UseProxy"), 0);
  // A proxy switched on without a host name counts as off.
  m_Web.SetProxy(proxyHost, static_cast<uint16_t>(proxyPort), useProxy != 0 && !proxyHost.isEmpty());
  const int tftpPort = ini.GetProfileInt(QStringLiteral("Network"), QStringLiteral("TftpPort"), CTftpClient::kDefaultServerPort);
  // Checked before the cast, which would wrap: 70000 would become port 4464 instead of falling
  // back to the default.
  const uint16_t port = tftpPort > 0 && tftpPort < 65536 ? static_cast<uint16_t>(tftpPort) : CTftpClient::kDefaultServerPort;
  m_Upload.SetServerPort(port);
  m_Previews.SetServerPort(port);
}

QString CFirmwareDelivery::FirmwareDataFolder() { return g_strAppFolder; }

void CFirmwareDelivery::ShowDownloadWait(const QString& text, std::function<void()> cancel) {
  // Equal minimum and maximum make a busy bar with no percentage. A dialog still up is replaced by
  // the new one.
  m_pDownloadWait = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancel"), 0, 0, m_host.DialogParent());
  m_pDownloadWait->setWindowTitle(QStringLiteral("Firmware"));
  m_pDownloadWait->setWindowModality(Qt::ApplicationModal);
  m_pDownloadWait->setMinimumDuration(0);
  m_pDownloadWait->setAutoClose(false);
  m_pDownloadWait->setAutoReset(false);
  // The dialog is also the connection's context, so the handler goes when the dialog does.
  QObject::connect(m_pDownloadWait.get(), &QProgressDialog::canceled, m_pDownloadWait.get(), [this, cancel] {
    m_pDownloadWait->setLabelText(QStringLiteral("Cancelling..."));
    cancel();
  });
  m_pDownloadWait->show();
}

void CFirmwareDelivery::HideDownloadWait() { m_pDownloadWait.reset(); }

int CFirmwareDelivery::RequestNextPreview() {
  CSDevice* device = m_host.CanvasObject();
  return device ? m_host.RequestNextPreview(*device) : 0;
}

void CFirmwareDelivery::FindOrAddTexture(const QString& name, const uint8_t* bytes, int size) {
  // This QByteArray constructor copies the bytes, so the caller's buffer need not outlive the
  // call.
  m_host.TextureCache().FindOrAdd(name, QByteArray(reinterpret_cast<const char*>(bytes), size), true);
}

// The device is looked up on each call; a picture that comes in after the canvas was emptied is
// dropped.
void CFirmwareDelivery::SetInputPreviewImage(const QString& element, const QString& texture) {
  if (CSDevice* device = m_host.CanvasObject())
    device->SetInputPreviewImage(element, texture);
}

void CFirmwareDelivery::SetOutputPreviewImage(const QString& element, const QString& texture) {
  if (CSDevice* device = m_host.CanvasObject())
    device->SetOutputPreviewImage(element, texture);
}
