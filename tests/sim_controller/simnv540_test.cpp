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
  EXPECT_EQ(unit.Feed("SPCSID0014\r\nSPO0014SI0001\r\n", close), "\r\nQX-NV540>\r\nQX-NV540>");
  unit.Feed(Record(true) + "SPO0014VWE\r\n" + Record(false), close);
  const SimNV540State s = unit.State();
  EXPECT_EQ(s.systemId, 14);
  EXPECT_EQ(s.routes.at(14), 1);
  EXPECT_EQ(s.wallRecords, 1);
  EXPECT_EQ(s.wallRejected, 1);
  EXPECT_EQ(s.lastRecord[3], 13);
  EXPECT_EQ(unit.Feed("SPO0014VWD\r\n", close), "\r\nQX-NV540>");
  EXPECT_EQ(unit.State().wallOn, 0);
}
