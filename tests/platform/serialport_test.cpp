/*
 * Drives SerialPort over a pseudo-terminal pair: the port opens the slave end and the test plays
 * the device on the master end. The tests cover refused opens, line settings, exclusive use, bytes
 * in both directions, a write nobody reads, and the watch thread. The watch callbacks run on
 * another thread, so the test follows them through atomics and looks at the collected text only
 * after StopWatch or Close.
 */
#include "common/ptypair.h"
#include "platform/serialport.h"

#include <QTemporaryDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <termios.h>
#include <thread>

namespace {

using qxms::SerialPort;

// The condition is tested before the clock, so one that already holds succeeds even with no time
// left, and one that came true during the last sleep still counts.
template <class Pred>
bool WaitFor(Pred pred, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(SerialPort, RefusesWhatIsNotAnOpenableTerminal) {
  QTemporaryDir dir;
  QFile plain(dir.path() + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());

  struct Case { QString path; int baud; const char* why; };
  const Case cases[] = {
      {dir.path() + "/missing", 115200, "missing node"},
      {dir.path() + "/plain", 115200, "not a terminal"},
      {QString(), 115200, "empty entry"},
      {pty.slavePath, 14400, "rate termios cannot set"},
  };
  for (const Case& c : cases) {
    // A new port for each case, so no failed open can affect the next one.
    SerialPort port;
    EXPECT_FALSE(port.Open(c.path, c.baud)) << c.why;
    EXPECT_FALSE(port.IsOpen()) << c.why;
  }
}

TEST(SerialPort, OpensRaw8N1ExclusivelyAndMovesBytesBothWays) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.slavePath, 57600));

  // A pty's line settings are shared by both ends, so the master shows what the open set.
  termios tio{};
  ASSERT_EQ(tcgetattr(pty.master, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
  // CSIZE is a field of several bits, so it is compared with CS8 as a whole.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // With software flow control on, the bytes 0x11 and 0x13 would be taken as start and stop
  // signals instead of data.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  // Canonical mode would hold input back until a line ends, and echo would send the device its own
  // replies.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

  SerialPort second;
  EXPECT_FALSE(second.Open(pty.slavePath, 57600)) << "the port is not shared";

  const std::string text = "(OpenUB)\r\x00\xff";
  ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())),
            static_cast<int>(text.size()));
  EXPECT_EQ(pty.Read(text.size()), text);

  uint8_t buf[64];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "nothing waiting";
  ASSERT_TRUE(pty.Write("reply\r"));
  // The bytes arrive through the kernel in their own time; a read before all six are there could
  // return fewer.
  ASSERT_TRUE(WaitFor([&] { return port.BytesWaiting() == 6; }));
  ASSERT_EQ(port.Read(buf, sizeof buf), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "reply\r");

  port.Close();
  // The object whose open failed above is used again, so a refused open must leave it able to try
  // once more.
  EXPECT_TRUE(second.Open(pty.slavePath, 115200)) << "free again after close";
}

TEST(SerialPort, WriteGivesUpAfterItsTimeOutWhenNobodyReads) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.slavePath, 115200));
  // Far more than a pty buffers: the write stops at the time-out with a partial count.
  const std::string big(1 << 18, 'x');
  const auto t0 = std::chrono::steady_clock::now();
  const int n = port.Write(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()));
  const auto took = std::chrono::steady_clock::now() - t0;
  // Some of the 262144 bytes fit the buffer, but not all. Ten seconds is a loose upper bound, not
  // the time-out itself.
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(big.size()));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(SerialPort, WatchReportsInputStopsOnRequestAndEndsOnHangup) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  pty.ReleaseSlave();
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.slavePath, 115200));

  std::atomic<int> readable{0};
  // -1 stands for no end reported; the callback stores the WatchEnd value over it.
  std::atomic<int> ended{-1};
  std::string got;
  // Mirrors the size of the text, so the test can wait for it without touching a string the watch
  // thread may be appending to.
  std::atomic<size_t> gotSize{0};
  auto onReadable = [&] {
    uint8_t buf[256];
    int n;
    // Reads until nothing is waiting, since input may be longer than the buffer or come in pieces.
    while ((n = port.Read(buf, sizeof buf)) > 0) {
      got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
      gotSize = got.size();
    }
    ++readable;
    return true;
  };
  auto onEnd = [&](SerialPort::WatchEnd e) { ended = static_cast<int>(e); };

  ASSERT_TRUE(port.StartWatch(onReadable, onEnd));
  ASSERT_TRUE(pty.Write("abc"));
  ASSERT_TRUE(WaitFor([&] { return gotSize.load() == 3; }));
  // A stop while the thread sits in poll() returns promptly and reports no end of its own.
  port.StopWatch();
  EXPECT_FALSE(port.IsWatching());
  EXPECT_EQ(ended.load(), -1);
  EXPECT_EQ(got, "abc");

  // The same open port must be able to start a new watch after a stop.
  ASSERT_TRUE(port.StartWatch(onReadable, onEnd));
  ASSERT_TRUE(pty.Write("de"));
  pty.CloseMaster();  // the device goes away
  ASSERT_TRUE(WaitFor([&] { return ended.load() >= 0; }));
  EXPECT_EQ(ended.load(), static_cast<int>(SerialPort::WatchEnd::Hangup));
  port.Close();  // joins the thread that already ended
  // Only the first three bytes are certain: the hangup may overtake "de" before it is read.
  EXPECT_EQ(got.substr(0, 3), "abc");
}

}  // namespace
