// A recording stand-in for the main window's TCP link to a controller.
#pragma once

#include "device/controllertcp.h"

#include <QStringList>
#include <string>
#include <vector>

// Keeps the link's state in public fields, so a test presets whether a connect succeeds and
// whether the link is busy, then reads back what was asked of it. Both send methods depend on the
// connected flag, which a reconnect or reset sets: a send while disconnected returns 0 and leaves
// no record.
class FakeControllerTcp : public IControllerTcpLink {
public:
  bool IsControllerConnected() override { return connected; }
  int ReconnectController(const QString& ip, const QString& port) override {
    reconnects << ip + ":" + port;
    connected = acceptConnect;
    return connected ? 1 : 0;
  }
  void ResetControllerLink() override {
    ++resets;
    connected = false;
  }
  bool IsControllerBusy() override { return busy; }
  void PauseControllerLink(int ms) override { pauses.push_back(ms); }
  int SendRawToController(const uint8_t* bytes, int count) override {
    if (!connected)
      return 0;
    // Appended by length, so zero bytes are kept; successive sends run together without a
    // boundary.
    raw.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    return 1;
  }
  int SendControllerCommand(const QString& text) override {
    if (!connected)
      return 0;
    sent << text;
    return 1;
  }

  bool connected = false;
  bool acceptConnect = true;
  bool busy = false;
  std::vector<int> pauses;
  QStringList reconnects;
  QStringList sent;
  std::string raw;
  int resets = 0;
};
