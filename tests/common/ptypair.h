// A pseudo-terminal pair for serial tests: the program opens `slavePath` as its port and the
// test plays the device on `master`.
#pragma once

#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
  PtyPair() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) == 0)
      slavePath = QString::fromLocal8Bit(name);
  }
  ~PtyPair() { CloseMaster(); if (slave >= 0) ::close(slave); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master >= 0 && !slavePath.isEmpty(); }
  void CloseMaster() { if (master >= 0) ::close(master); master = -1; }
  // Drops the test's own slave descriptor so that only the program holds the port.
  void ReleaseSlave() { if (slave >= 0) ::close(slave); slave = -1; }

  bool Write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `count` bytes came or `timeoutMs` passed without any.
  std::string Read(size_t count, int timeoutMs = 2000) const {
    std::string out;
    char buf[4096];
    while (out.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0)
        break;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0)
        break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  int master = -1;
  int slave = -1;
  QString slavePath;
};
