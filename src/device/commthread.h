// One open serial or USB port with its watch thread, and the receive ring between them.
//
// The watch thread only moves bytes: it reads the port in blocks, puts them into the ring and
// posts WM_SERIAL_DATA (6308) with the port number, at most one message waiting at a time, so
// that a long burst is drained while it still arrives. The UI thread drains the ring when the
// message arrives. A serial link is a stream: when the ring has no room the watch thread stops
// reading (the driver holds the rest) until the UI thread drains, so no byte is lost. The ring
// is the only state the two threads share besides a few flags, all atomics.
//
// Open ports are listed by port number, so that the handler of WM_SERIAL_DATA finds the port
// that posted it (TakeMessage) whichever device the window shows: a message handed elsewhere
// can neither leave the port's pending flag set nor its bytes undrained.
#pragma once

#include "platform/serialport.h"

#include <QString>
#include <atomic>
#include <cstdint>

class CSDevice;
namespace qxms {
class IMessagePoster;
}

// Single-producer, single-consumer byte ring. The watch thread advances head, the reader
// advances tail; a byte is stored before head moves past it and taken before tail does.
class CQueue {
public:
  static constexpr int kSize = 16384;

  CQueue() { Clear(); }
  // Zeroes the buffer and empties the ring; only while no producer runs.
  void Clear();
  int GetSize() const;
  int GetFree() const { return kSize - GetSize(); }
  // Refused (0) when 16383 bytes are held: head never catches up with tail.
  int PutByte(uint8_t byte);
  int GetByte(uint8_t& byte);
  // Stores the whole block when the free space is larger than it, else nothing.
  bool PutBlock(const uint8_t* data, int count);
  // Takes up to `max` bytes in order; returns the count taken.
  int GetBlock(uint8_t* out, int max);

  uint8_t m_Buffer[kSize];
  std::atomic<int> m_nHead{0};
  std::atomic<int> m_nTail{0};
};

class CCommThread {
public:
  // Blocks of up to this many bytes are read from the port per pass.
  static constexpr int kReadBlock = 1024;
  // Text the UI thread logs for the watch thread (it shows no message box itself).
  static constexpr const char* kWatchErrorText = "Error while creating ThreadWatchComm, ";

  // `poster` receives WM_SERIAL_DATA; null posts nothing (the ring still fills). `device` is
  // the device that drains this port (null: whichever the window picks).
  explicit CCommThread(qxms::IMessagePoster* poster = nullptr, CSDevice* device = nullptr);
  // Stops and joins the watch thread and closes the port.
  virtual ~CCommThread();
  CCommThread(const CCommThread&) = delete;
  CCommThread& operator=(const CCommThread&) = delete;

  // Opens the port and starts the watch thread. A port still open is closed first (its
  // thread joined). FALSE for a missing or busy port or settings it refuses. `portNumber`
  // goes with every WM_SERIAL_DATA; open ports should not share one.
  bool OpenPort(const QString& path, int baud, uint16_t portNumber);
  // Clears the connected flag, stops and joins the watch thread, purges and closes.
  // Nothing when not connected.
  void ClosePort();
  int WriteComm(const uint8_t* data, int count);
  // Reads up to `max` waiting bytes; 0 when none is waiting.
  int ReadComm(uint8_t* buffer, int max);

  bool IsConnected() const { return m_bConnected.load(std::memory_order_acquire) != 0; }
  // True once when the watch thread ended on a failed wait since the last call.
  bool TakeWatchError() { return m_bWatchError.exchange(false, std::memory_order_acq_rel); }
  // The UI thread calls this as it takes WM_SERIAL_DATA, before it drains the ring: bytes
  // stored after it bring a new message, bytes stored before it are drained now.
  void OnMessageTaken() { m_bMessagePending.exchange(false, std::memory_order_acq_rel); }
  // Takes up to `max` bytes from the ring (UI thread) and lets a watch thread that waits for
  // room read again.
  int TakeReceived(uint8_t* out, int max);
  // The handler of WM_SERIAL_DATA: marks the message taken at every open port with that
  // number and returns the device of the first (null when none, or it has no device).
  static CSDevice* TakeMessage(uintptr_t portNumber);

  qxms::SerialPort m_Port;
  QString m_strPortPath;
  std::atomic<int> m_bConnected{0};
  uint16_t m_wPortNumber = 0;
  CQueue m_QueueRead;

private:
  // One pass of the watch thread: read blocks until the port is empty or the ring has no
  // room, fill the ring, post. False when it stopped for room.
  bool ThreadWatchComm();
  // Posts WM_SERIAL_DATA unless one is still waiting to be taken.
  void PostData();
  void Register();
  void Unregister();

  qxms::IMessagePoster* m_pPoster;
  CSDevice* m_pDevice;
  std::atomic<bool> m_bWatchError{false};
  std::atomic<bool> m_bMessagePending{false};
  std::atomic<bool> m_bWaitingForRoom{false};
};
