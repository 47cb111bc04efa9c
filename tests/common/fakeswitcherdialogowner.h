// A stand-in for the main window as the switcher naming and loading dialogs see it: a list of
// switcher names, a controller report that adds entries as the main window does, and counters.
#pragma once

#include "ui/switcherdialogowner.h"

#include <QComboBox>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class FakeSwitcherDialogOwner : public ISwitcherDialogOwner {
public:
  bool IsSwitcherNameUsed(const QString& name) override {
    names.push_back(name);
    return switcherNames.contains(name, Qt::CaseSensitive);
  }
  int FillControllerCombo(QComboBox& combo) override {
    for (const auto& [text, device] : report)
      AddDeviceEntry(combo, text, device);
    return static_cast<int>(report.size());
  }
  void StartSwitcherDownload() override {
    ++startDownload;
    if (onStartDownload)
      onStartDownload();
  }
  void SaveStatusLog() override { ++saveStatusLog; }

  QStringList switcherNames;
  std::vector<std::pair<QString, CSDevice*>> report;  // the controller entries offered
  std::function<void()> onStartDownload;              // e.g. starts the test's download timer

  QStringList names;  // every name asked about
  int startDownload = 0;
  int saveStatusLog = 0;
};
