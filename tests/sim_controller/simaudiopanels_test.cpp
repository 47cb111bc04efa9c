// The audio lines of the simulated Vel8x8R and Tar8x8: each one kept shows in the next status
// report, lines of another shape or out of range keep nothing.
#include "controller/simcontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// ASSERT_TRUE needs a function returning void, so a profile that fails to load is only recorded as
// a failure here, and a controller is still built from whatever p holds.
SimController Load(const char* name) {
  SimProfile p;
  std::string error;
  EXPECT_TRUE(LoadSimProfile(ProfilePath(name, DefaultProfileFolder()), p, &error)) << error;
  return SimController(std::move(p));
}

struct Kept {
  const char* line;    // sent, without its "\r"
  const char* shown;   // a piece of the report after it
};

// The rows run in order on one controller and build on each other: SPOAVMD finds output 03 muted
// by the row before it, so moving a row can change what later rows should show.
void ExpectKept(const char* profile, const char* prompt, const std::vector<Kept>& table) {
  SimController sim = Load(profile);
  for (const Kept& k : table) {
    SCOPED_TRACE(k.line);
    EXPECT_EQ(sim.Feed(std::string(k.line) + "\r"), std::string("\r\n") + prompt);
    const std::string report = sim.StatusReport();
    EXPECT_NE(report.find(k.shown), std::string::npos) << report;
  }
}

// The replies are not checked, and one comparison at the end covers all the lines, so a failure
// does not name the line that changed something.
void ExpectIgnored(const char* profile, const std::vector<const char*>& lines) {
  SimController sim = Load(profile);
  // This has to be a copy, since Settings() gives the live values that the lines may change.
  const Json::Value before = sim.Settings();
  for (const char* line : lines)
    sim.Feed(std::string(line) + "\r");
  EXPECT_EQ(sim.Settings(), before);
}

// An "A" in place of the number addresses the outputs together, while a number keeps the write to
// that one: after SPO01AM24 output 01 shows M=24 and output 08 still M=12. SPO02AD05 sets LP to
// 05, but SPO02AD without digits ends the mute and leaves LP=05.
TEST(SimAudioPanels, Vel8x8RKeepsVideoMutePowerLevelsAndMute) {
  ExpectKept("vel8x8r", "QX-Vel8x8R>",
             {
                 {"SPO03VME", "03: Input = 03, Mode = HDMI, VM = MUTED, Output = ON"},
                 {"SPOAVMD", "03: Input = 03, Mode = HDMI, VM = UNMUTED, Output = ON"},
                 {"SPOAVME", "08: Input = 08, Mode = HDMI, VM = MUTED"},
                 {"SPO02OFF", "02: Input = 02, Mode = HDMI, VM = MUTED, Output = OFF"},
                 {"SPOAOFF", "08: Input = 08, Mode = HDMI, VM = MUTED, Output = OFF"},
                 {"SPOAON", "02: Input = 02, Mode = HDMI, VM = MUTED, Output = ON"},
                 {"SPO02AV51", "-- 02: IN=HDMI, V=51, B=20, L=12, M=12, T=12, LP=00, MUTE=DISABLE"},
                 {"SPO02AD05", "-- 02: IN=HDMI, V=51, B=20, L=12, M=12, T=12, LP=05, MUTE=DISABLE"},
                 {"SPO02AE", "-- 02: IN=HDMI, V=51, B=20, L=12, M=12, T=12, LP=05, MUTE=ENABLE"},
                 {"SPO02AD", "-- 02: IN=HDMI, V=51, B=20, L=12, M=12, T=12, LP=05, MUTE=DISABLE"},
                 {"SPOAAB40", "-- 07: IN=HDMI, V=50, B=40, L=12"},
                 {"SPOAAL00", "-- 07: IN=HDMI, V=50, B=40, L=00, M=12"},
                 {"SPO01AM24", "-- 01: IN=HDMI, V=50, B=40, L=00, M=24, T=12"},
                 {"SPO01AH03", "-- 01: IN=HDMI, V=50, B=40, L=00, M=24, T=03"},
                 {"SPOAAE", "-- 08: IN=HDMI, V=50, B=40, L=00, M=12, T=12, LP=00, MUTE=ENABLE"},
                 {"SPO04SI02", "04: Input = 02, Mode = HDMI"},
             });
  // Some lines sit just past a limit, such as B=41 where 40 is kept above, or output 09 of eight.
  // V=5 lacks its second digit. DD, MNE and SPI02AA2 are kinds of line that the Tar8x8 keeps
  // below.
  ExpectIgnored("vel8x8r", {"SPO09VME", "SPO02AV100", "SPO02AB41", "SPO02AL25", "SPO02AV5", "SPO02DD", "SPO02MNE",
                            "SPOAVMX", "SPO0XAV10", "SPI02AA2"});
}

// SPOASI02 must run before SPI02AA1, which turns input 2 from PCM to Analog and so changes what SI
// selects. Mute and Out are separate values: SPOADD brings output 03 back to Enabled while its
// Mute stays ON until SPO03AD.
TEST(SimAudioPanels, Tar8x8KeepsRoutesAssociationsAndSettings) {
  ExpectKept("tar8x8", "QX-Tar8x8>",
             {
                 {"SPO03SP02", "-- 03 : Analog Out = PCM In 02   , Mono = OFF"},
                 {"SPO03SA05", "-- 03 : Analog Out = Analog In 05      , Mono = OFF"},
                 // SI follows the input's association: input 3 both, input 2 PCM, input 1 L/R.
                 {"SPO04SI03", "-- 04 : Analog Out = Analog In 03,       PCM In 03, Mono"},
                 {"SPOASI02", "-- 08 : Analog Out = PCM In 02   , Mono"},
                 {"SPOASI01", "-- 01 : Analog Out = Analog In 01      , Mono"},
                 {"SPOASP07", "-- 05 : Analog Out = PCM In 07   , Mono"},
                 {"SPOASA06", "-- 06 : Analog Out = Analog In 06      , Mono"},
                 {"SPI04AA3", "-- 04: Analog Input = Not Connected   , Association = Both"},
                 {"SPI02AA1", "-- 02: Analog Input = Balanced        , Association = Analog"},
                 {"SPI01AA2", "-- 01: Analog Input = Unbalanced L+/R+, Association = PCM"},
                 {"SPO03MNE", "-- 03 : Analog Out = Analog In 06      , Mono = ON, V=42"},
                 {"SPOAMND", "-- 02 : Analog Out = Analog In 06      , Mono = OFF, V=41"},
                 {"SPO03DE", "Mute=ON, Out=Disabled"},
                 {"SPOADD", "-- 03 : Analog Out = Analog In 06      , Mono = OFF, V=42, B=20, L=12, M=12, T=12, LP=00, Mute=ON, Out=Enabled"},
                 {"SPO03AD04", "-- 03 : Analog Out = Analog In 06      , Mono = OFF, V=42, B=20, L=12, M=12, T=12, LP=04, Mute=ON"},
                 {"SPO03AD", "LP=04, Mute=OFF, Out=Enabled"},
                 {"SPOAAV11", "-- 08 : Analog Out = Analog In 06      , Mono = OFF, V=11"},
                 {"SPOAAE", "-- 08 : Analog Out = Analog In 06      , Mono = OFF, V=11, B=20, L=12, M=12, T=12, LP=00, Mute=ON"},
             });
  // Associations 1 to 3 are kept above, so AA4 is one too many and AA without a digit is
  // incomplete. VME is a line of the Vel8x8R.
  ExpectIgnored("tar8x8", {"SPO09SP01", "SPO03SP09", "SPO03SX02", "SPI09AA1", "SPI04AA4", "SPI04AA", "SPO03VME",
                           "SPOAAV100"});
}

}  // namespace
