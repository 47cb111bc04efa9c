// Small owning wrappers over POSIX sockets: UDP with broadcast, TCP connect with a time-out,
// TCP listener, and a waker that ends a worker's wait. Addresses are numeric IPv4 only (no
// name look-ups) and are held in host byte order. Every connect and send passes the egress
// policy (platform/netpolicy.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qxms::net {

struct Endpoint {
  uint32_t address = 0;  // host byte order; 0 is "any" for a bind
  uint16_t port = 0;
};

// Parses a numeric IPv4 text: exactly four decimal parts of one to three digits, each at most
// 255, and nothing else. Never resolves a name.
bool ParseIPv4(const std::string& text, uint32_t& out);
std::string FormatIPv4(uint32_t address);

// One owned socket descriptor; closed on destruction.
class Socket {
public:
  Socket() = default;
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsValid() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  int Release();
  void Close();
  // Shuts both directions down (wakes a peer's blocked read); the descriptor stays open.
  void Shutdown();

private:
  int m_fd = -1;
};

// Wakes a worker blocked in WaitReadable; one per worker, owned by the object that stops it.
class Waker {
public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Wake();
  void Reset();  // drains the pending wake so that the waker can be used again
  int Fd() const { return m_fds[0]; }

private:
  int m_fds[2] = {-1, -1};
};

enum class WaitResult { Readable, Woken, TimedOut, Failed };
// Waits until the socket is readable or the waker fires; timeoutMs < 0 waits without end.
WaitResult WaitReadable(const Socket& socket, const Waker& waker, int timeoutMs = -1);

// A UDP socket bound to the endpoint (port 0: any free port), broadcast enabled on request.
// `reuse` sets SO_REUSEADDR so that several receivers may share a broadcast port.
Socket OpenUdp(const Endpoint& bind, bool broadcast, bool reuse, int* error = nullptr);
// A TCP listener bound to the endpoint.
Socket TcpListen(const Endpoint& bind, int backlog, int* error = nullptr);
// Asks for a receive buffer of `bytes` (the system may grant less); the size granted.
int SetReceiveBuffer(const Socket& socket, int bytes);
// Connects within the time-out; on failure the socket is closed and an invalid one returned.
// The all-zero address is refused here, as it is by SendDatagram.
// `from` (address 0: any) binds the local side first, as a simulated unit does.
Socket TcpConnect(const Endpoint& to, int timeoutMs, int* error = nullptr, const Endpoint& from = {});
// The same connect in two steps, for the UI thread, which must not wait: the first starts it
// without blocking (`connected` is set when it completed at once; an invalid socket is a
// failure), the second looks at it again, waiting at most timeoutMs (0: only a look). A
// failed socket is closed.
enum class ConnectState { Connected, Pending, Failed };
Socket TcpConnectBegin(const Endpoint& to, bool& connected, int* error = nullptr, const Endpoint& from = {});
ConnectState TcpConnectFinish(Socket& socket, int timeoutMs, int* error = nullptr);
// Accepts one pending connection; `peer` receives its address.
Socket Accept(const Socket& listener, Endpoint* peer = nullptr);

// Sends one datagram; false when refused by the policy or when the send fails.
bool SendDatagram(const Socket& socket, const Endpoint& to, const void* bytes, size_t length);
// Sends every byte on a connected socket; false on failure.
bool SendAll(const Socket& socket, const void* bytes, size_t length);
// One receive: > 0 bytes, 0 when the peer closed, -1 on failure (errno kept in *error).
ssize_t Receive(const Socket& socket, void* buffer, size_t capacity, int* error = nullptr);
ssize_t ReceiveFrom(const Socket& socket, void* buffer, size_t capacity, Endpoint* peer,
                    int* error = nullptr);
// The local endpoint a socket is bound to (its port after binding to port 0).
Endpoint LocalEndpoint(const Socket& socket);

// True for the errors of creating a socket (as opposed to binding or connecting one).
bool IsSocketCreationError(int error);

// One IPv4 address of a local interface.
struct LocalAddress {
  std::string interfaceName;
  uint32_t address = 0;
  uint32_t netmask = 0;
  bool loopback = false;
};
// The workstation's IPv4 addresses in the order the system lists its interfaces.
std::vector<LocalAddress> LocalIPv4Addresses();
// The directed broadcast address of the interface that holds `localAddress`; on a loopback
// interface 127.255.255.255. 0 when no interface holds it.
uint32_t DirectedBroadcast(uint32_t localAddress);

}  // namespace qxms::net
