/*
 * Encodes TFTP requests, data blocks and acknowledgements into bytes and decodes received
 * datagrams. The request builders append to a growing vector, while data blocks go into a buffer
 * the caller supplies. No state is kept between calls, so block order and retries are left to the
 * caller.
 */
#include "network/tftppacket.h"

#include <cstring>

namespace tftp {

namespace {

void PutText(std::vector<uint8_t>& out, const QByteArray& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void PutOpcode(std::vector<uint8_t>& out, uint16_t opcode) {
  out.push_back(static_cast<uint8_t>(opcode >> 8));
  out.push_back(static_cast<uint8_t>(opcode));
}

}  // namespace

std::vector<uint8_t> BuildReadRequest(const QByteArray& fileName) {
  std::vector<uint8_t> out;
  PutOpcode(out, kReadRequest);
  PutText(out, fileName);
  for (const char* text : {"octet", "blksize", "512", "tsize", "0"})
    PutText(out, QByteArray(text));
  return out;
}

std::vector<uint8_t> BuildWriteRequest(const QByteArray& fileName, uint64_t size) {
  std::vector<uint8_t> out;
  PutOpcode(out, kWriteRequest);
  PutText(out, fileName);
  PutText(out, QByteArray("octet"));
  PutText(out, QByteArray("tsize"));
  PutText(out, QByteArray::number(static_cast<qulonglong>(size)));
  return out;
}

// With no payload only the header is written and `payload` is not read, which gives the closing
// empty block, length 4. Block 258 is stored as 01 02.
int BuildData(uint8_t* out, uint16_t block, const uint8_t* payload, int payloadBytes) {
  out[0] = 0;
  out[1] = kData;
  out[2] = static_cast<uint8_t>(block >> 8);
  out[3] = static_cast<uint8_t>(block);
  if (payloadBytes > 0)
    std::memcpy(out + kHeaderBytes, payload, static_cast<size_t>(payloadBytes));
  return kHeaderBytes + payloadBytes;
}

std::array<uint8_t, 4> BuildAck(uint16_t block) {
  return {0, kAck, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

bool ParsePacket(const uint8_t* bytes, size_t length, Packet& out) {
  if (length < kHeaderBytes)
    return false;
  out.opcode = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  out.block = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
  // The payload is a view into `bytes`, not a copy, so it holds only until the caller reuses that
  // buffer.
  out.payload = out.opcode == kData ? std::span<const uint8_t>(bytes + kHeaderBytes, length - kHeaderBytes)
                                    : std::span<const uint8_t>();
  return true;
}

QByteArray ErrorMessage(const uint8_t* bytes, size_t length) {
  if (length <= kHeaderBytes)
    return {};
  const auto* text = reinterpret_cast<const char*>(bytes + kHeaderBytes);
  const size_t limit = length - kHeaderBytes;
  // strnlen stops at the datagram's end when the sender left out the NUL.
  return QByteArray(text, static_cast<qsizetype>(strnlen(text, limit)));
}

}  // namespace tftp
