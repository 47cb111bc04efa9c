/*
 * Receives UDP datagrams on a worker thread and sends single ones from short-lived sockets.
 * CUdpServer binds the socket and hands it to its CUdpReceiveLoop, whose worker passes non-empty
 * datagrams to one of two rings under a lock and posts a message to the window. Without a window,
 * Start and SendTo do nothing. Stopping wakes and joins the worker before the socket closes, and
 * starting the loop again goes through that same path first.
 */
#include "network/udpserver.h"

#include "platform/text8.h"

#include <cerrno>

namespace {
// Each receive asks for at most this many bytes; a longer datagram is cut by the system.
constexpr size_t kReceiveChunk = 1024;
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;  // 127.255.255.255
constexpr int kReceiveBufferBytes = 4 << 20;
}  // namespace

uint32_t ResolveBroadcastTarget(uint32_t chosenLocalAddress) {
  if (chosenLocalAddress != 0) {
    const uint32_t b = qxms::net::DirectedBroadcast(chosenLocalAddress);
    if (b != 0)
      return b;
  }
  const auto addresses = qxms::net::LocalIPv4Addresses();
  for (const auto& a : addresses)
    if (!a.loopback)
      return a.address | ~a.netmask;
  return kLoopbackBroadcast;
}

bool ResolveSendTarget(const QString& target, uint32_t chosenLocalAddress, uint32_t& address) {
  const std::string text = qxms::ToEightBit(target);
  if (text.empty() || text == "0.0.0.0") {
    address = ResolveBroadcastTarget(chosenLocalAddress);
    return true;
  }
  // Any other spelling of the all-zero address would reach this machine itself.
  return qxms::net::ParseIPv4(text, address) && address != 0;
}

bool ResolveConnectTarget(const QString& target, uint32_t& address) {
  return qxms::net::ParseIPv4(qxms::ToEightBit(target), address) && address != 0;
}

bool CUdpReceiveLoop::Start(qxms::net::Socket socket, CSlotRing* ring, std::mutex* storeLock,
                            qxms::IMessagePoster* poster, unsigned dataMessage, unsigned errorMessage) {
  // Joins any earlier worker first: it reads the fields set below, and assigning to a thread that
  // is still joinable would end the program.
  Stop();
  m_socket = std::move(socket);
  m_ring = ring;
  m_storeLock = storeLock;
  m_poster = poster;
  m_dataMessage = dataMessage;
  m_errorMessage = errorMessage;
  // The Stop above may have woken a worker that had already ended; a wake left over would make the
  // new one return at once.
  m_waker.Reset();
  try {
    m_thread = std::thread(&CUdpReceiveLoop::Run, this);
  } catch (...) {
    m_socket.Close();
    return false;
  }
  return true;
}

void CUdpReceiveLoop::Stop() {
  // A worker that ended by itself after a socket error is still joinable and must be joined too.
  // The socket closes only after the join, so the worker never waits on a closed one.
  if (m_thread.joinable()) {
    m_waker.Wake();
    m_thread.join();
  }
  m_socket.Close();
}

uint16_t CUdpReceiveLoop::LocalPort() const {
  return m_socket.IsValid() ? qxms::net::LocalEndpoint(m_socket).port : 0;
}

void CUdpReceiveLoop::Run() {
  uint8_t buffer[2048];
  for (;;) {
    const auto wait = qxms::net::WaitReadable(m_socket, m_waker);
    if (wait == qxms::net::WaitResult::Woken)
      return;  // closed by the owner: no message
    qxms::net::Endpoint peer;
    int error = 0;
    const ssize_t n = wait == qxms::net::WaitResult::Readable
                          ? qxms::net::ReceiveFrom(m_socket, buffer, kReceiveChunk, &peer, &error)
                          : -1;
    // An empty datagram gives 0 and matches neither branch, so the loop just waits again.
    if (n > 0) {
      CSlotRing* ring = m_ring;
      if (m_insideRing) {
        const uint32_t network = m_insideNetwork->load(std::memory_order_relaxed);
        if (network != 0 && (peer.address >> 8) == (network >> 8))
          ring = m_insideRing;
      }
      std::lock_guard lock(*m_storeLock);
      // One message per batch: the reader takes everything stored up to its drain.
      if (ring->Store(buffer, static_cast<size_t>(n), peer.address, peer.port) && ring->ShouldPost())
        m_poster->PostMessage(m_dataMessage, static_cast<uintptr_t>(n < kSlotBytes ? n : kSlotBytes), 0);
    } else if (n < 0) {
      // A failed socket is reported once; the worker then ends instead of spinning.
      m_lastError = error;
      m_poster->PostMessage(m_errorMessage, 0, 0);
      return;
    }
  }
}

void CUdpServer::Report(const char* text) const {
  if (m_report)
    m_report(QString::fromLatin1(text));
}

void CUdpServer::Start() {
  if (!m_window)
    return;
  if (m_running)
    Close();
  int error = 0;
  m_bindFailure = {};
  qxms::net::Socket s = qxms::net::OpenUdp(m_listen, true, false, &error);
  if (!s.IsValid()) {
    if (qxms::net::IsSocketCreationError(error))
      Report("socket failed!");
    else
      m_bindFailure = {m_listen.port, error};  // the caller says so; Start itself stays silent
    return;
  }
  // A scan's answers come as one burst: room for it while the worker waits for a core (the
  // command socket's UDP side asks the same).
  qxms::net::SetReceiveBuffer(s, kReceiveBufferBytes);
  // No worker runs at this point, so both rings can be reset without the lock.
  m_ring.Reset();
  m_insideRing.Reset();
  m_loop.SetInsideShare(&m_insideRing, &m_insideNetwork);
  m_running = m_loop.Start(std::move(s), &m_ring, &m_storeLock, m_window, qxms::WM_DISCOVERY_REPLY,
                           qxms::WM_DISCOVERY_SOCKET_ERROR);
}

BindFailure CUdpServer::HeldPort() const {
  int error = 0;
  // m_running is tested first, since a probe would otherwise run into this server's own socket.
  // Failures other than EADDRINUSE count as no holder.
  if (m_running || qxms::net::OpenUdp(m_listen, true, false, &error).IsValid() || error != EADDRINUSE)
    return {};
  return {m_listen.port, error};
}

bool SendOneDatagram(const QString& target, uint32_t chosenLocalAddress, int port, const uint8_t* bytes,
                     size_t length, const SocketErrorReporter& report) {
  uint32_t address = 0;
  if (!ResolveSendTarget(target, chosenLocalAddress, address))
    return false;
  qxms::net::Socket s = qxms::net::OpenUdp({}, true, false);
  if (!s.IsValid()) {
    if (report)
      report(QStringLiteral("socket failed!"));
    return false;
  }
  return qxms::net::SendDatagram(s, {address, static_cast<uint16_t>(port)}, bytes, length);
}

bool CUdpServer::SendTo(const QString& target, int port, const uint8_t* bytes, size_t length) {
  return m_window && SendOneDatagram(target, m_broadcastSource, port, bytes, length, m_report);
}

void CUdpServer::Stop() {
  // m_running stays set here, so the next Start still calls Close first.
  if (m_running)
    m_loop.Stop();
}

bool CUdpServer::Close() {
  m_running = false;
  m_loop.Stop();
  return true;
}
