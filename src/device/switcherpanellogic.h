// What the device layer uses of the switcher panel logic, which lies above it: pushing a
// device's state into its panel and the windows. The panel logic implements it; the main
// window hands it out (IDeviceHost::SwitcherPanelLogic), and without one nothing happens.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class CDeviceProject;
class CSDevice;

class ISwitcherPanelLogic {
public:
  virtual ~ISwitcherPanelLogic() = default;

  // Fits a freshly loaded panel project to the device: its title, the per-input and
  // per-output element groups, then a refresh from the device state. The device keeps the
  // project already.
  virtual void FitPanelToDevice(CSDevice& /*device*/, CDeviceProject* /*project*/) {}
  // A panel of many ports gets its port lines as its lists want them (in view and near it, a
  // scroll, a current row), over turns of the window's loop: fills up to `lines` more of the
  // lines wanted; true while wanted lines are left. 0 lines only asks whether any line is left,
  // wanted or not. With `stop`, it is asked after every few lines and ends the call when it
  // says so: one call fills a turn's share.
  virtual bool ContinuePanelFit(CSDevice& /*device*/, int /*lines*/, const std::function<bool()>& /*stop*/ = {}) {
    return false;
  }
  // Fills every port line the fitting left, wanted or not; true when there were some.
  virtual bool FinishPanelFit(CSDevice& /*device*/) { return false; }
  // The device's panel goes: the lines it left are never filled.
  virtual void DropPanelFit(CSDevice& /*device*/) {}
  // The NV540 IP switcher panel's list rows: each port's name and address again.
  virtual void FillIPSwitcherLists(CSDevice& /*device*/) {}
  // The IP switcher panel's list rows coloured by the state of their ports.
  virtual void ColorPanelLists(CSDevice& /*device*/) {}
  // One port's (from 0) name again where the IP switcher panel shows it (a name typed in its
  // Properties panel); nothing when the device has no panel project.
  virtual void ShowPortName(CSDevice& /*device*/, bool /*output*/, int /*index*/) {}
  // These outputs' (from 0) indicators show the input whose group the output carries now, and
  // the chosen output's marker too when it is one of them (kinds 34, 32 and 40). A group reply
  // moves one or a few: the cost follows the outputs given, not the panel's size.
  virtual void ShowRoutedInputs(CSDevice& /*device*/, const std::vector<int>& /*outputs*/) {}
  // The NV540 panel's audio page again from the device state.
  virtual void RefreshAudioPage(CSDevice& /*device*/) {}
  // Writes the panel's title again from the device's name and address (they may arrive after
  // the fitting); nothing when the device has no panel project.
  virtual void RetitlePanel(CSDevice& /*device*/) {}
  // Copies the device's state (names, selections, flags, values) into the pages of the panel
  // project that shows it; nothing when the device has no panel project.
  virtual void RefreshPanel(CSDevice& device) = 0;
  // Asks the device's main window to repaint the canvas.
  virtual void InvalidateCanvas(CSDevice& device) = 0;
  // Asks the device's main window to show the device in the Properties pane.
  virtual void ShowInProperties(CSDevice& device) = 0;
  // Sets the named image element of the device's panel to the texture (a preview picture).
  virtual void SetInputPreviewImage(CSDevice& /*device*/, const QString& /*element*/, const QString& /*texture*/) {}
  virtual void SetOutputPreviewImage(CSDevice& /*device*/, const QString& /*element*/, const QString& /*texture*/) {}
  // Routes one input to one output (both from 1): a receiver's stream group on the IP
  // switcher, one routing line on the other kinds. True when the route was taken or sent.
  virtual bool RouteOutput(CSDevice& /*device*/, int /*input*/, int /*output*/) { return false; }
  // Events of the device's panel: a completed button press, a slider value, the video-wall
  // touch pad.
  virtual void OnPanelEvent(CSDevice& /*device*/, const QString& /*element*/, CDeviceProject* /*project*/) {}
  virtual void OnPanelSlider(CSDevice& /*device*/, const QString& /*element*/, const QString& /*value*/,
                             CDeviceProject* /*project*/) {}
  virtual void OnVideoWallTouchDown(CSDevice& /*device*/, const QString& /*element*/, int /*x*/, int /*y*/,
                                    CDeviceProject* /*project*/) {}
  virtual void OnVideoWallTouchUp(CSDevice& /*device*/, const QString& /*element*/, int /*x*/, int /*y*/,
                                  CDeviceProject* /*project*/) {}
  virtual void OnVideoWallTouchDrag(CSDevice& /*device*/, const QString& /*element*/, int /*x*/, int /*y*/,
                                    CDeviceProject* /*project*/) {}
};
