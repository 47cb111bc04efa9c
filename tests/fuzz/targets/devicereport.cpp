// Device reports: the tagged probe reply, the scan reply, the network block and the status
// report, each read by a device of a chosen kind and port count.
#include "fuzztargets.h"

#include "device/csdevice.h"
#include "device/devicetables.h"

#include <QString>
#include <algorithm>

namespace {

using Entry = void (CSDevice::*)(const QString&);
constexpr Entry kEntries[] = {&CSDevice::ParseDeviceReply, &CSDevice::ParseScanReply,
                              &CSDevice::ParseNetworkStatus, &CSDevice::ParseStatusReport};

// Matrix entries hold an input number, whatever the report says.
void CheckInputs(const MatrixInts& a, int inputs) {
  for (int v : a)
    FUZZ_CHECK(v >= 1 && v <= inputs);
}

}  // namespace

int FuzzDeviceReport(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  CSDevice d;
  d.m_nKind = data[0] % kDeviceKindCount;
  d.m_nInputs = d.m_nOutputs = data[1] >> 2;
  const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
  (d.*kEntries[data[1] & 3])(reply);

  // An identified model brings its own port count; no section reads beyond the larger one.
  const int inputs = std::max({kMatrixSize, d.m_nInputs, static_cast<int>(data[1] >> 2)});
  CheckInputs(d.m_aVideoInput, inputs);
  CheckInputs(d.m_aAudioInput, inputs);
  for (int v : d.m_aEDID)
    FUZZ_CHECK(v == 0 || (v >= 1 && v <= kMatrixSize) || (v >= 17 && v <= 30));
  return 0;
}
