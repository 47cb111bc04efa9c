// Shared pieces of the network tests: a recording message poster that worker threads post
// to, raw loopback peers, and descriptor counting.
#pragma once

#include "platform/message.h"
#include "platform/socket.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstdint>
#include <dirent.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

class RecordingPoster : public qxms::IMessagePoster {
public:
  struct Msg {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
  };

  void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_messages.push_back({message, wParam, lParam});
    m_changed.notify_all();
  }

  // Waits (bounded) until `count` messages with the number have arrived.
  bool WaitFor(unsigned message, size_t count, int timeoutMs = 3000) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return CountLocked(message) >= count; });
  }
  // Waits (bounded) until the wParams of the messages with the number add up to `total`.
  bool WaitForSum(unsigned message, uint64_t total, int timeoutMs = 3000) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      uint64_t sum = 0;
      for (const Msg& m : m_messages)
        if (m.message == message)
          sum += m.wParam;
      return sum >= total;
    });
  }
  size_t Count(unsigned message) {
    std::lock_guard lock(m_mutex);
    return CountLocked(message);
  }
  std::vector<Msg> Messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
  }

private:
  size_t CountLocked(unsigned message) const {
    size_t n = 0;
    for (const Msg& m : m_messages)
      n += m.message == message;
    return n;
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Msg> m_messages;
};

// Polls `done` (bounded) while a worker fills a ring that nobody drains.
template <typename Pred>
bool WaitUntil(Pred done, int timeoutMs = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline uint32_t Loopback(int b, int c, int d) {
  return (127u << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
         static_cast<uint32_t>(d);
}

// Open descriptors of this process: a leaked socket shows up here.
inline int OpenDescriptorCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d))
      ++n;
    closedir(d);
  }
  return n;
}

// What this process's descriptors are ("socket:[...]", "pipe:[...]", "anon_inode:[eventfd]", a
// path), one each.
inline std::vector<std::string> OpenDescriptorTargets() {
  std::vector<std::string> targets;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) {
      char target[256] = {};
      const std::string path = std::string("/proc/self/fd/") + e->d_name;
      if (e->d_name[0] != '.' && readlink(path.c_str(), target, sizeof target - 1) > 0)
        targets.emplace_back(target);
    }
    closedir(d);
  }
  return targets;
}

// Open sockets of this process: what a send that reached nobody must not leave behind, whatever
// else another thread of the test program opens meanwhile.
inline int OpenSocketCount() {
  int n = 0;
  for (const std::string& target : OpenDescriptorTargets())
    n += target.rfind("socket:", 0) == 0 ? 1 : 0;
  return n;
}

// Sends one datagram from a socket bound to `from` (port any).
inline bool SendDatagramFrom(uint32_t from, const qxms::net::Endpoint& to, const std::string& bytes) {
  qxms::net::Socket s = qxms::net::OpenUdp({from, 0}, false, false);
  return s.IsValid() && qxms::net::SendDatagram(s, to, bytes.data(), bytes.size());
}
