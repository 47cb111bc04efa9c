// The panels with audio: presses on the matrices with audio processing (Vel8x8R, Vel6x6R), and
// the audio matrix (Tar8x8, Tar4x4) with its view. Every handler changes the model first and
// sends its line at once; a press that changed what the panel shows ends with a refresh.
//
// The audio matrix keeps its routing in the shared matrix arrays: the analog (or plain) input
// in the audio-input array, the PCM input in the video-input array, the audio type in the VGA
// flags, the PCM flag in the second-source types and each input's association in the analog
// associations. The status report writes the same arrays.
#include "switcherpanel/panellogic.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

#include <algorithm>

using namespace panel;

namespace {

QString Number(int n) { return QString::number(n); }

// These panels address entries 1 to 8 of the per-output and per-input arrays only: a larger
// count a device reports is cut there, and numbers above it are never a target.
int Bound(int count) { return std::min(count, kMatrixSize); }

// Entries are numbered from 1 as on the panel, so n has to be at least 1: a 0 would turn into a
// huge index. Callers check their number or loop from 1 first.
int& At(MatrixInts& a, int n) { return a[static_cast<size_t>(n - 1)]; }

// The audio matrix's arrays under their meaning.
MatrixInts& AnalogInput(CSDevice& d) { return d.m_aAudioInput; }
MatrixInts& PcmInput(CSDevice& d) { return d.m_aVideoInput; }
MatrixInts& AudioType(CSDevice& d) { return d.m_aVgaFlag; }
MatrixInts& PcmFlag(CSDevice& d) { return d.m_aMultiview; }
MatrixInts& Association(CSDevice& d) { return d.m_aAnalogAssoc; }
constexpr int kTypeAnalog = 0, kTypePcm = 1, kTypeSeparate = 2;
// The associations share their numbers with the audio types (0 analog, 1 PCM, 2 both or separate),
// because routing copies an input's association straight into the output's type. Changing one set
// of values means changing the other.
constexpr int kAssociationPcm = 1, kAssociationBoth = 2;

// The six level steps: plus and minus buttons, the member, and the slider whose range and
// command letters they share.
struct LevelStep {
  const char* plus;
  const char* minus;
  // A pointer to member, so that one Step serves all six level arrays.
  MatrixInts CSDevice::*member;
  const char* slider;
};
constexpr LevelStep kLevelSteps[] = {
    {"LipSyncPlus_Button", "LipSyncMinus_Button", &CSDevice::m_aLipSync, "LipSync_Slider"},
    {"BalancePlus_Button", "BalanceMinus_Button", &CSDevice::m_aBalance, "Balance_Slider"},
    {"BassPlus_Button", "BassMinus_Button", &CSDevice::m_aBass, "Bass_Slider"},
    {"MiddlePlus_Button", "MiddleMinus_Button", &CSDevice::m_aMid, "Middle_Slider"},
    {"TreblePlus_Button", "TrebleMinus_Button", &CSDevice::m_aTreble, "Treble_Slider"},
    {"VolumePlus_Button", "VolumeMinus_Button", &CSDevice::m_aVolume, "Volume_Slider"},
};

// The result of the search is used unchecked, so each slider name in kLevelSteps must have its
// entry in kAudioSliders; a new row in one table needs its match in the other.
const AudioSlider& SliderOf(const LevelStep& step) {
  return *std::find_if(kAudioSliders.begin(), kAudioSliders.end(),
                       [&](const AudioSlider& s) { return qstrcmp(s.element, step.slider) == 0; });
}

bool Is(const QString& element, const char* name) { return IsSameString(element, QLatin1String(name)); }

// The target of the settings buttons: 0 all outputs, o one output, -1 none.
constexpr int kNoTarget = -1;
// All outputs is accepted whatever the count, while a single output has to be within both the
// device's count and the arrays. With 6 outputs a selection of 7 gives no target, and with 16
// outputs a selection of 9 gives none either.
int TargetOf(const CSDevice& d) {
  const int s = d.m_nSelectedOutput;
  if (s == 0)
    return 0;
  if (d.m_nOutputs > 0 && s >= 1 && s <= d.m_nOutputs && s <= kMatrixSize)
    return s;
  return kNoTarget;
}

// What a settings press does to its target; false when there is none (nothing changed or sent).
// `one` and `all` take the target's new value and send; a toggle and a step compute it first.
struct SettingsPress {
  CSDevice& d;
  // Worked out once when the press arrives; the branches that change the selection do not use it
  // afterwards.
  int target;

  // Sets `member` of the target (every output for all) to `value` and sends one word.
  bool Set(MatrixInts& member, int value, const char* word) {
    if (target == kNoTarget)
      return false;
    if (target == 0) {
      // All outputs take one line for the whole device, not one per output, while the model is
      // filled entry by entry so that it agrees.
      for (int o = 1; o <= Bound(d.m_nOutputs); ++o)
        At(member, o) = value;
      d.SendCommand(PanelLine(kAllWordLine, word));
    } else {
      At(member, target) = value;
      d.SendCommand(PanelLine(kOutputWordLine, target, word));
    }
    return true;
  }
  // For all outputs output 1 decides, and the others follow it.
  bool Toggle(MatrixInts& member, const char* wordOn, const char* wordOff) {
    if (target == kNoTarget)
      return false;
    // Any value but 0 counts as on. With all outputs selected, output 1 off and output 2 on, both
    // end up on and the word for on is sent.
    const int now = At(member, target == 0 ? 1 : target) != 0 ? 0 : 1;
    return Set(member, now, now ? wordOn : wordOff);
  }
  // A step at its limit keeps the value and still sends it; for all outputs output 1's value
  // is stepped and copied into the others.
  bool Step(const LevelStep& step, bool up) {
    if (target == kNoTarget)
      return false;
    const AudioSlider& slider = SliderOf(step);
    MatrixInts& member = d.*step.member;
    // The range is 0 to the slider's max. At max 10, a plus on 10 stays at 10, and a minus on 0
    // stays at 0.
    int v = At(member, target == 0 ? 1 : target);
    if (up && v < slider.max)
      ++v;
    else if (!up && v > 0)
      --v;
    if (target == 0) {
      for (int o = 1; o <= Bound(d.m_nOutputs); ++o)
        At(member, o) = v;
      d.SendCommand(PanelLine(kLevelAllLine, slider.code, v));
    } else {
      At(member, target) = v;
      d.SendCommand(PanelLine(kLevelLine, target, slider.code, v));
    }
    return true;
  }
  // The level buttons: -1 when `element` is none of them, else whether the press acted.
  int Levels(const QString& element) {
    // Step's bool becomes 0 or 1 here, which leaves -1 free to mean that the element is no level
    // button. Callers therefore test for 0 or more to end their chain of names, and for more than
    // 0 to refresh.
    for (const LevelStep& step : kLevelSteps) {
      if (Is(element, step.plus))
        return Step(step, true);
      if (Is(element, step.minus))
        return Step(step, false);
    }
    return -1;
  }
};

const QString kSwitcher8x8Page = QStringLiteral("Switcher8x8_Page");
const QString kSwitcher16x8Page = QStringLiteral("Switcher16x8_Page");

}  // namespace

// --- Vel8x8R and Vel6x6R

void CSwitcherPanelLogic::OnProcessingMatrixEvent(CSDevice& d, const QString& element, CDeviceProject* project) {
  // The cut counts bound the loops and the array indexes below; the check for the settings page
  // uses the device's own count instead.
  const int outputs = Bound(d.m_nOutputs);
  const int inputs = Bound(d.m_nInputs);
  // A reference, so a selection made in the chain below is stored in the device at once and is
  // what the marker code at the end reads.
  int& s = d.m_nSelectedOutput;
  SettingsPress settings{d, TargetOf(d)};
  // Set by the branches whose press needs the panel redrawn; left false, the handler ends before
  // the refresh.
  bool markers = false;

  // Sets all three tab buttons on each change of page, so that the one pressed is down and the
  // others are up.
  auto tabs = [&](const char* down) {
    for (const char* tab : {"Switcher_Button", "Settings_Button", "Presets_Button"})
      Set(project, QString(), QLatin1String(tab), kValue, qstrcmp(tab, down) == 0 ? kDown : kUp);
  };
  auto route = [&](int o, int input) {
    At(d.m_aVideoInput, o) = input;
    d.SendCommand(PanelLine(kRouteLine, o, input));
  };

  if (Is(element, "Switcher_Button")) {
    // Back to the plain routing family, which PassThru_Button reads to choose its command line.
    d.m_nAudioInputMode = 0;
    tabs("Switcher_Button");
    if (m_pProjects)
      m_pProjects->ShowPage(project, kMainPage, kSwitcherPage, QString());
  } else if (Is(element, "Settings_Button")) {
    // The settings page needs something to show: it opens only when the device has outputs and the
    // selection is 0 or one of them. Otherwise the tabs stay as they were.
    if (d.m_nOutputs > 0 && s >= 0 && s <= d.m_nOutputs) {
      tabs("Settings_Button");
      if (m_pProjects)
        m_pProjects->ShowPage(project, kMainPage, kSettingsPage, QString());
    }
  } else if (Is(element, "Presets_Button")) {
    ReportNoPresets(d);
  } else if (Is(element, "AllOutputs_Button")) {
    // The input markers are cleared here and set again at the end from output 1, which stands for
    // all outputs.
    s = 0;
    for (int o = 1; o <= outputs; ++o)
      SetNumbered(project, kSwitcherPage, kSelectOutput, o, kVisible, kShown);
    for (int i = 1; i <= inputs; ++i)
      SetNumbered(project, kSwitcherPage, kSelectInput, i, kVisible, kHidden);
    markers = true;
  } else if (IsOfFamily(element, kButtonOutput)) {
    const int o = FamilyNumber(element, kButtonOutput);
    // A refused number leaves the old selection in place and skips the refresh.
    if (o < 1 || o > outputs)
      return;
    s = o;
    markers = true;
  } else if (IsOfFamily(element, kButtonInput)) {
    d.m_nAudioInputMode = 0;  // also when the number is refused
    const int i = FamilyNumber(element, kButtonInput);
    if (i < 1 || i > inputs)
      return;
    // A single output gets its own line and all outputs share one. A selection that is neither
    // routes and sends nothing, though the refresh still runs.
    if (s >= 1 && s <= outputs) {
      route(s, i);  // also when routed there already
    } else if (s == 0) {
      for (int o = 1; o <= outputs; ++o)
        At(d.m_aVideoInput, o) = i;
      d.SendCommand(PanelLine(kRouteAllLine, i));
    }
    markers = true;
  } else if (Is(element, "PassThru_Button")) {
    // Without inputs the remainder below would divide by zero.
    if (inputs < 1)
      return;
    // Output o takes input o, starting again at 1 when the inputs run out: with 8 outputs and 6
    // inputs, outputs 7 and 8 get inputs 1 and 2.
    for (int o = 1, k = 0; o <= outputs; ++o, k = (k + 1) % inputs) {
      At(d.m_aVideoInput, o) = k + 1;
      d.SendCommand(PanelLine(d.m_nAudioInputMode == 1 ? kAnalogRouteLine : kRouteLine, o, k + 1));
    }
    markers = true;
  } else if (Is(element, "LShift_Button") || Is(element, "RShift_Button")) {
    const int n = inputs;
    if (n < 1)
      return;
    const bool left = Is(element, "LShift_Button");
    // Every output moves, whatever is selected, and each sends its own line. An output with no
    // input yet (below 1) is passed over, having nothing to move from.
    for (int o = 1; o <= outputs; ++o) {
      const int v = At(d.m_aVideoInput, o);
      if (v < 1)
        continue;
      // Left goes up by one and right goes down by one, both in a ring. With 8 inputs, left takes
      // 3 to 4 and 8 to 1; right takes 3 to 2 and 1 to 8, where adding n - 1 in place of
      // subtracting 1 keeps the dividend from going negative.
      route(o, left ? v % n + 1 : (v - 1 + n - 1) % n + 1);
    }
    markers = true;
  } else if (Is(element, "VMute_Button")) {
    // Toggle answers false when there is no target, so such a press sends nothing and also skips
    // the refresh.
    markers = settings.Toggle(d.m_aVideoMute, "VME", "VMD");
  } else if (Is(element, "OutputOn_Button")) {
    markers = settings.Set(d.m_aOutputOn, 1, "ON");
  } else if (Is(element, "OutputOff_Button")) {
    markers = settings.Set(d.m_aOutputOn, 0, "OFF");
  } else if (const int acted = settings.Levels(element); acted >= 0) {
    // The step was already taken and sent while the condition was evaluated; only the need for a
    // refresh is left to note.
    markers = acted > 0;
  } else if (Is(element, "VolumeMute_Button")) {
    markers = settings.Toggle(d.m_aMute, "AE", "AD");
  }
  if (!markers)
    return;

  // The markers are set after the refresh, so that theirs are the last values written.
  RefreshPanel(d);
  int shown = 0;
  // Output 1's input stands for all outputs, even when the others are routed elsewhere.
  if (s == 0)
    shown = At(d.m_aVideoInput, 1);
  else if (s > 0 && s <= outputs)
    shown = At(d.m_aVideoInput, s);
  // A shown of 0 means no input to mark, and this loop then hides the marker of each input.
  for (int i = 1; i <= inputs; ++i)
    SetNumbered(project, kSwitcherPage, kSelectInput, i, kVisible, shown > 0 && i == shown ? kShown : kHidden);
  for (int o = 1; o <= outputs; ++o)
    SetNumbered(project, kSwitcherPage, kSelectOutput, o, kVisible, s == 0 || o == s ? kShown : kHidden);
}

// --- the audio matrix

void CSwitcherPanelLogic::RefreshAudioMatrix(CSDevice& d) {
  // Fills the view from the model alone and sends nothing to the device, so it can run after a
  // press or a status change alike. It sets the input markers, names, types and levels; the output
  // markers are left to the press handler.
  CDeviceProject* project = d.m_pProject;
  const int outputs = Bound(d.m_nOutputs);
  const int inputs = Bound(d.m_nInputs);
  const int s = d.m_nSelectedOutput;
  int shown = 0;  // the output whose values the panel shows; 0 none, its values then all 0
  if (s == 0) {
    shown = 1;
    Set(project, kSettingsPage, QStringLiteral("VideoWallSettings_Text"), kValue,
        QStringLiteral("All Outputs Settings"));
  } else if (s >= 1 && s <= outputs) {
    shown = s;
    Set(project, kSettingsPage, QStringLiteral("VideoWallSettings_Text"), kValue,
        QString::asprintf("Output %d Settings", s));
  }
  // With no output to show it gives 0, which matches no input number, so the loop below hides
  // every input marker.
  auto of = [&](MatrixInts& a) { return shown > 0 ? At(a, shown) : 0; };
  const int analog = of(AnalogInput(d));
  const int type = of(AudioType(d));
  const int pcmFlag = of(PcmFlag(d));

  for (int i = 1; i <= inputs; ++i) {
    const bool routed = i == analog;
    SetNumbered(project, kSwitcher8x8Page, kSelectInput, i, kVisible, routed ? kShown : kHidden);
    // The 16x8 page has two markers an input. For an output on input 3, type PCM lights only the
    // PCM marker of 3; another type lights the analog one, and the PCM one as well when the PCM
    // flag is 1. The 8x8 page has a single marker, which ignores the type.
    const bool pcmOnly = routed && type == kTypePcm;
    SetNumbered(project, kSwitcher16x8Page, kSelectInput, i, kVisible, routed && !pcmOnly ? kShown : kHidden);
    SetNumbered(project, kSwitcher16x8Page, QStringLiteral("SelectPCMInput_"), i, kVisible,
                pcmOnly || (routed && pcmFlag == 1) ? kShown : kHidden);

    // The three association buttons work as a radio group: any value other than PCM or both falls
    // to the LR button, so exactly one is down for each input.
    const int association = At(Association(d), i);
    SetNumbered(project, kSwitcher8x8Page, QStringLiteral("ButtonIT_LR_"), i, kValue,
                association != kAssociationPcm && association != kAssociationBoth ? kDown : kUp);
    SetNumbered(project, kSwitcher8x8Page, QStringLiteral("ButtonIT_PCM_"), i, kValue,
                association == kAssociationPcm ? kDown : kUp);
    SetNumbered(project, kSwitcher8x8Page, QStringLiteral("ButtonIT_BOTH_"), i, kValue,
                association == kAssociationBoth ? kDown : kUp);

    // The list of inputs can be shorter than the count or hold empty entries; the names of such
    // inputs are left as they are.
    if (static_cast<int>(d.m_Inputs.size()) >= i && d.m_Inputs[static_cast<size_t>(i - 1)]) {
      const IODeviceInfo& in = *d.m_Inputs[static_cast<size_t>(i - 1)];
      SetNumbered(project, kSwitcher8x8Page, kNameInput, i, kValue, in.m_strName);
      // On this page the two name rows are filled from m_strHost and m_strMAC, not from the
      // input's name.
      SetNumbered(project, kSwitcher16x8Page, kNameInput, i, kValue, in.m_strHost);
      SetNumbered(project, kSwitcher16x8Page, QStringLiteral("NamePCMInput_"), i, kValue, in.m_strMAC);
    }
  }

  for (int n = 1; n <= outputs; ++n) {
    const int t = At(AudioType(d), n);
    const QString kind = t == kTypeSeparate ? QStringLiteral("Separate Analog and PCM") : QStringLiteral("Analog & PCM");
    SetNumbered(project, kSwitcher8x8Page, QStringLiteral("TypeOutput_"), n, kValue, kind);
    SetNumbered(project, kSwitcher16x8Page, QStringLiteral("TypeOutput_"), n, kValue, kind);
    // Only the plain PCM type reads the PCM array; an output of the separate type shows its analog
    // input.
    const bool pcm = t == kTypePcm;
    const int input = pcm ? At(PcmInput(d), n) : At(AnalogInput(d), n);
    SetNumbered(project, kSwitcher8x8Page, kSwitchOutput, n, kValue, Number(input));
    // The suffix tells the two halves of this page apart: input 3 reads "3 P" on PCM and "3 A"
    // otherwise. The 8x8 page shows the bare number.
    SetNumbered(project, kSwitcher16x8Page, kSwitchOutput, n, kValue,
                QString::asprintf(pcm ? "%d P" : "%d A", input));
    if (static_cast<int>(d.m_Outputs.size()) >= n && d.m_Outputs[static_cast<size_t>(n - 1)]) {
      const QString& name = d.m_Outputs[static_cast<size_t>(n - 1)]->m_strName;
      SetNumbered(project, kSwitcher8x8Page, kNameOutput, n, kValue, name);
      SetNumbered(project, kSwitcher16x8Page, kNameOutput, n, kValue, name);
    }
  }

  // All outputs show output 1's settings.
  if (s < 0 || s > outputs || outputs < 1)
    return;
  // Past the check above, shown is a real output, so the zeros that stand for no output cannot
  // reach the sliders; with an invalid selection they keep their last values.
  const QString volume = Number(of(d.m_aVolume));
  // Volume and mute are on all three pages and are set on each, so that they agree when the page
  // changes; the other levels are on the settings page only.
  for (const QString& sub : {kSettingsPage, kSwitcher8x8Page, kSwitcher16x8Page})
    Set(project, sub, QStringLiteral("Volume_Slider"), kValue, volume);
  Set(project, kSettingsPage, QStringLiteral("Balance_Slider"), kValue, Number(of(d.m_aBalance)));
  Set(project, kSettingsPage, QStringLiteral("Bass_Slider"), kValue, Number(of(d.m_aBass)));
  Set(project, kSettingsPage, QStringLiteral("Middle_Slider"), kValue, Number(of(d.m_aMid)));
  Set(project, kSettingsPage, QStringLiteral("Treble_Slider"), kValue, Number(of(d.m_aTreble)));
  Set(project, kSettingsPage, QStringLiteral("LipSync_Slider"), kValue, Number(of(d.m_aLipSync)));
  Set(project, kSettingsPage, QStringLiteral("Mono_Button"), kValue, of(d.m_aMono) > 0 ? kDown : kUp);
  const QString mute = of(d.m_aMute) > 0 ? kDown : kUp;
  for (const QString& sub : {kSettingsPage, kSwitcher8x8Page, kSwitcher16x8Page})
    Set(project, sub, QStringLiteral("VolumeMute_Button"), kValue, mute);
  // One flag drives both buttons and the title, so the two buttons are always opposite.
  const bool on = of(d.m_aOutputOn) > 0;
  Set(project, kSettingsPage, QStringLiteral("OutputOn_Button"), kValue, on ? kDown : kUp);
  Set(project, kSettingsPage, QStringLiteral("OutputOff_Button"), kValue, on ? kUp : kDown);
  Set(project, kSettingsPage, QStringLiteral("Power_Title"), kValue,
      on ? QStringLiteral("Output Enable") : QStringLiteral("Output Disable"));
}

// Sorts a press by the element's name: page changes, selection, routing, associations, then
// settings. Branches that return early, or leave markers false, skip the refresh at the end.
// m_nAudioInputMode carries over between presses: 0 is the plain family of the 8x8 page, 1 the
// analog and PCM family of the 16x8 page.
void CSwitcherPanelLogic::OnAudioMatrixEvent(CSDevice& d, const QString& element, CDeviceProject* project) {
  const int outputs = Bound(d.m_nOutputs);
  const int inputs = Bound(d.m_nInputs);
  int& s = d.m_nSelectedOutput;
  SettingsPress settings{d, TargetOf(d)};
  bool markers = false;

  auto page = [&](const char* button, const QString& subPage) {
    for (const char* tab : {"Switcher8x8_Button", "Switcher16x8_Button", "Settings_Button", "Presets_Button"})
      Set(project, QString(), QLatin1String(tab), kValue, qstrcmp(tab, button) == 0 ? kDown : kUp);
    if (m_pProjects)
      m_pProjects->ShowPage(project, kMainPage, subPage, QString());
  };
  // Sets output o (every output for 0) in the family the press belongs to, then sends.
  struct Route {
    int type;     // -1: the association of the input
    int pcmFlag;  // -1: left alone
    // The line for one output takes the output and the input; the line for all takes the input
    // alone.
    const char* one;
    const char* all;
  };
  auto route = [&](const Route& r, int input) {
    auto store = [&](int o) {
      // The association is copied at the time of routing, so a later change of it does not reach
      // outputs routed before.
      At(AudioType(d), o) = r.type < 0 ? At(Association(d), input) : r.type;
      if (r.pcmFlag >= 0)
        At(PcmFlag(d), o) = r.pcmFlag;
      // A routing press puts the input in both arrays whatever the type, so the one read for the
      // output's type holds the new number.
      At(AnalogInput(d), o) = input;
      At(PcmInput(d), o) = input;
    };
    if (s >= 1 && s <= outputs) {
      store(s);
      d.SendCommand(PanelLine(r.one, s, input));
    } else if (s == 0) {
      for (int o = 1; o <= outputs; ++o)
        store(o);
      d.SendCommand(PanelLine(r.all, input));
    }
  };
  // A routing family's button: the family changes before the number is checked.
  auto family = [&](const QString& prefix, int mode, const Route& r) {
    // Changed even when the number is refused, so the press still decides how a later
    // PassThru_Button or shift acts.
    d.m_nAudioInputMode = mode;
    const int n = FamilyNumber(element, prefix);
    if (n < 1 || n > inputs)
      return false;
    route(r, n);
    // True for any valid number, so the panel is refreshed even when the selection let nothing be
    // routed.
    return true;
  };
  auto associate = [&](const QString& prefix, int association) {
    const int n = FamilyNumber(element, prefix);
    if (n < 1 || n > inputs)
      return;
    // Belongs to the input, so the selected output plays no part. The model counts from 0 and the
    // line from 1: LR is stored as 0 and sent as 1, and both is stored as 2 and sent as 3.
    At(Association(d), n) = association;
    // With no refresh to follow, the three buttons are set here by hand: the one pressed down, the
    // other two up.
    for (const char* p : {"ButtonIT_LR_", "ButtonIT_PCM_", "ButtonIT_BOTH_"})
      SetNumbered(project, kSwitcher8x8Page, QLatin1String(p), n, kValue, QLatin1String(p) == prefix ? kDown : kUp);
    // The outputs on this input keep their type until routed again: no refresh.
    d.SendCommand(PanelLine(kAssociationLine, n, association + 1));
  };
  const QString lr = QStringLiteral("ButtonIT_LR_"), pcm = QStringLiteral("ButtonIT_PCM_"),
                both = QStringLiteral("ButtonIT_BOTH_"), analogButton = QStringLiteral("ButtonAnalogInput_"),
                pcmButton = QStringLiteral("ButtonPCMInput_");

  if (Is(element, "Switcher8x8_Button")) {
    // The page decides the family that PassThru_Button and the shifts work in from now on.
    d.m_nAudioInputMode = 0;
    page("Switcher8x8_Button", kSwitcher8x8Page);
  } else if (Is(element, "Switcher16x8_Button")) {
    d.m_nAudioInputMode = 1;
    page("Switcher16x8_Button", kSwitcher16x8Page);
  } else if (Is(element, "Settings_Button")) {
    if (d.m_nOutputs > 0 && s >= 0 && s <= d.m_nOutputs)
      page("Settings_Button", kSettingsPage);
  } else if (Is(element, "Presets_Button")) {
    ReportNoPresets(d);
  } else if (Is(element, "AllOutputs_Button")) {
    // The output markers are set on both switcher pages, so that either is right when it is next
    // shown.
    s = 0;
    for (int n = 1; n <= outputs; ++n)
      for (const QString& sub : {kSwitcher8x8Page, kSwitcher16x8Page})
        SetNumbered(project, sub, kSelectOutput, n, kVisible, kShown);
    for (int n = 1; n <= inputs; ++n)
      for (const QString& sub : {kSwitcher8x8Page, kSwitcher16x8Page})
        SetNumbered(project, sub, kSelectInput, n, kVisible, kHidden);
    markers = true;
  } else if (IsOfFamily(element, kButtonOutput)) {
    const int n = FamilyNumber(element, kButtonOutput);
    if (n < 1 || n > outputs)
      return;
    s = n;
    markers = true;
  } else if (IsOfFamily(element, kButtonInput)) {
    // Takes the type from the input's association and leaves the PCM flag alone: an input
    // associated with both gives its outputs the separate type.
    markers = family(kButtonInput, 0, {-1, -1, kRouteLine, kRouteAllLine});
  } else if (IsOfFamily(element, analogButton)) {
    // Clears the PCM flag, so the input's PCM marker goes out along with the change to analog.
    markers = family(analogButton, 1, {kTypeAnalog, 0, kAnalogRouteLine, kAnalogRouteAllLine});
  } else if (IsOfFamily(element, pcmButton)) {
    markers = family(pcmButton, 1, {kTypePcm, 1, kPcmRouteLine, kPcmRouteAllLine});
  } else if (IsOfFamily(element, lr)) {
    associate(lr, 0);
  } else if (IsOfFamily(element, pcm)) {
    associate(pcm, kAssociationPcm);
  } else if (IsOfFamily(element, both)) {
    associate(both, kAssociationBoth);
  } else if (Is(element, "PassThru_Button")) {
    if (inputs < 1)
      return;
    // Read once before the loop, so all outputs are routed in the same family.
    const bool analogFamily = d.m_nAudioInputMode == 1;
    for (int o = 1, k = 0; o <= outputs; ++o, k = (k + 1) % inputs) {
      At(PcmInput(d), o) = At(AnalogInput(d), o) = k + 1;
      // In the plain family each output takes the type of the input it lands on, so the types can
      // differ along the row; in the other family all become analog.
      At(AudioType(d), o) = analogFamily ? kTypeAnalog : At(Association(d), k + 1);
      d.SendCommand(PanelLine(analogFamily ? kAnalogRouteLine : kRouteLine, o, k + 1));
    }
    markers = true;
  } else if (Is(element, "LShift_Button") || Is(element, "RShift_Button")) {
    const int n = inputs;
    if (n < 1)
      return;
    const bool left = Is(element, "LShift_Button");
    for (int o = 1; o <= outputs; ++o) {
      // The plain family moves in a ring of the inputs alone, without a PCM half.
      if (d.m_nAudioInputMode != 1) {
        const int v = At(AnalogInput(d), o);
        if (v < 1)
          continue;
        // With 8 inputs, left takes 8 to 1 and right takes 1 to 8. Since v is at least 1, adding n
        // keeps the dividend at 0 or more, even with a single input.
        const int next = left ? v % n + 1 : (v - 2 + n) % n + 1;
        At(AudioType(d), o) = At(Association(d), next);
        At(AnalogInput(d), o) = At(PcmInput(d), o) = next;
        d.SendCommand(PanelLine(kRouteLine, o, next));
        continue;
      }
      // The analog and PCM family: one ring of analog 1 to n, then PCM 1 to n.
      const bool onPcm = At(AudioType(d), o) == kTypePcm;
      // The output's type says which half of the ring it stands in, and so which array holds its
      // position.
      const int v = onPcm ? At(PcmInput(d), o) : At(AnalogInput(d), o);
      if (v < 1)
        continue;
      // With 8 inputs the halves join at both ends: left goes from analog 8 to PCM 1 and from PCM
      // 8 to analog 1; right goes from analog 1 to PCM 8 and from PCM 1 to analog 8.
      const bool wraps = left ? v % n == 0 : v == 1;
      const int next = wraps ? (left ? 1 : n) : (left ? v % n + 1 : (v - 2 + n) % n + 1);
      // Crossing an end changes the half and any other step keeps it, hence the comparison of the
      // two flags: from PCM, a wrap gives analog.
      const bool toPcm = onPcm != wraps;
      // A wrap stores the type of the half entered. Without one, a PCM output already has its
      // type, while any other is set to analog, which also turns a separate output into an analog
      // one.
      if (wraps)
        At(AudioType(d), o) = toPcm ? kTypePcm : kTypeAnalog;
      else if (!onPcm)
        At(AudioType(d), o) = kTypeAnalog;
      At(toPcm ? PcmInput(d) : AnalogInput(d), o) = next;
      d.SendCommand(PanelLine(toPcm ? kPcmRouteLine : kAnalogRouteLine, o, next));
    }
    markers = true;
  } else if (Is(element, "Mono_Button")) {
    markers = settings.Toggle(d.m_aMono, "MNE", "MND");
  } else if (Is(element, "OutputOn_Button")) {
    // The words for output on and off differ from those the processing matrices use, so the two
    // handlers cannot share these branches as they stand.
    markers = settings.Set(d.m_aOutputOn, 1, "DD");
  } else if (Is(element, "OutputOff_Button")) {
    markers = settings.Set(d.m_aOutputOn, 0, "DE");
  } else if (const int acted = settings.Levels(element); acted >= 0) {
    markers = acted > 0;
  } else if (Is(element, "VolumeMute_Button")) {
    markers = settings.Toggle(d.m_aMute, "AE", "AD");
  }
  // Page changes, associations and settings presses without a target end here, with nothing more
  // to redraw.
  if (!markers)
    return;

  RefreshPanel(d);
  // All outputs marks the whole row, and a single selection marks just its own button, on both
  // switcher pages.
  for (int n = 1; n <= outputs; ++n)
    for (const QString& sub : {kSwitcher8x8Page, kSwitcher16x8Page})
      SetNumbered(project, sub, kSelectOutput, n, kVisible, s == 0 || n == s ? kShown : kHidden);
}
