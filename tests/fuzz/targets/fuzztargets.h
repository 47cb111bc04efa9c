// The fuzz entry points: each takes one input of any bytes and any length and must neither
// crash nor trip a sanitizer. libFuzzer runs them (scripts/fuzz.sh); the replay test feeds
// them every corpus and crash file under tests/fuzz.
#pragma once

#include <cstddef>
#include <cstdint>

// Device status, identification, scan and network reports. Byte 0: device kind (mod 41);
// byte 1: entry (low two bits) and port count (the rest); then the reply text, Latin-1.
int FuzzDeviceReport(const uint8_t* data, size_t size);
// The controller link's per-byte reply parser. Byte 0: device kind; byte 1: the command in
// flight; byte 2: its parameter (signed); byte 3: link type (bits 0-1), input and output
// records (bits 2-5), the link of a device not yet identified (bit 6); then the bytes received.
int FuzzControllerReply(const uint8_t* data, size_t size);
// One IPTV_CMD datagram through the command engine's reply handling. Byte 0: flags (the sender
// in the receiver table, the transmitter table, both or neither; checksums made right; a peer
// other than the named sender; ...: see iptvreply.cpp); then the datagram.
int FuzzIptvReply(const uint8_t* data, size_t size);
// JSON load and unescape. Byte 0: entry (mod 3: load and write again, unescape, escape and
// unescape again); then the text.
int FuzzJson(const uint8_t* data, size_t size);
// The cipher container. Byte 0: entry (mod 3: open the input as a container in memory, as a
// file, or seal it with the kind in byte 1 and open it again); then the bytes.
int FuzzFileCipher(const uint8_t* data, size_t size);
// The number and address helpers over two texts split at the first NUL. Byte 0: UTF-8 instead
// of Latin-1 (bit 0), the separator of the number lists (bits 1-2), a byte count (bits 3-7).
int FuzzTextHelpers(const uint8_t* data, size_t size);
// A driver file: parsed, loaded with each flag pair twice, saved and read back.
int FuzzDriverRecord(const uint8_t* data, size_t size);
// The module rights record: the whole input into LoadBinary; an accepted form saves, reloads
// and saves the same.
int FuzzModuleRights(const uint8_t* data, size_t size);
// A driver library index (read, appended, written, read back, shown as a tree) or, with bit 0
// of byte 0, a library reference found or added in a small library; see driverlibrary.cpp.
int FuzzDriverLibrary(const uint8_t* data, size_t size);
// A connection record: the input parsed as JSON, read, written and read back.
int FuzzConnectionJson(const uint8_t* data, size_t size);
// A command template with four parameters, a carriage kind, headLen and polynomial through
// expansion, substitution and request building; see commandrequest.cpp.
int FuzzCommandRequest(const uint8_t* data, size_t size);
// The XML text reader and the Base64 codec over one text; see xmlreader.cpp.
int FuzzXmlReader(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the folder name under tests/fuzz/corpus and tests/fuzz/crashes
  int (*run)(const uint8_t*, size_t);
};

// A picture, decoded as the image pack's check does and as the window does; byte 0 splits it in
// two pieces as a pack entry's masked start and rest.
int FuzzPicture(const uint8_t* data, size_t size);

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"device_report", FuzzDeviceReport}, {"controller_reply", FuzzControllerReply},
    {"iptv_reply", FuzzIptvReply},       {"json", FuzzJson},
    {"file_cipher", FuzzFileCipher},     {"text_helpers", FuzzTextHelpers},
    {"driver_record", FuzzDriverRecord}, {"module_rights", FuzzModuleRights},
    {"driver_library", FuzzDriverLibrary}, {"connection_json", FuzzConnectionJson},
    {"command_request", FuzzCommandRequest}, {"xml_reader", FuzzXmlReader},
    {"picture", FuzzPicture},
};

// A broken invariant: ends the run the way a sanitizer does, so the input is kept.
[[noreturn]] void FuzzFail(const char* what);
#define FUZZ_CHECK(cond)          \
  do {                            \
    if (!(cond))                  \
      FuzzFail(#cond);            \
  } while (0)
