// Stand-ins for device operations that the link calls and that other parts of the device
// layer provide (the firmware download, the IP switcher records), until they land.
#include "device/csdevice.h"

void CSDevice::OnDownloadTick() {}
void CSDevice::OnBootloaderByte(uint8_t) {}
void CSDevice::OnBootloaderByteKind10(uint8_t) {}

bool CSDevice::CreateIPSwitcher(const QString& name, int inputs, int outputs, int firstId) {
  m_Edit.m_strName = name;
  m_nInputs = inputs;
  m_nOutputs = outputs;
  m_nStart = firstId;
  return true;
}
