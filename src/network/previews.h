// The preview cycle of a switcher panel built from NV540 units: ask the switcher for the next
// input's picture, wait for the unit's answer, let it settle, fetch "capture.bmp" by TFTP on
// one of eight receivers and hand the picture to the panel through the texture cache.
#pragma once

#include "network/tftp.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class IPreviewHost {
public:
  virtual ~IPreviewHost() = default;
  // The device drawn on the canvas exists (the cycle does nothing without it).
  virtual bool HasCanvasObject() = 0;
  // The canvas device's next preview request: the channel (system id), 0 or less for none.
  virtual int RequestNextPreview() = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // Any thread: a receive thread's log line, appended with a time stamp by the UI thread.
  virtual void PostStatusLine(const QString& text) = 0;
  // Decodes the bytes into the texture cache under the name.
  virtual void FindOrAddTexture(const QString& name, const uint8_t* bytes, int size) = 0;
  // The canvas device's panel shows the texture in the named image element.
  virtual void SetInputPreviewImage(const QString& element, const QString& texture) = 0;
  virtual void SetOutputPreviewImage(const QString& element, const QString& texture) = 0;
  virtual void InvalidateCanvas() = 0;
  // Where the receivers post 6310.
  virtual qxms::IMessagePoster* PreviewWindow() = 0;
};

class CPreviewReceivers : public ITftpObserver {
public:
  static constexpr int kReceivers = 8;
  static constexpr int kTimerKind = 23;
  static constexpr double kTickSeconds = 0.1;
  static constexpr int kSettleTicks = 20;      // from the answer to the download (about 2 s)
  static constexpr int kDownloadingStep = 21;
  static constexpr int kDecoderKind = 38;      // an output's picture
  static constexpr std::array<int, 5> kImageSizes = {518464, 259264, 387904, 1036864, 614464};

  explicit CPreviewReceivers(IPreviewHost* host);
  ~CPreviewReceivers() override;

  int StartPreview();
  void StopPreview();
  void OnPreviewTimer();
  int OnPreviewResponse(const QString& address, int channel, int kind);
  void OnPreviewFailed(int channel);
  int OnPreviewImage(intptr_t index);

  void SetServerPort(uint16_t port);
  bool IsRunning() const { return m_bPreviewRunning != 0; }
  bool IsRequestPending() const { return m_bRequestPending != 0; }
  int Step(int index) const { return m_receivers[static_cast<size_t>(index)].step; }
  int Channel(int index) const { return m_receivers[static_cast<size_t>(index)].channel; }
  CTftpClient& Client(int index) { return *m_receivers[static_cast<size_t>(index)].client; }
  const QString& RemoteFile() const { return m_strPreviewFile; }

  // ITftpObserver: only the log lines concern a download.
  int StartFirmwareTimer() override { return -1; }
  void OnFirmwareLoadProgress(int) override {}
  void OnFirmwareLoadFinished() override {}
  void PostTftpLogLine(const QString& line) override { m_host->PostStatusLine(line); }

private:
  struct Receiver {
    std::unique_ptr<CTftpClient> client;
    int channel = 0;
    int kind = 0;
    int step = 0;  // 0 idle, 1-20 settling, 21 downloading
  };

  IPreviewHost* m_host;
  int m_bPreviewRunning = 0;
  int m_bRequestPending = 0;
  QString m_strPreviewFile = QStringLiteral("capture.bmp");
  std::array<Receiver, kReceivers> m_receivers;
};
