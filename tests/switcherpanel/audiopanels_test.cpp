// The panels with audio on doubles: presses of the Vel8x8R and Vel6x6R panels, the audio
// matrix's view and its routing and settings presses. Whole send streams are compared; the
// view's writes are compared per input or output, in order.
#include "common/switcherpaneldoubles.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "project/deviceproject.h"
#include "switcherpanel/panellogic.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines)
    out << "line " + Escaped(QString::fromLatin1(l));
  return out;
}

MatrixInts All(int v) {
  MatrixInts a;
  a.fill(v);
  return a;
}

// Drives one device against doubles and tells two projects apart: the device is bound to one, and
// a press arrives from the other. A press goes from the device through deviceHost to the panel
// logic; sent lines end up in the shared stream, and panel writes in projects, where each write
// starts with the name of its project. A test can therefore see whether a write belongs to the
// device's view or went to the panel that was pressed. Tests call Fresh first, then set the state,
// press and compare.
class AudioPanels : public ::testing::Test {
protected:
  AudioPanels() {
    // Set here because logic is declared after deviceHost and so does not exist yet when
    // deviceHost is built.
    deviceHost.panelLogic = &logic;
    projects.Name(&bound, "bound");
    projects.Name(&event, "event");
  }
  // A switcher of the kind with named port records, bound to `bound`.
  void Make(int kind, int inputs, int outputs) {
    d.m_nKind = kind;
    d.m_nInputs = inputs;
    d.m_nOutputs = outputs;
    // The old records go first, since Make can run twice on one device: eight ports followed by
    // six would otherwise leave fourteen.
    d.m_Inputs.clear();
    d.m_Outputs.clear();
    for (int i = 1; i <= inputs; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      // Three different texts per input let a write show which field it came from: for input 3 the
      // audio matrix's view writes In3 from the name, In3 A from the host and In3 P from the MAC
      // field.
      d.m_Inputs.back()->m_strName = QStringLiteral("In%1").arg(i);
      d.m_Inputs.back()->m_strHost = QStringLiteral("In%1 A").arg(i);
      d.m_Inputs.back()->m_strMAC = QStringLiteral("In%1 P").arg(i);
    }
    for (int o = 1; o <= outputs; ++o) {
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QStringLiteral("Out%1").arg(o);
    }
    d.m_pProject = &bound;
  }
  void Press(const QString& element) { d.OnPanelEvent(element, &event); }
  // A device as constructed, of the kind, with its records.
  void Fresh(int kind, int inputs, int outputs) {
    // Ends the old device and builds a new one in the same storage, which brings back the
    // constructed values while d stays the same member. The destructor has to run first to release
    // the port records, and a device must stand here again before the test ends, because the
    // fixture destroys d once more with its other members.
    d.~CSDevice();
    new (&d) CSDevice(&deviceHost);
    Make(kind, inputs, outputs);
    Clear();
  }
  // host.log is not emptied here; a test that compares it clears it itself.
  void Clear() {
    projects.writes.clear();
    stream.entries.clear();
  }
  // The writes to one project, without its tag.
  QStringList WritesTo(const QString& tag) const {
    QStringList out;
    for (const QString& w : projects.writes)
      if (w.startsWith(tag + " "))
        out << w.mid(tag.size() + 1);
    return out;
  }
  // The view's writes whose element name matches `pattern` whole ("Select.*Input_5").
  QStringList ViewWritesOf(const QString& pattern) const {
    // Works on the bound project's writes alone. From "Main_Page/Switcher8x8_Page
    // SelectInput_3.visible=1" it takes the second word, cuts it at the dot and matches
    // SelectInput_3. The pattern has to cover that whole name, so ".*_3" does not match a name
    // ending in _30. Values play no part in the match but stay in the returned text.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QStringList out;
    for (const QString& w : WritesTo("bound"))
      if (re.match(w.section(' ', 1, 1).section('.', 0, 0)).hasMatch())
        out << w;
    return out;
  }

  // Members are built in this order and destroyed in reverse. The stream comes before the two
  // hosts that take it, and the device comes last, so it is gone before the projects and the host
  // it points to. Both hosts share the one stream, which keeps what they record in a single order.
  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  RecordingPanelProject projects;
  CSwitcherPanelLogic logic{&host, &projects};
  CDeviceProject bound{nullptr, nullptr};
  CDeviceProject event{nullptr, nullptr};
  CSDevice d{&deviceHost};
};

// --- Vel8x8R and Vel6x6R

struct PressCase {
  const char* what;
  // -1 means that no output is chosen, 0 all outputs, and from 1 on a single output, whose values
  // sit in slot selected - 1 of the arrays.
  int selected;
  std::function<void(CSDevice&)> arrange;
  const char* element;
  QStringList lines;
  std::function<void(CSDevice&)> check;
};

// Runs its cases on the Vel8x8R kind with eight inputs and eight outputs. Its Fresh without
// arguments hides the one of the base class, so the base version is called by its qualified name;
// a test that needs another kind calls Make afterwards.
class ProcessingMatrix : public AudioPanels {
protected:
  void Fresh() { AudioPanels::Fresh(KIND_VEL8X8R, 8, 8); }
  // A new device for each case keeps the values set by one arrange from reaching the next, so the
  // cases do not depend on their order.
  void Run(const std::vector<PressCase>& cases) {
    for (const PressCase& c : cases) {
      SCOPED_TRACE(c.what);
      Fresh();
      d.m_nSelectedOutput = c.selected;
      if (c.arrange)
        c.arrange(d);
      Press(c.element);
      EXPECT_EQ(stream.entries, c.lines);
      if (c.check)
        c.check(d);
    }
  }
};

// A sent line is SPO, the target as two digits or A for all outputs, a letter code and, for a
// level, two digits. A step that would leave the range keeps the value and is still sent, as with
// balance at 40. For all outputs the new value is worked out from output 1 alone and stored in
// every slot: bass is 0 on output 1 and 10 on output 3, so minus sends SPOAAL00 and all slots
// become 0. The mute toggles do the same: output 1's state decides between on and off.
TEST_F(ProcessingMatrix, SettingsButtonsStepToggleAndSwitchTheirTarget) {
  Run({
      {"volume at 99 stays and is sent", 2, [](CSDevice& d) { d.m_aVolume[1] = 99; }, "VolumePlus_Button",
       Lines({"SPO02AV99\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aVolume[1], 99); }},
      {"volume at 0 stays", 2, {}, "VolumeMinus_Button", Lines({"SPO02AV00\r\n"}), {}},
      {"lip sync up", 2, [](CSDevice& d) { d.m_aLipSync[1] = 5; }, "LipSyncPlus_Button", Lines({"SPO02AD06\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aLipSync[1], 6); }},
      {"balance stops at 40", 1, [](CSDevice& d) { d.m_aBalance[0] = 40; }, "BalancePlus_Button",
       Lines({"SPO01AB40\r\n"}), {}},
      {"bass stops at 24", 1, [](CSDevice& d) { d.m_aBass[0] = 24; }, "BassPlus_Button", Lines({"SPO01AL24\r\n"}), {}},
      {"middle down", 8, [](CSDevice& d) { d.m_aMid[7] = 12; }, "MiddleMinus_Button", Lines({"SPO08AM11\r\n"}), {}},
      {"treble stops at 24", 3, [](CSDevice& d) { d.m_aTreble[2] = 24; }, "TreblePlus_Button",
       Lines({"SPO03AH24\r\n"}), {}},
      {"all outputs: bass from output 1 into every output", 0,
       [](CSDevice& d) { d.m_aBass[2] = 10; }, "BassMinus_Button", Lines({"SPOAAL00\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aBass, All(0)); }},
      {"video mute of one output", 3, {}, "VMute_Button", Lines({"SPO03VME\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoMute, (MatrixInts{0, 0, 1, 0, 0, 0, 0, 0})); }},
      {"video unmute of one output", 3, [](CSDevice& d) { d.m_aVideoMute[2] = 1; }, "VMute_Button",
       Lines({"SPO03VMD\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aVideoMute[2], 0); }},
      {"all outputs mute video when output 1 was not muted", 0,
       [](CSDevice& d) { d.m_aVideoMute = {0, 1, 0, 1, 0, 0, 0, 0}; }, "VMute_Button", Lines({"SPOAVME\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoMute, All(1)); }},
      {"all outputs unmute video when output 1 was muted", 0,
       [](CSDevice& d) { d.m_aVideoMute = {1, 0, 0, 0, 0, 0, 0, 0}; }, "VMute_Button", Lines({"SPOAVMD\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoMute, All(0)); }},
      {"power on for all", 0, {}, "OutputOn_Button", Lines({"SPOAON\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aOutputOn, All(1)); }},
      {"power off for one", 2, [](CSDevice& d) { d.m_aOutputOn = All(1); }, "OutputOff_Button",
       Lines({"SPO02OFF\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aOutputOn, (MatrixInts{1, 0, 1, 1, 1, 1, 1, 1})); }},
      {"all outputs take output 1's new audio mute", 0, [](CSDevice& d) { d.m_aMute = {0, 1, 1, 0, 0, 0, 0, 0}; },
       "VolumeMute_Button", Lines({"SPOAAE\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aMute, All(1)); }},
      {"audio unmute of one output", 5, [](CSDevice& d) { d.m_aMute[4] = 1; }, "VolumeMute_Button",
       Lines({"SPO05AD\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aMute[4], 0); }},
  });
}

TEST_F(ProcessingMatrix, WithoutATargetTheSettingsButtonsDoNothing) {
  // S = -1 after construction; S = 9 of twelve reported outputs lies beyond the arrays.
  for (int selected : {-1, 9}) {
    for (const char* element : {"VMute_Button", "OutputOn_Button", "OutputOff_Button", "VolumePlus_Button",
                                "TrebleMinus_Button", "VolumeMute_Button", "Presets_Button", "Unknown_Button"}) {
      SCOPED_TRACE(QStringLiteral("%1 with S = %2").arg(element).arg(selected).toStdString());
      Fresh();
      // With S = 9 the count is raised to 12, so the count alone would allow the output and only
      // the eight slots of the arrays rule it out.
      d.m_nOutputs = d.m_nInputs = selected == 9 ? 12 : 8;
      d.m_nSelectedOutput = selected;
      d.m_aVolume = All(7);
      Press(element);
      EXPECT_TRUE(stream.entries.isEmpty());
      EXPECT_TRUE(projects.writes.isEmpty());
      EXPECT_EQ(d.m_aVolume, All(7));
      EXPECT_EQ(d.m_aOutputOn, All(0));
      EXPECT_EQ(d.m_aVideoMute, All(0));
      EXPECT_EQ(d.m_aMute, All(0));
    }
  }
}

// A press on an input sends even when the route is already there. Pass-through gives output o the
// input (o - 1) modulo the input count, plus 1: with six inputs, output 7 gets 1 and output 8 gets
// 2. The shifts work on the outputs the device reports, whatever is selected: left adds one and
// turns 8 into 1, right subtracts one and turns 1 into 8, and an output on input 0 is passed over
// without a line. With no inputs, pass-through sends nothing.
TEST_F(ProcessingMatrix, RoutingPressesStoreAndSend) {
  Run({
      {"an input to one output, routed there already", 4, [](CSDevice& d) { d.m_aVideoInput[3] = 3; }, "ButtonInput_3",
       Lines({"SPO04SI03\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aVideoInput[3], 3); }},
      {"an input to all outputs", 0, {}, "ButtonInput_3", Lines({"SPOASI03\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoInput, All(3)); }},
      {"an input with no output chosen", -1, [](CSDevice& d) { d.m_nAudioInputMode = 1; }, "ButtonInput_3", {},
       [](CSDevice& d) {
         // A new device has input 1 in every slot, so All(1) means that no route was stored. The
         // press still returns the device to family 0, although it has no target.
         EXPECT_EQ(d.m_aVideoInput, All(1));
         EXPECT_EQ(d.m_nAudioInputMode, 0);
       }},
      {"input 9 of 8 only clears the audio family", 2, [](CSDevice& d) { d.m_nAudioInputMode = 1; }, "ButtonInput_9",
       {}, [](CSDevice& d) { EXPECT_EQ(d.m_nAudioInputMode, 0); }},
      {"pass-through over six inputs", -1, [](CSDevice& d) { d.m_nInputs = 6; }, "PassThru_Button",
       Lines({"SPO01SI01\r\n", "SPO02SI02\r\n", "SPO03SI03\r\n", "SPO04SI04\r\n", "SPO05SI05\r\n", "SPO06SI06\r\n",
              "SPO07SI01\r\n", "SPO08SI02\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 2, 3, 4, 5, 6, 1, 2})); }},
      {"pass-through in the audio family sends audio routes", 0,
       [](CSDevice& d) { d.m_nAudioInputMode = 1, d.m_nInputs = 2, d.m_nOutputs = 3; }, "PassThru_Button",
       Lines({"SPO01SA01\r\n", "SPO02SA02\r\n", "SPO03SA01\r\n"}), {}},
      {"pass-through without inputs", 0, [](CSDevice& d) { d.m_nInputs = 0; }, "PassThru_Button", {}, {}},
      {"left shift wraps and skips an output on no input", 1, [](CSDevice& d) { d.m_aVideoInput = {8, 0, 3, 1, 1, 1, 1, 1}; },
       "LShift_Button",
       Lines({"SPO01SI01\r\n", "SPO03SI04\r\n", "SPO04SI02\r\n", "SPO05SI02\r\n", "SPO06SI02\r\n", "SPO07SI02\r\n",
              "SPO08SI02\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 0, 4, 2, 2, 2, 2, 2})); }},
      {"right shift wraps", 1, [](CSDevice& d) { d.m_nOutputs = 2, d.m_aVideoInput = {1, 5, 1, 1, 1, 1, 1, 1}; },
       "RShift_Button", Lines({"SPO01SI08\r\n", "SPO02SI04\r\n"}), {}},
      {"output 9 of twelve is refused", -1, [](CSDevice& d) { d.m_nOutputs = 12; }, "ButtonOutput_9", {},
       [](CSDevice& d) { EXPECT_EQ(d.m_nSelectedOutput, -1); }},
  });
}

// The writes are compared whole, so a refresh of the bound panel would show as an extra entry. A
// press that opens a page sets its own tab down and the other two up before it shows the page.
TEST_F(ProcessingMatrix, PageButtonsSwitchTabsWithoutARefresh) {
  Fresh();
  d.m_nAudioInputMode = 1;
  Press("Switcher_Button");
  EXPECT_EQ(d.m_nAudioInputMode, 0);
  EXPECT_EQ(projects.writes, (QStringList{"event Main_Page/ Switcher_Button.value=down",
                                          "event Main_Page/ Settings_Button.value=up",
                                          "event Main_Page/ Presets_Button.value=up",
                                          "event show Main_Page/Switcher_Page"}));
  Clear();
  // Without an output the Settings page does not open; the check after the Presets press covers
  // this press too, as only the host's log is cleared in between.
  Press("Settings_Button");  // S = -1
  host.log.clear();
  d.m_strModel = QStringLiteral("QX-VEL8x8R");
  d.m_Edit.m_strName = QStringLiteral("Hall");
  Press("Presets_Button");
  EXPECT_TRUE(projects.writes.isEmpty());
  // Nothing to show: the press says so.
  EXPECT_EQ(host.log, QStringList{"QX-VEL8x8R \"Hall\": Presets: this panel has no presets to show.\r\n"});
  d.m_nSelectedOutput = 0;
  Press("Settings_Button");
  EXPECT_EQ(projects.writes, (QStringList{"event Main_Page/ Switcher_Button.value=up",
                                          "event Main_Page/ Settings_Button.value=down",
                                          "event Main_Page/ Presets_Button.value=up",
                                          "event show Main_Page/Settings_Page"}));
  EXPECT_TRUE(stream.entries.isEmpty());
}

// The press is recorded first, then the same state is refreshed on its own, and the press must
// equal that refresh followed by twelve marker writes. This works because RefreshPanel writes the
// full view each time, not just what changed, and nothing between the two alters the device.
TEST_F(ProcessingMatrix, TheClosingStepRefreshesTheBoundPanelThenMarksOnThePressedOne) {
  Fresh();
  Make(KIND_VEL6X6R, 6, 6);
  d.m_aVideoInput = {1, 4, 1, 1, 1, 1, 1, 1};
  Press("ButtonOutput_2");
  const QStringList all = projects.writes;
  // The refresh first: what the view alone writes for this state.
  Clear();
  d.RefreshPanel();
  const QStringList view = projects.writes;
  ASSERT_FALSE(view.isEmpty());
  QStringList want = view;
  for (int i = 1; i <= 6; ++i)
    want << QStringLiteral("event Main_Page/Switcher_Page SelectInput_%1.visible=%2").arg(i).arg(i == 4);
  for (int o = 1; o <= 6; ++o)
    want << QStringLiteral("event Main_Page/Switcher_Page SelectOutput_%1.visible=%2").arg(o).arg(o == 2);
  EXPECT_EQ(all, want);
  EXPECT_TRUE(view.contains("bound Main_Page/Settings_Page VideoWallSettings_Text.value=Output 2 Settings"));

  // All outputs: output 1's input is marked, every output marker shown.
  Clear();
  Press("AllOutputs_Button");
  QStringList tail = projects.writes.mid(projects.writes.size() - 12);
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(tail[i - 1], QStringLiteral("event Main_Page/Switcher_Page SelectInput_%1.visible=%2").arg(i).arg(i == 1));
  for (int o = 1; o <= 6; ++o)
    EXPECT_EQ(tail[5 + o], QStringLiteral("event Main_Page/Switcher_Page SelectOutput_%1.visible=1").arg(o));
}

// --- the audio matrix: view

class AudioMatrix : public AudioPanels {
protected:
  // Takes port counts, so that a test which lists every write can use two inputs and two outputs;
  // the arrays keep eight slots either way.
  void Fresh(int inputs = 8, int outputs = 8) { AudioPanels::Fresh(KIND_TAR8X8, inputs, outputs); }
  void Run(const std::vector<PressCase>& cases) {
    for (const PressCase& c : cases) {
      SCOPED_TRACE(c.what);
      Fresh();
      d.m_nSelectedOutput = c.selected;
      if (c.arrange)
        c.arrange(d);
      Press(c.element);
      EXPECT_EQ(stream.entries, c.lines);
      if (c.check)
        c.check(d);
    }
  }
};

// The whole list is compared, so a title or a settings write without a chosen output would fail
// the test. The order is input by input with nine writes each, then output by output with six, 30
// in all for two and two. The values follow from the constructed state: association 0 puts the L/R
// button down, type 0 reads Analog & PCM, and input 1 is shown as 1 on one page and as 1 A on the
// other.
TEST_F(AudioMatrix, RightAfterConstructionTheViewHidesMarkersAndWritesNoSettings) {
  Fresh(2, 2);
  d.RefreshPanel();
  QStringList want;
  for (int i = 1; i <= 2; ++i)
    want << QStringLiteral("Main_Page/Switcher8x8_Page SelectInput_%1.visible=0").arg(i)
         << QStringLiteral("Main_Page/Switcher16x8_Page SelectInput_%1.visible=0").arg(i)
         << QStringLiteral("Main_Page/Switcher16x8_Page SelectPCMInput_%1.visible=0").arg(i)
         << QStringLiteral("Main_Page/Switcher8x8_Page ButtonIT_LR_%1.value=down").arg(i)
         << QStringLiteral("Main_Page/Switcher8x8_Page ButtonIT_PCM_%1.value=up").arg(i)
         << QStringLiteral("Main_Page/Switcher8x8_Page ButtonIT_BOTH_%1.value=up").arg(i)
         << QStringLiteral("Main_Page/Switcher8x8_Page NameInput_%1.value=In%1").arg(i)
         << QStringLiteral("Main_Page/Switcher16x8_Page NameInput_%1.value=In%1 A").arg(i)
         << QStringLiteral("Main_Page/Switcher16x8_Page NamePCMInput_%1.value=In%1 P").arg(i);
  for (int o = 1; o <= 2; ++o)
    want << QStringLiteral("Main_Page/Switcher8x8_Page TypeOutput_%1.value=Analog & PCM").arg(o)
         << QStringLiteral("Main_Page/Switcher16x8_Page TypeOutput_%1.value=Analog & PCM").arg(o)
         << QStringLiteral("Main_Page/Switcher8x8_Page SwitchOutput_%1.value=1").arg(o)
         << QStringLiteral("Main_Page/Switcher16x8_Page SwitchOutput_%1.value=1 A").arg(o)
         << QStringLiteral("Main_Page/Switcher8x8_Page NameOutput_%1.value=Out%1").arg(o)
         << QStringLiteral("Main_Page/Switcher16x8_Page NameOutput_%1.value=Out%1").arg(o);
  EXPECT_EQ(WritesTo("bound"), want);
  EXPECT_TRUE(stream.entries.isEmpty());
}

// Three arrays carry an output's route here: m_aVgaFlag is the type (0 analog, 1 PCM, 2 separate),
// m_aAudioInput the analog input and m_aVideoInput the PCM input. The label of an output takes the
// PCM number and a P for type 1, otherwise the analog number and an A: with analog 6 and PCM 7,
// type 1 gives 7 P and type 2 gives 6 A. m_aMultiview is the PCM flag; with it set, an output of
// type 0 on input 5 marks that input on both the analog and the PCM side.
TEST_F(AudioMatrix, TheViewShowsTheChosenOutput) {
  struct Case {
    const char* what;
    int selected;
    std::function<void(CSDevice&)> arrange;
    QString pattern;  // the writes of the elements so named, in order
    QStringList writes;
  };
  // The three markers of input i in the order the view writes them: the 8x8 page, then on the 16x8
  // page the analog side and the PCM side.
  auto marks = [](int i, int in8, int in16, int pcm) {
    return QStringList{QStringLiteral("Main_Page/Switcher8x8_Page SelectInput_%1.visible=%2").arg(i).arg(in8),
                       QStringLiteral("Main_Page/Switcher16x8_Page SelectInput_%1.visible=%2").arg(i).arg(in16),
                       QStringLiteral("Main_Page/Switcher16x8_Page SelectPCMInput_%1.visible=%2").arg(i).arg(pcm)};
  };
  auto output = [](int o, const char* type, const char* in8, const char* in16) {
    return QStringList{QStringLiteral("Main_Page/Switcher8x8_Page TypeOutput_%1.value=%2").arg(o).arg(type),
                       QStringLiteral("Main_Page/Switcher16x8_Page TypeOutput_%1.value=%2").arg(o).arg(type),
                       QStringLiteral("Main_Page/Switcher8x8_Page SwitchOutput_%1.value=%2").arg(o).arg(in8),
                       QStringLiteral("Main_Page/Switcher16x8_Page SwitchOutput_%1.value=%2").arg(o).arg(in16)};
  };
  // The chosen output decides the markers: 0 takes output 1's route, so with output 1 on input 3
  // the marker of input 4 stays hidden; -1 marks nothing, though labels and association buttons
  // are still written. For output 2 of type PCM the marked number is the 5 from m_aAudioInput,
  // while m_aVideoInput still holds 1.
  const Case cases[] = {
      {"all outputs, output 1 on analog 3: markers of input 3", 0,
       [](CSDevice& d) { d.m_aAudioInput[0] = 3, d.m_aVolume[0] = 20, d.m_aVolume[1] = 60; }, ".*_3",
       marks(3, 1, 1, 0) +
           QStringList{"Main_Page/Switcher8x8_Page ButtonIT_LR_3.value=down", "Main_Page/Switcher8x8_Page ButtonIT_PCM_3.value=up",
                       "Main_Page/Switcher8x8_Page ButtonIT_BOTH_3.value=up", "Main_Page/Switcher8x8_Page NameInput_3.value=In3",
                       "Main_Page/Switcher16x8_Page NameInput_3.value=In3 A",
                       "Main_Page/Switcher16x8_Page NamePCMInput_3.value=In3 P"} +
           output(3, "Analog & PCM", "1", "1 A") +
           QStringList{"Main_Page/Switcher8x8_Page NameOutput_3.value=Out3", "Main_Page/Switcher16x8_Page NameOutput_3.value=Out3"}},
      {"all outputs: another input hidden", 0, [](CSDevice& d) { d.m_aAudioInput[0] = 3; }, "Select.*Input_4", marks(4, 0, 0, 0)},
      {"all outputs: the settings title", 0,
       [](CSDevice& d) { d.m_aVolume[0] = 20, d.m_aVolume[1] = 60; }, ".*Text",
       {"Main_Page/Settings_Page VideoWallSettings_Text.value=All Outputs Settings"}},
      {"output 2 of type PCM on analog 5", 2, [](CSDevice& d) { d.m_aVgaFlag[1] = 1, d.m_aAudioInput[1] = 5; },
       "Select.*Input_5", marks(5, 1, 0, 1)},
      {"output 2 of type analog with the PCM flag", 2,
       [](CSDevice& d) { d.m_aMultiview[1] = 1, d.m_aAudioInput[1] = 5; }, "Select.*Input_5", marks(5, 1, 1, 1)},
      {"output 4 separate, analog 6 and PCM 7", -1,
       [](CSDevice& d) { d.m_aVgaFlag[3] = 2, d.m_aAudioInput[3] = 6, d.m_aVideoInput[3] = 7; }, "(Type|Switch)Output_4",
       output(4, "Separate Analog and PCM", "6", "6 A")},
      {"output 4 of type PCM on PCM 7", -1,
       [](CSDevice& d) { d.m_aVgaFlag[3] = 1, d.m_aAudioInput[3] = 6, d.m_aVideoInput[3] = 7; }, "(Type|Switch)Output_4",
       output(4, "Analog & PCM", "7", "7 P")},
      {"input 2 associated with PCM", -1, [](CSDevice& d) { d.m_aAnalogAssoc[1] = 1; }, "ButtonIT_PCM_2",
       {"Main_Page/Switcher8x8_Page ButtonIT_PCM_2.value=down"}},
      {"input 2 associated with both", -1, [](CSDevice& d) { d.m_aAnalogAssoc[1] = 2; }, "(Select|ButtonIT_).*_2",
       QStringList{"Main_Page/Switcher8x8_Page SelectInput_2.visible=0", "Main_Page/Switcher16x8_Page SelectInput_2.visible=0",
                   "Main_Page/Switcher16x8_Page SelectPCMInput_2.visible=0",
                   "Main_Page/Switcher8x8_Page ButtonIT_LR_2.value=up", "Main_Page/Switcher8x8_Page ButtonIT_PCM_2.value=up",
                   "Main_Page/Switcher8x8_Page ButtonIT_BOTH_2.value=down"}},
      {"an empty host text empties only the analog side's name", -1, [](CSDevice& d) { d.m_Inputs[1]->m_strHost.clear(); },
       ".*Input_2", marks(2, 0, 0, 0) + QStringList{"Main_Page/Switcher8x8_Page NameInput_2.value=In2",
                                                  "Main_Page/Switcher16x8_Page NameInput_2.value=",
                                                  "Main_Page/Switcher16x8_Page NamePCMInput_2.value=In2 P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    d.m_nSelectedOutput = c.selected;
    // Called without a test for empty, so each case has to give an arrange; an empty std::function
    // would throw.
    c.arrange(d);
    d.RefreshPanel();
    EXPECT_EQ(ViewWritesOf(c.pattern).join('\n').toStdString(), c.writes.join('\n').toStdString());
  }
}

TEST_F(AudioMatrix, TheSettingsFollowTheShownOutput) {
  Fresh();
  d.m_nSelectedOutput = 0;
  d.m_aVolume = {20, 60, 0, 0, 0, 0, 0, 0};
  d.m_aBalance[0] = 21, d.m_aBass[0] = 3, d.m_aMid[0] = 4, d.m_aTreble[0] = 5, d.m_aLipSync[0] = 6;
  d.m_aMono[0] = 1, d.m_aMute[0] = 0, d.m_aOutputOn[0] = 1;
  d.RefreshPanel();
  const QStringList writes = WritesTo("bound");
  const QStringList want{"Main_Page/Settings_Page Volume_Slider.value=20",
                         "Main_Page/Switcher8x8_Page Volume_Slider.value=20",
                         "Main_Page/Switcher16x8_Page Volume_Slider.value=20",
                         "Main_Page/Settings_Page Balance_Slider.value=21",
                         "Main_Page/Settings_Page Bass_Slider.value=3",
                         "Main_Page/Settings_Page Middle_Slider.value=4",
                         "Main_Page/Settings_Page Treble_Slider.value=5",
                         "Main_Page/Settings_Page LipSync_Slider.value=6",
                         "Main_Page/Settings_Page Mono_Button.value=down",
                         "Main_Page/Settings_Page VolumeMute_Button.value=up",
                         "Main_Page/Switcher8x8_Page VolumeMute_Button.value=up",
                         "Main_Page/Switcher16x8_Page VolumeMute_Button.value=up",
                         "Main_Page/Settings_Page OutputOn_Button.value=down",
                         "Main_Page/Settings_Page OutputOff_Button.value=up",
                         "Main_Page/Settings_Page Power_Title.value=Output Enable"};
  // The settings are expected as the last 15 writes, after those of the ports. The size has to be
  // certain first, as a shorter list would make the start position negative.
  ASSERT_GE(writes.size(), want.size());
  EXPECT_EQ(writes.mid(writes.size() - want.size()), want);
  EXPECT_EQ(writes.first(), "Main_Page/Settings_Page VideoWallSettings_Text.value=All Outputs Settings");

  // Output 2 chosen, off and muted; output 9 of twelve shows nothing (no title, no settings).
  d.m_nSelectedOutput = 2;
  d.m_aMute[1] = 1;
  Clear();
  d.RefreshPanel();
  EXPECT_EQ(WritesTo("bound").first(), "Main_Page/Settings_Page VideoWallSettings_Text.value=Output 2 Settings");
  EXPECT_TRUE(WritesTo("bound").contains("Main_Page/Settings_Page Power_Title.value=Output Disable"));
  EXPECT_TRUE(WritesTo("bound").contains("Main_Page/Switcher16x8_Page VolumeMute_Button.value=down"));
  EXPECT_TRUE(WritesTo("bound").contains("Main_Page/Settings_Page Volume_Slider.value=60"));
  // Twelve ports are reported, but the arrays hold eight values and Fresh made eight records, so
  // the view has to stop at 8 for the ports as well as for the chosen output.
  d.m_nOutputs = d.m_nInputs = 12;
  d.m_nSelectedOutput = 9;
  Clear();
  d.RefreshPanel();
  const QString text = WritesTo("bound").join('\n');
  EXPECT_FALSE(text.contains("Settings_Page")) << text.toStdString();
  EXPECT_FALSE(text.contains("_9")) << "entries above 8 are never addressed";
  EXPECT_FALSE(text.contains("visible=1"));
}

// --- the audio matrix: presses

TEST_F(AudioMatrix, RoutingPressesInBothFamilies) {
  // A routing press with a target stores the type and both input numbers. ButtonInput sends SI,
  // sets family 0 and takes the type from the input's association; ButtonPCMInput sends SP and
  // sets type 1 and the PCM flag; ButtonAnalogInput sends SA and clears both. An association is
  // sent one higher than it is stored: L/R is stored as 0 and sent as AA1, both is stored as 2 and
  // sent as AA3.
  Run({
      {"an input to output 2 takes the input's association", 2, [](CSDevice& d) { d.m_aAnalogAssoc[2] = 2; },
       "ButtonInput_3", Lines({"SPO02SI03\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_aVgaFlag[1], 2);
         EXPECT_EQ(d.m_aAudioInput[1], 3);
         EXPECT_EQ(d.m_aVideoInput[1], 3);
       }},
      {"an input to all outputs: one line", 0, [](CSDevice& d) { d.m_aAnalogAssoc[2] = 1; }, "ButtonInput_3",
       Lines({"SPOASI03\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_aVgaFlag, All(1));
         EXPECT_EQ(d.m_aAudioInput, All(3));
         EXPECT_EQ(d.m_aVideoInput, All(3));
       }},
      {"input 9 of 8 only sets family 0", 2, [](CSDevice& d) { d.m_nAudioInputMode = 1; }, "ButtonInput_9", {},
       [](CSDevice& d) { EXPECT_EQ(d.m_nAudioInputMode, 0); }},
      {"a PCM input to all outputs", 0, {}, "ButtonPCMInput_2", Lines({"SPOASP02\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_nAudioInputMode, 1);
         EXPECT_EQ(d.m_aVgaFlag, All(1));
         EXPECT_EQ(d.m_aMultiview, All(1));
         EXPECT_EQ(d.m_aAudioInput, All(2));
         EXPECT_EQ(d.m_aVideoInput, All(2));
       }},
      {"an analog input to output 3", 3, [](CSDevice& d) { d.m_aVgaFlag[2] = 1, d.m_aMultiview[2] = 1; },
       "ButtonAnalogInput_5", Lines({"SPO03SA05\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_aVgaFlag[2], 0);
         EXPECT_EQ(d.m_aMultiview[2], 0);
         EXPECT_EQ(d.m_aAudioInput[2], 5);
         EXPECT_EQ(d.m_aVideoInput[2], 5);
       }},
      {"a PCM input with no output chosen still sets the family", -1, {}, "ButtonPCMInput_2", {},
       [](CSDevice& d) {
         EXPECT_EQ(d.m_nAudioInputMode, 1);
         EXPECT_EQ(d.m_aVgaFlag, All(0));
       }},
      {"output 0", -1, {}, "ButtonOutput_0", {}, [](CSDevice& d) { EXPECT_EQ(d.m_nSelectedOutput, -1); }},
      {"an output without number", -1, {}, "ButtonOutput_", {}, [](CSDevice& d) { EXPECT_EQ(d.m_nSelectedOutput, -1); }},
      {"association both of input 4", -1, {}, "ButtonIT_BOTH_4", Lines({"SPI04AA3\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aAnalogAssoc, (MatrixInts{0, 0, 0, 2, 0, 0, 0, 0})); }},
      {"association L/R of input 1", -1, [](CSDevice& d) { d.m_aAnalogAssoc[0] = 1; }, "ButtonIT_LR_1",
       Lines({"SPI01AA1\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aAnalogAssoc[0], 0); }},
      {"association PCM of input 9 of 8", -1, {}, "ButtonIT_PCM_9", {}, {}},
      {"pass-through in family 0 over four inputs", -1,
       [](CSDevice& d) { d.m_nInputs = 4, d.m_aAnalogAssoc = {1, 2, 0, 0, 0, 0, 0, 0}; }, "PassThru_Button",
       Lines({"SPO01SI01\r\n", "SPO02SI02\r\n", "SPO03SI03\r\n", "SPO04SI04\r\n", "SPO05SI01\r\n", "SPO06SI02\r\n",
              "SPO07SI03\r\n", "SPO08SI04\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_aAudioInput, (MatrixInts{1, 2, 3, 4, 1, 2, 3, 4}));
         EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 2, 3, 4, 1, 2, 3, 4}));
         // Outputs 5 and 6 start over at inputs 1 and 2 and so take their associations, 1 and 2,
         // as type.
         EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{1, 2, 0, 0, 1, 2, 0, 0}));
       }},
      {"pass-through in family 1 sends analog routes", -1,
       [](CSDevice& d) { d.m_nAudioInputMode = 1, d.m_nOutputs = 3, d.m_aVgaFlag = All(1); }, "PassThru_Button",
       Lines({"SPO01SA01\r\n", "SPO02SA02\r\n", "SPO03SA03\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{0, 0, 0, 1, 1, 1, 1, 1})); }},
      {"left shift in family 0 wraps 8 to 1 and skips 0", -1,
       [](CSDevice& d) { d.m_nOutputs = 3, d.m_aAudioInput = {8, 0, 2, 1, 1, 1, 1, 1}, d.m_aAnalogAssoc[0] = 1; },
       "LShift_Button", Lines({"SPO01SI01\r\n", "SPO03SI03\r\n"}),
       [](CSDevice& d) {
         EXPECT_EQ(d.m_aVgaFlag[0], 1) << "input 1's association";
         EXPECT_EQ(d.m_aVideoInput[0], 1);
         EXPECT_EQ(d.m_aAudioInput[1], 0);
       }},
      {"right shift in family 0 wraps 1 to 8", -1, [](CSDevice& d) { d.m_nOutputs = 1; }, "RShift_Button",
       Lines({"SPO01SI08\r\n"}), {}},
  });
}

// The inputs form a ring of sixteen places: analog 1 to 8, then PCM 1 to 8, then analog 1 again.
// An output of type 1 stands on its PCM number, the others on their analog number. Left shift
// takes output 1 from analog 8 to PCM 1, so its type becomes 1 and m_aVideoInput goes from 6 to 1;
// output 2 goes from PCM 8 to analog 1; output 3 stands on analog 0 and is skipped. Output 4,
// separate on analog 3, goes to analog 4 and its type becomes 0.
TEST_F(AudioMatrix, ShiftsInFamilyOneRunAroundTheAnalogAndPcmRing) {
  Fresh();
  d.m_nAudioInputMode = 1;
  d.m_nOutputs = 4;
  // Output 1 on analog 8, output 2 on PCM 8, output 3 on nothing, output 4 separate on analog 3.
  d.m_aVgaFlag = {0, 1, 0, 2, 0, 0, 0, 0};
  d.m_aAudioInput = {8, 5, 0, 3, 1, 1, 1, 1};
  d.m_aVideoInput = {6, 8, 4, 7, 1, 1, 1, 1};
  d.m_aMultiview = {0, 1, 0, 1, 0, 0, 0, 0};
  Press("LShift_Button");
  EXPECT_EQ(stream.entries, Lines({"SPO01SP01\r\n", "SPO02SA01\r\n", "SPO04SA04\r\n"}));
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.m_aAudioInput, (MatrixInts{8, 1, 0, 4, 1, 1, 1, 1})) << "the other member keeps its value";
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 8, 4, 7, 1, 1, 1, 1}));
  EXPECT_EQ(d.m_aMultiview, (MatrixInts{0, 1, 0, 1, 0, 0, 0, 0})) << "the shifts leave the PCM flag";

  // And back: PCM 1 to analog 8, analog 1 to PCM 8.
  stream.entries.clear();
  Press("RShift_Button");
  EXPECT_EQ(stream.entries, Lines({"SPO01SA08\r\n", "SPO02SP08\r\n", "SPO04SA03\r\n"}));
  // Output 4 is back on analog 3 but stays type 0: the first shift gave up type 2, and the way
  // back does not restore it.
  EXPECT_EQ(d.m_aVgaFlag, (MatrixInts{0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.m_aAudioInput, (MatrixInts{8, 1, 0, 3, 1, 1, 1, 1}));
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 8, 4, 7, 1, 1, 1, 1}));

  // Inside the ring: PCM 3 one step each way, without wrapping.
  d.m_nOutputs = 1;
  d.m_aVgaFlag[0] = 1;
  d.m_aVideoInput[0] = 3;
  stream.entries.clear();
  Press("LShift_Button");
  Press("RShift_Button");
  Press("RShift_Button");
  EXPECT_EQ(stream.entries, Lines({"SPO01SP04\r\n", "SPO01SP03\r\n", "SPO01SP02\r\n"}));
  EXPECT_EQ(d.m_aVgaFlag[0], 1);
}

// Unlike the Vel8x8R, this panel switches power with DD and DE and not with ON and OFF. The
// letters AD serve two settings, told apart by the digits after them: SPO03AD04 sets lip sync to
// 4, SPO03AD alone ends the mute. For all outputs, output 1 gives the starting value: 10 there and
// 50 elsewhere becomes 11 everywhere, and mono off on output 1 turns mono on for all, also where
// it was on already.
TEST_F(AudioMatrix, SettingsButtons) {
  Run({
      {"power on with DD", 3, {}, "OutputOn_Button", Lines({"SPO03DD\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aOutputOn[2], 1); }},
      {"power off for all with DE", 0, [](CSDevice& d) { d.m_aOutputOn = All(1); }, "OutputOff_Button",
       Lines({"SPOADE\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aOutputOn, All(0)); }},
      {"power on for all", 0, {}, "OutputOn_Button", Lines({"SPOADD\r\n"}), {}},
      {"volume at 99 stays", 3, [](CSDevice& d) { d.m_aVolume[2] = 99; }, "VolumePlus_Button", Lines({"SPO03AV99\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aVolume[2], 99); }},
      {"volume at 0 stays", 3, {}, "VolumeMinus_Button", Lines({"SPO03AV00\r\n"}), {}},
      {"all outputs at 10 and 50 step to 11", 0, [](CSDevice& d) { d.m_aVolume = {10, 50, 50, 50, 50, 50, 50, 50}; },
       "VolumePlus_Button", Lines({"SPOAAV11\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aVolume, All(11)); }},
      {"balance stops at 40", 1, [](CSDevice& d) { d.m_aBalance[0] = 40; }, "BalancePlus_Button",
       Lines({"SPO01AB40\r\n"}), {}},
      {"middle stops at 24", 1, [](CSDevice& d) { d.m_aMid[0] = 24; }, "MiddlePlus_Button", Lines({"SPO01AM24\r\n"}), {}},
      {"lip sync down: two numbers", 3, [](CSDevice& d) { d.m_aLipSync[2] = 5; }, "LipSyncMinus_Button",
       Lines({"SPO03AD04\r\n"}), {}},
      {"unmute: one number", 3, [](CSDevice& d) { d.m_aMute[2] = 1; }, "VolumeMute_Button", Lines({"SPO03AD\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aMute[2], 0); }},
      {"all outputs unmute when output 1 was muted", 0, [](CSDevice& d) { d.m_aMute = {1, 0, 1, 0, 0, 0, 0, 0}; },
       "VolumeMute_Button", Lines({"SPOAAD\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aMute, All(0)); }},
      {"all outputs mute when output 1 was not", 0, [](CSDevice& d) { d.m_aMute = {0, 1, 1, 0, 0, 0, 0, 0}; },
       "VolumeMute_Button", Lines({"SPOAAE\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aMute, All(1)); }},
      {"mono for all follows output 1", 0, [](CSDevice& d) { d.m_aMono = {0, 1, 0, 1, 1, 0, 1, 0}; }, "Mono_Button",
       Lines({"SPOAMNE\r\n"}), [](CSDevice& d) { EXPECT_EQ(d.m_aMono, All(1)); }},
      {"mono off for one", 2, [](CSDevice& d) { d.m_aMono[1] = 1; }, "Mono_Button", Lines({"SPO02MND\r\n"}),
       [](CSDevice& d) { EXPECT_EQ(d.m_aMono[1], 0); }},
  });
}

TEST_F(AudioMatrix, WithoutATargetNoButtonActs) {
  for (const char* element : {"Mono_Button", "OutputOn_Button", "OutputOff_Button", "LipSyncPlus_Button",
                              "VolumeMinus_Button", "VolumeMute_Button", "Settings_Button", "Presets_Button",
                              "ButtonInput_2", "ButtonAnalogInput_2"}) {
    SCOPED_TRACE(element);
    Fresh();
    d.m_aVolume = All(5);
    d.m_nSelectedOutput = -1;
    Press(element);
    EXPECT_TRUE(stream.entries.isEmpty());
    EXPECT_EQ(d.m_aVolume, All(5));
    EXPECT_EQ(d.m_aMono, All(0));
    EXPECT_EQ(d.m_aOutputOn, All(0));
    // A routing press with no output still runs the closing step; the others write nothing.
    const bool routing = QString(element).startsWith("Button");
    // The closing step refreshes the view on the bound panel, so some write has to appear although
    // nothing is sent.
    EXPECT_EQ(projects.writes.isEmpty(), !routing);
  }
}

// The two switcher pages also choose the routing family: 16x8 sets 1 and 8x8 sets 0, which later
// decides what pass-through and the shifts send.
TEST_F(AudioMatrix, PagesAssociationsAndTheClosingStep) {
  Fresh();
  Press("Switcher16x8_Button");
  EXPECT_EQ(d.m_nAudioInputMode, 1);
  EXPECT_EQ(projects.writes, (QStringList{"event Main_Page/ Switcher8x8_Button.value=up",
                                          "event Main_Page/ Switcher16x8_Button.value=down",
                                          "event Main_Page/ Settings_Button.value=up",
                                          "event Main_Page/ Presets_Button.value=up",
                                          "event show Main_Page/Switcher16x8_Page"}));
  Clear();
  Press("Settings_Button");  // no output chosen
  Press("Presets_Button");
  EXPECT_TRUE(projects.writes.isEmpty());
  Press("Switcher8x8_Button");
  EXPECT_EQ(d.m_nAudioInputMode, 0);
  EXPECT_EQ(projects.writes.last(), "event show Main_Page/Switcher8x8_Page");

  // An association press writes its three buttons and nothing else.
  Clear();
  // Input 4's new association, both, puts its third button down. The three writes go to the
  // pressed panel, and no refresh follows.
  Press("ButtonIT_BOTH_4");
  EXPECT_EQ(projects.writes, (QStringList{"event Main_Page/Switcher8x8_Page ButtonIT_LR_4.value=up",
                                          "event Main_Page/Switcher8x8_Page ButtonIT_PCM_4.value=up",
                                          "event Main_Page/Switcher8x8_Page ButtonIT_BOTH_4.value=down"}));

  // Choosing output 2: the view on the bound panel, then the output markers on both pages.
  Clear();
  // The press is compared with a refresh of the same state, as nothing in between changes the
  // device. After the view come output markers alone, the two pages in turn for each output; the
  // Vel6x6R's closing step writes input markers as well.
  Press("ButtonOutput_2");
  const QStringList all = projects.writes;
  Clear();
  d.RefreshPanel();
  QStringList want = projects.writes;
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("event Main_Page/Switcher8x8_Page SelectOutput_%1.visible=%2").arg(o).arg(o == 2)
         << QStringLiteral("event Main_Page/Switcher16x8_Page SelectOutput_%1.visible=%2").arg(o).arg(o == 2);
  EXPECT_EQ(all, want);

  // All outputs: first every output shown and every input hidden on both pages.
  Clear();
  Press("AllOutputs_Button");
  // This list holds 32 writes, 16 output markers and then 16 input markers. The press must start
  // with all of them and end with the 16 output markers again; what lies between is not compared.
  QStringList first;
  for (int o = 1; o <= 8; ++o)
    first << QStringLiteral("event Main_Page/Switcher8x8_Page SelectOutput_%1.visible=1").arg(o)
          << QStringLiteral("event Main_Page/Switcher16x8_Page SelectOutput_%1.visible=1").arg(o);
  for (int i = 1; i <= 8; ++i)
    first << QStringLiteral("event Main_Page/Switcher8x8_Page SelectInput_%1.visible=0").arg(i)
          << QStringLiteral("event Main_Page/Switcher16x8_Page SelectInput_%1.visible=0").arg(i);
  EXPECT_EQ(projects.writes.mid(0, first.size()), first);
  EXPECT_EQ(projects.writes.mid(projects.writes.size() - 16), first.mid(0, 16));
  Clear();
  // The chosen output is now 0, all outputs, so the press that wrote nothing earlier in the test
  // opens its page.
  Press("Settings_Button");
  EXPECT_EQ(projects.writes.last(), "event show Main_Page/Settings_Page");
}

}  // namespace
