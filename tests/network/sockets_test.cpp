#include "hostilehosts.h"
#include "netfixtures.h"

#include "network/receivering.h"
#include "network/socketserver.h"
#include "network/tcpclient.h"
#include "network/udpserver.h"
#include "platform/netpolicy.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

using qxms::net::Endpoint;

namespace {

std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  return s;
}

// Collects the reports of an egress violation provoked on purpose.
class PolicyRecorder {
public:
  PolicyRecorder() {
    m_old = qxms::SetEgressViolationHandler([this](const std::string& r) { reports.push_back(r); });
  }
  ~PolicyRecorder() { qxms::SetEgressViolationHandler(m_old); }
  std::vector<std::string> reports;

private:
  qxms::EgressViolationHandler m_old;
};

// The process's CPU time so far, in ms: a loop that spins shows here.
long CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// A reply packet from `from` of `payload` bytes of `fill`, checksums right: what a unit sends.
std::string ReplyBytes(uint32_t from, int fill, int payload) {
  const auto p = ReplyPacket(from, 0x20, std::vector<uint8_t>(static_cast<size_t>(payload), static_cast<uint8_t>(fill)));
  return std::string(p.begin(), p.end());
}

}  // namespace

TEST(SlotRing, KeepsLengthPeerAndDropsWhenFullWithoutOverwriting) {
  CSlotRing ring;
  const std::string big = Pattern(200);
  ASSERT_TRUE(ring.Store(reinterpret_cast<const uint8_t*>(big.data()), big.size(), 0x7F000002, 9001));
  EXPECT_EQ(ring.WriteIndex(), 128);
  for (int i = 1; i < kSlotCount - 1; ++i) {
    const uint8_t b[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    ASSERT_TRUE(ring.Store(b, 2, static_cast<uint32_t>(i), 0)) << i;
  }
  const uint8_t extra[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_FALSE(ring.Store(extra, 3, 0, 0));
  EXPECT_FALSE(ring.Store(extra, 3, 0, 0));
  EXPECT_EQ(ring.Dropped(), 2u);

  std::vector<ReceivedMessage> got;
  ASSERT_EQ(ring.Take(got), static_cast<size_t>(kSlotCount - 1));
  EXPECT_EQ(got[0].kept, 128);
  EXPECT_EQ(got[0].received, 200u);
  EXPECT_EQ(got[0].peerAddress, 0x7F000002u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].bytes.data()), 128), big.substr(0, 128));
  for (int i = 1; i < kSlotCount - 1; ++i) {
    ASSERT_EQ(got[i].kept, 2);
    ASSERT_EQ(got[i].bytes[0], static_cast<uint8_t>(i));
    ASSERT_EQ(got[i].bytes[2], 0) << "a short message leaves no stale bytes behind";
  }
  EXPECT_TRUE(ring.IsEmpty());

  // After wrapping the ring still delivers in order.
  for (int i = 0; i < 10; ++i) {
    const uint8_t b = static_cast<uint8_t>(100 + i);
    ASSERT_TRUE(ring.Store(&b, 1, 0, 0));
  }
  got.clear();
  ASSERT_EQ(ring.Take(got), 10u);
  EXPECT_EQ(got[9].bytes[0], 109);
}

TEST(ByteRing, WrapsWholeAndRefusesWhatDoesNotFit) {
  CByteRing ring;
  std::string out;
  const std::string a = Pattern(30000, 1);
  ASSERT_TRUE(ring.Store(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  ring.Take(out);
  EXPECT_EQ(out, a);
  const std::string b = Pattern(5000, 2);  // crosses the end of the ring
  ASSERT_TRUE(ring.Store(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  const std::string c = Pattern(kReceiveRingBytes - 5000, 3);  // one byte too many
  EXPECT_FALSE(ring.Store(reinterpret_cast<const uint8_t*>(c.data()), c.size()));
  EXPECT_EQ(ring.Dropped(), 1u);
  out.clear();
  ring.Take(out);
  EXPECT_EQ(out, b);
}

TEST(UdpServer, DatagramBecomesOneMessageWithItsFirst128BytesAndPeer) {
  RecordingPoster poster;
  CUdpServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoint({Loopback(0, 10, 1), 0});
  server.Start();
  ASSERT_TRUE(server.IsRunning());
  const Endpoint to{Loopback(0, 10, 1), server.BoundPort()};
  const std::string datagram = Pattern(200);
  ASSERT_TRUE(SendDatagramFrom(Loopback(0, 10, 2), to, datagram));
  ASSERT_TRUE(poster.WaitFor(qxms::WM_DISCOVERY_REPLY, 1));
  const auto msgs = poster.Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].wParam, 128u);
  EXPECT_EQ(server.Ring().WriteIndex(), 128);
  std::vector<ReceivedMessage> got;
  ASSERT_EQ(server.Ring().Take(got), 1u);
  EXPECT_EQ(got[0].received, 200u);
  EXPECT_EQ(got[0].peerAddress, Loopback(0, 10, 2));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].bytes.data()), 128), datagram.substr(0, 128));
}

TEST(UdpServer, BurstLargerThanTheRingDropsAndCountsButNeverCorrupts) {
  RecordingPoster poster;
  CUdpServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoint({Loopback(0, 10, 3), 0});
  server.Start();
  const Endpoint to{Loopback(0, 10, 3), server.BoundPort()};
  constexpr int kBurst = 300;
  qxms::net::Socket tx = qxms::net::OpenUdp({Loopback(0, 10, 4), 0}, false, false);
  // Sent in small batches, each handled before the next, so that the system's own socket
  // buffer never drops: every loss here is the ring's.
  for (int i = 0; i < kBurst; ++i) {
    std::string d = "seq" + std::to_string(i) + ":" + Pattern(40, i);
    ASSERT_TRUE(qxms::net::SendDatagram(tx, to, d.data(), d.size()));
    if (i % 20 == 19 || i == kBurst - 1) {
      WaitUntil([&] { return server.Ring().Count() + server.Ring().Dropped() >= static_cast<size_t>(i + 1); });
    }
  }
  EXPECT_EQ(server.Ring().Dropped(), static_cast<uint64_t>(kBurst - (kSlotCount - 1)));
  EXPECT_EQ(poster.Count(qxms::WM_DISCOVERY_REPLY), 1u) << "one message until the reader takes it";
  std::vector<ReceivedMessage> got;
  server.Ring().OnMessageTaken();
  server.Ring().Take(got);
  ASSERT_EQ(got.size(), static_cast<size_t>(kSlotCount - 1));
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string expected = "seq" + std::to_string(i) + ":" + Pattern(40, static_cast<int>(i));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(got[i].bytes.data()), got[i].kept), expected);
  }
  // Taken: the next datagram brings a new message.
  ASSERT_TRUE(qxms::net::SendDatagram(tx, to, "next", 4));
  EXPECT_TRUE(poster.WaitFor(qxms::WM_DISCOVERY_REPLY, 2));
}

// The two sides of the posting rule race freely: whatever the interleaving, a store is either
// announced by a message or found by the drain that follows the take, and at most one message
// waits at a time.
TEST(ReceiveRing, EveryStoreIsAnnouncedOrDrainedAndMessagesNeverPileUp) {
  CSlotRing ring;
  std::atomic<int> queued{0};
  std::atomic<int> maxQueued{0};
  std::atomic<bool> done{false};
  constexpr int kMessages = 20000;
  std::thread worker([&] {
    const uint8_t byte = 1;
    for (int i = 0; i < kMessages;) {
      if (!ring.Store(&byte, 1, 0, 0)) {
        std::this_thread::yield();
        continue;
      }
      ++i;
      if (ring.ShouldPost()) {
        const int now = ++queued;
        int seen = maxQueued.load();
        while (now > seen && !maxQueued.compare_exchange_weak(seen, now)) {
        }
      }
    }
    done = true;
  });
  size_t taken = 0;
  std::vector<ReceivedMessage> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (taken < kMessages && std::chrono::steady_clock::now() < deadline) {
    const bool finished = done.load();  // first: then the counts below are final
    if (queued.load() == 0) {
      ASSERT_FALSE(finished && !ring.IsEmpty()) << "a store was neither announced nor drained";
      std::this_thread::yield();
      continue;
    }
    --queued;
    ring.OnMessageTaken();
    out.clear();
    taken += ring.Take(out);
  }
  worker.join();
  EXPECT_EQ(taken, static_cast<size_t>(kMessages));
  EXPECT_EQ(maxQueued.load(), 1);
}

TEST(UdpServer, CloseJoinsTheWorkerSilentlyAndStartWorksAgain) {
  RecordingPoster poster;
  CUdpServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoint({Loopback(0, 10, 5), 0});
  const int before = OpenDescriptorCount();
  server.Start();
  ASSERT_TRUE(server.IsRunning());
  server.Close();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_TRUE(poster.Messages().empty()) << "a close by the owner posts no error";
  server.Start();
  ASSERT_TRUE(server.IsRunning());
  ASSERT_TRUE(SendDatagramFrom(Loopback(0, 10, 6), {Loopback(0, 10, 5), server.BoundPort()}, "x"));
  EXPECT_TRUE(poster.WaitFor(qxms::WM_DISCOVERY_REPLY, 1));
}

TEST(UdpServer, NothingWithoutAWindow) {
  CUdpServer server;
  server.SetListenEndpoint({Loopback(0, 10, 7), 0});
  server.Start();
  EXPECT_FALSE(server.IsRunning());
  const uint8_t b = 0;
  EXPECT_FALSE(server.SendTo("127.0.10.7", 4579, &b, 1));
}

TEST(SocketServer, SendTcpToAClosedPortFailsFastAndLeavesNoSocket) {
  RecordingPoster poster;
  CSocketServer server;
  server.SetWindow(&poster);
  const int before = OpenSocketCount();
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.SendTcp("127.0.11.9", 9, bytes, sizeof bytes));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(CSocketServer::kSendTimeoutMs + 500));
  EXPECT_EQ(OpenSocketCount(), before) << [] {
    std::string all;
    for (const std::string& target : OpenDescriptorTargets())
      all += target + ' ';
    return all;
  }();
}

TEST(SocketServer, TcpRepliesAreStoredAsWholePacketsWhateverTheReadsWere) {
  RecordingPoster poster;
  CSocketServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoints({Loopback(0, 11, 1), 0}, {Loopback(0, 11, 1), 0});
  server.Start();
  ASSERT_TRUE(server.IsRunning());
  ASSERT_TRUE(server.IsListening());
  const uint32_t from = Loopback(0, 11, 2);
  const std::string a = ReplyBytes(from, 'a', 10), b = ReplyBytes(from, 'b', 40), c = ReplyBytes(from, 'c', 90);
  {
    qxms::net::Socket s = qxms::net::TcpConnect({Loopback(0, 11, 1), server.BoundTcpPort()}, 1000, nullptr,
                                                {from, 0});
    ASSERT_TRUE(s.IsValid());
    const std::string ab = a + b;  // two packets coalesced in one write
    ASSERT_TRUE(qxms::net::SendAll(s, ab.data(), ab.size()));
    ASSERT_TRUE(WaitUntil([&] { return server.Ring().Count() == 2; }));
    ASSERT_TRUE(qxms::net::SendAll(s, c.data(), 7));  // one packet split over two writes
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.Ring().Count(), 2u) << "half a packet is not stored";
    ASSERT_TRUE(qxms::net::SendAll(s, c.data() + 7, c.size() - 7));
    ASSERT_TRUE(WaitUntil([&] { return server.Ring().Count() == 3; }));
  }
  EXPECT_EQ(poster.Count(qxms::WM_IPTV_REPLY), 1u) << "one message until the reader takes it";
  std::vector<ReceivedMessage> got;
  ASSERT_EQ(server.Ring().Take(got), 3u);
  const std::string expect[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].received, expect[i].size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[i].bytes.data()), got[i].kept), expect[i]);
    EXPECT_EQ(got[i].peerAddress, from);
  }
  EXPECT_EQ(poster.Count(qxms::WM_IPTV_SOCKET_ERROR), 0u);
}

namespace {

// A command socket object on its own loopback address with ephemeral ports.
struct ReplyServer {
  explicit ReplyServer(int host, int timeoutMs = CSocketServer::kReplyTimeoutMs) : address(Loopback(0, 11, host)) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({address, 0}, {address, 0});
    server.SetReplyTimeout(timeoutMs);
    server.Start();
  }
  qxms::net::Socket Connect(uint32_t from) const {
    // A burst of connects can meet a full backlog; the system then retries its SYN after 1 s.
    return qxms::net::TcpConnect({address, server.BoundTcpPort()}, 3000, nullptr, {from, 0});
  }
  uint32_t address;
  RecordingPoster poster;
  CSocketServer server;
};

struct HostileCase {
  hostile::Attack attack;
  hostile::ReplyForm form;  // how the units write their replies
};

class HostileHosts : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

// Hosts that mean to keep the units out, in each shape and from 1, 8, 16 or 64 addresses (two
// connections each, connecting again when closed): two units that the program asks every
// 250 ms for 1 s (through the command socket object's own senders) have every reply stored
// whole, and the one status line names hosts that sent what no unit sends, never a unit. The
// 2 s goal is the bench's (bench/hostilehosts.sh); here a reply may take 5 s, as on a busy
// machine. Each case takes about 2 s; the entry of all of them about 50 s.
TEST_P(HostileHosts, EveryReplyOfTheAskedUnitsIsStoredWhole) {
  using namespace std::chrono_literals;
  const HostileCase hc = GetParam();
  hostile::ReplySite site(Loopback(0, 11, 40));
  ASSERT_TRUE(site.server.IsListening());
  hostile::Attackers attackers(site.Listener(), hc.attack);
  ASSERT_TRUE(WaitUntil([&] { return attackers.connects >= static_cast<uint64_t>(2 * hc.attack.hosts); }, 5000));
  std::this_thread::sleep_for(400ms);  // the attack takes its hold
  site.StartUnits(2, 250ms, hc.form);
  std::this_thread::sleep_for(1000ms);
  site.StopUnits();
  EXPECT_TRUE(site.WaitAllStored(5000ms));
  const auto f = site.Take(5000ms);
  EXPECT_GE(f.sent, 4);
  EXPECT_EQ(f.stored, f.sent) << "replies lost, " << f.unconnected << " of them by a failed connect";
  EXPECT_EQ(f.onTime, f.stored) << "replies later than 5 s";
  EXPECT_EQ(f.cut, 0) << "a reply was cut";
  const std::vector<QString> lines = site.StatusLines();
  EXPECT_LE(lines.size(), 1u) << "one line per interval";
  // Junk and trickles are what no unit sends; slow heads, whole replies and connects that
  // close again are not, and are named by no line.
  const hostile::Shape shape = hc.attack.shape;
  const bool misdeeds = shape == hostile::Shape::Junk || shape == hostile::Shape::Trickle ||
                        (shape == hostile::Shape::Mix && hc.attack.hosts >= 2);
  EXPECT_EQ(lines.size(), misdeeds ? 1u : 0u);
  for (const QString& line : lines) {
    EXPECT_TRUE(line.contains(QStringLiteral(" 127.12.0."))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("127.13."))) << "a unit was named: " << line.toStdString();
  }
}

namespace {

std::vector<HostileCase> HostileCases() {
  using hostile::Shape;
  using std::chrono::milliseconds;
  std::vector<HostileCase> cases;
  for (int hosts : {1, 8, 16, 64}) {
    cases.push_back({{Shape::SlowHead, 0, hosts}, {}});
    cases.push_back({{Shape::Trickle, 100, hosts}, {}});
    cases.push_back({{Shape::Junk, hosts == 1 ? 500 : hosts == 8 ? 200 : 50, hosts}, {}});
    cases.push_back({{Shape::OpenClose, 0, hosts}, {}});
    cases.push_back({{Shape::Mix, 0, hosts}, {}});
  }
  cases.push_back({{Shape::Repeat, 100, 16}, {}});
  cases.push_back({{Shape::SlowHead, 0, 16}, {milliseconds(1000), 1}});  // two segments 1 s apart
  cases.push_back({{Shape::SlowHead, 0, 16}, {milliseconds(100), 8}});   // eight pieces
  return cases;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SocketServer, HostileHosts, ::testing::ValuesIn(HostileCases()), [](const auto& info) {
  const hostile::ReplyForm& form = info.param.form;
  std::string name = hostile::AttackName(info.param.attack);
  if (form.pieces > 1)
    name += "ReplyIn" + std::to_string(form.pieces) + "Pieces";
  else if (form.gap.count() > 0)
    name += "ReplyIn2SegmentsApart" + std::to_string(form.gap.count()) + "ms";
  return name;
});

// Places come from the descriptor limit, not a small table: many idle connections from many
// addresses are all held at once, none closed, and the listener rests meanwhile.
TEST(SocketServer, PlacesFollowTheDescriptorLimitAndManyIdleConnectionsRest) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit lower = old;
  lower.rlim_cur = std::min<rlim_t>(old.rlim_cur, 2000);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
  const int places = CSocketServer::PlacesFromDescriptorLimit();
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(places, std::max(CSocketServer::kFewestPlaces,
                             static_cast<int>(lower.rlim_cur) - CSocketServer::kDescriptorReserve));

  ReplyServer r(29);
  ASSERT_TRUE(r.server.IsListening());
  EXPECT_EQ(r.server.ReplyPlaces(), CSocketServer::PlacesFromDescriptorLimit());
  std::vector<qxms::net::Socket> held;
  for (int i = 0; i < 200; ++i) {
    // A connect that meets the full backlog (the server's thread not yet running) is sent again after 1 s.
    held.push_back(qxms::net::TcpConnect({r.address, r.server.BoundTcpPort()}, 3000, nullptr,
                                         {Loopback(0, 15, 1 + i / 2), 0}));
    ASSERT_TRUE(held.back().IsValid()) << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = CpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(CpuMs() - before, 60) << "the accept loop spun";
  EXPECT_EQ(r.server.ConnectionsShed(), 0u) << "no connection is closed while places are free";
  qxms::net::Waker never;
  for (const qxms::net::Socket& s : held)
    EXPECT_EQ(qxms::net::WaitReadable(s, never, 0), qxms::net::WaitResult::TimedOut) << "a held connection was closed";
}

// Places run short: a unit the program asked gets one at once (a connection from an address
// nobody asked gives way), and never gives its own to a host nobody asked; a unit that closed
// without a reply before is neither held back nor named.
TEST(SocketServer, AskedUnitsComeFirstWhenPlacesRunShort) {
  constexpr int kPlaces = 8;
  RecordingPoster poster;
  CSocketServer server;
  std::vector<QString> lines;
  std::mutex linesLock;
  server.SetWindow(&poster);
  server.SetStatusLinePoster([&](const QString& line) {
    std::lock_guard lock(linesLock);
    lines.push_back(line);
  });
  const uint32_t address = Loopback(0, 11, 30);
  server.SetListenEndpoints({address, 0}, {address, 0});
  server.SetReplyPlaces(kPlaces);
  server.Start();
  ASSERT_TRUE(server.IsListening());
  const Endpoint listener{address, server.BoundTcpPort()};
  auto connect = [&](uint32_t from) { return qxms::net::TcpConnect(listener, 3000, nullptr, {from, 0}); };
  qxms::net::Waker never;
  auto closedByListener = [&](const qxms::net::Socket& s) {
    char b;
    return qxms::net::WaitReadable(s, never, 2000) == qxms::net::WaitResult::Readable &&
           qxms::net::Receive(s, &b, 1) <= 0;
  };
  // The units first close without a reply a few times, nobody asking them.
  const uint32_t units[] = {Loopback(0, 16, 1), Loopback(0, 16, 2)};
  for (int k = 0; k < 3; ++k)
    for (uint32_t u : units)
      ASSERT_TRUE(connect(u).IsValid());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Hosts nobody asked take every place (two each), then one more comes and finds none.
  std::vector<qxms::net::Socket> hosts;
  for (int i = 0; i < kPlaces; ++i) {
    hosts.push_back(connect(Loopback(0, 17, 1 + i / 2)));
    ASSERT_TRUE(hosts.back().IsValid());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.ConnectionsShed(), 0u);
  qxms::net::Socket late = connect(Loopback(0, 17, 9));
  ASSERT_TRUE(late.IsValid());
  EXPECT_TRUE(closedByListener(late)) << "a host nobody asked took a place from another";
  // The program asks the units (a request that reaches nobody awaits no reply).
  const uint8_t request[4] = {1, 2, 3, 4};
  std::vector<int> sends;
  std::vector<qxms::net::Socket> unitPorts;
  for (uint32_t u : units) {
    unitPorts.push_back(qxms::net::TcpListen({u, 0}, 8));
    sends.push_back(server.BeginSendTcp(QString::fromStdString(qxms::net::FormatIPv4(u)),
                                        qxms::net::LocalEndpoint(unitPorts.back()).port, request, sizeof request, false));
    EXPECT_TRUE(server.IsAsked(u));
  }
  EXPECT_FALSE(server.IsAsked(Loopback(0, 17, 1)));
  // Each unit's reply, in two segments 300 ms apart, gets a place and is stored.
  std::vector<qxms::net::Socket> replies;
  for (uint32_t u : units) {
    replies.push_back(connect(u));
    ASSERT_TRUE(replies.back().IsValid());
    ASSERT_TRUE(qxms::net::SendAll(replies.back(), ReplyBytes(u, 'r', 10).data(), 10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (size_t i = 0; i < replies.size(); ++i) {
    const std::string reply = ReplyBytes(units[i], 'r', 10);
    ASSERT_TRUE(qxms::net::SendAll(replies[i], reply.data() + 10, reply.size() - 10));
  }
  ASSERT_TRUE(WaitUntil([&] { return server.Ring().Count() == 2; }));
  // Two of the hosts' connections gave way; more hosts nobody asked take nothing from the units.
  int closed = 0;
  for (const qxms::net::Socket& s : hosts) {
    char b;
    closed += qxms::net::WaitReadable(s, never, 0) == qxms::net::WaitResult::Readable && qxms::net::Receive(s, &b, 1) <= 0;
  }
  EXPECT_EQ(closed, 2);
  for (int i = 0; i < 4; ++i) {
    qxms::net::Socket more = connect(Loopback(0, 18, 1 + i));
    ASSERT_TRUE(more.IsValid());
    EXPECT_TRUE(closedByListener(more));
  }
  for (const qxms::net::Socket& s : replies)
    EXPECT_EQ(qxms::net::WaitReadable(s, never, 0), qxms::net::WaitResult::TimedOut) << "a unit gave its place away";
  std::vector<ReceivedMessage> got;
  ASSERT_EQ(server.Ring().Take(got), 2u);
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].received, ReplyBytes(units[0], 'r', 10).size());
  for (int s : sends) {
    CRequestSender::Outcome outcome;
    ASSERT_TRUE(WaitUntil([&] { return server.TakeSendTcp(s, outcome); }));
  }
  server.Close();
  std::lock_guard lock(linesLock);
  for (const QString& line : lines)
    EXPECT_FALSE(line.contains(QStringLiteral("127.0.16."))) << "a unit was named: " << line.toStdString();
}

// Bytes no unit sends are dropped at the listener: a storm of junk from 16 addresses posts
// nothing to the window, and one status line names the hosts.
// An address change may be answered from the new address: a reply is awaited there too while
// the request's attempts run and after them, as at the address asked; an address nobody was
// asked of stays unasked.
TEST(SocketServer, AnAddressChangesReplyIsAwaitedAtTheNewAddressToo) {
  RecordingPoster poster;
  CSocketServer server;
  server.SetWindow(&poster);
  const uint32_t address = Loopback(0, 18, 30);
  server.SetListenEndpoints({address, 0}, {address, 0});
  server.Start();
  const uint32_t unit = Loopback(0, 18, 1), moved = Loopback(0, 18, 2);
  qxms::net::Socket port = qxms::net::TcpListen({unit, 0}, 8);
  const uint8_t request[4] = {1, 2, 3, 4};
  const int send = server.BeginSendTcp(QString::fromStdString(qxms::net::FormatIPv4(unit)),
                                       qxms::net::LocalEndpoint(port).port, request, sizeof request, false, moved);
  EXPECT_TRUE(server.IsAsked(unit));
  EXPECT_TRUE(server.IsAsked(moved));
  CRequestSender::Outcome outcome;
  ASSERT_TRUE(WaitUntil([&] { return server.TakeSendTcp(send, outcome); }));
  EXPECT_TRUE(outcome.first);
  EXPECT_TRUE(server.IsAsked(moved)) << "its reply is awaited after the send too";
  EXPECT_FALSE(server.IsAsked(Loopback(0, 18, 3)));
}

TEST(SocketServer, JunkIsDroppedAtTheListenerWithoutAMessageToTheWindow) {
  using namespace std::chrono_literals;
  hostile::ReplySite site(Loopback(0, 11, 41));
  ASSERT_TRUE(site.server.IsListening());
  {
    hostile::Attackers attackers(site.Listener(), {hostile::Shape::Junk, 20, 16});
    ASSERT_TRUE(WaitUntil([&] { return site.server.ConnectionsIgnored() >= 32; }, 5000));
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(site.Posted(), 0u) << "junk reached the window";
  EXPECT_EQ(site.server.Ring().Count(), 0u);
  const std::vector<QString> lines = site.StatusLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Reply connections that sent what no unit sends (dropped): 127.12.0.")))
      << lines[0].toStdString();
}

// Without pressure the reply time-out alone decides: a connection that trickles is closed
// when it runs out, whatever it sends; one that delivers a whole packet now and then stays.
TEST(SocketServer, TheReplyTimeOutCountsFromTheLastWholePacket) {
  ReplyServer r(27, 300);
  ASSERT_TRUE(r.server.IsListening());
  struct Peer {
    int host;
    bool whole;  // sends a whole packet each time, else one byte of one
    qxms::net::Socket socket;
    std::chrono::steady_clock::duration open{};
  } peers[] = {{1, false, {}, {}}, {2, true, {}, {}}};
  const auto start = std::chrono::steady_clock::now();
  for (Peer& p : peers)
    p.socket = qxms::net::TcpConnect({r.address, r.server.BoundTcpPort()}, 1000, nullptr, {Loopback(0, 13, p.host), 0});
  qxms::net::Waker never;
  for (int step = 0; step < 16; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (Peer& p : peers) {
      if (p.open != std::chrono::steady_clock::duration{})
        continue;
      const std::string packet = ReplyBytes(Loopback(0, 13, p.host), 'p', 10);
      char b;
      const bool closed = qxms::net::WaitReadable(p.socket, never, 0) == qxms::net::WaitResult::Readable &&
                          qxms::net::Receive(p.socket, &b, 1) <= 0;
      if (closed || !qxms::net::SendAll(p.socket, p.whole ? packet.data() : &packet[step % packet.size()],
                                        p.whole ? packet.size() : 1))
        p.open = std::chrono::steady_clock::now() - start;
    }
    std::vector<ReceivedMessage> got;
    r.server.Ring().Take(got);
  }
  using std::chrono::milliseconds;
  EXPECT_GE(peers[0].open, milliseconds(300)) << "the trickle ended before its time-out";
  EXPECT_LE(peers[0].open, milliseconds(700)) << "the trickle kept its connection";
  EXPECT_EQ(peers[1].open, std::chrono::steady_clock::duration{}) << "whole packets keep the connection";
}

// Replies that wait for room in a full ring reach it in the order they arrived.
TEST(SocketServer, RepliesWaitingForRoomAreStoredInArrivalOrder) {
  ReplyServer r(28);
  ASSERT_TRUE(r.server.IsListening());
  const qxms::net::Endpoint udp{r.address, r.server.BoundUdpPort()};
  // Filled in batches that the worker stores before the next, so the system's buffer never drops.
  const uint32_t room = r.server.Ring().Slots() - 1;
  for (uint32_t i = 0; i < room; ++i) {
    ASSERT_TRUE(SendDatagramFrom(Loopback(0, 14, 1), udp, ReplyBytes(Loopback(0, 14, 1), 'u', 4)));
    if (i % 256 == 255)
      WaitUntil([&] { return r.server.Ring().Count() >= i + 1; });
  }
  ASSERT_TRUE(WaitUntil([&] { return r.server.Ring().IsFull(); }));
  std::vector<qxms::net::Socket> units;
  for (int i = 0; i < 5; ++i) {
    units.push_back(qxms::net::TcpConnect({r.address, r.server.BoundTcpPort()}, 1000, nullptr,
                                          {Loopback(0, 14, 10 + i), 0}));
    const std::string reply = ReplyBytes(Loopback(0, 14, 10 + i), '0' + i, 8);
    ASSERT_TRUE(qxms::net::SendAll(units.back(), reply.data(), reply.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // read before the next arrives
  }
  std::vector<ReceivedMessage> got;
  ASSERT_TRUE(WaitUntil([&] {
    r.server.Ring().Take(got);
    return std::count_if(got.begin(), got.end(), [](const ReceivedMessage& m) { return m.bytes[20] != 'u'; }) == 5;
  }));
  std::string order;
  for (const ReceivedMessage& m : got)
    if (m.bytes[20] != 'u')
      order += static_cast<char>(m.bytes[20]);
  EXPECT_EQ(order, "01234");
}

TEST(SocketServer, AnAcceptWithoutDescriptorsRestsInsteadOfSpinning) {
  ReplyServer r(21);
  ASSERT_TRUE(r.server.IsListening());
  {
    // A reply first: both workers are running before the descriptors go (a thread that
    // starts late on a busy machine would start without any).
    const std::string first = ReplyBytes(Loopback(0, 0, 1), 'x', 3);
    ASSERT_TRUE(SendDatagramFrom(Loopback(0, 0, 1), {r.address, r.server.BoundUdpPort()}, first));
    qxms::net::Socket s = r.Connect(Loopback(0, 0, 1));
    ASSERT_TRUE(qxms::net::SendAll(s, first.data(), first.size()));
    ASSERT_TRUE(WaitUntil([&] { return r.server.Ring().Count() == 2; }));
    std::vector<ReceivedMessage> got;
    r.server.Ring().OnMessageTaken();
    r.server.Ring().Take(got);
    r.poster.Clear();
  }
  // The client's descriptor is made first; it connects only once none is left to accept with.
  qxms::net::Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client.IsValid());
  const std::string reply = ReplyBytes(Loopback(0, 0, 1), 'y', 3);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // Take every descriptor there is: lower the limit, then fill the gaps below it.
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount() + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;)
    fillers.push_back(fd);
  const auto cpuBefore = CpuMs();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(r.address);
  to.sin_port = htons(r.server.BoundTcpPort());
  const bool connected = ::connect(client.Fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  const bool sent = qxms::net::SendAll(client, reply.data(), reply.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t failures = r.server.AcceptFailures();
  const auto cpuSpent = CpuMs() - cpuBefore;
  for (int fd : fillers)
    ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(connected && sent);
  EXPECT_GE(failures, 1u);
  EXPECT_LE(failures, 10u) << "a failed accept must not be retried at once";
  EXPECT_LT(cpuSpent, 150) << "the accept loop spun";
  EXPECT_TRUE(r.poster.WaitFor(qxms::WM_IPTV_REPLY, 1, 3000)) << "accepted once descriptors are back";
}

TEST(SocketServer, ReplyStreamsWaitForRoomInsteadOfDropping) {
  ReplyServer r(22);
  ASSERT_TRUE(r.server.IsListening());
  constexpr int kReplies = 3 * kSlotCount;
  std::string all;
  for (int i = 0; i < kReplies; ++i)
    all += ReplyBytes(Loopback(0, 14, 30), i & 0xFF, 20);
  qxms::net::Socket s = r.Connect(Loopback(0, 14, 30));
  std::thread sender([&] { qxms::net::SendAll(s, all.data(), all.size()); });
  std::vector<ReceivedMessage> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (got.size() < static_cast<size_t>(kReplies) && std::chrono::steady_clock::now() < deadline) {
    // Drain only a full ring (or the last replies), as a busy window would.
    if (!r.server.Ring().IsFull() && got.size() + r.server.Ring().Count() < static_cast<size_t>(kReplies)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    r.server.Ring().Take(got);
  }
  sender.join();
  EXPECT_EQ(r.server.Ring().Dropped(), 0u);
  ASSERT_EQ(got.size(), static_cast<size_t>(kReplies));
  for (int i = 0; i < kReplies; ++i)
    ASSERT_EQ(got[static_cast<size_t>(i)].bytes[20], static_cast<uint8_t>(i & 0xFF)) << "reply " << i;
}

TEST(SocketServer, StartWhileTheCommandPortIsTakenOpensNeither) {
  qxms::net::Socket taken = qxms::net::TcpListen({Loopback(0, 11, 3), 0}, 1);
  ASSERT_TRUE(taken.IsValid());
  RecordingPoster poster;
  CSocketServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoints({Loopback(0, 11, 3), qxms::net::LocalEndpoint(taken).port}, {Loopback(0, 11, 3), 0});
  server.Start();
  EXPECT_FALSE(server.IsListening());
  EXPECT_FALSE(server.IsRunning());
}

// A second copy of the program on the same ports: each object names the port it could not
// bind and the reason, so that the scan can say so.
TEST(SocketServer, APortHeldByAnotherProgramIsNamed) {
  RecordingPoster poster;
  CSocketServer first, second;
  CUdpServer firstDiscovery, secondDiscovery;
  for (CSocketServer* s : {&first, &second}) {
    s->SetWindow(&poster);
    s->SetListenEndpoints({Loopback(0, 11, 4), 0}, {Loopback(0, 11, 4), 0});
  }
  first.Start();
  ASSERT_TRUE(first.IsRunning());
  EXPECT_EQ(first.LastBindFailure().port, 0);
  // The second takes the first's ports; the TCP one fails first, and then nothing is opened.
  second.SetListenEndpoints({Loopback(0, 11, 4), first.BoundTcpPort()}, {Loopback(0, 11, 4), first.BoundUdpPort()});
  second.Start();
  EXPECT_FALSE(second.IsListening());
  EXPECT_EQ(second.LastBindFailure().port, first.BoundTcpPort());
  EXPECT_EQ(second.LastBindFailure().error, EADDRINUSE);

  for (CUdpServer* s : {&firstDiscovery, &secondDiscovery})
    s->SetWindow(&poster);
  firstDiscovery.SetListenEndpoint({Loopback(0, 11, 4), 0});
  firstDiscovery.Start();
  ASSERT_TRUE(firstDiscovery.IsRunning());
  secondDiscovery.SetListenEndpoint({Loopback(0, 11, 4), firstDiscovery.BoundPort()});
  secondDiscovery.Start();
  EXPECT_FALSE(secondDiscovery.IsRunning());
  EXPECT_EQ(secondDiscovery.LastBindFailure().port, firstDiscovery.BoundPort());
  EXPECT_EQ(secondDiscovery.LastBindFailure().error, EADDRINUSE);
}

TEST(SocketServer, LocalAddressesAreListedAndAppended) {
  std::vector<std::unique_ptr<CNetworkData>> list;
  list.push_back(std::make_unique<CNetworkData>());
  ASSERT_TRUE(CSocketServer::GetLocalAddresses(list));
  ASSERT_GE(list.size(), 2u);
  bool loopback = false;
  for (size_t i = 1; i < list.size(); ++i)
    loopback |= list[i]->m_strAddress == "127.0.0.1";
  EXPECT_TRUE(loopback);
}

TEST(EgressPolicy, TheTestPolicyRefusesEveryAddressOutsideLoopback) {
  ASSERT_TRUE(qxms::IsTestNetworkPolicy()) << "run the tests with QXMS_TEST_NET=1";
  PolicyRecorder recorder;
  RecordingPoster poster;
  CSocketServer server;
  server.SetWindow(&poster);
  const uint8_t b[2] = {0, 0};
  EXPECT_FALSE(server.SendTo("192.0.2.7", 9002, b, 2));
  EXPECT_FALSE(server.SendTcp("198.51.100.1", 9001, b, 2));
  CTcpClient client;
  client.SetWindow(&poster);
  client.SetAddress("203.0.113.5");
  EXPECT_FALSE(client.Connect());
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_NE(recorder.reports[0].find("192.0.2.7:9002"), std::string::npos);
  EXPECT_NE(recorder.reports[2].find("203.0.113.5:23"), std::string::npos);

  // A network the test made itself is allowed; loopback always is.
  qxms::AllowTestNetwork(0xC0000200u, 24);
  EXPECT_TRUE(qxms::CheckEgress(0xC0000207u, 9, "probe"));
  qxms::ClearTestNetworks();
  EXPECT_TRUE(qxms::CheckEgress(Loopback(1, 2, 3), 9, "probe"));
  EXPECT_EQ(recorder.reports.size(), 3u);
}

TEST(EgressPolicy, BroadcastsGoToTheDirectedBroadcastOfLoopback) {
  PolicyRecorder recorder;
  // Under the test namespace only loopback exists: the broadcast is 127.255.255.255.
  uint32_t target = 0;
  ASSERT_TRUE(ResolveSendTarget("", Loopback(0, 0, 1), target));
  EXPECT_EQ(target, 0x7FFFFFFFu);
  ASSERT_TRUE(ResolveSendTarget("0.0.0.0", 0, target));
  EXPECT_EQ(target, 0x7FFFFFFFu) << "never 255.255.255.255";
  EXPECT_FALSE(ResolveSendTarget("unit.example", 0, target)) << "names are never looked up";
  qxms::net::Socket rx = qxms::net::OpenUdp({0x7FFFFFFFu, 0}, false, true);
  ASSERT_TRUE(rx.IsValid());
  RecordingPoster poster;
  CUdpServer server;
  server.SetWindow(&poster);
  server.SetBroadcastSource(Loopback(0, 0, 1));
  const uint8_t query[] = "name=QX-NV540";
  ASSERT_TRUE(server.SendTo("", qxms::net::LocalEndpoint(rx).port, query, sizeof query - 1));
  char buffer[64];
  qxms::net::Waker waker;
  ASSERT_EQ(qxms::net::WaitReadable(rx, waker, 2000), qxms::net::WaitResult::Readable);
  EXPECT_EQ(qxms::net::Receive(rx, buffer, sizeof buffer), 13);
  EXPECT_TRUE(recorder.reports.empty());
}

TEST(TcpClient, ControllerTextArrivesWholeWithOneMessagePerDrain) {
  qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 12, 1), 0}, 1);
  RecordingPoster poster;
  CTcpClient client;
  client.SetWindow(&poster);
  client.SetAddress("127.0.12.1");
  client.SetPort(qxms::net::LocalEndpoint(listener).port);
  ASSERT_TRUE(client.Connect());
  EXPECT_EQ(client.HostText(), "0x7f.0x00.0x0c.0x01");
  qxms::net::Socket peer = qxms::net::Accept(listener);
  const std::string text = Pattern(3000);
  ASSERT_TRUE(qxms::net::SendAll(peer, text.data(), text.size()));
  ASSERT_TRUE(WaitUntil([&] { return client.Ring().Available() == text.size(); }, 5000));
  std::string got;
  client.Ring().OnMessageTaken();
  client.Ring().Take(got);
  EXPECT_EQ(got, text);
  auto msgs = poster.Messages();
  ASSERT_EQ(msgs.size(), 1u) << "one message until the reader takes it";
  EXPECT_EQ(msgs[0].message, qxms::WM_CONTROLLER_TCP_DATA);
  EXPECT_LE(msgs[0].wParam, 1024u) << "the bytes of the read that posted it";
  ASSERT_TRUE(qxms::net::SendAll(peer, "more", 4));
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_DATA, 2));
  msgs = poster.Messages();
  EXPECT_EQ(msgs[1].wParam, 4u);
}

// A stream ring never drops: while it is full the worker stops reading, TCP holds the rest,
// and each drain lets the worker go on.
TEST(TcpClient, ABurstLargerThanTheRingArrivesWholeAndInOrder) {
  qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 12, 5), 0}, 1);
  RecordingPoster poster;
  CTcpClient client;
  client.SetWindow(&poster);
  client.SetAddress("127.0.12.5");
  client.SetPort(qxms::net::LocalEndpoint(listener).port);
  ASSERT_TRUE(client.Connect());
  qxms::net::Socket peer = qxms::net::Accept(listener);
  const std::string burst = Pattern(8 * kReceiveRingBytes, 5);
  std::thread sender([&] { qxms::net::SendAll(peer, burst.data(), burst.size()); });
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (got.size() < burst.size() && std::chrono::steady_clock::now() < deadline) {
    // The slow reader: it drains only once the ring is (nearly) full or the burst is in.
    const size_t held = client.Ring().Available();
    if (held + 1024 < kReceiveRingBytes - 1 && got.size() + held < burst.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    client.Ring().Take(got);
  }
  peer.Shutdown();
  sender.join();
  EXPECT_EQ(client.Ring().Dropped(), 0u);
  ASSERT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst) << "out of order";
}

TEST(TcpClient, PeerCloseIsReportedOnceAndDisconnectLeavesNoSocket) {
  const int before = OpenDescriptorCount();
  {
    qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 12, 2), 0}, 1);
    RecordingPoster poster;
    CTcpClient client;
    client.SetWindow(&poster);
    client.SetAddress("127.0.12.2");
    client.SetPort(qxms::net::LocalEndpoint(listener).port);
    ASSERT_TRUE(client.Connect());
    qxms::net::Accept(listener).Close();
    ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(poster.Count(qxms::WM_CONTROLLER_TCP_LOST), 1u) << "the worker must not spin on a dead socket";
    EXPECT_TRUE(client.IsConnected()) << "mode 0: the 6302 handler closes the link";
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(TcpClient, RefusesWithoutATarget) {
  RecordingPoster poster;
  CTcpClient client;
  client.SetWindow(&poster);
  EXPECT_FALSE(client.Connect());
  client.SetAddress("0.0.0.0");
  EXPECT_EQ(client.HostText(), "0x00.0x00.0x00.0x00");
  EXPECT_FALSE(client.Connect()) << "0.0.0.0 would connect to this machine itself";
  client.SetHostName("0.0.0.0", 2);
  EXPECT_FALSE(client.Connect());
  client.SetAddress("10.1");
  EXPECT_EQ(client.HostText(), "0x0a.0x01.0x00.0x00");
  client.SetAddress("192.168.0.239");
  EXPECT_EQ(client.HostText(), "0xc0.0xa8.0x00.0xef");
}

TEST(TcpClient, WithAHostNameModeTheLinkMarksItselfClosed) {
  qxms::net::Socket listener = qxms::net::TcpListen({Loopback(0, 12, 4), 0}, 1);
  RecordingPoster poster;
  CTcpClient client;
  client.SetWindow(&poster);
  client.SetAddress("127.0.12.4");
  client.SetHostName("127.0.12.4", 1);
  client.SetPort(qxms::net::LocalEndpoint(listener).port);
  ASSERT_TRUE(client.Connect());
  qxms::net::Accept(listener).Close();
  ASSERT_TRUE(poster.WaitFor(qxms::WM_CONTROLLER_TCP_LOST, 1));
  EXPECT_FALSE(client.IsConnected());
  const uint8_t b = 0;
  EXPECT_FALSE(client.Send(&b, 1));
}

TEST(AllZeroTarget, NoSendPathReachesTheAnyAddressInAnySpelling) {
  PolicyRecorder recorder;  // an attempt on 0.0.0.0 would show up here as a violation
  RecordingPoster poster;
  CSocketServer commands;
  commands.SetWindow(&poster);
  CUdpServer discovery;
  discovery.SetWindow(&poster);
  const uint8_t bytes[] = {1, 2, 3};
  for (const char* spelling : {"000.000.000.000", "0.00.0.000", "00.0.0.0", "0", "0x0.0.0.0", "0.0"}) {
    SCOPED_TRACE(spelling);
    EXPECT_FALSE(commands.SendTcp(spelling, 9001, bytes, sizeof bytes));
    EXPECT_FALSE(commands.SendTo(spelling, 9002, bytes, sizeof bytes));
    EXPECT_FALSE(discovery.SendTo(spelling, 4579, bytes, sizeof bytes));
    uint32_t target = 1;
    EXPECT_FALSE(ResolveSendTarget(spelling, 0, target));
  }
  // TCP has no broadcast: the texts that mean one for a datagram are refused as well.
  EXPECT_FALSE(commands.SendTcp("0.0.0.0", 9001, bytes, sizeof bytes));
  EXPECT_FALSE(commands.SendTcp("", 9001, bytes, sizeof bytes));
  // Underneath, the socket layer itself never connects or sends to it.
  qxms::net::Socket udp = qxms::net::OpenUdp({}, false, false);
  EXPECT_FALSE(qxms::net::SendDatagram(udp, {0, 9002}, bytes, sizeof bytes));
  int error = 0;
  EXPECT_FALSE(qxms::net::TcpConnect({0, 9001}, 100, &error).IsValid());
  EXPECT_TRUE(recorder.reports.empty()) << recorder.reports.front();
}
