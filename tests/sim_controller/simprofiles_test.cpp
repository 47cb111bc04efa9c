// Every switcher with a panel template has a simulator profile whose status report the program
// reads as that model's: the dump's header identifies the kind, model and size, and the
// model's own section gives the routing the profile holds.
#include "controller/simcontroller.h"
#include "device/csdevice.h"
#include "device/devicetables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
  const char* profile;
  int kind;
  const char* model;
  int inputs, outputs;
  MatrixInts routing;  // the input each output shows, as the status report gives it
};

class SimProfiles : public ::testing::TestWithParam<Expected> {};

TEST_P(SimProfiles, StatusReportIdentifiesTheModelAndGivesItsRouting) {
  const Expected& want = GetParam();
  SimProfile profile;
  std::string error;
  ASSERT_TRUE(LoadSimProfile(ProfilePath(want.profile, DefaultProfileFolder()), profile, &error)) << error;
  SimController sim(std::move(profile));
  const QString report = QString::fromLatin1(sim.Feed("STA\r"));

  CSDevice d;
  d.ParseScanReply(report);
  EXPECT_EQ(d.m_nKind, want.kind) << report.toStdString();
  EXPECT_EQ(d.m_strModel.toStdString(), want.model);
  EXPECT_EQ(d.m_nInputs, want.inputs);
  EXPECT_EQ(d.m_nOutputs, want.outputs);
  d.ParseStatusReport(report);
  EXPECT_EQ(d.m_aVideoInput, want.routing) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Switchers, SimProfiles,
    ::testing::Values(Expected{"vel8x8nt", KIND_VEL8X8NT, "QX-Vel8x8NT", 8, 8, {3, 8, 1, 5, 1, 2, 7, 1}},
                      Expected{"8x8slim", KIND_8X8SLIM, "QX-BR8x8SLIM", 8, 8, {3, 2, 1, 4, 1, 2, 4, 1}},
                      Expected{"vel6x6nt", KIND_VEL6X6NT, "QX-Vel6x6NT", 6, 6, {3, 2, 1, 4, 1, 2, 1, 1}},
                      Expected{"8x8paq", KIND_8X8PAQ, "QX-8x8PAQ", 8, 8, {3, 2, 1, 4, 1, 2, 4, 1}},
                      Expected{"4x4paq", KIND_4X4PAQ, "QX-4x4PAQ", 4, 4, {3, 2, 1, 4, 1, 1, 1, 1}},
                      Expected{"lu8x8e", KIND_LU8X8E, "QX-LU8x8E", 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
                      Expected{"lu4x4e", KIND_LU4X4E, "QX-LU4x4E", 4, 4, {3, 2, 1, 4, 1, 1, 1, 1}},
                      Expected{"vel4x1", KIND_VEL4X1, "QX-Vel4x1", 4, 1, {2, 1, 1, 1, 1, 1, 1, 1}},
                      Expected{"vel2x1", KIND_VEL2X1, "QX-Vel2x1", 2, 1, {2, 1, 1, 1, 1, 1, 1, 1}},
                      Expected{"qrn4x2", KIND_QRN4X2, "QX-QRN4x2", 4, 2, {3, 2, 1, 1, 1, 1, 1, 1}},
                      Expected{"zq4x4vel", KIND_ZQ4X4VEL, "QX-ZQ4x4VEL", 4, 4, {1, 2, 3, 4, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string("Profile_") + info.param.profile; });

// The Vel6x6R's report is the Vel8x8R's over six ports; the program knows no header that names
// this model, so only the report itself is checked here.
TEST(SimProfiles, Vel6x6RReportsSixPorts) {
  SimProfile profile;
  std::string error;
  ASSERT_TRUE(LoadSimProfile(ProfilePath("vel6x6r", DefaultProfileFolder()), profile, &error)) << error;
  SimController sim(std::move(profile));
  const QString report = QString::fromLatin1(sim.Feed("STA\r"));
  EXPECT_TRUE(report.contains("QX-Vel6x6R Status"));
  EXPECT_EQ(report.count(QStringLiteral(": Input = ")), 6);
  EXPECT_EQ(report.count(QStringLiteral(", MUTE=")), 6);
  EXPECT_TRUE(report.endsWith("QX-Vel6x6R>"));
}

}  // namespace
