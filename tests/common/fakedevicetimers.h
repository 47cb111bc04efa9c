// A manual ticker in place of the canvas timer service: tests call Tick(n) and every device
// holding a kind-3 slot gets n calls of OnTimer, in slot order.
#pragma once

#include "device/csdevice.h"
#include "device/devicetimers.h"

#include <algorithm>
#include <vector>

class ManualTicker : public IDeviceTimers {
public:
  struct Slot {
    CSDevice* object;
    double seconds;
    int kind;
  };

  void AddTimer(CSDevice* object, double seconds, int kind) override {
    ++adds;
    for (Slot& s : entries) {
      if (s.object == object && s.kind == kind) {
        s.seconds = seconds;
        return;
      }
    }
    entries.push_back({object, seconds, kind});
  }
  void KillTimerForObject(CSDevice* object) override {
    ++kills;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Slot& s) { return s.object == object; });
    if (it != entries.end())
      entries.erase(it);
  }

  // One expiry of every slot, n times. A slot killed during a tick gets no further calls.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      const std::vector<Slot> now = entries;
      for (const Slot& s : now) {
        if (s.kind == kTimerKindDeviceLink && Has(s.object))
          s.object->OnTimer();
      }
    }
  }
  bool Has(const CSDevice* object) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Slot& s) { return s.object == object; });
  }
  double PeriodOf(const CSDevice* object) const {
    for (const Slot& s : entries)
      if (s.object == object)
        return s.seconds;
    return 0.0;
  }

  std::vector<Slot> entries;
  int adds = 0;
  int kills = 0;
};
