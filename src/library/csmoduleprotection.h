// The authoring-rights record of a device module: three fixed key entries, three lists of
// entries and a flags word, with its byte form (a 24-byte header, then entries of 144 bytes,
// or of 136 bytes in the layout older writers used).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Rights in the flags word; a set bit restricts.
enum ModuleProtectionFlag : uint32_t {
  kProtectAccessMask = 0x3,  // 0 free, 1 company, 2 author
  kProtectPassword = 0x10,   // the settings are guarded by the settings password
  kProtectHiddenInEditing = 0x100,
  kProtectDriverLocked = 0x200,
  kProtectVariablesLocked = 0x400,
  kProtectEventsLocked = 0x800,
  kProtectElementsLocked = 0x1000,
  kProtectElementsFixed = 0x2000,
  kProtectImagesLocked = 0x4000,
  kProtectHiddenInModular = 0x10000,
  kProtectHiddenInCustom = 0x1000000,
};
// Hiding the driver in module editing hides and locks it everywhere.
inline constexpr uint32_t kProtectHiddenAll =
    kProtectHiddenInEditing | kProtectDriverLocked | kProtectHiddenInModular | kProtectHiddenInCustom;

class CSProtectionKey {
public:
  static constexpr size_t kTextSize = 64;
  static constexpr size_t kTextMax = kTextSize - 1;
  static constexpr size_t kEntrySize = 144;       // current layout
  static constexpr size_t kOlderEntrySize = 136;  // without the two extra words
  using Text = std::array<uint8_t, kTextSize>;

  static constexpr size_t EntrySize(bool current) { return current ? kEntrySize : kOlderEntrySize; }

  // One entry at data in the current layout (true) or the older one; the bytes used, or 0
  // when length holds fewer than an entry. The older layout leaves the extra words as they are.
  size_t LoadBinary(const uint8_t* data, size_t length, bool current);
  // The bytes written, or 0 (nothing written) when capacity holds fewer than an entry.
  size_t SaveBinary(uint8_t* out, size_t capacity, bool current) const;
  // Takes over all six fields, through a save and a load; none: nothing happens.
  void CopyFrom(const CSProtectionKey* other);

  // A text field as text: up to its first zero, at most 63 bytes. All 64 bytes are kept and
  // saved back as they are; only what is read stops there.
  static std::string ReadText(const Text& field);
  // Copies at most 63 bytes of text (up to its zero) and the terminator, zeroing the rest so
  // no tail of an earlier text stays behind.
  static void WriteText(Text& field, const char* text);

  Text text1{};
  Text text2{};
  uint32_t extra1 = 0;
  int32_t value1 = 0;
  uint32_t extra2 = 0;
  int32_t value2 = 0;
};

class CSModuleProtection {
public:
  static constexpr size_t kHeaderSize = 24;
  static constexpr int kFixedKeys = 3;
  static constexpr int kSettingsKey = 1;  // its second text is the settings password
  static constexpr size_t kMaxListEntries = 0xFFFF;  // the header counts them in 16 bits

  explicit CSModuleProtection(uint32_t flags = 0);
  ~CSModuleProtection();
  CSModuleProtection(const CSModuleProtection&) = delete;
  CSModuleProtection& operator=(const CSModuleProtection&) = delete;

  // Loads the byte form: overwrites the flags, the record value and the fixed entries and
  // appends to the lists. The bytes used, or 0 with the record unchanged when refused.
  size_t LoadBinary(const uint8_t* data, uint64_t length);
  // Writes the byte form in the current layout; the bytes written, or 0 (nothing written)
  // when capacity is below GetBinarySize() or a list has more entries than a count can hold.
  size_t SaveBinary(uint8_t* out, uint64_t capacity) const;
  uint64_t GetBinarySize() const;
  // Copies a zero-terminated text into the first text of the settings key; none: nothing.
  void SetSettingsKeyText(const char* text);

  std::string SettingsPassword() const { return CSProtectionKey::ReadText(keys[kSettingsKey].text2); }
  void SetSettingsPassword(const std::string& password);

  CSProtectionKey keys[kFixedKeys];
  std::vector<std::unique_ptr<CSProtectionKey>> lists[3];
  uint32_t flags = 0;
  int32_t value = 0;  // carried through loading, saving and copying; nothing reads it
};
