// A stand-in for the switcher panel logic: does nothing but count the calls.
#pragma once

#include "device/switcherpanellogic.h"

#include <vector>

class FakeSwitcherPanelLogic : public ISwitcherPanelLogic {
public:
  void RefreshPanel(CSDevice& device) override { refreshes.push_back(&device); }
  void InvalidateCanvas(CSDevice& device) override { invalidations.push_back(&device); }
  void ShowInProperties(CSDevice& device) override { propertiesShown.push_back(&device); }
  void SetInputPreviewImage(CSDevice&, const QString& element, const QString& texture) override {
    previewImages.push_back("in " + element + " " + texture);
  }
  void SetOutputPreviewImage(CSDevice&, const QString& element, const QString& texture) override {
    previewImages.push_back("out " + element + " " + texture);
  }

  std::vector<CSDevice*> refreshes;
  std::vector<CSDevice*> invalidations;
  std::vector<CSDevice*> propertiesShown;
  std::vector<QString> previewImages;
};
