// The periodic ticks a device needs, as the device layer sees the canvas view's timer
// service. The canvas implements it; tests pass a manual ticker.
#pragma once

class CSDevice;

// Timer kind of a device's link tick; the service calls CSDevice::OnTimer for it.
constexpr int kTimerKindDeviceLink = 3;

class IDeviceTimers {
public:
  virtual ~IDeviceTimers() = default;
  // Takes a timer slot for (object, kind) and ticks it every `seconds`.
  virtual void AddTimer(CSDevice* object, double seconds, int kind) = 0;
  // Frees the slot of the object and stops its ticks; nothing when it has none.
  virtual void KillTimerForObject(CSDevice* object) = 0;
};
