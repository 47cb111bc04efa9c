// Presses on a switcher panel: the kind groups, and the six routing controls of the IP
// switcher family (kinds 34, 32, 40; routing by record id) and of the routing matrices (kinds
// 2, 33, 1; routing in the input array).
#include "switcherpanel/panellogic.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"
#include "switcherpanel/wallpanels.h"

#include <algorithm>

using namespace panel;

namespace {

// For these kinds, routing to all outputs and pass-through go out as one line, and routing presses
// restart the link's idle count.
bool IsController(int kind) { return kind == KIND_HC4100 || kind == KIND_RL300; }

int Count(const std::vector<std::unique_ptr<IODeviceInfo>>& records) { return static_cast<int>(records.size()); }

// Output o's and input i's records, 1-based; the lists hold no null entries once built, but a
// null one reads as a port that shows nothing.
IODeviceInfo* Record(const std::vector<std::unique_ptr<IODeviceInfo>>& records, int n) {
  return n >= 1 && n <= Count(records) ? records[static_cast<size_t>(n - 1)].get() : nullptr;
}

}  // namespace

// Hands the press to the handler of the device's kind; without a project there is no panel to
// update, so nothing happens.
void CSwitcherPanelLogic::OnPanelEvent(CSDevice& device, const QString& element, CDeviceProject* project) {
  if (!project)
    return;
  switch (device.m_nKind) {
  case KIND_HC4100:
  case KIND_RL300:
  case KIND_IP_SWITCHER:
  case KIND_VEL8X8NT:
  case KIND_8X8SLIM:
  case KIND_VEL6X6NT: {
    // Cleared before the press is handled, so the counts cover this press alone. The routing
    // handler raises m_nLinkDown when a line for all outputs gets 0 back from SendCommand.
    m_nRefusedRequests = m_nNotLinked = m_nUnbound = m_nLinkDown = 0;
    OnMatrixRoutingEvent(device, element, project);
    ReportUnsentRoutes(device);
    return;
  }
  case KIND_TAR8X8:
    OnAudioMatrixEvent(device, element, project);
    return;
  case KIND_VEL8X8R:
  case KIND_VEL6X6R:
    OnProcessingMatrixEvent(device, element, project);
    return;
  case KIND_ZQ4X4VEL:
    // The wall panel object is made for this one press, so nothing stored in the object itself
    // lasts to the next.
    CWallPanels(m_pProjects).OnProcessorEvent(device, element, project);
    return;
  case KIND_QRN4X2:
    CWallPanels(m_pProjects).OnMultiviewerEvent(device, element, project);
    return;
  case KIND_NV540_SWITCHER:
    OnNV540Event(device, element, project);
    return;
  default:
    // The other kinds' panels only show state.
    return;
  }
}

// Serves two ways of keeping the routing: byId kinds store the input's record id in the output
// record, the others store the input number in m_aVideoInput. The lambdas shows and store hide the
// difference, and the branches below work with port numbers counted from 1.
void CSwitcherPanelLogic::OnMatrixRoutingEvent(CSDevice& d, const QString& element, CDeviceProject* project) {
  const bool byId = IsIPFamily(d.m_nKind);
  const bool controller = IsController(d.m_nKind);
  // Kinds 2, 33 and 1 keep routing for outputs 1 to 8 only.
  const int outputLoop = byId ? Count(d.m_Outputs) : std::min(d.m_nOutputs, kMatrixSize);
  const int inputCount = byId ? std::min(d.m_nInputs, Count(d.m_Inputs)) : d.m_nInputs;
  // A reference, so assigning it changes the device's selection, which later input presses read.
  int& selected = d.m_nSelectedOutput;
  bool markers = false;

  auto show = [&](int output, int input) {
    SetNumbered(project, QString(), kSwitchOutput, output, kValue, QString::number(input));
  };
  // Does output o show input i already?
  auto shows = [&](int o, int i) {
    // A port without a record counts as not showing the input: the route is then still requested,
    // while store changes nothing.
    if (byId) {
      IODeviceInfo* out = Record(d.m_Outputs, o);
      IODeviceInfo* in = Record(d.m_Inputs, i);
      return out && in && out->m_nId == in->m_nId;
    }
    return d.m_aVideoInput[static_cast<size_t>(o - 1)] == i;
  };
  auto store = [&](int o, int i) {
    if (byId) {
      IODeviceInfo* out = Record(d.m_Outputs, o);
      IODeviceInfo* in = Record(d.m_Inputs, i);
      if (out && in)
        out->m_nId = in->m_nId;
    } else {
      d.m_aVideoInput[static_cast<size_t>(o - 1)] = i;
    }
  };
  auto resetIdle = [&] {
    if (controller)
      d.ResetLinkIdleTicks();
  };

  if (IsSameString(element, QStringLiteral("AllOutputs_Button"))) {
    // The input markers go off because the outputs may show different inputs.
    selected = 0;
    for (int o = 1; o <= d.m_nOutputs; ++o)
      SetNumbered(project, QString(), kSelectOutput, o, kVisible, kShown);
    for (int i = 1; i <= d.m_nInputs; ++i)
      SetNumbered(project, QString(), kSelectInput, i, kVisible, kHidden);
  } else if (IsOfFamily(element, kButtonOutput)) {
    const int o = FamilyNumber(element, kButtonOutput);
    // Output numbers above 8 end the event on the routing matrices as well.
    if (o < 1 || o > d.m_nOutputs || (!byId && o > kMatrixSize))
      return;
    selected = o;
    for (int k = 1; k <= d.m_nOutputs; ++k)
      SetNumbered(project, QString(), kSelectOutput, k, kVisible, k == o ? kShown : kHidden);
    markers = true;
  } else if (IsOfFamily(element, kButtonInput)) {
    const int i = FamilyNumber(element, kButtonInput);
    if (i < 1 || i > d.m_nInputs || (byId ? i > Count(d.m_Inputs) : i > kMatrixSize))
      return;
    if (selected >= 1 && selected <= outputLoop) {
      // An output that already shows the input gets no new request, but its number and the markers
      // are redrawn.
      if (!shows(selected, i)) {
        d.RouteOutput(i, selected);
        store(selected, i);
        resetIdle();
      }
      show(selected, i);
      MarkInput(d, project, i);
    } else if (selected == 0) {
      // Controllers only get their stored routing and numbers updated inside the loop; the other
      // kinds also request a route for each output that does not show the input yet.
      for (int o = 1; o <= outputLoop; ++o) {
        if (!shows(o, i)) {
          if (!controller)
            d.RouteOutput(i, o);
          store(o, i);
        }
        show(o, i);
      }
      if (controller) {
        // One line moves all outputs of a controller: input 3 gives "SPOASI03". It is sent even if
        // every output already showed the input.
        if (d.SendCommand(PanelLine(kRouteAllLine, i)) == 0)
        ++m_nLinkDown;
        resetIdle();
      }
      MarkInput(d, project, i);
    }
  } else if (IsSameString(element, QStringLiteral("PassThru_Button"))) {
    if (inputCount < 1)
      return;
    // Input position from 0, wrapped at the input count: with 3 inputs, outputs 1 to 4 get inputs
    // 1, 2, 3, 1.
    int k = 0;
    for (int o = 1; o <= outputLoop; ++o) {
      if (!shows(o, k + 1)) {
        if (!controller)
          d.RouteOutput(k + 1, o);
        store(o, k + 1);
      }
      show(o, k + 1);
      k = (k + 1) % inputCount;
    }
    // The stored routing was filled in above; the controller receives just the one pass-through
    // line.
    if (controller) {
      if (d.SendCommand(QString::fromLatin1(kPassThroughLine)) == 0)
        ++m_nLinkDown;
      resetIdle();
    }
    markers = true;
  } else if (IsSameString(element, QStringLiteral("LShift_Button")) ||
             IsSameString(element, QStringLiteral("RShift_Button"))) {
    const int n = inputCount;
    if (n < 1)
      return;
    const bool next = IsSameString(element, QStringLiteral("LShift_Button"));
    for (int o = 1; o <= outputLoop; ++o) {
      int current = 0;  // the input output o shows, from 1; 0 none
      if (byId) {
        IODeviceInfo* out = Record(d.m_Outputs, o);
        for (int p = 0; out && p < Count(d.m_Inputs) && current == 0; ++p)
          if (d.m_Inputs[static_cast<size_t>(p)] && d.m_Inputs[static_cast<size_t>(p)]->m_nId == out->m_nId)
            current = p + 1;
        // An input beyond the effective count wraps like the rest.
      } else {
        current = d.m_aVideoInput[static_cast<size_t>(o - 1)];
      }
      // An output that shows no known input has nothing to step from and keeps its state.
      if (current < 1)
        continue;
      // Both forms count from 1. With n = 8, next takes 8 to 1 and previous takes 1 to (0 + 8 - 1)
      // % 8 + 1 = 8. A current input of 10 also lands in range: next gives 3, previous 1.
      const int wanted = next ? current % n + 1 : (current - 1 + n - 1) % n + 1;
      // Requested output by output on controllers too, and without asking whether the input
      // changes: with one input, the same route is requested again.
      d.RouteOutput(wanted, o);
      store(o, wanted);
      show(o, wanted);
    }
    resetIdle();
    markers = true;
  } else if (byId && (IsOfFamily(element, kButtonPreviewInput) || IsOfFamily(element, kButtonPreviewOutput))) {
    // The line's Preview button: these units send no picture, and the press says so.
    const bool input = IsOfFamily(element, kButtonPreviewInput);
    const int n = FamilyNumber(element, input ? kButtonPreviewInput : kButtonPreviewOutput);
    if (m_pHost && n >= 1)
      m_pHost->AddStatusLineTimed(QStringLiteral("Switcher \"%1\": no preview of %2 %3: only NV540 encoders and "
                                                 "decoders send preview pictures, and this switcher's units send "
                                                 "none.\r\n")
                                      .arg(d.m_Edit.m_strName, input ? QStringLiteral("input") : QStringLiteral("output"))
                                      .arg(n));
    return;
  } else {
    return;
  }
  // Reached with markers set after an output selection, a pass-through or a shift. An input press
  // has already marked its input.
  if (markers)
    MarkRoutedInput(d, project, byId);
}

// Shows the marker of one input and hides the others. The list element is looked up once, before
// the loop, and passed along for each port; it is null for the other kinds.
void CSwitcherPanelLogic::MarkInput(CSDevice& d, CDeviceProject* project, int input) {
  // The IP family's markers lie in the port lines of the inputs list.
  CElement* list = IsIPFamily(d.m_nKind) && m_pProjects
                       ? m_pProjects->ElementToSet(project, kMainPage, QString(), QString(), kInputsList)
                       : nullptr;
  for (int k = 1; k <= d.m_nInputs; ++k)
    SetPortProperty(project, list, kSelectInput, k, kVisible, k == input ? kShown : kHidden);
}

// Finds the input that the selected output shows and marks it, with output 1 standing for all
// outputs. It must run after the routing has been stored, since it reads the ids or the array.
void CSwitcherPanelLogic::MarkRoutedInput(CSDevice& d, CDeviceProject* project, bool byId) {
  const int s = d.m_nSelectedOutput;
  const int n = byId ? Count(d.m_Outputs) : std::min(d.m_nOutputs, kMatrixSize);
  if (s < 0 || s > n || n <= 0)
    return;
  const int reference = s == 0 ? 1 : s;
  int routed = 0;
  if (byId) {
    IODeviceInfo* out = Record(d.m_Outputs, reference);
    // Ends at the first input whose id matches; routed stays 0 if there is none.
    for (int p = 0; out && p < Count(d.m_Inputs) && routed == 0; ++p)
      if (d.m_Inputs[static_cast<size_t>(p)] && d.m_Inputs[static_cast<size_t>(p)]->m_nId == out->m_nId)
        routed = p + 1;
  } else {
    routed = d.m_aVideoInput[static_cast<size_t>(reference - 1)];
  }
  // With no known input the markers keep their previous state.
  if (routed > 0)
    MarkInput(d, project, routed);
}
