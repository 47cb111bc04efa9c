// The video-over-IP command socket object: receives IPTV_CMD replies on a TCP listener
// (port 9001) and a UDP socket (port 9002) into one slot ring, and sends one-shot UDP
// datagrams (the scan request) and one-shot TCP messages (every other request).
#pragma once

#include "network/udpserver.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

// One local IPv4 address.
struct CNetworkData {
  QString m_strName;     // stays empty
  QString m_strAddress;  // "%d.%d.%d.%d"
  int m_nValue = 0;      // always 0
};

// Cuts whole IPTV_CMD packets out of a TCP byte stream: returns the length of the first
// complete message at the front of `data`, or 0 when more bytes are needed. Bytes that do not
// start with the packet tag form one message as they stand.
size_t NextTcpMessageLength(const uint8_t* data, size_t length);

class CSocketServer {
public:
  static constexpr uint16_t kCommandPort = 9001;  // TCP replies
  static constexpr uint16_t kScanPort = 9002;     // UDP replies
  static constexpr int kReplyBufferBytes = 4 << 20;  // the UDP socket's buffer asked for
  static constexpr int kSendTimeoutMs = 1000;     // writability wait of SendTcp
  static constexpr int kMaxConnections = 16;      // reply connections served at once
  // A reply connection that stays silent this long is closed (the reply time-out).
  static constexpr int kReplyIdleMs = 10000;
  // After an accept that failed for want of descriptors or memory, the listener rests.
  static constexpr std::chrono::milliseconds kAcceptBackoffFirst{50};
  static constexpr std::chrono::milliseconds kAcceptBackoffLast{1000};

  CSocketServer() = default;
  ~CSocketServer() { Close(); }
  CSocketServer(const CSocketServer&) = delete;
  CSocketServer& operator=(const CSocketServer&) = delete;

  void SetWindow(qxms::IMessagePoster* window) { m_window = window; }
  void SetErrorReporter(SocketErrorReporter reporter) { m_report = std::move(reporter); }
  // Where the listeners bind (settings; default any interface, ports 9001 and 9002).
  void SetListenEndpoints(const qxms::net::Endpoint& tcp, const qxms::net::Endpoint& udp) {
    m_tcpListen = tcp;
    m_udpListen = udp;
  }
  void SetBroadcastSource(uint32_t localAddress) { m_broadcastSource = localAddress; }
  // The idle limit of reply connections; taken at Start.
  void SetReplyIdleTimeout(int ms) { m_replyIdleMs = ms; }
  // Accepts that failed for want of descriptors or memory (each followed by a rest).
  uint64_t AcceptFailures() const { return m_acceptFailures.load(std::memory_order_relaxed); }

  void Start();
  bool SendTo(const QString& target, int port, const uint8_t* bytes, size_t length);
  bool SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length);
  void Stop();
  bool Close();
  bool IsRunning() const { return m_running; }
  bool IsListening() const { return m_listening; }

  // Appends the workstation's IPv4 addresses (interfaces other than loopback first); false
  // with nothing appended when none can be listed.
  static bool GetLocalAddresses(std::vector<std::unique_ptr<CNetworkData>>& list);

  CSlotRing& Ring() { return m_ring; }
  // Posts 6303 once more: the reader left replies for a later pass, so that the window's
  // timers and painting run in between.
  void PostReplyData();
  uint16_t BoundTcpPort() const;
  uint16_t BoundUdpPort() const { return m_udp.LocalPort(); }

private:
  void AcceptLoop();
  void StopAccept();
  void Report(const char* text) const;

  qxms::IMessagePoster* m_window = nullptr;
  SocketErrorReporter m_report;
  qxms::net::Endpoint m_tcpListen{0, kCommandPort};
  qxms::net::Endpoint m_udpListen{0, kScanPort};
  uint32_t m_broadcastSource = 0;
  // A scan's replies come as one burst from every unit (both tables full: 2048) while the
  // window registers them; the ring holds such a burst whole.
  static constexpr uint32_t kReplySlots = 4096;
  CSlotRing m_ring{kReplySlots};
  std::mutex m_storeLock;  // the accept and UDP workers share the ring
  CUdpReceiveLoop m_udp;
  qxms::net::Socket m_listener;
  qxms::net::Waker m_acceptWaker;
  std::thread m_acceptThread;
  bool m_running = false;
  bool m_listening = false;
  std::atomic<int> m_replyIdleMs{kReplyIdleMs};
  std::atomic<uint64_t> m_acceptFailures{0};
};
