// The command socket object's TCP side: the worker that takes the units' reply connections
// and stores each whole message they carry in the slot ring, in the order they arrived.
//
// What a unit does is connect, send one reply and close. The listener serves a fixed number
// of connections, a share per host; while every place is taken, a newcomer takes the place of
// a connection that did something no unit does (or that its host did lately), and never that
// of one still within the time a unit's reply may take. The listener is always looked at, so
// no host keeps a unit's connect in the system's queue.
#include "network/iptvpacket.h"
#include "network/socketserver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unordered_map>

namespace {

constexpr size_t kReceiveChunk = 1024;
constexpr size_t kTagLength = iptv::kTagBytes;
constexpr size_t kHeaderLength = iptv::kHeaderBytes;  // the length field sits at bytes 17-18
constexpr size_t kMostDoubted = 1024;     // hosts whose conduct is remembered
constexpr size_t kMostReported = 256;     // addresses a status line's counts are kept for

using Clock = std::chrono::steady_clock;

struct Connection {
  qxms::net::Socket socket;
  qxms::net::Endpoint peer;
  std::vector<uint8_t> pending;
  size_t examined = 0;         // bytes of `pending` that form whole messages already counted
  Clock::time_point accepted;
  Clock::time_point progress;  // its accept, or the last whole message it delivered
  uint64_t ticket = 0;         // its place in the queue for room in the ring; 0: not queued
  int messages = 0;            // whole messages it delivered
  int pieces = 0;              // reads that left its first message unfinished
  bool bad = false;            // it sent what no reply can be: closed at once
  bool ended = false;          // closed; what is pending is still to be stored
  bool WaitsForRoom() const { return ticket != 0; }
  bool InProgress() const { return !ended && ticket == 0; }  // read from, and on the clock
};

// The order in which connections give their place to a newcomer of a host that behaves: one
// that has had its say (a reply, or what no unit sends), one past the time a reply takes, a
// young one whose host lately did what no unit does; never a young one of a host that behaves.
enum class Standing { Spent, Lapsed, Doubted, Kept };

// Hosts that lately did what no unit does, each until its doubt runs out; and each host's
// connects of the last second (a unit connects once per request).
class Doubts {
public:
  bool Holds(uint32_t address, Clock::time_point now) const {
    const auto it = m_hosts.find(address);
    return it != m_hosts.end() && now < it->second.until;
  }
  void Mark(uint32_t address, Clock::time_point now) { Entry(address, now).until = now + CSocketServer::kDoubtFor; }
  // A connect from the host: more than kMostConnectsPerSecond in a second put it in doubt.
  void Connected(uint32_t address, Clock::time_point now) {
    Host& h = Entry(address, now);
    if (now - h.second >= std::chrono::seconds(1)) {
      h.second = now;
      h.connects = 0;
    }
    if (++h.connects > CSocketServer::kMostConnectsPerSecond)
      h.until = now + CSocketServer::kDoubtFor;
  }

private:
  struct Host {
    Clock::time_point until{};
    Clock::time_point second{};  // the start of the second its connects are counted in
    int connects = 0;
  };
  Host& Entry(uint32_t address, Clock::time_point now) {
    if (m_hosts.size() >= kMostDoubted && !m_hosts.contains(address)) {
      std::erase_if(m_hosts, [&](const auto& e) { return e.second.until <= now && now - e.second.second >= std::chrono::seconds(1); });
      if (m_hosts.size() >= kMostDoubted)
        m_hosts.erase(std::min_element(m_hosts.begin(), m_hosts.end(),
                                       [](const auto& a, const auto& b) { return a.second.until < b.second.until; }));
    }
    return m_hosts[address];
  }
  std::unordered_map<uint32_t, Host> m_hosts;
};

// The connections the listener closed, by address, for one status line at most every
// kShedReportEvery: the first after a quiet spell at once, the rest summed up.
class ShedReport {
public:
  void Count(uint32_t address) {
    const auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& e) { return e.first == address; });
    if (it != m_counts.end())
      ++it->second;
    else if (m_counts.size() < kMostReported)
      m_counts.push_back({address, 1});
    else
      ++m_unlisted;
  }
  bool Pending() const { return !m_counts.empty() || m_unlisted > 0; }
  Clock::time_point Due() const { return m_next; }
  QString Take(Clock::time_point now) {
    std::sort(m_counts.begin(), m_counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QString line = QStringLiteral("Reply connections closed (no unit's reply, or no room): ");
    const size_t named = std::min(m_counts.size(), static_cast<size_t>(CSocketServer::kShedAddressesNamed));
    for (size_t i = 0; i < named; ++i) {
      if (i > 0)
        line += QStringLiteral(", ");
      line += QString::fromStdString(qxms::net::FormatIPv4(m_counts[i].first)) +
              QStringLiteral(" (%1)").arg(m_counts[i].second);
    }
    uint64_t rest = m_unlisted;
    for (size_t i = named; i < m_counts.size(); ++i)
      rest += m_counts[i].second;
    if (rest > 0)
      line += QStringLiteral(" and %1 more from other addresses").arg(rest);
    line += QStringLiteral("\r\n");
    m_counts.clear();
    m_unlisted = 0;
    m_next = now + CSocketServer::kShedReportEvery;
    return line;
  }

private:
  std::vector<std::pair<uint32_t, uint64_t>> m_counts;
  uint64_t m_unlisted = 0;
  Clock::time_point m_next{};
};

bool HasMessage(const Connection& c) {
  return !c.pending.empty() && (c.ended || NextTcpMessageLength(c.pending.data(), c.pending.size()) > 0);
}

// Counts the whole messages that arrived since the last look and marks a connection that sent
// what no reply can be: a message that is no reply, or the start of one whose header already
// fails (a packet that does not start with the tag is a message as it stands).
void Examine(Connection& c, Clock::time_point now) {
  while (c.examined < c.pending.size()) {
    const uint8_t* p = c.pending.data() + c.examined;
    const size_t left = c.pending.size() - c.examined;
    const size_t n = NextTcpMessageLength(p, left);
    if (n == 0) {
      if (left >= 15) {
        const iptv::Validation v = iptv::CheckReplyHeader(p, std::min(left, kHeaderLength), c.peer.address, nullptr);
        c.bad |= v == iptv::Validation::Ignore || v == iptv::Validation::Forged ||
                 (left >= kHeaderLength && v != iptv::Validation::Valid);
      }
      return;
    }
    c.bad |= !iptv::IsWholeReply(p, n, c.peer.address);
    ++c.messages;
    c.progress = now;
    c.examined += n;
  }
}

}  // namespace

size_t NextTcpMessageLength(const uint8_t* data, size_t length) {
  if (length == 0)
    return 0;
  const size_t tagBytes = std::min(length, kTagLength);
  if (std::memcmp(data, iptv::kTag, tagBytes) != 0)
    return length;  // not a packet: keep the bytes together as they came
  if (length < kHeaderLength - 1)
    return 0;
  const size_t whole = kHeaderLength + ((static_cast<size_t>(data[17]) << 8) | data[18]);
  return length >= whole ? whole : 0;
}

void CSocketServer::AcceptLoop() {
  std::vector<Connection> connections;
  Doubts doubts;
  ShedReport report;
  uint8_t buffer[kReceiveChunk];
  const auto replyTimeout = std::chrono::milliseconds(m_replyTimeoutMs.load());
  auto backoff = kAcceptBackoffFirst;
  Clock::time_point acceptAgain{};
  uint64_t nextTicket = 1;
  Clock::time_point now = Clock::now();
  // Stores every whole message the connection has collected; at its end, the rest as well.
  // False when the ring had no room for all of them. A reply connection is a stream: a
  // message that finds the ring full stays with its connection, which is not read again
  // until the window has drained the ring (what a connection that sent no reply leaves is
  // dropped instead). The messages of one read are stored under one lock; whether
  // to post is asked after the first of them, so that the window starts at once, and after
  // the last, so that none stored after a take goes unannounced.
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
        if (c.bad)
          used = c.pending.size();
        else
          stored = false;
        break;
      }
      m_ring.Store(c.pending.data() + used, n, c.peer.address, c.peer.port);
      used += n;
      const bool first = lastKept == 0;
      lastKept = std::min<size_t>(n, kSlotBytes);
      if (first)
        post();
    }
    if (lastKept > 0)
      post();
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(used));
    c.examined -= std::min(c.examined, used);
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
    if (c.bad)
      store(c);
    else if (anyWaits() || !store(c))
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
  auto end = [&](Connection& c) {
    c.ended = true;
    c.socket.Close();
    serve(c);
  };
  auto shed = [&](const Connection& c) {
    m_connectionsShed.fetch_add(1, std::memory_order_relaxed);
    report.Count(c.peer.address);
  };
  // Closed by the listener (putting its host in doubt when `doubt`): what it sent of an
  // unfinished message is dropped, never stored as a cut reply.
  auto cut = [&](Connection& c, bool doubt) {
    if (doubt)
      doubts.Mark(c.peer.address, now);
    c.pending.resize(c.examined);
    shed(c);
    end(c);
  };
  // Closed by its peer: the rest is stored as it stands.
  auto closedByPeer = [&](Connection& c) {
    if (c.messages == 0)
      doubts.Mark(c.peer.address, now);
    end(c);
  };
  // Reads what the connection has (without waiting) and judges it: 1 when bytes came, 0 when
  // none were there, -1 when the peer closed or failed.
  auto read = [&](Connection& c) {
    ssize_t got;
    do {
      got = ::recv(c.socket.Fd(), buffer, kReceiveChunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return 0;
    if (got <= 0)
      return -1;
    c.pending.insert(c.pending.end(), buffer, buffer + got);
    const int before = c.messages;
    Examine(c, now);
    if (c.messages == 0)
      ++c.pieces;
    if (c.bad || (c.messages >= 2 && c.messages > before) || c.pieces > kMostPieces)
      doubts.Mark(c.peer.address, now);
    if (c.bad) {
      shed(c);
      end(c);
    } else {
      serve(c);
    }
    return 1;
  };
  auto standing = [&](const Connection& c) {
    if (c.messages > 0 || c.bad || c.pieces > kMostPieces)
      return Standing::Spent;
    if (now - c.accepted >= kKeepPlaceFor)
      return Standing::Lapsed;
    return doubts.Holds(c.peer.address, now) ? Standing::Doubted : Standing::Kept;
  };
  // The open connection that gives its place to `newcomer`: the lowest standing below `below`,
  // the oldest of equals; only the newcomer's host's own when `ownHost`.
  auto giverFor = [&](const Connection& newcomer, Standing below, bool ownHost) -> Connection* {
    Connection* found = nullptr;
    Standing foundStanding = Standing::Kept;
    for (Connection& c : connections) {
      if (&c == &newcomer || c.ended || (ownHost && c.peer.address != newcomer.peer.address))
        continue;
      const Standing s = standing(c);
      if (s < below && (!found || s < foundStanding || (s == foundStanding && c.accepted < found->accepted))) {
        found = &c;
        foundStanding = s;
      }
    }
    return found;
  };
  // A connection just taken from the listener (the last one in the table). What it sent before
  // is read at once: a unit whose reply is already in needs no place and is closed.
  auto admit = [&](Connection& c) {
    doubts.Connected(c.peer.address, now);
    if (read(c) < 0)
      closedByPeer(c);
    if (c.ended)
      return;
    int open = 0, ownHost = 0;
    for (const Connection& o : connections)
      if (!o.ended && &o != &c) {
        ++open;
        ownHost += o.peer.address == c.peer.address;
      }
    const bool shareTaken = ownHost >= kMaxConnectionsPerPeer;
    if (!shareTaken && open < kMaxConnections)
      return;
    if (c.messages > 0) {
      end(c);
      return;
    }
    // A host in doubt takes no place from anyone while places are scarce: it goes (else it
    // would only make room for its own next connect, at the pace it likes).
    if (doubts.Holds(c.peer.address, now)) {
      cut(c, shareTaken);
      return;
    }
    // A unit answers on one or two connections at a time: a third takes the place of one of
    // its host's that has had its say, or goes and puts its host in doubt.
    const Standing below = shareTaken ? Standing::Doubted : Standing::Kept;
    if (Connection* giver = giverFor(c, below, shareTaken))
      cut(*giver, giver->messages == 0);
    else
      cut(c, shareTaken);  // else every place is kept for a reply on its way
  };

  bool failed = false;
  for (;;) {
    now = Clock::now();
    // A connection that has not delivered a whole packet within the reply time-out of its
    // accept (or of its last packet) ends, whatever it trickles: no peer keeps a connection
    // by sending a byte now and then.
    for (Connection& c : connections)
      if (c.InProgress() && now - c.progress >= replyTimeout)
        cut(c, c.messages == 0);
    eraseDone();
    if (report.Pending() && now >= report.Due()) {
      const QString line = report.Take(now);
      if (m_statusLine)
        m_statusLine(line);
    }
    int timeoutMs = -1;
    auto wakeIn = [&](Clock::duration d) {
      const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(d, Clock::duration{})).count());
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    };
    int waiting = 0;
    for (const Connection& c : connections) {
      if (c.InProgress())
        wakeIn(c.progress + replyTimeout - now);
      waiting += c.ended;
    }
    if (report.Pending())
      wakeIn(report.Due() - now);
    const bool waits = anyWaits();
    const bool roomWanted = waits && m_ring.ArmRoomSignal();
    const bool backingOff = now < acceptAgain;
    if (backingOff)
      wakeIn(acceptAgain - now);
    // Closed connections whose replies wait for room in a full ring hold the listener until
    // the window has drained it: their replies come first, and nothing else could be stored.
    const bool acceptMore = !backingOff && waiting < kMaxConnections;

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
    now = Clock::now();
    if (fds[2].revents)
      m_ring.ClearRoomSignal();
    for (size_t i = 0; i < connections.size(); ++i) {
      Connection& c = connections[i];
      if (c.InProgress() && fds[i + 3].revents && read(c) < 0)
        closedByPeer(c);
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
        Connection c;
        c.socket = qxms::net::Accept(m_listener, &c.peer);
        const int error = errno;
        if (c.socket.IsValid()) {
          backoff = kAcceptBackoffFirst;
          now = Clock::now();
          c.accepted = c.progress = now;
          connections.push_back(std::move(c));
          admit(connections.back());
          eraseDone();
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
