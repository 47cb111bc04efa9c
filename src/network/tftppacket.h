// TFTP packets as bytes: building the requests, data and acknowledgements, and reading what
// arrives. Pure functions; the client owns the socket.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <array>
#include <span>
#include <vector>

namespace tftp {

enum Opcode : uint16_t {
  kReadRequest = 1,
  kWriteRequest = 2,
  kData = 3,
  kAck = 4,
  kError = 5,
  kOptionAck = 6,
};

constexpr int kHeaderBytes = 4;
constexpr int kBlockBytes = 512;
constexpr int kPacketBytes = kHeaderBytes + kBlockBytes;  // the send and receive buffers
// Uploads number blocks in 16 bits and need one number more for the closing empty block.
constexpr int kMaxUploadBlocks = 65534;
constexpr int64_t kMaxUploadBytes = int64_t{kMaxUploadBlocks} * kBlockBytes;

// 0x00 0x01, name, 0, "octet", 0, "blksize", 0, "512", 0, "tsize", 0, "0", 0.
std::vector<uint8_t> BuildReadRequest(const QByteArray& fileName);
// 0x00 0x02, name, 0, "octet", 0, "tsize", 0, the size in decimal, 0.
std::vector<uint8_t> BuildWriteRequest(const QByteArray& fileName, uint64_t size);
// Writes a data header and the payload into `out` (at least 4 + payload bytes); the length.
int BuildData(uint8_t* out, uint16_t block, const uint8_t* payload, int payloadBytes);
// 0x00 0x04 and the block number.
std::array<uint8_t, 4> BuildAck(uint16_t block);

// One received packet. `block` is the number of data and acknowledgement packets and the error
// code of an error packet; `payload` is the data of a data packet (empty otherwise).
struct Packet {
  uint16_t opcode = 0;
  uint16_t block = 0;
  std::span<const uint8_t> payload;
};
// False for fewer than 4 bytes.
bool ParsePacket(const uint8_t* bytes, size_t length, Packet& out);
// The message text of an error packet (up to its NUL or the end), Latin-1.
QByteArray ErrorMessage(const uint8_t* bytes, size_t length);

}  // namespace tftp
