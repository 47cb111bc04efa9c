// The per-device driver of the controller text protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSDevice;

class CControllerLink {
public:
  CControllerLink(CSDevice* device, int linkKind);
  ~CControllerLink();

  void StartSession(int purpose);
  // One received byte for the reply parser.
  void OnReceiveChar(uint8_t c);
  // The sender, once per link tick.
  void OnTick();
  void QueueReadAllSettings();
  void QueueNameReads();

  CSDevice* m_pDevice = nullptr;
  int m_nLinkKind = 0;   // the device kind when the link was made or last opened
  int m_nPurpose = 0;    // purpose of the current session

  // Recorded calls, until the protocol driver lands.
  std::vector<int> m_StubSessions;
  std::string m_strStubReceived;
  int m_nStubTicks = 0;
  int m_nStubReadAll = 0;
  int m_nStubNameReads = 0;
};
