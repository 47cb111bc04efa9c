// A module's authoring-rights record from any bytes: loaded, and when accepted, saved, loaded
// into a fresh record and saved again, which must give the same bytes.
#include "fuzztargets.h"

#include "library/csmoduleprotection.h"

#include <vector>

namespace {

std::vector<uint8_t> Saved(const CSModuleProtection& record) {
  std::vector<uint8_t> out(record.GetBinarySize());
  FUZZ_CHECK(record.SaveBinary(out.data(), out.size()) == out.size());
  FUZZ_CHECK(record.SaveBinary(out.data(), out.size() - 1) == 0);
  return out;
}

}  // namespace

int FuzzModuleRights(const uint8_t* data, size_t size) {
  CSModuleProtection record;
  const size_t used = record.LoadBinary(data, size);
  FUZZ_CHECK(used <= size);
  if (used == 0)
    return 0;
  for (const CSProtectionKey& key : record.keys)
    FUZZ_CHECK(CSProtectionKey::ReadText(key.text1).size() <= CSProtectionKey::kTextMax &&
               CSProtectionKey::ReadText(key.text2).size() <= CSProtectionKey::kTextMax);
  const std::vector<uint8_t> first = Saved(record);
  CSModuleProtection again;
  FUZZ_CHECK(again.LoadBinary(first.data(), first.size()) == first.size());
  FUZZ_CHECK(Saved(again) == first);
  return 0;
}
