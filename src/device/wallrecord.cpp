/*
 * Turns one output's wall placement into bytes by walking a table that fixes field order and
 * width, then closes the record with a checksum over what was written.
 */
#include "device/wallrecord.h"

namespace {

// Record fields after "SVW" and the system id, in record order: one byte or two.
struct RecordField {
  StreamValue value;
  int bytes;
};
// Widths add up to 28; with 3 letters, 2 id, 2 check bytes and the final 0x0D that makes
// kWallRecordBytes.
constexpr RecordField kRecordFields[] = {
    {SV_VID, 1}, {SV_MWH, 1}, {SV_MWV, 1}, {SV_MWP, 1}, {SV_SWH, 1}, {SV_SWV, 1}, {SV_SWP, 1},
    {SV_BWL, 2}, {SV_BHL, 2}, {SV_SWL, 2}, {SV_SHL, 2}, {SV_MSL, 2}, {SV_MSR, 2}, {SV_MSU, 2},
    {SV_MSD, 2}, {SV_SUH, 2}, {SV_SUV, 2}, {SV_SRR, 1},
};

}  // namespace

std::string BuildVideoWallRecord(int sysid, const IODeviceInfo& output) {
  std::string r;
  r.reserve(kWallRecordBytes);
  r += "SVW";
  const auto put = [&r](int value, int bytes) {
    // Larger values wrap silently: 300 in a one-byte field goes out as 44.
    r += static_cast<char>(value & 0xFF);
    if (bytes == 2)
      r += static_cast<char>((value >> 8) & 0xFF);
  };
  put(sysid, 2);
  for (const RecordField& f : kRecordFields)
    put(output.m_aStream[static_cast<size_t>(f.value)], f.bytes);
  unsigned sum = 0;
  // Starts at 3 so that "SVW" stays out of the sum.
  for (size_t i = 3; i < r.size(); ++i)
    sum += static_cast<uint8_t>(r[i]);
  // Sum plus check is 0 modulo 65536: sum 0x0123 gives 0xFEDD, sent as DD FE.
  put(static_cast<int>((65536u - sum) & 0xFFFF), 2);
  r += '\r';
  return r;
}
