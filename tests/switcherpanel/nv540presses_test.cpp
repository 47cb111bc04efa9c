// Presses on the NV540 IP switcher's panel: pages, live feeds, routing with walls, the wall
// input and rotation, and the settings page's power, level and mute steps. Whole write and
// send streams are compared.
#include "switcherpanel/nv540fixture.h"

namespace {

// Expected entries built here carry the "bound" tag, so they compare with projects.writes.
// Writes() gives the same entries without a tag and is used where the target project does not
// matter.
QString SwitcherWrite(const QString& element, const QString& property, const QString& value) {
  return "bound Main_Page/Switcher_Page " + element + "." + property + "=" + value;
}

// A marker refresh hides the other inputs as well as showing one, so the expected list has one
// entry per input in ascending order. InputMarkers(4, 2) gives 0, 1, 0, 0.
QStringList InputMarkers(int count, int shown) {
  QStringList out;
  for (int k = 1; k <= count; ++k)
    out << SwitcherWrite(QStringLiteral("SelectInput_%1").arg(k), "visible", k == shown ? "1" : "0");
  return out;
}

// No Clear separates the two halves: the single write expected after ButtonInput_2 also proves
// that the presses before it wrote nothing.
TEST_F(NV540Panel, NothingChosenYet) {
  Press("Settings_Button");
  Press("Presets_Button");
  Press("NoSuch_Button");
  Press("VWRotatex");
  // Level, power and mute steps need a settings target, and none exists until an output or input
  // button has been pressed.
  Press("VolumePlus_Button");  // no settings target
  Press("OutputOn_Button");
  Press("VolumeMute_Button");
  EXPECT_TRUE(projects.writes.isEmpty());
  EXPECT_TRUE(stream.entries.isEmpty());
  // An input press chooses the settings target only.
  Press("ButtonInput_2");
  EXPECT_EQ(projects.writes, QStringList{"bound Main_Page/ Settings_Selection.value=Input 2:Cam2"});
  // Inputs are stored as 1024 plus their number, so input 2 gives 1026 and cannot be taken for an
  // output number. 0 stands for all outputs.
  EXPECT_EQ(d.m_nSettingsSelection, 1026);
  EXPECT_TRUE(stream.entries.isEmpty());
}

TEST_F(NV540Panel, AnOutputThenAnInputRoutesOnceWithSystemIds) {
  // The press comes from the second project to separate the two targets: the caption goes to the
  // device's bound project, the output markers to the project that raised the press.
  Press("ButtonOutput_3", &other);
  EXPECT_EQ(projects.writes.first(), "bound Main_Page/ Settings_Selection.value=Output 3:Screen3");
  EXPECT_EQ(projects.writes.filter("event Main_Page/Switcher_Page SelectOutput_").size(), 8);
  Clear();
  Press("ButtonInput_2");
  // The line carries system ids, not panel numbers: output 3 is 203 and input 2 is 102. The output
  // record keeps the input's id, 102, as its route.
  EXPECT_EQ(stream.entries, Lines({"SPO203SI102\r\n"}));
  EXPECT_EQ(Out(3).m_nId, 102);
  // The order is caption, switched output, then input markers. The output's value is the input
  // number 2, although the model holds 102.
  EXPECT_EQ(projects.writes, QStringList({"bound Main_Page/ Settings_Selection.value=Input 2:Cam2",
                                          SwitcherWrite("SwitchOutput_3", "value", "2")}) +
                                 InputMarkers(4, 2));
  // Again: nothing to send, the same view.
  Clear();
  Press("ButtonInput_2");
  EXPECT_TRUE(stream.entries.isEmpty());
  // One caption, one output value and four input markers make six: a route that needs no line
  // still refreshes the view in full.
  EXPECT_EQ(projects.writes.size(), 6);
}

TEST_F(NV540Panel, AnInputForAWallsFirstOutputRoutesTheWholeWall) {
  Out(6).m_nId = 102;  // already there: no line for it
  // Output 5 is the first of the 2x2 wall on outputs 5 to 8, so choosing it makes the next input
  // press act on the whole wall.
  Press("ButtonOutput_5");
  Clear();
  Press("ButtonInput_2");
  EXPECT_EQ(stream.entries, Lines({"SPO205SI102\r\n", "SPO207SI102\r\n", "SPO208SI102\r\n"}));
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[size_t(k)].m_nInput, 2);
  // The wall uses cells 0 to 3. Cell 4 exists in the record but lies past the 2x2 grid, so it must
  // keep its input.
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[4].m_nInput, 1);
  // Four values are written although three lines were sent: output 6 needed no route but is still
  // refreshed.
  EXPECT_EQ(Writes().filter("SwitchOutput_").size(), 4);
}

TEST_F(NV540Panel, AllOutputsTakeTheInputAndEveryWallCell) {
  AddWall(1, 2, 1);
  Press("AllOutputs_Button");
  EXPECT_EQ(projects.writes.first(), "bound Main_Page/ Settings_Selection.value=All Outputs");
  Clear();
  Press("ButtonInput_4");
  // A hard assertion, because first() and last() below need a non-empty list. No output showed
  // input 4 before, so each of the eight gets a line.
  ASSERT_EQ(stream.entries.size(), 8);
  EXPECT_EQ(stream.entries.first(), Lines({"SPO201SI104\r\n"}).first());
  EXPECT_EQ(stream.entries.last(), Lines({"SPO208SI104\r\n"}).first());
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[3].m_nInput, 4);
  EXPECT_EQ(d.m_VideoWalls[1]->m_Cells[1].m_nInput, 4);
  EXPECT_EQ(d.m_VideoWalls[1]->m_Cells[2].m_nInput, 1);  // past the wall's cells
}

TEST_F(NV540Panel, PassThroughCyclesTheInputsAndFillsWallsByTheirPlace) {
  // Fewer inputs than outputs makes the cycle wrap: outputs 1 to 5 take inputs 1, 2, 3, 1, 2.
  Make(3, 5);
  // The fixture's own wall must go first, because a wall's place in the list enters its cell
  // input; the two added next then stand at places 0 and 1.
  d.m_VideoWalls.clear();
  AddWall(1, 2, 1);
  AddWall(4, 2, 1);
  d.m_nSelectedOutput = 2;
  Press("PassThru_Button");
  // Outputs 1 and 4 already show input 1, which the cycle gives them again, so they get no line.
  EXPECT_EQ(stream.entries, Lines({"SPO202SI102\r\n", "SPO203SI103\r\n", "SPO205SI102\r\n"}));
  const int shown[] = {101, 102, 103, 101, 102};
  for (int o = 1; o <= 5; ++o)
    EXPECT_EQ(Out(o).m_nId, shown[o - 1]) << o;
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[0].m_nInput, 2);  // ((1 + 0) mod 3) + 1
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[1].m_nInput, 2);
  EXPECT_EQ(d.m_VideoWalls[1]->m_Cells[0].m_nInput, 3);  // ((4 + 1) mod 3) + 1
  // The closing step marks the input output 2 shows.
  EXPECT_EQ(Writes().mid(Writes().size() - 3),
            QStringList({"Main_Page/Switcher_Page SelectInput_1.visible=0",
                         "Main_Page/Switcher_Page SelectInput_2.visible=1",
                         "Main_Page/Switcher_Page SelectInput_3.visible=0"}));
}

TEST_F(NV540Panel, ShiftsWrapOutputsAndCells) {
  // Output 2 starts on the last of four inputs, so a left shift, which adds one, wraps it to input
  // 1.
  Out(2).m_nId = 104;
  Out(3).m_nId = 999;  // shows no input: left alone
  d.m_VideoWalls[0]->m_Cells[0].m_nInput = 4;
  Press("LShift_Button");
  QStringList expected = Lines({"SPO201SI102\r\n", "SPO202SI101\r\n"});
  for (int o = 4; o <= 8; ++o)
    expected += Lines({QString::asprintf("SPO%dSI102\r\n", 200 + o).toLatin1().constData()});
  // Outputs 4 to 8 go from input 1 to 2. Output 3 has no line between them because id 999 matches
  // no input.
  EXPECT_EQ(stream.entries, expected);
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[0].m_nInput, 1);
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[1].m_nInput, 2);
  EXPECT_EQ(Out(3).m_nId, 999);
  Clear();
  Press("RShift_Button");
  // A right shift subtracts one and undoes the left shift: output 1 goes from 2 to 1, output 2
  // wraps from 1 back to 4.
  EXPECT_EQ(stream.entries.first(), Lines({"SPO201SI101\r\n"}).first());
  EXPECT_EQ(Out(2).m_nId, 104);
  EXPECT_EQ(d.m_VideoWalls[0]->m_Cells[0].m_nInput, 4);

  // One input: every matched output is sent again, staying on input 1.
  Make(1, 2);
  Clear();
  Press("LShift_Button");
  // Shifting 1 by one place with a single input gives 1 again, and the lines still go out. An
  // input press differs here: it skips an output that already has the input.
  EXPECT_EQ(stream.entries, Lines({"SPO201SI101\r\n", "SPO202SI101\r\n"}));
  // With no inputs there is no number to wrap to, so both buttons end before any send or write.
  Make(0, 2);
  Clear();
  Press("LShift_Button");
  Press("PassThru_Button");
  EXPECT_TRUE(stream.entries.isEmpty() && projects.writes.isEmpty());
}

TEST_F(NV540Panel, PagesAndTheirCaptions) {
  // The rotation shown on the wall page is read from the wall's first output, where code 1 is 180
  // degrees.
  Out(5).m_aStream[SV_SRR] = 1;
  d.m_nSelectedOutput = 5;
  d.m_nVideoWallInput = 2;
  Press("VideoWall_Button");
  const QStringList w = Writes();
  ASSERT_GE(w.size(), 9);
  // The earlier wall input is dropped first, its colour ending in 00 instead of FF. Then come the
  // four page buttons, the wall's caption and the first write of a new pad layout.
  EXPECT_EQ(w.mid(0, 8), QStringList({"Main_Page/VideoWall_Page VWRotationNumber.value=180 degree",
                                      "Main_Page/VideoWall_Page VWSelectInput_2.fill_color=3C953400",
                                      "Main_Page/ Switcher_Button.value=up", "Main_Page/ VideoWall_Button.value=down",
                                      "Main_Page/ Settings_Button.value=up", "Main_Page/ Presets_Button.value=up",
                                      "Main_Page/VideoWall_Page VideoWallSettings_Text.value=Video Wall: Wall1",
                                      "Main_Page/VideoWall_Page VideoWall_Background.ltrb=0,0,778,442"}));
  // The page is shown last, after its elements have been filled.
  EXPECT_EQ(w.last(), "show Main_Page/VideoWall_Page");
  EXPECT_EQ(d.m_nVideoWallInput, 0);

  // No wall starts at the selected output: the current one; none at all: nothing.
  d.m_nSelectedOutput = -1;
  Clear();
  Press("VideoWall_Button");
  EXPECT_EQ(Writes().last(), "show Main_Page/VideoWall_Page");
  // Index 1 names no wall while the list holds one, so the fallback finds nothing and the page is
  // not even switched.
  d.m_nCurrentVideoWall = 1;
  Clear();
  Press("VideoWall_Button");
  EXPECT_TRUE(Writes().isEmpty());

  struct {
    int selection;
    const char* caption;
  } captions[] = {{0, "All Outputs"}, {3, "Output 3:Screen3"}, {1026, "Input 2:Cam2"}};
  for (const auto& c : captions) {
    d.m_nSettingsSelection = c.selection;
    Clear();
    Press("Settings_Button");
    // The audio page's own refresh comes between the buttons and the caption.
    const QStringList w = Writes();
    // Four button writes, the caption and the page show are the least there can be. The audio
    // refresh between them varies, so the checks run from both ends of the list.
    ASSERT_GE(w.size(), 6);
    EXPECT_EQ(w.mid(0, 4), QStringList({"Main_Page/ Switcher_Button.value=up", "Main_Page/ VideoWall_Button.value=up",
                                        "Main_Page/ Settings_Button.value=down", "Main_Page/ Presets_Button.value=up"}));
    EXPECT_EQ(w.mid(w.size() - 2),
              QStringList({QStringLiteral("Main_Page/Settings_Page VideoWallSettings_Text.value=") + c.caption,
                           "show Main_Page/Settings_Page"}));
  }
  Clear();
  Press("Switcher_Button");
  EXPECT_EQ(Writes().last(), "show Main_Page/Switcher_Page");
}

TEST_F(NV540Panel, LiveFeedsStartAndStopThePreview) {
  Press("LiveFeeds_Button");
  // The second press is the same as the first: the button toggles, and its shown state follows the
  // preview.
  Press("LiveFeeds_Button");
  EXPECT_EQ(host.calls, QStringList({"start preview", "stop preview"}));
  EXPECT_EQ(Writes(), QStringList({"Main_Page/ LiveFeeds_Button.value=down", "Main_Page/ LiveFeeds_Button.value=up"}));
}

TEST_F(NV540Panel, TheWallInputSelectorAndRotation) {
  Press("VWButtonInput_2", &other);
  Press("VWButtonInput_4", &other);
  Press("VWButtonInput_5", &other);  // beyond the inputs
  // The first choice has nothing to unmark and gives one write. The second unmarks input 2 before
  // it marks 4. Input 5 of four writes nothing and leaves 4 chosen.
  EXPECT_EQ(projects.writes, QStringList({"event Main_Page/VideoWall_Page VWSelectInput_2.fill_color=3C9534FF",
                                          "event Main_Page/VideoWall_Page VWSelectInput_2.fill_color=A83AA100",
                                          "event Main_Page/VideoWall_Page VWSelectInput_4.fill_color=A83AA1FF"}));
  EXPECT_EQ(d.m_nVideoWallInput, 4);

  const char* captions[] = {"180 degree", "270 degree", "0 degree"};
  // The rotation code steps 0, 1, 2 and back to 0, and each press takes the next one. The caption
  // index is (code + 2) mod 3, so code 1 reads entry 0, "180 degree".
  for (int code : {1, 2, 0}) {
    Clear();
    Press("VWRotate");
    EXPECT_EQ(Writes().first(),
              QStringLiteral("Main_Page/VideoWall_Page VWRotationNumber.value=") + captions[(code + 2) % 3]);
    EXPECT_EQ(stream.entries, Lines({QString::asprintf("SPO205SRR%d\r\n", code).toLatin1().constData(),
                                     QString::asprintf("SPO206SRR%d\r\n", code).toLatin1().constData(),
                                     QString::asprintf("SPO207SRR%d\r\n", code).toLatin1().constData(),
                                     QString::asprintf("SPO208SRR%d\r\n", code).toLatin1().constData()}));
    EXPECT_EQ(Out(8).m_aStream[SV_SRR], code);
    EXPECT_EQ(d.m_nVideoWallInput, 0);  // laid out again
  }
  // A wall past the outputs rotates the displays there are; no wall, nothing.
  d.m_VideoWalls[0]->m_nFirstOutput = 8;
  Clear();
  Press("VWRotate");
  // Outputs 9 to 11 do not exist, so one line is left. Output 8 ended the loop at code 0, hence
  // the step to 1.
  EXPECT_EQ(stream.entries, Lines({"SPO208SRR1\r\n"}));
  d.m_VideoWalls.clear();
  Clear();
  Press("VWRotate");
  EXPECT_TRUE(stream.entries.isEmpty() && projects.writes.isEmpty());
}

TEST_F(NV540Panel, LevelStepsStopAtTheirBoundsAndFollowTheTarget) {
  d.m_nSettingsSelection = 3;
  Out(3).m_aStream[SV_AV] = 99;
  Press("VolumePlus_Button", &other);
  Press("VolumeMinus_Button", &other);
  // At 99 the plus step leaves the level alone but still sends it; the minus step then gives 98.
  EXPECT_EQ(stream.entries, Lines({"SPE0003AV99\r\n", "SPE0003AV98\r\n"}));
  EXPECT_EQ(projects.writes, QStringList({"event Main_Page/Settings_Page Volume_Slider.value=99",
                                          "event Main_Page/Settings_Page Volume_Slider.value=98"}));

  d.m_nSettingsSelection = 1026;
  Clear();
  Press("BassMinus_Button");
  // Inputs are addressed with SPD and outputs with SPE, both with a four-digit number, and the
  // level has two digits.
  EXPECT_EQ(stream.entries, Lines({"SPD0002AL00\r\n"}));
  EXPECT_EQ(In(2).m_aStream[SV_AL], 0);

  d.m_nSettingsSelection = 0;
  Out(2).m_aStream[SV_AB] = 35;
  Clear();
  Press("BalancePlus_Button");
  // With all outputs as target, the step starts from output 1's level and the result goes to each
  // output, so output 2's 35 is replaced by 21.
  EXPECT_EQ(stream.entries, Lines({"SPEAAB21\r\n"}));
  for (int o = 1; o <= 8; ++o)
    EXPECT_EQ(Out(o).m_aStream[SV_AB], 21) << o;

  struct {
    const char* button;
    int field, start;
    const char* line;
  } steps[] = {{"LipSyncPlus_Button", SV_AD, 98, "SPEAAD99\r\n"},  {"LipSyncPlus_Button", SV_AD, 99, "SPEAAD99\r\n"},
               {"TrebleMinus_Button", SV_AH, 0, "SPEAAH00\r\n"},   {"MiddlePlus_Button", SV_AM, 24, "SPEAAM24\r\n"},
               {"BassPlus_Button", SV_AL, 30, "SPEAAL30\r\n"},     {"VolumeMinus_Button", SV_AV, -3, "SPEAAV-3\r\n"}};
  for (const auto& s : steps) {
    Out(1).m_aStream[size_t(s.field)] = s.start;
    Clear();
    Press(s.button);
    EXPECT_EQ(stream.entries, Lines({s.line})) << s.button;
  }

  // All outputs without output records: nothing to step.
  d.m_Outputs.clear();
  Clear();
  Press("VolumePlus_Button");
  Press("VolumeMute_Button");
  EXPECT_TRUE(stream.entries.isEmpty() && projects.writes.isEmpty());
}

TEST_F(NV540Panel, MuteTogglesAndPowerSwitchesTheTarget) {
  d.m_nSettingsSelection = 0;
  Press("VolumeMute_Button", &other);
  Press("VolumeMute_Button", &other);
  // For all outputs an A replaces the number, followed by AE for mute and AD for unmute. Lip sync
  // also uses AD, but with a level after it, as in SPEAAD99.
  EXPECT_EQ(stream.entries, Lines({"SPEAAE\r\n", "SPEAAD\r\n"}));
  EXPECT_EQ(projects.writes, QStringList({"event Main_Page/Settings_Page VolumeMute_Button.value=down",
                                          "event Main_Page/Settings_Page VolumeMute_Button.value=up"}));
  d.m_nSettingsSelection = 4;
  Clear();
  Press("VolumeMute_Button");
  EXPECT_EQ(stream.entries, Lines({"SPE0004AE\r\n"}));
  EXPECT_EQ(Out(4).m_aStream[SV_MUTE], 1);

  // The power elements go to the bound project whichever raised the press.
  d.m_nSettingsSelection = 1027;
  // The input is switched on beforehand so that the off press has a value to change.
  In(3).m_aStream[SV_OUT] = 1;
  Clear();
  Press("OutputOff_Button", &other);
  EXPECT_EQ(stream.entries, Lines({"SPO0003OFF\r\n"}));
  EXPECT_EQ(In(3).m_aStream[SV_OUT], 0);
  EXPECT_EQ(projects.writes, QStringList({"bound Main_Page/Settings_Page OutputOn_Button.value=up",
                                          "bound Main_Page/Settings_Page OutputOff_Button.value=down",
                                          "bound Main_Page/Settings_Page Power_Title.value=Output Disable"}));
  d.m_nSettingsSelection = 0;
  Clear();
  Press("OutputOn_Button");
  EXPECT_EQ(stream.entries, Lines({"SPOAON\r\n"}));
  EXPECT_EQ(Out(8).m_aStream[SV_OUT], 1);
  EXPECT_EQ(projects.writes.last(), "bound Main_Page/Settings_Page Power_Title.value=Output Enable");
  // A target beyond the lists changes nothing.
  d.m_nSettingsSelection = 1030;
  Clear();
  Press("OutputOn_Button");
  Press("VolumePlus_Button");
  EXPECT_TRUE(stream.entries.isEmpty() && projects.writes.isEmpty());
}

}  // namespace
