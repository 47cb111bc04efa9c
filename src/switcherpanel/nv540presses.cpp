// Presses on the NV540 IP switcher's panel: the page buttons, the live feeds, the six routing
// buttons (routing by record id, walls routed whole), then the video-wall input and rotation
// and the settings page's power, level and mute buttons of the selected output, input or all.
#include "switcherpanel/panellogic.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/inputcolors.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

#include <algorithm>
#include <array>

using namespace panel;

namespace {

const QString kVideoWallPage = QStringLiteral("VideoWall_Page");
const QString kSelectWallInput = QStringLiteral("VWSelectInput_");
const QString kWallInputButton = QStringLiteral("VWButtonInput_");  // 14 characters
// One caption element name serves two pages: the video-wall press writes the wall's name into it,
// the settings press the selected port.
const QString kCaption = QStringLiteral("VideoWallSettings_Text");
const QString kFillColor = QStringLiteral("fill_color");

// The page buttons, in the order they are written.
const std::array<QString, 4> kPageButtons = {QStringLiteral("Switcher_Button"), QStringLiteral("VideoWall_Button"),
                                             QStringLiteral("Settings_Button"), QStringLiteral("Presets_Button")};

constexpr const char kRotationLine[] = "SPO%02dSRR%d\r\n";  // (output sysid, code)
// Indexed by rotation code, so code 1 reads 180 degree and code 2 reads 270 degree.
constexpr const char* kRotationCaptions[] = {"0 degree", "180 degree", "270 degree"};
// Must equal the number of captions above: it bounds the caption lookup and is where the VWRotate
// press wraps back to 0.
constexpr int kRotationCodes = 3;

// Power and mute lines: all outputs, output n, input i (numbers, not system ids).
struct TargetLines {
  // Sent as it stands, so it holds no number field; the other two take exactly one number each.
  const char* all;
  const char* output;
  const char* input;
};
// Numbers are padded to four digits: output 3 gives "SPO0003ON". The routing and rotation lines
// pad to two digits and carry system ids instead.
constexpr TargetLines kPowerOn = {"SPOAON\r\n", "SPO%04dON\r\n", "SPO%04dON\r\n"};
constexpr TargetLines kPowerOff = {"SPOAOFF\r\n", "SPO%04dOFF\r\n", "SPO%04dOFF\r\n"};
constexpr TargetLines kMuteOn = {"SPEAAE\r\n", "SPE%04dAE\r\n", "SPD%04dAE\r\n"};
constexpr TargetLines kMuteOff = {"SPEAAD\r\n", "SPE%04dAD\r\n", "SPD%04dAD\r\n"};

// The level step buttons and the slider (an entry of kAudioSliders) each steps.
struct LevelStep {
  const char* plus;
  const char* minus;
  const char* slider;
};
// The order here is free, because the press looks the slider up by name. Each slider named must
// also be an entry of kAudioSliders, since the result of that search is used without a test for
// "not found".
constexpr LevelStep kLevelSteps[] = {
    {"LipSyncPlus_Button", "LipSyncMinus_Button", "LipSync_Slider"},
    {"BalancePlus_Button", "BalanceMinus_Button", "Balance_Slider"},
    {"BassPlus_Button", "BassMinus_Button", "Bass_Slider"},
    {"MiddlePlus_Button", "MiddleMinus_Button", "Middle_Slider"},
    {"TreblePlus_Button", "TrebleMinus_Button", "Treble_Slider"},
    {"VolumePlus_Button", "VolumeMinus_Button", "Volume_Slider"},
};

using Records = std::vector<std::unique_ptr<IODeviceInfo>>;

int Count(const Records& records) { return static_cast<int>(records.size()); }

// Takes a port number counted from 1 and gives null outside the list. The wide parameter lets
// callers add a cell offset to a wall's first output without overflowing before the range test.
IODeviceInfo* Record(const Records& records, int64_t n) {
  return n >= 1 && n <= Count(records) ? records[static_cast<size_t>(n - 1)].get() : nullptr;
}

QString RotationCaption(int code) {
  return QLatin1String(code >= 0 && code < kRotationCodes ? kRotationCaptions[code] : kRotationCaptions[0]);
}

// A cell count the loops over a wall's displays keep to.
int WallCells(const VideoWallInfo& wall) {
  // The product is formed in 64 bits, so large column and row counts cannot overflow before the
  // clamp. A zero or negative product gives 0, and the loops over the cells then do nothing.
  const int64_t cells = static_cast<int64_t>(wall.m_nColumns) * wall.m_nRows;
  return static_cast<int>(std::clamp<int64_t>(cells, 0, VideoWallInfo::kMaxCells));
}

// A cell input as the shifts and the pass-through wrap it: 1 to n.
int Wrapped(int64_t value, int n) { return static_cast<int>(((value % n) + n) % n) + 1; }

// The records a settings press acts on: every output (all), or one output or input.
struct SettingsTarget {
  int kind = -1;  // 0 all outputs, 1 output, 2 input; -1 none
  int number = 0;
  std::vector<IODeviceInfo*> records;  // where the new value goes
  IODeviceInfo* reference = nullptr;   // whose value is stepped
};

// Decodes m_nSettingsSelection: 0 is all outputs, 3 is output 3, and 1027 is input 3 (1024 + 3). A
// negative selection, or a number without a record, leaves kind at -1, which callers take as "do
// nothing".
SettingsTarget TargetOf(CSDevice& d) {
  SettingsTarget t;
  const int s = d.m_nSettingsSelection;
  if (s < 0)
    return t;
  if (s == 0) {
    t.kind = 0;
    // The smaller of the device's output count and the list's length, so a value is stored just
    // for outputs the device counts and that have a record.
    const int outputs = std::min(d.m_nOutputs, Count(d.m_Outputs));
    for (int o = 1; o <= outputs; ++o)
      if (IODeviceInfo* r = Record(d.m_Outputs, o))
        t.records.push_back(r);
    // Output 1 stands for the whole group. With an empty output list this is null although kind is
    // 0, so callers that step a value must test reference as well as kind.
    t.reference = Record(d.m_Outputs, 1);
    return t;
  }
  // Input selections lie above the base, so this comparison alone separates the two ranges.
  const bool input = s >= kInputSelectionBase;
  t.number = input ? s - kInputSelectionBase : s;
  t.reference = Record(input ? d.m_Inputs : d.m_Outputs, t.number);
  // kind is set only once the record is found, so a stale selection past the end of a list does
  // not turn into a command.
  if (t.reference) {
    t.kind = input ? 2 : 1;
    t.records.push_back(t.reference);
  }
  return t;
}

// Expects a target whose kind is not -1: any kind other than 0 and 1 is formatted as an input.
QString TargetLine(const SettingsTarget& t, const TargetLines& lines) {
  if (t.kind == 0)
    return QString::fromLatin1(lines.all);
  return PanelLine(t.kind == 1 ? lines.output : lines.input, t.number);
}

}  // namespace

// Offers the press to the page and routing group first and to the wall and settings group only if
// the first did not know the name. When the first asks for markers, the input shown by the
// selected output is looked up afterwards, so the markers follow the ids as routing has just left
// them.
void CSwitcherPanelLogic::OnNV540Event(CSDevice& d, const QString& element, CDeviceProject* project) {
  bool markers = false;
  if (!OnNV540PageOrRoute(d, element, project, markers)) {
    OnNV540WallOrSettings(d, element, project);
    return;
  }
  if (!markers)
    return;
  // The input the chosen output (output 1 for all) shows, marked.
  const int s = d.m_nSelectedOutput;
  const int n = Count(d.m_Outputs);
  // A negative selection, or one beyond the output list, has no routed input to look up, so the
  // markers stay as they are.
  if (s < 0 || s > n || n <= 0)
    return;
  IODeviceInfo* reference = Record(d.m_Outputs, s == 0 ? 1 : s);
  for (int p = 1; reference && p <= Count(d.m_Inputs); ++p) {
    IODeviceInfo* in = Record(d.m_Inputs, p);
    // An output shows the input whose record id it carries. The first match wins; if no input has
    // that id, the markers are left untouched.
    if (in && in->m_nId == reference->m_nId) {
      for (int k = 1; k <= d.m_nInputs; ++k)
        SetNumbered(project, kSwitcherPage, kSelectInput, k, kVisible, k == p ? kShown : kHidden);
      return;
    }
  }
}

// Returns true once the name is recognised, even if the press then does nothing, so that the
// caller does not try the second group. markers is set by presses after which the shown input must
// be looked up; a press on an input button marks its own input directly.
bool CSwitcherPanelLogic::OnNV540PageOrRoute(CSDevice& d, const QString& element, CDeviceProject* project,
                                             bool& markers) {
  auto is = [&](const char* name) { return IsSameString(element, QLatin1String(name)); };
  // active is a position in kPageButtons, so the calls below depend on that array's order: 0
  // switcher, 1 video wall, 2 settings.
  auto pageButtons = [&](int active) {
    for (int b = 0; b < static_cast<int>(kPageButtons.size()); ++b)
      Set(project, QString(), kPageButtons[static_cast<size_t>(b)], kValue, b == active ? kDown : kUp);
  };
  auto showPage = [&](const QString& subPage) {
    if (m_pProjects)
      m_pProjects->ShowPage(project, kMainPage, subPage, QString());
  };
  // Gives the picked wall input its plain fill again and forgets it. The fill must be written
  // before the number is cleared, as the number names the element.
  auto clearHighlight = [&] {
    if (d.m_nVideoWallInput > 0)
      SetNumbered(project, kVideoWallPage, kSelectWallInput, d.m_nVideoWallInput, kFillColor,
                  InputFillColor(d.m_nVideoWallInput));
    d.m_nVideoWallInput = 0;
  };
  auto name = [](const Records& records, int n) {
    const IODeviceInfo* r = Record(records, n);
    return r ? r->m_strName : QString();
  };
  // Routing is stored by copying the input's record id into the output. The line is sent only when
  // the ids differ, but the number on the output's button is written either way. The line carries
  // system ids, the panel port numbers: system ids 3 and 12 give "SPO03SI12". A port without a
  // record is skipped.
  auto route = [&](int64_t o, int i) {
    IODeviceInfo* out = Record(d.m_Outputs, o);
    IODeviceInfo* in = Record(d.m_Inputs, i);
    if (!out || !in)
      return;
    if (out->m_nId != in->m_nId) {
      d.SendCommandIfLinked(PanelLine(kRouteLine, out->m_nSystemId, in->m_nSystemId));
      out->m_nId = in->m_nId;
    }
    SetNumbered(project, kSwitcherPage, kSwitchOutput, static_cast<int>(o), kValue, QString::number(i));
  };
  auto inputMarkers = [&](int i) {
    for (int k = 1; k <= d.m_nInputs; ++k)
      SetNumbered(project, kSwitcherPage, kSelectInput, k, kVisible, k == i ? kShown : kHidden);
  };
  // Pass-through and the shifts wrap at this count, so the input numbers they work out stay within
  // both the device's count and the list.
  const int shiftCount = std::min(d.m_nInputs, Count(d.m_Inputs));

  if (is("Switcher_Button")) {
    clearHighlight();
    pageButtons(0);
    showPage(kSwitcherPage);
  } else if (is("VideoWall_Button")) {
    const int walls = static_cast<int>(d.m_VideoWalls.size());
    // A wall whose first output is the selected one takes precedence; otherwise the wall shown
    // last stays current.
    int w = d.m_nCurrentVideoWall;
    for (int k = 0; k < walls; ++k)
      if (d.m_VideoWalls[static_cast<size_t>(k)] &&
          d.m_VideoWalls[static_cast<size_t>(k)]->m_nFirstOutput == d.m_nSelectedOutput) {
        w = k;
        break;
      }
    // Nothing on the panel or in the device has changed yet, so without a usable wall the present
    // page simply stays.
    if (w < 0 || w >= walls || !d.m_VideoWalls[static_cast<size_t>(w)])
      return true;
    const VideoWallInfo& wall = *d.m_VideoWalls[static_cast<size_t>(w)];
    d.m_nCurrentVideoWall = w;
    const IODeviceInfo* first = Record(d.m_Outputs, wall.m_nFirstOutput);
    // The rotation counter is shared by the device's walls, so it is reloaded from this wall's
    // first output; the next VWRotate press then steps on from that wall's own code.
    d.m_nVideoWallRotation = first ? first->m_aStream[SV_SRR] : 0;
    Set(project, kVideoWallPage, QStringLiteral("VWRotationNumber"), kValue, RotationCaption(d.m_nVideoWallRotation));
    // The wall page opens with no input picked.
    clearHighlight();
    pageButtons(1);
    Set(project, kVideoWallPage, kCaption, kValue, QStringLiteral("Video Wall: ") + wall.m_strName);
    LayoutVideoWallGraphic(d, wall.m_nColumns, wall.m_nRows);
    showPage(kVideoWallPage);
  } else if (is("Settings_Button")) {
    // With a negative selection there is nothing to adjust, so the page is not opened. Otherwise
    // the caption tests the input base before falling through to outputs: 1027 reads "Input 3:"
    // followed by the record's name.
    const int s = d.m_nSettingsSelection;
    if (s < 0)
      return true;
    pageButtons(2);
    RefreshAudioPage(d);
    QString caption;
    if (s == 0)
      caption = QStringLiteral("All Outputs");
    else if (s >= kInputSelectionBase)
      caption = QString::asprintf("Input %d:", s - kInputSelectionBase) + name(d.m_Inputs, s - kInputSelectionBase);
    else
      caption = QString::asprintf("Output %d:", s) + name(d.m_Outputs, s);
    Set(project, kSettingsPage, kCaption, kValue, caption);
    showPage(kSettingsPage);
  } else if (is("Presets_Button")) {
    ReportNoPresets(d);
  } else if (is("LiveFeeds_Button")) {
    if (!m_pHost)
      return true;
    if (m_pHost->IsPreviewRunning()) {
      Set(project, QString(), QStringLiteral("LiveFeeds_Button"), kValue, kUp);
      m_pHost->StopPreview();
    } else {
      Set(project, QString(), QStringLiteral("LiveFeeds_Button"), kValue, kDown);
      m_pHost->StartPreview();
    }
  } else if (is("AllOutputs_Button")) {
    // Both selections move together here, so the next input press routes to all outputs and the
    // settings page acts on all of them.
    d.m_nSelectedOutput = d.m_nSettingsSelection = 0;
    Set(d.m_pProject, QString(), QStringLiteral("Settings_Selection"), kValue, QStringLiteral("All Outputs"));
    for (int k = 1; k <= d.m_nOutputs; ++k)
      SetNumbered(project, kSwitcherPage, kSelectOutput, k, kVisible, kShown);
    // Outputs may show different inputs, so no input is marked until one is pressed.
    for (int k = 1; k <= d.m_nInputs; ++k)
      SetNumbered(project, kSwitcherPage, kSelectInput, k, kVisible, kHidden);
  } else if (IsOfFamily(element, kButtonOutput)) {
    const int o = FamilyNumber(element, kButtonOutput);
    if (o < 1 || o > d.m_nOutputs)
      return true;
    // The output becomes the target of the next input press and of the settings page.
    d.m_nSelectedOutput = d.m_nSettingsSelection = o;
    Set(d.m_pProject, QString(), QStringLiteral("Settings_Selection"), kValue,
        QString::asprintf("Output %d:", o) + name(d.m_Outputs, o));
    for (int k = 1; k <= d.m_nOutputs; ++k)
      SetNumbered(project, kSwitcherPage, kSelectOutput, k, kVisible, k == o ? kShown : kHidden);
    markers = true;
  } else if (IsOfFamily(element, kButtonInput)) {
    const int i = FamilyNumber(element, kButtonInput);
    if (i < 1 || i > d.m_nInputs || i > Count(d.m_Inputs))
      return true;
    Set(d.m_pProject, QString(), QStringLiteral("Settings_Selection"), kValue,
        QString::asprintf("Input %d:", i) + name(d.m_Inputs, i));
    // Only the settings selection moves to the input: input 3 is stored as 1027. m_nSelectedOutput
    // keeps its value, because it decides below where the input is routed. This happens even when
    // no output is selected.
    d.m_nSettingsSelection = kInputSelectionBase + i;
    const int s = d.m_nSelectedOutput;
    if (s >= 1 && s <= Count(d.m_Outputs)) {
      VideoWallInfo* wall = nullptr;
      for (auto& w : d.m_VideoWalls)
        if (w && w->m_nFirstOutput == s) {
          wall = w.get();
          break;
        }
      if (wall) {
        // A wall's first output stands for the whole wall.
        for (int k = 0; k < WallCells(*wall); ++k) {
          wall->m_Cells[static_cast<size_t>(k)].m_nInput = i;
          route(static_cast<int64_t>(wall->m_nFirstOutput) + k, i);
        }
      } else {
        route(s, i);
      }
      inputMarkers(i);
    } else if (s == 0) {
      // The cells of the walls are updated along with the outputs below, so both descriptions of
      // the routing agree.
      for (auto& w : d.m_VideoWalls)
        for (int k = 0; w && k < WallCells(*w); ++k)
          w->m_Cells[static_cast<size_t>(k)].m_nInput = i;
      // One line per output that does not yet show the input; there is no single line for all
      // here.
      for (int o = 1; o <= Count(d.m_Outputs); ++o)
        route(o, i);
      inputMarkers(i);
    }
  } else if (is("PassThru_Button")) {
    const int n = shiftCount;
    if (n < 1)
      return true;
    // Every display of a wall takes the input of the wall's place in the list.
    for (size_t w = 0; w < d.m_VideoWalls.size(); ++w) {
      VideoWallInfo* wall = d.m_VideoWalls[w].get();
      for (int k = 0; wall && k < WallCells(*wall); ++k)
        wall->m_Cells[static_cast<size_t>(k)].m_nInput =
            Wrapped(static_cast<int64_t>(wall->m_nFirstOutput) + static_cast<int64_t>(w), n);
    }
    // Inputs are dealt out in turn: with 3 inputs, outputs 1 to 5 get inputs 1, 2, 3, 1, 2.
    int j = 0;
    for (int o = 1; o <= Count(d.m_Outputs); ++o) {
      route(o, j + 1);
      j = (j + 1) % n;
    }
    markers = true;
  } else if (is("LShift_Button") || is("RShift_Button")) {
    const int n = shiftCount;
    if (n < 1)
      return true;
    // The left button moves to the next higher input, the right button to the next lower one.
    const bool next = is("LShift_Button");
    for (auto& w : d.m_VideoWalls)
      for (int k = 0; w && k < WallCells(*w); ++k) {
        int& cell = w->m_Cells[static_cast<size_t>(k)].m_nInput;
        // A cell counts from 1 while Wrapped takes a position from 0, so passing the cell
        // unchanged already means one further. With n = 4, next turns 4 into 1; previous turns 1
        // into 1 - 2 + 4 = 3, which gives input 4.
        cell = next ? Wrapped(cell, n) : Wrapped(static_cast<int64_t>(cell) - 2 + n, n);
      }
    for (int o = 1; o <= Count(d.m_Outputs); ++o) {
      IODeviceInfo* out = Record(d.m_Outputs, o);
      // Position of the shown input counted from 0, or -1 if no input record has the output's id.
      // Such an output has nothing to step from and is left alone.
      int j = -1;
      for (int p = 1; out && p <= Count(d.m_Inputs) && j < 0; ++p)
        if (IODeviceInfo* in = Record(d.m_Inputs, p); in && in->m_nId == out->m_nId)
          j = p - 1;
      if (j < 0)
        continue;
      // With n = 4, next takes position 3 to 0 (input 1), and previous takes position 0 to 3
      // (input 4).
      const int to = next ? (j + 1) % n : (j + n - 1) % n;
      IODeviceInfo* in = Record(d.m_Inputs, to + 1);
      if (!in)
        continue;
      // Sent even when the output stays where it is.
      d.SendCommandIfLinked(PanelLine(kRouteLine, out->m_nSystemId, in->m_nSystemId));
      // Each output is looked up once and changed after its own lookup, so no output is shifted
      // twice in one press.
      out->m_nId = in->m_nId;
      SetNumbered(project, kSwitcherPage, kSwitchOutput, o, kValue, QString::number(to + 1));
    }
    markers = true;
  } else {
    return false;
  }
  return true;
}

// Returns whether the name belonged to this group. A recognised press with no usable target also
// returns true, without sending anything.
bool CSwitcherPanelLogic::OnNV540WallOrSettings(CSDevice& d, const QString& element, CDeviceProject* project) {
  auto is = [&](const char* name) { return IsSameString(element, QLatin1String(name)); };

  if (IsOfFamily(element, kWallInputButton)) {
    const int i = FamilyNumber(element, kWallInputButton);
    if (i < 1 || i > d.m_nInputs || i > Count(d.m_Inputs))
      return true;
    // The previous selector keeps only its outline.
    if (d.m_nVideoWallInput > 0)
      SetNumbered(project, kVideoWallPage, kSelectWallInput, d.m_nVideoWallInput, kFillColor, InputFillColor(i));
    // The press just remembers and highlights the input; no line goes to the device here.
    d.m_nVideoWallInput = i;
    SetNumbered(project, kVideoWallPage, kSelectWallInput, i, kFillColor, InputColor(i));
    return true;
  }
  if (is("VWRotate")) {
    const int w = d.m_nCurrentVideoWall;
    if (w < 0 || w >= static_cast<int>(d.m_VideoWalls.size()) || !d.m_VideoWalls[static_cast<size_t>(w)])
      return true;
    const VideoWallInfo& wall = *d.m_VideoWalls[static_cast<size_t>(w)];
    // The code runs 0, 1, 2 and back to 0; a stored code already above 2 also restarts at 0.
    if (++d.m_nVideoWallRotation >= kRotationCodes)
      d.m_nVideoWallRotation = 0;
    const int code = d.m_nVideoWallRotation;
    Set(project, kVideoWallPage, QStringLiteral("VWRotationNumber"), kValue, RotationCaption(code));
    LayoutVideoWallGraphic(d, wall.m_nColumns, wall.m_nRows);
    // The whole wall turns together, one line per display. System id 5 with code 1 gives
    // "SPO05SRR1". Cells that point past the output list are skipped.
    for (int k = 0; k < WallCells(wall) && k < Count(d.m_Outputs); ++k) {
      IODeviceInfo* out = Record(d.m_Outputs, static_cast<int64_t>(wall.m_nFirstOutput) + k);
      if (!out)
        continue;
      out->m_aStream[SV_SRR] = code;
      d.SendCommandIfLinked(PanelLine(kRotationLine, out->m_nSystemId, code));
    }
    return true;
  }
  if (is("OutputOn_Button") || is("OutputOff_Button")) {
    const SettingsTarget t = TargetOf(d);
    if (t.kind < 0)
      return true;
    const bool on = is("OutputOn_Button");
    // The new state goes into each affected record, while a single line covers the whole target,
    // including all outputs.
    for (IODeviceInfo* r : t.records)
      r->m_aStream[SV_OUT] = on ? 1 : 0;
    const QString line = TargetLine(t, on ? kPowerOn : kPowerOff);
    Set(d.m_pProject, kSettingsPage, QStringLiteral("OutputOn_Button"), kValue, on ? kDown : kUp);
    Set(d.m_pProject, kSettingsPage, QStringLiteral("OutputOff_Button"), kValue, on ? kUp : kDown);
    Set(d.m_pProject, kSettingsPage, QStringLiteral("Power_Title"), kValue,
        on ? QStringLiteral("Output Enable") : QStringLiteral("Output Disable"));
    d.SendCommandIfLinked(line);
    return true;
  }
  for (const LevelStep& step : kLevelSteps) {
    const bool plus = is(step.plus);
    if (!plus && !is(step.minus))
      continue;
    // The entry supplies the range and the two-letter code, and its position supplies the stream
    // field.
    const auto slider = std::find_if(kAudioSliders.begin(), kAudioSliders.end(), [&](const AudioSlider& s) {
      return QLatin1String(s.element) == QLatin1String(step.slider);
    });
    const SettingsTarget t = TargetOf(d);
    // All outputs step the first output's value: without outputs there is none.
    if (t.kind < 0 || !t.reference)
      return true;
    // The stream fields from SV_AV on must follow the order of kAudioSliders: Bass_Slider is at
    // position 2, so its value lies in SV_AV + 2. Reordering either one alone would change the
    // wrong level.
    const size_t field = static_cast<size_t>(SV_AV + (slider - kAudioSliders.begin()));
    // The value stays within 0 and max. At a limit it does not move, but the slider and the line
    // are still written.
    int v = t.reference->m_aStream[field];
    if (plus && v < slider->max)
      ++v;
    else if (!plus && v > 0)
      --v;
    // The target's records all take the stepped value: with outputs 1 and 2 at 30 and 50, a volume
    // plus press on all outputs sets both to 31 and sends "SPEAAV31". Output 3 alone would get
    // "SPE0003AV31", input 3 "SPD0003AV31".
    for (IODeviceInfo* r : t.records)
      r->m_aStream[field] = v;
    const QString line = t.kind == 0   ? PanelLine(kNV540LevelAllLine, slider->code, v)
                         : t.kind == 1 ? PanelLine(kNV540OutputLevelLine, t.number, slider->code, v)
                                       : PanelLine(kNV540InputLevelLine, t.number, slider->code, v);
    Set(project, kSettingsPage, QLatin1String(step.slider), kValue, QString::number(v));
    d.SendCommandIfLinked(line);
    return true;
  }
  if (is("VolumeMute_Button")) {
    const SettingsTarget t = TargetOf(d);
    if (t.kind < 0 || !t.reference)
      return true;
    // Toggles between 0 and 1. For all outputs the state of output 1 decides, so outputs with
    // mixed states end up alike.
    const int m = (t.reference->m_aStream[SV_MUTE] + 1) & 1;
    for (IODeviceInfo* r : t.records)
      r->m_aStream[SV_MUTE] = m;
    const QString line = TargetLine(t, m == 1 ? kMuteOn : kMuteOff);
    Set(project, kSettingsPage, QStringLiteral("VolumeMute_Button"), kValue, m == 1 ? kDown : kUp);
    d.SendCommandIfLinked(line);
    return true;
  }
  return false;
}
