// The device's bootloader while it takes a firmware image: raw bytes with no framing, from the
// "S" that follows DownFW's acknowledgement to the "A" (or "F") after the last page. It stands in
// front of the controller text protocol and takes every byte while a transfer runs.
//
//   "S"        -> "A"                      ready
//   "01", "00" -> each character echoed    the handshake
//   "O"        -> "A"                      ready for data
//   32 hex characters per chunk, 16 chunks per page:
//      echo variant     -> each character echoed
//      checksum variant -> "A" and the sum of the 32 characters as two lower-case hex digits
//   "F" after a page -> "A"; "X" after the last page -> "A" (image taken) or "F"
//   checksum variant: "E" after a wrong reply -> "E", and the chunk comes again
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Faults to put in the way of the program, one option each.
struct SimFaults {
  bool badHandshake = false;       // the second character of the first handshake echo is wrong
  bool badChunkEcho = false;       // one character of the second chunk's echo is wrong
  bool upperChecksumOnce = false;  // one checksum reply in upper case (the first with a letter)
  bool failEnd = false;            // "F" after the last page
  bool silentDownFW = false;       // DownFW is echoed but never acknowledged
  bool wrongChecksum = false;      // every checksum reply is one off
};

class SimBootloader {
public:
  SimBootloader(bool checksum, SimFaults faults) : m_checksum(checksum), m_faults(faults) {}

  // DownFW was acknowledged: the next "S" starts a transfer.
  void Arm() { m_state = kArmed; }
  // Takes every byte from here on (armed or transferring).
  bool Active() const { return m_state != kIdle; }
  void OnByte(char c, std::string& out);

  // The pages taken by the last transfer (the image padded with zeros to whole pages).
  const std::vector<uint8_t>& Image() const { return m_image; }
  // True once after each transfer that ended.
  bool TakeFinished() {
    const bool f = m_finished;
    m_finished = false;
    return f;
  }
  bool Accepted() const { return m_accepted; }
  int Pages() const { return m_pages; }

  static constexpr int kChunkChars = 32;
  static constexpr int kChunksPerPage = 16;

private:
  enum State { kIdle, kArmed, kHandshake1, kHandshake2, kWaitData, kChunks, kExpectResend, kPageEnd };
  void OnChunk(std::string& out);

  bool m_checksum;
  SimFaults m_faults;
  State m_state = kIdle;
  int m_handshake = 0;       // characters of the handshake received
  std::string m_chunk;       // hexadecimal characters of the chunk under way
  int m_chunksSeen = 0;      // chunks of the transfer so far (for the echo fault)
  int m_pageChunks = 0;
  std::vector<uint8_t> m_page;
  std::vector<uint8_t> m_image;
  int m_pages = 0;
  bool m_finished = false;
  bool m_accepted = false;
};

// A firmware file (".qxf") for a unit of `model`: the program's 296-byte header (the model, the
// version and the date as texts ending in NUL, the image length little-endian) and then
// `imageBytes` bytes of a fixed pattern. What a bootloader of that model takes.
std::vector<uint8_t> SimFirmwareFile(const std::string& model, const std::string& version, const std::string& date,
                                     int imageBytes);
