#include "library/csmoduleprotection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Saved(const CSModuleProtection& record) {
  Bytes out(record.GetBinarySize());
  EXPECT_EQ(record.SaveBinary(out.data(), out.size()), out.size());
  return out;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A header with the given size field and counts, followed by `length - 24` bytes of entries.
Bytes Form(size_t length, uint32_t areaSize, uint16_t n1 = 0, uint16_t n2 = 0, uint16_t n3 = 0) {
  Bytes b(length, 0);
  Put32(b, 0, 0x12);
  Put32(b, 4, areaSize);
  Put32(b, 8, 77);
  b[12] = static_cast<uint8_t>(n1), b[13] = static_cast<uint8_t>(n1 >> 8);
  b[14] = static_cast<uint8_t>(n2), b[15] = static_cast<uint8_t>(n2 >> 8);
  b[16] = static_cast<uint8_t>(n3), b[17] = static_cast<uint8_t>(n3 >> 8);
  return b;
}

std::unique_ptr<CSProtectionKey> Key(int32_t value1) {
  auto key = std::make_unique<CSProtectionKey>();
  key->value1 = value1;
  return key;
}

TEST(ModuleProtection, EmptyRecordSavesAsItsHeaderAndThreeEntries) {
  CSModuleProtection record(0x12);
  const Bytes bytes = Saved(record);
  ASSERT_EQ(bytes.size(), 456u);
  const Bytes header = {0x12, 0, 0, 0, 0xB0, 0x01, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + 8, bytes.end(), [](uint8_t b) { return b == 0; }));

  CSModuleProtection back;
  EXPECT_EQ(back.LoadBinary(bytes.data(), bytes.size()), 456u);
  EXPECT_EQ(back.flags, 0x12u);
  EXPECT_EQ(Saved(back), bytes);
}

TEST(ModuleProtection, TheSizeFieldChoosesTheLayout) {
  const struct {
    uint32_t areaSize;
    size_t length;
    size_t used;
    bool older;
  } cases[] = {{408, 432, 432, true}, {432, 432 + 24, 456, false}, {500, 500 + 24, 456, false},
               {0, 456, 456, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.areaSize);
    Bytes b = Form(c.length, c.areaSize);
    // Entry 1's first value sits at 128 of the entry in the older layout, at 132 in the current.
    Put32(b, 24 + 136 + 128, 1111);
    Put32(b, 24 + 144 + 132, 2222);
    CSModuleProtection record;
    record.keys[1].extra1 = 9;  // the older layout has no extra words: they stay
    ASSERT_EQ(record.LoadBinary(b.data(), b.size()), c.used);
    EXPECT_EQ(record.keys[1].value1, c.older ? 1111 : 2222);
    EXPECT_EQ(record.keys[1].extra1, c.older ? 9u : 0u);
    EXPECT_EQ(record.value, 77);
  }
  // With list entries the older layout steps 136 bytes per entry, into the lists too.
  Bytes b = Form(24 + 4 * 136, 4 * 136, 0, 1, 0);
  Put32(b, 24 + 3 * 136 + 132, 0xFFFFFFFE);
  CSModuleProtection record;
  ASSERT_EQ(record.LoadBinary(b.data(), b.size()), 24u + 4 * 136);
  ASSERT_EQ(record.lists[1].size(), 1u);
  EXPECT_EQ(record.lists[1][0]->value2, -2);
}

TEST(ModuleProtection, EveryValueSurvivesASaveAndALoad) {
  CSModuleProtection record(0x80FF00FE);
  record.value = -2;
  record.keys[0].value1 = 128;
  record.keys[0].value2 = 255;
  record.keys[2].extra1 = 0x80808080;
  record.keys[2].extra2 = 0xFFFFFFFE;
  for (int l = 0; l < 3; ++l)
    record.lists[l].push_back(Key(-2 - l));
  record.lists[2].push_back(Key(128));
  record.SetSettingsKeyText("settings");
  record.SetSettingsPassword("p\xE9");
  const Bytes bytes = Saved(record);
  ASSERT_EQ(bytes.size(), 4u * 144 + 456);

  CSModuleProtection back;
  ASSERT_EQ(back.LoadBinary(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(back.flags, 0x80FF00FEu);
  EXPECT_EQ(back.value, -2);
  EXPECT_EQ(back.keys[0].value1, 128);
  EXPECT_EQ(back.keys[0].value2, 255);
  EXPECT_EQ(back.keys[2].extra1, 0x80808080u);
  EXPECT_EQ(back.keys[2].extra2, 0xFFFFFFFEu);
  EXPECT_EQ(back.lists[2].back()->value1, 128);
  EXPECT_EQ(CSProtectionKey::ReadText(back.keys[1].text1), "settings");
  EXPECT_EQ(back.SettingsPassword(), "p\xE9");
  EXPECT_EQ(Saved(back), bytes);

  CSProtectionKey copy;
  copy.CopyFrom(&back.keys[2]);
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.extra2, 0xFFFFFFFEu);
  EXPECT_EQ(copy.text1, back.keys[2].text1);
}

TEST(ModuleProtection, ShortFormsAndSmallBuffersAreRefused) {
  CSModuleProtection record(5);
  record.lists[0].push_back(Key(1));
  const Bytes good = Saved(record);

  CSModuleProtection target(7);
  EXPECT_EQ(target.LoadBinary(good.data(), 23), 0u);
  EXPECT_EQ(target.LoadBinary(good.data(), good.size() - 1), 0u);  // one short of size + 24
  EXPECT_EQ(target.LoadBinary(nullptr, 456), 0u);
  EXPECT_EQ(target.flags, 7u);
  EXPECT_TRUE(target.lists[0].empty());

  Bytes out(good.size(), 0xAA);
  EXPECT_EQ(record.SaveBinary(out.data(), record.GetBinarySize() - 1), 0u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAA; }));
  EXPECT_EQ(record.SaveBinary(out.data(), record.GetBinarySize()), good.size());
}

TEST(ModuleProtection, LoadingAppendsToTheLists) {
  CSModuleProtection source;
  source.lists[0].push_back(Key(30));
  const Bytes bytes = Saved(source);

  CSModuleProtection record;
  record.lists[0].push_back(Key(10));
  record.lists[0].push_back(Key(20));
  ASSERT_EQ(record.LoadBinary(bytes.data(), bytes.size()), bytes.size());
  ASSERT_EQ(record.lists[0].size(), 3u);
  EXPECT_EQ(record.lists[0][0]->value1, 10);
  EXPECT_EQ(record.lists[0][2]->value1, 30);
}

// The counts say how many entries follow, whatever the size field claims: a form whose counts
// need more bytes than it has is refused before anything is read or changed.
TEST(ModuleProtection, HostileHeadersAreRefusedWithinTheBuffer) {
  const struct {
    const char* name;
    Bytes form;
  } cases[] = {
      {"size 432, N1 = 0xFFFF", Form(456, 432, 0xFFFF)},
      {"size 0xFFFFFFFF on 30 bytes", Form(30, 0xFFFFFFFF)},
      {"size 0xFFFFFFE8 (wraps at 32 bits with 24)", Form(456, 0xFFFFFFE8)},
      {"size of the older three, counts of four", Form(24 + 3 * 136, 3 * 136, 1)},
      {"N3 one more than the bytes", Form(24 + 4 * 144, 4 * 144, 0, 0, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSModuleProtection record(3);
    record.lists[2].push_back(Key(1));
    EXPECT_EQ(record.LoadBinary(c.form.data(), c.form.size()), 0u);
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.value, 0);
    EXPECT_EQ(record.lists[0].size() + record.lists[2].size(), 1u);
  }
}

TEST(ModuleProtection, AListNeverOutgrowsItsSixteenBitCount) {
  Bytes form = Form(24 + (3 + 0xFFFF) * 144, (3 + 0xFFFF) * 144, 0xFFFF);
  CSModuleProtection record;
  ASSERT_EQ(record.LoadBinary(form.data(), form.size()), form.size());  // a full list loads
  record.flags = 9;
  // One more would be counted as 0 on saving, and every entry after it read wrongly.
  EXPECT_EQ(record.LoadBinary(form.data(), form.size()), 0u);
  EXPECT_EQ(record.flags, 9u);
  EXPECT_EQ(record.lists[0].size(), 0xFFFFu);
  record.lists[0].push_back(Key(1));
  Bytes out(record.GetBinarySize());
  EXPECT_EQ(record.SaveBinary(out.data(), out.size()), 0u);
}

// A text field is 64 bytes: all are kept and saved back, but as text it ends at its zero or
// after 63 bytes; a longer text is cut to 63 and its terminator.
TEST(ModuleProtection, TextsStayInsideTheirField) {
  Bytes form = Form(456, 432);
  std::fill(form.begin() + 24, form.end(), uint8_t{'x'});  // no zero in any text
  CSModuleProtection record;
  ASSERT_EQ(record.LoadBinary(form.data(), form.size()), 456u);
  EXPECT_EQ(CSProtectionKey::ReadText(record.keys[2].text2), std::string(63, 'x'));
  EXPECT_EQ(record.SettingsPassword(), std::string(63, 'x'));
  EXPECT_EQ(Saved(record).back(), 'x');
  EXPECT_TRUE(std::equal(form.begin() + 24, form.end(), Saved(record).begin() + 24));

  const std::string longText(100, 'y');
  record.SetSettingsKeyText(longText.c_str());
  EXPECT_EQ(CSProtectionKey::ReadText(record.keys[1].text1), std::string(63, 'y'));
  EXPECT_EQ(record.keys[1].text1[63], 0);
  record.SetSettingsKeyText("ab");
  EXPECT_EQ(CSProtectionKey::ReadText(record.keys[1].text1), "ab");
  EXPECT_EQ(record.keys[1].text1[5], 0);  // no tail of the earlier text stays behind
  record.SetSettingsKeyText(nullptr);
  EXPECT_EQ(CSProtectionKey::ReadText(record.keys[1].text1), "ab");
}

}  // namespace
