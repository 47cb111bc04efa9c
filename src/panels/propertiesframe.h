// What the Properties host and its panels ask of the main window, which lies above them. The
// window's panes (CFramePanes) implement it; tests pass a recording fake.
#pragma once

#include <QString>

class CIPCommandEngine;
class CIPSwitcher;
class CSDevice;
struct IODeviceInfo;

class IPropertiesFrame {
public:
  virtual ~IPropertiesFrame() = default;

  // Button 0 "Read Device Settings", 1 "Update Device Settings" of the Properties toolbar;
  // bit 0 of the state enables, bit 1 checks.
  virtual void SetPropertiesToggle(int toggle, int state) = 0;
  // The task-panel theme that belongs to the window's docking-pane theme.
  virtual int GetTaskPanelTheme() = 0;
  // Shows the device again when it is the selected, canvas or directly connected device.
  virtual void ShowDevicePropertiesIfSelected(CSDevice* device) = 0;
  // Not 0 while the window's own keys have switched the video firmware buttons on.
  virtual int GetVideoFirmwareFlag() { return 0; }
  // Pushes the canvas device's selected output's audio values into its panel's audio page.
  virtual void RefreshCanvasAudioPage() {}
  // Shows the firmware warning with `text`; 1 when the user confirms with OK, else 0.
  virtual int ConfirmInitWarning(const QString& /*text*/) { return 1; }

  // --- the IP switcher being edited (entry 2 of the switcher list), for its input and output
  //     panels; null when there is none
  virtual CSDevice* EditedIPSwitcher() { return nullptr; }
  // Binds the switcher's inputs (outputs) again after the entry's MAC address changed.
  virtual void RebuildIPInputs(CSDevice& /*sw*/, IODeviceInfo* /*entry*/) {}
  virtual void RebuildIPOutputs(CSDevice& /*sw*/, IODeviceInfo* /*entry*/) {}
  // The IP System tree again, keeping its first visible input or output.
  virtual void RefreshIPSystemTree() {}
  // An IP System endpoint's name changed in its panel: the canvas shows the new name at once.
  virtual void ShowEndpointName(IODeviceInfo* /*record*/, bool /*input*/) {}
  // Where the unit the edited switcher's entry names stands: on the network (its name and
  // address), not on the network, or none named; empty without a switcher holding the entry.
  virtual QString SwitcherEntryUnitText(const IODeviceInfo* /*entry*/, bool /*input*/) { return QString(); }
  // --- what the video-over-IP panels use: the request ring, the tables, the selection and
  //     the masks live in the engine; null while there is none
  virtual CIPCommandEngine* IPCommandEngine() { return nullptr; }
  // The switcher model and entry 2 of the IP switcher list (the edited switcher) when there
  // are more than two entries.
  virtual CIPSwitcher* IPSwitcherModel() { return nullptr; }
  // Re-binds and redraws after a unit counted as lost (35 transmitter, 36 receiver).
  virtual void RefreshAllDevices(int /*kind*/, int /*index*/) {}
  // The Devices tree again, keeping its first visible item.
  virtual void RefreshProjectView() {}
  virtual void AddStatusLine(const QString& /*text*/) {}
  // AddStatusLine with the log's time stamp in front.
  virtual void AddStatusLineTimed(const QString& /*text*/) {}
  virtual bool SaveStatusLog() { return false; }
};
