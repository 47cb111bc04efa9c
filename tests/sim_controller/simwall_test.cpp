// The simulated video-wall processor and multiviewer take the panels' framed lines, and each
// change shows in the status report as the program's own report reader takes it.
#include "controller/simcontroller.h"
#include "device/csdevice.h"
#include "device/devicetables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SimController Load(const char* name) {
  SimProfile p;
  std::string error;
  EXPECT_TRUE(LoadSimProfile(ProfilePath(name, DefaultProfileFolder()), p, &error)) << error;
  return SimController(std::move(p));
}

// The device model after the simulator's report.
void Read(SimController& sim, CSDevice& d) {
  const QString report = QString::fromLatin1(sim.Feed("STA\r"));
  d.ParseScanReply(report);
  d.ParseStatusReport(report);
}

TEST(SimWall, ProcessorModeNumbersAreTheDevicesOwn) {
  // The number sent and the code the report brings back differ for seven of the nine.
  const int codeOfNumber[] = {0, 1, 8, 7, 6, 4, 5, 2, 3};
  SimController sim = Load("zq4x4vel");
  for (int number = 8; number >= 0; --number) {
    SCOPED_TRACE(number);
    const std::string line = "\r\nSPOOM" + std::to_string(number) + "\r\n";
    EXPECT_EQ(sim.Feed(line), "\r\nQX-ZQ4x4VEL>");
    CSDevice d;
    Read(sim, d);
    ASSERT_EQ(d.m_nKind, KIND_ZQ4X4VEL);
    EXPECT_EQ(d.m_nScreenMode, codeOfNumber[number]);
  }
  EXPECT_TRUE(sim.StatusReport().find("Output Mode = 4x4 Matrix Switch\r\n") != std::string::npos);
}

TEST(SimWall, ProcessorRoutesDisplaysTheWallAndConnectors) {
  SimController sim = Load("zq4x4vel");
  sim.Feed("\r\nSPOASI04\r\n\r\nSPO03SI02\r\n\r\nSPOVWSI03\r\n\r\nSPI03VS1\r\n\r\nSPI04VS2\r\n");
  const std::string report = sim.StatusReport();
  EXPECT_TRUE(report.find("03: Input = MS(02), A(03)") != std::string::npos) << report;
  EXPECT_TRUE(report.find("04: EDID = DEFAULT01, A/V Source = VGA") != std::string::npos) << report;
  CSDevice d;
  Read(sim, d);
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{4, 4, 2, 4, 1, 1, 1, 1}));
  EXPECT_EQ(d.m_aAudioInput, (MatrixInts{3, 3, 3, 3, 1, 1, 1, 1}));
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{0, 0, 0, 1}));

  // Lines of another shape change nothing.
  sim.Feed("\r\nSPOVWSI05\r\n\r\nSPI09VS2\r\n\r\nSPOOM9\r\n\r\nSPI02VS3\r\n");
  EXPECT_EQ(sim.StatusReport(), report);
}

TEST(SimWall, MultiviewerLayoutsModesSourcesAndSwap) {
  SimController sim = Load("qrn4x2");
  struct Step {
    const char* line;
    int layout;
    MatrixInts modes, video, audio;
  } steps[] = {
      // The profile starts in no layout: output 1 Quad 4K on 3, output 2 Quad 2K on 2.
      {"SPMVSM2", 1, {9, 10}, {3, 2}, {1, 2}},
      {"SPMVSM9", 8, {9, 10}, {3, 2}, {1, 2}},
      {"SPO01SI04", 0, {11, 10}, {4, 2}, {1, 2}},  // leaves the layout
      {"SPM VIS", 0, {11, 10}, {1, 2}, {1, 2}},
      {"SPO02SI05", 0, {11, 9}, {1, 2}, {1, 2}},
      {"SPO02SI03", 0, {11, 11}, {1, 3}, {1, 2}},
      {"SPM VIS", 0, {11, 11}, {2, 4}, {1, 2}},
      {"SPMVSM4", 3, {11, 11}, {2, 4}, {1, 2}},
      {"SPM VIS", 3, {11, 11}, {2, 4}, {1, 2}},
      {"SPO02SI06", 0, {11, 10}, {2, 4}, {1, 2}},  // the swap in a layout moved nothing
      {"SPO02SA04", 0, {11, 10}, {2, 4}, {1, 4}},
  };
  CSDevice d;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(sim.Feed(std::string("\r\n") + s.line + "\r\n"), "\r\nQX-QRNX4x2>");
    Read(sim, d);
    ASSERT_EQ(d.m_nKind, KIND_QRN4X2);
    EXPECT_EQ(d.m_nScreenMode, s.layout);
    if (s.layout == 0) {  // a layout's report leaves the outputs unread
      EXPECT_EQ(d.m_aMultiview[0], s.modes[0]);
      EXPECT_EQ(d.m_aMultiview[1], s.modes[1]);
      EXPECT_EQ(d.m_aVideoInput[0], s.video[0]);
      EXPECT_EQ(d.m_aVideoInput[1], s.video[1]);
    }
    EXPECT_EQ(d.m_aAudioInput[0], s.audio[0]);
    EXPECT_EQ(d.m_aAudioInput[1], s.audio[1]);
  }
  sim.Feed("\r\nSPI03VS2\r\n\r\nSPI02VS1\r\n");
  Read(sim, d);
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{0, 0, 1, 0}));
  EXPECT_TRUE(sim.StatusReport().find("Predefined Screen Mode = QUAD   ") != std::string::npos);
}

}  // namespace
