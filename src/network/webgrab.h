// One HTTP(S) file into memory over a libcurl easy handle: only http and https, redirects
// only to the same host, the proxy only from the settings, a connect time-out and a low-speed
// limit, and every connect checked by the egress policy.
#pragma once

#include "platform/httphead.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The progress of a transfer as the session's status numbers, each written to the debug trace
// as a line of its own; the user never sees them.
class CWebGrabSession {
public:
  enum Status : unsigned long {
    kResolving = 10, kResolved = 11, kConnecting = 20, kConnected = 21, kSending = 30, kSent = 31,
    kReceiving = 40, kReceived = 41, kClosing = 50, kClosed = 51, kHandleCreated = 60, kHandleClosing = 70,
    kRequestComplete = 100,
  };
  // The text of a status with its information (a name, or for kRequestComplete two 32-bit
  // words, low byte first); null for the statuses that write none.
  static QString StatusText(unsigned long status, const QByteArray& information);
  // Writes "CWebGrabSession::OnStatusCallback: <text>" to the debug trace.
  static void OnStatusCallback(unsigned long status, const QByteArray& information = {});
};

class CWebGrab {
public:
  static constexpr long kConnectTimeoutSeconds = 10;
  static constexpr long kLowSpeedBytesPerSecond = 1;   // below this ...
  static constexpr long kLowSpeedSeconds = 30;         // ... for this long, the transfer ends
  static constexpr int kMaxRedirects = 5;

  CWebGrab();
  ~CWebGrab();
  CWebGrab(const CWebGrab&) = delete;
  CWebGrab& operator=(const CWebGrab&) = delete;

  // Reads the file into `buffer` (at most `limit` bytes) over HTTP/1.1, asking for no content
  // coding: the number of bytes received, or 0 on any failure, when the file does not fit, or
  // when a 200 answer is not plain as curl read it (a head too large or not HTTP/1.x, a content
  // coding, a refused length) or its body may be cut (neither a length nor chunked framing, or a
  // length not met).
  // An answer of another status is returned as it came; its status code is kept apart.
  size_t GetFile(const QString& address, std::vector<uint8_t>& buffer, size_t limit, const QString& agent);

  // The whole-transfer time-out in milliseconds; 0 (the default) sets none.
  void SetTimeOut(int ms) { m_nTimeOut = ms; }
  // How long a connect may take (kConnectTimeoutSeconds unless set).
  void SetConnectTimeOut(long seconds) { m_nConnectSeconds = seconds; }
  // Below `bytesPerSecond` for `seconds`, the transfer ends (a trickle is no progress).
  void SetLowSpeedLimit(long bytesPerSecond, long seconds) {
    m_nLowSpeedBytes = bytesPerSecond;
    m_nLowSpeedSeconds = seconds;
  }
  // Looked at about once a second during a transfer: set, the transfer ends ("cancelled").
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_pCancel = cancel; }
  // How the last transfer that failed ended: no connection (or another failure), the server
  // sent too slowly, the cancel, no answer to the connect within kConnectTimeoutSeconds, the
  // body cut short or with an end that cannot be known, a body above the limit, a 200 answer
  // that is not plain (GetErrorText says what came).
  enum Result { kDone = 0, kFailed, kTooSlow, kCancelled, kNoAnswer, kCut, kTooLarge, kRefused };
  Result GetResult() const { return m_nResult; }
  void SetProxy(const QString& host, uint16_t port, bool use) {
    m_strProxyHost = host;
    m_nProxyPort = port;
    m_bUseProxy = use;
  }
  int GetStatusCode() const { return m_nStatusCode; }
  const QString& GetErrorText() const { return m_strErrorText; }
  const QString& GetRawHeaders() const { return m_strRawHeaders; }
  // What the last answer's head says (its type, length and framing).
  const qxms::HttpAnswerHead& GetAnswerHead() const { return m_Head; }
  double GetTransferRate() const { return m_dTransferRate; }

private:
  void* m_pSession = nullptr;  // the easy handle, made on first use
  int m_nTimeOut = 0;
  long m_nConnectSeconds = kConnectTimeoutSeconds;
  long m_nLowSpeedBytes = kLowSpeedBytesPerSecond;
  long m_nLowSpeedSeconds = kLowSpeedSeconds;
  const std::atomic<bool>* m_pCancel = nullptr;
  Result m_nResult = kDone;
  double m_dTransferRate = 0;
  bool m_bUseProxy = false;
  uint16_t m_nProxyPort = 0;
  int m_nStatusCode = 0;
  QString m_strErrorText;
  QString m_strProxyHost;
  QString m_strRawHeaders;
  qxms::HttpAnswerHead m_Head;
};
