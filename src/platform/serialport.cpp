/*
 * Drives a terminal device through termios and can run one thread that polls it. Open leaves the
 * descriptor non-blocking, so Read returns at once and Write does its own waiting in poll().
 * StartWatch needs an open port and makes an eventfd that both ResumeWatch and StopWatch write to;
 * the atomic stop flag tells the thread which of them woke it. Close ends the watch before it
 * closes the port, because the thread polls that same descriptor.
 */
#include "platform/serialport.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qxms {
namespace {

// Exact matches only: 9600 gives B9600, while 9601 gives false and leaves `speed` unset.
bool SpeedOf(int baud, speed_t& speed) {
  struct Rate { int baud; speed_t speed; };
  static constexpr Rate kRates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},
                                    {9600, B9600},   {19200, B19200}, {38400, B38400},
                                    {57600, B57600}, {115200, B115200}};
  for (const Rate& r : kRates) {
    if (r.baud == baud) {
      speed = r.speed;
      return true;
    }
  }
  return false;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const QString& path, int baud) {
  Close();
  speed_t speed;
  if (path.isEmpty() || !SpeedOf(baud, speed))
    return false;
  const QByteArray native = path.toLocal8Bit();
  // O_NONBLOCK also keeps the open from waiting for a carrier signal; O_NOCTTY keeps the device
  // from becoming the program's controlling terminal.
  const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  // Not shared: another open of the same port (ours or another program's) is refused.
  termios tio{};
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return false;
  }
  ioctl(fd, TIOCEXCL);
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return false;
  }
  tcflush(fd, TCIOFLUSH);
  // Set last: a failure above leaves the object closed, with no descriptor kept.
  m_fd = fd;
  m_baud = baud;
  return true;
}

void SerialPort::Close() {
  StopWatch();
  if (m_fd < 0)
    return;
  // Drops output not yet sent, so a caller that needs it on the line lets it drain before Close.
  tcflush(m_fd, TCIOFLUSH);
  ::close(m_fd);
  m_fd = -1;
  m_baud = 0;
}

int SerialPort::Write(const uint8_t* data, int count) {
  if (m_fd < 0 || !data || count <= 0)
    return 0;
  // The time-out runs while the driver takes nothing: a port that drains slowly still
  // gets every byte, one that stopped draining ends the write.
  int64_t deadline = NowMs() + kWriteStallMs;
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      // Progress restarts the full second: 100 bytes taken as 60 and then 40 get a new deadline
      // after each piece.
      deadline = NowMs() + kWriteStallMs;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN)
      break;
    // After a signal 300 ms into the wait, only the remaining 700 ms are waited.
    const int64_t left = deadline - NowMs();
    if (left <= 0)
      break;
    pollfd p{m_fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      break;
  }
  return done;
}

int SerialPort::Read(uint8_t* buffer, int max) {
  if (m_fd < 0 || !buffer || max <= 0)
    return 0;
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(max));
    if (n >= 0)
      return static_cast<int>(n);
    if (errno != EINTR)
      return 0;
  }
}

int SerialPort::BytesWaiting() const {
  int n = 0;
  if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0)
    return 0;
  return n;
}

void SerialPort::Flush() {
  if (m_fd >= 0)
    tcflush(m_fd, TCIOFLUSH);
}

bool SerialPort::StartWatch(std::function<bool()> onReadable, std::function<void(WatchEnd)> onEnd) {
  // A thread that ended by itself stays joinable, so after a hang-up StopWatch must run before a
  // new watch can start.
  if (m_fd < 0 || m_thread.joinable())
    return false;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0)
    return false;
  m_bStopping.store(false, std::memory_order_release);
  try {
    m_thread = std::thread(&SerialPort::WatchLoop, this, std::move(onReadable), std::move(onEnd));
  } catch (const std::system_error&) {
    ::close(m_wakeFd);
    m_wakeFd = -1;
    return false;
  }
  return true;
}

void SerialPort::ResumeWatch() {
  if (m_wakeFd < 0)
    return;
  const uint64_t one = 1;
  while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Neither this nor Close may be called from onReadable or onEnd: those run on the thread that is
// joined here.
void SerialPort::StopWatch() {
  if (m_thread.joinable()) {
    // The flag is set before the wake-up: in the other order the thread could use up the wake-up,
    // see no stop and wait again while join() blocks.
    m_bStopping.store(true, std::memory_order_release);
    ResumeWatch();
    m_thread.join();
  }
  if (m_wakeFd >= 0) {
    ::close(m_wakeFd);
    m_wakeFd = -1;
  }
}

bool SerialPort::WaitForWake() {
  for (;;) {
    pollfd p{m_wakeFd, POLLIN, 0};
    const int r = ::poll(&p, 1, -1);
    if (r < 0 && errno != EINTR)
      return false;
    if (r > 0) {
      uint64_t count = 0;
      while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
      }
      return !m_bStopping.load(std::memory_order_acquire);
    }
  }
}

// poll() reports input as long as it stays unread, so a reader that takes only part of it is
// called again on the next pass. A requested stop returns without calling onEnd.
void SerialPort::WatchLoop(std::function<bool()> onReadable, std::function<void(WatchEnd)> onEnd) {
  bool paused = false;  // the reader has no room: only a wake-up is waited for
  for (;;) {
    // A negative descriptor is skipped by poll(): while paused the driver keeps the bytes.
    pollfd p[2] = {{paused ? -1 : m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      if (onEnd)
        onEnd(WatchEnd::Error);
      return;
    }
    if (p[1].revents) {
      // One read sets the counter to zero, so several resumes sent before it count as a single
      // wake-up.
      uint64_t count = 0;
      while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
      }
      if (m_bStopping.load(std::memory_order_acquire))
        return;
      paused = false;  // room was made: look at the port again
      continue;
    }
    // While paused the port's slot is -1, so a hang-up is noticed only after a resume.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The device went away: take what is left, then stop watching rather than spin.
      while (onReadable && !onReadable()) {
        if (!WaitForWake())
          return;
      }
      if (onEnd)
        onEnd(WatchEnd::Hangup);
      return;
    }
    if ((p[0].revents & POLLIN) && onReadable)
      paused = !onReadable();
  }
}

}  // namespace qxms
