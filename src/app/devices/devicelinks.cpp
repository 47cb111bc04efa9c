#include "app/devices/devicelinks.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/turnwait.h"
#include "project/timerservice.h"

#include <QApplication>
#include <initializer_list>

namespace {

std::unique_ptr<CSDevice> MakeBuiltInSwitcher(IDeviceHost* owner, int kind) {
  auto device = std::make_unique<CSDevice>(nullptr);
  device->SetOwner(owner);
  device->m_nKind = kind;
  device->m_strModel = DeviceModelText(kind);
  device->m_bLinked = 1;
  return device;
}

// Deletes the devices from the last to the first.
void DeleteList(DeviceList& devices) {
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    it->reset();
  devices.clear();
}

}  // namespace

CDeviceLinks::CDeviceLinks(IDeviceLinksHost& host) : m_host(host) {}

CDeviceLinks::~CDeviceLinks() {
  // A device calls its links as it goes: it goes before them.
  DropDirectDevice();
  DeleteDevices();
}

void CDeviceLinks::AddBuiltInSwitchers() {
  m_SwitcherDevices.push_back(MakeBuiltInSwitcher(this, KIND_IP_SWITCHER));
  m_SwitcherDevices.push_back(MakeBuiltInSwitcher(this, KIND_NV540_SWITCHER));
}

bool CDeviceLinks::IsDeviceAlive(const CSDevice* device) const {
  if (!device)
    return false;
  if (device == m_host.SelectedDevice() || device == m_host.CanvasDevice() || device == m_pDirectDevice)
    return true;
  for (const DeviceList* list : std::initializer_list<const DeviceList*>{
           &m_FoundDevices, &m_DiscoveredDevices.All(), &m_SwitcherDevices, &m_TransmitterDevices, &m_ReceiverDevices})
    for (const auto& d : *list)
      if (d.get() == device)
        return true;
  return false;
}

CSDevice* CDeviceLinks::LinkedDevice() const {
  if (m_pDirectDevice)
    return m_pDirectDevice;
  CSDevice* canvas = m_host.CanvasDevice();
  return canvas ? canvas : m_host.SelectedDevice();
}

void CDeviceLinks::HoldNetworkLink(CSDevice* unit) {
  const auto onNetwork = [](CSDevice* d) { return d && !d->m_pComm ? d : nullptr; };
  unit = onNetwork(unit);
  if (unit == m_pLinkHolder)
    return;
  CSDevice* const canvas = m_host.CanvasDevice();
  CSDevice* const shown = onNetwork(canvas ? canvas : m_host.SelectedDevice());
  CSDevice* const before = m_pLinkHolder ? m_pLinkHolder : shown;
  // Closed while it still holds the link, so that its close resets the connection; the
  // selection's device keeps its slot and only lets go of the link.
  if (before && before != unit && (unit || before != shown))
    before->CloseLink();
  m_pLinkHolder = unit;
  if (unit) {
    if (before != unit)
      unit->OnLinkOpened(false);
  } else if (shown && before != shown)
    shown->OnLinkOpened(false);
}

void CDeviceLinks::StartDirectConnection() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_DirectDevice = std::make_unique<CSDevice>(this);
  m_pDirectDevice = m_DirectDevice.get();
  m_pDirectDevice->StartUsbScan();
  QApplication::restoreOverrideCursor();
}

void CDeviceLinks::CloseScanLinks(bool keepConfiguration) {
  if (!keepConfiguration)
    m_pConfigDevice = nullptr;
  DropDirectDevice();
  CloseDeviceLinks();
}

void CDeviceLinks::DropDirectDevice() {
  if (m_DirectDevice)
    m_DirectDevice->CloseLink();
  m_pDirectDevice = nullptr;
  m_DirectDevice.reset();
}

void CDeviceLinks::CloseDeviceLinks() {
  m_host.CloseSelectedLinks();
  // The link's pauses would outlive the window: what it holds goes out now.
  m_ControllerLink.CloseNow();
}

void CDeviceLinks::DeleteDevices() {
  m_DiscoveredDevices.Clear();
  DeleteList(m_TransmitterDevices);
  DeleteList(m_ReceiverDevices);
  DeleteList(m_FoundDevices);
  DeleteList(m_SwitcherDevices);
  m_pDirectDevice = nullptr;
}

void CDeviceLinks::OnDeviceDeleted(CSDevice* device) {
  // No touch may reach a deleted device through the panel it controls, nor may Properties or
  // a selection slot keep it.
  m_host.ForgetDevice(device);
  for (CSDevice** slot : {&m_pConfigDevice, &m_pDirectDevice, &m_pLinkHolder})
    if (*slot == device)
      *slot = nullptr;
  // Nor may work waiting for a later turn reach it (a panel asked for it, and read for it, goes
  // now).
  qxms::TurnWait::ObjectGone(device);
  // And the page that shows one of its inputs and outputs.
  for (const auto* list : {&device->m_Inputs, &device->m_Outputs})
    for (const auto& port : *list)
      m_host.ForgetPageObject(port.get());
}

void CDeviceLinks::DeliverControllerData(CSDevice* device, const char* bytes, int count) {
  if (device)
    device->OnDataReceived(reinterpret_cast<const uint8_t*>(bytes), count);
}

void CDeviceLinks::DeliverCommData(CSDevice* device, uintptr_t wParam, intptr_t lParam) {
  if (device)
    device->OnCommRead(wParam, lParam);
}

void CDeviceLinks::RunLoadingDialog(CSDevice* device) {
  if (device && device->m_pProgressDialog)
    device->m_pProgressDialog->RunModal();
}

void CDeviceLinks::DeviceTimerAdapter::AddTimer(CSDevice* object, double seconds, int kind) {
  if (CTimerService* timers = m_host.CanvasTimers())
    timers->AddTimer(object, seconds, kind);
}

void CDeviceLinks::DeviceTimerAdapter::KillTimerForObject(CSDevice* object) {
  if (CTimerService* timers = m_host.CanvasTimers())
    timers->KillTimerForObject(object);
}

void CDeviceLinks::RescanHostAdapter::BeginRescan() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_host.SelectCanvasDevice(nullptr, false);
}

void CDeviceLinks::RescanHostAdapter::EndRescan() { QApplication::restoreOverrideCursor(); }

void CDeviceLinks::RescanHostAdapter::OnRescanFound(CSDevice* device) {
  m_host.BuildNV540Switcher();
  m_host.RefreshAllSwitchers();
  m_host.SelectDevice(device, false);
  if (m_links.m_SwitcherDevices.size() >= 2)
    m_host.ShowDeviceOnCanvas(m_links.m_SwitcherDevices[1].get(), true);
}
