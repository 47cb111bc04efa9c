// Identification by the device link: placeholders until the device link code is merged,
// which replaces this file.
#include "device/csdevice.h"

bool CSDevice::IdentifyFromReply(const QString&) { return false; }

void CSDevice::OnIdentified() {}
