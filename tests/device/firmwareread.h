// A firmware file chosen for a device is read on the program's file pool: the turns until the
// read is taken in (the image kept, or the file refused and said).
#pragma once

#include "device/csdevice.h"

#include <QTest>

inline bool WaitForFirmwareRead(const CSDevice& device) {
  return QTest::qWaitFor([&] { return !device.FirmwareFileReadUnderway(); }, 10000);
}
