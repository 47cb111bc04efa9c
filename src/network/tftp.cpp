/*
 * Sends a file to a TFTP server or fetches one from it. An upload has no thread: StartUpload
 * builds the request, and repeated calls of Step then send, look for an answer without blocking
 * and move m_state on. A download runs on its own thread in ReceiveLoop, which stores and
 * acknowledges each block in turn. Both use the same socket, packet buffers and m_state, so an
 * object carries one transfer at a time and a start first joins an earlier receive thread.
 */
#include "network/tftp.h"

#include "core/texthelpers.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <system_error>

using qxms::net::Endpoint;

CTftpClient::CTftpClient(int previewIndex) : m_previewIndex(previewIndex) {}

CTftpClient::~CTftpClient() {
  Stop();
  CloseSocket();
}

void CTftpClient::SetTarget(ITftpObserver* observer, const QString& address) {
  m_observer = observer;
  m_address = FormatIPAddress(address);
}

void CTftpClient::CloseSocket() { m_socket.Close(); }

// The new socket stays local until the address and the non-blocking mode are settled, so a failure
// leaves m_socket closed. It does not reset m_state, which the caller must set back to kIdle.
int CTftpClient::Prepare() {
  m_send.fill(0);
  m_receive.fill(0);
  m_block = 0;
  m_retries = kBlockRetries;
  m_waitTicks = kIdleTicks;
  m_waiting = false;
  m_locked = false;
  CloseSocket();
  uint32_t address = 0;
  qxms::net::Socket socket = qxms::net::OpenUdp({0, 0}, false, false);
  if (!socket.IsValid())
    return kNoSocket;
  if (!qxms::net::ParseIPv4(CStringToStdString(m_address), address) || address == 0)
    return kBadAddress;
  // The upload polls from the UI thread and the receive thread waits in poll(): neither may
  // block in a read.
  const int flags = ::fcntl(socket.Fd(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.Fd(), F_SETFL, flags | O_NONBLOCK) < 0)
    return kNotWritable;
  m_server = {address, m_serverPort};
  m_socket = std::move(socket);
  m_state = kRequestBuilt;
  return kOk;
}

// A TFTP server answers from a port it picks for the transfer, not the one the request went to.
// The first datagram from its address therefore fixes the peer, whatever the port; later ones from
// elsewhere are dropped.
bool CTftpClient::AcceptSender(const Endpoint& from) {
  if (m_locked)
    return from.address == m_peer.address && from.port == m_peer.port;
  if (from.address != m_server.address)
    return false;
  m_peer = from;
  m_locked = true;
  return true;
}

// --- upload

int CTftpClient::StartUpload(const QString& remoteName, FirmwareBytes image, int size) {
  if (!m_observer)
    return kNoObserver;
  // SendNextBlock reads the image without checking its end, so it must hold at least size bytes
  // here. Size 0 passes even without an image.
  if (size < 0 || size > tftp::kMaxUploadBytes || (size > 0 && (!image || image->size() < static_cast<size_t>(size))))
    return kTooLarge;
  Stop();
  m_sent = 0;
  m_image = std::move(image);
  m_imageSize = size;
  const int prepared = Prepare();
  if (prepared != kOk) {
    CloseSocket();
    m_image.reset();
    m_state = kIdle;
    m_observer->OnFirmwareLoadFinished();
    return prepared;
  }
  const std::vector<uint8_t> request =
      tftp::BuildWriteRequest(QByteArray::fromStdString(CStringToStdString(remoteName)), static_cast<uint64_t>(size));
  // A name too long for one packet is cut: the unit's names are short.
  m_sendLength = static_cast<int>(std::min(request.size(), m_send.size()));
  std::memcpy(m_send.data(), request.data(), static_cast<size_t>(m_sendLength));
  m_lastPercent = 0;
  // Nonzero means the timer did not start. The request leaves only with the first Step, so nothing
  // has been sent yet.
  if (m_observer->StartFirmwareTimer() != 0) {
    CloseSocket();
    m_image.reset();
    m_state = kIdle;
    return kTimerFailed;
  }
  return kOk;
}

// The send's result is not looked at: a datagram that could not leave shows as a missing answer
// and is retried like a lost one.
void CTftpClient::SendAndWait(int waitMs) {
  m_waitTicks = kIdleTicks;
  const Endpoint to = m_locked ? m_peer : m_server;
  qxms::net::SendDatagram(m_socket, to, m_send.data(), static_cast<size_t>(m_sendLength));
  m_waiting = true;
  m_waitDeadline = qxms::Clock().SteadyMs() + waitMs;
}

// True means that a datagram from the peer ended the wait, not that it was the right one. m_ack
// tells that: 1 for the awaited acknowledgement or an option acknowledgement, -1 for another kind
// of packet, unchanged for an acknowledgement of another block.
bool CTftpClient::PollAnswer() {
  for (;;) {
    Endpoint from;
    const ssize_t n = qxms::net::ReceiveFrom(m_socket, m_receive.data(), m_receive.size(), &from);
    if (n < 0)
      return false;  // nothing more has arrived
    if (!AcceptSender(from))
      continue;
    tftp::Packet packet;
    if (!tftp::ParsePacket(m_receive.data(), static_cast<size_t>(n), packet))
      return true;  // one datagram ends the wait, a short one changes nothing
    if (packet.opcode == tftp::kOptionAck)
      m_ack = 1;
    else if (packet.opcode == tftp::kAck) {
      if (packet.block == static_cast<uint16_t>(m_block))
        m_ack = 1;
    } else
      m_ack = -1;
    return true;
  }
}

void CTftpClient::Report(int result) {
  if (result >= 0)
    m_lastPercent = result;
  if (m_observer)
    m_observer->OnFirmwareLoadProgress(result);
}

// m_sent moves on when a block is sent, not when it is acknowledged: a retry resends m_send, which
// must stay as it is until then. With 512-byte blocks, 1000 bytes go as 512 and 488, and the third
// call finds nothing left.
void CTftpClient::SendNextBlock() {
  m_ack = 0;
  m_send.fill(0);
  m_receive.fill(0);
  const int remaining = m_imageSize - m_sent;
  if (remaining <= 0) {
    m_state = kLastDataAcked;
    return;
  }
  const int count = std::min(remaining, tftp::kBlockBytes);
  m_sendLength = tftp::BuildData(m_send.data(), static_cast<uint16_t>(m_block), m_image->data() + m_sent, count);
  m_sent += count;
  m_state = kDataSent;
  m_retries = kBlockRetries;
  SendAndWait(kBlockWaitMs);
}

// The idle ticks run out before a retry is spent: with two of them, two calls count down and the
// third resends, which sets the ticks anew. False means that both are used up.
bool CTftpClient::RetryOrGiveUp(int waitMs) {
  if (m_waitTicks > 0) {
    --m_waitTicks;
    return true;
  }
  if (m_retries <= 0)
    return false;
  --m_retries;
  SendAndWait(waitMs);
  return true;
}

void CTftpClient::Step() {
  if (m_busy)
    return;
  m_busy = 1;
  // If an observer callback leads back into Step, m_busy makes the inner call return; this clears
  // it on every way out.
  struct Clear {
    int& flag;
    ~Clear() { flag = 0; }
  } clear{m_busy};

  if (m_waiting) {
    const bool answered = PollAnswer();
    if (!answered) {
      if (qxms::Clock().SteadyMs() >= m_waitDeadline)
        m_waiting = false;  // timed out: the next tick counts down and resends
      return;
    }
    m_waiting = false;
  }

  switch (m_state.load()) {
  case kRequestBuilt:
    Report(0);
    m_ack = 0;
    m_state = kWriteRequestSent;
    m_retries = kWriteRequestRetries;
    SendAndWait(kWriteRequestWaitMs);
    break;
  case kWriteRequestSent:
    if (m_ack == 1) {
      m_state = kWriteRequestAcked;
      ++m_block;
      Report(1);
    } else if (m_ack == -1) {
      m_state = kFinishing;
      Report(kFailSequenceWriteRequest);
    } else if (!RetryOrGiveUp(kWriteRequestWaitMs)) {
      m_state = kFinishing;
      Report(kFailStartTimeout);
    }
    break;
  case kWriteRequestAcked:
    SendNextBlock();
    break;
  case kDataSent:
    if (m_ack == 1) {
      ++m_block;
      // Formed in 64 bits, since 100 times the byte count can overflow an int. 3000 of 4000 bytes
      // gives 75; 100 is kept for the acknowledged closing block.
      const int percent = std::clamp(static_cast<int>(int64_t{m_sent} * 100 / std::max(m_imageSize, 1)), 1, 99);
      if (percent != m_lastPercent)
        Report(percent);
      SendNextBlock();
    } else if (m_ack == -1) {
      m_state = kFinishing;
      Report(kFailSequenceData);
    } else if (!RetryOrGiveUp(kBlockWaitMs)) {
      m_state = kFinishing;
      Report(kFailDataTimeout);
    }
    break;
  case kLastDataAcked:
    m_ack = 0;
    m_send.fill(0);
    m_receive.fill(0);
    m_sendLength = tftp::BuildData(m_send.data(), static_cast<uint16_t>(m_block), nullptr, 0);
    m_state = kClosingSent;
    m_retries = kBlockRetries;
    SendAndWait(kBlockWaitMs);
    break;
  case kClosingSent:
    if (m_ack == 1) {
      m_state = kFinishing;
      ++m_block;
      Report(100);
    } else if (m_ack == -1) {
      m_state = kFinishing;
      Report(kFailSequenceClosing);
    } else if (!RetryOrGiveUp(kBlockWaitMs)) {
      m_state = kFinishing;
      Report(kFailFinishTimeout);
    }
    break;
  // Success and failure both end here, one Step after their Report, so the observer has the result
  // before OnFirmwareLoadFinished.
  case kFinishing:
    CloseSocket();
    m_image.reset();
    m_state = kIdle;
    if (m_observer)
      m_observer->OnFirmwareLoadFinished();
    break;
  default:
    break;
  }
}

// --- download

int CTftpClient::StartDownload(const QString& remoteName) {
  if (!m_observer)
    return kNoObserver;
  Stop();  // a restart joins the old thread first
  m_received = 0;
  // Stop leaves this flag set; without the reset the new thread would skip its receive loop.
  m_stop = 0;
  m_waker.Reset();
  if (m_imageBuffer.size() != kImageBufferBytes)
    m_imageBuffer.assign(kImageBufferBytes, 0);
  const int prepared = Prepare();
  if (prepared == kOk) {
    const std::vector<uint8_t> request =
        tftp::BuildReadRequest(QByteArray::fromStdString(CStringToStdString(remoteName)));
    m_sendLength = static_cast<int>(std::min(request.size(), m_send.size()));
    std::memcpy(m_send.data(), request.data(), static_cast<size_t>(m_sendLength));
    try {
      m_thread = std::thread([this] { ReceiveLoop(); });
      return kOk;
    } catch (const std::system_error&) {
      m_state = kIdle;
      CloseSocket();
      return kNoThread;
    }
  }
  // A download is no firmware load: its failure leaves a running upload's timer alone.
  m_state = kIdle;
  CloseSocket();
  return prepared;
}

// The flag is set before the wake, so the loop finds it when its wait ends. An upload is not ended
// by this. The receive thread must not call it, as it cannot join itself.
void CTftpClient::Stop() {
  if (!m_thread.joinable())
    return;
  m_stop = 1;
  m_waker.Wake();
  m_thread.join();
}

void CTftpClient::Join() {
  if (m_thread.joinable())
    m_thread.join();
}

void CTftpClient::Log(const QString& line) {
  if (m_observer)
    m_observer->PostTftpLogLine(line);
}

void CTftpClient::ReceiveLoop() {
  int retries = kReadRequestRetries;
  int lastStored = 0;     // block number of the last block kept
  int lastSeen = 0;       // block number of the last data packet
  bool anyData = false;
  auto sendLast = [this] {
    const Endpoint to = m_locked ? m_peer : m_server;
    if (!qxms::net::SendDatagram(m_socket, to, m_send.data(), static_cast<size_t>(m_sendLength)))
      return false;
    return true;
  };
  // The acknowledgement replaces the request in m_send, so a later time-out repeats the
  // acknowledgement instead.
  auto acknowledge = [&](uint16_t block) {
    const auto ack = tftp::BuildAck(block);
    std::memcpy(m_send.data(), ack.data(), ack.size());
    m_sendLength = static_cast<int>(ack.size());
    sendLast();
    retries = kAckRetries;
  };

  m_state = kDownloading;
  if (!sendLast())
    m_received = 0;
  while (m_state.load() == kDownloading && !m_stop.load()) {
    const qxms::net::WaitResult waited = qxms::net::WaitReadable(m_socket, m_waker, m_receiveWaitMs);
    if (waited == qxms::net::WaitResult::Woken || waited == qxms::net::WaitResult::Failed)
      continue;
    if (waited == qxms::net::WaitResult::TimedOut) {
      if (retries > 0) {
        --retries;
        Log(QString::asprintf("retry: %d seq: %d\r\n", retries, lastStored));
        sendLast();
      } else {
        Log(QString::asprintf("no answer: seq: %d len: %d\r\n", lastStored, m_received.load()));
        m_state = kFinishing;
      }
      continue;
    }
    Endpoint from;
    const ssize_t n = qxms::net::ReceiveFrom(m_socket, m_receive.data(), m_receive.size(), &from);
    if (n < 0 || !AcceptSender(from))
      continue;
    tftp::Packet packet;
    if (!tftp::ParsePacket(m_receive.data(), static_cast<size_t>(n), packet))
      continue;
    if (packet.opcode == tftp::kOptionAck && !anyData) {
      acknowledge(0);
      continue;
    }
    if (packet.opcode == tftp::kError) {
      Log(QString::asprintf("error: %d %s\r\n", packet.block,
                            tftp::ErrorMessage(m_receive.data(), static_cast<size_t>(n)).constData()));
      m_state = kFinishing;
      continue;
    }
    if (packet.opcode != tftp::kData) {
      Log(QString::asprintf("wrong packet: %d\r\n", static_cast<int>(n)));
      continue;
    }
    anyData = true;
    // lastSeen serves only the log; lastStored decides what is kept. After blocks 1 and 2, a
    // second 2 is logged against the expected 3, not stored, and acknowledged as 2 again. Block
    // numbers have 16 bits, so 0 follows 65535.
    const int expected = (lastSeen + 1) & 0xFFFF;
    if (packet.block != expected)
      Log(QString::asprintf("lost seq: %d ? %d\r\n", expected, packet.block));
    lastSeen = packet.block;
    // Only the next block is kept: a repeat is acknowledged again, an early one waits for its
    // turn.
    if (packet.block == ((lastStored + 1) & 0xFFFF)) {
      const int length = static_cast<int>(packet.payload.size());
      const int room = kImageBufferBytes - m_received.load();
      const int kept = std::min(length, room);
      if (kept > 0)
        std::memcpy(m_imageBuffer.data() + m_received.load(), packet.payload.data(), static_cast<size_t>(kept));
      m_received += kept;
      lastStored = packet.block;
      // The packet's own length marks the end, not the bytes kept, so an empty block closes a file
      // that fills its blocks exactly.
      if (length < tftp::kBlockBytes || m_received.load() >= kImageBufferBytes) {
        Log(QString::asprintf("file end: %d len: %d\r\n", lastStored, m_received.load()));
        m_state = kFinishing;
      }
    }
    acknowledge(static_cast<uint16_t>(lastStored));
  }
  // A stopped download posts nothing. Otherwise the message is the same after a whole file, an
  // error packet or a time-out, and goes out last, with the socket closed and m_state idle.
  const bool stopped = m_stop.load() != 0;
  CloseSocket();
  m_state = kIdle;
  if (!stopped && m_window)
    m_window->PostMessage(qxms::WM_TFTP_PREVIEW_DONE, 0, m_previewIndex);
}
