// A recording stand-in for the controller protocol driver, until it lands.
#include "device/hc_controller.h"

// Calls only leave marks: session purposes in order, received bytes, and counts of ticks and read
// requests. Nothing here fills the ring or sends a word.
CControllerLink::CControllerLink(CSDevice* device, int linkKind)
    : m_pDevice(device), m_nLinkKind(linkKind) {}
CControllerLink::~CControllerLink() = default;

void CControllerLink::StartSession(int purpose) {
  // Without a device the session is not recorded and the earlier purpose stays.
  if (!m_pDevice)
    return;
  m_nPurpose = purpose;
  m_StubSessions.push_back(purpose);
}

// Bytes pile up unparsed, so no reply completes here.
void CControllerLink::OnReceiveChar(uint8_t c) { m_strStubReceived.push_back(static_cast<char>(c)); }
void CControllerLink::OnTick() { ++m_nStubTicks; }
void CControllerLink::QueueReadAllSettings() { ++m_nStubReadAll; }
void CControllerLink::QueueNameReads() { ++m_nStubNameReads; }
