// The video-wall processor's and the multiviewer's panels on doubles: their views drawn from
// the model, and every button family's whole write and send stream.
#include "common/switcherpaneldoubles.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "project/deviceproject.h"
#include "switcherpanel/panellogic.h"

#include <gtest/gtest.h>

namespace {

// Drives a device's wall panels through RefreshPanel and OnPanelEvent and compares the recorded
// project writes and sent lines with expected lists. Helper functions spell out one group of
// writes at a time, and the tests join them in the order the panel logic makes them, so order
// counts as much as content. The two fixtures share one base and differ in the device kind. Model
// fields such as the routing arrays and the selected display are set directly before a press, and
// they carry over from one loop pass to the next unless a test resets them.
QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines)
    out << "line " + Escaped(QString::fromLatin1(l));
  return out;
}
QString Updown(bool down) { return down ? QStringLiteral("down") : QStringLiteral("up"); }

// The device reaches the panel logic through deviceHost, and the logic writes to projects, which
// records. The bound project is what the device and the events point at; it is given no content
// here.
class WallPanelTest : public ::testing::Test {
protected:
  WallPanelTest() { deviceHost.panelLogic = &logic; }
  void Make(int kind) {
    d.m_nKind = kind;
    d.m_nInputs = 4;
    // The multiviewer has two displays and the video-wall processor four, both with four inputs.
    d.m_nOutputs = kind == KIND_QRN4X2 ? 2 : 4;
    d.m_pProject = &bound;
  }
  void Press(const QString& element) { d.OnPanelEvent(element, &bound); }
  // Empties the two logs but leaves the device's model as the last press made it.
  void Clear() {
    projects.writes.clear();
    stream.entries.clear();
  }
  QStringList Writes() const { return projects.Untagged(); }

  // The members below refer to those above them, so this order also decides a valid construction
  // and teardown.
  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  RecordingPanelProject projects;
  CSwitcherPanelLogic logic{&host, &projects};
  CDeviceProject bound{nullptr, nullptr};
  CSDevice d{&deviceHost};
};

// ===== Video-wall processor ("Switcher_Page" of "Main_Page")

QString W(const QString& element, const QString& value) {
  // The sub-page stands after the slash; elements of the main page itself have nothing there, only
  // the blank.
  return "Main_Page/Switcher_Page " + element + ".value=" + value;
}
// The nine mode buttons in the order they are written, the named one down.
QStringList Modes(const QString& down) {
  QStringList out;
  for (const char* b : {"VW_2x2_Button", "VW_4x1Rot_Button", "VW_4x1_Button", "VW_3x1_Button", "VW_1x4_Button",
                        "VW_1x3_Button", "VW_1x2Mir_Button", "VW_2x1Mir_Button", "VW_Switch_Button"})
    out << W(b, Updown(down == b));
  return out;
}
// Display buttons 1 to 4; 0 all down.
QStringList Displays(int chosen) {
  // A value that is neither 0 nor a display number, such as -1, leaves the four buttons up.
  QStringList out;
  for (int n = 1; n <= 4; ++n)
    out << W(QStringLiteral("VW_Display%1_Button").arg(n), Updown(chosen == 0 || chosen == n));
  return out;
}
// Lights the button of the shown source; a number outside 1 to 4, such as 0 or 7, lights none.
QStringList Sources(int shown) {
  QStringList out;
  for (int n = 1; n <= 4; ++n)
    out << W(QStringLiteral("Muti_Source%1_Button").arg(n), Updown(n == shown));
  return out;
}
// Exactly one of the two is down here, whereas Plugs below can leave both up.
QStringList Connector(bool hdmi) { return {W("Muti_HDMI_Button", Updown(hdmi)), W("Muti_VGA_Button", Updown(!hdmi))}; }
// The list item equals the mode's code, except that code 0, the matrix switch, is item 9.
QStringList List(int item) { return {W("VW_Display_List", QString::number(item))}; }
QString Caption(int display, int source) {
  return QStringLiteral("Main_Page/Switcher_Page VW_Display%1_Button.text=Source %2").arg(display).arg(source);
}

class Processor : public WallPanelTest {
protected:
  void SetUp() override { Make(KIND_ZQ4X4VEL); }
};

// A refresh derives the shown input from the model. In matrix-switch mode it is the chosen
// display's route, so display 2 with routes 1, 3, 1, 1 shows input 3. In a wall layout it is the
// first wall entry, and the display buttons are left alone.
TEST_F(Processor, ViewsOfTheMatrixSwitchModeAndOfAWallLayout) {
  struct Case {
    const char* what;
    int mode, selected;
    // Entries left out of a shorter list are zero, so an empty vga list means HDMI for the inputs.
    MatrixInts routed, wall, vga;
    QStringList writes;
    int input;
  } cases[] = {
      {"all displays chosen", 0, 0, {1, 2, 1, 1}, {1, 1, 1, 1}, {}, Modes("VW_Switch_Button") + List(9) + Displays(0) + Sources(0), 0},
      {"right after construction", 0, -1, {1, 1, 1, 1}, {1, 1, 1, 1}, {}, Modes("VW_Switch_Button") + List(9) + Displays(-1) + Sources(0), 0},
      {"display 2 on input 3 by VGA", 0, 2, {1, 3, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0},
       Modes("VW_Switch_Button") + List(9) + Displays(2) + Connector(false) + Sources(3), 3},
      {"layout 8 with wall input 2; the displays are not written", 8, 3, {4, 4, 4, 4}, {2, 1, 1, 1}, {},
       Modes("VW_4x1Rot_Button") + List(8) + Connector(true) + Sources(2), 2},
      {"a wall input out of range leaves the connector", 5, 1, {1, 1, 1, 1}, {7, 1, 1, 1}, {},
       Modes("VW_1x3_Button") + List(5) + Sources(0), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.m_nScreenMode = c.mode;
    d.m_nSelectedOutput = c.selected;
    d.m_aVideoInput = c.routed;
    d.m_aAudioInput = c.wall;
    d.m_aVgaFlag = c.vga;
    Clear();
    d.RefreshPanel();
    EXPECT_EQ(Writes(), c.writes);
    // The selected input is a result of the refresh, not a setting: the wall entry 7 is stored as
    // it is, though no source button lights.
    EXPECT_EQ(d.m_nSelectedInput, c.input);
    EXPECT_EQ(d.m_nSelectedOutput, c.selected);
    // Drawing from the model must not send anything to the device.
    EXPECT_TRUE(stream.entries.isEmpty());
  }
}

// The stored code and the number in the sent line are two separate numberings: the 3x1 button
// stores 4 but sends 5. Only codes 0 and 1 are sent unchanged.
TEST_F(Processor, EachModeButtonStoresItsCodeAndSendsItsOwnNumber) {
  struct Case {
    const char* button;
    int code;
    const char* line;
  } cases[] = {
      {"VW_Switch_Button", 0, "\r\nSPOOM0\r\n"}, {"VW_2x2_Button", 1, "\r\nSPOOM1\r\n"},
      {"VW_1x2Mir_Button", 2, "\r\nSPOOM7\r\n"}, {"VW_2x1Mir_Button", 3, "\r\nSPOOM8\r\n"},
      {"VW_3x1_Button", 4, "\r\nSPOOM5\r\n"},    {"VW_1x3_Button", 5, "\r\nSPOOM6\r\n"},
      {"VW_4x1_Button", 6, "\r\nSPOOM4\r\n"},    {"VW_1x4_Button", 7, "\r\nSPOOM3\r\n"},
      {"VW_4x1Rot_Button", 8, "\r\nSPOOM2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Starts from a different mode, so that the stored code can come only from the press; code 0
    // starts from 3.
    d.m_nScreenMode = c.code == 0 ? 3 : 0;
    Clear();
    Press(c.button);
    EXPECT_EQ(d.m_nScreenMode, c.code);
    EXPECT_EQ(stream.entries, Lines({c.line}));
    // Nine mode buttons and the list make ten writes; what follows them depends on the current
    // input and is left to the next test.
    ASSERT_GE(Writes().size(), 10);
    EXPECT_EQ(Writes().mid(0, 10), Modes(c.button) + List(c.code == 0 ? 9 : c.code));
  }
}

TEST_F(Processor, ModePressesShowTheCurrentInput) {
  // A wall layout: the wall's input with its connector.
  d.m_aAudioInput[0] = 3;
  // The flags are indexed by input less one, so entry 2 belongs to input 3.
  d.m_aVgaFlag[2] = 1;
  d.m_nSelectedOutput = 2;
  Press("VW_4x1Rot_Button");
  Press("VW_4x1Rot_Button");
  const QStringList rot = Modes("VW_4x1Rot_Button") + List(8) + Connector(false) + Sources(3);
  // Pressing the mode already set is not skipped: it writes and sends again.
  EXPECT_EQ(Writes(), rot + rot) << "the whole handler twice";
  EXPECT_EQ(stream.entries, Lines({"\r\nSPOOM2\r\n", "\r\nSPOOM2\r\n"}));
  EXPECT_EQ(d.m_nSelectedInput, 3);
  EXPECT_EQ(d.m_nSelectedOutput, 2) << "the display choice stays";

  // A wall input outside 1 to 4 is taken as it is; the connector stays, the line goes out.
  d.m_aAudioInput[0] = 0;
  Clear();
  Press("VW_2x2_Button");
  EXPECT_EQ(Writes(), Modes("VW_2x2_Button") + List(1) + Sources(0));
  EXPECT_EQ(d.m_nSelectedInput, 0);
  EXPECT_EQ(stream.entries, Lines({"\r\nSPOOM1\r\n"}));

  // Back to matrix switch: the display chosen before, all four, or none.
  struct Case {
    int selected;
    QStringList writes;
    int input;
  } cases[] = {
      {2, Displays(2) + Connector(false) + Sources(4), 4},
      {0, Displays(0) + Sources(0), 0},
      {-1, Displays(-1) + Sources(0), 0},
  };
  // Display 2 is on input 4, whose flag is entry 3 below. With all displays chosen the routes
  // differ, so the input becomes 0 and the connector buttons are not written.
  d.m_aVideoInput = {1, 4, 1, 1};
  d.m_aVgaFlag = {0, 0, 0, 2};  // any value but 0 is VGA
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    d.m_nSelectedOutput = c.selected;
    Clear();
    Press("VW_Switch_Button");
    EXPECT_EQ(Writes(), Modes("VW_Switch_Button") + List(9) + c.writes);
    EXPECT_EQ(d.m_nSelectedInput, c.input);
    EXPECT_EQ(stream.entries, Lines({"\r\nSPOOM0\r\n"}));
  }
}

// Changing the sub-page touches neither the selection nor the device. The two page buttons are
// written before the page is shown.
TEST_F(Processor, PageButtonsShowTheirSubPage) {
  d.m_nSelectedInput = 2;
  Press("Settings_Button");
  Press("Switcher_Button");
  EXPECT_EQ(Writes(), (QStringList{"Main_Page/ Switcher_Button.value=up", "Main_Page/ Settings_Button.value=down",
                                   "show Main_Page/Settings_Page", "Main_Page/ Switcher_Button.value=down",
                                   "Main_Page/ Settings_Button.value=up", "show Main_Page/Switcher_Page"}));
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(d.m_nSelectedInput, 2);
  EXPECT_EQ(d.m_nSelectedOutput, -1);
}

// Input 3 keeps its flag in entry 2, and the line carries the input as two digits with VS2 for VGA
// and VS1 for HDMI.
TEST_F(Processor, ConnectorButtonsStoreAndSendOnlyForAChosenInput) {
  d.m_nSelectedInput = 3;
  Press("Muti_VGA_Button");
  EXPECT_EQ(Writes(), Connector(false));
  EXPECT_EQ(d.m_aVgaFlag[2], 1);
  Press("Muti_HDMI_Button");
  EXPECT_EQ(d.m_aVgaFlag[2], 0);
  EXPECT_EQ(stream.entries, Lines({"\r\nSPI03VS2\r\n", "\r\nSPI03VS1\r\n"}));
  // These lie outside the four inputs: not chosen yet, none in common, and one past the last.
  for (int input : {-1, 0, 5}) {
    SCOPED_TRACE(input);
    d.m_nSelectedInput = input;
    // Zeroed first, so that a flag stored for a wrong index would show in the comparison.
    d.m_aVgaFlag = {};
    Clear();
    Press("Muti_VGA_Button");
    EXPECT_EQ(Writes(), Connector(false)) << "the buttons change all the same";
    EXPECT_EQ(d.m_aVgaFlag, MatrixInts{});
    EXPECT_TRUE(stream.entries.isEmpty());
  }
}

TEST_F(Processor, ChoosingDisplays) {
  // One display, in either mode: its input, connector and source; nothing sent.
  d.m_aVideoInput = {1, 1, 4, 1};
  d.m_aVgaFlag[3] = 1;
  // Mode 6 is a wall layout, yet pressing a display shows that display's own route, not the wall's
  // input.
  for (int mode : {0, 6}) {
    SCOPED_TRACE(mode);
    d.m_nScreenMode = mode;
    Clear();
    Press("VW_Display3_Button");
    EXPECT_EQ(Writes(), Displays(3) + Connector(false) + Sources(4));
    EXPECT_EQ(d.m_nSelectedOutput, 3);
    EXPECT_EQ(d.m_nSelectedInput, 4);
    EXPECT_TRUE(stream.entries.isEmpty());
  }

  // All displays: only in matrix-switch mode; a common input is shown, different ones none.
  d.m_nScreenMode = 4;
  Clear();
  // In a wall layout the press is ignored outright, and display 3 with input 4 stays selected from
  // the loop above.
  Press("Muti_AllOutputs_Button");
  EXPECT_TRUE(Writes().isEmpty());
  EXPECT_EQ(d.m_nSelectedOutput, 3);
  EXPECT_EQ(d.m_nSelectedInput, 4);
  d.m_nScreenMode = 0;
  d.m_aVideoInput = {2, 2, 2, 2};
  Press("Muti_AllOutputs_Button");
  EXPECT_EQ(Writes(), Displays(0) + Connector(true) + Sources(2));
  EXPECT_EQ(d.m_nSelectedOutput, 0);
  EXPECT_EQ(d.m_nSelectedInput, 2);
  // One differing route is enough for no common input. This press writes both connector buttons
  // up, whereas a refresh in the same state leaves them unwritten.
  d.m_aVideoInput = {1, 1, 2, 1};
  Clear();
  Press("Muti_AllOutputs_Button");
  EXPECT_EQ(Writes(), (Displays(0) + QStringList{W("Muti_HDMI_Button", "up"), W("Muti_VGA_Button", "up")} + Sources(0)));
  EXPECT_EQ(d.m_nSelectedInput, 0);
  EXPECT_TRUE(stream.entries.isEmpty());
}

// The target follows from the mode and the chosen display: one route, the four routes, or the
// first four wall entries. The wall takes precedence in mode 7 even though display 3 is chosen.
// With no display chosen the buttons still change and the input is remembered, but nothing is
// routed or sent.
TEST_F(Processor, SourceButtonsRouteTheChosenDisplayAllDisplaysOrTheWall) {
  struct Case {
    const char* what;
    int mode, selected;
    QStringList captions;
    const char* line;  // null: nothing sent
    MatrixInts routed, wall;
  } cases[] = {
      {"display 3", 0, 3, {Caption(3, 2)}, "\r\nSPO03SI02\r\n", {1, 1, 2, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"all displays", 0, 0, {Caption(1, 2), Caption(2, 2), Caption(3, 2), Caption(4, 2)}, "\r\nSPOASI02\r\n",
       {2, 2, 2, 2, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"the wall", 7, 3, {}, "\r\nSPOVWSI02\r\n", {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1}},
      {"no display chosen yet", 0, -1, {}, nullptr, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.m_nScreenMode = c.mode;
    d.m_nSelectedOutput = c.selected;
    // Filling with 1 lets the comparison show that entries 5 to 8, beyond the device's four
    // outputs, are left alone.
    d.m_aVideoInput.fill(1);
    d.m_aAudioInput.fill(1);
    // Input 2 is on VGA, which is why the connector expected below is VGA in each case.
    d.m_aVgaFlag = {0, 1};
    Clear();
    Press("Muti_Source2_Button");
    // Here the source buttons come before the connector, the reverse of the order in a refresh.
    EXPECT_EQ(Writes(), Sources(2) + Connector(false) + c.captions);
    EXPECT_EQ(stream.entries, c.line ? Lines({c.line}) : QStringList());
    EXPECT_EQ(d.m_aVideoInput, c.routed);
    EXPECT_EQ(d.m_aAudioInput, c.wall);
    EXPECT_EQ(d.m_nSelectedInput, 2);
    EXPECT_EQ(d.m_nSelectedOutput, c.selected);
  }
}

// Covers case, a trailing blank, numbers out of range, a leading zero, another panel's button and
// the empty name.
TEST_F(Processor, NamesMatchExactly) {
  // With a display chosen, a source name accepted by mistake would route and send, and so be
  // noticed.
  d.m_nSelectedOutput = 2;
  for (const char* name : {"vw_2x2_button", "VW_2x2_Button ", "Muti_Source2_Button ", "muti_vga_button",
                           "VW_Display5_Button", "VW_Display0_Button", "Muti_Source02_Button", "Muti_Swap_Button",
                           "ButtonInput_2", ""}) {
    SCOPED_TRACE(name);
    Press(name);
    EXPECT_TRUE(Writes().isEmpty());
    EXPECT_TRUE(stream.entries.isEmpty());
    EXPECT_EQ(d.m_nScreenMode, 0);
    EXPECT_EQ(d.m_nSelectedOutput, 2);
    EXPECT_EQ(d.m_nSelectedInput, -1);
  }
}

// ===== Multiviewer ("Main_Page" itself)

QString M(const QString& element, const QString& value) { return "Main_Page/ " + element + ".value=" + value; }
// Takes the numbers that go to lists and texts, which may be negative: a list can be given -1.
QString M(const QString& element, int value) { return M(element, QString::number(value)); }
// The modes a single display can have are coded 9 to 11; with 0 the three buttons are up.
QStringList OwnModes(int mode) {
  return {M("Muti_Quad_4K_Button", Updown(mode == 9)), M("Muti_Quad_2K_Button", Updown(mode == 10)),
          M("Muti_Fullscreen_2K_Button", Updown(mode == 11))};
}
QStringList Layouts(int layout) {
  QStringList out;
  // Counts along with the buttons, so the array order gives the layout codes 1 to 8 and 0 lights
  // none.
  int code = 1;
  for (const char* b : {"Muti_1x3Down_Button", "Muti_1x3Up_Button", "Muti_1x3Right_Button", "Muti_1x3Left_Button",
                        "Muti_Custom1_Button", "Muti_Custom2_Button", "Muti_Custom3_Button", "Muti_Custom4_Button"})
    out << M(b, Updown(layout == code++));
  return out;
}
// The source row: video (full screen) or audio, with the shown source down.
QStringList SourceRow(bool video, int shown) {
  // The list item picks the row, 1 for video and 2 for audio, and the button names change with it.
  QStringList out{M("Multi_Source_List", video ? "1" : "2")};
  for (int n = 1; n <= 4; ++n)
    out << M(QString::fromLatin1(video ? "Muti_Source%1_Button" : "Muti_ASource%1_Button").arg(n), Updown(n == shown));
  return out;
}
// The items follow from a code c: the chosen display gets 2c and the other 2c - 1. With display 2
// chosen and modes 11 and 10, display 1 gets 21 and display 2 gets 20. In a layout both use the
// layout's code, so layout 5 gives 10 and 9 with display 1 chosen.
QStringList DisplayLists(int first, int second) { return {M("Muti_Display1_List", first), M("Muti_Display2_List", second)}; }
QStringList Audio(int first, int second) { return {M("AudioDisplay1_Text", first), M("AudioDisplay2_Text", second)}; }
// Written just for a display in full screen outside a layout, and placed before that display's
// audio text.
QStringList SourceTexts(int display, int source) {
  return {M(QStringLiteral("SourceDisplay%1_Text").arg(display), source),
          M(QStringLiteral("SourceDisplay%1S_Text").arg(display), source)};
}
// Two separate flags, since a source without a usable connector value leaves both buttons up.
QStringList Plugs(bool hdmi, bool vga) { return {M("Muti_HDMI_Button", Updown(hdmi)), M("Muti_VGA_Button", Updown(vga))}; }

class Multiviewer : public WallPanelTest {
protected:
  void SetUp() override { Make(KIND_QRN4X2); }
  // The redraw of a press at the model's construction values with display 1 chosen.
  static QStringList Fresh() {
    return OwnModes(0) + Layouts(0) + SourceRow(false, 1) + DisplayLists(0, -1) + QStringList{M("AudioDisplay1_Text", 1)} +
           QStringList{M("AudioDisplay2_Text", 1)} + Plugs(true, false);
  }
};

// The chosen display's mode decides the source row. In full screen, outside a layout, it is video
// and shows that display's route; otherwise it is audio. A full-screen display also has its video
// source in its audio text, as with source 3 on display 1 in the second case.
TEST_F(Multiviewer, Views) {
  struct Case {
    const char* what;
    int selected, layout;
    MatrixInts modes, video, audio, vga;
    QStringList writes;
    int shown;
  } cases[] = {
      {"construction values", -1, 0, {}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {}, Fresh(), 1},
      {"display 2 in Quad 2K beside a full screen", 2, 0, {11, 10}, {3, 4}, {1, 2}, {},
       OwnModes(10) + Layouts(0) + SourceRow(false, 2) + DisplayLists(21, 20) + SourceTexts(1, 3) +
           QStringList{M("AudioDisplay1_Text", 3), M("AudioDisplay2_Text", 2)} + Plugs(true, false),
       2},
      {"display 2 in full screen on a VGA source", 2, 0, {9, 11}, {1, 4}, {1, 2}, {0, 0, 0, 1},
       OwnModes(11) + Layouts(0) + SourceRow(true, 4) + DisplayLists(17, 22) + QStringList{M("AudioDisplay1_Text", 1)} +
           SourceTexts(2, 4) + QStringList{M("AudioDisplay2_Text", 4)} + Plugs(false, true),
       4},
      {"layout 5: the own modes are not shown", 1, 5, {11, 11}, {1, 1}, {4, 3}, {},
       OwnModes(0) + Layouts(5) + SourceRow(false, 4) + DisplayLists(10, 9) + Audio(4, 4) + Plugs(true, false), 4},
      {"an audio source 0 from a report", 1, 3, {}, {1, 1}, {0, 0}, {},
       OwnModes(0) + Layouts(3) + SourceRow(false, 0) + DisplayLists(6, 5) + Audio(0, 0) + Plugs(false, false), 0},
      {"an audio source 9 from a report", 1, 3, {}, {1, 1}, {9, 9}, {},
       OwnModes(0) + Layouts(3) + SourceRow(false, 9) + DisplayLists(6, 5) + Audio(9, 9) + Plugs(false, false), 9},
      {"a connector value of 2 is neither", 1, 1, {}, {1, 1}, {2, 2}, {0, 2},
       OwnModes(0) + Layouts(1) + SourceRow(false, 2) + DisplayLists(2, 1) + Audio(2, 2) + Plugs(false, false), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.m_nSelectedOutput = c.selected;
    // For this device the field holds the layout code, 0 for none, while the displays' own modes
    // live in m_aMultiview.
    d.m_nScreenMode = c.layout;
    d.m_aMultiview = c.modes;
    d.m_aVideoInput = c.video;
    d.m_aAudioInput = c.audio;
    d.m_aVgaFlag = c.vga;
    Clear();
    d.RefreshPanel();
    EXPECT_EQ(Writes(), c.writes);
    // A refresh turns "no display chosen" into display 1, unlike the processor's, which leaves -1.
    EXPECT_EQ(d.m_nSelectedOutput, std::max(c.selected, 1));
    EXPECT_EQ(d.m_nSelectedInput, c.shown);
    EXPECT_TRUE(stream.entries.isEmpty());
  }
}

// Choosing an own mode clears the layout, but choosing a layout does not clear the own modes, so
// they come back later.
TEST_F(Multiviewer, OwnModesLeaveTheLayoutAndKeepTheOtherDisplaysMode) {
  d.m_nSelectedOutput = 2;
  d.m_nScreenMode = 4;
  // Display 1 is in Quad 2K beneath layout 4. Once the layout is gone, its list gets 2 * 10 - 1 =
  // 19 and display 2 gets 2 * 9 = 18.
  d.m_aMultiview = {10, 0};
  Press("Muti_Quad_4K_Button");
  EXPECT_EQ(stream.entries, Lines({"\r\nSPO02SI05\r\n"}));
  EXPECT_EQ(d.m_nScreenMode, 0);
  EXPECT_EQ(d.m_aMultiview[0], 10);
  EXPECT_EQ(d.m_aMultiview[1], 9);
  EXPECT_EQ(Writes(), OwnModes(9) + Layouts(0) + SourceRow(false, 1) + DisplayLists(19, 18) + Audio(1, 1) +
                          Plugs(true, false));

  // Full screen sends the display's video source and turns the source row to video.
  d.m_nSelectedOutput = 1;
  d.m_aVideoInput = {3, 1};
  Clear();
  Press("Muti_Fullscreen_2K_Button");
  // The quad modes send the fixed inputs 05 and 06, while full screen sends the display's routed
  // source, here 3.
  EXPECT_EQ(stream.entries, Lines({"\r\nSPO01SI03\r\n"}));
  EXPECT_EQ(Writes(), OwnModes(11) + Layouts(0) + SourceRow(true, 3) + DisplayLists(22, 17) + SourceTexts(1, 3) +
                          Audio(3, 1) + Plugs(true, false));

  // A layout keeps both own modes: Quad 2K afterwards brings the other display's back.
  Clear();
  Press("Muti_1x3Right_Button");
  EXPECT_EQ(d.m_aMultiview[0], 11);
  // Three own-mode buttons and eight layout buttons make the first eleven writes.
  EXPECT_EQ(Writes().mid(0, 11), OwnModes(0) + Layouts(3));
  EXPECT_TRUE(Writes().contains(M("Muti_Display1_List", 6)));
  EXPECT_TRUE(Writes().contains(M("Muti_Display2_List", 5)));
  Clear();
  Press("Muti_Quad_2K_Button");
  EXPECT_EQ(stream.entries, Lines({"\r\nSPO01SI06\r\n"}));
  EXPECT_TRUE(Writes().contains(M("Muti_Display1_List", 20)));
  EXPECT_TRUE(Writes().contains(M("Muti_Display2_List", 17))) << "display 2 is in Quad 4K still";
}

// The number sent is one above the stored layout code: layout 1 sends 2 and layout 8 sends 9.
TEST_F(Multiviewer, EachLayoutButtonSendsItsNumber) {
  const char* buttons[] = {"Muti_1x3Down_Button", "Muti_1x3Up_Button",   "Muti_1x3Right_Button", "Muti_1x3Left_Button",
                           "Muti_Custom1_Button", "Muti_Custom2_Button", "Muti_Custom3_Button",  "Muti_Custom4_Button"};
  d.m_nSelectedOutput = 1;
  d.m_aMultiview = {9, 11};
  for (int layout = 1; layout <= 8; ++layout) {
    SCOPED_TRACE(buttons[layout - 1]);
    Clear();
    Press(buttons[layout - 1]);
    EXPECT_EQ(d.m_nScreenMode, layout);
    EXPECT_EQ(stream.entries, QStringList{QStringLiteral("line \\r\\nSPMVSM%1\\r\\n").arg(layout + 1)});
    // The source row is audio although display 2 is in full screen, because a layout hides the own
    // modes.
    EXPECT_EQ(Writes(), OwnModes(0) + Layouts(layout) + SourceRow(false, 1) + DisplayLists(2 * layout, 2 * layout - 1) +
                            Audio(1, 1) + Plugs(true, false));
  }
  EXPECT_EQ(d.m_aMultiview, (MatrixInts{9, 11}));
}

TEST_F(Multiviewer, DisplayAndSourceButtons) {
  Press("Muti_Display1_Button");
  EXPECT_EQ(Writes(), Fresh()) << "construction values";
  EXPECT_TRUE(stream.entries.isEmpty());

  // "S" buttons act as the plain ones.
  for (const char* name : {"Muti_Display2_Button", "Muti_Display2S_Button"}) {
    SCOPED_TRACE(name);
    // Back to display 1 before each press, so the second name has to make the change itself.
    d.m_nSelectedOutput = 1;
    Press(name);
    EXPECT_EQ(d.m_nSelectedOutput, 2);
  }
  Press("Muti_Display1S_Button");
  EXPECT_EQ(d.m_nSelectedOutput, 1);

  // Video sources route the chosen display; audio sources give both displays theirs.
  d.m_nSelectedOutput = 2;
  d.m_aMultiview = {0, 11};
  Clear();
  Press("Muti_Source4_Button");
  EXPECT_EQ(d.m_aVideoInput[1], 4);
  // Three own-mode, eight layout and five source-row writes make sixteen.
  EXPECT_EQ(Writes().mid(0, 16), OwnModes(11) + Layouts(0) + SourceRow(true, 4));
  Press("Muti_ASource3_Button");
  EXPECT_EQ(d.m_aAudioInput[0], 3);
  EXPECT_EQ(d.m_aAudioInput[1], 3);
  // The audio line names just the chosen display, though both displays' entries were set to 3.
  EXPECT_EQ(stream.entries, Lines({"\r\nSPO02SI04\r\n", "\r\nSPO02SA03\r\n"}));
  EXPECT_EQ(d.m_nSelectedInput, 4) << "display 2 shows its video source";
}

// The press does not exchange the two sources: a full-screen display moves on to the next one,
// wrapping after 4, so 4 and 2 become 1 and 3. A display in another mode keeps its source, as does
// either display while a layout is set.
TEST_F(Multiviewer, SwapMovesOnlyFullScreenSourcesWithoutALayout) {
  struct Case {
    const char* what;
    int layout;
    MatrixInts modes, before, after;
  } cases[] = {
      {"a layout set", 2, {11, 11}, {4, 2}, {4, 2}},
      {"both in full screen", 0, {11, 11}, {4, 2}, {1, 3}},
      {"one in full screen, source 0 becomes 1", 0, {9, 11}, {4, 0}, {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.m_nSelectedOutput = 1;
    d.m_nScreenMode = c.layout;
    d.m_aMultiview = c.modes;
    d.m_aVideoInput = c.before;
    Clear();
    Press("Muti_Swap_Button");
    EXPECT_EQ(d.m_aVideoInput, c.after);
    // The line goes out in each case, even when the model does not change.
    EXPECT_EQ(stream.entries, Lines({"\r\nSPM VIS\r\n"}));
    EXPECT_EQ(d.m_nScreenMode, c.layout);
  }
}

// A press first redraws, which settles the selected input, and the connector is stored and sent
// for that input.
TEST_F(Multiviewer, ConnectorButtonsActOnTheSourceTheRedrawShows) {
  // The audio row is shown: the connector of display 1's audio source changes, after the
  // redraw drew the old one.
  d.m_nSelectedOutput = 1;
  d.m_aAudioInput = {2, 1};
  d.m_nSelectedInput = 3;  // stale: the redraw replaces it
  Press("Muti_VGA_Button");
  EXPECT_EQ(stream.entries, Lines({"\r\nSPI02VS2\r\n"}));
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{0, 1}));
  // The connector pair is expected once, at the end, with VGA already down.
  QStringList want = OwnModes(0) + Layouts(0) + SourceRow(false, 2) + DisplayLists(0, -1) + Audio(2, 1) + Plugs(false, true);
  EXPECT_EQ(Writes(), want);
  Clear();
  Press("Muti_HDMI_Button");
  EXPECT_EQ(stream.entries, Lines({"\r\nSPI02VS1\r\n"}));
  EXPECT_EQ(d.m_aVgaFlag[1], 0);

  // A source no connector entry holds (only a report brings one): nothing stored or sent.
  for (int source : {0, 9, -1}) {
    SCOPED_TRACE(source);
    d.m_aAudioInput = {source, source};
    Clear();
    Press("Muti_VGA_Button");
    EXPECT_TRUE(stream.entries.isEmpty());
    // The last two writes are the connector pair, and both buttons stay up since no flag belongs
    // to such a source.
    EXPECT_EQ(Writes().mid(Writes().size() - 2), Plugs(false, false));
  }
  EXPECT_EQ(d.m_aVgaFlag, MatrixInts{});
}

// Differs from the processor, where an unknown name writes nothing at all.
TEST_F(Multiviewer, AnyOtherNameStillRedrawsButChangesNothing) {
  d.m_nSelectedOutput = 2;
  d.m_nScreenMode = 0;
  for (const char* name : {"VW_2x2_Button", "muti_swap_button", "Muti_Swap_Button ", "Muti_Source5_Button",
                           "Muti_Display3_Button", "Title_Text"}) {
    SCOPED_TRACE(name);
    Clear();
    Press(name);
    EXPECT_TRUE(stream.entries.isEmpty());
    // Display 2 is chosen and no mode is set, so its list gets 0 and display 1's gets -1.
    EXPECT_EQ(Writes(), OwnModes(0) + Layouts(0) + SourceRow(false, 1) + DisplayLists(-1, 0) + Audio(1, 1) +
                            Plugs(true, false));
    EXPECT_EQ(d.m_nSelectedOutput, 2);
    EXPECT_EQ(d.m_aVideoInput[1], 1);
  }
  // A device whose panel was never drawn works on display 1.
  d.m_nSelectedOutput = -1;
  Press("Muti_Quad_4K_Button");
  EXPECT_EQ(stream.entries, Lines({"\r\nSPO01SI05\r\n"}));
  EXPECT_EQ(d.m_aMultiview[0], 9);
}

}  // namespace
