#include "network/socketserver.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace {

constexpr size_t kReceiveChunk = 1024;
constexpr char kTag[] = "IPTV_CMD";
constexpr size_t kTagLength = 8;
constexpr size_t kHeaderLength = 20;  // the packet's length field sits at bytes 17-18

using Clock = std::chrono::steady_clock;

struct Connection {
  qxms::net::Socket socket;
  qxms::net::Endpoint peer;
  std::vector<uint8_t> pending;
  Clock::time_point progress;  // its accept, or the last whole packet it delivered
  uint64_t ticket = 0;         // its place in the queue for room in the ring; 0: not queued
  bool ended = false;          // closed; what is pending is still to be stored
  bool WaitsForRoom() const { return ticket != 0; }
  bool InProgress() const { return !ended && ticket == 0; }  // read from, and on the clock
};

bool IsWholePacket(const uint8_t* data, size_t length) {
  return length >= kHeaderLength && std::memcmp(data, kTag, kTagLength) == 0;
}

bool HasMessage(const Connection& c) {
  return !c.pending.empty() && (c.ended || NextTcpMessageLength(c.pending.data(), c.pending.size()) > 0);
}

}  // namespace

size_t NextTcpMessageLength(const uint8_t* data, size_t length) {
  if (length == 0)
    return 0;
  const size_t tagBytes = std::min(length, kTagLength);
  if (std::memcmp(data, kTag, tagBytes) != 0)
    return length;  // not a packet: keep the bytes together as they came
  if (length < kHeaderLength - 1)
    return 0;
  const size_t whole = kHeaderLength + ((static_cast<size_t>(data[17]) << 8) | data[18]);
  return length >= whole ? whole : 0;
}

void CSocketServer::Report(const char* text) const {
  if (m_report)
    m_report(QString::fromLatin1(text));
}

uint16_t CSocketServer::BoundTcpPort() const {
  return m_listener.IsValid() ? qxms::net::LocalEndpoint(m_listener).port : 0;
}

void CSocketServer::Start() {
  if (!m_window)
    return;
  if (m_running || m_listening)
    Close();
  int error = 0;
  m_bindFailure = {};
  qxms::net::Socket listener = qxms::net::TcpListen(m_tcpListen, 5, &error);
  if (!listener.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    else
      m_bindFailure = {m_tcpListen.port, error};
    return;  // the UDP side is not tried either
  }
  m_listener = std::move(listener);
  // Accepts are taken until the queue is empty; a listener that blocked would then hang.
  ::fcntl(m_listener.Fd(), F_SETFL, ::fcntl(m_listener.Fd(), F_GETFL, 0) | O_NONBLOCK);
  m_ring.Reset();
  m_acceptWaker.Reset();
  m_listening = true;
  try {
    m_acceptThread = std::thread(&CSocketServer::AcceptLoop, this);
  } catch (...) {
    m_listening = false;
    m_listener.Close();
    return;
  }
  qxms::net::Socket udp = qxms::net::OpenUdp(m_udpListen, true, false, &error);
  if (!udp.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    else
      m_bindFailure = {m_udpListen.port, error};
    return;
  }
  // Room in the system's buffer for a burst that comes while the worker waits for the CPU
  // (as much as the system grants).
  qxms::net::SetReceiveBuffer(udp, kReplyBufferBytes);
  m_running = m_udp.Start(std::move(udp), &m_ring, &m_storeLock, m_window, qxms::WM_IPTV_REPLY,
                          qxms::WM_IPTV_SOCKET_ERROR);
  if (!m_running)
    Close();
}

void CSocketServer::StopAccept() {
  if (m_acceptThread.joinable()) {
    m_acceptWaker.Wake();
    m_acceptThread.join();
  }
  m_listener.Close();
}

void CSocketServer::Stop() {
  if (m_running || m_listening) {
    m_udp.Stop();
    StopAccept();
  }
}

bool CSocketServer::Close() {
  m_running = false;
  m_listening = false;
  m_udp.Stop();
  StopAccept();
  return true;
}

void CSocketServer::PostReplyData() {
  if (m_window)
    m_window->PostMessage(qxms::WM_IPTV_REPLY, 0, 0);
}

bool CSocketServer::SendTo(const QString& target, int port, const uint8_t* bytes, size_t length) {
  return m_window && SendOneDatagram(target, m_broadcastSource, port, bytes, length, m_report);
}

bool CSocketServer::SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) {
  if (!m_window)
    return false;
  uint32_t address = 0;
  if (!ResolveConnectTarget(target, address))
    return false;
  int error = 0;
  qxms::net::Socket s =
      qxms::net::TcpConnect({address, static_cast<uint16_t>(port)}, kSendTimeoutMs, &error);
  if (!s.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    return false;
  }
  return qxms::net::SendAll(s, bytes, length);  // the socket closes on return
}

int CSocketServer::BeginSendTcp(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) {
  const auto free = std::find_if(m_sends.begin(), m_sends.end(), [](const RequestSend& s) { return !s.busy; });
  if (free == m_sends.end())
    return -1;
  free->busy = true;
  uint32_t address = 0;
  free->refused = !m_window || !ResolveConnectTarget(target, address);
  if (!free->refused) {
    qxms::IMessagePoster* window = m_window;
    free->sender.Begin({address, static_cast<uint16_t>(port)}, bytes, length, retry, kSendTimeoutMs,
                       [window] { window->PostMessage(qxms::WM_IPTV_REPLY, 0, 0); });
  }
  return static_cast<int>(free - m_sends.begin());
}

bool CSocketServer::TakeSendTcp(int sender, CRequestSender::Outcome& outcome) {
  outcome = {};
  if (sender < 0 || sender >= kRequestSenders)
    return true;  // nothing was begun: not sent
  RequestSend& send = m_sends[static_cast<size_t>(sender)];
  if (!send.busy)
    return true;
  if (!send.refused && !send.sender.Take(outcome))
    return false;
  send.busy = false;
  if (outcome.socketFailed)
    Report("socket failed!");
  return true;
}

namespace {

// One attempt: a connect that waits at most `timeoutMs` for writability, then one send. The
// wait ends early when `abort` fires.
bool ConnectAndSend(const qxms::net::Endpoint& to, const std::vector<uint8_t>& bytes, int timeoutMs,
                    const qxms::net::Waker& abort, bool& socketFailed) {
  int error = 0;
  bool connected = false;
  qxms::net::Socket s = qxms::net::TcpConnectBegin(to, connected, &error);
  if (!s.IsValid()) {
    socketFailed = socketFailed || qxms::net::IsSocketCreationError(error);
    return false;
  }
  if (!connected) {
    pollfd fds[2] = {{s.Fd(), POLLOUT, 0}, {abort.Fd(), POLLIN, 0}};
    int n;
    do {
      n = ::poll(fds, 2, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || fds[1].revents ||
        qxms::net::TcpConnectFinish(s, 0) != qxms::net::ConnectState::Connected)
      return false;
  }
  return qxms::net::SendAll(s, bytes.data(), bytes.size());  // the socket closes on return
}

}  // namespace

void CRequestSender::Begin(const qxms::net::Endpoint& to, const uint8_t* bytes, size_t length, bool retry,
                           int timeoutMs, std::function<void()> done) {
  std::lock_guard lock(m_lock);
  m_to = to;
  m_bytes.assign(bytes, bytes + length);
  m_retry = retry;
  m_timeoutMs = timeoutMs;
  m_done = std::move(done);
  m_outcome = {};
  m_ended = false;
  m_queued = true;
  if (!m_thread.joinable()) {
    m_stop = false;
    m_abort.Reset();
    m_thread = std::thread(&CRequestSender::Run, this);
  }
  m_wake.notify_one();
}

bool CRequestSender::Take(Outcome& outcome) {
  std::lock_guard lock(m_lock);
  if (!m_ended)
    return false;
  m_ended = false;
  outcome = m_outcome;
  return true;
}

void CRequestSender::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
    m_queued = false;
  }
  m_abort.Wake();
  m_wake.notify_one();
  if (m_thread.joinable())
    m_thread.join();
}

void CRequestSender::Run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_queued; });
    if (m_stop)
      return;
    m_queued = false;
    m_running = true;
    const qxms::net::Endpoint to = m_to;
    const std::vector<uint8_t> bytes = m_bytes;
    const bool retry = m_retry;
    const int timeoutMs = m_timeoutMs;
    std::function<void()> done = m_done;
    lock.unlock();
    Outcome outcome;
    outcome.first = ConnectAndSend(to, bytes, timeoutMs, m_abort, outcome.socketFailed);
    if (!outcome.first && retry)
      outcome.second = ConnectAndSend(to, bytes, timeoutMs, m_abort, outcome.socketFailed);
    lock.lock();
    m_running = false;
    if (m_stop)
      return;
    m_outcome = outcome;
    m_ended = true;
    lock.unlock();
    if (done)
      done();
    lock.lock();
  }
}

bool CSocketServer::GetLocalAddresses(std::vector<std::unique_ptr<CNetworkData>>& list) {
  const auto addresses = qxms::net::LocalIPv4Addresses();
  if (addresses.empty())
    return false;
  std::vector<qxms::net::LocalAddress> ordered;
  for (const auto& a : addresses)
    if (!a.loopback)
      ordered.push_back(a);
  for (const auto& a : addresses)
    if (a.loopback)
      ordered.push_back(a);
  for (const auto& a : ordered) {
    auto d = std::make_unique<CNetworkData>();
    d->m_strAddress = QString::fromStdString(qxms::net::FormatIPv4(a.address));
    list.push_back(std::move(d));
  }
  return true;
}

void CSocketServer::AcceptLoop() {
  std::vector<Connection> connections;
  uint8_t buffer[2048];
  const auto replyTimeout = std::chrono::milliseconds(m_replyTimeoutMs.load());
  auto backoff = kAcceptBackoffFirst;
  Clock::time_point acceptAgain{};
  uint64_t nextTicket = 1;
  // Stores every whole message the connection has collected; at its end, the rest as well.
  // False when the ring had no room for all of them. A reply connection is a stream: a
  // message that finds the ring full stays with its connection, which is not read again
  // until the window has drained the ring. The messages of one read are stored under one
  // lock; whether to post is asked after the first of them, so that the window starts at
  // once, and after the last, so that none stored after a take goes unannounced.
  auto store = [&](Connection& c) {
    size_t used = 0;
    size_t lastKept = 0;
    bool stored = true;
    auto post = [&] {
      if (m_ring.ShouldPost())
        m_window->PostMessage(qxms::WM_IPTV_REPLY, lastKept, 0);
    };
    std::lock_guard lock(m_storeLock);
    while (used < c.pending.size()) {
      size_t n = NextTcpMessageLength(c.pending.data() + used, c.pending.size() - used);
      if (n == 0) {
        if (!c.ended)
          break;
        n = c.pending.size() - used;
      }
      if (m_ring.IsFull()) {
        stored = false;
        break;
      }
      if (IsWholePacket(c.pending.data() + used, n))
        c.progress = Clock::now();
      m_ring.Store(c.pending.data() + used, n, c.peer.address, c.peer.port);
      const bool first = lastKept == 0;
      lastKept = std::min<size_t>(n, kSlotBytes);
      used += n;
      if (first)
        post();
    }
    if (lastKept > 0)
      post();
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(used));
    return stored;
  };
  auto anyWaits = [&] {
    return std::any_of(connections.begin(), connections.end(), [](const Connection& c) { return c.WaitsForRoom(); });
  };
  // What a connection has to store queues behind what others wait to store, so that the
  // messages reach the ring in the order they arrived.
  auto serve = [&](Connection& c) {
    if (c.WaitsForRoom() || !HasMessage(c))
      return;
    if (anyWaits() || !store(c))
      c.ticket = nextTicket++;
  };
  auto serveWaiting = [&] {
    std::vector<Connection*> queue;
    for (Connection& c : connections)
      if (c.WaitsForRoom())
        queue.push_back(&c);
    std::sort(queue.begin(), queue.end(), [](const Connection* a, const Connection* b) { return a->ticket < b->ticket; });
    for (Connection* c : queue) {
      if (!store(*c))
        return;
      c->ticket = 0;
    }
  };
  auto eraseDone = [&] {
    std::erase_if(connections, [](const Connection& c) { return c.ended && c.pending.empty() && !c.WaitsForRoom(); });
  };
  // Under pressure (every connection taken, another waiting), the one that has gone longest
  // without a whole packet makes room, once it had its grace: a unit delivers its reply at
  // once, a trickle never.
  auto stalest = [&](Clock::time_point now) -> Connection* {
    Connection* found = nullptr;
    for (Connection& c : connections)
      if (c.InProgress() && now - c.progress >= kMakeRoomAfter && (!found || c.progress < found->progress))
        found = &c;
    return found;
  };
  auto end = [&](Connection& c) {
    c.ended = true;
    c.socket.Close();
    serve(c);  // what it sent so far is stored as it stands
  };

  bool failed = false;
  for (;;) {
    auto now = Clock::now();
    // A connection that has not delivered a whole packet within the reply time-out of its
    // accept (or of its last packet) ends, whatever it trickles: no peer keeps a connection
    // by sending a byte now and then.
    for (Connection& c : connections)
      if (c.InProgress() && now - c.progress >= replyTimeout)
        end(c);
    eraseDone();
    int timeoutMs = -1;
    auto wakeIn = [&](Clock::duration d) {
      const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(d, Clock::duration{})).count());
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    };
    const bool full = static_cast<int>(connections.size()) >= kMaxConnections;
    for (const Connection& c : connections)
      if (c.InProgress()) {
        wakeIn(c.progress + replyTimeout - now);
        // Full: the listener is looked at again once a connection may make room.
        if (full && now - c.progress < kMakeRoomAfter)
          wakeIn(c.progress + kMakeRoomAfter - now);
      }
    const bool waits = anyWaits();
    const bool roomWanted = waits && m_ring.ArmRoomSignal();
    const bool backingOff = now < acceptAgain;
    if (backingOff)
      wakeIn(acceptAgain - now);
    const bool acceptMore = !backingOff && (!full || stalest(now) != nullptr);

    std::vector<pollfd> fds;
    fds.push_back({m_acceptWaker.Fd(), POLLIN, 0});
    fds.push_back({acceptMore ? m_listener.Fd() : -1, POLLIN, 0});
    fds.push_back({roomWanted ? m_ring.RoomFd() : -1, POLLIN, 0});
    for (const Connection& c : connections)
      fds.push_back({c.InProgress() ? c.socket.Fd() : -1, POLLIN, 0});
    if (waits && !roomWanted)
      timeoutMs = 0;  // room appeared meanwhile: store at once
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (fds[0].revents)
      break;  // closed by the owner
    if (fds[2].revents)
      m_ring.ClearRoomSignal();
    for (size_t i = 0; i < connections.size(); ++i) {
      Connection& c = connections[i];
      if (!c.InProgress() || !fds[i + 3].revents)
        continue;
      const ssize_t got = qxms::net::Receive(c.socket, buffer, kReceiveChunk);
      if (got > 0)
        c.pending.insert(c.pending.end(), buffer, buffer + got);
      else
        end(c);
    }
    serveWaiting();
    for (Connection& c : connections)
      serve(c);
    eraseDone();
    if (fds[1].revents) {
      if (fds[1].revents & (POLLERR | POLLNVAL)) {
        failed = true;
        break;
      }
      // The queue is emptied in one go (the listener does not block): connections closed at
      // once must not keep a unit's connect out of the listener's short backlog.
      for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
        now = Clock::now();
        if (static_cast<int>(connections.size()) >= kMaxConnections) {
          // Room is made only for a connection the poll said is waiting.
          Connection* c = taken == 0 ? stalest(now) : nullptr;
          if (!c)
            break;
          end(*c);
          m_connectionsShed.fetch_add(1, std::memory_order_relaxed);
          eraseDone();
          if (static_cast<int>(connections.size()) >= kMaxConnections)
            break;  // it waits for room in the ring to store what it had
        }
        Connection c;
        c.socket = qxms::net::Accept(m_listener, &c.peer);
        const int error = errno;
        if (c.socket.IsValid()) {
          backoff = kAcceptBackoffFirst;
          // A unit answers on one or two connections at a time; more from one address are
          // closed at once, so that one host cannot take the slots of all the others.
          const auto sameHost = std::count_if(connections.begin(), connections.end(), [&](const Connection& o) {
            return o.InProgress() && o.peer.address == c.peer.address;
          });
          if (sameHost >= kMaxConnectionsPerPeer) {
            m_connectionsShed.fetch_add(1, std::memory_order_relaxed);
          } else {
            c.progress = now;
            connections.push_back(std::move(c));
          }
          continue;
        }
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
          // The connection stays queued; retrying at once would only spin.
          m_acceptFailures.fetch_add(1, std::memory_order_relaxed);
          acceptAgain = Clock::now() + backoff;
          backoff = std::min(backoff * 2, kAcceptBackoffLast);
        } else if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ECONNABORTED) {
          failed = true;
        }
        break;
      }
      if (failed)
        break;
    }
  }
  for (Connection& c : connections) {
    c.ended = true;
    store(c);
  }
  // Only a listener that failed by itself is reported; a close by the owner is silent.
  if (failed)
    m_window->PostMessage(qxms::WM_IPTV_SOCKET_ERROR, 0, 0);
}
