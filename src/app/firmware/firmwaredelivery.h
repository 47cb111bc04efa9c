// Firmware delivery: the web copies of the maker's firmware files, the TFTP upload of a video
// image with its kind-4 tick, and the preview pictures of an NV540 switcher's panel (TFTP
// downloads too, on the same server port). The window owns it; the upload, the web copies and
// the previews ask it, and it asks the window only through IFirmwareDeliveryHost.
#pragma once

#include "network/firmwareupload.h"
#include "network/firmwareweb.h"
#include "network/previews.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CSDevice;
class ESTextureCache;
class QProgressDialog;
class QWidget;
namespace qxms {
class CIniFile;
class IMessagePoster;
}  // namespace qxms

// What firmware delivery asks of the window.
class IFirmwareDeliveryHost {
public:
  virtual ~IFirmwareDeliveryHost() = default;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // Drops the IPTV_CMD reply slots not yet parsed (an upload starts).
  virtual void DropReplySlots() = 0;
  // The loading dialog of the first device that exists among the canvas, the selected and the
  // direct-connection device; null when that device has none.
  virtual ILoadingDialog* FirmwareLoadingDialog() = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // Any thread: a log line for the UI thread to append with a time stamp.
  virtual void PostStatusLine(const QString& line) = 0;
  // The parent of a download's wait dialog.
  virtual QWidget* DialogParent() = 0;
  // The device drawn on the canvas; null when none.
  virtual CSDevice* CanvasObject() = 0;
  // The switcher's next preview request: the channel (system id), 0 or less for none.
  virtual int RequestNextPreview(CSDevice& sw) = 0;
  virtual ESTextureCache& TextureCache() = 0;
  virtual void InvalidateCanvas() = 0;
  // Where the preview receivers post 6310.
  virtual qxms::IMessagePoster* MessagePoster() = 0;
};

class CFirmwareDelivery : private IFirmwareUploadHost, private IFirmwareWebHost, private IPreviewHost {
public:
  // `agent`: the web copies' user agent.
  CFirmwareDelivery(IFirmwareDeliveryHost& host, const QString& agent);
  ~CFirmwareDelivery() override;
  CFirmwareDelivery(const CFirmwareDelivery&) = delete;
  CFirmwareDelivery& operator=(const CFirmwareDelivery&) = delete;

  // [Firmware] WebServer, ProxyHost, ProxyPort, UseProxy and [Network] TftpPort (1..65535, else
  // the TFTP default) for the upload and the previews alike.
  void ReadSettings(const qxms::CIniFile& ini);
  // Scheme and host of the maker's web server; empty: none.
  const QString& WebServer() const { return m_strServer; }

  CFirmwareUpload& Upload() { return m_Upload; }
  CFirmwareWebCache& Web() { return m_Web; }
  CPreviewReceivers& Previews() { return m_Previews; }

private:
  // IFirmwareUploadHost, IFirmwareWebHost, IPreviewHost
  void AddTimer(int kind, double seconds) override { m_host.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_host.KillTimerByKind(kind); }
  void DropReplySlots() override { m_host.DropReplySlots(); }
  ILoadingDialog* FirmwareLoadingDialog() override { return m_host.FirmwareLoadingDialog(); }
  void PostStatusLine(const QString& line) override { m_host.PostStatusLine(line); }
  void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
  QString FirmwareWebServer() override { return m_strServer; }
  QString FirmwareDataFolder() override;
  void ShowDownloadWait(const QString& text, std::function<void()> cancel) override;
  void HideDownloadWait() override;
  bool HasCanvasObject() override { return m_host.CanvasObject() != nullptr; }
  int RequestNextPreview() override;
  void FindOrAddTexture(const QString& name, const uint8_t* bytes, int size) override;
  void SetInputPreviewImage(const QString& element, const QString& texture) override;
  void SetOutputPreviewImage(const QString& element, const QString& texture) override;
  void InvalidateCanvas() override { m_host.InvalidateCanvas(); }
  qxms::IMessagePoster* PreviewWindow() override { return m_host.MessagePoster(); }

  IFirmwareDeliveryHost& m_host;
  QString m_strServer;
  std::unique_ptr<QProgressDialog> m_pDownloadWait;
  CFirmwareUpload m_Upload{this};
  CFirmwareWebCache m_Web;
  CPreviewReceivers m_Previews{this};
};
