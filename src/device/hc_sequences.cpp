#include "device/hc_controller.h"

// The read-all and write-changed batches are not built yet: until they are, these queue nothing,
// and a read or write request only opens the session.
void CControllerLink::QueueReadAllSettings() {}

void CControllerLink::QueueChangedSettings() {}
