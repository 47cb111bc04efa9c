// A recording stand-in for a device's link as the controller driver sees it.
#pragma once

#include "device/controllertransport.h"

#include <QStringList>
#include <functional>
#include <vector>

// Lets a test script the link's answers and inspect what the driver sent, timed and paused. No
// timer runs and no pause waits: both are only noted.
class FakeControllerTransport : public IControllerTransport {
public:
  bool IsLinkOpen() override { return linkOpen; }
  void ConnectNetworkLink() override {
    ++reconnects;
    // A connect leaves linkOpen as it was; a test that wants the link to come up sets it in this
    // callback.
    if (onConnect)
      onConnect();
  }
  int SendOpenCommand() override {
    ++openCommands;
    return openResult;
  }
  int SendCommand(const QString& text) override {
    // Recorded before the result is chosen, so failed sends are listed too.
    sent << text;
    // With sendResult -1, "abc" returns 3.
    return sendResult < 0 ? static_cast<int>(text.size()) : sendResult;
  }
  void StartBootloader() override { ++bootloaderStarts; }
  void StartTimer(double seconds) override { timerPeriods.push_back(seconds); }
  void StopTimer() override { ++timerStops; }
  void Pause(int ms) override { pauses.push_back(ms); }
  bool IsLinkBusy() override { return busy; }

  bool linkOpen = true;
  bool busy = false;
  int openResult = 8;   // bytes of "(OpenIP)"
  int sendResult = -1;  // -1: the text's length; 0: every send fails
  QStringList sent;
  int reconnects = 0;
  std::function<void()> onConnect;
  int openCommands = 0;
  int bootloaderStarts = 0;
  std::vector<double> timerPeriods;
  int timerStops = 0;
  std::vector<int> pauses;
};
