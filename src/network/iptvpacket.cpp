/*
 * Builds the request packets sent to the units and checks and describes the replies that come
 * back. Both directions share one big-endian layout: tag, sender address, port, packet type,
 * command, a length L, a checksum of command and L, then the payload and its own checksum. L
 * counts the payload plus that last checksum byte. WriteHeaderTemplate has to fill the start of a
 * buffer before ComposeRequest completes it, because ComposeRequest writes neither tag nor
 * address. On the way in, ValidateReply turns raw bytes into a Reply, which PayloadFits and
 * ReplyLogText then interpret by command and by sender form. No state is kept between calls.
 */
#include "network/iptvpacket.h"

#include "core/nettext.h"
#include "core/texthelpers.h"
#include "platform/text8.h"

#include <algorithm>
#include <cstring>

namespace iptv {

// The session key's default; the program reads the key from its settings.
const SessionKey kDefaultSessionKey = {0x51, 0x58, 0x4D, 0x53, 0x2D, 0x49, 0x50, 0x54,
                                       0x56, 0x2D, 0x53, 0x45, 0x53, 0x53, 0x4E, 0x31};

// Copied in right after the template, so these bytes must follow the layout ComposeRequest writes
// from offset 14. The 0x09 is the header checksum: 0x00 + 0xFE + 0x00 + 0x0B = 0x109, of which the
// low byte stays. Changing one of those four bytes means changing it too.
const std::array<uint8_t, 17> kScanRequestTail = {kPacketType, 0x00, 0xFE, 0x00, 0x0B, 0x09, 0, 0, 0,
                                                  0,           0,    0,    0,    0,    0,    0, 0};

namespace {

// High byte first. Only the low 16 bits survive, so 65537 is written as 00 01, without an error.
void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>((v >> 8) & 0xFF);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

int Get16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

QString Quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// "<label><decimal value>", as "%s%d" gives it, without a format call.
QString Labelled(const char* label, int value) { return QLatin1String(label) + QString::number(value); }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// The value starts at 0, so that is the result when the scan stores nothing. A caller cannot tell
// such text from a real "0".
int DecimalValue(const QString& text) {
  int v = 0;
  ScanDecimalNumbers(qxms::ToEightBit(text), '\0', &v, 1);
  return v;
}

// Numbers the scan does not fill stay 0. The casts keep the low eight bits and check no range, so
// a scanned 300 would become 44.
std::array<uint8_t, 4> IPv4Bytes(const QString& text) {
  int v[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(qxms::ToEightBit(text), '.', v, 4);
  return {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
          static_cast<uint8_t>(v[3])};
}

uint32_t AddressValue(const QString& text) {
  const auto b = IPv4Bytes(text);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// Parsing stops at the first thing that does not fit, and the bytes not reached stay 0. "A:1b"
// gives 0A 1B 00 00 00 00, and "123:45" gives 12 followed by zeros, because the 3 stands where a
// colon is expected. Text after the sixth number is not looked at.
std::array<uint8_t, 6> MACBytes(const QString& text) {
  // "%02X:%02X:...": each number has at most two hexadecimal digits.
  std::array<uint8_t, 6> out{};
  const std::string s = qxms::ToEightBit(text);
  size_t pos = 0;
  for (int k = 0; k < 6; ++k) {
    if (k > 0) {
      if (pos >= s.size() || s[pos] != ':')
        break;
      ++pos;
    }
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
      ++pos;
    int value = 0, digits = 0;
    while (digits < 2 && pos < s.size() && IsHexDigit(s[pos])) {
      const char c = s[pos++];
      // IsHexDigit has already passed c, so whatever is above '9' is a letter. Setting bit 0x20
      // folds upper case to lower: 'B' becomes 'b', and 'b' - 'a' + 10 is 11.
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    if (digits == 0)
      break;
    out[static_cast<size_t>(k)] = static_cast<uint8_t>(value);
  }
  return out;
}

// Returns the number of characters written, at most 15, and adds no terminator. The caller must
// provide the room and use the count.
size_t WriteAddress(char* out, const uint8_t* b) {
  // "%d.%d.%d.%d" by hand: every reply's log line has one, and a format call costs more
  // than the rest of the reply's handling.
  size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0)
      out[n++] = '.';
    const int v = b[i];
    if (v >= 100)
      out[n++] = static_cast<char>('0' + v / 100);
    // Tests the whole value, not the tens digit, so an inner zero is kept: 105 writes 1, then 10 %
    // 10 = 0, then 5.
    if (v >= 10)
      out[n++] = static_cast<char>('0' + v / 10 % 10);
    out[n++] = static_cast<char>('0' + v % 10);
  }
  return n;
}

size_t WriteAddress(char* out, uint32_t a) {
  const uint8_t b[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
                        static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  return WriteAddress(out, b);
}

QString FormatAddress(const uint8_t* b) {
  char text[kAddressTextBytes];
  return QString::fromLatin1(text, static_cast<qsizetype>(WriteAddress(text, b)));
}

QString FormatAddress(uint32_t a) {
  char text[kAddressTextBytes];
  return QString::fromLatin1(text, static_cast<qsizetype>(WriteAddress(text, a)));
}

// Reads up to the first zero byte, or the full length when there is none, so a field filled to its
// last byte needs no terminator. Null or zero length gives an empty string.
QString TextField(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0)
    return QString();
  const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, length));
  // A unit's texts reach the log, the trees and the panels: no line breaks of its own.
  return ReplaceControlCharacters(
      qxms::FromEightBit(reinterpret_cast<const char*>(bytes), end ? static_cast<size_t>(end - bytes) : length));
}

// Fills the bytes up to and including the port at 12 and 13. ValidateReply compares received
// packets with such a template to recognise our own scan, so it must carry the same address and
// port as the scan that was sent.
void WriteHeaderTemplate(uint8_t* buffer, uint32_t ownAddress, uint16_t replyPort) {
  std::memcpy(buffer, kTag, kTagBytes);
  buffer[8] = static_cast<uint8_t>(ownAddress >> 24);
  buffer[9] = static_cast<uint8_t>(ownAddress >> 16);
  buffer[10] = static_cast<uint8_t>(ownAddress >> 8);
  buffer[11] = static_cast<uint8_t>(ownAddress);
  Put16(buffer + 12, replyPort);
}

// Leaves the finished request in the caller's buffer, which must hold at least kScanRequestBytes,
// and returns an independent copy, so the buffer can be reused at once.
std::array<uint8_t, kScanRequestBytes> ComposeScanRequest(uint8_t* buffer, uint32_t ownAddress) {
  WriteHeaderTemplate(buffer, ownAddress, kScanPort);
  std::memcpy(buffer + kTemplateBytes, kScanRequestTail.data(), kScanRequestTail.size());
  std::array<uint8_t, kScanRequestBytes> out{};
  std::memcpy(out.data(), buffer, out.size());
  return out;
}

// The default key and an empty record are enough here, because neither influences the log text; it
// is made from the fields of r alone.
QString RequestLogText(const IPCommandInfo& r) {
  QString text;
  ComposeRequest(nullptr, r, kDefaultSessionKey, {}, text);
  return text;
}

// Returns the number of bytes to send, or 0 when the command is a local step with nothing to send.
// Bytes 12 onward are overwritten, so a buffer can serve many requests as long as its tag and
// address stay intact. An unknown command still yields a packet with one zero payload byte, but an
// empty log text.
int ComposeRequest(uint8_t* buffer, const IPCommandInfo& r, const SessionKey& key,
                   const UpgradeRecord& record, QString& log) {
  // Composing into a scratch buffer when only the log text is wanted keeps one code path.
  std::array<uint8_t, kRequestBufferBytes> scratch{};
  uint8_t* b = buffer ? buffer : scratch.data();
  uint8_t* payload = b + kHeaderBytes;
  const bool tx = r.Target == QLatin1String("TX");
  const QString setSuffix = QStringLiteral(" =") + r.Value1;
  // The default is one payload byte plus its checksum, which suits the plain "Get" commands. Cases
  // with another payload size must set L themselves.
  int L = 2;
  // Clears what an earlier request may have left in a reused buffer; cases that write no payload
  // send this zero.
  payload[0] = 0;
  Put16(b + 12, kCommandPort);
  b[14] = kPacketType;
  Put16(b + 15, r.CommandCode);
  log.clear();

  switch (r.CommandCode) {
  case kSetDhcpMode:
    payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
    log = Quoted("Set DHCP Mode") + setSuffix;
    break;
  // Target carries the gateway here, not a device kind. Three addresses of four bytes and the
  // checksum make L = 13.
  case kSetIpAddress: {
    const auto ip = IPv4Bytes(r.Value1), mask = IPv4Bytes(r.Value2), gw = IPv4Bytes(r.Target);
    std::copy(ip.begin(), ip.end(), payload);
    std::copy(mask.begin(), mask.end(), payload + 4);
    std::copy(gw.begin(), gw.end(), payload + 8);
    L = 13;
    log = Quoted("Set IP Address") + setSuffix + "  Mask =" + r.Value2 + "Gateway = " + r.Target;
    break;
  }
  case kSetGroupId:
    Put16(payload, DecimalValue(r.Value1));
    L = 3;
    log = Quoted("Set Group ID") + setSuffix;
    break;
  case kSetUartBaudrate: {
    // Sent as four bytes, high byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
    const uint32_t baud = static_cast<uint32_t>(DecimalValue(r.Value1));
    payload[0] = static_cast<uint8_t>(baud >> 24);
    payload[1] = static_cast<uint8_t>(baud >> 16);
    payload[2] = static_cast<uint8_t>(baud >> 8);
    payload[3] = static_cast<uint8_t>(baud);
    L = 5;
    log = Quoted("Set UART Baudrate") + setSuffix;
    break;
  }
  case kSetMacAddress: {
    const auto mac = MACBytes(r.Value1);
    std::copy(mac.begin(), mac.end(), payload);
    L = 7;
    log = Quoted("Set MAC Address") + setSuffix;
    break;
  }
  case kSetSessionKey:
    std::copy(key.begin(), key.end(), payload);  // the key itself never reaches the log
    L = 17;
    log = Quoted("Set Session Key") + setSuffix;
    break;
  case kGetLanStatus: log = Quoted("Get LAN Status"); break;
  case kGetHdcpStatus: log = Quoted("Get HDCP Status"); break;
  case kGetVideoLockMode: log = Quoted("Get Video Lock Mode"); break;
  case kGetGroupId: log = Quoted("Get Group ID"); break;
  case kGetDhcpMode: log = Quoted("Get DHCP Mode"); break;
  case kGetUartBaudrate: log = Quoted("Get UART Baudrate"); break;
  case kGetIpAddress: log = Quoted("Get IP Address"); break;
  case kGetMacAddress: log = Quoted("Get MAC Address"); break;
  // An empty name leaves the default single zero byte in place. Otherwise the whole field is sent:
  // it is filled first and the name copied over it, so a short name is followed by spaces for "RX"
  // and by zeros for other targets. Reversing the two steps would wipe the name.
  case kSetDeviceName: {
    const std::string name = qxms::ToEightBit(r.Value1);
    if (!name.empty()) {
      if (r.Target == QLatin1String("RX")) {
        std::memset(payload, ' ', kNameFieldBytes);
        payload[29] = 'Q';
        payload[30] = 'X';
        payload[31] = 0;
      } else {
        std::memset(payload, 0, kNameFieldBytes);
      }
      std::memcpy(payload, name.data(), std::min<size_t>(name.size(), kNameCopyLimit));
      L = kNameFieldBytes + 1;
    }
    log = Quoted("Set Device Name") + setSuffix;
    break;
  }
  case kGetDeviceName: log = Quoted("Get Device Name"); break;
  case kSendUpgradeFirmware: {
    // Never more than the record holds nor than the buffer has room for.
    const int asked = std::max(0, DecimalValue(r.Value2));
    const size_t n = std::min({static_cast<size_t>(asked), record.length, static_cast<size_t>(kMaxUpgradeRecord)});
    if (n > 0 && record.bytes)
      std::memcpy(payload, record.bytes, n);
    // With nothing to copy, L is 1: no payload, only a checksum of 0. The log line below shows the
    // length asked for, which can be larger than n.
    L = static_cast<int>(n) + 1;
    log = Quoted("Send Upgrade Firmware") + " Packet:" + r.Value1 + " Len:" + r.Value2;
    break;
  }
  case kGetUpgradeState: log = Quoted("Get Upgrade Firmware State"); break;
  case kRebootDevice: log = Quoted("Reboot Device"); break;
  // Returns before length and checksums are written, so the buffer holds no complete packet at
  // this point.
  case kWaitBeforeReboot:
    log = Quoted("Wait before Reboot");
    return 0;
  // From here on several codes mean different things to the two device kinds. Only a Target of
  // exactly "TX" selects the transmitter form; other text, even empty, gets the receiver form.
  case kBitrateOrScreenMode:
    if (tx) {
      payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
      Put16(payload + 1, DecimalValue(r.Value2));
      L = 4;
      log = Quoted("Set Group " + r.Value1 + " Video Bitrate") + " =" + r.Value2;
    } else {
      payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
      log = Quoted("Set Screen Mode") + setSuffix;
    }
    break;
  case kOutputModeOrScreen:
    if (tx) {
      payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
      log = Quoted("Set Video Output Mode") + setSuffix;
    } else {
      log = Quoted("Get Screen Mode");
    }
    break;
  case kDownScaleOrTxIp:
    if (tx) {
      payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
      payload[1] = static_cast<uint8_t>(DecimalValue(r.Value2));
      L = 3;
      log = Quoted("Set Down Scale Mode") + " FHD=" + r.Value1 + "  HD=" + r.Value2;
    } else {
      log = Quoted("Get TX Device IP");
    }
    break;
  // Both forms send the same payload byte and differ only in the log. The suffix belongs to the
  // second branch alone.
  case kGetBitrateOrSetOsd:
    payload[0] = static_cast<uint8_t>(DecimalValue(r.Value1));
    log = tx ? Quoted("Get Group " + r.Value1 + " Video Bitrate") : Quoted("Set Info Display Mode") + setSuffix;
    break;
  case kGetOutputModeOrOsd:
    log = Quoted(tx ? "Get Video Output Mode" : "Get Info Display Mode");
    break;
  case kGetDownScaleOrFw:
    log = Quoted(tx ? "Get Down Scale Mode" : "Get RX Firmware Version");
    break;
  case kGetTxFirmware: log = Quoted("Get TX Firmware Version"); break;
  default: break;
  }

  // Must follow the switch, since the header checksum on the next line covers the final L as well
  // as the command. For command bytes 01 05 and L = 2 it is 08.
  Put16(b + 17, L);
  b[19] = static_cast<uint8_t>(b[15] + b[16] + b[17] + b[18]);
  uint8_t sum = 0;
  for (int i = 0; i < L - 1; ++i)
    sum = static_cast<uint8_t>(sum + payload[i]);
  // The checksum directly follows the L - 1 payload bytes. With L = 2 the payload is byte 20 and
  // the checksum byte 21.
  b[19 + L] = sum;
  return kHeaderBytes + L;
}

namespace {

// One row per reply code: the receiver form, then the transmitter form. A sender in neither
// table reads the codes with two forms as nothing (their text stays empty) and the others as
// their one form.
struct ShapeRow {
  int command;
  ReplyShape rx, tx;
  // Set when the two device kinds give the code different meanings, even if both shapes are equal,
  // as for 268.
  bool twoForms;
};
// The first value is the least number of payload bytes; the second says that byte 0 is a status,
// where nonzero means failure.
constexpr ReplyShape kStatusOnly{1, true};
// The sizes must cover the bytes ReplyLogText reads for the same code. Code 26, for instance, has
// a status and three addresses, 1 + 3 * 4 = 13, and a scan reply is read up to index 40, hence 41.
constexpr ShapeRow kShapeRows[] = {
    {2, kStatusOnly, kStatusOnly, false},   {4, kStatusOnly, kStatusOnly, false},
    {6, kStatusOnly, kStatusOnly, false},   {8, kStatusOnly, kStatusOnly, false},
    {10, kStatusOnly, kStatusOnly, false},  {12, kStatusOnly, kStatusOnly, false},
    {14, {2, true}, {2, true}, false},      {16, {2, true}, {2, true}, false},
    {18, {2, true}, {2, true}, false},      {20, {3, true}, {3, true}, false},
    {22, {2, true}, {2, true}, false},      {24, {5, true}, {5, true}, false},
    {26, {13, true}, {13, true}, false},    {28, {7, true}, {7, true}, false},
    {30, kStatusOnly, kStatusOnly, false},  {36, kStatusOnly, kStatusOnly, false},
    {38, {1, false}, {1, false}, false},    {40, {1, false}, {1, false}, false},
    {241, kStatusOnly, kStatusOnly, false}, {kScanReply, {41, false}, {41, false}, false},
    {258, kStatusOnly, kStatusOnly, true},  {262, {2, true}, kStatusOnly, true},
    {264, {4, false}, kStatusOnly, true},   {266, kStatusOnly, {4, true}, true},
    {268, {2, true}, {2, true}, true},      {270, {0, false}, {3, true}, true},
};

}  // namespace

ReplyShape ShapeOf(int command, Form form) {
  for (const ShapeRow& row : kShapeRows)
    if (row.command == command) {
      if (form == Form::Transmitter)
        return row.tx;
      if (form == Form::Receiver || !row.twoForms)
        return row.rx;
      return {};
    }
  return {};  // text payloads, ignored and unknown codes
}

// A failed unit may send just its status. For code 26, a lone 01 is accepted although 13 bytes are
// needed, while a lone 00 is refused because it claims success without the data. Codes without a
// status byte get no such exception.
bool PayloadFits(const Reply& reply, Form form) {
  const ReplyShape shape = ShapeOf(reply.command, form);
  const size_t size = reply.payload.size();
  if (size >= static_cast<size_t>(shape.need))
    return true;
  return shape.status && size >= 1 && reply.payload[0] != 0;
}

// The order of the tests matters: each length test comes before the bytes it covers are read, and
// foreign packets are ignored before anything is called forged or broken. The sender is stored
// even for a forged packet, the port only once the address matches. The reply pointer may be null.
Validation CheckReplyHeader(const uint8_t* p, size_t length, uint32_t peer, Reply* reply) {
  if (length < 15 || std::memcmp(p, kTag, kTagBytes) != 0 || p[14] != kPacketType)
    return Validation::Ignore;
  const uint32_t named = (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
  if (reply)
    reply->sender = named;
  if (named != peer)
    return Validation::Forged;  // a packet that names another sender counts for nothing
  if (reply)
    reply->port = static_cast<uint16_t>(Get16(p + 12));
  if (length < kHeaderBytes)
    return Validation::ProtocolError;
  const int L = Get16(p + 17);
  // L below 1 is refused because L includes the checksum byte; the code that follows relies on L -
  // 1 not being negative.
  if (static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]) != p[19] || L >= kMaxReplyL + 1 || L < 1)
    return Validation::ProtocolError;
  return Validation::Valid;
}

namespace {

// The rest of the checks once the header passed: the length field against what arrived, and
// the payload checksum.
Validation CheckReplyBody(const uint8_t* p, size_t kept, size_t received) {
  const int L = Get16(p + 17);
  // The length field must be covered by what actually arrived.
  if (kHeaderBytes + L > static_cast<int>(kept) || kHeaderBytes + L > static_cast<int>(received))
    return Validation::ProtocolError;
  uint8_t sum = 0;
  for (int i = 0; i < L - 1; ++i)
    sum = static_cast<uint8_t>(sum + p[kHeaderBytes + i]);
  return sum == p[19 + L] ? Validation::Valid : Validation::ProtocolError;
}

}  // namespace

// Stricter than ValidateReply: the length must match exactly, with nothing trailing. The header
// test comes first because it guarantees that the length field exists before it is read.
bool IsWholeReply(const uint8_t* p, size_t length, uint32_t peer) {
  return CheckReplyHeader(p, length, peer, nullptr) == Validation::Valid &&
         static_cast<size_t>(kHeaderBytes + Get16(p + 17)) == length &&
         CheckReplyBody(p, length, length) == Validation::Valid;
}

// Command and payload are set only when the result is Valid; after other results the reply may
// hold just a sender or a port.
Validation ValidateReply(const ReceivedMessage& m, const uint8_t* headerTemplate, Reply& reply) {
  const uint8_t* p = m.bytes.data();
  // Has to come first: our own scan has a correct tag and correct checksums, so the later checks
  // could accept it as a reply.
  if (m.kept >= kTemplateBytes && std::memcmp(p, headerTemplate, kTemplateBytes) == 0)
    return Validation::Ignore;  // our own scan broadcast, heard back
  const Validation header = CheckReplyHeader(p, m.kept, m.peerAddress, &reply);
  if (header != Validation::Valid)
    return header;
  const Validation body = CheckReplyBody(p, m.kept, m.received);
  if (body != Validation::Valid)
    return body;
  const int L = Get16(p + 17);
  reply.command = Get16(p + 15);
  // Drops the trailing checksum; L = 1 gives an empty payload.
  reply.payload.assign(p + kHeaderBytes, p + kHeaderBytes + L - 1);
  return Validation::Valid;
}

// Missing bytes read as 0, so an empty payload looks like status 0 and gives a "Done" text.
// PayloadFits is the test that tells such a reply from a complete one. Codes with two meanings
// give an empty string when the form is neither receiver nor transmitter.
QString ReplyLogText(const Reply& r, Form form) {
  // A short payload is read through a zero-padded copy, so it can never be read past its end.
  const size_t realSize = r.payload.size();
  std::array<uint8_t, 64> padding{};
  const uint8_t* P = r.payload.data();
  if (realSize < padding.size()) {
    std::copy(r.payload.begin(), r.payload.end(), padding.begin());
    P = padding.data();
  }
  // Exactly the size of what P points to: the payload itself from 64 bytes up, the padded copy
  // below that.
  const size_t readable = std::max(realSize, padding.size());
  auto at = [&](size_t i) -> int { return i < readable ? P[i] : 0; };
  const bool ok = at(0) == 0;
  auto doneOrFailed = [&](const char* done, const char* failed) {
    return QString::fromLatin1(ok ? done : failed);
  };
  const bool rx = form == Form::Receiver, tx = form == Form::Transmitter;
  switch (r.command) {
  case 2: return doneOrFailed("Set DHCP Done.", "Set DHCP Failed.");
  case 4: return doneOrFailed("Set IP_ADDRESS Done.", "Set IP_ADDRESS Failed.");
  case 6: return doneOrFailed("Set GROUP_ID Done.", "Set GROUP_ID Failed.");
  case 8: return doneOrFailed("Set UART_BAUD_RATE Done.", "Set UART_BAUD_RATE Failed.");
  case 10: return doneOrFailed("Set MAC_ADDRESS Done.", "Set MAC_ADDRESS Failed.");
  case 12: return doneOrFailed("Set SESSION_KEY Done.", "Set SESSION_KEY Failed.");
  case 14:
    if (!ok) return QStringLiteral("Get LAN Status Failed.");
    return at(1) ? QStringLiteral("LAN Status: Link Up") : QStringLiteral("LAN Status: Link Down");
  case 16:
    if (!ok) return QStringLiteral("Get HDCP Status Failed.");
    return at(1) ? QStringLiteral("HDCP Status: HDCP opened") : QString::fromUtf8("HDCP Status: HDCP don\u2019t open");
  case 18:
    if (!ok) return QStringLiteral("Get Video Lock Status Failed.");
    return at(1) ? QStringLiteral("Video Lock Status: Video display normal") : QStringLiteral("Video Lock Status: Loose the video signal");
  case 20:
    if (!ok) return QStringLiteral("Get Group ID Failed.");
    return Labelled("Group ID:", (at(1) << 8) | at(2));
  case 22:
    if (!ok) return QStringLiteral("Get DHCP Mode Failed.");
    return Labelled("DHCP Mode:", at(1));
  case 24:
    if (!ok) return QStringLiteral("Get UART Baudrate Failed.");
    // The top byte is shifted as unsigned, since it could overflow an int. 00 00 25 80 gives 9600.
    return Labelled("UART Baudrate:", static_cast<int>((static_cast<uint32_t>(at(1)) << 24) | (at(2) << 16) |
                                                      (at(3) << 8) | at(4)));
  case 26:
    if (!ok) return QStringLiteral("Get IP Address Failed.");
    return "IP Address:" + FormatAddress(P + 1) + "\r\n" + QString(12, ' ') + "Netmask:" +
           FormatAddress(P + 5) + "    Gateway:" + FormatAddress(P + 9);
  case 28:
    if (!ok) return QStringLiteral("Get MAC Address Failed.");
    return QString::asprintf("MAC Address:%02X:%02X:%02X:%02X:%02X:%02X", at(1), at(2), at(3), at(4), at(5), at(6));
  case 30: return doneOrFailed("Set Device Name Done.", "Set Device Name Failed.");
  // No status byte here, the text starts at byte 0. The real size is passed so that the padding is
  // not counted as part of the field.
  case 32: return "Device Name:" + TextField(P, realSize);
  case 36: return doneOrFailed("Factory Reset Done.", "Factory Reset Failed.");
  case 38:
    return ok ? QStringLiteral("Upgrade Firmware packet: Done.")
              : QString::asprintf("Upgrade Firmware packet: Failed(%02X).", at(0));
  // Byte 0 is a progress state rather than a plain status: 0 and 2 both mean done, 1 means still
  // working, and other values are shown as a failure code.
  case 40:
    if (at(0) == 0 || at(0) == 2) return QStringLiteral("Upgrade Status: Done.");
    if (at(0) == 1) return QStringLiteral("Upgrade Status: Processing...");
    return QString::asprintf("Upgrade Status: Failed(%02X).", at(0));
  case 241: return doneOrFailed("REBOOT Done.", "REBOOT Failed.");
  case kScanHeardBack: return QStringLiteral("Scan request.");
  // Fixed layout: name in bytes 0 to 31, address in 32 to 35, port in 36 and 37, group in 38 and
  // 39, and the device kind in 40, where 0 is a receiver.
  case kScanReply:
    return QString(at(40) == 0 ? "Scan Return >> RX Device Name:" : "Scan Return >> TX Device Name:") +
           TextField(P, 32) + "\r\n" + QString(12, ' ') +
           QString::asprintf("IP Address:%d.%d.%d.%d    Port:%d    Group ID:%d", at(32), at(33), at(34), at(35),
                             (at(36) << 8) | at(37), (at(38) << 8) | at(39));
  case 258:
    if (rx) return doneOrFailed("Set Screen Mode Done.", "Set Screen Mode Failed.");
    if (tx) return doneOrFailed("Set Video Bitrate Done.", "Set Video Bitrate Failed.");
    return QString();
  case 262:
    if (rx) return !ok ? QStringLiteral("Get Screen Mode Failed.") : at(1) ? QStringLiteral("Screen Mode: Screen On") : QStringLiteral("Screen Mode: Screen Off");
    if (tx) return doneOrFailed("Set Video Output Mode Done.", "Set Video Output Mode Failed.");
    return QString();
  case 264:
    // The receiver's answer is a bare address, so byte 0 is its first octet and must not be tested
    // as a status.
    if (rx) return "TX Device IP:" + FormatAddress(P);
    if (tx) return doneOrFailed("Set Video Down Scale Done.", "Set Video Down Scale Failed.");
    return QString();
  case 266:
    if (rx) return doneOrFailed("Set Info Display Mode Done.", "Set Info Display Failed.");
    if (tx) {
      if (!ok) return QStringLiteral("Get Video Bitrate Failed.");
      // Bytes 00 01 1F 40 read as success, HD, and 0x1F40, giving "HD Video Bitrate:8000".
      const int rate = (at(2) << 8) | at(3);
      const char* name = at(1) == 0 ? "Full HD Video Bitrate:" : at(1) == 1 ? "HD Video Bitrate:" : "SD Video Bitrate:";
      return Labelled(name, rate);
    }
    return QString();
  case 268:
    if (rx) {
      if (!ok) return QStringLiteral("Get Info Display Mode Failed.");
      return at(1) == 0 ? QStringLiteral("Info Display Mode: OSD Auto") : at(1) == 1 ? QStringLiteral("Info Display Mode: OSD On") : QStringLiteral("Info Display Mode: OSD Off");
    }
    if (tx) {
      if (!ok) return QStringLiteral("Get Video Output Mode Failed.");
      switch (at(1)) {
      case 0: return QStringLiteral("Video Output Mode: Enable All Outputs");
      case 1: return QStringLiteral("Video Output Mode: Disable Network");
      case 2: return QStringLiteral("Video Output Mode: Disable Loopthrough");
      default: return QStringLiteral("Video Output Mode: Disable All Outputs");
      }
    }
    return QString();
  case 270:
    if (rx) return "Firmware Version:" + TextField(P, realSize);
    if (tx) {
      if (!ok) return QStringLiteral("Get Down Scale Mode Failed.");
      // Bytes 00 01 02 give "Down Scale Mode: FHD->HD, HD->SD". Values of F above 1 all read as
      // FHD->SD.
      const int F = at(1);
      const bool toSD = at(2) == 2;
      const char* fhd = F == 0 ? "Full HD" : F == 1 ? "FHD->HD" : "FHD->SD";
      return QString("Down Scale Mode: ") + fhd + (toSD ? ", HD->SD" : ", HD");
    }
    return QString();
  // Two texts in one payload: the first 32 bytes, then the rest. The size test keeps realSize - 32
  // from wrapping around on a short reply, which gets an empty encoder version.
  case 272:
    return "Firmware Version:" + TextField(P, std::min<size_t>(realSize, 32)) + "\r\n" + QString(12, ' ') +
           "Encoder Version:" + (realSize > 32 ? TextField(P + 32, realSize - 32) : QString());
  case kErrorTimeout: return QStringLiteral("TIMEOUT Error.");
  case kErrorUnsupported: return QStringLiteral("UNSUPPORT Error.");
  case kErrorCorrupted: return QStringLiteral("CORRUPTED Error.");
  default: return QString::asprintf("Unknown Command: %04X", r.command);
  }
}

// Lists the same codes as the cases of ReplyLogText, so a new reply code has to be added in both.
// It ignores the sender's form: true does not promise a text that is not empty.
bool IsKnownReplyCode(int command) {
  switch (command) {
  case 2: case 4: case 6: case 8: case 10: case 12: case 14: case 16: case 18: case 20: case 22:
  case 24: case 26: case 28: case 30: case 32: case 36: case 38: case 40: case 241:
  case kScanHeardBack: case kScanReply:
  case 258: case 262: case 264: case 266: case 268: case 270: case 272:
  case kErrorTimeout: case kErrorUnsupported: case kErrorCorrupted:
    return true;
  default:
    return false;
  }
}

}  // namespace iptv
