#include "network/tcpclient.h"

#include "core/texthelpers.h"
#include "platform/text8.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace {
constexpr size_t kReceiveChunk = 1024;

int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The host as SetAddress stores it ("0xc0.0xa8.0x00.0xef"), or a numeric address as typed.
bool ParseHost(const std::string& text, uint32_t& out) {
  if (qxms::net::ParseIPv4(text, out))
    return true;
  constexpr size_t kStoredLength = 19;  // four "0xhh" and three dots
  if (text.size() != kStoredLength)
    return false;
  uint32_t address = 0;
  for (size_t part = 0; part < 4; ++part) {
    const size_t at = part * 5;
    const int high = HexDigit(text[at + 2]), low = HexDigit(text[at + 3]);
    if (text[at] != '0' || text[at + 1] != 'x' || high < 0 || low < 0 || (part < 3 && text[at + 4] != '.'))
      return false;
    address = (address << 8) | static_cast<uint32_t>(high * 16 + low);
  }
  out = address;
  return true;
}
}  // namespace

void CTcpClient::SetAddress(const QString& address) {
  int v[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(qxms::ToEightBit(address), '.', v, 4);
  m_host = QString::asprintf("0x%02x.0x%02x.0x%02x.0x%02x", v[0], v[1], v[2], v[3]).toStdString();
}

bool CTcpClient::Connect() {
  ConnectProgress state = BeginConnect();
  if (state == ConnectProgress::InProgress) {
    state = qxms::net::TcpConnectFinish(m_pending, m_connectTimeoutMs) == qxms::net::ConnectState::Connected
                ? Established()
                : ConnectProgress::Failed;
  }
  return state == ConnectProgress::Connected;
}

CTcpClient::ConnectProgress CTcpClient::BeginConnect() {
  if (!m_window)
    return ConnectProgress::Failed;
  // The stored form of 0.0.0.0 is "0x00.0x00.0x00.0x00": compared as an address, not as text.
  uint32_t hostAddress = 1;
  const bool zeroHost = ParseHost(m_host, hostAddress) && hostAddress == 0;
  const bool noTarget = (m_host.empty() && m_hostName.isEmpty()) || m_host == "0.0.0.0" || zeroHost;
  if (noTarget && m_hostNameMode != 2)
    return ConnectProgress::Failed;
  Disconnect();
  // Names are never looked up: a host name must itself be a numeric address.
  const std::string target =
      m_useHostName && !m_hostName.isEmpty() ? qxms::ToEightBit(m_hostName) : m_host;
  uint32_t address = 0;
  // 0.0.0.0 would reach this machine itself; it is never a controller.
  if (!ParseHost(target, address) || address == 0)
    return ConnectProgress::Failed;
  bool connected = false;
  m_pending = qxms::net::TcpConnectBegin({address, m_port}, connected);
  if (!m_pending.IsValid())
    return ConnectProgress::Failed;
  if (connected)
    return Established();
  return ConnectProgress::InProgress;
}

CTcpClient::ConnectProgress CTcpClient::PollConnect() {
  if (!m_pending.IsValid())
    return m_connected ? ConnectProgress::Connected : ConnectProgress::Failed;
  switch (qxms::net::TcpConnectFinish(m_pending, 0)) {
  case qxms::net::ConnectState::Connected:
    return Established();
  case qxms::net::ConnectState::Failed:
    return ConnectProgress::Failed;
  case qxms::net::ConnectState::Pending:
    break;
  }
  return ConnectProgress::InProgress;
}

CTcpClient::ConnectProgress CTcpClient::Established() {
  m_socket = std::move(m_pending);
  m_ring.Reset();
  m_waker.Reset();
  m_selfClose = m_hostNameMode != 0;
  m_connected = true;
  if (++m_connectionId == 0)
    m_connectionId = 1;
  try {
    m_thread = std::thread(&CTcpClient::ReceiveLoop, this, m_connectionId);
  } catch (...) {
    m_connected = false;
    m_socket.Close();
    return ConnectProgress::Failed;
  }
  return ConnectProgress::Connected;
}

void CTcpClient::PostDataAgain() {
  if (m_window)
    m_window->PostMessage(qxms::WM_CONTROLLER_TCP_DATA, 0, 0);
}

bool CTcpClient::Send(const uint8_t* bytes, size_t length) {
  if (!m_connected)
    return false;
  if (qxms::net::SendAll(m_socket, bytes, length))
    return true;
  Disconnect();
  return false;
}

bool CTcpClient::Disconnect() {
  m_pending.Close();
  m_connected = false;
  m_socket.Shutdown();
  if (m_thread.joinable()) {
    m_waker.Wake();
    m_thread.join();
  }
  m_socket.Close();
  return true;
}

void CTcpClient::ReceiveLoop(uintptr_t connection) {
  uint8_t buffer[2048];
  for (;;) {
    // Back-pressure: never read more than the ring has room for; with none, wait until the
    // window drains it (TCP meanwhile holds the rest and slows the sender).
    const size_t room = std::min(m_ring.Room(), kReceiveChunk);
    if (room == 0) {
      if (m_ring.ArmRoomSignal()) {
        pollfd fds[2] = {{m_waker.Fd(), POLLIN, 0}, {m_ring.RoomFd(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents)
          return;  // disconnected by the owner
        m_ring.ClearRoomSignal();
      }
      continue;
    }
    const auto wait = qxms::net::WaitReadable(m_socket, m_waker);
    if (wait == qxms::net::WaitResult::Woken)
      return;
    const ssize_t n = wait == qxms::net::WaitResult::Readable
                          ? qxms::net::Receive(m_socket, buffer, room)
                          : -1;
    if (n > 0) {
      if (m_ring.Store(buffer, static_cast<size_t>(n)) && m_ring.ShouldPost())
        m_window->PostMessage(qxms::WM_CONTROLLER_TCP_DATA, static_cast<uintptr_t>(n), 0);
      continue;
    }
    // The peer closed or the socket failed: reported once, then the worker ends. With a
    // host-name mode the link marks itself closed; otherwise the 6302 handler closes it.
    if (!m_connected)
      return;  // disconnected by the owner
    if (m_selfClose)
      m_connected = false;
    m_window->PostMessage(qxms::WM_CONTROLLER_TCP_LOST, connection, 0);
    return;
  }
}
