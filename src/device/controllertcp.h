// The main window's single TCP link to a master controller or unit, as the device layer
// uses it for devices reached over the network. The network subsystem implements it;
// tests pass a fake.
#pragma once

#include <QString>
#include <cstdint>

// Nothing here waits: resets, reconnects and pauses are steps that the link's own tick runs
// in order, and a send given while steps are pending goes out in its turn.
class IControllerTcpLink {
public:
  virtual ~IControllerTcpLink() = default;
  // Connected, with no reset or connect pending (sends and pauses may be).
  virtual bool IsControllerConnected() = 0;
  // Connected as above, and to this address and port: the link serves one unit at a time, and
  // a unit's words go only over a connection to that unit.
  virtual bool IsControllerConnectedTo(const QString& /*ip*/, const QString& /*port*/) { return IsControllerConnected(); }
  // Starts a reconnect to the numeric address and port (a connected link is reset first).
  // 1 when it is under way or done, 0 when it failed at once or is refused because a reconnect
  // to the same address and port is under way (one to another address goes in after it).
  virtual int ReconnectController(const QString& ip, const QString& port) = 0;
  // Disconnects, with the link's own short pauses around it.
  virtual void ResetControllerLink() = 0;
  // Steps are pending (a reset, a connect, a pause, sends behind them).
  virtual bool IsControllerBusy() = 0;
  // A pause of `ms` among the link's steps: what is given after it goes out after it.
  virtual void PauseControllerLink(int ms) = 0;
  // 1 when the bytes were sent (or wait for their turn behind pending steps), else 0.
  virtual int SendRawToController(const uint8_t* bytes, int count) = 0;
  // Sends the text as 8-bit characters and logs it; 1 when sent (or waiting for its turn),
  // else 0.
  virtual int SendControllerCommand(const QString& text) = 0;
};
