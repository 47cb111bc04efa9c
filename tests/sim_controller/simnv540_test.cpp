// The simulated NV540 unit's side of the IP switcher's commands.
#include "controller/simnv540.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The record of system id 13 (a 0x0D inside it), wall 1, 2 x 1, position 2; adjustments 1.
std::string Record(bool rightCheck) {
  std::string r = "SVW";
  const unsigned char body[] = {13, 0, 1, 2, 1, 2, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0,
                                0,  0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  unsigned sum = 0;
  for (unsigned char b : body) {
    r += static_cast<char>(b);
    sum += b;
  }
  const unsigned check = (65536u - sum + (rightCheck ? 0 : 1)) & 0xFFFF;
  r += static_cast<char>(check & 0xFF);
  r += static_cast<char>(check >> 8);
  r += '\r';
  return r;
}

}  // namespace

TEST(SimNV540Switcher, TakesIdsRoutesAndWholeWallRecords) {
  SimNV540 unit(SimNV540Options{});
  bool close = false;
  EXPECT_EQ(unit.Feed("SPCSID0014\r\nSPO0014SI0001\r\n", close), "<user>SPCSID0014</user>\r\nQX-NV540>");
  unit.Feed(Record(true) + "SPO0014VWE\r\n" + Record(false), close);
  const SimNV540State s = unit.State();
  EXPECT_EQ(s.systemId, 14);
  EXPECT_EQ(s.routes.at(14), 1);
  EXPECT_EQ(s.wallRecords, 1);
  EXPECT_EQ(s.wallRejected, 1);
  EXPECT_EQ(s.lastRecord[3], 13);
  EXPECT_EQ(unit.Feed("SPO0014VWD\r\n", close), "\r\nQX-NV540>");
  EXPECT_EQ(unit.State().wallOn, 0);
  // A record taken is answered with the prompt, as a line is; a wrong one with nothing.
  EXPECT_EQ(unit.Feed(Record(true), close), "\r\nQX-NV540>");
  EXPECT_EQ(unit.Feed(Record(false), close), "");
  EXPECT_EQ(unit.State().wallRecords, 2);
}

// The decoder as its property panel meets it: frames answered from the values kept, settings
// lines acknowledged in tags and shown in the report, the lines to its own id in its status.
TEST(SimNV540Settings, SessionWritesShowInTheReport) {
  SimNV540Options o;
  o.decoder = true;
  o.name = "Hall";
  o.systemId = 7;
  auto state = std::make_shared<SimNV540State>();
  state->systemId = 7;
  SimNV540 unit(o, state);
  bool close = false;
  EXPECT_EQ(unit.Feed("(OpenIP)(ReadUN)(ReadMV)", close), "(OpenIP)(WENDALUSK)(ReadUN)(QX-NV540DEC)(ReadMV)(2.1)");
  EXPECT_EQ(unit.Feed("(SaveUN<Lobby (A)     >)(SaveAP<0,5100>)", close),
            "(SaveUN<Lobby (A)     >)(DONE)(SaveAP<0,5100>)(DONE)");
  EXPECT_EQ(unit.Feed("SPB2PC3\rSPB2RSB4\rSPB2RSL7\rSPB3TCP6003\rSPB1OSL5\rSPAETMOD1\r", close),
            "<user>SPB2PC3</user><user>SPB2RSB4</user><user>SPB2RSL7</user><user>SPB3TCP6003</user>"
            "<user>SPB1OSL5</user><user>SPAETMOD1</user>");
  EXPECT_EQ(unit.Feed("SPB9CM1\r", close), "") << "no such port";
  unit.Feed("SPD0007AV30\r\nSPD07AE\r\nSPD0007AD05\r\nSPO07OFF\r\nSPO0007DBG ON\r\nSPO0007SI0003\r\nSPD0008AV10\r\n",
            close);
  const std::string report = unit.StatusReport(true);
  for (const char* part : {"Device Name = Lobby (A)       System ID = 0007", "IP Mode = DHCP  --",
                           "-- Main : TCP = 5100", "-- I/O1: CM=NV540, CFG=IR IN,OSL=5",
                           "-- I/O2: CM=Extension, CFG=RS232,OSL=7, RS=009600-7-0-0",
                           "--       TCP=6003, IGD=0031", "IN=0003, OUT=OF, HPD=ON, HCP=ON, DG=ON",
                           "--       AV=30, AB=20, AL=12, AM=12, AH=12, AD=05, MUTE=ON"})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

  // A wall record to its own id sets the wall; one to another id does not.
  unit.Feed(Record(true), close);
  EXPECT_EQ(unit.State().settings["own"]["vw"].asInt(), 0);
  unit.Feed("SPCSID13\r", close);
  unit.Feed(Record(true), close);
  const Json::Value own = unit.State().settings["own"];
  EXPECT_EQ(own["vw"].asInt(), 1);
  EXPECT_EQ(own["mwh"].asInt(), 2);
  EXPECT_EQ(own["mwp"].asInt(), 2);
  unit.Feed("SPO0013VWD\r\n", close);
  EXPECT_EQ(unit.State().settings["own"]["vw"].asInt(), 0);
}

TEST(SimNV540Settings, EncoderKeepsItsAudioSource) {
  SimNV540Options o;
  o.systemId = 7;
  auto state = std::make_shared<SimNV540State>();
  state->systemId = 7;
  SimNV540 unit(o, state);
  bool close = false;
  unit.Feed("SPE0007AS2\r\nSPE07AE\r\n", close);
  const std::string report = unit.StatusReport(true);
  EXPECT_NE(report.find("--       AS=EXTERNAL, AV=40"), std::string::npos) << report;
  EXPECT_NE(report.find("MUTE=ON"), std::string::npos) << report;
}

// The switcher panel's lines at any number width, kept per number and logged in order.
TEST(SimNV540Switcher, KeepsThePanelLinesPerNumber) {
  SimNV540Options o;
  o.systemId = 7;
  auto state = std::make_shared<SimNV540State>();
  state->systemId = 7;
  SimNV540 unit(o, state);
  bool close = false;
  const std::string lines[] = {"SPO0205VME", "SPO205SI102", "SPO0205SI0103", "SPO206SRR2", "SPO0205VMD",
                               "SPE0005AV42", "SPE0005AD",   "SPE0005AD07",   "SPEAAE",     "SPEAAB21",
                               "SPD0002AL00", "SPD0002AE",   "SPO0003OFF",    "SPOAON",     "SPE0007AH03"};
  for (const std::string& l : lines)
    EXPECT_EQ(unit.Feed(l + "\r\n", close), "\r\nQX-NV540>") << l;
  unit.Feed(Record(true), close);
  EXPECT_EQ(unit.Feed("SPE0005AX01\r\nSPEAAV\r\n", close), "");  // no such lines
  const SimNV540State s = unit.State();
  const Json::Value& u = s.units;
  EXPECT_EQ(u["205"]["vm"].asInt(), 0);
  EXPECT_EQ(u["205"]["input"].asInt(), 103);
  EXPECT_EQ(s.routes.at(205), 103);
  EXPECT_EQ(u["206"]["srr"].asInt(), 2);
  EXPECT_EQ(u["5"]["av"].asInt(), 42);
  EXPECT_EQ(u["5"]["mute"].asInt(), 0);
  EXPECT_EQ(u["5"]["ad"].asInt(), 7);
  EXPECT_EQ(u["all"]["mute"].asInt(), 1);
  EXPECT_EQ(u["all"]["ab"].asInt(), 21);
  EXPECT_EQ(u["all"]["power"].asInt(), 1);
  EXPECT_EQ(u["3"]["power"].asInt(), 0);
  EXPECT_EQ(s.inputUnits["2"]["al"].asInt(), 0);
  EXPECT_EQ(s.inputUnits["2"]["mute"].asInt(), 1);
  EXPECT_EQ(u["7"]["ah"].asInt(), 3);  // its own id: its own status too
  EXPECT_EQ(s.settings["own"]["ah"].asInt(), 3);
  ASSERT_EQ(s.lineLog.size(), std::size(lines) + 1);
  EXPECT_EQ(s.lineLog.front(), "SPO0205VME");
  EXPECT_EQ(s.lineLog.back(), "record 13");
  EXPECT_EQ(u["13"]["mwp"].asInt(), 2);  // the record's placement under its system id
  EXPECT_EQ(u["13"]["mwh"].asInt(), 2);
}
