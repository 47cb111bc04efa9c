// The subnet probe's table: 512 addresses that the probe workers reach on TCP port 23.
// Entry 0 is the own address (never probed), 1..255 the own /24, 256..511 video-over-IP units
// that discovery found outside it.
#pragma once

#include <QString>
#include <array>
#include <mutex>

struct ProbeEntry {
  QString address;     // dotted IPv4; empty: nothing to probe
  QString reply;       // what the unit sent after "STA\r" (or the identity commands)
  QString capture;     // the one full status capture of a scan
  QString captureLog;  // time-stamped lines of that capture
  int alive = 0;       // 1: the unit accepted a connection on port 23
};

constexpr int kProbeEntries = 512;
constexpr int kFirstOutsideEntry = 256;

// Workers write their results under the lock; the UI thread writes addresses only of entries
// that no worker holds and reads results once the probe has no busy worker.
struct ProbeTable {
  std::array<ProbeEntry, kProbeEntries> entries;
  std::mutex lock;
};

// Four numbers of a dotted address; false for anything else (empty, names, out of range).
bool ParseDottedAddress(const QString& text, uint32_t& address);
// Same address as four numbers; an unparsable text equals nothing.
bool SameAddress(const QString& a, const QString& b);
