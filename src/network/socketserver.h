// The video-over-IP command socket object: receives IPTV_CMD replies on a TCP listener
// (port 9001) and a UDP socket (port 9002) into one slot ring, and sends one-shot UDP
// datagrams (the scan request) and one-shot TCP messages (every other request).
#pragma once

#include "core/seededhash.h"
#include "network/udpserver.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <unordered_map>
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

// Sends one IPTV_CMD request at a time on a worker thread, so that a unit that does not answer
// its connect never holds the window: its attempts in order, each a connect with the
// writability wait of SendTcp and one send.
class CRequestSender {
public:
  struct Outcome {
    bool first = false;   // the first attempt delivered the bytes
    bool second = false;  // the second did (made only when the first failed and it was asked for)
    bool socketFailed = false;  // a socket could not be created
  };
  ~CRequestSender() { Stop(); }
  // Starts the attempts; `done` is called on the worker with their outcome when they have ended.
  void Begin(const qxms::net::Endpoint& to, const uint8_t* bytes, size_t length, bool retry, int timeoutMs,
             std::function<void(const Outcome&)> done);
  // True once the request begun last has ended, with its outcome (taken once).
  bool Take(Outcome& outcome);
  // Ends an attempt in progress and the worker.
  void Stop();

private:
  void Run();

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_thread;
  qxms::net::Waker m_abort;
  bool m_stop = false;
  bool m_queued = false;   // a request waits for the worker
  bool m_running = false;  // the worker is on it
  bool m_ended = false;    // its outcome waits to be taken
  qxms::net::Endpoint m_to;
  std::vector<uint8_t> m_bytes;
  bool m_retry = false;
  int m_timeoutMs = 0;
  std::function<void(const Outcome&)> m_done;
  Outcome m_outcome;
};

class CSocketServer {
public:
  static constexpr uint16_t kCommandPort = 9001;  // TCP replies
  static constexpr uint16_t kScanPort = 9002;     // UDP replies
  static constexpr int kReplyBufferBytes = 4 << 20;  // the UDP socket's buffer asked for
  static constexpr int kSendTimeoutMs = 1000;     // writability wait of SendTcp
  // Requests under way at once, each on a sender of its own: a unit that is off holds its
  // sender for two connect waits (2 s, about 7 ticks of the 300 ms scheduler), so eight keep
  // the pace of one request a tick even when every unit is off.
  static constexpr int kRequestSenders = 8;
  // Connects the system queues for the listener. The listener drains this many in a few ms; a
  // longer queue lets a storm of connects that reset at once stand ahead of a unit's connect
  // (measured: 100 to 400 ms behind 4096), a shorter one drops the unit's connect more often
  // (the system sends it again after 1 s).
  static constexpr int kListenBacklog = 256;
  // Reply connections served at once: what the process's descriptor limit allows, less this
  // many left to the rest of the program; far more than hosts at two connections each can fill.
  static constexpr int kDescriptorReserve = 256;
  static constexpr int kFewestPlaces = 64;      // when the limit leaves fewer
  static constexpr int kMostPlaces = 65536;     // what the table may cost at most
  static constexpr int kMaxConnectionsPerPeer = 2;  // from any address
  // Places lent to a unit the program asked, beyond those two: one per request whose reply is
  // still awaited (its replies to requests a tick apart may overlap), at most this many.
  static constexpr int kMaxConnectionsPerAskedPeer = 8;
  // A request awaits its reply from the start of its send until a whole reply comes from its
  // unit, or until this long after the send ended (the longest the engine waits for an
  // answer); a send that reached nobody awaits nothing. A connection that comes while its unit
  // awaits a reply is lent a place for it: it gets one before any other, and never gives it to
  // one. The lending ends with the reply (or the wait): the connection then stands as any other.
  static constexpr std::chrono::seconds kAskedFor{10};
  // A reply connection that has not delivered a whole packet this long after its accept (or
  // its last packet) is closed (the reply time-out).
  static constexpr int kReplyTimeoutMs = 10000;
  // Reads a unit's reply may take; a connection that needs more for one packet trickles, which
  // no unit does (its reply comes in one or two segments, or in a few pieces).
  static constexpr int kMostPieces = 8;
  // How long a host that did what no unit does (bytes that are no reply, a trickle, a storm of
  // connects) is the first to give way while places are short. It runs out; a unit that only
  // replied, or closed without a reply, is never in doubt.
  static constexpr std::chrono::milliseconds kDoubtFor{30000};
  // Connects from one host in one second beyond which it is in doubt too (a unit connects
  // once per request).
  static constexpr int kMostConnectsPerSecond = 20;
  // Ring slots kept for the asked units' replies: a reply from an address nobody asked is
  // stored only while more than these are free, else it waits on its connection.
  static constexpr uint32_t kAskedReserveSlots = 1024;
  // What no unit sends is reported in one status line at most this often.
  static constexpr std::chrono::milliseconds kShedReportEvery{10000};
  static constexpr int kShedAddressesNamed = 4;  // addresses the line names (the rest as a count)
  static constexpr int kAcceptsPerWake = 256;  // taken from the listener's queue at one wake
  // After an accept that failed for want of descriptors or memory, the listener rests.
  static constexpr std::chrono::milliseconds kAcceptBackoffFirst{50};
  static constexpr std::chrono::milliseconds kAcceptBackoffLast{1000};

  CSocketServer() = default;
  ~CSocketServer() {
    for (RequestSend& send : m_sends)
      send.sender.Stop();
    Close();
  }
  CSocketServer(const CSocketServer&) = delete;
  CSocketServer& operator=(const CSocketServer&) = delete;

  void SetWindow(qxms::IMessagePoster* window) { m_window = window; }
  void SetErrorReporter(SocketErrorReporter reporter) { m_report = std::move(reporter); }
  // Where the listener's status lines go (the connections it closed, by address). Called on
  // the listener's worker: it must hand the line to the window's thread. May be empty.
  void SetStatusLinePoster(SocketErrorReporter poster) { m_statusLine = std::move(poster); }
  // Where the listeners bind (settings; default any interface, ports 9001 and 9002).
  void SetListenEndpoints(const qxms::net::Endpoint& tcp, const qxms::net::Endpoint& udp) {
    m_tcpListen = tcp;
    m_udpListen = udp;
  }
  // Also the scanned /24: its replies go to a ring of their own (InsideRing).
  void SetBroadcastSource(uint32_t localAddress) {
    m_broadcastSource = localAddress;
    m_insideNetwork.store(localAddress, std::memory_order_relaxed);
  }
  // The reply time-out of reply connections; taken at Start.
  void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
  // Reply connections served at once (0: from the descriptor limit); taken at Start.
  void SetReplyPlaces(int places) { m_placesWanted = places; }
  int ReplyPlaces() const { return m_places.load(std::memory_order_relaxed); }
  // kDescriptorReserve below the process's descriptor limit, within kFewestPlaces..kMostPlaces.
  static int PlacesFromDescriptorLimit();
  // True while a request to the address awaits its reply (see kAskedFor).
  bool IsAsked(uint32_t address) const { return m_asked.Awaited(address, std::chrono::steady_clock::now()) > 0; }
  // Accepts that failed for want of descriptors or memory (each followed by a rest).
  uint64_t AcceptFailures() const { return m_acceptFailures.load(std::memory_order_relaxed); }
  // Connections the listener closed: their host had its share, they made room or found none,
  // or their reply time-out ran out.
  uint64_t ConnectionsShed() const { return m_connectionsShed.load(std::memory_order_relaxed); }
  // Of them, those closed before a whole reply came on them. A connection closed after its
  // reply still has it stored, so for a unit that sends one reply a connection these are the
  // replies it lost.
  uint64_t ConnectionsShedUnheard() const { return m_connectionsShedUnheard.load(std::memory_order_relaxed); }
  // Connections that sent what no unit sends (bytes that are no reply, a trickle): what they
  // sent is dropped and they are read no more.
  uint64_t ConnectionsIgnored() const { return m_connectionsIgnored.load(std::memory_order_relaxed); }

  void Start();
  bool SendTo(const QString& target, int port, const uint8_t* bytes, size_t length);
  bool SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length);
  // The same send without waiting: the attempts (a second when the first fails and `retry`
  // is set) run on a free sender's worker, which posts 6303 when they have ended. Returns the
  // sender's number for TakeSendTcp, or -1 when every sender is busy. When nothing could be
  // started (no window, no address) the outcome, not sent, stands at once.
  // `alsoFrom` (not 0): the reply may come from that address too, and is awaited there as well.
  int BeginSendTcp(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry,
                   uint32_t alsoFrom = 0);
  // True once the send on that sender has ended, with its outcome (taken once; the sender is
  // then free). "socket failed!" is reported here.
  bool TakeSendTcp(int sender, CRequestSender::Outcome& outcome);
  void Stop();
  bool Close();
  bool IsRunning() const { return m_running; }
  bool IsListening() const { return m_listening; }
  // The port the last Start could not bind (another program may hold it).
  BindFailure LastBindFailure() const { return m_bindFailure; }
  // The ports Start would bind that another program holds now (none while this server
  // listens): each bound as Start binds it and closed at once.
  std::vector<BindFailure> HeldPorts() const;

  // Appends the workstation's IPv4 addresses (interfaces other than loopback first); false
  // with nothing appended when none can be listed.
  static bool GetLocalAddresses(std::vector<std::unique_ptr<CNetworkData>>& list);

  CSlotRing& Ring() { return m_ring; }
  // The datagrams from the scanned /24 (that of the broadcast source), each sender within its
  // share: what others send, or one sender of the /24 under many names, cannot keep a unit's
  // scan reply out.
  CSlotRing& InsideRing() { return m_insideRing; }
  // Messages from one address of the scanned /24 that wait in its ring at once: a unit sends a
  // datagram only to answer a scan request, and a scan asks twice.
  static constexpr uint32_t kInsideShare = 4;
  // Posts 6303 once more: the reader left replies for a later pass, so that the window's
  // timers and painting run in between.
  void PostReplyData();
  uint16_t BoundTcpPort() const;
  uint16_t BoundUdpPort() const { return m_udp.LocalPort(); }

private:
  // The requests that await a reply, by their unit's address: begun and ended by the senders,
  // answered by the listener.
  class AskedUnits {
  public:
    using Time = std::chrono::steady_clock::time_point;
    // A request to the address begins, awaited until `until` at most; returns its number.
    uint64_t Begin(uint32_t address, Time until);
    // Its attempts ended: one that reached the unit is awaited until `until`, one that reached
    // nobody no longer.
    void Ended(uint32_t address, uint64_t number, bool reached, Time until);
    // `replies` whole replies came from the address: as many of its requests, the oldest
    // first, are answered.
    void Answered(uint32_t address, int replies);
    // The requests to the address still awaited at `now`; `runsOut` gets the end of the first
    // wait to run out.
    int Awaited(uint32_t address, Time now, Time* runsOut = nullptr) const;

  private:
    struct Request {
      uint64_t number;
      Time until;
    };
    mutable std::mutex m_lock;
    qxms::SeededMap<uint32_t, std::vector<Request>> m_requests;
    uint64_t m_numbers = 0;
    std::atomic<size_t> m_held{0};  // requests in the table: none lets a reply skip the lock
  };

  void AcceptLoop();
  void StopAccept();
  void Report(const char* text) const;

  qxms::IMessagePoster* m_window = nullptr;
  SocketErrorReporter m_report;
  SocketErrorReporter m_statusLine;
  qxms::net::Endpoint m_tcpListen{0, kCommandPort};
  qxms::net::Endpoint m_udpListen{0, kScanPort};
  uint32_t m_broadcastSource = 0;
  // A scan's replies come as one burst from every unit (both tables full: 2048) while the
  // window registers them; the ring holds such a burst whole.
  static constexpr uint32_t kReplySlots = 4096;
  CSlotRing m_ring{kReplySlots};
  CSlotRing m_insideRing{0, kInsideShare};
  std::atomic<uint32_t> m_insideNetwork{0};
  std::mutex m_storeLock;  // the accept and UDP workers share the ring
  CUdpReceiveLoop m_udp;
  qxms::net::Socket m_listener;
  qxms::net::Waker m_acceptWaker;
  // The accept worker's wait set (epoll), made by Start: a worker that starts late on a busy
  // machine must not find the descriptors gone.
  int m_acceptWaitSet = -1;
  std::thread m_acceptThread;
  bool m_running = false;
  bool m_listening = false;
  std::atomic<int> m_replyTimeoutMs{kReplyTimeoutMs};
  int m_placesWanted = 0;
  std::atomic<int> m_places{0};
  AskedUnits m_asked;
  std::atomic<uint64_t> m_connectionsIgnored{0};
  std::atomic<uint64_t> m_acceptFailures{0};
  std::atomic<uint64_t> m_connectionsShed{0};
  std::atomic<uint64_t> m_connectionsShedUnheard{0};
  struct RequestSend {
    CRequestSender sender;
    bool busy = false;     // begun, its outcome not taken yet
    bool refused = false;  // nothing was started
  };
  std::array<RequestSend, kRequestSenders> m_sends;  // stopped first, before the window goes
  BindFailure m_bindFailure;
};
