// The receive path of the socket objects against a plain socket loop doing the same work on
// the same machine: a burst of datagrams into the slot ring, and a stream of TCP messages
// into the controller link's byte ring. Run inside `unshare -n` (see netreceive.sh).
#include "network/tcpclient.h"
#include "network/udpserver.h"
#include "platform/socket.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxms::net::Endpoint;
constexpr uint32_t kHost = (127u << 24) | (0u << 16) | (77u << 8) | 1u;   // 127.0.77.1
constexpr uint32_t kPeer = (127u << 24) | (0u << 16) | (77u << 8) | 2u;   // 127.0.77.2
constexpr int kBatch = 100;          // datagrams per batch: below the ring's 255 slots and
                                     // the system's socket buffer
constexpr int kTcpMessages = 2000;   // messages per TCP round
constexpr int kTcpMessageBytes = 64;

class CountingPoster : public qxms::IMessagePoster {
public:
  void PostMessage(unsigned, uintptr_t wParam, intptr_t) override {
    bytes.fetch_add(wParam, std::memory_order_relaxed);
    messages.fetch_add(1, std::memory_order_release);
  }
  std::atomic<uint64_t> messages{0};
  std::atomic<uint64_t> bytes{0};
};

// False when the count does not arrive within two seconds (datagrams lost on the way).
bool WaitAtLeast(const std::atomic<uint64_t>& counter, uint64_t target) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (counter.load(std::memory_order_acquire) < target)
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    else
      std::this_thread::yield();
  return true;
}

// A plain receiver: one thread, recvfrom/recv in a loop, counting.
class PlainReceiver {
public:
  PlainReceiver(qxms::net::Socket socket, bool stream) : m_socket(std::move(socket)) {
    m_thread = std::thread([this, stream] {
      char buffer[2048];
      for (;;) {
        if (qxms::net::WaitReadable(m_socket, m_waker) != qxms::net::WaitResult::Readable)
          return;
        const ssize_t n = stream ? qxms::net::Receive(m_socket, buffer, 1024)
                                 : qxms::net::ReceiveFrom(m_socket, buffer, 1024, nullptr);
        if (n <= 0)
          return;
        bytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        messages.fetch_add(1, std::memory_order_release);
      }
    });
  }
  ~PlainReceiver() {
    m_waker.Wake();
    m_thread.join();
  }
  uint16_t Port() const { return qxms::net::LocalEndpoint(m_socket).port; }
  std::atomic<uint64_t> messages{0};
  std::atomic<uint64_t> bytes{0};

private:
  qxms::net::Socket m_socket;
  qxms::net::Waker m_waker;
  std::thread m_thread;
};

void SendBatch(const qxms::net::Socket& tx, const Endpoint& to) {
  char datagram[96] = "IPTV_CMD";
  for (int i = 0; i < kBatch; ++i)
    qxms::net::SendDatagram(tx, to, datagram, sizeof datagram);
}

void BM_UdpSlotRing(benchmark::State& state) {
  CountingPoster poster;
  CUdpServer server;
  server.SetWindow(&poster);
  server.SetListenEndpoint({kHost, 0});
  server.Start();
  qxms::net::Socket tx = qxms::net::OpenUdp({kPeer, 0}, false, false);
  const Endpoint to{kHost, server.BoundPort()};
  std::vector<ReceivedMessage> drained;
  uint64_t expected = 0;
  for (auto _ : state) {
    SendBatch(tx, to);
    expected += kBatch;
    if (!WaitAtLeast(poster.messages, expected)) {
      state.SkipWithError("datagrams lost");
      break;
    }
    drained.clear();
    server.Ring().Take(drained);  // the UI thread's drain belongs to the path
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["dropped"] = static_cast<double>(server.Ring().Dropped());
}

void BM_UdpPlainLoop(benchmark::State& state) {
  PlainReceiver rx(qxms::net::OpenUdp({kHost, 0}, false, false), false);
  qxms::net::Socket tx = qxms::net::OpenUdp({kPeer, 0}, false, false);
  const Endpoint to{kHost, rx.Port()};
  uint64_t expected = 0;
  for (auto _ : state) {
    SendBatch(tx, to);
    expected += kBatch;
    if (!WaitAtLeast(rx.messages, expected)) {
      state.SkipWithError("datagrams lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Sends kTcpMessages messages of kTcpMessageBytes over the connected peer socket.
void SendStream(const qxms::net::Socket& peer) {
  std::string message(kTcpMessageBytes - 1, 'S');
  message += '\r';
  for (int i = 0; i < kTcpMessages; ++i)
    qxms::net::SendAll(peer, message.data(), message.size());
}

void BM_TcpByteRing(benchmark::State& state) {
  qxms::net::Socket listener = qxms::net::TcpListen({kHost, 0}, 1);
  CountingPoster poster;
  CTcpClient client;
  client.SetWindow(&poster);
  client.SetAddress("127.0.77.1");
  client.SetPort(qxms::net::LocalEndpoint(listener).port);
  if (!client.Connect()) {
    state.SkipWithError("connect failed");
    return;
  }
  qxms::net::Socket peer = qxms::net::Accept(listener);
  std::string drained;
  uint64_t expected = 0;
  for (auto _ : state) {
    std::thread sender([&] { SendStream(peer); });
    expected += static_cast<uint64_t>(kTcpMessages) * kTcpMessageBytes;
    while (poster.bytes.load(std::memory_order_acquire) + client.Ring().DroppedBytes() < expected) {
      drained.clear();
      client.Ring().Take(drained);  // keep room in the ring, as the 6300 handler does
    }
    drained.clear();
    client.Ring().Take(drained);
    sender.join();
  }
  state.SetItemsProcessed(state.iterations() * kTcpMessages);
  state.counters["dropped"] = static_cast<double>(client.Ring().Dropped());
}

void BM_TcpPlainLoop(benchmark::State& state) {
  qxms::net::Socket listener = qxms::net::TcpListen({kHost, 0}, 1);
  qxms::net::Socket client = qxms::net::TcpConnect({kHost, qxms::net::LocalEndpoint(listener).port}, 1000);
  qxms::net::Socket peer = qxms::net::Accept(listener);
  PlainReceiver rx(std::move(client), true);
  uint64_t expected = 0;
  for (auto _ : state) {
    std::thread sender([&] { SendStream(peer); });
    expected += static_cast<uint64_t>(kTcpMessages) * kTcpMessageBytes;
    const bool ok = WaitAtLeast(rx.bytes, expected);
    sender.join();
    if (!ok) {
      state.SkipWithError("stream stalled");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTcpMessages);
}

BENCHMARK(BM_UdpSlotRing)->UseRealTime();
BENCHMARK(BM_UdpPlainLoop)->UseRealTime();
BENCHMARK(BM_TcpByteRing)->UseRealTime();
BENCHMARK(BM_TcpPlainLoop)->UseRealTime();

// Keeps the messages per second of every run so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end())
        rates[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* plain, const char* what) {
    const auto a = reporter.rates.find(ours), b = reporter.rates.find(plain);
    if (a == reporter.rates.end() || b == reporter.rates.end() || b->second <= 0)
      return;
    std::printf("%-10s ours %12.0f msg/s   plain loop %12.0f msg/s   ratio %.2f\n", what, a->second,
                b->second, a->second / b->second);
  };
  std::printf("\n");
  ratio("BM_UdpSlotRing/real_time", "BM_UdpPlainLoop/real_time", "UDP burst");
  ratio("BM_TcpByteRing/real_time", "BM_TcpPlainLoop/real_time", "TCP stream");
  return 0;
}
