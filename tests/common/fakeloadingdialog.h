// A recording stand-in for the firmware loading dialog: what the device reported, in order.
#pragma once

#include "device/firmware.h"

#include <QStringList>
#include <functional>

// Records the progress of a load without opening a window. RunModal only counts the run and calls
// onRun, so whatever should happen while the dialog is up, such as status and progress reports,
// has to be driven from that callback before RunModal returns.
class FakeLoadingDialog : public ILoadingDialog {
public:
  FakeLoadingDialog(QString deviceLine = {}, QString startStatus = {})
      : device(std::move(deviceLine)), status(std::move(startStatus)) {}
  void SetStatusText(const QString& text) override {
    status = text;
    // The constructor's starting text sets status but is not listed here.
    statuses << text;
  }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetResult(int value) override { result = value; }
  void OnLoadFinished() override { ++finishes; }
  void RunModal() override {
    ++runs;
    if (onRun)
      onRun();
  }

  QString device;
  QString status;
  QStringList statuses;
  std::vector<int> progress;
  int result = -1;
  int finishes = 0;
  int runs = 0;
  std::function<void()> onRun;
};
