/*
 * Looks up an input's colour text in a fixed table and derives the fill from that same lookup, so
 * frame and fill differ just in their last two digits.
 */
#include "switcherpanel/inputcolors.h"

const std::array<const char*, 64> g_arrInputColors = {
    "268BB7FF", "3C9534FF", "CE7816FF", "A83AA1FF", "379F9FFF", "AA4C39FF", "AA7439FF", "27586BFF",
    "297B48FF", "802815FF", "804D15FF", "103E50FF", "0F5D2CFF", "90305AFF", "709C34FF", "6A1037FF",
    "4A7211FF", "236267FF", "2F4172FF", "AA8639FF", "AA6E39FF", "0C474CFF", "152654FF", "7D5B13FF",
    "7D4513FF", "94A537FF", "659933FF", "963254FF", "6A266FFF", "6A7912FF", "3F7011FF", "6E1130FF",
    "4D0D52FF", "363377FF", "2A4E6EFF", "7D5113FF", "113351FF", "265B6AFF", "0E404EFF", "9F3548FF",
    "AA6339FF", "256F5CFF", "4E9231FF", "751223FF", "7D3A13FF", "0C5140FF", "2B6B10FF", "7F2A68FF",
    "A13646FF", "4B9130FF", "86A136FF", "5D0E47FF", "5D7712FF", "AA6E39FF", "236267FF", "7D4513FF",
    "0C474CFF", "AA4C39FF", "AA7439FF", "27586BFF", "297B48FF", "79200DFF", "0B3A4CFF", "0A5727FF",
};

// The test for 0 or less must come first: input 0 would otherwise give index -1, which as size_t
// lies far outside the table.
QString InputColor(int input) {
  if (input <= 0)
    return QStringLiteral("808080FF");
  // Input 64 reads index 63, the last entry; 65 wraps to index 0.
  return QLatin1String(g_arrInputColors[static_cast<size_t>((input - 1) % static_cast<int>(g_arrInputColors.size()))]);
}

// Input 1 gives "268BB700", input 0 "80808000".
QString InputFillColor(int input) { return InputColor(input).left(6) + QLatin1String("00"); }
