// A recording stand-in for the main window as the device layer sees it.
#pragma once

#include "common/fakecontrollertcp.h"
#include "common/fakedevicetimers.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/ipswitcherservice.h"
#include "device/switcherpanellogic.h"

#include <QStringList>
#include <vector>

class FakeDeviceHost : public IDeviceHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { log += text; lines << text; }
  void AddStatusLineTimed(const QString& text) override { AddStatusLine(FormatTimeStamp() + text); }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override { shown.push_back(device); }
  int TrafficLogLevel() const override { return traffic; }
  void RefreshIPSwitcher() override { ++ipSwitcherRefreshes; }
  void InvalidateCanvas() override { ++canvasInvalidations; }
  IIPSwitcherService* IPSwitcherService() override { return ipSwitcher; }
  ISwitcherPanelLogic* SwitcherPanelLogic() override { return panelLogic; }
  void OnPreviewFailed(uint32_t key) override { previewFailures.push_back(key); }
  int OnPreviewResponse(const QString& address, uint32_t key, int unitKind) override {
    previewResponses.push_back({address, key, unitKind});
    return 0;
  }

  // --- device links
  // The selection slots do what the main window's do (a kinder fake hides faults): the other
  // slot's device and the slot's previous one have their links closed, and a newly selected
  // device has its link opened. Each call is recorded.
  void SelectDevice(CSDevice* device, bool showAgain) override {
    selected.push_back({device, showAgain});
    Select(selectedDevice, canvasDevice, device, showAgain);
  }
  void SelectCanvasDevice(CSDevice* device, bool showAgain) override {
    canvasSelected.push_back({device, showAgain});
    Select(canvasDevice, selectedDevice, device, showAgain);
  }
  void Select(CSDevice*& slot, CSDevice*& other, CSDevice* device, bool showAgain) {
    if (CSDevice* closing = other) {
      other = nullptr;
      closing->CloseLink();
    }
    if (device && device == slot) {
      if (showAgain)
        ShowDevicePropertiesIfSelected(device);
      return;
    }
    if (slot)
      slot->CloseLink();
    slot = device;
    if (!device)
      return;
    ShowDevicePropertiesIfSelected(device);
    device->OnLinkOpened(false);
  }
  void RefreshProjectView() override { ++projectRefreshes; }
  IDeviceTimers* DeviceTimers() override { return &ticker; }
  IControllerTcpLink* ControllerTcpLink() override { return &tcp; }
  qxms::IMessagePoster* MessagePoster() override { return poster; }

  QString log;
  QStringList lines;
  std::vector<CSDevice*> shown;
  int traffic = 0;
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

  struct Selection {
    CSDevice* device;
    bool showAgain;
  };
  std::vector<Selection> selected;
  std::vector<Selection> canvasSelected;
  CSDevice* selectedDevice = nullptr;  // the slots
  CSDevice* canvasDevice = nullptr;
  int projectRefreshes = 0;
  ManualTicker ticker;
  FakeControllerTcp tcp;
  qxms::IMessagePoster* poster = nullptr;
};
