// The simulated relay interface and NV540 units as the switcher download meets them.
#include "controller/simcontroller.h"
#include "controller/simnv540.h"
#include "controller/simswitcherload.h"

#include <gtest/gtest.h>

namespace {

// The load check uses EXPECT because a function that returns a value cannot hold a gtest ASSERT;
// after a failed load the message is reported and the test goes on with whatever p holds. Profile
// and options are moved in, so each call gives a separate simulator.
SimController Relay(SimSwitcherLoadOptions options = {}) {
  SimProfile p;
  std::string error;
  EXPECT_TRUE(LoadSimProfile(ProfilePath("rl300", DefaultProfileFolder()), p, &error)) << error;
  SimController sim(std::move(p));
  sim.SetSwitcherLoad(std::move(options));
  return sim;
}

}  // namespace

// The four digits after SWTA or SWRA are the position: 0003 is answered as 3 and becomes the key
// "3", while the rest of the line is kept as it came, mixed letter case included. One SWCU makes
// finishes 1.
TEST(SimSwitcherLoad, TheRelayInterfaceConfirmsEachCommandAndKeepsTheRecords) {
  SimController sim = Relay();
  EXPECT_EQ(sim.Feed("SWCR\r"), "STATUS[0]\r");
  EXPECT_EQ(sim.Feed("SWTA0003001A2b3C4D5EC0A801140007\r"), "STATUS[3,0]\r");
  EXPECT_EQ(sim.Feed("SWRA0001001A2b3C4D5FC0A801150001\r"), "STATUS[1,0]\r");
  EXPECT_EQ(sim.Feed("SWCU\r"), "STATUS[0]\r");
  const Json::Value& sw = sim.Settings()["switcher"];
  EXPECT_EQ(sw["inputs"]["3"].asString(), "001A2b3C4D5EC0A801140007");
  EXPECT_EQ(sw["outputs"]["1"].asString(), "001A2b3C4D5FC0A801150001");
  EXPECT_EQ(sw["finishes"].asInt(), 1);
  // A new download starts from nothing.
  sim.Feed("SWCR\r");
  EXPECT_EQ(sim.Settings()["switcher"]["inputs"].size(), 0u);
  // A profile without the switcher does not answer.
  SimProfile p;
  std::string error;
  ASSERT_TRUE(LoadSimProfile(ProfilePath("hc4100", DefaultProfileFolder()), p, &error));
  SimController hc(std::move(p));
  EXPECT_EQ(hc.Feed("SWCR\r").find("STATUS"), std::string::npos);
}

TEST(SimSwitcherLoad, OptionsScriptTheUnitsOddAnswers) {
  struct Case {
    const char* what;
    SimSwitcherLoadOptions options;
    const char* line;
    std::string answer;
  };
  SimSwitcherLoadOptions refuse;
  ASSERT_TRUE(refuse.ParseRefusal("tx/1/242"));
  EXPECT_FALSE(SimSwitcherLoadOptions().ParseRefusal("tx/1"));
  EXPECT_FALSE(SimSwitcherLoadOptions().ParseRefusal("ab/1/2"));
  SimSwitcherLoadOptions silent, prefix, short9, long17;
  silent.silent = true;
  prefix.prefix = "abcdef";
  short9.replyLength = 9;
  // The length counts the closing carriage return: 9 gives STATUS[0 and the return, 17 gives the
  // 16 characters of STATUS[1000,240] and the return.
  long17.replyLength = 17;
  const Case cases[] = {
      {"a refused input", refuse, "SWTA0001xx", "STATUS[1,242]\r"},
      {"the same position as an output", refuse, "SWRA0001xx", "STATUS[1,0]\r"},
      {"silence", silent, "SWCR", ""},
      {"characters in front", prefix, "SWCU", "abcdefSTATUS[0]\r"},
      {"9 characters", short9, "SWRA0002xx", "STATUS[0\r"},
      {"17 characters", long17, "SWCR", "STATUS[1000,240]\r"},
  };
  for (const Case& c : cases) {
    SimSwitcherRecords records;
    std::string answer;
    // TakeLine gets the line without its carriage return. True means the line was taken, even when
    // silence leaves the answer empty.
    EXPECT_TRUE(SimSwitcherLoad(c.options).TakeLine(c.line, records, answer)) << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
  }
  SimSwitcherRecords records;
  std::string answer;
  // False says the line was not taken: SWTAxx has no position digits, and STA is no switcher line.
  EXPECT_FALSE(SimSwitcherLoad().TakeLine("SWTAxx", records, answer));
  EXPECT_FALSE(SimSwitcherLoad().TakeLine("STA", records, answer));
}

TEST(SimSwitcherLoad, AnNV540UnitTakesTheDownloadAndTheWallCommands) {
  SimNV540Options o;
  o.decoder = true;
  SimNV540 unit(o);
  bool close = false;
  EXPECT_EQ(unit.Feed("SWCR\r", close), "STATUS[0]\r");
  // Leading zeros are dropped in the unit's state too: position 0001 becomes key 1, and 0021 in
  // the wall command below becomes 21.
  EXPECT_EQ(unit.Feed("SWRA0001001A2B000102000000000022Output.2........\r", close), "STATUS[1,0]\r");
  unit.Feed("SPO0021VWD\r\n", close);
  const SimNV540State s = unit.State();
  EXPECT_EQ(s.switcher.outputs.at(1), "001A2B000102000000000022Output.2........");
  EXPECT_EQ(s.wallOff, std::vector<int>{21});
  EXPECT_NE(SimNV540::StateJson(s).find("\"switcher\""), std::string::npos);
}
