// The preview address an NV540 unit answers with.
#include "common/fakehost.h"
#include "device/commthread.h"
#include "device/csdevice.h"

#include <gtest/gtest.h>

namespace {

// The address is looked for behind this text; the blank between them is optional, as the rows
// below show.
const QString kKey = QStringLiteral("ASPEED preview image is being generated at:");

TEST(PreviewAddress, AcceptedOnlyForAHostOfTheUnitsNetwork) {
  struct Case {
    QString reply;
    QString address;  // empty: the preview fails
  };
  const std::vector<Case> cases = {
      {kKey + " 192.168.1.77\r\n", "192.168.1.77"},
      {"SPCE0003PRV\r\n" + kKey + "192.168.001.077 and more", "192.168.1.77"},
      {kKey + " 192.168.1.300\r\n", ""},
      {kKey + " 192.168.1\r\n", ""},
      {kKey + "\r\n", ""},
      {"192.168.1.77", ""},          // no key
      {"", ""},                      // empty reply
      {kKey + " 10.0.0.5", ""},      // another network
      {kKey + " 192.168.1.0", ""},   // the network's own address
      {kKey + " 192.168.1.255", ""}, // its broadcast
      {kKey + " 300.168.1.77", ""},
  };
  for (const Case& c : cases) {
    // A new host for each row, because its lists collect what is reported.
    FakeDeviceHost host;
    CSDevice d(&host);
    d.SetOwner(&host);
    d.m_nKind = 38;
    d.m_Dev.m_strIP = QStringLiteral("192.168.001.041");
    d.m_Dev.m_strMask = QStringLiteral("255.255.255.000");
    d.ParsePreviewAddress(38, 4, c.reply);
    if (c.address.isEmpty()) {
      // The failure carries the key given to the call, 4, and is reported exactly once.
      EXPECT_EQ(host.previewFailures, std::vector<uint32_t>{4}) << c.reply.toStdString();
      EXPECT_TRUE(host.previewResponses.empty()) << c.reply.toStdString();
    } else {
      EXPECT_TRUE(host.previewFailures.empty()) << c.reply.toStdString();
      // This has to stop the test, as the lines below index the first response.
      ASSERT_EQ(host.previewResponses.size(), 1u) << c.reply.toStdString();
      EXPECT_EQ(host.previewResponses[0].address, c.address);
      EXPECT_EQ(host.previewResponses[0].key, 4u);
      EXPECT_EQ(host.previewResponses[0].unitKind, 38);
    }
  }
}

TEST(PreviewAddress, UnknownNetworkOrSerialLinkFails) {
  FakeDeviceHost host;
  CSDevice d(&host);
  d.SetOwner(&host);
  d.ParsePreviewAddress(37, 1, kKey + " 192.168.1.77");  // no address read yet
  // With address and mask now known, the serial link is the only reason left for the second
  // failure.
  d.m_Dev.m_strIP = QStringLiteral("192.168.001.041");
  d.m_Dev.m_strMask = QStringLiteral("255.255.255.000");
  d.m_pComm = std::make_unique<CCommThread>();  // a USB or serial link
  d.ParsePreviewAddress(37, 2, kKey + " 192.168.1.77");
  EXPECT_EQ(host.previewFailures, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(host.previewResponses.empty());

  CSDevice orphan;  // no main window: nothing to tell
  // There is nothing to check but that the call returns without an owner to report to.
  orphan.ParsePreviewAddress(37, 3, QString());
}

}  // namespace
