// The real switcher panel logic behind a wrapper that counts its refreshes and records slider
// values, so an end-to-end test knows when a report was drawn. Every entry reaches the real one.
#pragma once

#include "device/switcherpanellogic.h"

#include <QStringList>

// Decorator over the panel logic interface: install it where callers look up their logic, and each
// call passes through to the wrapped object with its arguments unchanged. Two calls also leave a
// trace in public fields that a test polls or compares. Calls the wrapped object makes on itself
// bypass this class, so they leave no trace.
class CountingPanelLogic : public ISwitcherPanelLogic {
public:
  // Pass the logic currently installed before replacing that pointer with this wrapper; wrapping
  // itself would recurse without end.
  explicit CountingPanelLogic(ISwitcherPanelLogic* real) : m_real(real) {}
  void FitPanelToDevice(CSDevice& d, CDeviceProject* p) override { m_real->FitPanelToDevice(d, p); }
  void FillIPSwitcherLists(CSDevice& d) override { m_real->FillIPSwitcherLists(d); }
  void ColorPanelLists(CSDevice& d) override { m_real->ColorPanelLists(d); }
  void RefreshAudioPage(CSDevice& d) override { m_real->RefreshAudioPage(d); }
  void RetitlePanel(CSDevice& d) override { m_real->RetitlePanel(d); }
  void RefreshPanel(CSDevice& d) override {
    // Counted before forwarding, so a rise alone shows the refresh began; a test compares against
    // a count taken earlier.
    ++refreshes;
    m_real->RefreshPanel(d);
  }
  void InvalidateCanvas(CSDevice& d) override { m_real->InvalidateCanvas(d); }
  void ShowInProperties(CSDevice& d) override { m_real->ShowInProperties(d); }
  void SetInputPreviewImage(CSDevice& d, const QString& e, const QString& t) override {
    m_real->SetInputPreviewImage(d, e, t);
  }
  void SetOutputPreviewImage(CSDevice& d, const QString& e, const QString& t) override {
    m_real->SetOutputPreviewImage(d, e, t);
  }
  bool RouteOutput(CSDevice& d, int i, int o) override { return m_real->RouteOutput(d, i, o); }
  void OnPanelEvent(CSDevice& d, const QString& e, CDeviceProject* p) override { m_real->OnPanelEvent(d, e, p); }
  void OnPanelSlider(CSDevice& d, const QString& e, const QString& v, CDeviceProject* p) override {
    // Element and value joined by an equals sign, in call order: "Vol" with "40" is kept as
    // "Vol=40".
    sliders << e + "=" + v;
    m_real->OnPanelSlider(d, e, v, p);
  }
  void OnVideoWallTouchDown(CSDevice& d, const QString& e, int x, int y, CDeviceProject* p) override {
    m_real->OnVideoWallTouchDown(d, e, x, y, p);
  }
  void OnVideoWallTouchUp(CSDevice& d, const QString& e, int x, int y, CDeviceProject* p) override {
    m_real->OnVideoWallTouchUp(d, e, x, y, p);
  }
  void OnVideoWallTouchDrag(CSDevice& d, const QString& e, int x, int y, CDeviceProject* p) override {
    m_real->OnVideoWallTouchDrag(d, e, x, y, p);
  }

  int refreshes = 0;
  QStringList sliders;

private:
  // Not owned and not checked for null; it must outlive the wrapper's last call.
  ISwitcherPanelLogic* m_real;
};
