// A serial port on termios: exclusive open, raw 8N1, writes with a time-out, reads of what
// is waiting, and one watch thread that waits with poll() on the port and a wake-up
// descriptor. Stopping the watch wakes the thread and joins it; closing stops it first.
// The reader may pause input while it has no room: the driver then holds the bytes.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace qxms {

class SerialPort {
public:
  // What the watch thread reports besides readable data.
  enum class WatchEnd { Stopped, Hangup, Error };

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens an existing terminal device for reading and writing, not shared, raw 8N1 at
  // `baud` without flow control, and flushes both directions. False for a missing or busy
  // port, a node that is not a terminal, or an unsupported rate.
  bool Open(const QString& path, int baud);
  // Stops the watch thread (joined), flushes and closes. Nothing when not open.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int Baud() const { return m_baud; }

  // Writes all bytes unless the port stops taking them; returns the count written.
  int Write(const uint8_t* data, int count);
  // Reads up to `max` bytes that are already waiting; 0 when none or on failure.
  int Read(uint8_t* buffer, int max);
  // Bytes in the driver's input queue.
  int BytesWaiting() const;
  // Discards what is queued in both directions.
  void Flush();

  // Starts the watch thread: `onReadable` runs on it each time input is waiting (and once
  // more after a hang-up, to take the last bytes); `onEnd` runs on it when it ends by
  // itself (hang-up or a failed wait). `onReadable` returns false when it has no room for
  // more: the port is then not read again until ResumeWatch(). False when the thread or its
  // wake-up descriptor cannot be made.
  bool StartWatch(std::function<bool()> onReadable, std::function<void(WatchEnd)> onEnd);
  // Lets a paused watch read again; any thread, any time (a watch that is not paused just
  // asks its reader once more).
  void ResumeWatch();
  // Wakes the watch thread and joins it; returns at once when none runs.
  void StopWatch();
  bool IsWatching() const { return m_thread.joinable(); }

  // A write ends when the port has taken no byte for this long.
  static constexpr int kWriteStallMs = 1000;

private:
  void WatchLoop(std::function<bool()> onReadable, std::function<void(WatchEnd)> onEnd);
  // Waits on the wake-up descriptor only and empties it; false when asked to stop.
  bool WaitForWake();

  int m_fd = -1;
  int m_wakeFd = -1;
  std::atomic<bool> m_bStopping{false};
  int m_baud = 0;
  std::thread m_thread;
};

}  // namespace qxms
