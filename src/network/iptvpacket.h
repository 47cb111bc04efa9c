// IPTV_CMD packets: composing requests and validating and describing replies, as pure
// functions over bytes. Multi-byte numbers are big-endian.
//
//   0  8  tag "IPTV_CMD"          14 1 packet type 0x74     19   1     header checksum
//   8  4  sender IPv4 address     15 2 command              20   L-1   payload
//   12 2  reply port              17 2 L (payload + 1)      19+L 1     payload checksum
#pragma once

#include "network/iptvrecords.h"
#include "network/receivering.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace iptv {

constexpr char kTag[] = "IPTV_CMD";
constexpr int kTagBytes = 8;
constexpr uint8_t kPacketType = 0x74;
constexpr int kHeaderBytes = 20;
constexpr int kTemplateBytes = 14;        // tag, sender address, reply port
constexpr int kRequestBufferBytes = 9000;
constexpr int kMaxUpgradeRecord = kRequestBufferBytes - kHeaderBytes - 1;  // 8979
constexpr int kMaxReplyL = 106;           // a reply of 20 + 106 bytes still fits a slot
constexpr uint16_t kCommandPort = 9001;   // requests by TCP; replies to the TCP listener
constexpr uint16_t kScanPort = 9002;      // the scan by UDP; replies to the UDP socket
constexpr int kScanRequestBytes = 31;
constexpr int kNameFieldBytes = 32;
constexpr int kNameCopyLimit = 16;
constexpr int kSessionKeyBytes = 16;

// Request codes.
enum Request : int {
  kSetDhcpMode = 1,
  kSetIpAddress = 3,
  kSetGroupId = 5,
  kSetUartBaudrate = 7,
  kSetMacAddress = 9,
  kSetSessionKey = 11,
  kGetLanStatus = 13,
  kGetHdcpStatus = 15,
  kGetVideoLockMode = 17,
  kGetGroupId = 19,
  kGetDhcpMode = 21,
  kGetUartBaudrate = 23,
  kGetIpAddress = 25,
  kGetMacAddress = 27,
  kSetDeviceName = 29,
  kGetDeviceName = 31,
  kSendUpgradeFirmware = 37,
  kGetUpgradeState = 39,
  kRebootDevice = 240,
  kWaitBeforeReboot = 242,
  kBitrateOrScreenMode = 257,   // TX: set group bitrate; RX: set screen mode
  kOutputModeOrScreen = 261,    // TX: set video output mode; RX: get screen mode
  kDownScaleOrTxIp = 263,       // TX: set down-scale mode; RX: get TX device IP
  kGetBitrateOrSetOsd = 265,    // TX: get group bitrate; RX: set info display mode
  kGetOutputModeOrOsd = 267,    // TX: get video output mode; RX: get info display mode
  kGetDownScaleOrFw = 269,      // TX: get down-scale mode; RX: get RX firmware version
  kGetTxFirmware = 271,
};

// Reply codes with a meaning of their own.
enum ReplyCode : int {
  kScanHeardBack = 0xFE,
  kScanReply = 0xFF,
  kErrorTimeout = 0xFFFD,
  kErrorUnsupported = 0xFFFE,
  kErrorCorrupted = 0xFFFF,
};

using SessionKey = std::array<uint8_t, kSessionKeyBytes>;
// The session key's default value; the program keeps the key as a setting.
extern const SessionKey kDefaultSessionKey;

// The scan request's 17 bytes from offset 14: type, command 0x00FE, L = 11, header checksum.
extern const std::array<uint8_t, 17> kScanRequestTail;

// Writes the header template: tag, own address, reply port.
void WriteHeaderTemplate(uint8_t* buffer, uint32_t ownAddress, uint16_t replyPort);
// Rewrites the template for a scan and appends the scan request; returns its 31 bytes.
std::array<uint8_t, kScanRequestBytes> ComposeScanRequest(uint8_t* buffer, uint32_t ownAddress);

// The upgrade record that request 37 copies from.
struct UpgradeRecord {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};

// Composes a request into `buffer` (kRequestBufferBytes) from byte 12 on and returns its
// whole length, or 0 when the request sends nothing (Wait before Reboot). `logText` gets the
// request's log text (quoted name and suffix; empty for codes without a name).
int ComposeRequest(uint8_t* buffer, const IPCommandInfo& request, const SessionKey& key,
                   const UpgradeRecord& record, QString& logText);

// The log text alone (used where nothing is composed).
QString RequestLogText(const IPCommandInfo& request);

// The parameter encodings.
int DecimalValue(const QString& text);
std::array<uint8_t, 4> IPv4Bytes(const QString& text);
// The four numbers of an address text as one value (missing numbers 0), as a packet carries them.
uint32_t AddressValue(const QString& text);
std::array<uint8_t, 6> MACBytes(const QString& text);

// One reply that passed the checks.
struct Reply {
  int command = 0;
  uint32_t sender = 0;       // bytes 8-11
  uint16_t port = 0;         // bytes 12-13
  std::vector<uint8_t> payload;  // without the payload checksum
};

enum class Validation { Ignore, Forged, ProtocolError, Valid };
// Checks one received message against the current header template (the own scan is
// ignored), its real sender (a packet that names another address is Forged: `reply.sender`
// then holds the address it names), its length field against the bytes received and both
// checksums. The payload's size for its code is checked by PayloadFits once the form is known.
Validation ValidateReply(const ReceivedMessage& message, const uint8_t* headerTemplate, Reply& reply);
// ValidateReply's checks of the first `length` bytes of a reply (at least 20 for Valid): tag,
// type, the sender it names against the socket's, the header checksum and the length field's
// range. `reply` (may be null) gets the sender and port.
Validation CheckReplyHeader(const uint8_t* bytes, size_t length, uint32_t peer, Reply* reply);
// True when the bytes are exactly one reply that passes every check of ValidateReply but the
// own-scan one: what a unit sends on a reply connection.
bool IsWholeReply(const uint8_t* bytes, size_t length, uint32_t peer);

// Which table the reply's sender was found in; chooses the receiver or transmitter texts.
enum class Form { None, Receiver, Transmitter };

// What a reply code carries in one form: the payload bytes a successful reply needs, and
// whether byte 0 is a status (a failure may then carry that byte alone). The size check and
// every reader of a payload take their sizes from here.
struct ReplyShape {
  int need = 0;
  bool status = false;
};
ReplyShape ShapeOf(int command, Form form);
// True when the payload holds what its code needs in that form.
bool PayloadFits(const Reply& reply, Form form);
// The log text of a valid reply (without the scan reply's table-full line).
QString ReplyLogText(const Reply& reply, Form form);
// True for the codes ReplyLogText names (every other code logs as "Unknown Command").
bool IsKnownReplyCode(int command);

// "%d.%d.%d.%d" into `out` (room for kAddressTextBytes); returns the characters written.
constexpr size_t kAddressTextBytes = 16;
size_t WriteAddress(char* out, const uint8_t* fourBytes);
size_t WriteAddress(char* out, uint32_t address);
QString FormatAddress(const uint8_t* fourBytes);
QString FormatAddress(uint32_t address);
// 8-bit text up to the first 0 byte, within the given bytes.
QString TextField(const uint8_t* bytes, size_t length);

}  // namespace iptv
