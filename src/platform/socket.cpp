/*
 * Wraps the IPv4 socket calls so that descriptors have one owner and addresses stay in host byte
 * order up to the system call. Connects and sends ask CheckEgress before anything leaves; receives
 * do not. TcpConnect is built from TcpConnectBegin and TcpConnectFinish, which hand over a socket
 * that stays non-blocking until the connect is done. The functions that make a socket report
 * failure by an invalid Socket, and those with an `error` argument put the errno value there. A
 * worker can wait in WaitReadable on its socket and a Waker's pipe together, so another thread can
 * end the wait.
 */
#include "platform/socket.h"

#include "platform/netpolicy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qxms::net {
namespace {

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(e.address);
  sa.sin_port = htons(e.port);
  return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
  return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

void SetError(int* error, int value) {
  if (error)
    *error = value;
}

int NewSocket(int type) {
  return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

}  // namespace

// `out` is written only on success, so a caller's earlier value survives a refused text.
bool ParseIPv4(const std::string& text, uint32_t& out) {
  // Exactly a.b.c.d in decimal: the shorter, hexadecimal and octal spellings inet_aton takes
  // ("127.1", "0x7f.1", "2130706433") and text after a blank are not addresses here. Parts may
  // be zero-padded to three digits, as the program writes them ("127.000.000.010").
  uint32_t address = 0;
  size_t i = 0;
  const size_t n = text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= n || text[i] != '.')
        return false;
      ++i;
    }
    const size_t start = i;
    unsigned value = 0;
    // Stops after three digits; a fourth then fails the test for a dot or for the end. In
    // "1234.1.1.1" the first part reads 123 and the "4" is no dot.
    for (; i < n && i - start < 3 && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (i == start || value > 255)
      return false;
    address = (address << 8) | value;
  }
  if (i != n)
    return false;
  out = address;
  return true;
}

std::string FormatIPv4(uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    m_fd = other.Release();
  }
  return *this;
}

// The caller owns the returned descriptor and must close it; this object becomes invalid.
int Socket::Release() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

void Socket::Close() {
  if (m_fd >= 0)
    ::close(m_fd);
  // Forgetting the number makes a second Close harmless: the system may already have given it to
  // another file.
  m_fd = -1;
}

void Socket::Shutdown() {
  if (m_fd >= 0)
    ::shutdown(m_fd, SHUT_RDWR);
}

// When the pipe cannot be made both ends stay -1: Wake and Reset then do nothing, and poll() skips
// the slot.
Waker::Waker() {
  if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
    m_fds[0] = m_fds[1] = -1;
}

Waker::~Waker() {
  for (int fd : m_fds)
    if (fd >= 0)
      ::close(fd);
}

// The pipe is non-blocking, so Wake never waits. A write refused because the pipe is full loses
// nothing, since the bytes already in it wake the reader.
void Waker::Wake() {
  const char b = 1;
  if (m_fds[1] >= 0)
    (void)!::write(m_fds[1], &b, 1);
}

// Until this runs, a past Wake makes each WaitReadable on this waker return Woken at once. The
// loop ends when the empty pipe gives an error instead of blocking.
void Waker::Reset() {
  char buffer[64];
  if (m_fds[0] >= 0)
    while (::read(m_fds[0], buffer, sizeof buffer) > 0) {
    }
}

WaitResult WaitReadable(const Socket& socket, const Waker& waker, int timeoutMs) {
  pollfd fds[2] = {{socket.Fd(), POLLIN, 0}, {waker.Fd(), POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return WaitResult::Failed;
    if (n == 0)
      return WaitResult::TimedOut;
    // Tested before the socket, so a wake wins even when data is waiting as well.
    if (fds[1].revents)
      return WaitResult::Woken;
    if (fds[0].revents & POLLNVAL)
      return WaitResult::Failed;
    return WaitResult::Readable;  // data, a closed peer or an error: the read tells which
  }
}

Socket OpenUdp(const Endpoint& bind, bool broadcast, bool reuse, int* error) {
  Socket s(NewSocket(SOCK_DGRAM));
  if (!s.IsValid()) {
    SetError(error, errno);
    return s;
  }
  const int one = 1;
  if (broadcast)
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  // Must come before bind(), which is where the option takes effect.
  if (reuse)
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in sa = ToSockaddr(bind);
  if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // Saved before Close, which may change errno.
    SetError(error, errno);
    s.Close();
  }
  return s;
}

int SetReceiveBuffer(const Socket& socket, int bytes) {
  ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int granted = 0;
  socklen_t size = sizeof granted;
  // Linux reports double the size it was asked for: a request for 65536 reads back as 131072 if
  // the system limit allows it.
  return ::getsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 ? granted : 0;
}

Socket TcpListen(const Endpoint& bind, int backlog, int* error) {
  Socket s(NewSocket(SOCK_STREAM));
  if (!s.IsValid()) {
    SetError(error, errno);
    return s;
  }
  const int one = 1;
  // Lets a restarted listener take its port back at once from connections in TIME_WAIT.
  ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in sa = ToSockaddr(bind);
  if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(s.Fd(), backlog) != 0) {
    SetError(error, errno);
    s.Close();
  }
  return s;
}

// A valid socket with `connected` false is still connecting and non-blocking; it must go through
// TcpConnectFinish before use.
Socket TcpConnectBegin(const Endpoint& to, bool& connected, int* error, const Endpoint& from) {
  connected = false;
  // 0.0.0.0 is no destination: the system would take it for this machine.
  if (to.address == 0) {
    SetError(error, EADDRNOTAVAIL);
    return Socket();
  }
  // Asked before the socket exists, so a refused destination sees no packet.
  if (!CheckEgress(to.address, to.port, "TCP connect")) {
    SetError(error, EACCES);
    return Socket();
  }
  Socket s(NewSocket(SOCK_STREAM));
  if (!s.IsValid()) {
    SetError(error, errno);
    return s;
  }
  // A port alone is enough to bind: address 0 with port 5000 fixes the port and leaves the address
  // to the system.
  if (from.address != 0 || from.port != 0) {
    const sockaddr_in local = ToSockaddr(from);
    if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      SetError(error, errno);
      return Socket();
    }
  }
  const int flags = ::fcntl(s.Fd(), F_GETFL, 0);
  ::fcntl(s.Fd(), F_SETFL, flags | O_NONBLOCK);
  const sockaddr_in sa = ToSockaddr(to);
  if (::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      SetError(error, errno);
      return Socket();
    }
    return s;
  }
  ::fcntl(s.Fd(), F_SETFL, flags & ~O_NONBLOCK);
  connected = true;
  return s;
}

ConnectState TcpConnectFinish(Socket& socket, int timeoutMs, int* error) {
  if (!socket.IsValid()) {
    SetError(error, EBADF);
    return ConnectState::Failed;
  }
  // A socket turns writable when its connect ends, well or badly; SO_ERROR below tells which.
  pollfd pfd{socket.Fd(), POLLOUT, 0};
  int n;
  do {
    n = ::poll(&pfd, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  // Only a look (timeoutMs 0) can end as Pending, with the socket left open for the next look. A
  // positive time-out that runs out closes it with ETIMEDOUT.
  if (n == 0 && timeoutMs == 0)
    return ConnectState::Pending;
  if (n <= 0) {
    SetError(error, n == 0 ? ETIMEDOUT : errno);
    socket.Close();
    return ConnectState::Failed;
  }
  int soError = 0;
  socklen_t len = sizeof soError;
  ::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) {
    SetError(error, soError);
    socket.Close();
    return ConnectState::Failed;
  }
  // Back to blocking, because SendAll treats EAGAIN as a failure.
  const int flags = ::fcntl(socket.Fd(), F_GETFL, 0);
  ::fcntl(socket.Fd(), F_SETFL, flags & ~O_NONBLOCK);
  return ConnectState::Connected;
}

Socket TcpConnect(const Endpoint& to, int timeoutMs, int* error, const Endpoint& from) {
  bool connected = false;
  Socket s = TcpConnectBegin(to, connected, error, from);
  if (!s.IsValid() || connected)
    return s;
  const ConnectState state = TcpConnectFinish(s, timeoutMs, error);
  if (state == ConnectState::Connected)
    return s;
  // Reached with timeoutMs 0 when the connect needs longer; the socket is closed on return.
  if (state == ConnectState::Pending)
    SetError(error, ETIMEDOUT);
  return Socket();
}

Socket Accept(const Socket& listener, Endpoint* peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  Socket s(::accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC));
  if (s.IsValid() && peer)
    *peer = FromSockaddr(sa);
  return s;
}

bool SendDatagram(const Socket& socket, const Endpoint& to, const void* bytes, size_t length) {
  if (to.address == 0 || !CheckEgress(to.address, to.port, "UDP send"))
    return false;
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = ::sendto(socket.Fd(), bytes, length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n == static_cast<ssize_t>(length);
}

// The policy is asked once per call, about the peer the system reports, so an unconnected socket
// fails here. False can follow a partial send: the peer may already have the first bytes.
bool SendAll(const Socket& socket, const void* bytes, size_t length) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(socket.Fd(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return false;
  const Endpoint peer = FromSockaddr(sa);
  if (!CheckEgress(peer.address, peer.port, "TCP send"))
    return false;
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // program.
    const ssize_t n = ::send(socket.Fd(), p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // If 600 of 1000 bytes are taken, the next round sends the 400 from there.
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t Receive(const Socket& socket, void* buffer, size_t capacity, int* error) {
  for (;;) {
    const ssize_t n = ::recv(socket.Fd(), buffer, capacity, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      SetError(error, errno);
    return n;
  }
}

// On a UDP socket 0 means an empty datagram, not a closed peer, and a datagram longer than
// `capacity` loses its tail.
ssize_t ReceiveFrom(const Socket& socket, void* buffer, size_t capacity, Endpoint* peer, int* error) {
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(socket.Fd(), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      SetError(error, errno);
    else if (peer)
      *peer = FromSockaddr(sa);
    return n;
  }
}

Endpoint LocalEndpoint(const Socket& socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return {};
  return FromSockaddr(sa);
}

// OpenUdp and the TCP functions report socket(), bind() and connect() errors through one `error`
// value; this picks out those of the first kind.
bool IsSocketCreationError(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM ||
         error == EAFNOSUPPORT || error == EPROTONOSUPPORT;
}

std::vector<LocalAddress> LocalIPv4Addresses() {
  std::vector<LocalAddress> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read. One with two IPv4 addresses gives two entries.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
      continue;
    LocalAddress a;
    a.interfaceName = i->ifa_name ? i->ifa_name : "";
    a.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (i->ifa_netmask)
      a.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    out.push_back(a);
  }
  ::freeifaddrs(list);
  return out;
}

uint32_t DirectedBroadcast(uint32_t localAddress) {
  if ((localAddress >> 24) == 127)
    return 0x7FFFFFFFu;
  for (const LocalAddress& a : LocalIPv4Addresses())
    if (a.address == localAddress)
      return a.loopback ? 0x7FFFFFFFu : (a.address | ~a.netmask);
  return 0;
}

}  // namespace qxms::net
