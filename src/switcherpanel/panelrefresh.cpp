// The panel refresh: the whole view of the device's kind rewritten from the device model, with
// no change detection.
#include "switcherpanel/panellogic.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/panelcommands.h"

#include <algorithm>

using namespace panel;

namespace {

QString Number(int n) { return QString::number(n); }

// Loops over the eight-entry arrays stop at their end, whatever count a device reports.
int MatrixCount(int count) { return std::min(count, kMatrixSize); }

}  // namespace

// FitPanelToDevice stores the project in the device before calling here, and OnPanelSlider calls
// here after changing a level, so both rely on m_pProject already being set. A device bound to no
// panel returns before any of its model is read.
void CSwitcherPanelLogic::RefreshPanel(CSDevice& device) {
  if (!device.m_pProject)
    return;
  switch (device.m_nKind) {
  case KIND_VEL8X8NT:
  case KIND_VEL6X6NT:
  case KIND_8X8SLIM:
  case KIND_8X8PAQ:
  case KIND_4X4PAQ:
  case KIND_LU8X8E:
  case KIND_LU4X4E:
    RefreshRoutingMatrix(device);
    break;
  case KIND_VEL8X8R:
  case KIND_VEL6X6R:
    RefreshProcessingMatrix(device);
    break;
  case KIND_TAR8X8:
    RefreshAudioMatrix(device);
    break;
  default:
    // The video-wall processor, the multiviewer and the audio matrix have views of their own;
    // every other kind shows nothing from the model.
    break;
  }
}

// Routes are stored per output: m_aVideoInput[n - 1] holds the input number that output n shows.
// With {3, 1} in the first two entries, the element of output 1 reads "3" and that of output 2
// reads "1".
void CSwitcherPanelLogic::RefreshRoutingMatrix(CSDevice& d) {
  CDeviceProject* project = d.m_pProject;
  const bool names = d.m_nKind == KIND_VEL6X6NT || d.m_nKind == KIND_VEL8X8NT;
  const int outputs = MatrixCount(d.m_nOutputs);
  for (int n = 1; n <= outputs; ++n) {
    SetNumbered(project, QString(), kSwitchOutput, n, kValue, Number(d.m_aVideoInput[n - 1]));
    // The name records are counted separately from m_nOutputs, so the size is checked before
    // indexing; an output without a record keeps the name already on the panel.
    if (names && static_cast<int>(d.m_Outputs.size()) >= n)
      SetNumbered(project, QString(), kNameOutput, n, kValue, d.m_Outputs[n - 1]->m_strName);
  }
  // A selection outside 1 to the output count leaves the input markers as they were.
  if (d.m_nSelectedOutput >= 1 && d.m_nSelectedOutput <= outputs) {
    const int routed = d.m_aVideoInput[d.m_nSelectedOutput - 1];
    // Every input is written, not just the routed one, because the marker of the previous route
    // has to be hidden as well. A route of 0 matches no input and hides them all.
    for (int i = 1; i <= d.m_nInputs; ++i)
      SetNumbered(project, QString(), kSelectInput, i, kVisible, i == routed ? kShown : kHidden);
  }
  if (names)
    for (int i = 1; i <= d.m_nInputs && i <= static_cast<int>(d.m_Inputs.size()); ++i)
      SetNumbered(project, QString(), kNameInput, i, kValue, d.m_Inputs[i - 1]->m_strName);
}

// Selection 0 means all outputs, 1 to the output count means a single one. Routes and names are
// refreshed for any selection, the level controls only for a single output.
void CSwitcherPanelLogic::RefreshProcessingMatrix(CSDevice& d) {
  CDeviceProject* project = d.m_pProject;
  const int outputs = MatrixCount(d.m_nOutputs);
  const int selected = d.m_nSelectedOutput;
  const bool one = selected >= 1 && selected <= outputs;
  // With all outputs selected, output 1 stands in for the rest when the routed input is marked.
  // Any other selection outside the range leaves this at 0, which also keeps the heading
  // unchanged.
  int shown = 0;  // the output whose settings the page shows, 0 none
  if (selected == 0) {
    shown = 1;
    Set(project, kSettingsPage, QStringLiteral("VideoWallSettings_Text"), kValue,
        QStringLiteral("All Outputs Settings"));
  } else if (one) {
    shown = selected;
    Set(project, kSettingsPage, QStringLiteral("VideoWallSettings_Text"), kValue,
        QString::asprintf("Output %d Settings", selected));
  }
  // The fallback 0 keeps the index from going below the array, and since inputs count from 1 it
  // marks none of them.
  const int routed = shown > 0 ? d.m_aVideoInput[shown - 1] : 0;
  for (int i = 1; i <= d.m_nInputs; ++i) {
    SetNumbered(project, kSwitcherPage, kSelectInput, i, kVisible, i == routed ? kShown : kHidden);
    if (static_cast<int>(d.m_Inputs.size()) >= i)
      SetNumbered(project, kSwitcherPage, kNameInput, i, kValue, d.m_Inputs[i - 1]->m_strName);
  }
  for (int n = 1; n <= outputs; ++n) {
    SetNumbered(project, kSwitcherPage, kSwitchOutput, n, kValue, Number(d.m_aVideoInput[n - 1]));
    if (static_cast<int>(d.m_Outputs.size()) >= n)
      SetNumbered(project, kSwitcherPage, kNameOutput, n, kValue, d.m_Outputs[n - 1]->m_strName);
  }
  // With all outputs selected there is no one output to take levels from, so the sliders and
  // buttons below keep what they show.
  if (!one)
    return;
  const size_t o = static_cast<size_t>(selected - 1);
  // Volume, like its mute button further down, has an element on both the settings and the
  // switcher page; both are written so the two pages agree.
  const QString volume = Number(d.m_aVolume[o]);
  Set(project, kSettingsPage, QStringLiteral("Volume_Slider"), kValue, volume);
  Set(project, kSwitcherPage, QStringLiteral("Volume_Slider"), kValue, volume);
  Set(project, kSettingsPage, QStringLiteral("Balance_Slider"), kValue, Number(d.m_aBalance[o]));
  Set(project, kSettingsPage, QStringLiteral("Bass_Slider"), kValue, Number(d.m_aBass[o]));
  Set(project, kSettingsPage, QStringLiteral("Middle_Slider"), kValue, Number(d.m_aMid[o]));
  Set(project, kSettingsPage, QStringLiteral("Treble_Slider"), kValue, Number(d.m_aTreble[o]));
  Set(project, kSettingsPage, QStringLiteral("LipSync_Slider"), kValue, Number(d.m_aLipSync[o]));
  Set(project, kSettingsPage, QStringLiteral("VMute_Button"), kValue, d.m_aVideoMute[o] > 0 ? kDown : kUp);
  const QString mute = d.m_aMute[o] > 0 ? kDown : kUp;
  Set(project, kSettingsPage, QStringLiteral("VolumeMute_Button"), kValue, mute);
  Set(project, kSwitcherPage, QStringLiteral("VolumeMute_Button"), kValue, mute);
  // The on and off buttons are written as a pair from one flag, so exactly one of them is down.
  const bool on = d.m_aOutputOn[o] > 0;
  Set(project, kSettingsPage, QStringLiteral("OutputOn_Button"), kValue, on ? kDown : kUp);
  Set(project, kSettingsPage, QStringLiteral("OutputOff_Button"), kValue, on ? kUp : kDown);
  Set(project, kSettingsPage, QStringLiteral("Power_Title"), kValue,
      on ? QStringLiteral("Output Enable") : QStringLiteral("Output Disable"));
}
