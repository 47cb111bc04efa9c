// The device link as the controller driver sees it: whether the link is up, and how a command
// text reaches the device. The device link code implements it for each CSDevice; tests pass a
// recording fake.
#pragma once

#include <QString>

class IControllerTransport {
public:
  virtual ~IControllerTransport() = default;

  // Serial link: the port is open; network link: the main window's TCP link is connected.
  virtual bool IsLinkOpen() = 0;
  // Asks the main window to reconnect its TCP link to the device (nothing on a serial link).
  virtual void ConnectNetworkLink() = 0;
  // Sends the open command of the device's link type (the HC4100 first enters sequence
  // mode). Returns the count of bytes sent; 0 is a failure.
  virtual int SendOpenCommand() = 0;
  // Sends a command text by the device's path. Returns the count of bytes sent; 0 is a failure.
  virtual int SendCommand(const QString& text) = 0;
  // Starts the bootloader download of a device that already runs its bootloader.
  virtual void StartBootloader() = 0;
  // The device's link tick: start it with a period in seconds, or stop it.
  virtual void StartTimer(double seconds) = 0;
  virtual void StopTimer() = 0;
  // Gives the device time to act on a text just sent (milliseconds): the device's next ticks
  // pass without sending. Never a wait on the calling thread.
  virtual void Pause(int ms) = 0;
  // The network link is being reset or connected: the driver's tick waits for it (the link's
  // steps run ticks of their own).
  virtual bool IsLinkBusy() = 0;
};
