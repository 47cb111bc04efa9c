// What the IP switcher model needs of the main window, which owns the found units, the
// video-over-IP tables, the selection and the controller TCP link. The main window implements
// it; tests pass a recording fake.
#pragma once

#include <QString>

class CIPCommandEngine;
class CSDevice;
class IControllerTcpLink;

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
};
