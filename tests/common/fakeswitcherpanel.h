// A stand-in for the switcher panel logic: does nothing but count the calls.
#pragma once

#include "device/switcherpanellogic.h"

#include <vector>

// Turns each call into an entry in a list and changes nothing on the device. Calls about a whole
// device are kept as device addresses, one list per kind of call, so the order between different
// kinds is lost. Panel input shares a single list of texts instead, which preserves the order of
// presses, slider moves and touches but leaves out the device and the project.
class FakeSwitcherPanelLogic : public ISwitcherPanelLogic {
public:
  void RefreshPanel(CSDevice& device) override { refreshes.push_back(&device); }
  void InvalidateCanvas(CSDevice& device) override { invalidations.push_back(&device); }
  void ShowInProperties(CSDevice& device) override { propertiesShown.push_back(&device); }
  void RetitlePanel(CSDevice& device) override { retitles.push_back(&device); }
  void SetInputPreviewImage(CSDevice&, const QString& element, const QString& texture) override {
    // Inputs and outputs share one list, so the leading "in" or "out" is what tells them apart.
    previewImages.push_back("in " + element + " " + texture);
  }
  void SetOutputPreviewImage(CSDevice&, const QString& element, const QString& texture) override {
    previewImages.push_back("out " + element + " " + texture);
  }

  void OnPanelEvent(CSDevice&, const QString& element, CDeviceProject*) override {
    panelEvents.push_back("press " + element);
  }
  void OnPanelSlider(CSDevice&, const QString& element, const QString& value, CDeviceProject*) override {
    panelEvents.push_back("slider " + element + " " + value);
  }
  void OnVideoWallTouchDown(CSDevice&, const QString& element, int x, int y, CDeviceProject*) override {
    // A touch on "wall" at x 10, y 20 is recorded as "down wall 10 20".
    panelEvents.push_back(QStringLiteral("down %1 %2 %3").arg(element).arg(x).arg(y));
  }
  void OnVideoWallTouchUp(CSDevice&, const QString& element, int x, int y, CDeviceProject*) override {
    panelEvents.push_back(QStringLiteral("up %1 %2 %3").arg(element).arg(x).arg(y));
  }
  void OnVideoWallTouchDrag(CSDevice&, const QString& element, int x, int y, CDeviceProject*) override {
    panelEvents.push_back(QStringLiteral("drag %1 %2 %3").arg(element).arg(x).arg(y));
  }

  std::vector<QString> panelEvents;  // the panel's events, in order
  // Only addresses are stored; the devices must outlive any test code that looks through them.
  std::vector<CSDevice*> refreshes;
  std::vector<CSDevice*> invalidations;
  std::vector<CSDevice*> propertiesShown;
  std::vector<CSDevice*> retitles;
  std::vector<QString> previewImages;
};
