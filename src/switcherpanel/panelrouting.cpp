// The routing step for one output and the panel sliders.
#include "switcherpanel/panellogic.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

#include <QStringList>

#include <algorithm>

using namespace panel;

namespace {
// An output whose unit has not taken the route the user chose: its route is marked.
constexpr int kStateRouteNotTaken = 0x100;
}  // namespace

// For kinds other than the IP switcher this only sends a line and leaves the model's route
// untouched. PanelLine takes the output first: input 3 to output 5 is PanelLine(kRouteLine, 5, 3).
// A zero result from SendCommand counts as not taken and is kept for ReportUnsentRoutes.
bool CSwitcherPanelLogic::RouteOutput(CSDevice& device, int input, int output) {
  if (device.m_nKind == KIND_IP_SWITCHER)
    return RouteOnIPSwitcher(device, input, output);
  // The numbers go out as they are: the switcher answers for its own size.
  if (device.SendCommand(PanelLine(kRouteLine, output, input)) != 0)
    return true;
  ++m_nLinkDown;
  return false;
}

// True does not mean that something was sent: a route kept only in the model returns true too,
// with its cause counted for ReportUnsentRoutes. False means a number outside the records, an
// empty record, or a request the ring refused.
bool CSwitcherPanelLogic::RouteOnIPSwitcher(CSDevice& d, int input, int output) {
  if (input < 1 || input > static_cast<int>(d.m_Inputs.size()) || output < 1 ||
      output > static_cast<int>(d.m_Outputs.size()))
    return false;
  IODeviceInfo* in = d.m_Inputs[static_cast<size_t>(input - 1)].get();
  IODeviceInfo* out = d.m_Outputs[static_cast<size_t>(output - 1)].get();
  if (!in || !out)
    return false;
  // The route is held as the input's id copied into the output, and it is written before any check
  // of host, link or unit, so the choice stays in the model even when nothing goes out.
  out->m_nId = in->m_nId;
  if (!m_pHost)
    return true;
  const int group = out->m_nId;
  QString address;
  int current = 0;
  // The index alone is not enough, since the receiver table may have changed since it was taken;
  // the MAC must match as well. On success the call also fills the address and the group compared
  // below.
  if (out->m_nIndex >= 0 && out->m_nIndex < m_pHost->IPReceiverCount() &&
      m_pHost->GetIPReceiver(out->m_nIndex, out->m_strMAC, address, current)) {
    // The unit has it, or a change on its way gives it: nothing to send, nothing to say.
    const bool there = current == group;
    // The model keeps the route; the press's status line says why the unit did not get it.
    if (d.m_bLinked < 1) {
      m_nNotLinked += there ? 0 : 1;
      return true;
    }
    // Bit 0x01 must be set and bit 0x10 clear to go on: a state of 0x01 passes, while 0x00 and
    // 0x11 both stop here.
    if (!(out->m_nState & 0x01) || (out->m_nState & 0x10)) {
      m_nUnbound += there ? 0 : 1;
      return true;
    }
    // The route is the user's, shown and unsent, until the unit's own Done; a request the ring
    // refused leaves it so, and the press says so. A route back to what the unit has drops a
    // group the user chose before and the unit did not take.
    const bool queued = there || m_pHost->QueueIPCommand(FormatIPAddress(address), kSetGroupIdCommand,
                                                         QString::number(group), QString(), kReceiverTarget);
    // Only the one flag changes and the other state bits survive: 0x001 becomes 0x101 after a
    // refusal and returns to 0x001 once a request is queued or none is needed.
    out->m_nState = queued ? (out->m_nState & ~kStateRouteNotTaken) : (out->m_nState | kStateRouteNotTaken);
    m_pHost->SetIPReceiverGroup(out->m_nIndex, group);
    // Selecting the receiver again comes after its group is set, so that Properties is rebuilt
    // with the new group.
    if (m_pHost->SelectedIPReceiver() == out->m_nIndex)
      m_pHost->SelectIPReceiver(out->m_nIndex);
    if (!queued)
      ++m_nRefusedRequests;
    return queued;
  }
  // No receiver matched the index and MAC, so there is no current group to compare with and the
  // route always counts as unsent.
  if (d.m_bLinked < 1)
    ++m_nNotLinked;
  else
    ++m_nUnbound;
  if (m_pHost->SelectedSwitcherOutput() == out)
    m_pHost->SelectSwitcherOutput(out, true);
  return true;
}

// The counters add up over all outputs of one press and are reported in a single line. Two unbound
// outputs and one refused request give "2 output(s) bound to no unit; 1 route request(s) not
// queued".
void CSwitcherPanelLogic::ReportUnsentRoutes(const CSDevice& d) {
  QStringList why;
  if (m_nNotLinked > 0)
    why << QStringLiteral("the configuration is not linked to the real devices: press \"Link\" "
                          "(Link Real Devices with IP System Configuration) in the IP System pane");
  if (m_nUnbound > 0)
    why << QStringLiteral("%1 output(s) bound to no unit").arg(m_nUnbound);
  if (m_nRefusedRequests > 0)
    why << QStringLiteral("%1 route request(s) not queued").arg(m_nRefusedRequests);
  if (m_nLinkDown > 0)
    why << QStringLiteral("the link to the switcher is down");
  // The reset comes before the early return, so a press handled without a host does not leave its
  // counts to the next one.
  m_nNotLinked = m_nUnbound = m_nRefusedRequests = m_nLinkDown = 0;
  if (why.isEmpty() || !m_pHost)
    return;
  // Both texts go into one arg call, which replaces them in a single pass, so a "%2" inside the
  // device name is not taken for a placeholder.
  m_pHost->AddStatusLineTimed(QStringLiteral("Switcher \"%1\": route not sent, %2.\r\n")
                                  .arg(d.m_Edit.m_strName, why.join(QStringLiteral("; "))));
}

void CSwitcherPanelLogic::ReportNoPresets(const CSDevice& d) {
  if (m_pHost)
    m_pHost->AddStatusLineTimed(QStringLiteral("%1 \"%2\": Presets: this panel has no presets to show.\r\n")
                                    .arg(d.m_strModel, d.m_Edit.m_strName));
}

void CSwitcherPanelLogic::OnPanelSlider(CSDevice& d, const QString& element, const QString& value,
                                        CDeviceProject* project) {
  if (!project)
    return;
  const int v = ParseSignedInt(value);
  switch (d.m_nKind) {
  case KIND_HC4100:
  case KIND_RL300:
  case KIND_IP_SWITCHER: {
    // The slider runs against the list: position 0 shows the last rows.
    auto scroll = [&](int ports, const QString& list) {
      // Two ports share a row and an odd last port takes a row of its own: 7 ports make 4 rows. If
      // the rows number fewer than kListRows, the upper limit below is negative and every position
      // is rejected.
      const int rows = ports / 2 + ports % 2;
      if (v < 0 || v > rows - kListRows)
        return;
      // The result is the first row to show, counted from 1. With three rows more than kListRows,
      // position 0 gives row 4 and position 3 gives row 1.
      Set(project, QString(), list, kValue, QString::number(rows - (kListRows - 1) - v));
    };
    if (IsSameString(element, kOutputsSlider))
      scroll(d.m_nOutputs, kOutputsList);
    else if (IsSameString(element, kInputsSlider))
      scroll(d.m_nInputs, kInputsList);
    return;
  }
  case KIND_TAR8X8:
  case KIND_VEL8X8R: {
    const auto slider = std::find_if(kAudioSliders.begin(), kAudioSliders.end(),
                                     [&](const AudioSlider& s) { return IsSameString(element, QLatin1String(s.element)); });
    if (slider == kAudioSliders.end() || v < 0 || v > slider->max)
      return;
    // The slider's place in kAudioSliders picks the array here, so the two must keep the same
    // order and this list must cover every entry of the table.
    MatrixInts* levels[] = {&d.m_aVolume, &d.m_aBalance, &d.m_aBass, &d.m_aMid, &d.m_aTreble, &d.m_aLipSync};
    MatrixInts& level = *levels[slider - kAudioSliders.begin()];
    const int outputs = std::min(d.m_nOutputs, kMatrixSize);
    const int s = d.m_nSelectedOutput;
    // Selection 0 stores the level for each output but sends one line that covers them all.
    if (s == 0) {
      for (int o = 0; o < outputs; ++o)
        level[static_cast<size_t>(o)] = v;
      d.SendCommand(PanelLine(kLevelAllLine, slider->code, v));
    } else if (s >= 1 && s <= outputs) {
      level[static_cast<size_t>(s - 1)] = v;
      d.SendCommand(PanelLine(kLevelLine, s, slider->code, v));
    } else {
      return;
    }
    // The panel is rewritten from the model, which for the processing matrix with one output
    // selected brings the volume sliders of both pages to the same value.
    RefreshPanel(d);
    return;
  }
  case KIND_NV540_SWITCHER:
    OnNV540Slider(d, element, v, project);
    return;
  default:
    return;
  }
}

// For levels, m_nSettingsSelection says whose they are: 0 is all outputs, values below
// kInputSelectionBase are an output number, and higher ones are the base plus an input number. The
// value is stored in the record before the line is sent.
void CSwitcherPanelLogic::OnNV540Slider(CSDevice& d, const QString& element, int v, CDeviceProject* project) {
  auto scroll = [&](int rows, int visible, const QString& subPage, const QString& list) {
    if (v < 0 || v > rows - visible)
      return;
    Set(project, subPage, list, kValue, QString::number(rows - (visible - 1) - v));
  };
  if (IsSameString(element, kOutputsSlider)) {
    scroll(NV540OutputRows(d), kListRows, kSwitcherPage, kOutputsList);
    return;
  }
  if (IsSameString(element, kInputsSlider)) {
    scroll(d.m_nInputs / 2 + d.m_nInputs % 2, kListRows, kSwitcherPage, kInputsList);
    return;
  }
  if (IsSameString(element, QStringLiteral("VW_Inputs_Slider"))) {
    // This list has one input per row, unlike the two-column list above: 7 inputs are 7 rows here
    // and 4 there.
    scroll(d.m_nInputs, kVideoWallRows, QStringLiteral("VideoWall_Page"), QStringLiteral("VW_Inputs_List"));
    return;
  }
  const auto slider = std::find_if(kAudioSliders.begin(), kAudioSliders.end(),
                                   [&](const AudioSlider& s) { return IsSameString(element, QLatin1String(s.element)); });
  const int s = d.m_nSettingsSelection;
  if (slider == kAudioSliders.end() || v < 0 || v > slider->max || s < 0)
    return;
  // The stream fields from SV_AV on must follow the order of kAudioSliders: the third slider, at
  // offset 2, writes field SV_AV + 2.
  const size_t field = static_cast<size_t>(SV_AV + (slider - kAudioSliders.begin()));
  if (s == 0) {
    const int outputs = std::min(d.m_nOutputs, static_cast<int>(d.m_Outputs.size()));
    for (int i = 0; i < outputs; ++i)
      if (d.m_Outputs[static_cast<size_t>(i)])
        d.m_Outputs[static_cast<size_t>(i)]->m_aStream[field] = v;
    d.SendCommandIfLinked(PanelLine(kNV540LevelAllLine, slider->code, v));
  } else if (s < kInputSelectionBase) {
    if (s > static_cast<int>(d.m_Outputs.size()) || !d.m_Outputs[static_cast<size_t>(s - 1)])
      return;
    d.m_Outputs[static_cast<size_t>(s - 1)]->m_aStream[field] = v;
    d.SendCommandIfLinked(PanelLine(kNV540OutputLevelLine, s, slider->code, v));
  } else {
    // A selection of kInputSelectionBase + 3 is input 3; the base itself gives 0 and is rejected
    // by the range check.
    const int input = s - kInputSelectionBase;
    if (input < 1 || input > static_cast<int>(d.m_Inputs.size()) || !d.m_Inputs[static_cast<size_t>(input - 1)])
      return;
    d.m_Inputs[static_cast<size_t>(input - 1)]->m_aStream[field] = v;
    d.SendCommandIfLinked(PanelLine(kNV540InputLevelLine, input, slider->code, v));
  }
}
