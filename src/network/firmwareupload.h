// The main window's part of the video firmware upload: the upload client, the kind-4 tick
// that steps it after the unit's start-up wait, and the reports into the loading dialog.
#pragma once

#include "network/tftp.h"

class IFirmwareUploadHost {
public:
  virtual ~IFirmwareUploadHost() = default;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // Drops the IPTV_CMD reply slots not yet parsed.
  virtual void DropReplySlots() = 0;
  // The loading dialog of the first device that exists among the canvas, the selected and the
  // direct-connection device; null when that device has none.
  virtual ILoadingDialog* FirmwareLoadingDialog() = 0;
  // Any thread: a log line (without time stamp) for the UI thread to append with one.
  virtual void PostStatusLine(const QString& line) = 0;
};

class CFirmwareUpload : public ITftpObserver {
public:
  static constexpr int kTimerKind = 4;
  static constexpr double kTickSeconds = 0.001;
  static constexpr int kStartTicks = 500;  // the unit gets ready before the first step

  explicit CFirmwareUpload(IFirmwareUploadHost* host) : m_host(host) {}

  // 0 started, -1 refused (the client's code is in LastStartResult).
  int StartFirmwareTransfer(const QString& address, const QString& remoteName, FirmwareBytes image, int size);
  int StartFirmwareTimer() override;
  void OnFirmwareLoadProgress(int result) override;
  void OnFirmwareLoadFinished() override;
  void PostTftpLogLine(const QString& line) override { m_host->PostStatusLine(line); }

  // The kind-4 tick when no wait dialog took it: false when no transfer runs.
  bool OnWaitTick();

  CTftpClient& Client() { return m_client; }
  int TransferTicks() const { return m_nTransferTicks; }
  int LastStartResult() const { return m_nLastStart; }
  void SetServerPort(uint16_t port) { m_client.SetServerPort(port); }

  // The dialog text of a progress report.
  static QString StatusText(int result);

private:
  IFirmwareUploadHost* m_host;
  CTftpClient m_client;
  int m_nTransferTicks = 0;
  int m_nLastStart = 0;
};
