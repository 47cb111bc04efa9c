// A recording stand-in for the main window as the device layer sees it.
#pragma once

#include "device/devicehost.h"
#include "device/ipswitcherservice.h"
#include "device/switcherpanellogic.h"

#include <QStringList>
#include <utility>
#include <vector>

class FakeDeviceHost : public IDeviceHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { log += text; lines << text; }
  void AddStatusLineTimed(const QString& text) override { AddStatusLine(FormatTimeStamp() + text); }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override { shown.push_back(device); }
  int TrafficLogLevel() const override { return traffic; }
  bool IsControllerConnected() override { return controllerConnected; }
  void SelectCanvasDevice(CSDevice* device, bool showAgain) override {
    canvasSelections.push_back({device, showAgain});
  }
  void RefreshProjectView() override { ++projectViewRefreshes; }
  void RefreshIPSwitcher() override { ++ipSwitcherRefreshes; }
  void InvalidateCanvas() override { ++canvasInvalidations; }
  IIPSwitcherService* IPSwitcherService() override { return ipSwitcher; }
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return panelLogic; }
  void OnPreviewFailed(uint32_t key) override { previewFailures.push_back(key); }
  int OnPreviewResponse(const QString& address, uint32_t key, int unitKind) override {
    previewResponses.push_back({address, key, unitKind});
    return 0;
  }

  QString log;
  QStringList lines;
  std::vector<CSDevice*> shown;
  int traffic = 0;
  bool controllerConnected = true;
  std::vector<std::pair<CSDevice*, bool>> canvasSelections;
  int projectViewRefreshes = 0;
  int ipSwitcherRefreshes = 0;
  int canvasInvalidations = 0;
  IIPSwitcherService* ipSwitcher = nullptr;  // null: devices build their basic switcher records
  ISwitcherPanelLogic* panelLogic = nullptr;
  struct PreviewResponse {
    QString address;
    uint32_t key;
    int unitKind;
  };
  std::vector<uint32_t> previewFailures;
  std::vector<PreviewResponse> previewResponses;
};
