// The main window's single TCP link to a master controller or unit, as the device layer
// uses it for devices reached over the network. The network subsystem implements it;
// tests pass a fake.
#pragma once

#include <QString>
#include <cstdint>

class IControllerTcpLink {
public:
  virtual ~IControllerTcpLink() = default;
  virtual bool IsControllerConnected() = 0;
  // Resets a connected link first, then connects to the numeric address and port.
  // 1 when connected, else 0.
  virtual int ReconnectController(const QString& ip, const QString& port) = 0;
  // Disconnects (with the link's own short pauses around it).
  virtual void ResetControllerLink() = 0;
  // 1 when the bytes were sent, else 0.
  virtual int SendRawToController(const uint8_t* bytes, int count) = 0;
  // Sends the text as 8-bit characters and logs it; 1 when sent, else 0.
  virtual int SendControllerCommand(const QString& text) = 0;
};
