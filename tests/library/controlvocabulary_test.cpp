/*
 * Checks the constant tables of the control vocabulary in two ways: first their row counts, then
 * their contents by rules that tie rows to each other or to a computed value. Where a table
 * follows a pattern, the tests derive the expected text from the row number or cut the variable
 * part out of a file name, so an edited or shifted row shows up at once. Rows that break or repeat
 * a pattern are pinned one by one. The tests share no state and can run in any order.
 */
#include "library/controlvocabulary.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ControlVocabulary, EveryTableHasItsRows) {
  // The order here must match that of the expected counts below, since the two lists are paired by
  // position. A failure reports the position counted from 1, so "table 3" is
  // ControlDeviceCategories with its 41 rows.
  const size_t counts[] = {
      std::size(FunctionCategoryNames), std::size(SourceKindPairs),    std::size(ControlDeviceCategories),
      std::size(DRCodes),               std::size(SourceButtonImages), std::size(ZoneImagesLarge),
      std::size(ZoneImagesSmall),       std::size(SpeedNames),         std::size(MarkPatterns),
      std::size(DecimalChars),          std::size(HexChars),           std::size(UpperHexDigits),
      std::size(BitMaskTexts),          std::size(RatioNames),         std::size(LayoutFileNames),
      std::size(VariableOperations),    std::size(ScheduleFieldNames), std::size(ScheduleFieldHints),
      std::size(VariableTypes),         std::size(SystemVariables),
  };
  const size_t expected[] = {11, 8, 41, 7, 56, 100, 100, 4, 5, 11, 22, 16, 16, 6, 8, 4, 13, 13, 6, 37};
  // Must stop the test on failure, because the loop indexes both lists by the length of the first.
  ASSERT_EQ(std::size(counts), std::size(expected));
  for (size_t i = 0; i < std::size(counts); ++i)
    EXPECT_EQ(counts[i], expected[i]) << "table " << i + 1;

  EXPECT_STREQ(ControlDeviceCategories[14], "WEB");
  // The last 26 rows are present but empty, so code walking the whole table meets empty strings
  // after "WEB".
  for (int r = 15; r < 41; ++r)
    EXPECT_STREQ(ControlDeviceCategories[r], "") << r;
  EXPECT_STREQ(MarkPatterns[0], "");
  EXPECT_STREQ(MarkPatterns[4], "#_");
  EXPECT_STREQ(FunctionCategoryNames[3], "Light");
  EXPECT_STREQ(FunctionCategoryNames[10], "More...");
}

TEST(ControlVocabulary, SourceKindsNameListedCategories) {
  // The match is exact, including case and the slash in "DVD/Disc"; a category renamed in one
  // table alone fails here.
  for (const SourceKindPair& p : SourceKindPairs) {
    bool listed = false;
    for (const char* c : ControlDeviceCategories)
      listed |= std::strcmp(c, p.category) == 0;
    EXPECT_TRUE(listed) << p.category;
  }
  EXPECT_STREQ(SourceKindPairs[1].category, "DVD/Disc");
  EXPECT_STREQ(ControlDeviceCategories[4], "DVD/Disc");
  EXPECT_STREQ(SourceKindPairs[7].kind, "Light");
}

// The name inside a file name, checked against the pattern of its row.
std::string NameIn(const char* file, const std::string& prefix, const std::string& suffix) {
  // Returns what stands between prefix and suffix: "src_Disc_75x40_OFF.png" gives "Disc". On a
  // mismatch it returns a message starting with "<", which the callers look for.
  const std::string f = file;
  // The length test comes first so that the subtraction for the suffix cannot wrap below zero.
  // Using <= also rejects a file name with nothing between the two parts.
  if (f.size() <= prefix.size() + suffix.size() || f.compare(0, prefix.size(), prefix) != 0 ||
      f.compare(f.size() - suffix.size(), suffix.size(), suffix) != 0)
    return "<" + f + " does not fit " + prefix + "*" + suffix + ">";
  return f.substr(prefix.size(), f.size() - prefix.size() - suffix.size());
}

TEST(ControlVocabulary, ImageNamesFollowTheirRowsPattern) {
  std::string names[56];
  for (int r = 0; r < 56; ++r) {
    // Rows 6 and 16 use another prefix and another size, so this is decided before the row ranges
    // are looked at.
    const bool big = r == 6 || r == 16;
    const char* prefix = big ? "src_BTN_" : r >= 44 && r <= 51 ? "disp_" : r == 52 ? "auto_" : "src_";
    names[r] = NameIn(SourceButtonImages[r], prefix, big ? "_129x67.png" : "_75x40_OFF.png");
    EXPECT_EQ(names[r].find('<'), std::string::npos) << names[r];
  }
  EXPECT_STREQ(SourceButtonImages[43], "src_QXSwitch_75x40_OFF.png");
  EXPECT_STREQ(SourceButtonImages[52], "auto_Screen_75x40_OFF.png");
  EXPECT_EQ(names[0], names[4]);
  EXPECT_EQ(names[44], names[45]);
  // The last three rows repeat rows 26 to 28.
  for (int r = 53; r < 56; ++r)
    EXPECT_STREQ(SourceButtonImages[r], SourceButtonImages[r - 27]) << r;
  for (const auto& [row, name] : {std::pair{1, "Disc"}, {5, "StreamBox"}, {7, "Preamp"}, {8, "MovieServer"},
                                  {9, "PowerAmp"}, {12, "MusicPlayer"}, {13, "StreamApp"}, {23, "Console1"},
                                  {25, "Console3"}, {28, "PC3"}, {38, "SatRadio1"}, {39, "SatRadio2"}})
    EXPECT_EQ(names[row], name) << row;

  // Large and small images must name the same zone in each row except row 37, where the large one
  // says MasterBedroom3 and the small one MasterBedroom1.
  int differing = 0;
  for (int r = 0; r < 100; ++r) {
    const std::string large = NameIn(ZoneImagesLarge[r], "zone_", "_668x286.png");
    const std::string small = NameIn(ZoneImagesSmall[r], "zone_", "_147x89.png");
    // Both searches must find nothing. The sum wraps in the same way on both sides, while a single
    // "<" at position 0 would leave just npos and fail.
    EXPECT_EQ(large.find('<') + small.find('<'), 2 * std::string::npos) << r;
    if (large != small) {
      ++differing;
      EXPECT_EQ(r, 37);
    }
  }
  EXPECT_EQ(differing, 1);
  EXPECT_STREQ(ZoneImagesLarge[37], "zone_MasterBedroom3_668x286.png");
  EXPECT_STREQ(ZoneImagesSmall[37], "zone_MasterBedroom1_147x89.png");
  for (int r : {0, 60, 98, 99})
    EXPECT_STREQ(ZoneImagesSmall[r], "zone_All_Zones_147x89.png") << r;
  EXPECT_STREQ(ZoneImagesLarge[51], ZoneImagesLarge[92]);
  EXPECT_STREQ(ZoneImagesLarge[51], "zone_Spa_668x286.png");
  EXPECT_STREQ(ZoneImagesSmall[54], ZoneImagesSmall[77]);
  EXPECT_STREQ(ZoneImagesSmall[54], "zone_Laboratory_147x89.png");
}

TEST(ControlVocabulary, CharacterSetsMasksAndLayouts) {
  for (int r = 0; r < 16; ++r) {
    // Row r holds the mask with only bit r set, in four digits: row 0 is "0001", row 4 "0010" and
    // row 15 "8000".
    EXPECT_EQ(QString::fromLatin1(BitMaskTexts[r]), QString::asprintf("%04X", 1u << r)) << r;
    EXPECT_EQ(QString::fromLatin1(UpperHexDigits[r]), QString::asprintf("%X", r)) << r;
    EXPECT_EQ(QString::fromLatin1(HexChars[r]), QString::asprintf("%x", r)) << r;
  }
  // The upper-case letters follow the sixteen lower-case digits: row 16 is 16 - 6 = 10, thus "A",
  // and row 21 is "F".
  for (int r = 16; r < 22; ++r)
    EXPECT_EQ(QString::fromLatin1(HexChars[r]), QString::asprintf("%X", r - 6)) << r;
  for (int r = 0; r < 10; ++r)
    EXPECT_EQ(QString::fromLatin1(DecimalChars[r]), QString::number(r));
  EXPECT_STREQ(DecimalChars[10], ".");
  for (int r = 0; r < 8; ++r)
    EXPECT_EQ(QString::fromLatin1(LayoutFileNames[r]), QString::asprintf("Layout%d.xml", r + 1));
}

TEST(ControlVocabulary, ScheduleFieldsAndTheirHints) {
  EXPECT_STREQ(ScheduleFieldNames[4], "Minut");
  EXPECT_STREQ(ScheduleFieldHints[4], " (Minut: 0-59)");
  EXPECT_STREQ(ScheduleFieldNames[10], "Day Mask");
  EXPECT_STREQ(ScheduleFieldHints[10], " (Mask: 1-2147483647, 0-Never)");
  // The leading space lets a hint follow its field name directly.
  for (const char* hint : ScheduleFieldHints)
    EXPECT_EQ(hint[0], ' ') << hint;
}

TEST(ControlVocabulary, VariablesAndTheirTypes) {
  for (int r = 0; r < 6; ++r) {
    // The code equals the row number, so a type code can serve as an index into this table.
    EXPECT_EQ(VariableTypes[r].code, r);
    const bool isInt = std::strcmp(VariableTypes[r].name, "int") == 0;
    EXPECT_EQ(VariableTypes[r].image, isInt ? 1 : 0) << r;
    EXPECT_EQ(VariableTypes[r].selectedImage, isInt ? 2 : 0) << r;
  }
  for (int r = 0; r < 37; ++r) {
    const SystemVariableEntry& v = SystemVariables[r];
    EXPECT_EQ(v.index, r);
    EXPECT_EQ(v.name[0], '#') << r;
    // The type follows from the default text: exactly "0" or "1" makes an int, anything else a
    // string, including times that merely begin with a zero.
    const bool number = std::strcmp(v.defaultValue, "1") == 0 || std::strcmp(v.defaultValue, "0") == 0;
    EXPECT_EQ(v.type, number ? kVariableTypeInt : kVariableTypeString) << v.name;
  }
  EXPECT_STREQ(SystemVariables[35].defaultValue, SystemVariables[36].defaultValue);
  EXPECT_STREQ(SystemVariables[36].defaultValue, "00:00:00[1]01.01.2015");
  EXPECT_STREQ(SystemVariables[15].name, "#Index_Media");
  EXPECT_STREQ(SystemVariables[34].name, "#error");
}

}  // namespace
