// A recording stand-in for the main window as the dialogs see it.
#pragma once

#include "ui/dialogowner.h"

#include <functional>

class FakeDialogOwner : public IDialogOwner {
public:
  void SaveStatusLog() override { ++saveStatusLog; }
  void StartScanTimers() override {
    ++startScanTimers;
    if (onStartScan)
      onStartScan();
  }
  void OnScanFinished() override { ++scanFinished; }

  int saveStatusLog = 0;
  int startScanTimers = 0;
  int scanFinished = 0;
  std::function<void()> onStartScan;  // e.g. starts the test's scan timer
};
