#include "device/commthread.h"

#include "platform/message.h"

#include <algorithm>
#include <cstring>

void CQueue::Clear() {
  std::memset(m_Buffer, 0, sizeof m_Buffer);
  m_nHead.store(0, std::memory_order_release);
  m_nTail.store(0, std::memory_order_release);
}

int CQueue::GetSize() const {
  const int head = m_nHead.load(std::memory_order_acquire);
  const int tail = m_nTail.load(std::memory_order_acquire);
  return (head - tail + kSize) % kSize;
}

int CQueue::PutByte(uint8_t byte) {
  const int head = m_nHead.load(std::memory_order_relaxed);
  const int next = (head + 1) % kSize;
  if (next == m_nTail.load(std::memory_order_acquire))
    return 0;
  m_Buffer[head] = byte;
  m_nHead.store(next, std::memory_order_release);
  return 1;
}

int CQueue::GetByte(uint8_t& byte) {
  const int tail = m_nTail.load(std::memory_order_relaxed);
  if (tail == m_nHead.load(std::memory_order_acquire))
    return 0;
  byte = m_Buffer[tail];
  m_nTail.store((tail + 1) % kSize, std::memory_order_release);
  return 1;
}

bool CQueue::PutBlock(const uint8_t* data, int count) {
  if (count <= 0)
    return true;
  if (GetFree() <= count)
    return false;
  const int head = m_nHead.load(std::memory_order_relaxed);
  const int first = std::min(count, kSize - head);
  std::memcpy(m_Buffer + head, data, static_cast<size_t>(first));
  std::memcpy(m_Buffer, data + first, static_cast<size_t>(count - first));
  m_nHead.store((head + count) % kSize, std::memory_order_release);
  return true;
}

int CQueue::GetBlock(uint8_t* out, int max) {
  const int tail = m_nTail.load(std::memory_order_relaxed);
  const int head = m_nHead.load(std::memory_order_acquire);
  const int count = std::min((head - tail + kSize) % kSize, max);
  if (count <= 0)
    return 0;
  const int first = std::min(count, kSize - tail);
  std::memcpy(out, m_Buffer + tail, static_cast<size_t>(first));
  std::memcpy(out + first, m_Buffer, static_cast<size_t>(count - first));
  m_nTail.store((tail + count) % kSize, std::memory_order_release);
  return count;
}

CCommThread::CCommThread(qxms::IMessagePoster* poster) : m_pPoster(poster) {}

CCommThread::~CCommThread() {
  // The watch thread uses this object until it returns: join it before the memory goes.
  m_bConnected.store(0, std::memory_order_release);
  m_Port.Close();
}

bool CCommThread::OpenPort(const QString& path, int baud, uint16_t portNumber) {
  ClosePort();
  m_Port.Close();  // a watch that ended by itself on a hang-up leaves the port open
  m_bConnected.store(0, std::memory_order_release);
  m_wPortNumber = portNumber;
  m_strPortPath = path;
  if (!m_Port.Open(path, baud))
    return false;
  m_bConnected.store(1, std::memory_order_release);
  if (!m_Port.StartWatch([this] { ThreadWatchComm(); },
                         [this](qxms::SerialPort::WatchEnd end) {
                           if (end == qxms::SerialPort::WatchEnd::Error) {
                             m_bWatchError.store(true, std::memory_order_release);
                             PostData();
                           }
                         })) {
    ClosePort();
    return false;
  }
  return true;
}

void CCommThread::ClosePort() {
  if (!IsConnected())
    return;
  m_bConnected.store(0, std::memory_order_release);
  m_Port.Close();  // wakes and joins the watch thread, purges, closes
}

int CCommThread::WriteComm(const uint8_t* data, int count) {
  if (!IsConnected())
    return 0;
  return m_Port.Write(data, count);
}

int CCommThread::ReadComm(uint8_t* buffer, int max) {
  if (m_Port.BytesWaiting() == 0)
    return 0;
  return m_Port.Read(buffer, max);
}

void CCommThread::PostData() {
  if (m_pPoster && !m_bMessagePending.exchange(true, std::memory_order_acq_rel))
    m_pPoster->PostMessage(qxms::WM_SERIAL_DATA, m_wPortNumber, 0);
}

void CCommThread::ThreadWatchComm() {
  uint8_t block[kReadBlock];
  while (IsConnected()) {
    const int n = ReadComm(block, kReadBlock);
    if (n <= 0)
      break;
    if (!m_QueueRead.PutBlock(block, n)) {
      // The whole block is dropped; the bytes already in the ring stay.
      m_nDroppedBlocks.fetch_add(1, std::memory_order_acq_rel);
      m_nDroppedBytes.fetch_add(n, std::memory_order_relaxed);
    }
    PostData();
  }
}
