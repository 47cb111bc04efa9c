// The video-wall processor's and the multiviewer's panels. Model members by their roles here:
//   m_nScreenMode   processor: output mode code (0 matrix switch, 1-8 wall); multiviewer: layout
//   m_aVideoInput   processor: input of display d in matrix-switch mode; multiviewer: video source
//   m_aAudioInput   processor: element 0 the wall's input; multiviewer: audio source of display d
//   m_aMultiview    multiviewer: own mode of display d (9 Quad 4K, 10 Quad 2K, 11 full screen 2K)
//   m_aVgaFlag      connector of input i (processor: any value but 0 is VGA; multiviewer: 0/1)
#include "switcherpanel/wallpanels.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

using namespace panel;

namespace {

constexpr int kProcessorInputs = 4;   // inputs and displays of the processor
constexpr int kMultiviewSources = 4;  // sources the multiviewer's buttons offer
constexpr int kMultiviewDisplays = 2;
constexpr int kMatrixSwitchItem = 9;  // "VW_Display_List" item of matrix-switch mode
constexpr int kHdmi = 0;
constexpr int kVga = 1;

// The processor's mode buttons in the order they are matched and written. The number sent
// differs from the code for seven of the nine.
struct ProcessorMode {
  const char* button;
  int code;    // m_nScreenMode; also the "VW_Display_List" item of a wall layout
  int number;  // "SPOOM%d"
};
constexpr ProcessorMode kProcessorModes[] = {
    {"VW_2x2_Button", 1, 1},    {"VW_4x1Rot_Button", 8, 2}, {"VW_4x1_Button", 6, 4},
    {"VW_3x1_Button", 4, 5},    {"VW_1x4_Button", 7, 3},    {"VW_1x3_Button", 5, 6},
    {"VW_1x2Mir_Button", 2, 7}, {"VW_2x1Mir_Button", 3, 8}, {"VW_Switch_Button", 0, 0},
};

// The multiviewer's own display modes and what each sends after "SPO%02dSI"; 0: the
// display's video source.
struct OwnMode {
  const char* button;
  int mode;
  int number;
};
constexpr int kFullScreen = 11;
constexpr OwnMode kOwnModes[] = {
    {"Muti_Quad_4K_Button", 9, 5},
    {"Muti_Quad_2K_Button", 10, 6},
    {"Muti_Fullscreen_2K_Button", kFullScreen, 0},
};

// The multiview layouts by code 1 to 8, with the number "SPMVSM%d" carries.
struct Layout {
  const char* button;
  int code;
  int number;
};
constexpr Layout kLayouts[] = {
    {"Muti_1x3Down_Button", 1, 2},  {"Muti_1x3Up_Button", 2, 3},   {"Muti_1x3Right_Button", 3, 4},
    {"Muti_1x3Left_Button", 4, 5},  {"Muti_Custom1_Button", 5, 6}, {"Muti_Custom2_Button", 6, 7},
    {"Muti_Custom3_Button", 7, 8},  {"Muti_Custom4_Button", 8, 9},
};

const QString kHdmiButton = QStringLiteral("Muti_HDMI_Button");
const QString kVgaButton = QStringLiteral("Muti_VGA_Button");

QString State(bool down) { return down ? kDown : kUp; }
QString Number(int n) { return QString::number(n); }
bool Is(const QString& element, const char* name) { return IsSameString(element, QLatin1String(name)); }
// The n (1 to count) for which the name is prefix + n + suffix exactly; 0 none.
int NumberedMatch(const QString& element, const char* prefix, const char* suffix, int count) {
  for (int n = 1; n <= count; ++n)
    if (IsSameString(element, QLatin1String(prefix) + QString::number(n) + QLatin1String(suffix)))
      return n;
  return 0;
}
bool InRange(int n, int first, int last) { return n >= first && n <= last; }
int& At(MatrixInts& a, int n) { return a[static_cast<size_t>(n - 1)]; }

// Step 1 of a multiviewer press: the first name that matches changes the model and sends its
// line; other names change nothing.
void ChangeMultiviewModel(CSDevice& d, const QString& element) {
  const int display = d.m_nSelectedOutput;
  for (const OwnMode& m : kOwnModes) {
    if (!Is(element, m.button))
      continue;
    d.m_nScreenMode = 0;
    At(d.m_aMultiview, display) = m.mode;
    d.SendCommand(PanelLine(kMultiviewVideoLine, display, m.number ? m.number : At(d.m_aVideoInput, display)));
    return;
  }
  for (const Layout& l : kLayouts) {
    if (!Is(element, l.button))
      continue;
    d.m_nScreenMode = l.code;
    d.SendCommand(PanelLine(kMultiviewLayoutLine, l.number));
    return;
  }
  int n = 0;
  if (Is(element, "Muti_Display1_Button") || Is(element, "Muti_Display1S_Button")) {
    d.m_nSelectedOutput = 1;
  } else if (Is(element, "Muti_Display2_Button") || Is(element, "Muti_Display2S_Button")) {
    d.m_nSelectedOutput = 2;
  } else if ((n = NumberedMatch(element, "Muti_Source", "_Button", kMultiviewSources))) {
    At(d.m_aVideoInput, display) = n;
    d.SendCommand(PanelLine(kMultiviewVideoLine, display, n));
  } else if ((n = NumberedMatch(element, "Muti_ASource", "_Button", kMultiviewSources))) {
    for (int k = 1; k <= kMultiviewDisplays; ++k)
      At(d.m_aAudioInput, k) = n;
    d.SendCommand(PanelLine(kMultiviewAudioLine, display, n));
  } else if (Is(element, "Muti_Swap_Button")) {
    // Only displays in full screen move on to the next source, and only without a layout.
    if (d.m_nScreenMode == 0)
      for (int k = 1; k <= kMultiviewDisplays; ++k)
        if (At(d.m_aMultiview, k) == kFullScreen)
          At(d.m_aVideoInput, k) = At(d.m_aVideoInput, k) % kMultiviewSources + 1;
    d.SendCommand(QString::fromLatin1(kMultiviewSwapLine));
  }
}

}  // namespace

void CWallPanels::Set(CDeviceProject* project, const QString& subPage, const QString& element,
                      const QString& property, const QString& value) {
  if (project && m_pProjects)
    m_pProjects->SetElementProperty(project, 0, kMainPage, subPage, QString(), element, property, value);
}

// ===== Video-wall processor

void CWallPanels::SetSwitcher(CDeviceProject* project, const QString& element, const QString& value) {
  Set(project, kSwitcherPage, element, kValue, value);
}

void CWallPanels::ShowConnector(CSDevice& d, CDeviceProject* project, int input) {
  if (!InRange(input, 1, kProcessorInputs))
    return;
  const bool hdmi = At(d.m_aVgaFlag, input) == kHdmi;
  SetSwitcher(project, kHdmiButton, State(hdmi));
  SetSwitcher(project, kVgaButton, State(!hdmi));
}

void CWallPanels::ShowSource(CDeviceProject* project, int source) {
  for (int n = 1; n <= kProcessorInputs; ++n)
    SetSwitcher(project, QStringLiteral("Muti_Source%1_Button").arg(n), State(n == source));
}

void CWallPanels::ShowDisplayChoice(CSDevice& d, CDeviceProject* project) {
  const int chosen = d.m_nSelectedOutput;
  for (int n = 1; n <= kProcessorInputs; ++n)
    SetSwitcher(project, QStringLiteral("VW_Display%1_Button").arg(n), State(chosen == 0 || chosen == n));
}

// The mode buttons, the wall picture, and in matrix-switch mode the display choice; then the
// current input: the chosen display's (0 when all or none are chosen) or the wall's.
void CWallPanels::ShowProcessorMode(CSDevice& d, CDeviceProject* project) {
  const int mode = d.m_nScreenMode;
  for (const ProcessorMode& m : kProcessorModes)
    SetSwitcher(project, QLatin1String(m.button), State(mode == m.code));
  SetSwitcher(project, QStringLiteral("VW_Display_List"), Number(mode == 0 ? kMatrixSwitchItem : mode));
  int input = 0;
  if (mode == 0) {
    ShowDisplayChoice(d, project);
    if (InRange(d.m_nSelectedOutput, 1, kProcessorInputs))
      input = At(d.m_aVideoInput, d.m_nSelectedOutput);
  } else {
    input = d.m_aAudioInput[0];
  }
  d.m_nSelectedInput = input;
  ShowConnector(d, project, input);
  ShowSource(project, input);
}

void CWallPanels::RefreshProcessor(CSDevice& d) { ShowProcessorMode(d, d.m_pProject); }

void CWallPanels::OnProcessorEvent(CSDevice& d, const QString& element, CDeviceProject* project) {
  const bool switcher = Is(element, "Switcher_Button");
  if (switcher || Is(element, "Settings_Button")) {
    Set(project, QString(), QStringLiteral("Switcher_Button"), kValue, State(switcher));
    Set(project, QString(), QStringLiteral("Settings_Button"), kValue, State(!switcher));
    if (project && m_pProjects)
      m_pProjects->ShowPage(project, kMainPage, switcher ? kSwitcherPage : kSettingsPage, QString());
    return;
  }
  for (const ProcessorMode& m : kProcessorModes) {
    if (!Is(element, m.button))
      continue;
    d.m_nScreenMode = m.code;
    ShowProcessorMode(d, project);
    d.SendCommand(PanelLine(kWallModeLine, m.number));
    return;
  }

  const bool hdmi = IsSameString(element, kHdmiButton);
  if (hdmi || IsSameString(element, kVgaButton)) {
    SetSwitcher(project, kHdmiButton, State(hdmi));
    SetSwitcher(project, kVgaButton, State(!hdmi));
    const int input = d.m_nSelectedInput;
    if (InRange(input, 1, kProcessorInputs)) {
      At(d.m_aVgaFlag, input) = hdmi ? kHdmi : kVga;
      d.SendCommand(PanelLine(kWallConnectorLine, input, hdmi ? 1 : 2));
    }
    return;
  }
  if (Is(element, "Muti_AllOutputs_Button")) {
    if (d.m_nScreenMode != 0)
      return;
    d.m_nSelectedOutput = 0;
    ShowDisplayChoice(d, project);
    const MatrixInts& routed = d.m_aVideoInput;
    if (routed[1] == routed[0] && routed[2] == routed[0] && routed[3] == routed[0]) {
      d.m_nSelectedInput = routed[0];
      ShowConnector(d, project, routed[0]);
      ShowSource(project, routed[0]);
    } else {
      d.m_nSelectedInput = 0;
      SetSwitcher(project, kHdmiButton, kUp);
      SetSwitcher(project, kVgaButton, kUp);
      ShowSource(project, 0);
    }
    return;
  }
  if (const int display = NumberedMatch(element, "VW_Display", "_Button", kProcessorInputs)) {
    d.m_nSelectedOutput = display;
    ShowDisplayChoice(d, project);
    d.m_nSelectedInput = At(d.m_aVideoInput, display);
    ShowConnector(d, project, d.m_nSelectedInput);
    ShowSource(project, d.m_nSelectedInput);
    return;
  }
  if (const int input = NumberedMatch(element, "Muti_Source", "_Button", kProcessorInputs)) {
    ShowSource(project, input);
    d.m_nSelectedInput = input;
    ShowConnector(d, project, input);
    const QString caption = QStringLiteral("Source %1").arg(input);
    const int chosen = d.m_nSelectedOutput;
    if (d.m_nScreenMode != 0) {
      for (int n = 1; n <= kProcessorInputs; ++n)
        At(d.m_aAudioInput, n) = input;
      d.SendCommand(PanelLine(kWallWallLine, input));
    } else if (InRange(chosen, 1, kProcessorInputs)) {
      At(d.m_aVideoInput, chosen) = input;
      Set(project, kSwitcherPage, QStringLiteral("VW_Display%1_Button").arg(chosen), QStringLiteral("text"), caption);
      d.SendCommand(PanelLine(kWallDisplayLine, chosen, input));
    } else if (chosen == 0) {
      for (int n = 1; n <= kProcessorInputs; ++n) {
        At(d.m_aVideoInput, n) = input;
        Set(project, kSwitcherPage, QStringLiteral("VW_Display%1_Button").arg(n), QStringLiteral("text"), caption);
      }
      d.SendCommand(PanelLine(kWallAllDisplaysLine, input));
    }
  }
}

// ===== Multiviewer

void CWallPanels::SetMain(CDeviceProject* project, const QString& element, const QString& value) {
  Set(project, QString(), element, kValue, value);
}

void CWallPanels::RedrawMultiviewer(CSDevice& d, CDeviceProject* project) {
  const int display = d.m_nSelectedOutput;
  const int layout = d.m_nScreenMode;
  const int mode = layout == 0 ? At(d.m_aMultiview, display) : 0;
  for (const OwnMode& m : kOwnModes)
    SetMain(project, QLatin1String(m.button), State(mode == m.mode));
  for (const Layout& l : kLayouts)
    SetMain(project, QLatin1String(l.button), State(layout == l.code));

  const bool video = mode == kFullScreen;
  d.m_nSelectedInput = video ? At(d.m_aVideoInput, display) : At(d.m_aAudioInput, display);
  SetMain(project, QStringLiteral("Multi_Source_List"), video ? QStringLiteral("1") : QStringLiteral("2"));
  for (int n = 1; n <= kMultiviewSources; ++n)
    SetMain(project, QString::fromLatin1(video ? "Muti_Source%1_Button" : "Muti_ASource%1_Button").arg(n),
            State(d.m_nSelectedInput == n));

  // Each display list shows item 2v for the chosen display and 2v - 1 for the other, v being
  // the layout or the display's own mode.
  if (InRange(layout, 1, 8)) {
    SetMain(project, QStringLiteral("Muti_Display1_List"), Number(2 * layout + 1 - display));
    SetMain(project, QStringLiteral("Muti_Display2_List"), Number(2 * layout + display - 2));
    const QString shown = Number(d.m_nSelectedInput);
    SetMain(project, QStringLiteral("AudioDisplay1_Text"), shown);
    SetMain(project, QStringLiteral("AudioDisplay2_Text"), shown);
  } else if (layout == 0) {
    SetMain(project, QStringLiteral("Muti_Display1_List"), Number(2 * d.m_aMultiview[0] + 1 - display));
    SetMain(project, QStringLiteral("Muti_Display2_List"), Number(2 * d.m_aMultiview[1] + display - 2));
    for (int n = 1; n <= kMultiviewDisplays; ++n) {
      QString t;
      if (At(d.m_aMultiview, n) == kFullScreen) {
        t = Number(At(d.m_aVideoInput, n));
        SetMain(project, QStringLiteral("SourceDisplay%1_Text").arg(n), t);
        SetMain(project, QStringLiteral("SourceDisplay%1S_Text").arg(n), t);
      } else {
        t = Number(At(d.m_aAudioInput, n));
      }
      SetMain(project, QStringLiteral("AudioDisplay%1_Text").arg(n), t);
    }
  }
}

// The connector of the shown source; the table has no entry outside sources 1 to 8, and
// then neither button is down.
void CWallPanels::ShowMultiviewConnector(CSDevice& d, CDeviceProject* project) {
  const int s = d.m_nSelectedInput;
  const int connector = InRange(s, 1, kMatrixSize) ? At(d.m_aVgaFlag, s) : -1;
  SetMain(project, kHdmiButton, State(connector == kHdmi));
  SetMain(project, kVgaButton, State(connector == kVga));
}

void CWallPanels::RefreshMultiviewer(CSDevice& d) {
  if (d.m_nSelectedOutput < 1)
    d.m_nSelectedOutput = 1;
  RedrawMultiviewer(d, d.m_pProject);
  ShowMultiviewConnector(d, d.m_pProject);
}

void CWallPanels::OnMultiviewerEvent(CSDevice& d, const QString& element, CDeviceProject* project) {
  // The refresh keeps the chosen display at 1 or more; a device never refreshed gets the same.
  if (d.m_nSelectedOutput < 1)
    d.m_nSelectedOutput = 1;
  ChangeMultiviewModel(d, element);
  RedrawMultiviewer(d, project);

  // The connector buttons act on the source the redraw has just shown.
  const bool hdmi = IsSameString(element, kHdmiButton);
  const int s = d.m_nSelectedInput;
  if ((hdmi || IsSameString(element, kVgaButton)) && InRange(s, 1, kMatrixSize)) {
    At(d.m_aVgaFlag, s) = hdmi ? kHdmi : kVga;
    d.SendCommand(PanelLine(kWallConnectorLine, s, hdmi ? 1 : 2));
  }
  ShowMultiviewConnector(d, project);
}
