/*
 * Feeds hand-written audio matrix report lines to a device of kind 11 and checks which members
 * change. Two paths are covered: a table of cases run through RunSectionCases, with Prepare
 * setting the starting values, and one device that parses the same report twice. Input and output
 * records are numbered from 0, while report lines and source numbers count from 1.
 */
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <gtest/gtest.h>

namespace {

// The format must hold three %d, each given the same index. The separator goes before every entry
// but the first, so a count of 0 gives an empty text.
std::string Entries(const char* format, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += (out.empty() ? "" : "; ") + QString::asprintf(format, i, i, i).toStdString();
  return out;
}
const std::string kEightInputs = Entries("Input %d|PCM Input %d|Analog Input %d|-1|0|0|0", 8);
const std::string kFourInputs = Entries("Input %d|PCM Input %d|Analog Input %d|-1|0|0|0", 4);

// Members start away from their defaults so that a value left alone shows.
void Prepare(CSDevice& d) {
  // A 9 left in place means not written: association None stores 0 and shows as a change only
  // because the slot began at 9.
  d.m_aAnalogType.fill(9);
  d.m_aAnalogAssoc.fill(9);
  d.m_aVgaFlag.fill(9);
  d.m_aMultiview.fill(9);
  d.m_aBalance.fill(20);
  d.m_aOutputOn.fill(1);
}

TEST(AudioMatrixSection, Cases) {
  // Numbers 09 and 00 leave both sources at 1, yet the multiview and vga flags are still written.
  RunSectionCases(
      {
          {"no input lines: eight entries from Input 0", 11, 8, 8, "", {"inputs=" + kEightInputs}},
          {"4 x 4", 11, 4, 4, "", {"inputs=" + kFourInputs}},
          {"wiring and association",
           11,
           4,
           4,
           "-- 01: Analog Input = Unbalanced L-/R-, Association = PCM\r"
           "-- 02: Analog Input = Balanced        , Association = Both\r"
           "-- 03: Analog Input = Wired           , Association = None\r"
           "-- 04: Analog Input = Not Connected   \r",
           {"assoc=1,2,0,9,9,9,9,9", "atype=2,3,9,4,9,9,9,9", "inputs=" + kFourInputs}},
          {"analog then PCM",
           11,
           0,
           8,
           "-- 01 : Analog Out = Analog In 03,       PCM In 05, Mono = ON, V=99, B=41, L=00, M=24, T=25, LP=07, "
           "Mute=ON, Out=Disabled\r",
           {"audio=3,1,1,1,1,1,1,1", "lp=7,0,0,0,0,0,0,0", "mid=24,0,0,0,0,0,0,0", "mono=1,0,0,0,0,0,0,0",
            "multiview=1,9,9,9,9,9,9,9", "mute=1,0,0,0,0,0,0,0", "on=0,1,1,1,1,1,1,1", "outputs=Output 0|||-1|0|0|0",
            "vga=2,9,9,9,9,9,9,9", "video=5,1,1,1,1,1,1,1", "volume=99,0,0,0,0,0,0,0"}},
          {"one analog source counts twice",
           11,
           0,
           8,
           "-- 01 : Analog Out = Analog In 04,       Mono = OFF, Mute=OFF, Out=Enabled\r",
           {"audio=4,1,1,1,1,1,1,1", "outputs=Output 0|||-1|0|0|0", "vga=0,9,9,9,9,9,9,9", "video=4,1,1,1,1,1,1,1"}},
          {"PCM then analog, output 2 only",
           11,
           0,
           8,
           "-- 02 : Analog Out = PCM In 06,    Analog In 07, B=10\r",
           {"audio=1,6,1,1,1,1,1,1", "balance=20,10,20,20,20,20,20,20", "multiview=9,0,9,9,9,9,9,9",
            "outputs=Output 1|||-1|0|0|0", "vga=9,1,9,9,9,9,9,9", "video=1,7,1,1,1,1,1,1"}},
          {"source input above 8",
           11,
           0,
           8,
           "-- 01 : Analog Out = PCM In 09,    PCM In 00\r",
           {"multiview=1,9,9,9,9,9,9,9", "outputs=Output 0|||-1|0|0|0", "vga=1,9,9,9,9,9,9,9"}},
      },
      Prepare);
}

// The entries are added once: a second report finds them there.
TEST(AudioMatrixSection, EntriesAreAddedOnce) {
  auto d = DeviceOfKind(KIND_TAR8X8, 8, 8);
  const QString report =
      SectionReport("-- 01 : Analog Out = Analog In 02,       \r-- 02 : Analog Out = PCM In 01,    \r");
  d->ParseStatusReport(report);
  // A rebuilt list would bring back "Input 0", so the changed name proves that the second parse
  // kept the records.
  d->m_Inputs[0]->m_strName = "Mic";
  d->ParseStatusReport(report);
  EXPECT_EQ(d->m_Inputs.size(), 8u);
  EXPECT_EQ(d->m_Inputs[0]->m_strName, "Mic");
  // Outputs get a record per report line, not per port: two lines give two records although the
  // device has eight outputs.
  ASSERT_EQ(d->m_Outputs.size(), 2u);
  EXPECT_EQ(d->m_Outputs[1]->m_strName, "Output 1");
}

}  // namespace
