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
  SlowHead,   // a reply's first 10 bytes, 1.9 s, the rest, close, connect again 5 ms later
  Trickle,    // a reply's bytes one at a time, one per period
  Junk,       // a whole 20-byte tagged packet that is no reply, one per period
  Repeat,     // a whole reply, one per period, all on one connection
  OpenClose,  // connect and close again (a reset), at full speed
  Mix,        // slow heads, trickles, junk and connect storms by turns over the addresses
};

struct Attack {
  Shape shape;
  int periodMs;  // of a trickle's byte or a junk packet
  int hosts;     // hostile addresses, each with two connections at a time
};

inline std::string AttackName(const Attack& a) {
  const char* names[] = {"SlowHead", "Trickle", "Junk", "Repeat", "OpenClose", "Mix"};
  std::string s = std::string(names[static_cast<int>(a.shape)]) + "From" + std::to_string(a.hosts);
  if (a.shape == Shape::Trickle || a.shape == Shape::Junk || a.shape == Shape::Repeat)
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

// Two connections from each hostile address, each connecting again when it is closed.
class Attackers {
public:
  Attackers(qxms::net::Endpoint server, const Attack& attack, int net = 12) : m_server(server) {
    const Shape mix[] = {Shape::SlowHead, Shape::Trickle, Shape::Junk, Shape::OpenClose};
    for (int host = 0; host < attack.hosts; ++host) {
      const Shape shape = attack.shape == Shape::Mix ? mix[host % 4] : attack.shape;
      const int period = attack.shape == Shape::Mix ? (shape == Shape::Trickle ? 100 : 200) : attack.periodMs;
      for (int k = 0; k < 2; ++k)
        m_threads.emplace_back([=, this] { Run(Loopback(net, 0, 1 + host), shape, period); });
    }
  }
  ~Attackers() { Stop(); }
  void Stop() {
    m_stop = true;
    m_waker.Wake();
    {
      std::lock_guard lock(m_restLock);
    }
    m_rest.notify_all();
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
  void Rest(int ms) {
    std::unique_lock lock(m_restLock);
    m_rest.wait_for(lock, milliseconds(ms), [this] { return m_stop.load(); });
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
      if (shape == Shape::SlowHead) {
        // Young for as long as a reply may take, then a whole reply: a unit to look at.
        if (qxms::net::SendAll(s, trickle.data(), 10) && Pause(s, 1900))
          qxms::net::SendAll(s, trickle.data() + 10, trickle.size() - 10);
        s.Close();
        Rest(5);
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
  std::mutex m_restLock;
  std::condition_variable m_rest;
  std::vector<std::thread> m_threads;
};

// How a unit writes its reply: whole, in two segments `gap` apart (the first of 10 bytes), or
// in `pieces` pieces `gap` apart.
struct ReplyForm {
  milliseconds gap{0};
  int pieces = 1;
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
    ++m_postedTotal;
    m_changed.notify_all();
  }

  // `count` units at 127.13.0.x, each listening for the program's requests: the site asks each
  // one every period through the command socket object's senders, as the engine does (one
  // thread begins the sends and takes their outcomes), and a unit answers each request on a
  // connection of its own (a connect waits at most 5 s) in the given form.
  void StartUnits(int count, milliseconds every, ReplyForm form = {}) {
    m_unitsStop = false;
    m_unitWaker.Reset();
    for (int u = 0; u < count; ++u)
      m_unitListeners.push_back(qxms::net::TcpListen({Loopback(kUnitNet, 0, 1 + u), 0}, 64));
    for (int u = 0; u < count; ++u)
      m_units.emplace_back([=, this] { Serve(u, Loopback(kUnitNet, 0, 1 + u), form); });
    m_asker = std::thread([=, this] { Ask(every); });
  }
  void StopUnits() {
    {
      std::lock_guard lock(m_lock);
      m_unitsStop = true;
    }
    m_changed.notify_all();
    if (m_asker.joinable())
      m_asker.join();
    m_unitWaker.Wake();
    for (auto& t : m_units)
      t.join();
    m_units.clear();
    for (auto& t : m_replies)
      t.join();
    m_replies.clear();
    m_unitListeners.clear();
  }
  // Messages the listener posted (6303) so far.
  uint64_t Posted() {
    std::lock_guard lock(m_lock);
    return m_postedTotal;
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

  void Ask(milliseconds every) {
    const size_t count = m_unitListeners.size();
    std::vector<Clock::time_point> next(count);
    for (size_t u = 0; u < count; ++u)
      next[u] = Clock::now() + every * static_cast<int>(u) / static_cast<int>(count);
    const std::vector<uint8_t> request = ReplyPacket(m_address, 19, {});  // any request will do
    std::vector<int> busy;
    for (;;) {
      for (size_t i = 0; i < busy.size();) {
        CRequestSender::Outcome outcome;
        if (server.TakeSendTcp(busy[i], outcome))
          busy.erase(busy.begin() + static_cast<std::ptrdiff_t>(i));
        else
          ++i;
      }
      const auto now = Clock::now();
      for (size_t u = 0; u < count; ++u) {
        if (now < next[u])
          continue;
        const qxms::net::Endpoint unit = qxms::net::LocalEndpoint(m_unitListeners[u]);
        const int sender = server.BeginSendTcp(QString::fromStdString(qxms::net::FormatIPv4(unit.address)), unit.port,
                                               request.data(), request.size(), false);
        if (sender < 0)
          break;  // every sender is busy: the rest on a later turn
        busy.push_back(sender);
        next[u] += every;
      }
      if (!Sleep(Clock::now() + milliseconds(2)))
        break;
    }
    for (int sender : busy) {
      CRequestSender::Outcome outcome;
      while (!server.TakeSendTcp(sender, outcome))
        std::this_thread::sleep_for(milliseconds(1));
    }
  }

  // One unit: each request it is sent is answered on a thread of its own.
  void Serve(int u, uint32_t from, ReplyForm form) {
    const qxms::net::Socket& listener = m_unitListeners[static_cast<size_t>(u)];
    for (uint32_t n = 0;; ++n) {
      if (qxms::net::WaitReadable(listener, m_unitWaker) != qxms::net::WaitResult::Readable)
        return;
      qxms::net::Socket request = qxms::net::Accept(listener);
      if (!request.IsValid())
        continue;
      char b[256];
      while (qxms::net::WaitReadable(request, m_unitWaker, 2000) == qxms::net::WaitResult::Readable &&
             qxms::net::Receive(request, b, sizeof b) > 0) {
      }
      std::lock_guard lock(m_lock);
      if (m_unitsStop)
        return;
      const uint32_t number = static_cast<uint32_t>(u) << 20 | n;
      m_sent.push_back({from, number, Clock::now(), {}, false, false});
      m_replies.emplace_back([=, this] { Answer(from, number, form); });
    }
  }

  void Answer(uint32_t from, uint32_t number, ReplyForm form) {
    const std::string reply = UnitReply(from, number);
    qxms::net::Socket s = qxms::net::TcpConnect(Listener(), 5000, nullptr, {from, 0});
    if (!s.IsValid())
      return;
    {
      std::lock_guard lock(m_lock);
      for (Sent& e : m_sent)
        e.connected |= e.from == from && e.number == number;
    }
    const int on = 1;
    ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A reply begun is finished, even when the units are stopped meanwhile.
    std::vector<size_t> cuts;
    if (form.pieces > 1)
      for (int k = 1; k < form.pieces; ++k)
        cuts.push_back(reply.size() * static_cast<size_t>(k) / static_cast<size_t>(form.pieces));
    else if (form.gap.count() > 0)
      cuts.push_back(10);
    cuts.push_back(reply.size());
    size_t at = 0;
    for (size_t cut : cuts) {
      if (at > 0)
        std::this_thread::sleep_for(form.gap);
      if (!qxms::net::SendAll(s, reply.data() + at, cut - at))
        return;
      at = cut;
    }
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
  uint64_t m_postedTotal = 0;
  int m_cut = 0;
  std::vector<Sent> m_sent;
  std::vector<QString> m_lines;
  std::thread m_reader;
  std::thread m_asker;
  qxms::net::Waker m_unitWaker;
  std::vector<qxms::net::Socket> m_unitListeners;
  std::vector<std::thread> m_units;
  std::vector<std::thread> m_replies;
};

}  // namespace hostile
