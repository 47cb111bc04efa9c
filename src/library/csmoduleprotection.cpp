/*
 * Converts protection records between memory and a little-endian byte layout: a header, the fixed
 * keys, then the entries of three lists. Loading checks the sizes, reads everything into
 * temporaries and only then changes the record, while saving writes the current layout only. An
 * older layout without the extra words can still be read and is recognised by the area size in the
 * header. Both directions return the number of bytes used, or 0 on failure, and rely on a small
 * cursor class that tracks the position.
 */
#include "library/csmoduleprotection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Little-endian fields one by one; a read or write past the end fails and moves nothing.
class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
  // Compares with what is left instead of adding to m_pos, which could wrap for a huge n. It
  // relies on m_pos never passing m_length.
  bool Has(size_t n) const { return n <= m_length - m_pos; }
  size_t Pos() const { return m_pos; }
  bool U16(uint16_t& v) {
    if (!Has(2))
      return false;
    // Low byte first: the bytes 34 12 give 0x1234.
    v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4))
      return false;
    v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | m_data[m_pos + static_cast<size_t>(i)];  // each byte unsigned
    m_pos += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u))
      return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (!Has(n))
      return false;
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n))
      return false;
    m_pos += n;
    return true;
  }

private:
  const uint8_t* m_data;
  size_t m_length;
  size_t m_pos = 0;
};

// The number and byte writes do not check for room themselves; the caller must have tested the
// whole size beforehand.
class ByteWriter {
public:
  ByteWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}
  bool Has(size_t n) const { return n <= m_capacity - m_pos; }
  size_t Pos() const { return m_pos; }
  void U16(uint16_t v) {
    m_out[m_pos++] = static_cast<uint8_t>(v);
    m_out[m_pos++] = static_cast<uint8_t>(v >> 8);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      m_out[m_pos++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Bytes(const uint8_t* data, size_t n) {
    std::memcpy(m_out + m_pos, data, n);
    m_pos += n;
  }
  void Entry(const CSProtectionKey& key) {
    // Adds the size SaveBinary reports, so an entry that does not fit adds 0 and leaves the
    // position unchanged.
    m_pos += key.SaveBinary(m_out + m_pos, m_capacity - m_pos, true);
  }

private:
  uint8_t* m_out;
  size_t m_capacity;
  size_t m_pos = 0;
};

// The entries the counts of a header name: three fixed ones and every list entry.
uint64_t EntryCount(uint16_t n1, uint16_t n2, uint16_t n3) {
  return uint64_t{CSModuleProtection::kFixedKeys} + n1 + n2 + n3;
}

}  // namespace

// ---- CSProtectionKey ----

size_t CSProtectionKey::LoadBinary(const uint8_t* data, size_t length, bool current) {
  ByteReader in(data, length);
  // One check covers the whole entry, so the results of the single reads below can be ignored.
  if (!data || !in.Has(EntrySize(current)))
    return 0;
  in.Bytes(text1.data(), kTextSize);
  in.Bytes(text2.data(), kTextSize);
  if (current) {
    in.U32(extra1);
    in.I32(value1);
    in.U32(extra2);
    in.I32(value2);
  } else {
    // The older layout has no extra words, so extra1 and extra2 keep the values they had.
    in.I32(value1);
    in.I32(value2);
  }
  return in.Pos();
}

size_t CSProtectionKey::SaveBinary(uint8_t* out, size_t capacity, bool current) const {
  ByteWriter w(out, capacity);
  if (!out || !w.Has(EntrySize(current)))
    return 0;
  w.Bytes(text1.data(), kTextSize);
  w.Bytes(text2.data(), kTextSize);
  if (current) {
    w.U32(extra1);
    w.U32(static_cast<uint32_t>(value1));
    w.U32(extra2);
    w.U32(static_cast<uint32_t>(value2));
  } else {
    w.U32(static_cast<uint32_t>(value1));
    w.U32(static_cast<uint32_t>(value2));
  }
  return w.Pos();
}

void CSProtectionKey::CopyFrom(const CSProtectionKey* other) {
  if (!other)
    return;
  // Copies by way of the current layout, since the older one would lose the extra words.
  uint8_t scratch[kEntrySize];
  other->SaveBinary(scratch, sizeof scratch, true);
  LoadBinary(scratch, sizeof scratch, true);
}

std::string CSProtectionKey::ReadText(const Text& field) {
  const auto* begin = reinterpret_cast<const char*>(field.data());
  // Stops at the first zero byte or after kTextMax bytes, so a field without a terminator is not
  // read past its end.
  return std::string(begin, std::find(begin, begin + kTextMax, '\0'));
}

void CSProtectionKey::WriteText(Text& field, const char* text) {
  if (!text)
    return;
  // Longer text is cut at kTextMax. The rest of the field is zeroed, so writing "ab" over "abcdef"
  // leaves nothing of the old tail; an empty text clears the field and a null one leaves it alone.
  const size_t n = strnlen(text, kTextMax);
  std::memcpy(field.data(), text, n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), uint8_t{0});
}

// ---- CSModuleProtection ----

CSModuleProtection::CSModuleProtection(uint32_t initialFlags) : flags(initialFlags) {}

CSModuleProtection::~CSModuleProtection() {
  for (auto& list : lists)
    while (!list.empty())
      list.pop_back();  // last entry first
}

// Flags, value and fixed keys are replaced, but list entries are appended to those already
// present.
size_t CSModuleProtection::LoadBinary(const uint8_t* data, uint64_t length) {
  if (!data || length < kHeaderSize)
    return 0;
  ByteReader in(data, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
  uint32_t loadedFlags, areaSize;
  int32_t loadedValue;
  uint16_t n[3];
  in.U32(loadedFlags);
  in.U32(areaSize);
  in.I32(loadedValue);
  for (uint16_t& count : n)
    in.U16(count);
  in.Skip(6);
  // Added in 64 bits, so an area size near 0xFFFFFFFF cannot wrap to a small sum and pass.
  if (length < uint64_t{areaSize} + kHeaderSize)
    return 0;
  const uint64_t entries = EntryCount(n[0], n[1], n[2]);
  // The header has no layout mark: only an area size that is exactly the entry count times the
  // older entry size means the older layout, and any other size is read as current.
  const bool current = areaSize != entries * CSProtectionKey::kOlderEntrySize;
  // The counts, not the size field, say how much is read: they must fit the bytes given.
  if (length < kHeaderSize + entries * CSProtectionKey::EntrySize(current))
    return 0;
  // Counts the entries already in the list too, because the loaded ones are added to them.
  for (int l = 0; l < 3; ++l)
    if (lists[l].size() + n[l] > kMaxListEntries)
      return 0;  // the list could no longer be saved

  // Read everything before changing anything, so nothing can leave the record half loaded.
  CSProtectionKey fixed[kFixedKeys];
  for (int k = 0; k < kFixedKeys; ++k) {
    fixed[k] = keys[k];  // the older layout keeps the extra words
    // The result needs no check, since the bytes for all entries were tested above.
    fixed[k].LoadBinary(data + in.Pos(), length - in.Pos(), current);
    in.Skip(CSProtectionKey::EntrySize(current));
  }
  std::vector<std::unique_ptr<CSProtectionKey>> loaded[3];
  for (int l = 0; l < 3; ++l) {
    loaded[l].reserve(n[l]);
    for (uint16_t i = 0; i < n[l]; ++i) {
      auto key = std::make_unique<CSProtectionKey>();
      key->LoadBinary(data + in.Pos(), length - in.Pos(), current);
      in.Skip(CSProtectionKey::EntrySize(current));
      loaded[l].push_back(std::move(key));
    }
  }

  // All checks and reads are done; the record changes only from here on.
  flags = loadedFlags;
  value = loadedValue;
  for (int k = 0; k < kFixedKeys; ++k)
    keys[k] = fixed[k];
  for (int l = 0; l < 3; ++l)
    for (auto& key : loaded[l])
      lists[l].push_back(std::move(key));
  return in.Pos();
}

uint64_t CSModuleProtection::GetBinarySize() const {
  return kHeaderSize + (kFixedKeys + lists[0].size() + lists[1].size() + lists[2].size()) *
                           uint64_t{CSProtectionKey::kEntrySize};
}

size_t CSModuleProtection::SaveBinary(uint8_t* out, uint64_t capacity) const {
  // The counts are written as 16-bit words, where 65537 would turn into 1, so an oversized list is
  // refused before anything is written.
  for (const auto& list : lists)
    if (list.size() > kMaxListEntries)
      return 0;
  const uint64_t size = GetBinarySize();
  if (!out || capacity < size)
    return 0;
  ByteWriter w(out, static_cast<size_t>(size));
  w.U32(flags);
  // The area size leaves out the header, as LoadBinary expects when it adds kHeaderSize back.
  w.U32(static_cast<uint32_t>(size - kHeaderSize));
  w.U32(static_cast<uint32_t>(value));
  for (const auto& list : lists)
    w.U16(static_cast<uint16_t>(list.size()));
  // These are the six bytes LoadBinary skips.
  for (int i = 0; i < 3; ++i)
    w.U16(0);
  // Fixed keys first, then the lists in order: LoadBinary tells the entries apart by position and
  // count alone.
  for (const CSProtectionKey& key : keys)
    w.Entry(key);
  for (const auto& list : lists)
    for (const auto& key : list)
      w.Entry(*key);
  return w.Pos();
}

void CSModuleProtection::SetSettingsKeyText(const char* text) {
  CSProtectionKey::WriteText(keys[kSettingsKey].text1, text);
}

void CSModuleProtection::SetSettingsPassword(const std::string& password) {
  // Passed as a C string, so the password ends at its first zero byte.
  CSProtectionKey::WriteText(keys[kSettingsKey].text2, password.c_str());
}
