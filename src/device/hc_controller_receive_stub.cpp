// Received bytes are dropped until the reply parser lands (it replaces this file).
#include "device/hc_controller.h"

void CControllerLink::OnReceiveChar(uint8_t) {}
