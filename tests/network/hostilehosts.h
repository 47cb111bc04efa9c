// Hosts on the LAN that mean to keep the units' replies out of the reply listener, and units
// that answer as a unit does (connect, one reply, close): shared by the socket tests and the
// hostile-hosts bench. Addresses: hostile hosts 127.<net>.0.x, units 127.13.0.x.
#pragma once

#include "iptvfakes.h"
#include "netfixtures.h"
#include "network/socketserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace hostile {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Shape {
  Trickle,    // a reply's bytes one at a time, one per period
  Junk,       // a whole 20-byte tagged packet that is no reply, one per period
  Repeat,     // a whole reply, one per period, all on one connection
  OpenClose,  // connect and close again (a reset), at full speed
  Mix,        // the three above by turns over the addresses
};

struct Attack {
  Shape shape;
  int periodMs;  // of a trickle's byte or a junk packet
  int hosts;     // hostile addresses, each with two connections at a time
};

inline std::string AttackName(const Attack& a) {
  const char* names[] = {"Trickle", "Junk", "Repeat", "OpenClose", "Mix"};
  std::string s = std::string(names[static_cast<int>(a.shape)]) + "From" + std::to_string(a.hosts);
  if (a.shape != Shape::OpenClose && a.shape != Shape::Mix)
    s += "Every" + std::to_string(a.periodMs) + "ms";
  return s;
}

constexpr int kUnitNet = 13;
constexpr int kReplyCode = 0x20;  // Get Device Name's answer
constexpr int kReplyPayload = 32;

// A unit's reply that carries its number in its first payload bytes.
inline std::string UnitReply(uint32_t from, uint32_t number) {
  std::vector<uint8_t> payload(kReplyPayload, 'u');
  for (int i = 0; i < 4; ++i)
    payload[static_cast<size_t>(i)] = static_cast<uint8_t>(number >> (24 - 8 * i));
  const std::vector<uint8_t> p = ReplyPacket(from, kReplyCode, payload);
  return std::string(p.begin(), p.end());
}

inline uint32_t ReplyNumber(const ReceivedMessage& m) {
  return (uint32_t{m.bytes[20]} << 24) | (uint32_t{m.bytes[21]} << 16) | (uint32_t{m.bytes[22]} << 8) | m.bytes[23];
}

// Two connections from each hostile address, each reconnecting at once when it is closed.
class Attackers {
public:
  Attackers(qxms::net::Endpoint server, const Attack& attack, int net = 12) : m_server(server) {
    const Shape mix[] = {Shape::Trickle, Shape::Junk, Shape::OpenClose};
    for (int host = 0; host < attack.hosts; ++host) {
      const Shape shape = attack.shape == Shape::Mix ? mix[host % 3] : attack.shape;
      const int period = attack.shape == Shape::Mix ? (shape == Shape::Trickle ? 100 : 200) : attack.periodMs;
      for (int k = 0; k < 2; ++k)
        m_threads.emplace_back([=, this] { Run(Loopback(net, 0, 1 + host), shape, period); });
    }
  }
  ~Attackers() { Stop(); }
  void Stop() {
    m_stop = true;
    m_waker.Wake();
    for (auto& t : m_threads)
      if (t.joinable())
        t.join();
  }
  std::atomic<uint64_t> connects{0};

private:
  // Waits one period; false when the server closed the connection (or the stop came).
  bool Pause(const qxms::net::Socket& s, int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    for (auto now = Clock::now(); now < until && !m_stop; now = Clock::now()) {
      const int left = static_cast<int>(std::chrono::ceil<milliseconds>(until - now).count());
      if (qxms::net::WaitReadable(s, m_waker, left) == qxms::net::WaitResult::Readable) {
        char b[64];
        if (qxms::net::Receive(s, b, sizeof b) <= 0)
          return false;
      }
    }
    return !m_stop;
  }

  void Run(uint32_t from, Shape shape, int period) {
    const std::string trickle = UnitReply(from, 0xFFFFFFFF);
    const std::string junk = std::string("IPTV_CMD") + std::string(12, '\0');
    while (!m_stop) {
      qxms::net::Socket s = qxms::net::TcpConnect(m_server, 1000, nullptr, {from, 0});
      if (!s.IsValid())
        continue;
      ++connects;
      if (shape == Shape::OpenClose) {
        const linger reset{1, 0};  // a reset: no time-wait, so the ports last at full speed
        ::setsockopt(s.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        continue;
      }
      const std::string& whole = shape == Shape::Junk ? junk : trickle;
      for (size_t k = 0; !m_stop; ++k) {
        if (shape == Shape::Trickle ? !qxms::net::SendAll(s, &trickle[k % trickle.size()], 1)
                                    : !Pause(s, period) || !qxms::net::SendAll(s, whole.data(), whole.size()))
          break;
        if (shape == Shape::Trickle && !Pause(s, period))
          break;
      }
    }
  }

  qxms::net::Endpoint m_server;
  std::atomic<bool> m_stop{false};
  qxms::net::Waker m_waker;
  std::vector<std::thread> m_threads;
};

// A command socket object whose ring a reader thread drains as the window does (on each
// posted message), noting when each unit's reply arrived and whether it arrived whole.
class ReplySite : public qxms::IMessagePoster {
public:
  explicit ReplySite(uint32_t address) : m_address(address) {
    server.SetWindow(this);
    server.SetStatusLinePoster([this](const QString& line) {
      std::lock_guard lock(m_lock);
      m_lines.push_back(line);
    });
    server.SetListenEndpoints({address, 0}, {address, 0});
    m_reader = std::thread([this] { Read(); });
    server.Start();
  }
  ~ReplySite() {
    StopUnits();
    server.Close();
    {
      std::lock_guard lock(m_lock);
      m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
  }
  qxms::net::Endpoint Listener() const { return {m_address, server.BoundTcpPort()}; }

  void PostMessage(unsigned message, uintptr_t, intptr_t) override {
    if (message != qxms::WM_IPTV_REPLY)
      return;
    std::lock_guard lock(m_lock);
    ++m_posted;
    m_changed.notify_all();
  }

  // `count` units, each sending one reply every period, in two segments `gap` apart when a
  // gap is given; a connect waits at most 5 s.
  void StartUnits(int count, milliseconds every, milliseconds gap = milliseconds(0)) {
    m_unitsStop = false;
    for (int u = 0; u < count; ++u)
      m_units.emplace_back([=, this] {
        const uint32_t from = Loopback(kUnitNet, 0, 1 + u);
        auto next = Clock::now() + every * u / count;
        for (uint32_t n = 0; !m_unitsStop; ++n, next += every) {
          if (!Sleep(next))
            break;
          const uint32_t number = static_cast<uint32_t>(u) << 20 | n;
          const std::string reply = UnitReply(from, number);
          {
            std::lock_guard lock(m_lock);
            m_sent.push_back({from, number, Clock::now(), {}, false, false});
          }
          qxms::net::Socket s = qxms::net::TcpConnect(Listener(), 5000, nullptr, {from, 0});
          if (!s.IsValid())
            continue;
          {
            std::lock_guard lock(m_lock);
            for (Sent& e : m_sent)
              e.connected |= e.from == from && e.number == number;
          }
          const int on = 1;
          ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          // A reply begun is finished, even when the units are stopped meanwhile.
          const size_t first = gap.count() > 0 ? 10 : reply.size();
          if (!qxms::net::SendAll(s, reply.data(), first))
            continue;
          if (first < reply.size()) {
            std::this_thread::sleep_for(gap);
            qxms::net::SendAll(s, reply.data() + first, reply.size() - first);
          }
        }
      });
  }
  void StopUnits() {
    {
      std::lock_guard lock(m_lock);
      m_unitsStop = true;
    }
    m_changed.notify_all();
    for (auto& t : m_units)
      t.join();
    m_units.clear();
  }

  // Waits (bounded) until every reply sent so far is stored.
  bool WaitAllStored(milliseconds within) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, within, [this] {
      return std::all_of(m_sent.begin(), m_sent.end(), [](const Sent& s) { return s.stored; });
    });
  }
  // The status lines the listener posted.
  std::vector<QString> StatusLines() {
    std::lock_guard lock(m_lock);
    return m_lines;
  }

  struct Figures {
    int sent = 0;
    int stored = 0;     // whole
    int onTime = 0;     // whole and within the bound
    int cut = 0;        // a unit's message stored that is not its whole reply
    int unconnected = 0;  // replies never sent: the unit's connect failed within 5 s
    double medianMs = 0, worstMs = 0;  // of the stored ones
  };
  // The units' replies so far (those sent at least `settle` ago, so that each had its time),
  // then forgets them.
  Figures Take(milliseconds bound, milliseconds settle = milliseconds(0)) {
    std::lock_guard lock(m_lock);
    Figures f;
    std::vector<double> delays;
    const auto before = Clock::now() - settle;
    std::vector<Sent> later;
    for (const Sent& s : m_sent) {
      if (s.at > before) {
        later.push_back(s);
        continue;
      }
      ++f.sent;
      f.unconnected += !s.connected;
      if (!s.stored)
        continue;
      ++f.stored;
      const double ms = std::chrono::duration<double, std::milli>(s.storedAt - s.at).count();
      delays.push_back(ms);
      f.onTime += ms <= static_cast<double>(bound.count());
    }
    m_sent = later;
    f.cut = m_cut;
    m_cut = 0;
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
      f.medianMs = delays[delays.size() / 2];
      f.worstMs = delays.back();
    }
    return f;
  }

  CSocketServer server;

private:
  struct Sent {
    uint32_t from;
    uint32_t number;
    Clock::time_point at;
    Clock::time_point storedAt;
    bool stored;
    bool connected;
  };

  // False when the units are stopped meanwhile.
  bool Sleep(Clock::time_point until) {
    std::unique_lock lock(m_lock);
    return !m_changed.wait_until(lock, until, [this] { return m_unitsStop; });
  }

  void Read() {
    std::vector<ReceivedMessage> got;
    std::unique_lock lock(m_lock);
    for (;;) {
      m_changed.wait(lock, [this] { return m_stop || m_posted > 0; });
      if (m_stop)
        return;
      m_posted = 0;
      lock.unlock();
      server.Ring().OnMessageTaken();
      got.clear();
      server.Ring().Take(got);
      const auto now = Clock::now();
      lock.lock();
      for (const ReceivedMessage& m : got) {
        if ((m.peerAddress >> 16) != (Loopback(kUnitNet, 0, 0) >> 16))
          continue;
        if (m.received != 20 + kReplyPayload + 1) {
          ++m_cut;
          continue;
        }
        const uint32_t number = ReplyNumber(m);
        for (Sent& s : m_sent)
          if (s.from == m.peerAddress && s.number == number && !s.stored) {
            s.stored = true;
            s.storedAt = now;
          }
      }
      m_changed.notify_all();
    }
  }

  uint32_t m_address;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_stop = false;
  bool m_unitsStop = false;
  int m_posted = 0;
  int m_cut = 0;
  std::vector<Sent> m_sent;
  std::vector<QString> m_lines;
  std::thread m_reader;
  std::vector<std::thread> m_units;
};

}  // namespace hostile
