/*
 * Checks how a status report's sections end up in the per-port arrays of a matrix device. Each
 * table case builds a fresh device, runs Prepare on it, snapshots it, parses the text and compares
 * the differences, so an array missing from the expected list must have stayed as it was. A
 * separate test feeds more outputs than the arrays hold.
 */
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <gtest/gtest.h>

namespace {

// Members start away from their defaults so that a value left alone shows.
void Prepare(CSDevice& d) {
  d.m_aRelay[0] = d.m_aRelay[1] = 5;
  d.m_aCtrlSrcExt.fill(9);
  d.m_aCtrlTypeCat5Out.fill(7);
  d.m_aLRM.fill(7);
  // Starting at 50 makes V=00 show as a written 0; starting at 20 shows that B=45 was not stored.
  d.m_aVolume.fill(50);
  d.m_aBalance.fill(20);
}

// A source is stored as group * 256 + port: HDMI Output[03] gives 2 * 256 + 3 = 515, CAT5
// Output[07] gives 3 * 256 + 7 = 775. The six-port case expects the third source to keep its 9.
const QString kExternal = QStringLiteral(
    "Extenal I/O Status\r-- RELAY1 = OFF,  RELAY2 = ON\r"
    "-- 01: I/O TYPE = RS232, SRC = HDMI Output[03]\r"
    "-- 02: I/O TYPE = IR, SRC = Nothing[01]\r"
    "-- 03: I/O TYPE = TRIGGER, SRC = CAT5 Output[07]\r");

// Output 2 names input 09 of eight, so its routing stays 1. It has no LRM line either, so its CAT5
// type and LRM keep the 7 from Prepare, while outputs 1 and 5 get type 3.
const QString kOutputs = QStringLiteral(
    "Video Input Status\rVideo Output Status\r"
    "01: Input = 03, Mode = HDMI, VM = MUTED, Output = OFF\r"
    "--     Control I/O TYPE = RS232, SRC = HDMI Input[02], ARC = OFF\r"
    "--  CAT5=HDBT\r--     LRM = ON, SRC = External I/O[05], ARC = ON\r"
    "02: Input = 09, Mode = HDMI, VM = UNMUTED, Output = ON\r"
    "--     Control I/O TYPE = IR, SRC = HDMI Input[01], ARC = ON\r--  CAT5=HDBT\r"
    "05: Input = 01, Mode = HDMI\r--  CAT5=HDBT\r--     LRM = OFF\r"
    "Audio Output DSP Status\r");

// In the DSP case B=40 and T=24 are stored, but B=45 and M=30 change nothing.
TEST(ProMatrixSection, Cases) {
  RunSectionCases(
      {
          {"external ports, six inputs",
           9,
           6,
           6,
           kExternal,
           {"extsrc=515,0,9,9,9,9,9,9", "exttype=1,0,2,0,0,0,0,0", "relays=0/1"}},
          {"external ports, eight inputs",
           10,
           8,
           8,
           kExternal,
           {"extsrc=515,0,775,9,9,9,9,9", "exttype=1,0,2,0,0,0,0,0", "relays=0/1"}},
          {"no external title: the video blocks are read",
           10,
           8,
           8,
           "-- RELAY1 = OFF\rVideo Input Status\r01: EDID = DEFAULT04, Link = ON, HDCP = 1.4, Video = 1080P60(ON)\r"
           "--     Control I/O TYPE = RS232, SRC = External I/O[01]\r"
           "02: EDID = DEFAULT09, Link = ON, HDCP = 1.4, Video = 1080P60(OFF)\r"
           "--     Control I/O TYPE = OTHER, SRC = None\r"
           "03: EDID = Output 01, Link = OFF, HDCP = OFF\r--     Control I/O TYPE = IR, SRC = HDMI Input[03]\r"
           "Video Output Status\r",
           {"edid=4,0,0,0,0,0,0,0", "inflag=1,0,0,0,0,0,0,0", "insrc=1,0,259,0,0,0,0,0", "intype=1,2,0,0,0,0,0,0"}},
          {"outputs and their CAT5 sides",
           10,
           8,
           8,
           kOutputs,
           {"arc=1,1,0,0,0,0,0,0", "cat5src=5,0,0,0,0,0,0,0", "cat5type=3,7,7,7,3,7,7,7", "lrm=1,7,7,7,0,7,7,7",
            "on=0,1,0,0,0,0,0,0", "outsrc=258,257,0,0,0,0,0,0", "outtype=1,0,0,0,0,0,0,0", "video=3,1,1,1,1,1,1,1",
            "vmute=1,0,0,0,0,0,0,0"}},
          {"outputs without the DSP title are not read", 10, 8, 8, kOutputs.left(kOutputs.indexOf("Audio Output")), {}},
          {"DSP values in range",
           10,
           8,
           8,
           "Video Input Status\rVideo Output Status\rAudio Output DSP Status\r"
           "-- 01: IN=HDMI, V=00, B=45, L=12, M=30, T=24, LP=99, MUTE=DISABLE\r"
           "-- 02: IN=ARC, V=99, B=40, MUTE=ENABLE\r",
           {"balance=20,40,20,20,20,20,20,20", "bass=12,0,0,0,0,0,0,0", "lp=99,0,0,0,0,0,0,0", "mute=0,1,0,0,0,0,0,0",
            "treble=24,0,0,0,0,0,0,0", "volume=0,99,50,50,50,50,50,50"}},
      },
      Prepare);
}

// Counts from the device stop at the per-port arrays.
TEST(ProMatrixSection, CountsStopAtTheArrays) {
  QString body = "Video Input Status\rVideo Output Status\r";
  for (int o = 1; o <= 12; ++o)
    body += QString::asprintf("%02d: Input = 02, Mode = HDMI, VM = MUTED\r", o);
  // This title is needed: without it the output lines are not read, as the table case that cuts it
  // off shows.
  body += "Audio Output DSP Status\r";
  // Both counts far exceed the eight elements, so the count alone cannot bound the writes.
  auto d = DeviceOfKind(KIND_VEL8X8R, 256, 256);
  d->ParseStatusReport(SectionReport(body));
  EXPECT_EQ(Ints(d->m_aVideoMute), "1,1,1,1,1,1,1,1");
}

}  // namespace
