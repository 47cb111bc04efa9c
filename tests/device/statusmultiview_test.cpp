/*
 * Checks how status reports set the view modes, screen mode, routing, audio inputs and VGA flags
 * of two device kinds. Multiview and Wall put the varying lines between the block titles, and
 * RunSectionCases compares what changed with the expected list. A 5, 7 or 3 from Prepare in an
 * expected array marks a slot the report did not write. Routing is not seeded and starts at 1, so
 * a route to input 1 does not show as a change.
 */
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <gtest/gtest.h>

namespace {

// The blocks of a multiviewer report around an output block and a screen-mode word.
QString Multiview(const QString& outputs, const QString& screen = "UP     ") {
  // The screen word is matched with its padding to seven characters: "DOWN   " gives mode 1, but
  // "QUAD" followed directly by the line end matches nothing.
  return "Video Input Status\r"
         "Video Output Status\r" +
         outputs +
         "Audio Output Status\r"
         "Multiview Mode Status\rPredefined Screen Mode = " +
         screen + "\r";
}

// Members start away from their defaults so that a value left alone shows.
void Prepare(CSDevice& d) {
  d.m_aMultiview.fill(5);
  d.m_aVgaFlag.fill(7);
  d.m_aAudioInput.fill(3);
  d.m_nScreenMode = 6;
}

TEST(MultiviewerSection, Cases) {
  // With this line in the output block the outputs are not read. Cases about the screen word need
  // it, because reading the outputs sets the screen mode to 0 even after a word such as RIGHT.
  const QString twoK = "2K Multiview Mode\r";
  // 4K Quad Preview alone gives view 9, but with 2K Quad Preview on the same line the result is
  // 10. An input above 4 is ignored while its view is still stored: input 05 with 2K Full Screen
  // leaves the route at 1 and sets view 11. Output 1's view needs the line of output 2 behind it;
  // without that line only the route is read.
  RunSectionCases(
      {
          // The screen mode of the predefined word survives only when the outputs are not read.
          {"QUAD and three blanks", 3, 4, 2, Multiview(twoK, "QUAD   "), {"multiview=1,1,5,5,5,5,5,5", "screen=0"}},
          {"QUAD and a line end", 3, 4, 2, Multiview(twoK, "QUAD"), {}},
          {"DOWN", 3, 4, 2, Multiview(twoK, "DOWN   "), {"screen=1"}},
          {"MANUAL4", 3, 4, 2, Multiview(twoK, "MANUAL4"), {"screen=8"}},
          {"unknown word", 3, 4, 2, Multiview(twoK, "SIDE   "), {}},
          {"2K multiview outputs are not read",
           3,
           4,
           2,
           Multiview("01: Input = 02 2K Quad Preview\r02: Input = 03 2K Full Screen\r" + twoK, "LEFT   "),
           {"screen=4"}},
          {"view names per output",
           3,
           4,
           2,
           Multiview("01: Input = 02 4K Quad Preview, 2K Quad Preview\r02: Input = 04 4K Quad Preview\r", "RIGHT  "),
           {"multiview=10,9,5,5,5,5,5,5", "screen=0", "video=2,4,1,1,1,1,1,1"}},
          {"output 2's mode from its own part",
           3,
           4,
           2,
           Multiview("01: Input = 03 Full\r02: Input = 01 2K Full Screen\r"),
           {"multiview=5,11,5,5,5,5,5,5", "screen=0", "video=3,1,1,1,1,1,1,1"}},
          {"input above 4",
           3,
           4,
           2,
           Multiview("01: Input = 05 2K Full Screen\r02: Input = 02\r"),
           {"multiview=11,5,5,5,5,5,5,5", "screen=0", "video=1,2,1,1,1,1,1,1"}},
          {"no second output",
           3,
           4,
           2,
           Multiview("01: Input = 02 2K Full Screen\r"),
           {"screen=0", "video=2,1,1,1,1,1,1,1"}},
          {"VGA inputs",
           3,
           4,
           2,
           "Video Input Status\r01: EDID = 1, Video = VGA\r02: EDID = 2, Video = HDMI\r03: EDID = 3, Video = VGA\r"
           "04: EDID = 4, Video = VGA\rVideo Output Status\r" +
               twoK + "Audio Output Status\r",
           {"vga=1,0,1,1,7,7,7,7"}},
          {"a missing cut stops",
           3,
           4,
           2,
           "Video Input Status\r01: EDID, Video = VGA\r02: EDID, Video = VGA\r04: EDID\rVideo Output Status\r",
           {"vga=1,7,7,7,7,7,7,7"}},
          // Audio numbers are stored as sent; without the closing keys the audio block is empty.
          {"audio inputs",
           3,
           4,
           2,
           "Video Output Status\r" + twoK +
               "Audio Output Status\r01: Input = 12\r02: Input = 07\rMultiview Mode Status\r",
           {"audio=12,7,3,3,3,3,3,3"}},
          {"audio block without its end",
           3,
           4,
           2,
           "Video Output Status\r" + twoK + "Audio Output Status\r01: Input = 02\r",
           {}},
      },
      Prepare);
}

QString Wall(const QString& mode, const QString& outputs) {
  // The four EDID lines name no VGA source, so these cases expect vga to begin with 0,0,0,0 while
  // the other slots keep 7.
  return "Video Input Status\r01: EDID\r02: EDID\r03: EDID\r04: EDID\rVideo Output Status\rOutput Mode = " + mode +
         "\r" + outputs;
}

TEST(WallProcessorSection, Cases) {
  // MS carries the video input and A the audio input: MS(02), A(04) gives video 2 and audio 4.
  // Audio input 05 is ignored without losing the video input beside it, but a line that ends
  // before its A part changes neither. Empty mode text keeps the seeded screen mode, whereas 4x4
  // Matrix Switch sets 0. Without the output title the VGA flags are not read either.
  RunSectionCases(
      {
          {"current output raised", 4, 4, 4, "", {"current=1"}},
          {"2Vx2H",
           4,
           4,
           4,
           Wall("2Vx2H Video Wall", "01: Input = MS(02), A(04)\r"),
           {"audio=4,3,3,3,3,3,3,3", "current=1", "screen=1", "vga=0,0,0,0,7,7,7,7", "video=2,1,1,1,1,1,1,1"}},
          {"3Vx1H",
           4,
           4,
           4,
           Wall("3Vx1H Horizontal Video Wall", "01: Input = MS(01), A(01)\r"),
           {"audio=1,3,3,3,3,3,3,3", "current=1", "screen=5", "vga=0,0,0,0,7,7,7,7"}},
          {"the last layout found wins",
           4,
           4,
           4,
           Wall("4x4 Matrix Switch, 1Vx4HR Vertical Video Wall", "01: Input = MS(01), A(01)\r"),
           {"audio=1,3,3,3,3,3,3,3", "current=1", "screen=8", "vga=0,0,0,0,7,7,7,7"}},
          {"empty mode text",
           4,
           4,
           4,
           Wall("", "01: Input = MS(04), A(02)\r02: Input = MS(03), A(05)\r"),
           {"audio=2,3,3,3,3,3,3,3", "current=1", "vga=0,0,0,0,7,7,7,7", "video=4,3,1,1,1,1,1,1"}},
          {"short last line",
           4,
           4,
           4,
           Wall("4x4 Matrix Switch", "01: Input = MS(02), A(02)\r02: Input = MS(03)\r"),
           {"audio=2,3,3,3,3,3,3,3", "current=1", "screen=0", "vga=0,0,0,0,7,7,7,7", "video=2,1,1,1,1,1,1,1"}},
          {"VGA sources",
           4,
           4,
           4,
           "Video Input Status\r01: EDID A/V Source = VGA\r02: EDID A/V Source = HDMI\r03: EDID\r04: EDID "
           "A/V Source = VGA\rVideo Output Status\r",
           {"current=1", "vga=1,0,0,1,7,7,7,7"}},
          {"no output status", 4, 4, 4, "Video Input Status\r01: EDID A/V Source = VGA\r02: EDID\r", {"current=1"}},
      },
      Prepare);
}

// The current output is only raised, never lowered.
TEST(WallProcessorSection, CurrentOutput) {
  // Pairs of the selected output before and after. The report body is empty, so raising the value
  // does not depend on finding a block.
  for (const auto& [before, after] : std::vector<std::pair<int, int>>{{-1, 1}, {0, 1}, {1, 1}, {3, 3}}) {
    auto d = DeviceOfKind(KIND_ZQ4X4VEL, 4, 4);
    d->m_nSelectedOutput = before;
    d->ParseStatusReport(SectionReport(""));
    EXPECT_EQ(d->m_nSelectedOutput, after) << before;
  }
}

}  // namespace
