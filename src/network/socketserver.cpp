#include "network/socketserver.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {

constexpr size_t kReceiveChunk = 1024;
constexpr char kTag[] = "IPTV_CMD";
constexpr size_t kTagLength = 8;
constexpr size_t kHeaderLength = 20;  // the packet's length field sits at bytes 17-18

struct Connection {
  qxms::net::Socket socket;
  qxms::net::Endpoint peer;
  std::vector<uint8_t> pending;
  std::chrono::steady_clock::time_point lastActivity;
  bool ended = false;         // the peer closed; what is pending is still to be stored
  bool waitsForRoom = false;  // a whole message found the ring full
};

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
  qxms::net::Socket listener = qxms::net::TcpListen(m_tcpListen, 5, &error);
  if (!listener.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    return;  // the UDP side is not tried either
  }
  m_listener = std::move(listener);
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
  using Clock = std::chrono::steady_clock;
  std::vector<Connection> connections;
  uint8_t buffer[2048];
  const auto idleLimit = std::chrono::milliseconds(m_replyIdleMs.load());
  auto backoff = kAcceptBackoffFirst;
  Clock::time_point acceptAgain{};
  // Stores every whole message the connection has collected; at its end, the rest as well.
  // False when the ring had no room for all of them. A reply connection is a stream: a
  // message that finds the ring full stays with its connection, which is not read again
  // until the window has drained the ring. The messages of one read are stored under one
  // lock; whether to post is asked after the first of them, so that the window starts at
  // once, and after the last, so that none stored after a take goes unannounced.
  auto flush = [&](Connection& c) {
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
    c.waitsForRoom = !stored;
    return stored;
  };

  bool failed = false;
  for (;;) {
    const auto now = Clock::now();
    // Idle replies end after the reply time-out, so that silent peers cannot take every
    // connection; what they sent so far is stored as it stands.
    for (size_t i = connections.size(); i-- > 0;) {
      Connection& c = connections[i];
      if (c.waitsForRoom || now - c.lastActivity < idleLimit)
        continue;
      c.ended = true;
      flush(c);
      if (!c.waitsForRoom)
        connections.erase(connections.begin() + static_cast<long>(i));
    }
    bool anyWaits = false;
    int timeoutMs = -1;
    auto wakeIn = [&](Clock::duration d) {
      const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(d, Clock::duration{})).count());
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    };
    for (const Connection& c : connections) {
      anyWaits = anyWaits || c.waitsForRoom;
      if (!c.waitsForRoom)
        wakeIn(c.lastActivity + idleLimit - now);
    }
    const bool roomWanted = anyWaits && m_ring.ArmRoomSignal();
    const bool backingOff = now < acceptAgain;
    if (backingOff)
      wakeIn(acceptAgain - now);
    const bool acceptMore = !backingOff && static_cast<int>(connections.size()) < kMaxConnections;

    std::vector<pollfd> fds;
    fds.push_back({m_acceptWaker.Fd(), POLLIN, 0});
    fds.push_back({acceptMore ? m_listener.Fd() : -1, POLLIN, 0});
    fds.push_back({roomWanted ? m_ring.RoomFd() : -1, POLLIN, 0});
    for (const Connection& c : connections)
      fds.push_back({c.waitsForRoom || c.ended ? -1 : c.socket.Fd(), POLLIN, 0});
    if (anyWaits && !roomWanted)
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
    for (size_t i = connections.size(); i-- > 0;) {
      Connection& c = connections[i];
      if (c.waitsForRoom) {
        if (!flush(c))
          continue;
      } else if (fds[i + 3].revents) {
        const ssize_t got = qxms::net::Receive(c.socket, buffer, kReceiveChunk);
        c.lastActivity = Clock::now();
        if (got > 0)
          c.pending.insert(c.pending.end(), buffer, buffer + got);
        else
          c.ended = true;
        if (!flush(c))
          continue;
      }
      if (c.ended && c.pending.empty())
        connections.erase(connections.begin() + static_cast<long>(i));
    }
    if (fds[1].revents) {
      if (fds[1].revents & (POLLERR | POLLNVAL)) {
        failed = true;
        break;
      }
      Connection c;
      c.socket = qxms::net::Accept(m_listener, &c.peer);
      const int error = errno;
      if (c.socket.IsValid()) {
        c.lastActivity = Clock::now();
        connections.push_back(std::move(c));
        backoff = kAcceptBackoffFirst;
      } else if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        // The connection stays queued; retrying at once would only spin.
        m_acceptFailures.fetch_add(1, std::memory_order_relaxed);
        acceptAgain = Clock::now() + backoff;
        backoff = std::min(backoff * 2, kAcceptBackoffLast);
      } else if (error != EAGAIN && error != EINTR && error != ECONNABORTED) {
        failed = true;
        break;
      }
    }
  }
  for (Connection& c : connections) {
    c.ended = true;
    flush(c);
  }
  // Only a listener that failed by itself is reported; a close by the owner is silent.
  if (failed)
    m_window->PostMessage(qxms::WM_IPTV_SOCKET_ERROR, 0, 0);
}
