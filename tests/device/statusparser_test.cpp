#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytestutil.h"
#include "device/statusparser.h"

#include <gtest/gtest.h>

namespace {

// A status dump whose report is `body`, at least 100 characters long.
QString Report(const QString& body, int length = 100) {
  QString text = QStringLiteral("\rheader\r------\r") + body;
  if (text.size() < length)
    text += QString(length - text.size(), u'.');
  return text;
}

// Each row: a kind, a report, and every member it changes on a device of that kind with 8
// inputs and 8 outputs whose output-on, balanced and PCM flags start at 1.
struct StatusCase {
  const char* what;
  int kind;
  QString reply;
  std::vector<std::string> changes;
};

TEST(ParseStatusReport, Sections) {
  const std::vector<StatusCase> cases = {
      {"separator at position 0", 5, QStringLiteral("------\rVideo Output : Input = 02") + QString(80, u'.'), {}},
      {"separator at position 1", 5, QStringLiteral("\r------\rVideo Output : Input = 02") + QString(80, u'.'),
       {"video=2,1,1,1,1,1,1,1"}},
      {"99 characters", 5, Report("Video Output : Input = 02", 99).left(99), {}},
      {"no separator", 5, Replaced(Report("Video Output : Input = 02"), "------", "-----"), {}},
      {"kind 5 input above 2", 5, Report("Video Output : Input = 03"), {}},
      {"kind 6 input 3", 6, Report("Video Output : Input = 03"), {"video=3,1,1,1,1,1,1,1"}},
      {"kind 6 one character left", 6, QStringLiteral("\r") + QString(100, u'.') + "------\rVideo Output : Input = 3", {}},
      {"kind 7 input above 4", 7, Report("Video Output 01 : IN = 02\rVideo Output 03 : IN = 05\r"),
       {"video=2,1,1,1,1,1,1,1"}},
      {"kind 7 reads four outputs", 7,
       Report("Video Output 01 : IN = 02\rVideo Output 05 : IN = 03\rVideo Output 04 : IN = 04\r"),
       {"video=2,1,1,4,1,1,1,1"}},
      // Keys are searched forward only: an output listed before the one read last is not found.
      {"kind 8 outputs out of order", 8, Report("Video Output 02 : IN = 02\rVideo Output 01 : IN = 03\r"),
       {"video=3,1,1,1,1,1,1,1"}},
      {"kind 12 built-in EDID", 12, Report("HDMI Input 02  : EDID = DEFAULT 03\r"), {"edid=0,19,0,0,0,0,0,0"}},
      {"kind 12 built-in EDID 14 and 15", 12,
       Report("HDMI Input 01  : EDID = DEFAULT 14\rHDMI Input 02  : EDID = DEFAULT 15\r"), {"edid=30,0,0,0,0,0,0,0"}},
      {"kind 13 EDID of an output", 13, Report("HDMI Input 01  : EDID = Output 03\r"), {"edid=3,0,0,0,0,0,0,0"}},
      {"kind 13 EDID single digit", 13, Report("HDMI Input 01  : EDID = Output 3\rHDMI Output 01"), {}},
      {"kind 12 EDID of output 5", 12, Report("HDMI Input 01  : EDID = Output 05\r"), {}},
      {"kind 12 output off", 12, Report("HDMI Output 01 : IN = 02, OUT = OFF\r"),
       {"on=0,1,1,1,1,1,1,1", "video=2,1,1,1,1,1,1,1"}},
      {"kind 12 output on", 12, Report("HDMI Output 02 : IN = 05, OUT = On\r"), {}},
      {"kind 13 audio without balanced", 13, Report("Audio Output 03 : IN = 07\r"), {"audio=1,1,7,1,1,1,1,1"}},
      {"kind 13 audio flags", 13,
       Report("Audio Output 01 : IN = 02, Balanced = Disabled, PCM = Disabled\r"
              "Audio Output 02 : IN = 09, Balanced = Enabled, PCM = Enabled\r"),
       {"audio=2,1,1,1,1,1,1,1", "balanced=0,1,1,1,1,1,1,1", "pcm=0,1,1,1,1,1,1,1"}},
      {"kind 2 input above the inputs", 2,
       Report("Video Input Status\rVideo Output Status\r01: Input = 09, Mode = A\r02: Input = 08, Mode = A\r"),
       {"video=1,8,1,1,1,1,1,1"}},
      {"kind 33 without input status", 33, Report("Video Output Status\r01: Input = 02, Mode = A\r"), {}},
      // ", Mode = " is searched forward too: a line without it runs into the next line's.
      {"kind 1 line without a mode key", 1,
       Report("Video Input Status\rVideo Output Status\r01: Input = 02\r02: Input = 03, Mode = A\r"),
       {"video=2,1,1,1,1,1,1,1"}},
      // The other families' sections do not read the matrices' keys; kind 14 has no section.
      {"kind 14", 14, Report("Video Output 01 : IN = 02\rVideo Output : Input = 03\r"), {}},
      {"kind 34", 34, Report("Video Output 01 : IN = 02\rVideo Output : Input = 03\r"), {}},
      {"kind 38", 38, Report("Video Output 01 : IN = 02\rVideo Output : Input = 03\r"), {}},
  };
  for (const StatusCase& c : cases) {
    auto d = DeviceOfKind(c.kind);
    d->m_aOutputOn.fill(1);
    d->m_aBalance.fill(1);
    d->m_aMultiview.fill(1);
    const Snapshot before = TakeSnapshot(*d);
    d->ParseStatusReport(c.reply);
    EXPECT_EQ(Changes(before, TakeSnapshot(*d)), c.changes) << c.what;
  }
}

// The control matrices read as many outputs as the device has, never past the arrays.
TEST(ParseStatusReport, ControlMatrixCountsFromTheDevice) {
  QString lines = QStringLiteral("Video Input Status\rVideo Output Status\r");
  for (int o = 1; o <= 12; ++o)
    lines += QString::asprintf("%02d: Input = %02d, Mode = A\r", o, o % 6 + 1);
  const struct { int inputs, outputs; const char* video; } cases[] = {
      {6, 6, "2,3,4,5,6,1,1,1"},
      {6, 12, "2,3,4,5,6,1,2,3"},
      {4, 8, "2,3,4,1,1,1,2,3"},
      {0, 8, "1,1,1,1,1,1,1,1"},
      {8, -3, "1,1,1,1,1,1,1,1"},
  };
  for (const auto& c : cases) {
    auto d = DeviceOfKind(KIND_VEL6X6NT, c.inputs, c.outputs);
    d->ParseStatusReport(Report(lines));
    EXPECT_EQ(TakeSnapshot(*d).at("video"), c.video) << c.inputs << "x" << c.outputs;
  }
}

// Every kind of the dispatch table has its reader.
TEST(ParseStatusReport, SectionTableCoversEveryFamily) {
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 32, 33, 34, 37, 38}) {
    const statusreport::Section* s = statusreport::SectionOfKind(kind);
    ASSERT_NE(s, nullptr) << kind;
    EXPECT_NE(s->read, nullptr) << kind;
  }
  for (int kind : {0, 14, 35, 36, 39, 40})
    EXPECT_EQ(statusreport::SectionOfKind(kind), nullptr) << kind;
}

}  // namespace
