// What the IP switcher model needs of the main window, which owns the found units, the
// video-over-IP tables, the selection and the controller TCP link. The main window implements
// it; tests pass a recording fake.
#pragma once

#include <QString>
#include <vector>

class CIPCommandEngine;
class CSDevice;
class IControllerTcpLink;
struct IODeviceInfo;

class IIPSwitcherHost {
public:
  virtual ~IIPSwitcherHost() = default;

  // The found NV540 encoders (kind 37) and decoders (kind 38), in list order: a kind-39
  // switcher entry's `index` is a position in one of them.
  virtual int EncoderCount() = 0;
  virtual CSDevice* EncoderAt(int index) = 0;
  virtual int DecoderCount() = 0;
  virtual CSDevice* DecoderAt(int index) = 0;

  // The transmitter and receiver tables, the selected records and the request ring: a kind-40
  // switcher entry's `index` is a position in one of the tables.
  virtual CIPCommandEngine& IPEngine() = 0;
  // Selects the record again (its group id changed while it was the selected one).
  virtual void SelectIPTransmitter(int index, bool show, bool read) = 0;
  virtual void SelectIPReceiver(int index, bool show, bool read) = 0;

  // The main window's selected device (null for none); the link serves it outside a pass.
  virtual CSDevice* SelectedDevice() = 0;
  // True while one of the main window's lists or slots still holds the device: commands that
  // wait for the link check the devices they were given before they use them.
  virtual bool IsDeviceAlive(const CSDevice* device) = 0;
  // The single TCP link to a controller or unit; null when there is none.
  virtual IControllerTcpLink* ControllerTcpLink() = 0;

  // The folder of the configuration files, ending in '/'.
  virtual QString SwitchersFolder() = 0;

  // The tick of the unit commands still to go out (CIPSwitcher::OnPassTick): started with its
  // period while there are some, stopped when none is left.
  virtual void StartPassTimer(double seconds) = 0;
  virtual void StopPassTimer() = 0;

  // --- the main window's other services that binding and the scan switchers use; until their
  //     owners exist they do nothing
  // The scan switchers and the edited one (entry 0 kind 40, entry 1 kind 39, entry 2 edited).
  virtual int SwitcherCount() { return 0; }
  virtual CSDevice* SwitcherAt(int) { return nullptr; }
  // The encoder whose probe returned a configuration text; null when none.
  virtual CSDevice* ConfigurationDevice() { return nullptr; }
  virtual void ShowDeviceOnCanvas(CSDevice*, bool /*force*/) {}
  // Shown on a later turn of the window's loop, so that the step asking ends first.
  virtual void ShowDeviceOnCanvasSoon(CSDevice* device) { ShowDeviceOnCanvas(device, true); }
  // An element property of the switcher's panel project; nothing without a project.
  virtual void SetElementProperty(CSDevice& /*sw*/, int /*flag*/, const QString& /*page*/, const QString& /*subPage*/,
                                  const QString& /*group*/, const QString& /*element*/, const QString& /*property*/,
                                  const QString& /*value*/) {}
  // The panel's input and output lists: their colours by entry state, their names and addresses.
  virtual void ColorPanelLists(CSDevice&) {}
  virtual void FillIPSwitcherLists(CSDevice&) {}
  // The panel of the switcher, when one is shown, shows the input these outputs (from 0)
  // carry now.
  virtual void ShowRoutes(CSDevice&, const std::vector<int>& /*outputs*/) {}
  // The Devices tree again, and an entry selected in the IP System view.
  virtual void RefreshProjectView() {}
  virtual void SelectSwitcherEntry(CSDevice& /*sw*/, IODeviceInfo* /*entry*/, bool /*input*/) {}
  // The IP System tree again, keeping its first visible entry in view.
  virtual void RefreshIPSystemTree() {}
  // The record holds a group the user set (a route) that the unit does not have yet: a command
  // that drops units asks about it.
  virtual void NoteUserGroup(int /*index*/, bool /*transmitter*/) {}
};
