/*
 * Plays the bootloader's side of a firmware transfer one byte at a time and builds the firmware
 * files to send it. OnByte walks m_state from the ready character through the handshake to the
 * chunks and page ends, appending replies to the caller's string. OnChunk decodes each full chunk
 * into m_page, which joins m_image when the page is confirmed. Arm has to come first, since an
 * idle loader ignores its input.
 */
#include "controller/simbootloader.h"

#include "device/firmware.h"

#include <algorithm>
#include <cstdio>

namespace {

// Takes upper-case digits only: 'A' gives 10, while 'a' gives -1, which OnChunk stores as a zero
// byte.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

void SimBootloader::OnByte(char c, std::string& out) {
  switch (m_state) {
  case kIdle:
    return;
  case kArmed:
    if (c == 'S') {
      out += 'A';
      m_state = kHandshake1;
      m_handshake = 0;
    }
    return;
  case kHandshake1:
  case kHandshake2: {
    const bool wrong = m_state == kHandshake1 && m_handshake == 1 && m_faults.badHandshake;
    out += wrong ? static_cast<char>(c + 1) : c;
    // After two characters the first round leads to the second, and the second to waiting for
    // data, so the counter must restart at 0 for each round.
    if (++m_handshake == 2) {
      m_state = m_state == kHandshake1 ? kHandshake2 : kWaitData;
      m_handshake = 0;
    }
    return;
  }
  case kWaitData:
    if (c == 'O') {
      out += 'A';
      m_state = kChunks;
      m_chunk.clear();
      m_page.clear();
      m_image.clear();
      m_pageChunks = 0;
      m_chunksSeen = 0;
      m_pages = 0;
    }
    return;
  case kExpectResend:
    // The program refused the reply: the chunk is dropped and comes again.
    if (c == 'E') {
      out += 'E';
      // A chunk of 32 characters added 16 bytes to the page, so those come off before the same
      // chunk is sent again.
      m_page.resize(m_page.size() - kChunkChars / 2);
      --m_pageChunks;
      m_state = kChunks;
    }
    return;
  case kChunks:
    m_chunk += c;
    if (!m_checksum) {
      // m_chunksSeen is still 1 while the second chunk arrives, so its sixth character is the one
      // echoed as 'Z'.
      const bool wrong = m_faults.badChunkEcho && m_chunksSeen == 1 && m_chunk.size() == 6;
      out += wrong ? 'Z' : c;
    }
    if (static_cast<int>(m_chunk.size()) == kChunkChars)
      OnChunk(out);
    return;
  case kPageEnd:
    if (c != 'F' && c != 'X')
      return;
    m_image.insert(m_image.end(), m_page.begin(), m_page.end());
    m_page.clear();
    m_pageChunks = 0;
    ++m_pages;
    if (c == 'F') {
      out += 'A';
      m_state = kChunks;
      return;
    }
    m_accepted = !m_faults.failEnd;
    out += m_accepted ? 'A' : 'F';
    m_state = kIdle;
    m_finished = true;
    return;
  }
}

void SimBootloader::OnChunk(std::string& out) {
  unsigned sum = 0;
  for (size_t i = 0; i < m_chunk.size(); i += 2) {
    const int hi = HexValue(m_chunk[i]), lo = HexValue(m_chunk[i + 1]);
    m_page.push_back(static_cast<uint8_t>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
  }
  // The sum runs over the characters as sent, not the decoded bytes: 32 times 'F' (70) is 2240, or
  // 0x8C0, giving "Ac0".
  for (char ch : m_chunk)
    sum += static_cast<uint8_t>(ch);
  m_chunk.clear();
  ++m_chunksSeen;
  ++m_pageChunks;
  if (m_pageChunks == kChunksPerPage)
    m_state = kPageEnd;
  if (!m_checksum)
    return;
  char reply[8];
  std::snprintf(reply, sizeof reply, "A%02x", sum & 0xFF);
  if (m_faults.wrongChecksum) {
    std::snprintf(reply, sizeof reply, "A%02x", (sum + 1) & 0xFF);
    // This replaces a kPageEnd set above; the resent chunk then completes the page again.
    m_state = kExpectResend;
  } else if (m_faults.upperChecksumOnce && (reply[1] > '9' || reply[2] > '9')) {
    m_faults.upperChecksumOnce = false;
    std::snprintf(reply, sizeof reply, "A%02X", sum & 0xFF);
    m_state = kExpectResend;
  }
  out += reply;
}

std::vector<uint8_t> SimFirmwareFile(const std::string& model, const std::string& version, const std::string& date,
                                     int imageBytes) {
  using H = FirmwareHeader;
  std::vector<uint8_t> file(H::kSize, 0);
  // Each text keeps its final NUL within its field.
  const auto put = [&file](const std::string& text, int offset, int size) {
    std::copy_n(text.begin(), std::min<size_t>(text.size(), static_cast<size_t>(size - 1)), file.begin() + offset);
  };
  put(model, H::kModelOffset, H::kModelSize);
  put(version, H::kVersionOffset, H::kVersionSize);
  put(date, H::kDateOffset, H::kDateSize);
  const auto length = static_cast<uint32_t>(std::max(imageBytes, 0));
  for (int i = 0; i < 4; ++i)
    file[static_cast<size_t>(H::kLengthOffset + i)] = static_cast<uint8_t>(length >> (8 * i));
  // The pattern runs 1, 8, 15 and so on, wrapping at 256.
  for (uint32_t i = 0; i < length; ++i)
    file.push_back(static_cast<uint8_t>(i * 7 + 1));
  return file;
}
