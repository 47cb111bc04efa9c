/*
 * Checks the fixed tables of driver command names, port types, library formats and cable box
 * types, and the lookups between names and numbers. Command names are found without regard to
 * ASCII case, while the port, format and cable box lookups compare exactly. The command lookup is
 * also held against a plain search of the same table, and the last test covers names built from
 * ids beyond the table.
 */
#include "library/cslibrary.h"
#include "library/drivervocabulary.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverVocabulary, TablesHaveTheirSizes) {
  EXPECT_EQ(std::size(IRCommandNames), 101u);
  EXPECT_EQ(kRemoteKeyCount, 44);
  EXPECT_EQ(kPortTypeCount, 7);
  EXPECT_EQ(kCableBoxTypeCount, 7);
  EXPECT_EQ(kLibraryFormatCount, 2);
  EXPECT_STREQ(IRCommandNames[84][1], "STREAMING");
  EXPECT_STREQ(IRCommandNames[84][3], "Streaming");
  EXPECT_STREQ(IRCommandNames[100][0], "SOURCE");
  EXPECT_STREQ(RemoteKeyNames[43], "Subtitle");
  // Every row's first variant is the shown name, and no row but 0 is "CUSTOM".
  for (int i = 1; i <= kStandardCommandCount; ++i)
    EXPECT_STRNE(IRCommandNames[i][0], "CUSTOM") << i;
}

// Only the first four variants of rows 1 to 100 are searched, and 0 means no match, so CUSTOM in
// row 0 also gives 0.
TEST(DriverVocabulary, CommandNumberOfAName) {
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"Vol. +", 4},   {"VOLUME +", 4}, {"vOLUME +", 4}, {"volume +", 4}, {"Vol +", 4},
      {"VOLUME UP", 0},  // variant 5 is not searched
      {"back", 81},    {"BACK", 81},    {"Previous", 81},  // 81 comes before 91's "BACK"
      {" PLAY", 0},    {"", 0},         {"CUSTOM", 0},   {"PLAY", 12},
      {"<<", 15},      {">>", 16},      {"Dash", 38},    {"+10", 38},     {"+100", 38},
      {"*", 88},       {"#", 89},       {"SOURCE", 100}, {"power", 3},    {"POWER ON", 1},
      {"streaming", 84},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindStandardIndex(QString::fromLatin1(c.name)), c.index) << c.name;
  // Letter case is ASCII's: no other character folds onto a table letter.
  EXPECT_EQ(FindStandardIndex(QString::fromUtf8("PL\u212AY")), 0);   // Kelvin sign
  EXPECT_EQ(FindStandardIndex(QString::fromLatin1("PL\xC0Y")), 0);
}

TEST(DriverVocabulary, TheMapAgreesWithALinearSearch) {
  // The precomputed map must give what trying rows 1..100 in order gives, for every table name
  // in every case form.
  const auto linear = [](const QString& name) {
    for (int i = 1; i <= kStandardCommandCount; ++i)
      for (int v = 0; v < 4; ++v)
        if (name.compare(QLatin1String(IRCommandNames[i][v]), Qt::CaseInsensitive) == 0)
          return i;
    return 0;
  };
  // Row 0 and the variants past the fourth are included so that names the search does not cover
  // are compared too.
  for (int i = 0; i <= kStandardCommandCount; ++i)
    for (int v = 0; v < kCommandNameVariants; ++v) {
      const QString name = QLatin1String(IRCommandNames[i][v]);
      for (const QString& form : {name, name.toLower(), name.toUpper()})
        EXPECT_EQ(FindStandardIndex(form), linear(form)) << form.toStdString();
    }
}

TEST(DriverVocabulary, ExactLookups) {
  // The second argument is the type already held; it is returned when the name matches nothing.
  EXPECT_EQ(PortTypeFromName("RS232", 6), 1);
  EXPECT_EQ(PortTypeFromName("rs232", 6), 6);  // exact: the held type stays
  EXPECT_EQ(PortTypeFromName("Other", 0), 6);
  EXPECT_EQ(PortTypeName(2), "TCP");
  EXPECT_EQ(PortTypeName(7), "");
  EXPECT_EQ(LibraryFormatFromName("gc", 0), 1);
  EXPECT_EQ(LibraryFormatFromName("GC", 0), 0);
  EXPECT_EQ(LibraryFormatName(0), "qx");

  // Types 2 and 3 differ only in the case of one letter, so this lookup cannot ignore case.
  EXPECT_EQ(FindCableBoxType("Digital cable"), 2);
  EXPECT_EQ(FindCableBoxType("Digital Cable"), 3);
  EXPECT_EQ(FindCableBoxType("digital cable"), -1);
  EXPECT_EQ(FindCableBoxType("Basic "), 1);
  EXPECT_EQ(FindCableBoxType("Basic"), -1);  // the trailing blank counts
  EXPECT_EQ(FindCableBoxType("Cable HD DVR"), 4);
  for (const char* name : {"Cable Box", "Digital cable", "Basic ", "no such type"})
    EXPECT_EQ(CableBoxTypeCode(name), 0) << name;
}

// An id splits into id / 1000 and id % 1000. A remainder of 0 gives CUSTOM with no suffix, 1 to
// 100 the table row, and more than that INPUT with 100 taken off; the thousands part follows in
// angle brackets. INT32_MAX, 2147483647, splits into 2147483 and 647, hence INPUT 547. The
// negative ids here give CUSTOM.
TEST(DriverVocabulary, StandardNameOfAnId) {
  const struct {
    int id;
    const char* name;
  } cases[] = {
      {0, "CUSTOM"},         {3000, "CUSTOM"},        {5, "VOLUME -"},   {100, "SOURCE"},
      {105, "INPUT 5"},      {999, "INPUT 899"},      {2005, "VOLUME - <2>"},
      {2105, "INPUT 5 <2>"}, {-7, "CUSTOM"},          {-1000, "CUSTOM"}, {-1995, "CUSTOM"},
      {INT32_MIN, "CUSTOM"}, {INT32_MAX, "INPUT 547 <2147483>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSLibrary::GetStandardName(c.id), QString::fromLatin1(c.name)) << c.id;
}

}  // namespace
