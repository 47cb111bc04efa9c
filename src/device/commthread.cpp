/*
 * Brings bytes from a serial port to its device through a ring buffer. The watch thread reads the
 * port into the queue and posts a message; TakeMessage finds the device for that message, and
 * TakeReceived drains the queue. When the queue is full the watch stops, and the next drain wakes
 * it. The queue works without a lock for one putting and one getting thread, since putting moves
 * just the head and getting just the tail.
 */
#include "device/commthread.h"

#include "platform/message.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The open ports, for the handler of WM_SERIAL_DATA.
std::mutex g_portsMutex;
// Not owned. A port leaves the list at the latest in its destructor, and messages carry a port
// number instead of a pointer, so a late message cannot reach a deleted object.
std::vector<CCommThread*> g_openPorts;

}  // namespace

// This writes both indices, so neither thread may be using the queue meanwhile.
void CQueue::Clear() {
  std::memset(m_Buffer, 0, sizeof m_Buffer);
  m_nHead.store(0, std::memory_order_release);
  m_nTail.store(0, std::memory_order_release);
}

int CQueue::GetSize() const {
  const int head = m_nHead.load(std::memory_order_acquire);
  const int tail = m_nTail.load(std::memory_order_acquire);
  // Adding kSize keeps the result from going negative after a wrap: with a kSize of 10, head 2 and
  // tail 8 give 4.
  return (head - tail + kSize) % kSize;
}

int CQueue::PutByte(uint8_t byte) {
  const int head = m_nHead.load(std::memory_order_relaxed);
  const int next = (head + 1) % kSize;
  // One slot stays unused, because head equal to tail already means empty.
  if (next == m_nTail.load(std::memory_order_acquire))
    return 0;
  m_Buffer[head] = byte;
  // The byte is written before the head moves, so a reader that sees the new head also sees the
  // byte.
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
  // The block may wrap: with a kSize of 10, head 8 and count 5, two bytes go to 8 and 9, three to
  // 0 to 2, and the head becomes 3.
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
  // The tail moves after both copies; any earlier, the writer could overwrite bytes not yet
  // copied.
  m_nTail.store((tail + count) % kSize, std::memory_order_release);
  return count;
}

CCommThread::CCommThread(qxms::IMessagePoster* poster, CSDevice* device)
    : m_pPoster(poster), m_pDevice(device) {}

CCommThread::~CCommThread() {
  // The watch thread uses this object until it returns: join it before the memory goes.
  m_bConnected.store(0, std::memory_order_release);
  // Closed directly, since ClosePort returns at once when the flag is already 0.
  m_Port.Close();
  Unregister();
}

void CCommThread::Register() {
  std::lock_guard lock(g_portsMutex);
  if (std::find(g_openPorts.begin(), g_openPorts.end(), this) == g_openPorts.end())
    g_openPorts.push_back(this);
}

void CCommThread::Unregister() {
  std::lock_guard lock(g_portsMutex);
  g_openPorts.erase(std::remove(g_openPorts.begin(), g_openPorts.end(), this), g_openPorts.end());
}

CSDevice* CCommThread::TakeMessage(uintptr_t portNumber) {
  std::lock_guard lock(g_portsMutex);
  CCommThread* first = nullptr;
  // The loop goes on past the first match so that each port with this number is told. No match, as
  // for a port closed after its message was posted, gives null.
  for (CCommThread* port : g_openPorts) {
    if (port->m_wPortNumber != portNumber)
      continue;
    port->OnMessageTaken();
    if (!first)
      first = port;
  }
  return first ? first->m_pDevice : nullptr;
}

bool CCommThread::OpenPort(const QString& path, int baud, uint16_t portNumber) {
  ClosePort();
  m_Port.Close();  // a watch that ended by itself on a hang-up leaves the port open
  Unregister();
  m_bConnected.store(0, std::memory_order_release);
  m_bWaitingForRoom.store(false);
  // The number changes while the port is off the list and its watch is stopped, as TakeMessage and
  // PostData both read it.
  m_wPortNumber = portNumber;
  m_strPortPath = path;
  if (!m_Port.Open(path, baud))
    return false;
  // Set before the watch starts, because the loop in ThreadWatchComm ends at once while the flag
  // is 0.
  m_bConnected.store(1, std::memory_order_release);
  Register();
  if (!m_Port.StartWatch([this] { return ThreadWatchComm(); },
                         [this](qxms::SerialPort::WatchEnd end) {
                           if (end == qxms::SerialPort::WatchEnd::Error) {
                             // The flag is set before the post, so the message's handler can
                             // already see it.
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
  Unregister();
}

int CCommThread::WriteComm(const uint8_t* data, int count) {
  if (!IsConnected())
    return 0;
  return m_Port.Write(data, count);
}

int CCommThread::ReadComm(uint8_t* buffer, int max) {
  // The port does not block: nothing waiting reads as 0.
  return m_Port.Read(buffer, max);
}

int CCommThread::TakeReceived(uint8_t* out, int max) {
  const int n = m_QueueRead.GetBlock(out, max);
  // Pairs with the fence in ThreadWatchComm: either the watch thread sees the room made
  // here, or this sees its flag and wakes it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (m_bWaitingForRoom.exchange(false, std::memory_order_relaxed))
    m_Port.ResumeWatch();
  return n;
}

// While a message is pending, further data posts no other: the bytes gather in the queue for the
// one already on its way.
void CCommThread::PostData() {
  if (m_pPoster && !m_bMessagePending.exchange(true, std::memory_order_acq_rel))
    m_pPoster->PostMessage(qxms::WM_SERIAL_DATA, m_wPortNumber, 0);
}

// Gives false when the queue is full and a drain must wake the watch, true when the port has
// nothing more to read or is closed.
bool CCommThread::ThreadWatchComm() {
  uint8_t block[kReadBlock];
  while (IsConnected()) {
    // A block is stored only while the free space is larger than it.
    int room = m_QueueRead.GetFree() - 1;
    if (room <= 0) {
      m_bWaitingForRoom.store(true, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      // Looked at again after raising the flag: a drain between the first look and the flag would
      // have seen no flag and woken nobody.
      room = m_QueueRead.GetFree() - 1;
      if (room <= 0) {
        PostData();  // the drain that makes room wakes this thread
        return false;
      }
      m_bWaitingForRoom.store(false, std::memory_order_relaxed);
    }
    // Reading no more than room means PutBlock cannot refuse the block: 5 free gives a room of 4,
    // and a drain meanwhile only adds to it.
    const int n = ReadComm(block, std::min(room, kReadBlock));
    if (n <= 0)
      break;
    m_QueueRead.PutBlock(block, n);
    PostData();
  }
  return true;
}
