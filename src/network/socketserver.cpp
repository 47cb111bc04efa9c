/*
 * Carries requests to the units and receives what they send back, over TCP and UDP. Start opens
 * the TCP listener with its accept thread first and the UDP receiver after it; Stop and Close end
 * both. A TCP request leaves either on the calling thread, or on one of a fixed set of sender
 * threads, whose end is announced to the window by a message and whose outcome is then fetched.
 * Both ways enter the request in a locked table of awaited replies before connecting and correct
 * the entry once the send has ended.
 */
#include "network/socketserver.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

void CSocketServer::Report(const char* text) const {
  if (m_report)
    m_report(QString::fromLatin1(text));
}

uint16_t CSocketServer::BoundTcpPort() const {
  return m_listener.IsValid() ? qxms::net::LocalEndpoint(m_listener).port : 0;
}

int CSocketServer::PlacesFromDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kMostPlaces;
  // rlim_t is unsigned, so a limit below the reserve would wrap to a huge number; it counts as 0
  // instead and the clamp makes it kFewestPlaces.
  const rlim_t left = limit.rlim_cur > static_cast<rlim_t>(kDescriptorReserve) ? limit.rlim_cur - kDescriptorReserve : 0;
  return static_cast<int>(std::clamp<rlim_t>(left, kFewestPlaces, kMostPlaces));
}

uint64_t CSocketServer::AskedUnits::Begin(uint32_t address, Time until) {
  std::lock_guard lock(m_lock);
  // Bounded: both unit tables hold 2048 units; the addresses whose waits ran out go first.
  if (m_requests.size() >= 4096 && !m_requests.contains(address)) {
    const Time now = std::chrono::steady_clock::now();
    for (auto it = m_requests.begin(); it != m_requests.end();) {
      const size_t before = it->second.size();
      std::erase_if(it->second, [&](const Request& r) { return r.until <= now; });
      // m_held is the sum of all the lists' lengths and must follow each change to them: Answered
      // and Awaited read it without the lock and leave at once when it is 0.
      m_held -= before - it->second.size();
      it = it->second.empty() ? m_requests.erase(it) : std::next(it);
    }
  }
  auto& requests = m_requests[address];
  requests.push_back({++m_numbers, until});
  ++m_held;
  return m_numbers;
}

// Closes what Begin opened, found by number because several requests to one address may be open. A
// request that reached the unit stays, with its wait counted afresh; one that did not is taken
// out, as no reply will come.
void CSocketServer::AskedUnits::Ended(uint32_t address, uint64_t number, bool reached, Time until) {
  std::lock_guard lock(m_lock);
  const auto it = m_requests.find(address);
  if (it == m_requests.end())
    return;  // answered already
  auto& requests = it->second;
  const auto r = std::find_if(requests.begin(), requests.end(), [&](const Request& q) { return q.number == number; });
  if (r == requests.end())
    return;
  if (reached) {
    r->until = until;
    return;
  }
  requests.erase(r);
  --m_held;
  if (requests.empty())
    m_requests.erase(it);
}

// Takes out the expired requests and the oldest `replies` live ones. With one expired and two live
// requests and `replies` 1, the expired one and the first live one go, the second stays, and
// m_held falls by 2.
void CSocketServer::AskedUnits::Answered(uint32_t address, int replies) {
  if (m_held.load(std::memory_order_relaxed) == 0)
    return;
  std::lock_guard lock(m_lock);
  const auto it = m_requests.find(address);
  if (it == m_requests.end())
    return;
  auto& requests = it->second;
  // Those whose waits ran out are no longer awaited: a reply answers the oldest still awaited.
  const Time now = std::chrono::steady_clock::now();
  size_t gone = 0;
  for (auto r = requests.begin(); r != requests.end();) {
    if (r->until > now) {
      if (replies == 0) {
        ++r;
        continue;
      }
      --replies;
    }
    r = requests.erase(r);
    ++gone;
  }
  m_held -= gone;
  if (requests.empty())
    m_requests.erase(it);
}

// Counts the live requests without removing the expired ones. `runsOut` gets the earliest end
// among them and is left untouched when the result is 0.
int CSocketServer::AskedUnits::Awaited(uint32_t address, Time now, Time* runsOut) const {
  if (m_held.load(std::memory_order_relaxed) == 0)
    return 0;
  std::lock_guard lock(m_lock);
  const auto it = m_requests.find(address);
  if (it == m_requests.end())
    return 0;
  int awaited = 0;
  for (const Request& r : it->second)
    if (now < r.until) {
      ++awaited;
      // The first live request sets the value whatever the caller had in it. The others are
      // compared because Ended rewrites the ends, so list order is not time order.
      if (runsOut && (awaited == 1 || r.until < *runsOut))
        *runsOut = r.until;
    }
  return awaited;
}

void CSocketServer::Start() {
  if (!m_window)
    return;
  if (m_running || m_listening)
    Close();
  int error = 0;
  m_bindFailure = {};
  qxms::net::Socket listener = qxms::net::TcpListen(m_tcpListen, kListenBacklog, &error);
  if (!listener.IsValid()) {
    // A socket that could not be created is reported as text; other failures are kept with their
    // port in m_bindFailure.
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    else
      m_bindFailure = {m_tcpListen.port, error};
    return;  // the UDP side is not tried either
  }
  m_listener = std::move(listener);
  // Accepts are taken until the queue is empty; a listener that blocked would then hang.
  ::fcntl(m_listener.Fd(), F_SETFL, ::fcntl(m_listener.Fd(), F_GETFL, 0) | O_NONBLOCK);
  m_acceptWaitSet = ::epoll_create1(EPOLL_CLOEXEC);
  if (m_acceptWaitSet < 0) {
    Report("socket failed!");
    m_listener.Close();
    return;
  }
  // Both are cleared before the accept thread exists, so it starts without a wake left over from
  // an earlier StopAccept.
  m_ring.Reset();
  m_acceptWaker.Reset();
  m_places = m_placesWanted > 0 ? m_placesWanted : PlacesFromDescriptorLimit();
  m_listening = true;
  try {
    // std::thread throws when the system cannot give a thread; StopAccept then has none to join
    // and just closes the descriptors.
    m_acceptThread = std::thread(&CSocketServer::AcceptLoop, this);
  } catch (...) {
    m_listening = false;
    StopAccept();
    return;
  }
  qxms::net::Socket udp = qxms::net::OpenUdp(m_udpListen, true, false, &error);
  if (!udp.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    else
      m_bindFailure = {m_udpListen.port, error};
    // The accept side stays up here: m_listening is true while m_running is false, which is why
    // other methods test both.
    return;
  }
  // Room in the system's buffer for a burst that comes while the worker waits for the CPU
  // (as much as the system grants).
  qxms::net::SetReceiveBuffer(udp, kReplyBufferBytes);
  m_insideRing.Reset();
  m_udp.SetInsideShare(&m_insideRing, &m_insideNetwork);
  m_running = m_udp.Start(std::move(udp), &m_ring, &m_storeLock, m_window, qxms::WM_IPTV_REPLY,
                          qxms::WM_IPTV_SOCKET_ERROR);
  // A receiver that does not start takes the accept side down as well, unlike a UDP port that
  // could not be opened.
  if (!m_running)
    Close();
}

// Tries each port by opening it and letting the socket close at once. While the server holds its
// own ports the try would find those, so the list is then empty.
std::vector<BindFailure> CSocketServer::HeldPorts() const {
  std::vector<BindFailure> held;
  if (m_running || m_listening)
    return held;
  int error = 0;
  if (!qxms::net::TcpListen(m_tcpListen, 1, &error).IsValid() && error == EADDRINUSE)
    held.push_back({m_tcpListen.port, error});
  error = 0;
  if (!qxms::net::OpenUdp(m_udpListen, true, false, &error).IsValid() && error == EADDRINUSE)
    held.push_back({m_udpListen.port, error});
  return held;
}

// The thread is joined before the descriptors close, so it cannot wait on a closed or reused one.
// Works on a half-started server too, and a second call does nothing more.
void CSocketServer::StopAccept() {
  if (m_acceptThread.joinable()) {
    m_acceptWaker.Wake();
    m_acceptThread.join();
  }
  m_listener.Close();
  if (m_acceptWaitSet >= 0)
    ::close(m_acceptWaitSet);
  m_acceptWaitSet = -1;
}

// Unlike Close, this leaves the flags set, so a later Start goes through Close first.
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

// Blocks the caller through the connect and the send.
bool CSocketServer::SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) {
  if (!m_window)
    return false;
  uint32_t address = 0;
  if (!ResolveConnectTarget(target, address))
    return false;
  // Its reply is awaited from now (see kAskedFor): it comes first.
  const uint64_t asked =
      m_asked.Begin(address, std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs) + kAskedFor);
  int error = 0;
  qxms::net::Socket s =
      qxms::net::TcpConnect({address, static_cast<uint16_t>(port)}, kSendTimeoutMs, &error);
  const bool sent = s.IsValid() && qxms::net::SendAll(s, bytes, length);
  // Called on failure too, so that a request which never left does not go on being awaited.
  m_asked.Ended(address, asked, sent, std::chrono::steady_clock::now() + kAskedFor);
  if (!s.IsValid() && qxms::net::IsSocketCreationError(error))
    Report("socket failed!");
  return sent;
}

// Gives the place to hand to TakeSendTcp, or -1 when every sender is busy. A refused target still
// takes a place, so the caller learns of it in the same way, but no message is posted for it.
// `alsoFrom` is a second address a reply is awaited from, 0 for none.
int CSocketServer::BeginSendTcp(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry,
                                uint32_t alsoFrom) {
  const auto free = std::find_if(m_sends.begin(), m_sends.end(), [](const RequestSend& s) { return !s.busy; });
  if (free == m_sends.end())
    return -1;
  free->busy = true;
  uint32_t address = 0;
  free->refused = !m_window || !ResolveConnectTarget(target, address);
  if (!free->refused) {
    // Its reply is awaited from now (the attempts take at most two connect waits; see
    // kAskedFor): it comes first.
    const auto until = std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(kSendTimeoutMs) + kAskedFor;
    const uint64_t asked = m_asked.Begin(address, until);
    // The same address entered twice would count one request as two, and a single reply would
    // leave one still awaited.
    if (alsoFrom == address)
      alsoFrom = 0;
    const uint64_t alsoAsked = alsoFrom != 0 ? m_asked.Begin(alsoFrom, until) : 0;
    qxms::IMessagePoster* window = m_window;
    // The callback runs on the sender's thread. It settles the awaited entries before it posts, so
    // they are up to date when the window handles the message.
    free->sender.Begin({address, static_cast<uint16_t>(port)}, bytes, length, retry, kSendTimeoutMs,
                       [this, window, address, asked, alsoFrom, alsoAsked](const CRequestSender::Outcome& outcome) {
                         const bool reached = outcome.first || outcome.second;
                         m_asked.Ended(address, asked, reached, std::chrono::steady_clock::now() + kAskedFor);
                         if (alsoFrom != 0)
                           m_asked.Ended(alsoFrom, alsoAsked, reached, std::chrono::steady_clock::now() + kAskedFor);
                         window->PostMessage(qxms::WM_IPTV_REPLY, 0, 0);
                       });
  }
  return static_cast<int>(free - m_sends.begin());
}

// False means still under way: ask again. True frees the place, and an outcome left at its
// defaults means not sent.
bool CSocketServer::TakeSendTcp(int sender, CRequestSender::Outcome& outcome) {
  outcome = {};
  if (sender < 0 || sender >= kRequestSenders)
    return true;  // nothing was begun: not sent
  RequestSend& send = m_sends[static_cast<size_t>(sender)];
  if (!send.busy)
    return true;
  // A refused send never reached its sender, so Take would have no outcome to give and the place
  // would stay busy.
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
    // A signal restarts the wait with the full timeout.
    do {
      n = ::poll(fds, 2, timeoutMs);
    } while (n < 0 && errno == EINTR);
    // A failed connect also makes the socket writable, so its result must be asked for. A fired
    // abort wins even when the connect is ready.
    if (n <= 0 || fds[1].revents ||
        qxms::net::TcpConnectFinish(s, 0) != qxms::net::ConnectState::Connected)
      return false;
  }
  return qxms::net::SendAll(s, bytes.data(), bytes.size());  // the socket closes on return
}

}  // namespace

// The bytes are copied, so the caller's buffer need not outlive the call. The thread is made at
// the first request and kept for later ones; after Stop a new one is made. The last request must
// have ended before this is called, since its outcome is cleared here.
void CRequestSender::Begin(const qxms::net::Endpoint& to, const uint8_t* bytes, size_t length, bool retry,
                           int timeoutMs, std::function<void(const Outcome&)> done) {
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

// Does not wait, and gives each outcome once.
bool CRequestSender::Take(Outcome& outcome) {
  std::lock_guard lock(m_lock);
  if (!m_ended)
    return false;
  m_ended = false;
  outcome = m_outcome;
  return true;
}

// Wakes both places the thread can wait in, the abort for a connect and the condition for the next
// request. The join is outside the lock because Run must take the lock again to leave.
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

// Works on copies taken under the lock, so the lock is free during the network waits and Stop can
// get in.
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
    std::function<void(const Outcome&)> done = m_done;
    lock.unlock();
    Outcome outcome;
    outcome.first = ConnectAndSend(to, bytes, timeoutMs, m_abort, outcome.socketFailed);
    if (!outcome.first && retry)
      outcome.second = ConnectAndSend(to, bytes, timeoutMs, m_abort, outcome.socketFailed);
    lock.lock();
    m_running = false;
    // A send cut short by Stop leaves no outcome and its callback is not run.
    if (m_stop)
      return;
    m_outcome = outcome;
    // The outcome is published before the callback, so whoever the callback alerts finds it with
    // Take. The callback runs unlocked, as Take needs the same lock.
    m_ended = true;
    lock.unlock();
    if (done)
      done(outcome);
    lock.lock();
  }
}

// Appends to `list`, loopback addresses last and the system's order kept otherwise: loopback, A, B
// becomes A, B, loopback. With no address it returns false and leaves `list` as it was.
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
