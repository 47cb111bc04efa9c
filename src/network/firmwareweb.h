// The main window's web copies of the firmware: one record per model, downloaded from the
// maker's web server on first use and kept for the rest of the process.
#pragma once

#include "device/firmware.h"
#include "network/webgrab.h"

#include <QString>
#include <array>
#include <functional>

class IFirmwareWebHost {
public:
  virtual ~IFirmwareWebHost() = default;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // Scheme and host ("http://host:port"); empty: nothing is requested.
  virtual QString FirmwareWebServer() = 0;
  // The folder that takes "test.qxf" (ends with '/').
  virtual QString FirmwareDataFolder() = 0;
  // The wait dialog of a download: its text and a Cancel (which calls `cancel`), shown while
  // the transfer runs on a worker and the window's loop goes on; it keeps the user's input
  // from the rest of the window. Hidden when the transfer has ended.
  virtual void ShowDownloadWait(const QString& text, std::function<void()> cancel) {
    (void)text;
    (void)cancel;
  }
  virtual void HideDownloadWait() {}
};

class CFirmwareWebCache {
public:
  static constexpr size_t kFirmwareBufferBytes = 16777216;
  static constexpr size_t kVideoBufferBytes = 33554432;
  static constexpr int kHttpOk = 200;
  // Far below any real video image (megabytes), far above an error page or a stub.
  static constexpr size_t kMinVideoImageBytes = 65536;
  // A transfer that brings less than this for kStallSeconds is given up: a server that
  // trickles a few bytes a second would otherwise hold the download for hours.
  static constexpr long kStallBytesPerSecond = 1024;
  static constexpr long kStallSeconds = 60;
  static constexpr char kWaitText[] = "Downloading firmware from the web server...";
  // Follows the failure line when the web server setting is empty.
  // %1: the program folder, where QXMS.ini is.
  static constexpr char kNoServerLine[] =
      "No firmware web server: set WebServer in section [Firmware] of QXMS.ini (in %1)\r\n";

  struct Source {
    int kind;
    bool video;
    const char* path;
    const char* model;  // the header's name; none for a raw video image
  };
  static constexpr std::array<Source, 7> kSources = {{
      {34, false, "/downloads/qx-HC4100/QX-HC4100.qxf", "QX-HC4100"},
      {32, false, "/downloads/qx-RL300/QX-RL300.qxf", "QX-RL300"},
      {37, false, "/downloads/QX-NV540/QXNV540ENC.qxf", "QX-NV540ENC"},
      {38, false, "/downloads/QX-NV540/QXNV540DEC.qxf", "QX-NV540DEC"},
      {11, false, "/downloads/QX-TAR8X8/QXTAR8X8.qxf", "QX-Tar8x8"},
      {37, true, "/downloads/QX-NV540/QXNV540ENC.bin", nullptr},
      {38, true, "/downloads/QX-NV540/QXNV540DEC.bin", nullptr},
  }};

  CFirmwareWebCache(IFirmwareWebHost* host, QString agent) : m_host(host), m_agent(std::move(agent)) {}

  // The record of the kind (null for a kind without one); without image when the download
  // failed. The UI waits meanwhile with the wait cursor; a call made during the wait is refused
  // (it gets the record as it stands).
  const FirmwareRecord* DownloadFirmware(int kind);
  const FirmwareRecord* DownloadVideoFirmware(int kind);

  void SetProxy(const QString& host, uint16_t port, bool use) {
    m_proxyHost = host;
    m_proxyPort = port;
    m_useProxy = use;
  }
  const QString& Agent() const { return m_agent; }
  // Tests shorten the stall limit and the connect time-out.
  void SetStallLimit(long bytesPerSecond, long seconds) {
    m_stallBytes = bytesPerSecond;
    m_stallSeconds = seconds;
  }
  void SetConnectTimeOut(long seconds) { m_connectSeconds = seconds; }

private:
  const FirmwareRecord* Download(int kind, bool video);
  // How a transfer ended, as the failure line needs it.
  struct Fetched {
    size_t received = 0;
    int status = 0;
    QString error;
    int result = 0;  // CWebGrab::Result
    QByteArray contentType;
  };
  // Runs the transfer on a worker behind the host's wait dialog.
  Fetched Fetch(const QString& address, std::vector<uint8_t>& buffer, size_t limit);
  // What the failure line adds after "Download Unsuccessful" for a transfer that gave nothing:
  // what ended it (the cancel, a stall, no answer, a cut, refused or oversized body), the HTTP
  // status, or the connection's own error text.
  QString FailureCause(const QString& server, const QString& address, const Fetched& fetched, size_t limit) const;
  // Why a downloaded video image is not taken ("" when it is): a page, or too small.
  static QString VideoImageProblem(const std::vector<uint8_t>& file, const QByteArray& contentType);
  void WriteCopy(const std::vector<uint8_t>& file, size_t size);

  IFirmwareWebHost* m_host;
  QString m_agent;
  QString m_proxyHost;
  uint16_t m_proxyPort = 0;
  bool m_useProxy = false;
  bool m_busy = false;
  long m_stallBytes = kStallBytesPerSecond;
  long m_stallSeconds = kStallSeconds;
  long m_connectSeconds = CWebGrab::kConnectTimeoutSeconds;
  std::array<FirmwareRecord, kSources.size()> m_records;
};
