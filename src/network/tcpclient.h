// The master controller's TCP link: one outgoing connection whose replies a worker collects
// into a byte ring, posting 6300 when it stores bytes and none is on its way, and 6302 once
// when the connection ends. The 6302 carries the identity of the connection that ended
// (wParam), so that a report from an older connection, still queued, cannot close a newer one.
#pragma once

#include "network/receivering.h"
#include "platform/message.h"
#include "platform/socket.h"

#include <QString>
#include <atomic>
#include <string>
#include <thread>

class CTcpClient {
public:
  static constexpr uint16_t kDefaultPort = 23;
  // How long a connect may take before it counts as failed.
  static constexpr int kConnectTimeoutMs = 3000;

  CTcpClient() = default;
  ~CTcpClient() { Disconnect(); }
  CTcpClient(const CTcpClient&) = delete;
  CTcpClient& operator=(const CTcpClient&) = delete;

  void SetWindow(qxms::IMessagePoster* window) { m_window = window; }
  void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

  // "%d.%d.%d.%d" read as up to four numbers (missing ones 0), stored as
  // "0x%02x.0x%02x.0x%02x.0x%02x".
  void SetAddress(const QString& address);
  void SetPort(int port) { m_port = static_cast<uint16_t>(port); }
  void SetHostName(const QString& name, int mode) {
    m_hostName = name;
    m_hostNameMode = mode;
  }
  void SetUseHostName(int flag) { m_useHostName = flag; }

  // Connects, waiting up to the connect time-out: only where a wait is allowed (not the UI
  // thread).
  bool Connect();
  // The same connect without waiting: started here and finished by later calls of
  // PollConnect, each a look without a wait. The caller counts the time-out and ends a connect
  // that takes too long with Disconnect.
  enum class ConnectProgress { Connected, InProgress, Failed };
  ConnectProgress BeginConnect();
  ConnectProgress PollConnect();
  bool IsConnecting() const { return m_pending.IsValid(); }
  bool Send(const uint8_t* bytes, size_t length);
  bool Disconnect();
  bool IsConnected() const { return m_connected.load(); }
  // The identity of the current (or last) connection: a new one for every connect that
  // completes; never 0.
  uintptr_t ConnectionId() const { return m_connectionId; }

  const std::string& HostText() const { return m_host; }
  uint16_t Port() const { return m_port; }
  CByteRing& Ring() { return m_ring; }
  // Posts 6300 once more: the reader left bytes in the ring for a later pass.
  void PostDataAgain();

private:
  void ReceiveLoop(uintptr_t connection);
  // The connect completed: the socket becomes the link's and the worker starts.
  ConnectProgress Established();

  qxms::IMessagePoster* m_window = nullptr;
  std::string m_host;  // 8-bit host text
  uint16_t m_port = kDefaultPort;
  QString m_hostName;
  int m_hostNameMode = 0;
  int m_useHostName = 0;
  int m_connectTimeoutMs = kConnectTimeoutMs;
  qxms::net::Socket m_socket;
  qxms::net::Socket m_pending;  // a connect under way
  qxms::net::Waker m_waker;
  std::thread m_thread;
  CByteRing m_ring;
  std::atomic<bool> m_connected{false};
  bool m_selfClose = false;  // the host-name mode as the worker saw it at connect
  uintptr_t m_connectionId = 0;
};
