/*
 * Exercises a byte ring on its own, then a serial link whose device side is the master end of a
 * pseudo-terminal. Bytes written to the master are read by the link's own thread, which stores
 * them in m_QueueRead and posts a message through the poster. The test body plays the UI thread:
 * it acknowledges the message with OnMessageTaken and empties the ring. Since bytes arrive
 * asynchronously, the tests wait on conditions with qWaitFor before they check results. The last
 * two tests add a writer thread that has to be stopped and joined before the pty goes out of
 * scope.
 */
#include "common/ptypair.h"
#include "device/commthread.h"
#include "platform/message.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records what the watch thread posts; thread-safe like the program's poster.
class RecordingPoster : public qxms::IMessagePoster {
public:
  void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    posted.push_back({message, wParam, lParam});
    // Counted after the message is stored, so a test that sees count above 0 also finds an entry
    // in Posted().
    count.fetch_add(1);
  }
  struct Msg { unsigned message; uintptr_t w; intptr_t l; };
  // Returns a copy made under the lock, so the caller can inspect it while the watch thread goes
  // on posting.
  std::vector<Msg> Posted() {
    std::lock_guard lock(m_mutex);
    return posted;
  }
  std::atomic<int> count{0};

private:
  std::mutex m_mutex;
  std::vector<Msg> posted;
};

// Takes the consumer's role and stops at the first empty read; with a port open, bytes arriving
// later stay for the next call.
std::string Drain(CQueue& q) {
  std::string out;
  uint8_t b;
  while (q.GetByte(b))
    out.push_back(static_cast<char>(b));
  return out;
}

TEST(CQueue, HoldsAtMost16383BytesAndWrapsAround) {
  CQueue q;
  uint8_t b = 7;
  EXPECT_EQ(q.GetByte(b), 0);
  EXPECT_EQ(q.GetSize(), 0);
  EXPECT_EQ(b, 7) << "an empty ring delivers nothing";

  for (int i = 0; i < 16383; ++i)
    ASSERT_EQ(q.PutByte(static_cast<uint8_t>(i)), 1) << i;
  EXPECT_EQ(q.PutByte(1), 0);
  EXPECT_EQ(q.GetSize(), 16383);
  for (int i = 0; i < 16383; ++i) {
    ASSERT_EQ(q.GetByte(b), 1);
    // Values repeat every 256 puts, so byte 300 comes back as 44.
    ASSERT_EQ(b, static_cast<uint8_t>(i));
  }

  // Head now stands at 16383: the next put lands there and head wraps to 0.
  EXPECT_EQ(q.m_nHead.load(), 16383);
  EXPECT_EQ(q.PutByte(0xAB), 1);
  EXPECT_EQ(q.m_nHead.load(), 0);
  EXPECT_EQ(q.PutByte(0xCD), 1);
  EXPECT_EQ(Drain(q), "\xAB\xCD");
}

TEST(CQueue, BlockIsStoredWholeOnlyWhenTheFreeSpaceIsLarger) {
  struct Case { int held; int block; bool stored; };
  // Free space here is kSize minus the bytes held. With 15360 held, a 1024-byte block would make
  // 16384, one over the limit, and is refused; with 15359 held it ends at exactly 16383.
  const Case cases[] = {
      {15361, 1024, false},  // free 1023
      {15360, 1024, false},  // free 1024: not larger
      {15359, 1024, true},   // free 1025
      {0, 1024, true},
  };
  for (const Case& c : cases) {
    CQueue q;
    for (int i = 0; i < c.held; ++i)
      q.PutByte('a');
    const std::vector<uint8_t> block(static_cast<size_t>(c.block), 'b');
    EXPECT_EQ(q.PutBlock(block.data(), c.block), c.stored) << c.held;
    // A refused block must leave the size unchanged, with no part of it stored.
    EXPECT_EQ(q.GetSize(), c.held + (c.stored ? c.block : 0)) << c.held;
  }

  CQueue q;
  // Filling and draining moves the ring's position to 16000, so of the 1000 bytes below 384 go
  // before the end of the buffer and 616 at its start.
  for (int i = 0; i < 16000; ++i)
    q.PutByte('x');
  Drain(q);
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  ASSERT_GT(static_cast<int>(text.size()) + 16000, CQueue::kSize);
  ASSERT_TRUE(q.PutBlock(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())));
  EXPECT_EQ(Drain(q), text) << "a block across the end of the buffer keeps its order";
}

TEST(CCommThread, BytesFromTheDeviceFillTheRingAndArePostedWithThePortNumber) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  RecordingPoster poster;
  CCommThread comm(&poster);
  ASSERT_TRUE(comm.OpenPort(pty.slavePath, 115200, 8));
  EXPECT_TRUE(comm.IsConnected());
  EXPECT_EQ(comm.m_strPortPath, pty.slavePath);

  ASSERT_TRUE(pty.Write("(WENDALUSK)\r"));
  // Both conditions are needed: storing the bytes and posting the message are separate steps on
  // the other thread. The 12 bytes are 11 characters and the carriage return.
  ASSERT_TRUE(QTest::qWaitFor([&] { return comm.m_QueueRead.GetSize() == 12 && poster.count > 0; }));
  const auto posted = poster.Posted();
  EXPECT_EQ(posted.front().message, qxms::WM_SERIAL_DATA);
  EXPECT_EQ(posted.front().w, 8u);
  EXPECT_EQ(posted.front().l, 0);
  EXPECT_EQ(Drain(comm.m_QueueRead), "(WENDALUSK)\r");

  const std::string cmd = "(OpenUB)";
  EXPECT_EQ(comm.WriteComm(reinterpret_cast<const uint8_t*>(cmd.data()), 8), 8);
  EXPECT_EQ(pty.Read(8), cmd);

  comm.ClosePort();
  EXPECT_FALSE(comm.IsConnected());
  EXPECT_EQ(comm.WriteComm(reinterpret_cast<const uint8_t*>(cmd.data()), 8), 0);
}

TEST(CCommThread, OneMessageWaitsAtATimeAndNoBytesAreLeftWithoutOne) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  RecordingPoster poster;
  CCommThread comm(&poster);
  ASSERT_TRUE(comm.OpenPort(pty.slavePath, 115200, 8));
  ASSERT_TRUE(pty.Write("a"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return comm.m_QueueRead.GetSize() == 1; }));
  ASSERT_TRUE(pty.Write("b"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return comm.m_QueueRead.GetSize() == 2; }));
  EXPECT_EQ(poster.count.load(), 1) << "the first message is still waiting";

  // Acknowledging comes before draining, so a byte that arrives in between posts a new message and
  // isn't left unnoticed in the ring.
  comm.OnMessageTaken();
  EXPECT_EQ(Drain(comm.m_QueueRead), "ab");
  ASSERT_TRUE(pty.Write("c"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return poster.count.load() == 2; }));
  EXPECT_EQ(Drain(comm.m_QueueRead), "c");
}

TEST(CCommThread, ClosingWhatWasNeverOpenedDoesNothingAndAMissingPortFails) {
  RecordingPoster poster;
  CCommThread comm(&poster);
  comm.ClosePort();
  EXPECT_FALSE(comm.IsConnected());
  EXPECT_FALSE(comm.OpenPort("/nonexistent/ttyACM0", 115200, 8));
  EXPECT_FALSE(comm.IsConnected());
  // The path is kept even when the open fails.
  EXPECT_EQ(comm.m_strPortPath, "/nonexistent/ttyACM0");
}

// A serial link is a stream: a full ring stops the reading, the tty holds the rest, and a
// burst many times the ring's size arrives whole and in order once the UI thread drains.
TEST(CCommThread, AFullRingHoldsTheReadingBackAndABurstArrivesWholeAndInOrder) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  RecordingPoster poster;
  CCommThread comm(&poster);
  ASSERT_TRUE(comm.OpenPort(pty.slavePath, 115200, 8));

  std::string burst(16 * CQueue::kSize, '\0');
  // i * 7 alone repeats every 256 bytes, so losing 4096 bytes would go unseen; i / 251 shifts the
  // pattern, giving 1 at index 256 where index 0 has 0.
  for (size_t i = 0; i < burst.size(); ++i)
    burst[i] = static_cast<char>(i * 7 + i / 251);  // no short period: a lost block shows
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    size_t done = 0;
    while (done < burst.size() && !stop) {
      // The 50 ms limit brings the loop back to check stop even when the tty accepts nothing.
      pollfd p{pty.master, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0)
        continue;
      // A write may take only part of the data or fail; done advances by what was accepted, and
      // the rest is tried again.
      const ssize_t n = ::write(pty.master, burst.data() + done, std::min<size_t>(4096, burst.size() - done));
      if (n > 0)
        done += static_cast<size_t>(n);
    }
  });

  // Nobody drains yet: the ring fills to the brim and no more.
  EXPECT_TRUE(QTest::qWaitFor([&] { return comm.m_QueueRead.GetSize() == CQueue::kSize - 1; }, 3000));
  EXPECT_EQ(poster.count.load(), 1) << "one message waits";

  std::string got;
  // Runs repeatedly under qWaitFor, adding to got until the whole burst is in.
  const auto drain = [&] {
    comm.OnMessageTaken();
    uint8_t buf[4096];
    while (const int n = comm.TakeReceived(buf, sizeof buf))
      got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    return got.size() >= burst.size();
  };
  EXPECT_TRUE(QTest::qWaitFor(drain, 4000)) << got.size() << " of " << burst.size();
  // Ends the writer if the wait above failed with bytes still unsent; otherwise join could block
  // forever.
  stop = true;
  writer.join();
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst) << "bytes lost or out of order";
}

TEST(CCommThread, CloseAndReopenWhileTheThreadReadsIsClean) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  RecordingPoster poster;
  auto comm = std::make_unique<CCommThread>(&poster);

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Not blocking: a ring nobody drains holds the reading back, and then the tty fills.
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    const std::string burst(512, 'w');
    while (!stop) {
      pollfd p{pty.master, POLLOUT, 0};
      if (::poll(&p, 1, 5) > 0)
        (void)::write(pty.master, burst.data(), burst.size());
    }
  });
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(comm->OpenPort(pty.slavePath, i % 2 ? 57600 : 115200, 8)) << i;
    (void)QTest::qWaitFor([&] { return comm->m_QueueRead.GetSize() > 0; }, 50);
    uint8_t buf[4096];
    while (comm->TakeReceived(buf, sizeof buf) > 0) {
    }
    // Round 1 leaves the port open for round 2 to replace, while round 3 closes it explicitly, so
    // both ways of ending a session are covered.
    if (i % 3 == 0)
      comm->ClosePort();  // else the next open closes it
  }
  // Deleted while open and reading: the destructor joins the thread.
  comm.reset();
  stop = true;
  writer.join();
  // The bytes' content isn't checked; passing means that no open failed and nothing hung or
  // crashed.
  SUCCEED();
}

}  // namespace
