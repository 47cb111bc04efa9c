// The controller link's reply parser, byte by byte, with a chosen command in flight.
#include "fuzztargets.h"

#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/faketransport.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "device/replyparser.h"

#include <memory>

int FuzzControllerReply(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  CSDevice::SetLinkWait([](int) {});  // the handlers' pauses cost nothing here

  FakeDeviceHost host;
  FakeSwitcherPanelLogic panel;
  FakeControllerTransport transport;
  host.panelLogic = &panel;
  {
    CSDevice d(&host);
    d.m_nKind = data[0] % kDeviceKindCount;
    d.m_nLinkType = data[3] & 3;
    d.m_pTransport = &transport;
    // Name reads index the input and output records by the command's parameter.
    const int records = (data[3] >> 2) & 15;
    for (int i = 0; i < records; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    }
    d.m_nInputs = d.m_nOutputs = records;
    d.m_pController = std::make_unique<CControllerLink>(&d, (data[3] & 0x40) ? 0 : d.m_nKind);
    CControllerLink& link = *d.m_pController;
    link.m_nCurrentCommand = data[1];
    link.m_nParameter = static_cast<int8_t>(data[2]);
    link.m_bReady = 0;

    for (size_t i = 4; i < size; ++i) {
      link.OnReceiveChar(data[i]);
      FUZZ_CHECK(link.m_nFrameLength >= 0 && link.m_nFrameLength < kFrameBufferSize);
      FUZZ_CHECK(link.m_Reply.Size() <= kPromptReplyLimit);
    }
  }
  return 0;
}
