// The NV540 unit's answer to a preview request, and the device's view of the switcher panel
// logic.
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/switcherpanellogic.h"

#include <optional>

namespace {

constexpr QStringView kPreviewKey = u"ASPEED preview image is being generated at:";

// A dotted address with four numbers of 0-255, as a 32-bit value.
std::optional<uint32_t> AddressValue(const QString& dotted) {
  int v[4] = {-1, -1, -1, -1};
  if (ScanDecimalNumbers(CStringToStdString(dotted), '.', v, 4) != 4)
    return std::nullopt;
  uint32_t value = 0;
  for (int n : v) {
    // The range is checked before the shift because a larger or negative number would spill into
    // the neighbouring bytes.
    if (n < 0 || n > 255)
      return std::nullopt;
    value = value << 8 | static_cast<uint32_t>(n);
  }
  return value;
}

// A net mask: ones, then zeros, with at least one of each.
bool IsNetMask(uint32_t mask) {
  if (mask == 0 || mask == 0xFFFFFFFFu)
    return false;
  const uint32_t hosts = ~mask;
  return (hosts & (hosts + 1)) == 0;
}

// The preview address must be a unicast host of the unit's own network: the main window
// fetches from it, so an address the unit does not own is refused.
bool IsUnitHost(const CSDevice& d, const QString& address) {
  const auto a = AddressValue(address);
  // The comparison uses the address and mask in m_Dev, not the edited ones in m_Edit. While either
  // does not parse, every preview address is refused.
  const auto ip = AddressValue(d.m_Dev.m_strIP);
  const auto mask = AddressValue(d.m_Dev.m_strMask);
  if (!a || !ip || !mask || !IsNetMask(*mask))
    return false;
  if ((*a & *mask) != (*ip & *mask))
    return false;
  const uint32_t host = *a & ~*mask;
  if (host == 0 || host == ~*mask)
    return false;  // the network's own address or its broadcast
  return (*a >> 24) != 0 && (*a >> 24) < 224;  // not "this network", multicast or reserved
}

}  // namespace

// With an owner, each call ends in exactly one callback, a failure or a response, and both carry
// previewKey back unchanged. Without an owner the reply is dropped.
void CSDevice::ParsePreviewAddress(int unitKind, uint32_t previewKey, QString reply) {
  if (!m_pOwner)
    return;
  // An empty reply or a set m_pComm counts as a missing key, so the owner still hears of the
  // failure.
  const qsizetype at = reply.isEmpty() || m_pComm ? -1 : reply.indexOf(kPreviewKey);
  if (at < 0) {
    m_pOwner->OnPreviewFailed(previewKey);
    return;
  }
  // FormatIPAddress gets everything behind the key up to the end of the reply. Its result is both
  // what is checked and what the owner receives, so the raw reply text never goes on.
  const QString address = FormatIPAddress(reply.mid(at + kPreviewKey.size()));
  if (address == QLatin1String("0.0.0.0") || !IsUnitHost(*this, address)) {
    m_pOwner->OnPreviewFailed(previewKey);
    return;
  }
  m_pOwner->OnPreviewResponse(address, previewKey, unitKind);
}

// The panel logic is asked for anew at each call and not kept, here and in the calls below. With
// no owner or no panel logic they do nothing, so the device also works without a panel.
void CSDevice::RefreshPanel() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->RefreshPanel(*this);
}

void CSDevice::RetitlePanel() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->RetitlePanel(*this);
}

void CSDevice::FitPanelToDevice(CDeviceProject* project) {
  // The project is stored before the panel is looked up, so the device keeps it even when there is
  // no panel to fit.
  m_pProject = project;
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->FitPanelToDevice(*this, project);
}

void CSDevice::FillIPSwitcherLists() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->FillIPSwitcherLists(*this);
}

void CSDevice::ColorPanelLists() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->ColorPanelLists(*this);
}

void CSDevice::RefreshAudioPage() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->RefreshAudioPage(*this);
}

// The project is only handed through here; unlike FitPanelToDevice, this leaves m_pProject as it
// was.
void CSDevice::OnPanelEvent(const QString& element, CDeviceProject* project) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->OnPanelEvent(*this, element, project);
}

void CSDevice::OnPanelSlider(const QString& element, const QString& value, CDeviceProject* project) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->OnPanelSlider(*this, element, value, project);
}

void CSDevice::OnVideoWallTouchDown(const QString& element, int x, int y, CDeviceProject* project) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->OnVideoWallTouchDown(*this, element, x, y, project);
}

void CSDevice::OnVideoWallTouchUp(const QString& element, int x, int y, CDeviceProject* project) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->OnVideoWallTouchUp(*this, element, x, y, project);
}

void CSDevice::OnVideoWallTouchDrag(const QString& element, int x, int y, CDeviceProject* project) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->OnVideoWallTouchDrag(*this, element, x, y, project);
}

void CSDevice::InvalidateCanvas() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->InvalidateCanvas(*this);
}

void CSDevice::ShowInProperties() {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->ShowInProperties(*this);
}

// False means either that there is no panel logic or that the panel returned false; the caller
// cannot tell the two apart.
bool CSDevice::RouteOutput(int input, int output) {
  ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr;
  return panel && panel->RouteOutput(*this, input, output);
}

void CSDevice::SetInputPreviewImage(const QString& element, const QString& texture) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->SetInputPreviewImage(*this, element, texture);
}

void CSDevice::SetOutputPreviewImage(const QString& element, const QString& texture) {
  if (ISwitcherPanelLogic* panel = m_pOwner ? m_pOwner->SwitcherPanelLogic() : nullptr)
    panel->SetOutputPreviewImage(*this, element, texture);
}
