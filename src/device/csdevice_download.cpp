// Entry points of the bootloader firmware download, which the link calls. The download itself
// is not built yet: a device never enters the downloading state, so these stay idle.
#include "device/csdevice.h"

void CSDevice::OnDownloadTick() {}
void CSDevice::OnBootloaderByte(uint8_t) {}
void CSDevice::OnBootloaderByteKind10(uint8_t) {}
void CSDevice::StartBootloader() {}
