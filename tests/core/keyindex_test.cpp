// The two indexes of a table by key: the one added to as a table grows and the one built whole
// for a binding give the same positions for every key; MAC texts read as their 8-bit form.
#include "core/keyindex.h"
#include "core/texthelpers.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A site's MAC texts with repeats (units at one address, entries sharing one), texts not yet
// read and texts no MAC at all: both indexes give each key the same ascending positions.
TEST(KeyIndex, TheIndexBuiltWholeFindsWhatTheGrowingOneFinds) {
  std::mt19937 random(117);
  std::vector<QString> macs;
  for (int k = 0; k < 3000; ++k) {
    const unsigned pick = random() % 1200;  // about a third of them repeated
    macs.push_back(pick < 20 ? QString() : pick < 30 ? QStringLiteral("no address")
                                                    : QString::asprintf("00:1A:2B:%02X:%02X:%02X", pick % 7, pick / 7 % 256, pick % 251));
  }
  CKeyIndex<MACNumbers> growing;
  CBuiltKeyIndex<MACNumbers> built;
  built.Reserve(static_cast<int>(macs.size()));
  for (int k = 0; k < static_cast<int>(macs.size()); ++k) {
    AddKnownMAC(growing, macs[static_cast<size_t>(k)], k);
    AddKnownMAC(built, macs[static_cast<size_t>(k)], k);
  }
  built.Build();
  int keys = 0;
  growing.ForEach([&](const MACNumbers& key, std::span<const int> positions) {
    ++keys;
    const std::span<const int> found = built.At(key);
    EXPECT_EQ(std::vector<int>(found.begin(), found.end()), std::vector<int>(positions.begin(), positions.end()));
  });
  EXPECT_GT(keys, 900);
  EXPECT_TRUE(built.At(MACAddressNumbers("00:1A:2B:FF:FF:FF")).empty());
  EXPECT_TRUE(built.At(MACNumbers{}).empty()) << "an address not yet read matched";
}

// A MAC text is read in place as its 8-bit copy reads: a character above 255 reads as '?',
// which ends the numbers there.
TEST(KeyIndex, AMACTextReadsAsItsEightBitForm) {
  const QString texts[] = {
      "00:1a:2B:3c:4D:5e", " 0x1A: 2:+3:-4:5:6", "01:02:03", "1:2:3:4:5:6:7", "",
      QString::fromUtf8("01:02:\u0161:04:05:06"), QString::fromUtf8("01:\u00e9:03"), QStringLiteral("01:02\0:03"),
      "fffffffff:1:2:3:4:5", "00-11-22-33-44-55",
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    MACNumbers copy{};
    ScanHexNumbers(CStringToStdString(text), ':', copy.data(), 6);
    EXPECT_EQ(MACAddressNumbers(text), copy);
  }
  EXPECT_EQ(MACAddressNumbers("00:1a:2B:3c:4D:5e"), (MACNumbers{0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
}

}  // namespace
