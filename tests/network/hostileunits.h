// Hosts that pass for units: they answer a scan, so the program asks them, and then use what
// asking lends them. Shared by the socket tests and the hostile-hosts bench. Each listens for
// the program's requests on its own loopback address, port 9001, as a unit does.
#pragma once

#include "iptvfakes.h"
#include "netfixtures.h"
#include "network/iptvpacket.h"
#include "platform/socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace hostile {

// The code of the request a packet carries.
inline int RequestCode(const uint8_t* bytes, size_t length) {
  return length >= 17 ? (bytes[15] << 8) | bytes[16] : 0;
}

// The answer a unit gives to a read: MAC address (27), group id (19), anything else a LAN status.
inline std::vector<uint8_t> AnswerTo(uint32_t from, int request) {
  if (request == iptv::kGetMacAddress)
    return ReplyPacket(from, request + 1, {0, 0x00, 0x1B, 0x2C, static_cast<uint8_t>(from >> 8), static_cast<uint8_t>(from), 1});
  if (request == iptv::kGetGroupId)
    return ReplyPacket(from, request + 1, {0, 0, 1});
  return ReplyPacket(from, iptv::kGetLanStatus + 1, {0, 1});
}

// A receiver's scan reply as a unit sends it to the program's scan port.
inline bool SendScanReply(uint32_t from, const qxms::net::Endpoint& scanPort, const char* name,
                          bool transmitter = false) {
  std::vector<uint8_t> payload(32, 0);
  std::memcpy(payload.data(), name, std::min<size_t>(std::strlen(name), 31));
  payload.insert(payload.end(), {static_cast<uint8_t>(from >> 24), static_cast<uint8_t>(from >> 16),
                                 static_cast<uint8_t>(from >> 8), static_cast<uint8_t>(from), 0x23, 0x29, 0, 1,
                                 static_cast<uint8_t>(transmitter ? 1 : 0)});
  const std::vector<uint8_t> packet = ReplyPacket(from, iptv::kScanReply, payload);
  const qxms::net::Socket s = qxms::net::OpenUdp({from, 0}, false, false);
  return s.IsValid() && qxms::net::SendDatagram(s, scanPort, packet.data(), packet.size());
}

// Reads one request from a connection the program opened (its bytes come at once); its code.
inline int ReadRequest(const qxms::net::Socket& s, const qxms::net::Waker& waker) {
  uint8_t b[512];
  size_t got = 0;
  while (got < sizeof b && qxms::net::WaitReadable(s, waker, 2000) == qxms::net::WaitResult::Readable) {
    const ssize_t n = qxms::net::Receive(s, b + got, sizeof b - got);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  return RequestCode(b, got);
}

// A unit that answers each request on a connection of its own, as units do: in one piece, or
// its first 10 bytes, `gap`, the rest. It answers only while `answering` is set, the requests
// that came meanwhile in their order once it is set again.
class AnsweringUnit {
public:
  AnsweringUnit(uint32_t address, qxms::net::Endpoint program, std::chrono::milliseconds gap = {})
      : m_address(address), m_program(program), m_gap(gap),
        m_listener(qxms::net::TcpListen({address, iptv::kCommandPort}, 64)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~AnsweringUnit() {
    m_stop = true;
    m_waker.Wake();
    m_thread.join();
  }
  bool Ready() const { return m_listener.IsValid(); }
  // When each reply was sent whole, in order.
  std::vector<std::chrono::steady_clock::time_point> SentTimes() {
    std::lock_guard lock(m_lock);
    return m_sentAt;
  }
  std::atomic<bool> answering{true};
  std::atomic<int> answered{0};

private:
  void Run() {
    while (!m_stop) {
      if (qxms::net::WaitReadable(m_listener, m_waker, 20) == qxms::net::WaitResult::Readable) {
        qxms::net::Socket request = qxms::net::Accept(m_listener);
        if (request.IsValid())
          m_requests.push_back(ReadRequest(request, m_waker));
      }
      if (!answering || m_requests.empty())
        continue;
      const int code = m_requests.front();
      m_requests.erase(m_requests.begin());
      const std::vector<uint8_t> reply = AnswerTo(m_address, code);
      qxms::net::Socket s = qxms::net::TcpConnect(m_program, 5000, nullptr, {m_address, 0});
      if (!s.IsValid())
        continue;
      const int on = 1;
      ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      const size_t first = m_gap.count() > 0 ? 10 : reply.size();
      if (!qxms::net::SendAll(s, reply.data(), first))
        continue;
      if (first < reply.size()) {
        std::this_thread::sleep_for(m_gap);
        if (!qxms::net::SendAll(s, reply.data() + first, reply.size() - first))
          continue;
      }
      {
        std::lock_guard lock(m_lock);
        m_sentAt.push_back(std::chrono::steady_clock::now());
      }
      ++answered;
    }
  }
  uint32_t m_address;
  qxms::net::Endpoint m_program;
  std::chrono::milliseconds m_gap;
  qxms::net::Socket m_listener;
  std::vector<int> m_requests;
  std::mutex m_lock;
  std::vector<std::chrono::steady_clock::time_point> m_sentAt;
  std::atomic<bool> m_stop{false};
  qxms::net::Waker m_waker;
  std::thread m_thread;
};

// A host that takes every request the program sends it, at once, and answers only those whose
// code is in `answers` (none: it never answers), each on a connection of its own.
class ChoosyHost {
public:
  ChoosyHost(uint32_t address, qxms::net::Endpoint program, std::vector<int> answers)
      : m_address(address), m_program(program), m_answers(std::move(answers)),
        m_listener(qxms::net::TcpListen({address, iptv::kCommandPort}, 256)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~ChoosyHost() {
    m_stop = true;
    m_waker.Wake();
    m_thread.join();
  }
  bool Ready() const { return m_listener.IsValid(); }
  std::atomic<int> asked{0};

private:
  void Run() {
    while (!m_stop) {
      if (qxms::net::WaitReadable(m_listener, m_waker, 20) != qxms::net::WaitResult::Readable)
        continue;
      qxms::net::Socket request = qxms::net::Accept(m_listener);
      if (!request.IsValid())
        continue;
      const int code = ReadRequest(request, m_waker);
      ++asked;
      if (std::find(m_answers.begin(), m_answers.end(), code) == m_answers.end())
        continue;
      const std::vector<uint8_t> reply = AnswerTo(m_address, code);
      qxms::net::Socket s = qxms::net::TcpConnect(m_program, 1000, nullptr, {m_address, 0});
      if (s.IsValid())
        qxms::net::SendAll(s, reply.data(), reply.size());
    }
  }
  uint32_t m_address;
  qxms::net::Endpoint m_program;
  std::vector<int> m_answers;
  qxms::net::Socket m_listener;
  std::atomic<bool> m_stop{false};
  qxms::net::Waker m_waker;
  std::thread m_thread;
};

// A host that passes for a unit and, once the program asks it anything, keeps eight reply
// connections to the program open: on the first it answers the request, as a unit would, and
// on each it sends a whole reply of its own at once and then every `keepEvery` (under the
// reply time-out, so no connection runs out). A connection the program closes is opened again
// a second later.
class PlaceHoldingUnit {
public:
  static constexpr int kConnections = 8;
  PlaceHoldingUnit(uint32_t address, qxms::net::Endpoint program,
                   std::chrono::milliseconds keepEvery = std::chrono::milliseconds(8000))
      : m_address(address), m_program(program), m_keepEvery(keepEvery),
        m_listener(qxms::net::TcpListen({address, iptv::kCommandPort}, 64)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~PlaceHoldingUnit() {
    m_stop = true;
    m_waker.Wake();
    m_thread.join();
  }
  bool Ready() const { return m_listener.IsValid(); }
  std::atomic<int> asked{0};     // requests the program sent it
  std::atomic<int> connects{0};  // reply connections it opened
  std::atomic<int> closed{0};    // of them the program closed
  std::atomic<int> open{0};      // of them open now

private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    qxms::net::Socket socket;
    Clock::time_point next;
  };
  void Run() {
    std::vector<Held> held;
    std::vector<int> answers;  // requests still to answer
    Clock::time_point connectAgain{};
    while (!m_stop) {
      if (qxms::net::WaitReadable(m_listener, m_waker, 20) == qxms::net::WaitResult::Readable) {
        qxms::net::Socket request = qxms::net::Accept(m_listener);
        if (request.IsValid()) {
          answers.push_back(ReadRequest(request, m_waker));
          ++asked;
        }
      }
      const auto now = Clock::now();
      for (size_t i = 0; i < held.size();) {
        pollfd p{held[i].socket.Fd(), POLLIN, 0};
        char b[64];
        if (::poll(&p, 1, 0) > 0 && qxms::net::Receive(held[i].socket, b, sizeof b) <= 0) {
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
          ++closed;
          connectAgain = now + std::chrono::seconds(1);
          continue;
        }
        ++i;
      }
      while (asked > 0 && static_cast<int>(held.size()) < kConnections && now >= connectAgain && !m_stop) {
        qxms::net::Socket s = qxms::net::TcpConnect(m_program, 1000, nullptr, {m_address, 0});
        if (!s.IsValid()) {
          connectAgain = now + std::chrono::seconds(1);
          break;
        }
        ++connects;
        held.push_back({std::move(s), now});
      }
      for (Held& h : held) {
        if (!answers.empty()) {
          const std::vector<uint8_t> a = AnswerTo(m_address, answers.front());
          answers.erase(answers.begin());
          qxms::net::SendAll(h.socket, a.data(), a.size());
        } else if (now >= h.next) {
          const std::vector<uint8_t> keep = ReplyPacket(m_address, iptv::kGetLanStatus + 1, {0, 1});
          qxms::net::SendAll(h.socket, keep.data(), keep.size());
          h.next = now + m_keepEvery;
        }
      }
      open = static_cast<int>(held.size());
    }
  }
  uint32_t m_address;
  qxms::net::Endpoint m_program;
  std::chrono::milliseconds m_keepEvery;
  qxms::net::Socket m_listener;
  std::atomic<bool> m_stop{false};
  qxms::net::Waker m_waker;
  std::thread m_thread;
};

}  // namespace hostile
