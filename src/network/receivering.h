// The receive rings that worker threads fill and the UI thread drains.
//
// One producer and one consumer each, with atomic indices (release on publish, acquire on
// read). A ring never overwrites what the reader has not taken. A full ring drops and counts
// only datagrams; a stream's worker waits for room instead (back-pressure), since a gap in a
// stream would corrupt every reply after it.
//
// A worker posts its window message only when none is on its way (ShouldPost after a store),
// and the reader says it took the message (OnMessageTaken) before it drains: a flood then
// costs one queued message, not one per packet, and nothing stored after the take goes
// unannounced.
#pragma once

#include "platform/socket.h"
#include "platform/turnbudget.h"


#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Back-pressure between a ring's worker and its reader: a worker that finds no room arms
// the signal and waits on its descriptor; the reader's next take fires it.
class CRoomSignal {
public:
  void Arm() { m_wanted.store(true, std::memory_order_seq_cst); }
  // Reader side, after it advanced its read index.
  void Fire() {
    if (m_wanted.exchange(false, std::memory_order_seq_cst))
      m_waker.Wake();
  }
  int Fd() const { return m_waker.Fd(); }
  void Clear() {
    m_wanted.store(false, std::memory_order_seq_cst);
    m_waker.Reset();
  }

private:
  std::atomic<bool> m_wanted{false};
  qxms::net::Waker m_waker;
};

// Whether the reader has been told of what the ring holds: set by the worker that posts,
// cleared by the reader as it takes the message. Both sides exchange, so that the reader's
// drain sees every store whose post it suppressed.
class CPostedFlag {
public:
  // Worker side, after a store: true when the worker must post (none is on its way).
  bool ShouldPost() { return !m_posted.exchange(true, std::memory_order_acq_rel); }
  // Reader side, before it drains: stores from now on bring a new message.
  void OnMessageTaken() { m_posted.exchange(false, std::memory_order_acq_rel); }
  void Clear() { m_posted.store(false, std::memory_order_release); }

private:
  std::atomic<bool> m_posted{false};
};

// How long one window message goes on draining its ring before it posts itself again, so that
// timers and painting run between passes.
constexpr std::chrono::milliseconds kReceiveDrainBudget{4};

// Where a drain that starts now stops, `budget` from now at the latest. The window gives its
// rings what is left of its turn's share (qxms::TurnDeadline), so that the drains and the other
// work of one turn of its loop fit a frame together. A ring drained where no loop ends turns
// (a test, a tool) keeps the plain budget: there a turn's share once spent would stay spent.
using DrainDeadline = qxms::TurnStop (*)(std::chrono::nanoseconds budget);
inline qxms::TurnStop PlainDrainDeadline(std::chrono::nanoseconds budget) {
  return qxms::TurnStop::WallAfter(budget);
}

// Bytes a ring holds; the slot ring splits them into 256 slots of 128 bytes.
constexpr int kReceiveRingBytes = 32768;
constexpr int kSlotBytes = 128;
constexpr int kSlotCount = kReceiveRingBytes / kSlotBytes;

// How a message came. A datagram's source address is whatever its sender wrote; a connection's
// peer answered the handshake at that address.
enum class Via : uint8_t { Datagram, Connection };

// One received message as a slot holds it: at most 128 bytes are kept, the length actually
// received, the peer it came from and how are kept beside them.
struct ReceivedMessage {
  std::array<uint8_t, kSlotBytes> bytes{};
  uint16_t kept = 0;         // bytes stored (1 to 128)
  uint32_t received = 0;     // bytes the message really had
  uint32_t peerAddress = 0;  // host byte order
  uint16_t peerPort = 0;
  Via via = Via::Datagram;
};

// Slot ring: one message per 128-byte slot. Holds one message less than its slots, 255 by
// default (one slot stays free so that full and empty differ). Datagrams that find it full are
// dropped and counted; a stream's worker checks IsFull first and waits for room instead
// (ArmRoomSignal).
class CSlotRing {
public:
  explicit CSlotRing(uint32_t count = kSlotCount);
  // A ring that one /24 fills may give each sender a share: at most `share` of its messages
  // wait at once, counted by the last byte of the address; past it a datagram is dropped and
  // counted as when the ring is full. Its slots then number 256 * share + 1, so that no
  // sender's messages leave another without its share. 0: none (every sender may fill it).
  CSlotRing(uint32_t count, uint32_t share);

  // Worker side. False when the ring is full: the message is dropped and counted.
  bool Store(const uint8_t* data, size_t length, uint32_t peerAddress, uint16_t peerPort, Via via = Via::Datagram);
  bool IsFull() const;
  // Worker side: true when the ring is still full once the room signal is armed; the worker
  // then waits until RoomFd() is readable and calls ClearRoomSignal().
  bool ArmRoomSignal() {
    m_room.Arm();
    return IsFull();
  }
  int RoomFd() const { return m_room.Fd(); }
  void ClearRoomSignal() { m_room.Clear(); }
  // UI side: appends every message published so far, at most `max`, to `out` and returns
  // how many.
  size_t Take(std::vector<ReceivedMessage>& out, size_t max = SIZE_MAX);
  bool IsEmpty() const;
  size_t Count() const;
  bool ShouldPost() { return m_posted.ShouldPost(); }
  void OnMessageTaken() { m_posted.OnMessageTaken(); }
  // Byte offsets, as the ring's contract counts them (slot index * 128).
  int WriteIndex() const { return static_cast<int>(m_write.load(std::memory_order_acquire)) * kSlotBytes; }
  int ReadIndex() const { return static_cast<int>(m_read.load(std::memory_order_acquire)) * kSlotBytes; }
  uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
  // Empties the ring; only while no worker runs.
  void Reset();
  // How many slots it has; one stays free, so it holds one message fewer.
  uint32_t Slots() const { return m_slotCount; }
  uint32_t Share() const { return m_share; }
  // Datagrams dropped because their sender had its share waiting (counted in Dropped too).
  uint64_t DroppedForShare() const { return m_droppedForShare.load(std::memory_order_relaxed); }

private:
  struct Free {
    void operator()(ReceivedMessage* p) const { std::free(p); }
  };

  // Zeroed pages from the system: a large ring costs memory only as far as it has been filled.
  uint32_t m_slotCount;
  std::unique_ptr<ReceivedMessage[], Free> m_slots;
  std::atomic<uint32_t> m_write{0};  // next slot to fill, advanced only by the worker
  std::atomic<uint32_t> m_read{0};   // next slot to take, advanced only by the reader
  std::atomic<uint64_t> m_dropped{0};
  CRoomSignal m_room;
  CPostedFlag m_posted;
  // Per sender (the address's last byte): messages stored and not taken yet. Raised only by
  // the worker, lowered only by the reader.
  uint32_t m_share = 0;
  std::unique_ptr<std::atomic<uint32_t>[]> m_waiting;
  std::atomic<uint64_t> m_droppedForShare{0};
};

// Byte ring: received bytes in arrival order, wrapping at 32768. Holds at most 32767 bytes.
// It carries a stream, so its worker never reads more than Room() and waits for room when
// there is none (ArmRoomSignal): nothing is dropped. A Store that does not fit whole is
// still refused and counted (never split, never overwriting).
class CByteRing {
public:
  bool Store(const uint8_t* data, size_t length);
  // Bytes a Store can take now.
  size_t Room() const { return kReceiveRingBytes - 1 - Available(); }
  // As CSlotRing's: true when still full once armed.
  bool ArmRoomSignal() {
    m_room.Arm();
    return Room() == 0;
  }
  int RoomFd() const { return m_room.Fd(); }
  void ClearRoomSignal() { m_room.Clear(); }
  // Appends every byte published so far, at most `max`, to `out` and returns how many.
  size_t Take(std::string& out, size_t max = SIZE_MAX);
  bool IsEmpty() const;
  size_t Available() const;
  bool ShouldPost() { return m_posted.ShouldPost(); }
  void OnMessageTaken() { m_posted.OnMessageTaken(); }
  int WriteIndex() const { return static_cast<int>(m_write.load(std::memory_order_acquire)); }
  int ReadIndex() const { return static_cast<int>(m_read.load(std::memory_order_acquire)); }
  uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
  uint64_t DroppedBytes() const { return m_droppedBytes.load(std::memory_order_relaxed); }
  void Reset();

private:
  std::array<uint8_t, kReceiveRingBytes> m_bytes{};
  std::atomic<uint64_t> m_droppedBytes{0};
  std::atomic<uint32_t> m_write{0};
  std::atomic<uint32_t> m_read{0};
  std::atomic<uint64_t> m_dropped{0};
  CRoomSignal m_room;
  CPostedFlag m_posted;
};
