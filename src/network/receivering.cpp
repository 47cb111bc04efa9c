/*
 * Passes received data from one worker to one reader without a lock, as whole messages in slots or
 * as a plain byte stream. Store copies the data first and then publishes the write index; Take
 * copies it out and then publishes the read index, which gives the room back and fires the room
 * signal. Each side advances only its own index. One slot or byte stays unused, so equal indices
 * mean empty.
 */
#include "network/receivering.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

// A message of all zero bytes is an empty slot, so zeroed memory holds the ring's slots as
// constructed.
static_assert(std::is_trivially_copyable_v<ReceivedMessage> && std::is_trivially_destructible_v<ReceivedMessage>);

// A count below 2 is raised to 2, since with one slot always free a single slot could hold
// nothing. m_slotCount is declared before m_slots, so the allocation already uses the raised
// value.
CSlotRing::CSlotRing(uint32_t count)
    : m_slotCount(count < 2 ? 2u : count),
      m_slots(static_cast<ReceivedMessage*>(std::calloc(m_slotCount, sizeof(ReceivedMessage)))) {
  if (!m_slots)
    throw std::bad_alloc();
}

// With a share the count argument is ignored: a share of 4 gives 1025 slots, room for 4 messages
// from each of 256 last bytes.
CSlotRing::CSlotRing(uint32_t count, uint32_t share) : CSlotRing(share > 0 ? 256 * share + 1 : count) {
  m_share = share;
  if (share > 0)
    m_waiting = std::make_unique<std::atomic<uint32_t>[]>(256);
}

bool CSlotRing::Store(const uint8_t* data, size_t length, uint32_t peerAddress, uint16_t peerPort, Via via) {
  const uint32_t write = m_write.load(std::memory_order_relaxed);
  const uint32_t next = (write + 1) % Slots();
  // The acquire pairs with the reader's store of m_read, so a slot is refilled only after its old
  // message was copied out.
  if (next == m_read.load(std::memory_order_acquire)) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (m_waiting) {
    std::atomic<uint32_t>& waiting = m_waiting[peerAddress & 255];
    if (waiting.load(std::memory_order_acquire) >= m_share) {
      m_dropped.fetch_add(1, std::memory_order_relaxed);
      m_droppedForShare.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    // Before the slot is published: the reader lowers it only for messages it took.
    waiting.fetch_add(1, std::memory_order_relaxed);
  }
  ReceivedMessage& slot = m_slots[write];
  // A message of 200 bytes keeps its first 128, while received still says 200. The rest of a
  // shorter one is zeroed, so nothing of the slot's earlier message shows.
  const size_t kept = std::min<size_t>(length, kSlotBytes);
  std::memcpy(slot.bytes.data(), data, kept);
  std::fill(slot.bytes.begin() + static_cast<long>(kept), slot.bytes.end(), uint8_t{0});
  slot.kept = static_cast<uint16_t>(kept);
  slot.received = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
  slot.peerAddress = peerAddress;
  slot.peerPort = peerPort;
  slot.via = via;
  // The release makes the filled slot visible together with the new index; the slot must be
  // complete before this line.
  m_write.store(next, std::memory_order_release);
  return true;
}

size_t CSlotRing::Take(std::vector<ReceivedMessage>& out, size_t max) {
  const uint32_t write = m_write.load(std::memory_order_acquire);
  uint32_t read = m_read.load(std::memory_order_relaxed);
  size_t n = 0;
  while (read != write && n < max) {
    out.push_back(m_slots[read]);
    if (m_waiting)
      m_waiting[m_slots[read].peerAddress & 255].fetch_sub(1, std::memory_order_release);
    read = (read + 1) % Slots();
    ++n;
  }
  // The slots are given back once, after the copies: a worker waits for room only when the
  // ring is full, so the batch frees it just as well.
  if (n > 0) {
    // Sequentially consistent, as are the worker's arming and its read in IsFull: either the
    // worker sees the new room or Fire sees the armed flag. With weaker ordering both could miss
    // and the worker would wait without a wake-up.
    m_read.store(read, std::memory_order_seq_cst);
    m_room.Fire();
  }
  return n;
}

bool CSlotRing::IsFull() const {
  const uint32_t next = (m_write.load(std::memory_order_relaxed) + 1) % Slots();
  return next == m_read.load(std::memory_order_seq_cst);
}

bool CSlotRing::IsEmpty() const {
  return m_write.load(std::memory_order_acquire) == m_read.load(std::memory_order_acquire);
}

size_t CSlotRing::Count() const {
  const uint32_t w = m_write.load(std::memory_order_acquire);
  const uint32_t r = m_read.load(std::memory_order_acquire);
  // Adding the slot count keeps the unsigned difference right after a wrap: write 3, read 254 and
  // 256 slots give 5.
  return (w + Slots() - r) % Slots();
}

void CSlotRing::Reset() {
  m_write.store(0, std::memory_order_release);
  m_read.store(0, std::memory_order_release);
  // The shares are cleared with the slots, or senders would stay charged for messages that are
  // gone. The drop counters keep their totals.
  for (uint32_t i = 0; m_waiting && i < 256; ++i)
    m_waiting[i].store(0, std::memory_order_release);
  m_room.Clear();
  m_posted.Clear();
}

size_t CByteRing::Available() const {
  const uint32_t w = m_write.load(std::memory_order_acquire);
  // Room and ArmRoomSignal rest on this load, so it takes part in the same ordering as the slot
  // ring's IsFull.
  const uint32_t r = m_read.load(std::memory_order_seq_cst);
  return (w + kReceiveRingBytes - r) % kReceiveRingBytes;
}

bool CByteRing::Store(const uint8_t* data, size_t length) {
  if (length == 0)
    return true;
  const uint32_t write = m_write.load(std::memory_order_relaxed);
  const uint32_t read = m_read.load(std::memory_order_acquire);
  const size_t used = (write + kReceiveRingBytes - read) % kReceiveRingBytes;
  const size_t room = kReceiveRingBytes - 1 - used;
  if (length > room) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    m_droppedBytes.fetch_add(length, std::memory_order_relaxed);
    return false;
  }
  // The copy splits at the end of the buffer: 20 bytes at index 32760 put 8 there and 12 at the
  // start, and the write index becomes 12.
  const size_t first = std::min<size_t>(length, kReceiveRingBytes - write);
  std::memcpy(m_bytes.data() + write, data, first);
  if (first < length)
    std::memcpy(m_bytes.data(), data + first, length - first);
  m_write.store(static_cast<uint32_t>((write + length) % kReceiveRingBytes), std::memory_order_release);
  return true;
}

size_t CByteRing::Take(std::string& out, size_t max) {
  const uint32_t write = m_write.load(std::memory_order_acquire);
  const uint32_t read = m_read.load(std::memory_order_relaxed);
  const size_t n = std::min<size_t>((write + kReceiveRingBytes - read) % kReceiveRingBytes, max);
  const size_t first = std::min<size_t>(n, kReceiveRingBytes - read);
  out.append(reinterpret_cast<const char*>(m_bytes.data()) + read, first);
  if (first < n)
    out.append(reinterpret_cast<const char*>(m_bytes.data()), n - first);
  m_read.store(static_cast<uint32_t>((read + n) % kReceiveRingBytes), std::memory_order_seq_cst);
  if (n > 0)
    m_room.Fire();
  return n;
}

bool CByteRing::IsEmpty() const { return Available() == 0; }

void CByteRing::Reset() {
  m_write.store(0, std::memory_order_release);
  m_read.store(0, std::memory_order_release);
  m_room.Clear();
  m_posted.Clear();
}
