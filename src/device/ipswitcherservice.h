// What the device layer asks of the IP switcher system, which lies above it: building a
// switcher's input and output records. The IP switcher system implements it and the main
// window hands it out (IDeviceHost::IPSwitcherService); until then the device uses the basic
// form below, which fills only the device's own records.
#pragma once

#include <QString>

class CSDevice;

class IIPSwitcherService {
public:
  virtual ~IIPSwitcherService() = default;
  // Turns the device into an IP switcher of `inputs` x `outputs` whose ids start at `firstId`.
  virtual bool CreateIPSwitcher(CSDevice& device, const QString& name, int inputs, int outputs,
                                int firstId) = 0;
};

// The basic form: file name, device name, counts and fresh input and output records.
class CBasicIPSwitcherService : public IIPSwitcherService {
public:
  bool CreateIPSwitcher(CSDevice& device, const QString& name, int inputs, int outputs,
                        int firstId) override;
};
