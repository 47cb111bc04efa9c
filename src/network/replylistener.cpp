// The command socket object's TCP side: the worker that takes the units' reply connections
// and stores each whole reply they carry in the slot ring, in the order they arrived.
//
// What a unit does is connect, send one reply (in one or two segments, or in a few pieces) and
// close. The listener gives a place to every connection, as many as the descriptor limit
// allows, a share per address: hosts cannot fill them. A unit whose reply the program awaits
// (what only we know, which no host can imitate) is lent a place more for each reply awaited,
// until that reply has come. Only when places run short does anyone give way, and then never a
// lent place. Bytes that cannot be a reply are dropped here: the connection that sent them is
// read no more and closed at its time-out.
#include "network/iptvpacket.h"
#include "network/socketserver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unordered_map>

namespace {

constexpr size_t kReceiveChunk = 1024;
constexpr size_t kTagLength = iptv::kTagBytes;
constexpr size_t kHeaderLength = iptv::kHeaderBytes;  // the length field sits at bytes 17-18
constexpr size_t kMostDoubted = 1024;     // hosts whose conduct is remembered
constexpr size_t kMostReported = 256;     // addresses a status line's counts are kept for
constexpr int kEventsPerWake = 256;
// The connections are looked over for run-out reply time-outs at most this often.
constexpr std::chrono::milliseconds kSweepAtMostEvery{20};

using Clock = std::chrono::steady_clock;

struct Connection {
  qxms::net::Socket socket;
  qxms::net::Endpoint peer;
  std::vector<uint8_t> pending;  // whole replies not yet stored, then what came of the next
  size_t examined = 0;           // bytes of `pending` that form whole replies
  Clock::time_point accepted;
  Clock::time_point progress;    // its accept, or the last whole reply it delivered
  uint64_t ticket = 0;           // its place in the queue for room in the ring; 0: not queued
  int pieces = 0;                // reads since its last whole reply that left one unfinished
  int replies = 0;               // whole replies it delivered
  bool asked = false;            // it holds a place lent for a reply its host's request awaits
  bool ignored = false;          // it sent what no unit sends: read no more
  bool ended = false;            // closed; what is pending is still to be stored
  bool watched = false;          // in the wait set
  bool WaitsForRoom() const { return ticket != 0; }
  bool InProgress() const { return !ended && ticket == 0; }  // on the clock
};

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
  qxms::SeededMap<uint32_t, Host> m_hosts;
};

// The connections that sent what no unit sends, by address, and those closed for want of
// room (by count only: a unit's may be among them), for one status line at most every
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
  void CountNoRoom() { ++m_noRoom; }
  bool Pending() const { return !m_counts.empty() || m_unlisted > 0 || m_noRoom > 0; }
  Clock::time_point Due() const { return m_next; }
  QString Take(Clock::time_point now) {
    std::sort(m_counts.begin(), m_counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QString line;
    if (!m_counts.empty() || m_unlisted > 0) {
      line = QStringLiteral("Reply connections that sent what no unit sends (dropped): ");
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
        line += (named > 0 ? QStringLiteral(" and %1 more from other addresses") : QStringLiteral("%1 from many addresses"))
                    .arg(rest);
    }
    if (m_noRoom > 0)
      line += (line.isEmpty() ? QString() : QStringLiteral("; ")) +
              QStringLiteral("Reply connections closed for want of room: %1").arg(m_noRoom);
    line += QStringLiteral("\r\n");
    m_counts.clear();
    m_unlisted = 0;
    m_noRoom = 0;
    m_next = now + CSocketServer::kShedReportEvery;
    return line;
  }

private:
  std::vector<std::pair<uint32_t, uint64_t>> m_counts;
  uint64_t m_unlisted = 0;
  uint64_t m_noRoom = 0;
  Clock::time_point m_next{};
};

// Counts the whole replies that arrived since the last look, and marks a connection that sent
// what no reply can be: a message that fails the reply parser's own checks, or the start of one
// whose header already fails them (bytes that do not start with the tag fail at once).
void Examine(Connection& c, Clock::time_point now) {
  while (c.examined < c.pending.size()) {
    const uint8_t* p = c.pending.data() + c.examined;
    const size_t left = c.pending.size() - c.examined;
    const size_t n = NextTcpMessageLength(p, left);
    if (n == 0) {
      if (left >= 15) {
        const iptv::Validation v = iptv::CheckReplyHeader(p, std::min(left, kHeaderLength), c.peer.address, nullptr);
        c.ignored |= v == iptv::Validation::Ignore || v == iptv::Validation::Forged ||
                     (left >= kHeaderLength && v != iptv::Validation::Valid);
      }
      return;
    }
    if (!iptv::IsWholeReply(p, n, c.peer.address)) {
      c.ignored = true;
      return;
    }
    c.pieces = 0;
    c.progress = now;
    c.examined += n;
    ++c.replies;
  }
}

// The listener's wait set (made by Start): connections are in it while they are read.
class WaitSet {
public:
  explicit WaitSet(int fd) : m_fd(fd) {}
  void Set(int fd, void* tag, bool& watched, bool on) {
    if (on == watched || fd < 0)
      return;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = tag;
    ::epoll_ctl(m_fd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &e);
    watched = on;
  }
  int Wait(epoll_event* events, int most, int timeoutMs) const { return ::epoll_wait(m_fd, events, most, timeoutMs); }

private:
  int m_fd;
};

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
  std::list<Connection> connections;  // stable: the wait set holds their addresses
  struct HostPlaces {
    int open = 0;  // its open connections
    int lent = 0;  // of them holding lent places
  };
  qxms::SeededMap<uint32_t, HostPlaces> hosts;
  std::vector<uint32_t> answered;  // hosts whose replies came, their lent places to be settled
  Clock::time_point lentCheck = Clock::time_point::max();  // when the first awaited reply's wait runs out
  int open = 0;
  int done = 0;         // ended connections with nothing left to store
  int waiting = 0;      // connections queued for room
  int waitingAsked = 0;  // of them holding lent places
  int waitingEnded = 0;  // of them closed already
  Doubts doubts;
  ShedReport report;
  WaitSet waitSet(m_acceptWaitSet);
  uint8_t buffer[kReceiveChunk];
  const auto replyTimeout = std::chrono::milliseconds(m_replyTimeoutMs.load());
  const int places = std::max(1, m_places.load());
  const uint32_t askedReserve = std::min(kAskedReserveSlots, m_ring.Slots() / 4);
  auto backoff = kAcceptBackoffFirst;
  Clock::time_point acceptAgain{};
  Clock::time_point nextSweep = Clock::time_point::max();
  uint64_t nextTicket = 1;
  Clock::time_point now = Clock::now();
  char wakerTag = 0, listenerTag = 0, roomTag = 0;
  bool wakerWatched = false, listenerWatched = false, roomWatched = false;
  waitSet.Set(m_acceptWaker.Fd(), &wakerTag, wakerWatched, true);

  auto watch = [&](Connection& c) {
    waitSet.Set(c.socket.Fd(), &c, c.watched, c.InProgress() && !c.ignored && c.socket.IsValid());
  };
  // A closed connection keeps its mark for the replies it still has to store; its place is gone.
  auto setLent = [&](Connection& c, bool lent) {
    if (c.asked == lent)
      return;
    if (c.WaitsForRoom())
      waitingAsked += lent ? 1 : -1;
    if (!c.ended)
      hosts[c.peer.address].lent += lent ? 1 : -1;
    c.asked = lent;
  };
  // The ring's room for a reply of this connection: a unit nobody asked leaves the last
  // askedReserve slots to the asked ones.
  auto roomFor = [&](const Connection& c) {
    const size_t room = m_ring.Slots() - 1 - m_ring.Count();
    return c.asked ? room > 0 : room > askedReserve;
  };
  // Stores the whole replies the connection has collected; false when the ring had no room
  // for all of them. A reply connection is a stream: a reply that finds no room stays with its
  // connection, which is not read again until the window has drained the ring. The replies of
  // one read are stored under one lock; whether to post is asked after the first of them, so
  // that the window starts at once, and after the last, so that none stored after a take goes
  // unannounced.
  auto store = [&](Connection& c) {
    size_t used = 0;
    size_t lastKept = 0;
    int replies = 0;
    bool stored = true;
    auto post = [&] {
      if (m_ring.ShouldPost())
        m_window->PostMessage(qxms::WM_IPTV_REPLY, lastKept, 0);
    };
    std::lock_guard lock(m_storeLock);
    while (used < c.examined) {
      const size_t n = NextTcpMessageLength(c.pending.data() + used, c.examined - used);
      if (!roomFor(c)) {
        stored = false;
        break;
      }
      m_ring.Store(c.pending.data() + used, n, c.peer.address, c.peer.port, Via::Connection);
      used += n;
      ++replies;
      const bool first = lastKept == 0;
      lastKept = std::min<size_t>(n, kSlotBytes);
      if (first)
        post();
    }
    if (lastKept > 0)
      post();
    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(used));
    c.examined -= used;
    if (replies > 0) {
      // What its lent place was for has come: it stands as any other connection now.
      m_asked.Answered(c.peer.address, replies);
      setLent(c, false);
      answered.push_back(c.peer.address);
    }
    return stored;
  };
  auto queue = [&](Connection& c) {
    c.ticket = nextTicket++;
    ++waiting;
    waitingAsked += c.asked;
    waitingEnded += c.ended;
    watch(c);
  };
  auto unqueue = [&](Connection& c) {
    c.ticket = 0;
    if (!c.ended)  // back on the clock
      nextSweep = std::min(nextSweep, std::max(c.progress + replyTimeout, now + kSweepAtMostEvery));
    --waiting;
    waitingAsked -= c.asked;
    waitingEnded -= c.ended;
    done += c.ended && c.pending.empty();
    watch(c);
  };
  // What a connection has to store queues behind what others of its rank (or above) wait to
  // store, so that the replies reach the ring in the order they arrived, the asked units' first.
  auto serve = [&](Connection& c) {
    if (c.WaitsForRoom() || c.examined == 0)
      return;
    if ((c.asked ? waitingAsked > 0 : waiting > 0) || !store(c))
      queue(c);
    else
      done += c.ended && c.pending.empty();
  };
  auto serveWaiting = [&] {
    if (waiting == 0)
      return;
    std::vector<Connection*> queued;
    for (Connection& c : connections)
      if (c.WaitsForRoom())
        queued.push_back(&c);
    std::sort(queued.begin(), queued.end(), [](const Connection* a, const Connection* b) {
      return a->asked != b->asked ? a->asked : a->ticket < b->ticket;
    });
    for (Connection* c : queued) {
      if (!store(*c))
        return;
      unqueue(*c);
    }
  };
  auto eraseDone = [&] {
    if (done == 0)
      return;
    std::erase_if(connections, [](const Connection& c) { return c.ended && c.pending.empty() && !c.WaitsForRoom(); });
    done = 0;
  };
  // Closed, by its peer or by the listener: what it sent of an unfinished reply is dropped,
  // never stored as a cut reply; its whole replies are still stored.
  auto end = [&](Connection& c) {
    waitSet.Set(c.socket.Fd(), &c, c.watched, false);
    c.socket.Close();
    c.ended = true;
    c.pending.resize(c.examined);
    --open;
    const auto host = hosts.find(c.peer.address);
    host->second.lent -= c.asked;
    if (--host->second.open == 0)
      hosts.erase(host);
    if (c.WaitsForRoom()) {
      ++waitingEnded;
      return;
    }
    if (c.pending.empty())
      ++done;
    else
      serve(c);
  };
  auto cut = [&](Connection& c) {
    m_connectionsShed.fetch_add(1, std::memory_order_relaxed);
    if (c.replies == 0)
      m_connectionsShedUnheard.fetch_add(1, std::memory_order_relaxed);
    end(c);
  };
  // It sent what no unit sends: its host is named and in doubt for a while, what it sent is
  // dropped (its whole replies before are still stored), and it is read no more: it keeps its
  // place (so its host gains nothing by connecting again) until its time-out or a unit needs it.
  auto ignore = [&](Connection& c) {
    c.ignored = true;
    doubts.Mark(c.peer.address, now);
    report.Count(c.peer.address);
    m_connectionsIgnored.fetch_add(1, std::memory_order_relaxed);
    c.pending.resize(c.examined);
    serve(c);
    watch(c);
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
    Examine(c, now);
    if (!c.ignored && c.examined < c.pending.size() && ++c.pieces > kMostPieces)
      c.ignored = true;  // a trickle
    if (c.ignored)
      ignore(c);
    else
      serve(c);
    return 1;
  };
  // The open connection that gives its place to `newcomer` while places are short: only one
  // from an address nobody asked; for a newcomer nobody asked either, only one that sent what
  // no unit sends or whose host is in doubt. Those first, then the oldest.
  auto giverFor = [&](const Connection& newcomer) -> Connection* {
    Connection* found = nullptr;
    int foundRank = 0;
    for (Connection& c : connections) {
      if (&c == &newcomer || c.ended || c.asked)
        continue;
      const int rank = c.ignored ? 2 : doubts.Holds(c.peer.address, now) ? 1 : 0;
      if (rank == 0 && !newcomer.asked)
        continue;
      if (!found || rank > foundRank || (rank == foundRank && c.accepted < found->accepted)) {
        found = &c;
        foundRank = rank;
      }
    }
    return found;
  };
  // The host's lent places follow its requests still awaiting a reply: those beyond them (the
  // oldest first) stand as any other connection; then, beyond its share of those, the host's
  // own oldest connections give way.
  auto settle = [&](uint32_t address) {
    const auto host = hosts.find(address);
    if (host == hosts.end())
      return;
    Clock::time_point runsOut{};
    const int awaited = host->second.lent > 0 ? m_asked.Awaited(address, now, &runsOut) : 0;
    int unlend = host->second.lent - std::min(awaited, kMaxConnectionsPerAskedPeer);
    int over = host->second.open - host->second.lent + std::max(unlend, 0) - kMaxConnectionsPerPeer;
    if (host->second.lent > std::max(unlend, 0))
      lentCheck = std::min(lentCheck, runsOut);
    for (auto c = connections.begin(); unlend > 0 && c != connections.end(); ++c)
      if (!c->ended && c->asked && c->peer.address == address) {
        setLent(*c, false);
        --unlend;
      }
    for (auto c = connections.begin(); over > 0 && c != connections.end(); ++c)
      if (!c->ended && !c->asked && c->peer.address == address) {
        cut(*c);
        --over;
      }
  };
  auto settleAnswered = [&] {
    std::vector<uint32_t> due;
    due.swap(answered);
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    for (uint32_t address : due)
      settle(address);
  };
  // A connection just taken from the listener (the last one in the list). What it sent before
  // is read at once.
  auto admit = [&](Connection& c) {
    const uint32_t address = c.peer.address;
    HostPlaces& host = hosts[address];
    ++host.open;
    Clock::time_point runsOut{};
    c.asked = host.lent < std::min(m_asked.Awaited(address, now, &runsOut), kMaxConnectionsPerAskedPeer);
    if (c.asked) {
      ++host.lent;
      lentCheck = std::min(lentCheck, runsOut);
    }
    ++open;
    doubts.Connected(address, now);
    if (read(c) < 0) {
      end(c);
      return;
    }
    settle(address);
    if (!c.ended && open > places) {
      Connection* giver = c.ignored ? nullptr : giverFor(c);
      report.CountNoRoom();
      cut(giver ? *giver : c);
    }
    if (!c.ended)
      watch(c);
  };

  bool failed = false;
  std::vector<epoll_event> events(kEventsPerWake);
  for (;;) {
    now = Clock::now();
    // A connection that has not delivered a whole reply within the reply time-out of its
    // accept (or of its last reply) ends, whatever it trickles: no peer keeps a connection by
    // sending a byte now and then. One that had begun a reply did what no unit does.
    if (now >= nextSweep) {
      nextSweep = Clock::time_point::max();
      for (Connection& c : connections) {
        if (!c.InProgress())
          continue;
        if (now - c.progress >= replyTimeout) {
          if (!c.ignored && c.pending.size() > c.examined) {
            doubts.Mark(c.peer.address, now);
            report.Count(c.peer.address);
          }
          cut(c);
        } else {
          nextSweep = std::min(nextSweep, c.progress + replyTimeout);
        }
      }
      if (nextSweep != Clock::time_point::max())
        nextSweep = std::max(nextSweep, now + kSweepAtMostEvery);
    }
    // Awaited replies whose wait ran out: their lent places end.
    if (now >= lentCheck) {
      lentCheck = Clock::time_point::max();
      std::vector<uint32_t> lending;
      for (const auto& [address, host] : hosts)
        if (host.lent > 0)
          lending.push_back(address);
      for (uint32_t address : lending)
        settle(address);
    }
    eraseDone();
    if (report.Pending() && now >= report.Due()) {
      const QString line = report.Take(now);
      if (m_statusLine)
        m_statusLine(line);
    }
    int timeoutMs = -1;
    auto wakeAt = [&](Clock::time_point at) {
      if (at == Clock::time_point::max())
        return;
      const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(at - now, Clock::duration{})).count());
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    };
    wakeAt(nextSweep);
    wakeAt(lentCheck);
    if (report.Pending())
      wakeAt(report.Due());
    // Replies waiting for room: the signal is armed before the look, so that a take after the
    // look still wakes the listener.
    bool storeNow = false;
    if (waiting > 0) {
      m_ring.ArmRoomSignal();
      for (const Connection& c : connections)
        if (c.WaitsForRoom() && roomFor(c)) {
          storeNow = true;
          break;
        }
    }
    waitSet.Set(m_ring.RoomFd(), &roomTag, roomWatched, waiting > 0 && !storeNow);
    if (storeNow)
      timeoutMs = 0;
    const bool backingOff = now < acceptAgain;
    if (backingOff)
      wakeAt(acceptAgain);
    // Closed connections whose replies wait for room in a full ring hold the listener until
    // the window has drained it: their replies come first, and nothing else could be stored.
    waitSet.Set(m_listener.Fd(), &listenerTag, listenerWatched, !backingOff && waitingEnded < places);

    const int n = waitSet.Wait(events.data(), kEventsPerWake, timeoutMs);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      failed = true;
      break;
    }
    now = Clock::now();
    bool stop = false, acceptNow = false;
    for (int i = 0; i < n; ++i) {
      void* tag = events[static_cast<size_t>(i)].data.ptr;
      if (tag == &wakerTag) {
        stop = true;  // closed by the owner
      } else if (tag == &roomTag) {
        m_ring.ClearRoomSignal();
        roomWatched = false;
        waitSet.Set(m_ring.RoomFd(), &roomTag, roomWatched, false);
      } else if (tag == &listenerTag) {
        if (events[static_cast<size_t>(i)].events & EPOLLERR) {
          failed = true;
          stop = true;
        }
        acceptNow = true;
      } else {
        Connection& c = *static_cast<Connection*>(tag);
        if (c.watched && c.InProgress() && !c.ignored && read(c) < 0)
          end(c);
      }
    }
    if (stop)
      break;
    serveWaiting();
    settleAnswered();
    if (!acceptNow)
      continue;
    // The queue is emptied in one go (the listener does not block): connections closed at
    // once must not keep a unit's connect out of the listener's queue.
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
        if (nextSweep == Clock::time_point::max())
          nextSweep = now + replyTimeout;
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
    settleAnswered();
    if (failed)
      break;
  }
  for (Connection& c : connections) {
    c.ended = true;
    c.pending.resize(c.examined);
    store(c);
  }
  // Only a listener that failed by itself is reported; a close by the owner is silent.
  if (failed)
    m_window->PostMessage(qxms::WM_IPTV_SOCKET_ERROR, 0, 0);
}
