/*
 * Turns a device into an IP switcher by replacing its input and output records with numbered blank
 * ones. The device's own call hands the work to the service its owner offers and falls back on the
 * basic form when there is no owner or no service. Either way the device is changed in place.
 */
#include "device/ipswitcherservice.h"

#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"

#include <memory>

namespace {

std::unique_ptr<IODeviceInfo> BlankRecord(const QString& name, int id) {
  auto io = std::make_unique<IODeviceInfo>();
  io->m_strName = name;
  io->m_strMAC = QStringLiteral("00:00:00:00:00:00");
  io->m_strHost = QStringLiteral("0.0.0.0");
  io->m_nIndex = -1;
  io->m_nState = 0;
  io->m_nId = id;
  io->m_nSystemId = id;
  return io;
}

// Ids wrap at 32 bits like the device's own counters rather than overflow.
int Offset(int first, int position) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 at position 1
  // becomes -2147483648.
  return static_cast<int>(static_cast<unsigned>(first) + static_cast<unsigned>(position));
}

}  // namespace

bool CBasicIPSwitcherService::CreateIPSwitcher(CSDevice& device, const QString& name, int inputs,
                                               int outputs, int firstId) {
  // m_nKind must be set before this call, since it picks the file extension.
  device.m_strSwitcherFile = name + (device.m_nKind == KIND_NV540_SWITCHER ? QStringLiteral(".qsw")
                                                                           : QStringLiteral(".swt"));
  device.m_SwitcherFileRead = {};
  device.m_Edit.m_strName = name;
  device.m_nInputs = inputs;
  device.m_nOutputs = outputs;
  device.m_nStart = firstId;
  device.m_Inputs.clear();
  device.m_Outputs.clear();
  // Inputs and outputs count from the same firstId: with 10, Input 1 and Output 1 both get id 10
  // and Input 2 gets 11.
  for (int i = 0; i < inputs; ++i)
    device.m_Inputs.push_back(BlankRecord(QString::asprintf("Input %d", i + 1), Offset(firstId, i)));
  for (int o = 0; o < outputs; ++o)
    device.m_Outputs.push_back(BlankRecord(QString::asprintf("Output %d", o + 1), Offset(firstId, o)));
  device.m_bModified = 1;
  return true;
}

bool CSDevice::CreateIPSwitcher(const QString& name, int inputs, int outputs, int firstId) {
  IIPSwitcherService* service = m_pOwner ? m_pOwner->IPSwitcherService() : nullptr;
  if (service)
    return service->CreateIPSwitcher(*this, name, inputs, outputs, firstId);
  CBasicIPSwitcherService basic;
  return basic.CreateIPSwitcher(*this, name, inputs, outputs, firstId);
}
