// The subnet probe's pauses and waits for a test that scans simulated units: scaled down from
// the program's, but no further than this machine allows while the test runs. A unit answers
// within the probe's read windows only if its thread is woken in time, so the windows are kept
// at a few hundred times the longest wake-up round trip measured now between two threads: a
// quiet machine measures a fraction of a millisecond and gets a twentieth of the program's
// timings; a loaded one measures milliseconds and gets up to the program's own.
#pragma once

#include "network/deviceprobe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

inline double LongestWakeRoundTripMs(int samples = 20) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    return 1000;
  std::thread echo([fd = pair[1]] {
    char byte;
    while (::read(fd, &byte, 1) == 1 && byte != 'q')
      (void)!::write(fd, &byte, 1);
  });
  double longest = 0;
  for (int i = 0; i < samples; ++i) {
    const auto start = std::chrono::steady_clock::now();
    char byte = 'x';
    if (::write(pair[0], &byte, 1) != 1 || ::read(pair[0], &byte, 1) != 1) {
      longest = 1000;
      break;
    }
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a wake-up each time, not a busy partner
  }
  (void)!::write(pair[0], "q", 1);
  echo.join();
  ::close(pair[0]);
  ::close(pair[1]);
  return longest;
}

inline ProbeTimings ProbeTimingsForThisMachine() {
  const double longest = LongestWakeRoundTripMs();
  // A STA reply's window is 20 reads of readMs: 4000 ms in the program, 4000 x factor here.
  const double factor = std::clamp(longest * 400 / 4000, 0.05, 1.0);
  std::printf("probe timings x%.2f (longest wake-up round trip %.2f ms)\n", factor, longest);
  return ProbeTimings{}.Scaled(factor);
}
