/*
 * Checks the packets the command engine exchanges with units, byte by byte and without a socket.
 * The request tests compose into a buffer that already holds the header template, then compare the
 * bytes and the log text handed back beside them. The reply tests build a unit's packet, pass it
 * through validation against our own scan header, and separately turn already parsed replies into
 * log lines. Throughout, 20 header bytes come first, then the payload, then one checksum byte, so
 * fixed offsets such as 15, 19 and 20 recur.
 */
#include "network/iptvpacket.h"
#include "iptvfakes.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

constexpr uint32_t kOwn = 0xC0A8010A;  // 192.168.1.10

// Digits come out in upper case, so expected strings must be written that way too.
std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  // Two digits and the terminating zero.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", b[i]);
    s += two;
  }
  return s;
}

struct Composed {
  std::vector<uint8_t> bytes;
  QString log;
};

// Runs one request through the composer as the engine would: template first, since the composer
// relies on the header already being in the buffer. The unit's address does not show up in the
// bytes; the header names the sender, kOwn.
Composed Compose(int code, const QString& v1 = {}, const QString& v2 = {}, const QString& target = {},
                 const iptv::UpgradeRecord& record = {}) {
  // A filler other than zero, so that a byte the composer ought to write as 0 but leaves alone
  // shows up in the comparison.
  std::vector<uint8_t> buffer(iptv::kRequestBufferBytes, 0xCC);
  iptv::WriteHeaderTemplate(buffer.data(), kOwn, iptv::kScanPort);
  Composed c;
  const int n = iptv::ComposeRequest(buffer.data(), {"192.168.1.20", code, v1, v2, target},
                                     iptv::kDefaultSessionKey, record, c.log);
  // Only the n bytes reported as the packet's length are kept; the filler behind them is not part
  // of it.
  c.bytes.assign(buffer.begin(), buffer.begin() + n);
  return c;
}

// A reply as a unit sends it, from `sender`.
ReceivedMessage ReplyFrom(uint32_t sender, int code, const std::vector<uint8_t>& payload, uint16_t port = 9001) {
  // Sender and peer address agree here, so the result passes the address check; tests spoil single
  // fields afterwards.
  const std::vector<uint8_t> p = ReplyPacket(sender, code, payload, port);
  ReceivedMessage m;
  m.kept = static_cast<uint16_t>(std::min<size_t>(p.size(), kSlotBytes));
  // The full datagram size, which may exceed the bytes kept in the slot.
  m.received = static_cast<uint32_t>(p.size());
  std::memcpy(m.bytes.data(), p.data(), m.kept);
  m.peerAddress = sender;
  return m;
}

}  // namespace

// The length field counts the payload and its checksum: 0002 for one byte, 0021 (33) for the
// 32-byte name field. The header checksum adds bytes 15 to 18, so 1D + 21 gives 3E.
TEST(IptvRequest, GoldenBytes) {
  // A request without parameters: one payload byte 0 and its checksum 0.
  EXPECT_EQ(Hex(Compose(13).bytes.data(), Compose(13).bytes.size()),
            "495054565F434D44" "C0A8010A" "2329" "74" "000D" "0002" "0F" "00" "00");
  // Set Device Name for a receiver: blanks after the name, "QX" and a 0 at the end.
  const Composed rx = Compose(29, "Lobby", {}, "RX");
  // 5 letters, 24 blanks and the 3 closing bytes fill the 32-byte field.
  std::string blanks;
  for (int i = 0; i < 24; ++i)
    blanks += "20";
  EXPECT_EQ(Hex(rx.bytes.data(), rx.bytes.size()),
            "495054565F434D44" "C0A8010A" "2329" "74" "001D" "0021" "3E" "4C6F626279" + blanks + "515800" "A1");
  EXPECT_EQ(rx.log, "\"Set Device Name\" =Lobby");
}

TEST(IptvRequest, NameFieldFormsAndLimits) {
  // A transmitter's name is cut to 16 characters and the other 16 bytes of the field, 36 to 51,
  // are zero; byte 52 is the checksum.
  const Composed tx = Compose(29, "ABCDEFGHIJKLMNOPQRST", {}, "TX");
  ASSERT_EQ(tx.bytes.size(), 20u + 33u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tx.bytes.data()) + 20, 16), "ABCDEFGHIJKLMNOP");
  for (int i = 36; i < 52; ++i)
    EXPECT_EQ(tx.bytes[static_cast<size_t>(i)], 0) << i;
  // With no name the field is dropped altogether and the single 0 payload byte goes out, as for a
  // code the composer does not know.
  const Composed empty = Compose(29, "", {}, "RX");
  EXPECT_EQ(empty.bytes.size(), 22u);
  EXPECT_EQ(empty.log, "\"Set Device Name\" =");
  const Composed unknown = Compose(35);
  EXPECT_EQ(unknown.bytes.size(), 22u);
  EXPECT_EQ(unknown.log, "");
}

TEST(IptvRequest, PayloadsAndLogTexts) {
  // Several codes mean different things by target: 257, 263 and 265 each appear with more than
  // one. Numbers go out high byte first, so 258 becomes 0102 and 115200 becomes 0001C200. The row
  // for 37 passes no record: its payload is empty although the log still tells the length asked
  // for.
  struct Case {
    int code;
    const char *v1, *v2, *target;
    const char* payloadHex;
    const char* log;
  } cases[] = {
      {1, "3", "", "", "03", "\"Set DHCP Mode\" =3"},
      {3, "10.0.0.5", "255.255.255.0", "10.0.0.1", "0A000005FFFFFF000A000001",
       "\"Set IP Address\" =10.0.0.5  Mask =255.255.255.0Gateway = 10.0.0.1"},
      {5, "  258", "", "TX", "0102", "\"Set Group ID\" =  258"},
      {7, "115200", "", "", "0001C200", "\"Set UART Baudrate\" =115200"},
      {9, "00:1c:91:0A:b:7", "", "", "001C910A0B07", "\"Set MAC Address\" =00:1c:91:0A:b:7"},
      {37, "4", "3", "", "", "\"Send Upgrade Firmware\" Packet:4 Len:3"},
      {257, "1", "9000", "TX", "012328", "\"Set Group 1 Video Bitrate\" =9000"},
      {257, "0", "", "RX", "00", "\"Set Screen Mode\" =0"},
      {263, "1", "2", "TX", "0102", "\"Set Down Scale Mode\" FHD=1  HD=2"},
      {263, "", "", "", "00", "\"Get TX Device IP\""},
      {265, "2", "", "TX", "02", "\"Get Group 2 Video Bitrate\""},
      {265, "2", "", "RX", "02", "\"Set Info Display Mode\" =2"},
      {265, "1", "", "", "01", "\"Set Info Display Mode\" =1"},
      {269, "", "", "TX", "00", "\"Get Down Scale Mode\""},
      {269, "", "", "", "00", "\"Get RX Firmware Version\""},
      {271, "", "", "", "00", "\"Get TX Firmware Version\""},
      {240, "", "", "", "00", "\"Reboot Device\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const Composed got = Compose(c.code, c.v1, c.v2, c.target);
    // Leaves out the 20 header bytes and the final checksum; a packet shorter than 21 bytes would
    // make this unsigned length wrap.
    EXPECT_EQ(Hex(got.bytes.data() + 20, got.bytes.size() - 21), c.payloadHex);
    EXPECT_EQ(got.log, c.log);
    uint8_t sum = 0;
    for (size_t i = 20; i + 1 < got.bytes.size(); ++i)
      sum = static_cast<uint8_t>(sum + got.bytes[i]);
    EXPECT_EQ(got.bytes.back(), sum);
    EXPECT_EQ(got.bytes[19], static_cast<uint8_t>(got.bytes[15] + got.bytes[16] + got.bytes[17] + got.bytes[18]));
  }
}

TEST(IptvRequest, UpgradeRecordCopiesNoMoreThanItHolds) {
  const uint8_t record[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Compose(37, "1", "3", "", {record, 5}).bytes.size(), 20u + 4u);
  EXPECT_EQ(Compose(37, "1", "5000", "", {record, 5}).bytes.size(), 20u + 6u) << "not past the record";
  std::vector<uint8_t> huge(iptv::kRequestBufferBytes, 7);
  // The total is capped, header and checksum included, not just the payload.
  EXPECT_EQ(Compose(37, "1", "99999", "", {huge.data(), huge.size()}).bytes.size(),
            static_cast<size_t>(iptv::kRequestBufferBytes)) << "not past the buffer";
  // A negative length copies nothing, which leaves the header and a checksum.
  EXPECT_EQ(Compose(37, "1", "-4", "", {record, 5}).bytes.size(), 21u);
}

TEST(IptvRequest, SessionKeyComesFromTheSettingAndStaysOutOfTheLog) {
  std::vector<uint8_t> buffer(iptv::kRequestBufferBytes, 0);
  iptv::SessionKey key;
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>('a' + i);
  QString log;
  // The typed value "shown" reaches only the log, while the payload is the key passed in: 16 bytes
  // and a checksum make the 17.
  const int n = iptv::ComposeRequest(buffer.data(), {"10.0.0.2", 11, "shown", "", ""}, key, {}, log);
  ASSERT_EQ(n, 20 + 17);
  EXPECT_EQ(std::memcmp(buffer.data() + 20, key.data(), key.size()), 0);
  EXPECT_EQ(log, "\"Set Session Key\" =shown");
  EXPECT_FALSE(log.contains("abcdefgh"));
}

TEST(IptvRequest, ScanRequestIsTheFixedPacket) {
  std::vector<uint8_t> buffer(iptv::kRequestBufferBytes, 0);
  // Ten zero bytes and their checksum give length 000B; FE + 0B is 109 hex, of which the header
  // checksum keeps 09.
  const auto scan = iptv::ComposeScanRequest(buffer.data(), kOwn);
  EXPECT_EQ(Hex(scan.data(), scan.size()),
            "495054565F434D44" "C0A8010A" "232A" "74" "00FE" "000B" "09" "0000000000000000000000");
}

TEST(IptvReply, Validation) {
  std::vector<uint8_t> header(iptv::kRequestBufferBytes, 0);
  iptv::ComposeScanRequest(header.data(), kOwn);
  const uint32_t unit = 0xC0A80114;
  // The message is taken by value, so a case can go on altering its own copy after a check.
  auto check = [&](ReceivedMessage m) {
    iptv::Reply r;
    return iptv::ValidateReply(m, header.data(), r);
  };
  using V = iptv::Validation;
  EXPECT_EQ(check(ReplyFrom(unit, 22, {0, 1})), V::Valid);

  ReceivedMessage own;
  // 31 bytes is the whole scan request: 20 of header and 11 behind it.
  std::memcpy(own.bytes.data(), header.data(), 31);
  own.kept = 31;
  own.received = 31;
  own.peerAddress = kOwn;
  EXPECT_EQ(check(own), V::Ignore) << "our own scan heard back";

  ReceivedMessage m = ReplyFrom(unit, 22, {0, 1});
  m.bytes[3] = 'X';
  EXPECT_EQ(check(m), V::Ignore);
  m = ReplyFrom(unit, 22, {0, 1});
  m.bytes[14] = 0x75;
  EXPECT_EQ(check(m), V::Ignore);
  m = ReplyFrom(unit, 22, {0, 1});
  m.peerAddress = unit + 1;
  EXPECT_EQ(check(m), V::Forged) << "sent from another address than it names";

  m = ReplyFrom(unit, 22, {0, 1});
  // Byte 19 is the header checksum; byte 22, spoiled next, is the checksum after the two payload
  // bytes.
  m.bytes[19] ^= 1;
  EXPECT_EQ(check(m), V::ProtocolError);
  m = ReplyFrom(unit, 22, {0, 1});
  m.bytes[22] ^= 1;
  EXPECT_EQ(check(m), V::ProtocolError);
  m = ReplyFrom(unit, 32, std::vector<uint8_t>(106, 0));  // L = 107, checksums right
  EXPECT_EQ(check(m), V::ProtocolError);
  m = ReplyFrom(unit, 32, std::vector<uint8_t>(105, 0));  // L = 106 fits: 126 bytes
  EXPECT_EQ(check(m), V::Valid);
  // L is 5 here, so 25 bytes are needed and 22 are too few.
  m = ReplyFrom(unit, 22, {0, 1, 2, 3});
  m.received = m.kept = 22;  // the length field promises more than arrived
  EXPECT_EQ(check(m), V::ProtocolError);
  m = ReplyFrom(unit, 2, {});  // L = 1: no payload, checksum byte 0
  EXPECT_EQ(check(m), V::Valid);
  m.bytes[20] = 1;
  EXPECT_EQ(check(m), V::ProtocolError);
}

TEST(IptvReply, LogTexts) {
  using F = iptv::Form;
  // Most answers open with a status byte, 0 for success, and the value follows: {0, 1, 2} is group
  // 258. Codes 32 and 264 have none, so the name or address starts at once, and a name ends at its
  // first 0. The form decides the wording where a code is shared, as for 262 and 268.
  struct Case {
    int code;
    std::vector<uint8_t> payload;
    F form;
    QString text;
  } cases[] = {
      {2, {0}, F::None, "Set DHCP Done."},
      {4, {1}, F::None, "Set IP_ADDRESS Failed."},
      {14, {0, 1}, F::Receiver, "LAN Status: Link Up"},
      {16, {0, 0}, F::Receiver, QString::fromUtf8("HDCP Status: HDCP don\u2019t open")},
      {20, {0, 1, 2}, F::Receiver, "Group ID:258"},
      {24, {0, 0, 1, 0xC2, 0}, F::Receiver, "UART Baudrate:115200"},
      {26, {0, 10, 0, 0, 5, 255, 255, 255, 0, 10, 0, 0, 1}, F::Receiver,
       "IP Address:10.0.0.5\r\n            Netmask:255.255.255.0    Gateway:10.0.0.1"},
      {28, {0, 0, 0x1C, 0x91, 0, 0, 0xAB}, F::Receiver, "MAC Address:00:1C:91:00:00:AB"},
      {32, {'H', 'a', 'l', 'l', 0, 'x'}, F::Receiver, "Device Name:Hall"},
      {38, {0x1E}, F::None, "Upgrade Firmware packet: Failed(1E)."},
      {40, {2}, F::None, "Upgrade Status: Done."},
      {40, {1}, F::None, "Upgrade Status: Processing..."},
      {258, {0}, F::None, ""},
      {262, {0, 0}, F::Receiver, "Screen Mode: Screen Off"},
      {262, {0}, F::Transmitter, "Set Video Output Mode Done."},
      {264, {10, 0, 0, 9}, F::Receiver, "TX Device IP:10.0.0.9"},
      {266, {0, 1, 0x2E, 0xE0}, F::Transmitter, "HD Video Bitrate:12000"},
      {266, {0, 7, 0x0F, 0xA0}, F::Transmitter, "SD Video Bitrate:4000"},
      {268, {0, 5}, F::Transmitter, "Video Output Mode: Disable All Outputs"},
      {268, {0, 2}, F::Receiver, "Info Display Mode: OSD Off"},
      {270, {0, 1, 2}, F::Transmitter, "Down Scale Mode: FHD->HD, HD->SD"},
      {270, {0, 5, 1}, F::Transmitter, "Down Scale Mode: FHD->SD, HD"},
      {0xFE, {}, F::None, "Scan request."},
      {0xFFFD, {}, F::None, "TIMEOUT Error."},
      {0x0123, {}, F::None, "Unknown Command: 0123"},
  };
  for (const Case& c : cases) {
    // The fields are filled in directly, so no validation runs and a payload may be empty.
    iptv::Reply r;
    r.command = c.code;
    r.payload = c.payload;
    EXPECT_EQ(iptv::ReplyLogText(r, c.form), c.text) << c.code;
  }
}
