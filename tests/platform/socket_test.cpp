/*
 * Checks IPv4 text parsing, waits ended by a Waker, a refused TCP connect, the list of local
 * addresses, and the egress policy that keeps tests from reaching outside hosts. Addresses are
 * 32-bit numbers with the first part in the highest byte. By default a violation ends the process,
 * so the last test installs a handler that collects the reports and restores the old one at its
 * end.
 */
#include "common/testutil.h"
#include "platform/netpolicy.h"
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <thread>

using qxms::net::Endpoint;

TEST(Socket, NumericAddressesOnly) {
  // The text is a std::string because one case holds a zero byte, which a plain C string could not
  // carry past its end. Parts 192, 168, 0, 239 become C0, A8, 00, EF. A part has at most three
  // digits, so 099 is 99 (0x63) while 0127 is refused.
  struct Case {
    std::string text;
    bool ok;
    uint32_t address;
  } cases[] = {
      {"192.168.0.239", true, 0xC0A800EF},
      {"0xc0.0xa8.0x00.0xef", false, 0},  // the controller link reads its stored form itself
      {"127.0.0.2", true, 0x7F000002},
      {"localhost", false, 0},
      {"", false, 0},
      {"1.2.3.4.5", false, 0},
      // Zero-padded parts, as the program itself writes addresses, are decimal, never octal.
      {"127.000.000.010", true, 0x7F00000A},
      {"192.168.001.099", true, 0xC0A80163},
      {"010.020.030.040", true, 0x0A141E28},
      {"0127.0.0.08", false, 0},
      {"0x7f.0.0.0x0A", false, 0},
      {"0x7f.1", false, 0},
      {"256.0.0.1", false, 0},
      {"1.2.3.0256", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.", false, 0},
      {"-1.2.3.4", false, 0},
      {"+1.2.3.4", false, 0},
      {"1.2.3.4x", false, 0},
      {"1.2.3.4 evil", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4\n", false, 0},
      {std::string("1.2.3.4\0", 8), false, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"0.0.0.0", true, 0},
      // Only the full dotted form: no inet_aton shorthand.
      {"127.1", false, 0},
      {"10.1.010", false, 0},
      {"2130706433", false, 0},
      {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t a = 0;
    EXPECT_EQ(qxms::net::ParseIPv4(c.text, a), c.ok) << c.text;
    // The address is compared only on success; what a refused text leaves in it is not laid down
    // here.
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
  EXPECT_EQ(qxms::net::FormatIPv4(0xC0A800EF), "192.168.0.239");
}

TEST(Socket, WakerEndsAWaitAtOnce) {
  // Port 0 lets the kernel choose a free one. No one sends to it, so only the time limit or the
  // waker can end a wait.
  qxms::net::Socket s = qxms::net::OpenUdp({0x7F000001, 0}, false, false);
  ASSERT_TRUE(s.IsValid());
  qxms::net::Waker waker;
  EXPECT_EQ(qxms::net::WaitReadable(s, waker, 0), qxms::net::WaitResult::TimedOut);
  // The wake may come before or after the wait begins, and both must give Woken, so a wake has to
  // last until Reset.
  std::thread t([&] { waker.Wake(); });
  EXPECT_EQ(qxms::net::WaitReadable(s, waker, 5000), qxms::net::WaitResult::Woken);
  t.join();
  waker.Reset();
  EXPECT_EQ(qxms::net::WaitReadable(s, waker, 0), qxms::net::WaitResult::TimedOut);
}

TEST(Socket, ConnectFailuresCloseTheSocket) {
  int error = 0;
  // Expects nothing to listen on this loopback port: the kernel then refuses at once, and the
  // error is not that of a time-out.
  qxms::net::Socket s = qxms::net::TcpConnect({0x7F000001, 9}, 500, &error);
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(error, ECONNREFUSED);
}

TEST(Socket, LoopbackIsListedAndItsBroadcastIsDirected) {
  bool loopback = false;
  for (const auto& a : qxms::net::LocalIPv4Addresses())
    loopback |= a.loopback && a.address == 0x7F000001;
  EXPECT_TRUE(loopback);
  // The loopback mask leaves 24 host bits, and setting them all turns 0x7F000001 into 0x7FFFFFFF.
  EXPECT_EQ(qxms::net::DirectedBroadcast(0x7F000001), 0x7FFFFFFFu);
  EXPECT_EQ(qxms::net::DirectedBroadcast(0xC0000201), 0u) << "no interface holds it";
}

TEST(EgressPolicy, AViolationFailsLoudlyByDefault) {
  ASSERT_TRUE(qxms::IsTestNetworkPolicy());
  // The statement runs in a child process, which must die with this text on its error output. The
  // default handler has to be in place for that.
  EXPECT_DEATH(qxms::CheckEgress(0x08080808, 53, "UDP send"), "EGRESS POLICY VIOLATION: UDP send to 8.8.8.8:53");
}

// What the run command meets when the user types an outside address: the test hook lets one
// such address reach the kernel, and only in a namespace of loopback alone, where the kernel
// refuses the connect and the send at once. Every other outside address still reports a
// violation.
TEST(EgressPolicy, AnUnroutedAddressMeetsTheKernelsRefusalAndNoOtherPasses) {
  ASSERT_TRUE(EnterPrivateNetNamespace());
  std::vector<std::string> reports;
  const auto old = qxms::SetEgressViolationHandler([&](const std::string& r) { reports.push_back(r); });
  {
    UnroutedAddress outside(0xC0A800EFu);  // 192.168.0.239
    ASSERT_TRUE(outside.Allowed());
    // Starts true, so finding it false shows that the call set it.
    bool connected = true;
    int error = 0;
    EXPECT_FALSE(qxms::net::TcpConnectBegin({0xC0A800EFu, 23}, connected, &error).IsValid());
    EXPECT_FALSE(connected);
    EXPECT_EQ(error, ENETUNREACH);
    const qxms::net::Socket udp = qxms::net::OpenUdp({0x7F000001u, 0}, false, false);
    ASSERT_TRUE(udp.IsValid());
    // The same address on another port passes too, so the hook goes by address and not by port.
    EXPECT_FALSE(qxms::net::SendDatagram(udp, {0xC0A800EFu, 9001}, "x", 1));
    // The streamed text is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(reports.empty()) << reports.front();

    // One above the allowed address: a near match must still be reported.
    EXPECT_FALSE(qxms::net::TcpConnectBegin({0xC0A800F0u, 23}, connected, &error).IsValid());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("TCP connect to 192.168.0.240:23"), std::string::npos) << reports[0];
  }
  // The same endpoint passed inside the block; now that the hook has gone out of scope, it adds
  // the second report.
  bool connected = true;
  EXPECT_FALSE(qxms::net::TcpConnectBegin({0xC0A800EFu, 23}, connected).IsValid());
  EXPECT_EQ(reports.size(), 2u) << "the address is fenced again once the hook is gone";
  qxms::SetEgressViolationHandler(old);
}
