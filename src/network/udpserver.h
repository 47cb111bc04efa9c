// The discovery socket object: receives UDP replies on port 4578 into a slot ring and sends
// one-shot UDP datagrams (the discovery queries).
#pragma once

#include "network/receivering.h"
#include "platform/message.h"
#include "platform/socket.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A port that a Start could not bind, with the system's reason (an errno value); port 0: none.
struct BindFailure {
  uint16_t port = 0;
  int error = 0;
};

// Reports a socket-layer failure to the user ("socket failed!"); the program shows a message
// box, tests record the text. May be empty.
using SocketErrorReporter = std::function<void(const QString& text)>;

// The directed broadcast that an empty or "0.0.0.0" target means: that of the chosen local
// address when one was given, else of the first local address, else loopback's.
uint32_t ResolveBroadcastTarget(uint32_t chosenLocalAddress);

// Parses a datagram's target: "" and "0.0.0.0" are the broadcast; other texts must be
// numeric, and no other spelling of the all-zero address is accepted.
bool ResolveSendTarget(const QString& target, uint32_t chosenLocalAddress, uint32_t& address);
// Parses a connection's target: numeric and never all-zero (TCP has no broadcast).
bool ResolveConnectTarget(const QString& target, uint32_t& address);

// Sends one datagram from a fresh broadcast-capable socket to the resolved target; a socket
// that cannot be created is reported as "socket failed!". Used by both server objects.
bool SendOneDatagram(const QString& target, uint32_t chosenLocalAddress, int port, const uint8_t* bytes,
                     size_t length, const SocketErrorReporter& report);

// One UDP receive loop filling a slot ring: used by both server objects.
class CUdpReceiveLoop {
public:
  ~CUdpReceiveLoop() { Stop(); }
  // Takes the bound socket and starts the worker; it posts `dataMessage` when it stores a
  // datagram and none is on its way (the ring's ShouldPost), and `errorMessage` once when the
  // socket fails, then ends. `storeLock` serialises stores
  // when two workers share one ring.
  bool Start(qxms::net::Socket socket, CSlotRing* ring, std::mutex* storeLock,
             qxms::IMessagePoster* poster, unsigned dataMessage, unsigned errorMessage);
  // Datagrams from the /24 of `*network` (when not 0) go to `ring` instead, a share of their own
  // that no other sender fills. Set before Start.
  void SetInsideShare(CSlotRing* ring, const std::atomic<uint32_t>* network) {
    m_insideRing = ring;
    m_insideNetwork = network;
  }
  // Wakes and joins the worker, then closes the socket.
  void Stop();
  bool IsOpen() const { return m_socket.IsValid(); }
  int LastError() const { return m_lastError.load(); }
  uint16_t LocalPort() const;

private:
  void Run();

  qxms::net::Socket m_socket;
  qxms::net::Waker m_waker;
  std::thread m_thread;
  CSlotRing* m_ring = nullptr;
  CSlotRing* m_insideRing = nullptr;
  const std::atomic<uint32_t>* m_insideNetwork = nullptr;
  std::mutex* m_storeLock = nullptr;
  qxms::IMessagePoster* m_poster = nullptr;
  unsigned m_dataMessage = 0, m_errorMessage = 0;
  std::atomic<int> m_lastError{0};
};

class CUdpServer {
public:
  static constexpr uint16_t kDiscoveryReplyPort = 4578;

  CUdpServer() = default;
  ~CUdpServer() { Close(); }
  CUdpServer(const CUdpServer&) = delete;
  CUdpServer& operator=(const CUdpServer&) = delete;

  // The message target; nothing is started or sent while it is unset.
  void SetWindow(qxms::IMessagePoster* window) { m_window = window; }
  void SetErrorReporter(SocketErrorReporter reporter) { m_report = std::move(reporter); }
  // Where the receiver binds (a setting; default any interface, port 4578).
  void SetListenEndpoint(const qxms::net::Endpoint& endpoint) { m_listen = endpoint; }
  // The local address whose interface the broadcasts leave by (0: the first local address).
  void SetBroadcastSource(uint32_t localAddress) {
    m_broadcastSource = localAddress;
    m_insideNetwork.store(localAddress, std::memory_order_relaxed);
  }

  void Start();
  bool SendTo(const QString& target, int port, const uint8_t* bytes, size_t length);
  void Stop();
  bool Close();
  bool IsRunning() const { return m_running; }
  // The port the last Start could not bind (another program may hold it).
  BindFailure LastBindFailure() const { return m_bindFailure; }
  // The port Start would bind when another program holds it now (port 0: free, or this server
  // runs): bound as Start binds it and closed at once.
  BindFailure HeldPort() const;

  CSlotRing& Ring() { return m_ring; }
  // The replies from the scanned /24 (that of the broadcast source): the units a scan is for are
  // taken whatever answers from outside it.
  CSlotRing& InsideRing() { return m_insideRing; }
  uint16_t BoundPort() const { return m_loop.LocalPort(); }
  int LastError() const { return m_loop.LastError(); }

private:
  void Report(const char* text) const;

  qxms::IMessagePoster* m_window = nullptr;
  SocketErrorReporter m_report;
  qxms::net::Endpoint m_listen{0, kDiscoveryReplyPort};
  uint32_t m_broadcastSource = 0;
  CSlotRing m_ring;
  // A /24 has at most 254 units, each answering every query of a scan.
  CSlotRing m_insideRing{1024};
  std::atomic<uint32_t> m_insideNetwork{0};
  std::mutex m_storeLock;
  CUdpReceiveLoop m_loop;
  bool m_running = false;
  BindFailure m_bindFailure;
};
