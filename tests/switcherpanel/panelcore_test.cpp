// The switcher panel core on doubles: binding and titles, the matrix refresh views, the
// routing step, the sliders and the six routing controls. Whole write and send streams are
// compared.
#include "common/switcherpaneldoubles.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "project/deviceproject.h"
#include "switcherpanel/panellogic.h"

#include <gtest/gtest.h>

namespace {

// Puts protocol lines into the form in which the send stream records them, escaped and marked
// "line", so that expected and recorded lists compare entry by entry, order included.
QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines)
    out << "line " + Escaped(QString::fromLatin1(l));
  return out;
}

// Runs a device against recording doubles: panel writes end up in projects, sends in stream,
// window calls in host. Declaration order matters, because stream is built before the hosts that
// refer to it, and d comes last, so it is destroyed before the logic and host it uses.
class PanelCore : public ::testing::Test {
protected:
  PanelCore() {
    // The device reaches the panel logic through its host. The pointer is set here because logic
    // is declared after deviceHost.
    deviceHost.panelLogic = &logic;
    // The two names become the tags on recorded writes, which lets a test tell whether a write
    // went to the device's own project or to the one that raised the event.
    projects.Name(&bound, "bound");
    projects.Name(&other, "event");
  }
  // A switcher of the kind with n inputs and outputs, named records and the bound project.
  void Make(int kind, int inputs, int outputs, bool records = true) {
    // Replaces the kind, counts, records and project but leaves the matrix arrays, selected
    // output, walls and link flag alone. Tests that call it again must set those themselves.
    d.m_nKind = kind;
    d.m_nInputs = inputs;
    d.m_nOutputs = outputs;
    d.m_Inputs.clear();
    d.m_Outputs.clear();
    // Without records the lists stay empty while the counts still hold, which is how a test gets a
    // device with ports but no names.
    for (int i = 1; records && i <= inputs; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Inputs.back()->m_strName = QStringLiteral("In%1").arg(i);
      // Input i has system id 100 + i. An output's m_nId holds the id of the input it shows, so
      // 101 means input 1.
      d.m_Inputs.back()->m_nId = 100 + i;
    }
    for (int o = 1; records && o <= outputs; ++o) {
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QStringLiteral("Out%1").arg(o);
      d.m_Outputs.back()->m_nId = 101;  // every output shows input 1
    }
    d.m_pProject = &bound;
  }
  void Press(const QString& element, CDeviceProject* project = nullptr) {
    d.OnPanelEvent(element, project ? project : &bound);
  }
  void Clear() {
    // Empties the write and send records, but not host.calls or host.log; tests that check those
    // clear them separately.
    projects.writes.clear();
    stream.entries.clear();
  }
  // Drops the project tags; a test that cares which project was written reads projects.writes
  // instead.
  QStringList Writes() const { return projects.Untagged(); }

  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  RecordingPanelProject projects;
  CSwitcherPanelLogic logic{&host, &projects};
  CDeviceProject bound{nullptr, nullptr};
  CDeviceProject other{nullptr, nullptr};
  CSDevice d{&deviceHost};
};

// --- binding and title

TEST_F(PanelCore, TitlesOfEveryKind) {
  CSDevice unit(nullptr);
  unit.m_Dev.m_strIP = QStringLiteral("10.0.0.77");
  struct Case {
    int kind;
    const char* model;
    const char* name;
    int inputs, outputs;
    bool linked;
    const char* title;
  } cases[] = {
      {KIND_HC4100, "QX-HC4100", "Lobby", 8, 8, false, "QX-HC4100 Altavex AV 8x8 \"Lobby\" (010.000.000.005)"},
      {KIND_RL300, "QX-RL300", "Lobby", 8, 8, false, "QX-RL300 Altavex AV 8x8 \"Lobby\" (010.000.000.005)"},
      {KIND_IP_SWITCHER, "IPS", "Hall", 16, 12, false, "IPS IP System AV 16x12 Matrix Switcher \"Hall\""},
      {KIND_NV540_SWITCHER, "NV", "Wall", 4, 9, false, "NV Altavex 4K AV 4x9 \"Wall\" (010.000.000.005)"},
      {KIND_NV540_SWITCHER, "NV", "Wall", 4, 9, true, "NV Altavex 4K AV 4x9 \"Wall\" (010.000.000.077)"},
      {KIND_VEL8X8R, "Vel8x8R", "A", 8, 8, false, "Vel8x8R Video Matrix 8x8 DSP \"A\" (010.000.000.005)"},
      {KIND_VEL8X8NT, "Vel8x8NT", "A", 8, 8, false, "Vel8x8NT Video Matrix 8x8 \"A\" (010.000.000.005)"},
      {KIND_8X8SLIM, "S", "", 8, 8, false, "S Video Matrix 8x8 \"\" (010.000.000.005)"},
      {KIND_8X8PAQ, "P", "A", 8, 8, false, "P Video Matrix 8x8 \"A\" (010.000.000.005)"},
      {KIND_LU8X8E, "L", "A", 8, 8, false, "L Video Matrix 8x8 \"A\" (010.000.000.005)"},
      {KIND_VEL6X6NT, "V6", "A", 6, 6, false, "V6 Video Matrix 6x6 \"A\" (010.000.000.005)"},
      {KIND_4X4PAQ, "P4", "A", 4, 4, false, "P4 Video Matrix 4x4 \"A\" (010.000.000.005)"},
      {KIND_LU4X4E, "L4", "A", 4, 4, false, "L4 Video Matrix 4x4 \"A\" (010.000.000.005)"},
      {KIND_ZQ4X4VEL, "ZQ", "A", 4, 4, false, "ZQ Video Wall 4x4 \"A\" (010.000.000.005)"},
      {KIND_QRN4X2, "QRN", "A", 4, 2, false, "QRN Multi View 4x2 \"A\" (010.000.000.005)"},
      {KIND_TAR8X8, "Tar", "A", 8, 8, false, "Tar Audio Matrix 8x8 \"A\" (010.000.000.005)"},
      {KIND_HC4100, "QX-HC4100", "", 0, 0, false, "QX-HC4100 Altavex AV 0x0 \"\" (010.000.000.005)"},
      {KIND_VEL2X1, "V2", "A", 2, 1, false, ""},
      {KIND_VEL4X1, "V4", "A", 4, 1, false, ""},
      {KIND_VEL6X6R, "V6R", "A", 6, 6, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Make(c.kind, c.inputs, c.outputs);
    // Make has bound a project already; it is taken away so that the fit itself must bind it.
    d.m_pProject = nullptr;
    d.m_strModel = c.model;
    d.m_Edit.m_strName = c.name;
    d.m_Edit.m_strIP = "10.0.0.5";
    d.m_pLinkedUnit = c.linked ? &unit : nullptr;
    Clear();
    d.FitPanelToDevice(&bound);
    EXPECT_EQ(d.m_pProject, &bound);
    ASSERT_FALSE(projects.writes.isEmpty());
    // The title is checked as the last write, because kinds with a matrix view are refreshed
    // before it.
    EXPECT_EQ(projects.writes.last(), QStringLiteral("bound Main_Page/ Title_Text.value=") + c.title);
    if (!*c.title) {  // kinds 5, 6 and 9: the empty title is all
      EXPECT_EQ(projects.writes.size(), 1);
    }
    EXPECT_TRUE(stream.entries.isEmpty());
  }
  // The device outlives the local unit, so the pointer must be dropped before the unit is
  // destroyed.
  d.m_pLinkedUnit = nullptr;
}

// A matrix found over USB is fitted before its name and address replies arrive: each reply
// writes the title again.
TEST_F(PanelCore, TheTitleFollowsTheNameAndAddressReplies) {
  const QString title = QStringLiteral("bound Main_Page/ Title_Text.value=");
  Make(KIND_LU8X8E, 8, 8);
  d.m_strModel = "QX-LU8x8E";
  d.FitPanelToDevice(&bound);
  Clear();
  // The trailing blanks of the reply are trimmed before the name is stored and shown.
  d.SetNameFromReply("Hall  ");
  // No address has arrived yet, so the title shows four zero groups. The filter leaves out other
  // writes a reply may cause.
  EXPECT_EQ(projects.writes.filter("Title_Text"), QStringList{title + "QX-LU8x8E Video Matrix 8x8 \"Hall\" (000.000.000.000)"});
  Clear();
  // Each pair of hex digits is one address part: C0, A8, 01, 0A are 192, 168, 1, 10.
  d.SetIPFromHex("C0A8010A");
  EXPECT_EQ(projects.writes.filter("Title_Text"),
            QStringList{title + "QX-LU8x8E Video Matrix 8x8 \"Hall\" (192.168.001.010)"});
  // The same name again, no project, or a kind without a title: nothing is written.
  Clear();
  // Equal to the stored name after trimming, so there is no change to show.
  d.SetNameFromReply("Hall");
  d.m_pProject = nullptr;
  d.SetNameFromReply("Lobby");
  // Make binds the project again, which leaves the kind as the one reason for the missing title.
  Make(KIND_VEL2X1, 2, 1);
  d.SetNameFromReply("Side");
  EXPECT_TRUE(projects.writes.filter("Title_Text").isEmpty()) << projects.writes.join("; ").toStdString();
}

TEST_F(PanelCore, RepaintAndPropertiesGoToTheMainWindowOnlyWithOne) {
  d.InvalidateCanvas();
  d.ShowInProperties();
  EXPECT_EQ(host.calls, (QStringList{"invalidate", "properties"}));
  // A device without a host has no main window to reach, so both calls must return without adding
  // to the two recorded above.
  CSDevice orphan(nullptr);
  logic.InvalidateCanvas(orphan);
  logic.ShowInProperties(orphan);
  EXPECT_EQ(host.calls.size(), 2);
}

// --- refresh

TEST_F(PanelCore, NothingIsWrittenWithoutAProjectOrForKindsWithoutAView) {
  Make(KIND_VEL8X8NT, 8, 8);
  // The project is removed after Make, which binds one. In the loop below it stays bound, so there
  // the kind alone stops the writes.
  d.m_pProject = nullptr;
  d.RefreshPanel();
  for (int kind : {KIND_VEL2X1, KIND_VEL4X1, KIND_Y515, KIND_RL300, KIND_HC4100, KIND_NV540_SWITCHER,
                   KIND_IP_SWITCHER}) {
    Make(kind, 8, 8);
    d.m_nSelectedOutput = 1;
    d.RefreshPanel();
  }
  EXPECT_TRUE(projects.writes.isEmpty());
}

TEST_F(PanelCore, RoutingMatrixViews) {
  struct Case {
    const char* what;
    int kind, inputs, outputs, selected, outputRecords;
    QStringList writes;
  };
  auto sw = [](int o, int i) { return QStringLiteral("Main_Page/ SwitchOutput_%1.value=%2").arg(o).arg(i); };
  auto on = [](int o) { return QStringLiteral("Main_Page/ NameOutput_%1.value=Out%1").arg(o); };
  auto in = [](int i) { return QStringLiteral("Main_Page/ NameInput_%1.value=In%1").arg(i); };
  auto mark = [](int i, bool v) { return QStringLiteral("Main_Page/ SelectInput_%1.visible=%2").arg(i).arg(v); };
  // The expected lists follow the refresh order: value and name per output, then the input
  // markers, then the input names.
  QStringList oneChosen, allChosen, lu, six;
  for (int o = 1; o <= 8; ++o)
    oneChosen << sw(o, o == 3 ? 5 : 1) << on(o);
  // Copied before the markers are added: with all outputs chosen this kind writes no marker at
  // all, as no single input is shown.
  allChosen = oneChosen;
  for (int i = 1; i <= 8; ++i)
    oneChosen << mark(i, i == 5);
  for (int i = 1; i <= 8; ++i)
    oneChosen << in(i), allChosen << in(i);
  for (int o = 1; o <= 8; ++o)
    lu << sw(o, o == 3 ? 5 : 1);
  // Six outputs with four records: the values run to 6, the names stop at 4. Chosen output 9 does
  // not exist, so there are no markers either.
  for (int o = 1; o <= 6; ++o) {
    six << sw(o, o == 3 ? 5 : 1);
    if (o <= 4)
      six << on(o);
  }
  for (int i = 1; i <= 6; ++i)
    six << in(i);
  const Case cases[] = {
      {"Vel8x8NT, output 3 chosen", KIND_VEL8X8NT, 8, 8, 3, 8, oneChosen},
      {"Vel8x8NT, all outputs", KIND_VEL8X8NT, 8, 8, 0, 8, allChosen},
      {"LU8x8E: no names, no markers", KIND_LU8X8E, 8, 8, -1, 8, lu},
      {"Vel6x6NT with four output records", KIND_VEL6X6NT, 6, 6, 9, 4, six},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.kind, c.inputs, c.outputs);
    // Shortens the record list below the output count for the last case, so that the refresh meets
    // outputs without a name.
    d.m_Outputs.resize(static_cast<size_t>(c.outputRecords));
    // Output 3 is at index 2 and shows input 5, hence the single value of 5 and the marker on
    // input 5.
    d.m_aVideoInput = {1, 1, 5, 1, 1, 1, 1, 1};
    d.m_nSelectedOutput = c.selected;
    Clear();
    d.RefreshPanel();
    EXPECT_EQ(Writes(), c.writes);
  }
}

TEST_F(PanelCore, Vel8x8ROutputTwoTakesFortySixWritesInOrder) {
  Make(KIND_VEL8X8R, 8, 8);
  d.m_strModel = "Vel8x8R";
  d.m_Edit.m_strName = "Stage";
  d.m_Edit.m_strIP = "10.0.0.5";
  d.m_nSelectedOutput = 2;
  d.m_aVideoInput = {1, 4, 1, 1, 1, 1, 1, 1};
  // The audio arrays count from 0, so output 2's values are at index 1. Each value differs from
  // the others, which would expose a slider fed from the wrong array.
  d.m_aVolume[1] = 37;
  d.m_aBalance[1] = 20;
  d.m_aBass[1] = 3;
  d.m_aMid[1] = 4;
  d.m_aTreble[1] = 5;
  d.m_aLipSync[1] = 6;
  d.m_aMute[1] = 1;
  d.m_aOutputOn[1] = 0;
  d.RefreshPanel();
  // One title, 8 x 2 input writes, 8 x 2 output writes and 13 audio and power writes make the 46.
  QStringList want{"Main_Page/Settings_Page VideoWallSettings_Text.value=Output 2 Settings"};
  for (int i = 1; i <= 8; ++i)
    want << QStringLiteral("Main_Page/Switcher_Page SelectInput_%1.visible=%2").arg(i).arg(i == 4)
         << QStringLiteral("Main_Page/Switcher_Page NameInput_%1.value=In%1").arg(i);
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("Main_Page/Switcher_Page SwitchOutput_%1.value=%2").arg(o).arg(o == 2 ? 4 : 1)
         << QStringLiteral("Main_Page/Switcher_Page NameOutput_%1.value=Out%1").arg(o);
  // Volume and mute appear on both pages, the other levels on the settings page alone. Mute on
  // puts VolumeMute_Button down and VMute_Button up; power off puts OutputOff_Button down.
  want << "Main_Page/Settings_Page Volume_Slider.value=37"
       << "Main_Page/Switcher_Page Volume_Slider.value=37"
       << "Main_Page/Settings_Page Balance_Slider.value=20"
       << "Main_Page/Settings_Page Bass_Slider.value=3"
       << "Main_Page/Settings_Page Middle_Slider.value=4"
       << "Main_Page/Settings_Page Treble_Slider.value=5"
       << "Main_Page/Settings_Page LipSync_Slider.value=6"
       << "Main_Page/Settings_Page VMute_Button.value=up"
       << "Main_Page/Settings_Page VolumeMute_Button.value=down"
       << "Main_Page/Switcher_Page VolumeMute_Button.value=down"
       << "Main_Page/Settings_Page OutputOn_Button.value=up"
       << "Main_Page/Settings_Page OutputOff_Button.value=down"
       << "Main_Page/Settings_Page Power_Title.value=Output Disable";
  EXPECT_EQ(Writes().size(), 46);
  EXPECT_EQ(Writes(), want);
}

TEST_F(PanelCore, ProcessingMatrixWithAllOrNoOutputChosen) {
  Make(KIND_VEL8X8R, 8, 8, false);
  // With all outputs chosen, this kind marks the input of output 1, here input 2, but writes no
  // audio values. The missing records leave out the names.
  d.m_nSelectedOutput = 0;
  d.m_aVideoInput = {2, 1, 1, 1, 1, 1, 1, 1};
  d.RefreshPanel();
  QStringList want{"Main_Page/Settings_Page VideoWallSettings_Text.value=All Outputs Settings"};
  for (int i = 1; i <= 8; ++i)
    want << QStringLiteral("Main_Page/Switcher_Page SelectInput_%1.visible=%2").arg(i).arg(i == 2);
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("Main_Page/Switcher_Page SwitchOutput_%1.value=%2").arg(o).arg(o == 1 ? 2 : 1);
  EXPECT_EQ(Writes(), want);

  // A Vel6x6R right after construction: every marker hidden, no title, no audio values.
  CSDevice fresh(&deviceHost);
  // The fresh device gets its fields by hand, because Make works on d. Its selected output keeps
  // the constructed value, which matches no output, so each marker is hidden.
  fresh.m_nKind = KIND_VEL6X6R;
  fresh.m_nInputs = fresh.m_nOutputs = 6;
  fresh.m_pProject = &bound;
  Clear();
  fresh.RefreshPanel();
  want.clear();
  for (int i = 1; i <= 6; ++i)
    want << QStringLiteral("Main_Page/Switcher_Page SelectInput_%1.visible=0").arg(i);
  for (int o = 1; o <= 6; ++o)
    want << QStringLiteral("Main_Page/Switcher_Page SwitchOutput_%1.value=1").arg(o);
  EXPECT_EQ(Writes(), want);
  fresh.RefreshPanel();
  // A second refresh repeats the whole list, because values are written without comparing them
  // with what the panel already shows.
  EXPECT_EQ(Writes(), want + want) << "no change detection";
}

TEST_F(PanelCore, CountsAboveEightStopAtTheArrays) {
  // The matrix arrays hold eight outputs, so with a count of 12 the loops must end at 8 rather
  // than read past them.
  Make(KIND_VEL8X8R, 12, 12);
  d.m_nSelectedOutput = 12;
  d.RefreshPanel();
  EXPECT_FALSE(Writes().join('\n').contains("SwitchOutput_9"));
  Make(KIND_VEL8X8NT, 12, 12);
  // Output 9 is within the count of 12 but past the arrays. It has no known input, and so no
  // marker can be written.
  d.m_nSelectedOutput = 9;
  Clear();
  d.RefreshPanel();
  EXPECT_FALSE(Writes().join('\n').contains("SelectInput_"));
  Press("ButtonOutput_9");
  Press("ButtonInput_9");
  EXPECT_EQ(d.m_nSelectedOutput, 9);
  EXPECT_TRUE(stream.entries.isEmpty());
}

// --- routing step

TEST_F(PanelCore, MatrixRouteIsOneLineWithTheNumbersAsTheyAre) {
  Make(KIND_VEL8X8NT, 8, 8);
  // The input comes first and the output second: (3, 12) becomes SPO12SI03. Numbers are padded to
  // two digits, and a longer one is sent whole, so input 123 gives SI123.
  EXPECT_TRUE(d.RouteOutput(3, 12));
  EXPECT_TRUE(d.RouteOutput(12, 3));
  EXPECT_TRUE(d.RouteOutput(123, 1));
  EXPECT_EQ(stream.entries, Lines({"SPO12SI03\r\n", "SPO03SI12\r\n", "SPO01SI123\r\n"}));
  // Both flags are needed: the first drops the link, the second refuses the attempt to connect
  // again.
  deviceHost.streamTcp.connected = deviceHost.streamTcp.acceptConnect = false;
  EXPECT_FALSE(d.RouteOutput(1, 1)) << "the link's result";
}

// An IP switcher with four outputs and three receivers. Outputs 1 to 3 are each tied to a receiver
// by index and matching MAC, output 4 has none, and the third receiver has an all-zero address, so
// a request cannot be queued for it.
class IPSwitcherRoute : public PanelCore {
protected:
  // Tests that loop over cases call this again to undo the previous case. It rebuilds records,
  // receivers and the link flag, but leaves the streams, the log and the selected output.
  void SetUp() override {
    Make(KIND_IP_SWITCHER, 4, 4);
    d.m_bLinked = 1;
    host.receivers = {{"10.0.0.21", 101, 101, "00:1C:91:00:00:21"},
                      {"10.0.0.22", 101, 101, "00:1C:91:00:00:22"},
                      {"0.0.0.0", 101, 101, "00:1C:91:00:00:23"}};
    for (int o = 0; o < 3; ++o) {
      d.m_Outputs[static_cast<size_t>(o)]->m_nIndex = o;
      d.m_Outputs[static_cast<size_t>(o)]->m_nState = 1;
      d.m_Outputs[static_cast<size_t>(o)]->m_strMAC = host.receivers[static_cast<size_t>(o)].mac;
    }
  }
};

// The route's group is sent and is the user's (shown, unsent) until the unit's Done; a press
// while it is on its way sends nothing more. After the unit did not take it, a route back to
// what the unit has sends nothing and drops it, and the route chosen again sends it again.
TEST_F(IPSwitcherRoute, ARouteSendsTheReceiversGroupAndKeepsItTheUsersUntilDone) {
  // Makes the receiver about to change the selected one, so that the route also has to select it
  // again, as host.calls shows.
  host.selectedReceiver = 1;
  const QString send = "queue 10.0.0.22 5 \"103\" \"\" RX";
  // Output 2 is tied to receiver index 1. The group sent is the input's id, 103 for input 3.
  EXPECT_TRUE(d.RouteOutput(3, 2));
  EXPECT_EQ(d.m_Outputs[1]->m_nId, 103);
  EXPECT_EQ(stream.entries, QStringList{send});
  EXPECT_EQ(host.receivers[1].groupId, 101) << "the unit's until its Done";
  EXPECT_EQ(host.receivers[1].groupIdEdit, 103);
  EXPECT_EQ(host.noted, std::vector<int>{1});
  EXPECT_EQ(host.calls, QStringList{"select receiver 1"});
  EXPECT_TRUE(d.RouteOutput(3, 2));
  EXPECT_EQ(stream.entries, QStringList{send}) << "on its way";
  // A failed answer ends the request, so a later press may send again, but the wanted group stays
  // 103 beside the unit's 101.
  host.Answer(1, false);  // "Failed", or no answer
  EXPECT_EQ(host.receivers[1].groupIdEdit, 103) << "still the user's, unsent";
  // Input 1 is group 101, which the unit still has. Nothing needs sending, and the pending 103 is
  // replaced by 101.
  EXPECT_TRUE(d.RouteOutput(1, 2));
  EXPECT_EQ(stream.entries, QStringList{send}) << "the unit has it";
  EXPECT_EQ(host.receivers[1].groupIdEdit, 101);
  EXPECT_TRUE(d.RouteOutput(3, 2));
  EXPECT_EQ(stream.entries, (QStringList{send, send}));
  // Success turns the wanted group into the unit's own, after which the same route has nothing
  // left to send.
  host.Answer(1, true);
  EXPECT_EQ(host.receivers[1].groupId, 103);
  EXPECT_TRUE(d.RouteOutput(3, 2));
  EXPECT_EQ(stream.entries, (QStringList{send, send})) << "the unit has it";
}

TEST_F(IPSwitcherRoute, NothingIsQueuedWhenTheReceiverNeedsNoChangeOrCannotTakeIt) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int input;
  } cases[] = {
      {"group already equal", [] {}, 1},
      {"output not bound (bit 0 clear)", [&] { d.m_Outputs[0]->m_nState = 0; }, 2},
      {"switcher not linked", [&] { d.m_bLinked = 0; }, 2},
      {"synchronised endpoint (bit 4)", [&] { d.m_Outputs[0]->m_nState = 0x11; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange();
    Clear();
    // The result is true although nothing is sent: the route is still recorded in the output, and
    // the receiver is left as it was.
    EXPECT_TRUE(d.RouteOutput(c.input, 1));
    EXPECT_EQ(d.m_Outputs[0]->m_nId, 100 + c.input);
    EXPECT_TRUE(stream.entries.isEmpty());
    EXPECT_EQ(host.receivers[0].groupId, 101);
  }
}

// A press whose route cannot reach the unit says why in one line; one that needs no send says nothing.
TEST_F(IPSwitcherRoute, APressThatSendsNothingSaysWhyInOneLine) {
  const QString notLinked = "the configuration is not linked to the real devices: press \"Link\" "
                            "(Link Real Devices with IP System Configuration) in the IP System pane";
  // Each case presses an output and then input 2. The reason is a property of the whole press: a
  // missing link is named even for output 4, which has no unit.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* output;  // the output pressed before input 2
    QString why;         // empty: no line
  } cases[] = {
      {"group already equal", [&] { host.receivers[0].groupId = 102; }, "ButtonOutput_1", {}},
      {"not linked", [&] { d.m_bLinked = 0; }, "ButtonOutput_1", notLinked},
      {"not linked, output without a unit", [&] { d.m_bLinked = 0; }, "ButtonOutput_4", notLinked},
      {"output not bound (bit 0 clear)", [&] { d.m_Outputs[0]->m_nState = 0; }, "ButtonOutput_1",
       "1 output(s) bound to no unit"},
      {"synchronised endpoint (bit 4)", [&] { d.m_Outputs[0]->m_nState = 0x11; }, "ButtonOutput_1",
       "1 output(s) bound to no unit"},
      {"output without a unit", [] {}, "ButtonOutput_4", "1 output(s) bound to no unit"},
      {"sent", [] {}, "ButtonOutput_1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange();
    Press(c.output);
    Clear();
    // Clear does not empty the log, so this drops any line the output press may have added.
    host.log.clear();
    Press("ButtonInput_2");
    if (c.why.isEmpty())
      EXPECT_TRUE(host.log.isEmpty()) << host.log.join("|").toStdString();
    else
      EXPECT_EQ(host.log, QStringList{"Switcher \"\": route not sent, " + c.why + ".\r\n"});
  }
  // All outputs at once, not linked: still one line.
  SetUp();
  // Four routes fail for the same reason, but the reason is gathered per press, so one line is
  // expected instead of four.
  d.m_bLinked = 0;
  Press("AllOutputs_Button");
  host.log.clear();
  Press("ButtonInput_3");
  EXPECT_EQ(host.log, QStringList{"Switcher \"\": route not sent, " + notLinked + ".\r\n"});
}

TEST_F(PanelCore, AMatrixPressOnADownLinkSaysSo) {
  Make(KIND_VEL8X8NT, 8, 8);
  // The matrix kind sends over a stream link, so it reports that link; the IP switcher's text
  // about linking the configuration does not apply to it.
  deviceHost.streamTcp.connected = deviceHost.streamTcp.acceptConnect = false;
  Press("ButtonOutput_1");
  host.log.clear();
  Press("ButtonInput_3");
  EXPECT_EQ(host.log, QStringList{"Switcher \"\": route not sent, the link to the switcher is down.\r\n"});
}

TEST_F(IPSwitcherRoute, AnUnboundOutputChangesOnlyItsIdAndShowsAgainWhenSelected) {
  // Output 4 is the one selected in the window, so its changed id must be shown again even though
  // the selection itself stays the same.
  host.selectedOutput = d.m_Outputs[3].get();
  EXPECT_TRUE(d.RouteOutput(2, 4));
  EXPECT_EQ(d.m_Outputs[3]->m_nId, 102);
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(host.calls, QStringList{"select output force"});
  // Inputs run from 1 to 4 and so do outputs. Outside that range the route returns false and
  // leaves the output's id alone, as the last check confirms for output 1.
  EXPECT_FALSE(d.RouteOutput(0, 1));
  EXPECT_FALSE(d.RouteOutput(5, 1));
  EXPECT_FALSE(d.RouteOutput(1, 5));
  EXPECT_EQ(d.m_Outputs[0]->m_nId, 101);
}

// A refused request leaves the unit's group; the route stays the user's, unsent, and the press
// says it was not queued.
TEST_F(IPSwitcherRoute, ARefusedRequestLeavesTheReceiverAndThePressLogsIt) {
  // Receiver 2 has no address; the ring takes one request more.
  host.ringFree = 1;
  d.m_nSelectedOutput = 0;
  Press("ButtonInput_2");
  // Output 1 takes the only free place in the ring, output 2 finds it full, output 3's receiver
  // has no usable address and output 4 has no unit. That gives one request, two not queued and one
  // unbound.
  EXPECT_EQ(stream.entries, QStringList{"queue 10.0.0.21 5 \"102\" \"\" RX"});
  // The wanted group is stored for all three receivers, including the two whose requests were
  // refused, while the unit's group waits for an answer.
  for (const FakeSwitcherPanelHost::Receiver& r : host.receivers) {
    EXPECT_EQ(r.groupId, 101) << r.address.toStdString();
    EXPECT_EQ(r.groupIdEdit, 102) << r.address.toStdString();
  }
  EXPECT_EQ(host.log, QStringList{"Switcher \"\": route not sent, 1 output(s) bound to no unit; 2 route request(s) "
                                  "not queued.\r\n"});
  int notTaken = 0;
  for (int o = 0; o < 4; ++o) {
    EXPECT_EQ(d.m_Outputs[static_cast<size_t>(o)]->m_nId, 102);
    // Bit 0x100 marks an output whose request was refused. Outputs 2 and 3 carry it; output 4, for
    // which no request was tried, does not.
    notTaken += (d.m_Outputs[static_cast<size_t>(o)]->m_nState & 0x100) ? 1 : 0;
  }
  EXPECT_EQ(notTaken, 2) << "the routes the ring refused show as not taken";
}

// --- sliders

TEST_F(PanelCore, ListSlidersRunAgainstTheLists) {
  // The list value runs against the slider: with 20 ports, positions 0, 1 and 2 write 3, 2 and 1,
  // and position 3 is out of range. Lists too short to scroll write nothing.
  struct Case {
    int kind, outputs, walls, position;  // walls: NV540 2x2 walls
    const char* slider;
    const char* list;  // null: ignored
  } cases[] = {
      {KIND_IP_SWITCHER, 20, 0, 0, "Outputs_Slider", "Main_Page/ Outputs_List.value=3"},
      {KIND_IP_SWITCHER, 20, 0, 1, "Outputs_Slider", "Main_Page/ Outputs_List.value=2"},
      {KIND_IP_SWITCHER, 20, 0, 2, "Outputs_Slider", "Main_Page/ Outputs_List.value=1"},
      {KIND_IP_SWITCHER, 20, 0, 3, "Outputs_Slider", nullptr},
      {KIND_IP_SWITCHER, 20, 0, -1, "Outputs_Slider", nullptr},
      {KIND_HC4100, 15, 0, 0, "Outputs_Slider", "Main_Page/ Outputs_List.value=1"},
      {KIND_RL300, 15, 0, 1, "Outputs_Slider", nullptr},
      {KIND_IP_SWITCHER, 9, 0, 0, "Outputs_Slider", nullptr},
      {KIND_IP_SWITCHER, 20, 0, 0, "Inputs_Slider", "Main_Page/ Inputs_List.value=3"},
      {KIND_IP_SWITCHER, 20, 0, 0, "outputs_slider", nullptr},
      // One 2x2 wall takes (3 + 1) / 2 = 2 lines: 16 outputs give R = 6 (never scrolls), 32
      // give R = 14, positions 0 to 6 writing 7 to 1.
      {KIND_NV540_SWITCHER, 16, 1, 0, "Outputs_Slider", nullptr},
      {KIND_NV540_SWITCHER, 32, 1, 0, "Outputs_Slider", "Main_Page/Switcher_Page Outputs_List.value=7"},
      {KIND_NV540_SWITCHER, 32, 1, 6, "Outputs_Slider", "Main_Page/Switcher_Page Outputs_List.value=1"},
      {KIND_NV540_SWITCHER, 32, 1, 7, "Outputs_Slider", nullptr},
      {KIND_NV540_SWITCHER, 32, 2, 5, "Outputs_Slider", "Main_Page/Switcher_Page Outputs_List.value=1"},
      {KIND_NV540_SWITCHER, 32, 2, 6, "Outputs_Slider", nullptr},
      {KIND_NV540_SWITCHER, 18, 0, 0, "Outputs_Slider", "Main_Page/Switcher_Page Outputs_List.value=2"},
      {KIND_NV540_SWITCHER, 8, 0, 0, "VW_Inputs_Slider", "Main_Page/VideoWall_Page VW_Inputs_List.value=3"},
      {KIND_NV540_SWITCHER, 8, 0, 2, "VW_Inputs_Slider", "Main_Page/VideoWall_Page VW_Inputs_List.value=1"},
      {KIND_NV540_SWITCHER, 8, 0, 3, "VW_Inputs_Slider", nullptr},
      {KIND_VEL8X8R, 20, 0, 0, "Outputs_Slider", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("kind %1, %2 ports, %3 walls, %4 at %5")
                     .arg(c.kind)
                     .arg(c.outputs)
                     .arg(c.walls)
                     .arg(c.slider)
                     .arg(c.position)
                     .toStdString());
    Make(c.kind, c.outputs, c.outputs, false);
    // Make keeps the walls, so those of the previous case have to be removed here; they would
    // shorten the list and change the range.
    d.m_VideoWalls.clear();
    for (int w = 0; w < c.walls; ++w)
      d.m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());  // 2x2
    Clear();
    // List sliders write to the project that raised the event, so the expected entry has the
    // "event" tag.
    d.OnPanelSlider(c.slider, QString::number(c.position), &other);
    EXPECT_EQ(projects.writes, c.list ? QStringList{QStringLiteral("event ") + c.list} : QStringList());
  }
  d.OnPanelSlider("Outputs_Slider", "0", nullptr);
  EXPECT_TRUE(projects.writes.isEmpty());
}

TEST_F(PanelCore, NV540AudioSlidersFollowTheSettingsSelection) {
  Make(KIND_NV540_SWITCHER, 4, 4);
  d.m_bLinked = 1;
  d.m_nSettingsSelection = 1027;
  d.OnPanelSlider("Volume_Slider", "30", &other);
  // 100 is over the volume limit, so it is dropped whole: no line, and the stored level stays 30.
  d.OnPanelSlider("Volume_Slider", "100", &other);
  EXPECT_EQ(d.m_Inputs[2]->m_aStream[SV_AV], 30);
  d.m_nSettingsSelection = 0;
  d.OnPanelSlider("Balance_Slider", "7", &other);
  d.m_nSettingsSelection = 2;
  d.OnPanelSlider("LipSync_Slider", "99", &other);
  d.m_nSettingsSelection = 1029;  // input 5 of 4
  d.OnPanelSlider("Bass_Slider", "1", &other);
  d.m_nSettingsSelection = -1;
  d.OnPanelSlider("Bass_Slider", "1", &other);
  // Five moves are left without a line or rejected by target and range rules except three: 1027
  // addresses input 3 with SPD, 0 all outputs with A, and 2 output 2 with SPE.
  EXPECT_EQ(stream.entries, Lines({"SPD0003AV30\r\n", "SPEAAB07\r\n", "SPE0002AD99\r\n"}));
  for (const auto& out : d.m_Outputs)
    EXPECT_EQ(out->m_aStream[SV_AB], 7);
  EXPECT_EQ(d.m_Outputs[1]->m_aStream[SV_AD], 99);
  EXPECT_TRUE(projects.writes.isEmpty()) << "the slider shows the value already";
  // Unlinked: the model keeps the value, nothing leaves.
  d.m_bLinked = 0;
  d.m_nSettingsSelection = 1;
  Clear();
  d.OnPanelSlider("Treble_Slider", "12", &other);
  EXPECT_EQ(d.m_Outputs[0]->m_aStream[SV_AH], 12);
  EXPECT_TRUE(stream.entries.isEmpty());
}

TEST_F(PanelCore, MatrixAudioSlidersSendAndRefresh) {
  Make(KIND_VEL8X8R, 8, 8, false);
  // Output 9 is past the eight and -1 means none chosen. Neither may send a line or cause a
  // refresh.
  for (int selected : {9, -1}) {
    d.m_nSelectedOutput = selected;
    d.OnPanelSlider("Volume_Slider", "10", &other);
  }
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_TRUE(projects.writes.isEmpty());
  d.m_nSelectedOutput = 0;
  d.OnPanelSlider("Treble_Slider", "12", &other);
  // 25 is above the treble limit and "x" is not a number. Both are ignored, so the 12 from the
  // first move remains.
  d.OnPanelSlider("Treble_Slider", "25", &other);
  d.OnPanelSlider("Treble_Slider", "x", &other);
  EXPECT_EQ(stream.entries, Lines({"SPOAAH12\r\n"}));
  // One line covers all outputs, but the model holds a level per output, so all eight entries are
  // filled.
  EXPECT_EQ(d.m_aTreble, (MatrixInts{12, 12, 12, 12, 12, 12, 12, 12}));
  EXPECT_EQ(projects.writes.first(), "bound Main_Page/Settings_Page VideoWallSettings_Text.value=All Outputs Settings")
      << "the refresh writes the bound project";
  // The kind alone changes. With a single output chosen, the line has its two-digit number, and
  // the value goes to index 2 for output 3.
  d.m_nKind = KIND_TAR8X8;
  d.m_nSelectedOutput = 3;
  Clear();
  d.OnPanelSlider("LipSync_Slider", "5", &other);
  EXPECT_EQ(stream.entries, Lines({"SPO03AD05\r\n"}));
  EXPECT_EQ(d.m_aLipSync[2], 5);
}

// --- presses

TEST_F(PanelCore, PressesThatChangeNothing) {
  struct Case {
    const char* what;
    int kind;
    const char* element;
    bool nullProject;
  } cases[] = {
      {"no project", KIND_VEL8X8NT, "ButtonOutput_3", true},
      {"a 2x1 switcher", KIND_VEL2X1, "ButtonOutput_1", false},
      {"output 0", KIND_VEL8X8NT, "ButtonOutput_0", false},
      {"output 9 of 8", KIND_VEL8X8NT, "ButtonOutput_9", false},
      {"no number", KIND_VEL8X8NT, "ButtonOutput_", false},
      {"a huge number", KIND_HC4100, "ButtonOutput_99999999999999999999", false},
      {"lower case", KIND_VEL8X8NT, "buttonoutput_3", false},
      {"trailing blank", KIND_VEL8X8NT, "AllOutputs_Button ", false},
      {"an input before any output was chosen", KIND_VEL8X8NT, "ButtonInput_2", false},
      {"an input before any output was chosen", KIND_HC4100, "ButtonInput_2", false},
      {"unknown name", KIND_VEL6X6NT, "Presets_Button", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.kind, 8, 8);
    // -1 means no output was chosen yet, while 0 would mean all outputs. It is set for each case
    // because Make does not reset it.
    d.m_nSelectedOutput = -1;
    Clear();
    // Calls the device directly, because Press would replace a null project with the bound one and
    // the first case would test nothing.
    d.OnPanelEvent(c.element, c.nullProject ? nullptr : &bound);
    EXPECT_EQ(d.m_nSelectedOutput, -1);
    EXPECT_TRUE(projects.writes.isEmpty());
    EXPECT_TRUE(stream.entries.isEmpty());
  }
}

TEST_F(PanelCore, ChoosingOutputsMarksThemAndTheInputShown) {
  Make(KIND_VEL8X8NT, 8, 8);
  // Output 3 shows input 6, so choosing it must also move the input marker to 6.
  d.m_aVideoInput = {1, 1, 6, 1, 1, 1, 1, 1};
  Press("ButtonOutput_3x", &other);  // a trailing letter: output 3
  QStringList want;
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("event Main_Page/ SelectOutput_%1.visible=%2").arg(o).arg(o == 3);
  for (int i = 1; i <= 8; ++i)
    want << QStringLiteral("event Main_Page/ SelectInput_%1.visible=%2").arg(i).arg(i == 6);
  EXPECT_EQ(projects.writes, want);
  EXPECT_EQ(d.m_nSelectedOutput, 3);
  Clear();
  Press("AllOutputs_Button");
  want.clear();
  // Choosing all outputs shows each output marker and hides each input marker, because the outputs
  // may show different inputs.
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("Main_Page/ SelectOutput_%1.visible=1").arg(o);
  for (int i = 1; i <= 8; ++i)
    want << QStringLiteral("Main_Page/ SelectInput_%1.visible=0").arg(i);
  EXPECT_EQ(Writes(), want);
  EXPECT_EQ(d.m_nSelectedOutput, 0);
  EXPECT_TRUE(stream.entries.isEmpty());
}

TEST_F(PanelCore, AnInputPressRoutesOnlyWhatChanges) {
  Make(KIND_VEL8X8NT, 8, 8);
  d.m_aVideoInput = {1, 1, 5, 1, 1, 1, 1, 1};
  d.m_nSelectedOutput = 3;
  Press("ButtonInput_5");
  QStringList marks;
  for (int i = 1; i <= 8; ++i)
    marks << QStringLiteral("Main_Page/ SelectInput_%1.visible=%2").arg(i).arg(i == 5);
  // Output 3 already shows input 5, so no line is due; its value and the markers are written all
  // the same.
  EXPECT_TRUE(stream.entries.isEmpty());
  EXPECT_EQ(Writes(), QStringList{"Main_Page/ SwitchOutput_3.value=5"} + marks);
  Clear();
  Press("ButtonInput_2");
  EXPECT_EQ(stream.entries, Lines({"SPO03SI02\r\n"}));
  EXPECT_EQ(d.m_aVideoInput[2], 2);

  // All outputs to input 5: only the outputs that showed another input are routed.
  d.m_aVideoInput = {5, 1, 5, 1, 1, 1, 1, 5};
  d.m_nSelectedOutput = 0;
  Clear();
  Press("ButtonInput_5");
  // Outputs 1, 3 and 8 already show input 5 and are skipped, which leaves five lines in ascending
  // order.
  EXPECT_EQ(stream.entries,
            Lines({"SPO02SI05\r\n", "SPO04SI05\r\n", "SPO05SI05\r\n", "SPO06SI05\r\n", "SPO07SI05\r\n"}));
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{5, 5, 5, 5, 5, 5, 5, 5}));
}

TEST_F(PanelCore, TheControllerSendsOneLineForAllOutputsAndResetsItsIdlePoll) {
  Make(KIND_HC4100, 8, 8);
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_HC4100);
  d.m_nSelectedOutput = 0;
  // Any count above zero will do: the press has to bring it back to 0.
  d.m_pController->m_nIdleTicks = 17;
  Press("ButtonInput_2");
  // The controller takes all outputs in one line, with A for the output number, where the matrix
  // kinds send one line per changed output.
  EXPECT_EQ(stream.entries, Lines({"SPOASI02\r\n"}));
  EXPECT_EQ(d.m_pController->m_nIdleTicks, 0);
  QStringList want;
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("Main_Page/ SwitchOutput_%1.value=2").arg(o);
  for (int i = 1; i <= 8; ++i)
    want << QStringLiteral("Main_Page/ SelectInput_%1.visible=%2").arg(i).arg(i == 2);
  EXPECT_EQ(Writes(), want);
  // No output is named in the line, so the model has to set the id of each one itself.
  for (const auto& out : d.m_Outputs)
    EXPECT_EQ(out->m_nId, 102);
  Clear();
  Press("ButtonInput_2");
  EXPECT_EQ(stream.entries, Lines({"SPOASI02\r\n"})) << "sent whether or not an output changed";
  Clear();
  d.m_nSelectedOutput = 4;
  Press("ButtonInput_3");
  EXPECT_EQ(stream.entries, Lines({"SPO04SI03\r\n"}));
  d.m_pController.reset();
}

TEST_F(PanelCore, TheIPSwitcherRoutesAllOutputsOnePerChangedOutput) {
  Make(KIND_IP_SWITCHER, 4, 4);
  d.m_bLinked = 1;
  host.receivers = {{"10.0.0.21", 101, 101, "00:1C:91:00:00:21"}, {"10.0.0.22", 102, 102, "00:1C:91:00:00:22"},
                    {"10.0.0.23", 101, 101, "00:1C:91:00:00:23"}, {"10.0.0.24", 101, 101, "00:1C:91:00:00:24"}};
  for (int o = 0; o < 4; ++o) {
    d.m_Outputs[static_cast<size_t>(o)]->m_nIndex = o;
    d.m_Outputs[static_cast<size_t>(o)]->m_nState = 1;
    d.m_Outputs[static_cast<size_t>(o)]->m_strMAC = host.receivers[static_cast<size_t>(o)].mac;
  }
  // Output 2 and its receiver already have group 102, so three requests are expected for four
  // outputs.
  d.m_Outputs[1]->m_nId = 102;
  d.m_nSelectedOutput = 0;
  Press("ButtonInput_2");
  EXPECT_EQ(stream.entries, (QStringList{"queue 10.0.0.21 5 \"102\" \"\" RX", "queue 10.0.0.23 5 \"102\" \"\" RX",
                                         "queue 10.0.0.24 5 \"102\" \"\" RX"}));
  EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(PanelCore, PassThroughOfEightOutputsOverSixInputs) {
  Make(KIND_VEL8X8NT, 6, 8);
  // Output 1 already has the input the cycle gives it. The 8s lie outside the six inputs, so each
  // of the other outputs has to change.
  d.m_aVideoInput = {1, 8, 8, 8, 8, 8, 8, 8};
  d.m_nSelectedOutput = 2;
  Press("PassThru_Button");
  // Output o takes input (o - 1) mod 6 + 1: output 6 gets 6, output 7 wraps to 1 and output 8 to
  // 2.
  EXPECT_EQ(stream.entries, Lines({"SPO02SI02\r\n", "SPO03SI03\r\n", "SPO04SI04\r\n", "SPO05SI05\r\n",
                                   "SPO06SI06\r\n", "SPO07SI01\r\n", "SPO08SI02\r\n"}));
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 2, 3, 4, 5, 6, 1, 2}));
  QStringList want;
  for (int o = 1; o <= 8; ++o)
    want << QStringLiteral("Main_Page/ SwitchOutput_%1.value=%2").arg(o).arg((o - 1) % 6 + 1);
  for (int i = 1; i <= 6; ++i)
    want << QStringLiteral("Main_Page/ SelectInput_%1.visible=%2").arg(i).arg(i == 2);
  EXPECT_EQ(Writes(), want);

  Make(KIND_RL300, 6, 8);
  d.m_nSelectedOutput = 0;
  Clear();
  Press("PassThru_Button");
  // This kind has its own pass-through line, so one send is enough, and the model works out the
  // same cycle to stay in step.
  EXPECT_EQ(stream.entries, Lines({"SPOAPT\r\n"}));
  for (int o = 0; o < 8; ++o)
    EXPECT_EQ(d.m_Outputs[static_cast<size_t>(o)]->m_nId, 100 + o % 6 + 1);
}

TEST_F(PanelCore, ShiftsWrapAndSkipOutputsShowingNoInput) {
  Make(KIND_VEL6X6NT, 6, 6);
  // Output 1 is on the last input, output 2 shows none, and the last two entries lie past the six
  // outputs, so they must not change.
  d.m_aVideoInput = {6, 0, 1, 3, 1, 1, 1, 1};
  d.m_nSelectedOutput = 1;
  Press("LShift_Button");
  // 6 wraps to 1, 1 becomes 2 and 3 becomes 4. Output 2 has no line, because 0 is no input to step
  // from.
  EXPECT_EQ(stream.entries, Lines({"SPO01SI01\r\n", "SPO03SI02\r\n", "SPO04SI04\r\n", "SPO05SI02\r\n",
                                   "SPO06SI02\r\n"}));
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{1, 0, 2, 4, 2, 2, 1, 1}));
  Clear();
  Press("RShift_Button");
  Press("RShift_Button");
  // Two steps down: output 1 goes 1, 6, 5 and output 3 goes 2, 1, 6. Output 2 is still 0.
  EXPECT_EQ(d.m_aVideoInput, (MatrixInts{5, 0, 6, 2, 6, 6, 1, 1}));
  // Five outputs show an input, and each gets one line per press: 5 x 2 = 10.
  EXPECT_EQ(stream.entries.size(), 10);

  // The id form: an output whose id matches no input is skipped; the controller routes per
  // output here and resets its idle poll.
  Make(KIND_HC4100, 6, 3);
  // Id 106 is input 6 of six, so the left shift wraps it to 101. Output 2 keeps the 101 from Make
  // and goes to input 2.
  d.m_Outputs[0]->m_nId = 106;
  d.m_Outputs[2]->m_nId = 999;
  d.m_nSelectedOutput = 3;
  Clear();
  Press("LShift_Button");
  EXPECT_EQ(stream.entries, Lines({"SPO01SI01\r\n", "SPO02SI02\r\n"}));
  EXPECT_EQ(d.m_Outputs[0]->m_nId, 101);
  EXPECT_EQ(d.m_Outputs[2]->m_nId, 999);
  EXPECT_FALSE(Writes().join('\n').contains("SelectInput_")) << "output 3 shows no input: the markers stay";
}

}  // namespace
