/*
 * Carries out the switcher panel's requests by passing them on, to the project named in the call,
 * to the canvas and its host, or to the engine that holds the IP receiver table. Project
 * operations do nothing, or return null, when the project is null. Receiver operations first check
 * the index against one shared count, so a stale or negative index never reaches the table.
 * Nothing is kept here between calls, so each answer reflects the project, host or engine at that
 * moment.
 */
#include "app/canvas/framepanelservices.h"

#include "app/canvas/framecanvas.h"
#include "core/keyindex.h"
#include "network/ipcommandengine.h"
#include "pagemodel/element.h"
#include "project/deviceproject.h"

#include <QGuiApplication>
#include <algorithm>

void CFramePanelServices::SetElementProperty(CDeviceProject* project, int flag, const QString& page,
                                             const QString& subPage, const QString& group, const QString& element,
                                             const QString& property, const QString& value) {
  if (project)
    project->SetElementProperty(flag, page, subPage, group, element, property, value);
}

void CFramePanelServices::ShowPage(CDeviceProject* project, const QString& page, const QString& subPage,
                                   const QString& popup) {
  if (project)
    project->ShowPage(page, subPage, popup);
}

// The element name comes first here but last in ElementToSet. All of these are plain strings, so a
// swapped argument still compiles.
CElement* CFramePanelServices::FindElement(CDeviceProject* project, const QString& element, const QString& page,
                                           const QString& subPage, const QString& group) {
  return project ? project->FindElement(element, page, subPage, group) : nullptr;
}

CElement* CFramePanelServices::ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage,
                                            const QString& group, const QString& element) {
  return project ? project->ElementToSet(page, subPage, group, element) : nullptr;
}

// The project only serves as a guard: the value is written straight to the element, without going
// through the project's own SetElementProperty. A null element is ignored.
void CFramePanelServices::SetFoundElementProperty(CDeviceProject* project, CElement* element,
                                                  const QString& property, const QString& value) {
  if (project && element)
    element->SetProperty(property, value, 0);
}

void CFramePanelServices::InvalidateCanvas() { m_canvas.InvalidateCanvas(); }

void CFramePanelServices::ShowObjectProperties(CSDevice* device) { m_host.ShowObjectProperties(device); }

void CFramePanelServices::AddStatusLineTimed(const QString& text) { m_host.AddStatusLineTimed(text); }

// Takes the smaller of the engine's counter and the table's real size, so an index below it is in
// range for both. With a counter of 5 and 3 entries the result is 3, and indexes 3 and 4 are
// refused.
int CFramePanelServices::IPReceiverCount() const {
  return std::min(m_engine.ReceiverCount, static_cast<int>(m_engine.Receivers.size()));
}

// The caller must name the unit it expects at the index. On false, address and groupId keep the
// values they came in with.
bool CFramePanelServices::GetIPReceiver(int index, const QString& mac, QString& address, int& groupId) const {
  if (index < 0 || index >= IPReceiverCount())
    return false;
  const IPReceiverInfo& r = m_engine.Receivers[static_cast<size_t>(index)];
  const MACNumbers key = MACAddressNumbers(mac);
  // The row must still belong to the expected unit. An unknown key is refused before the
  // comparison, so two unknown addresses cannot pass as a match.
  if (!IsKnownMAC(key) || MACAddressNumbers(r.MACAddress) != key)
    return false;
  address = r.IPAddress;
  groupId = m_engine.GroupOnItsWay(r.IPAddress, false, r.GroupID);
  return true;
}

void CFramePanelServices::SetIPReceiverGroup(int index, int groupId) {
  if (index < 0 || index >= IPReceiverCount())
    return;
  // The user's: the unit's copy is the engine's to change, on the unit's own Done.
  m_engine.Receivers[static_cast<size_t>(index)].PendingGroupID = groupId;
  // Told after the pending group is stored, so a host that looks at the row finds the new value. A
  // bad index neither stores nor notifies.
  m_host.NoteUserGroup(index, false);
}

int CFramePanelServices::SelectedIPReceiver() const { return m_engine.SelectedRx; }

// The host receives a pointer into the engine's own table, not a copy. An index out of range, such
// as -1, leaves the selection alone rather than clearing it.
void CFramePanelServices::SelectIPReceiver(int index) {
  if (index >= 0 && index < IPReceiverCount())
    m_host.SelectIPReceiver(&m_engine.Receivers[static_cast<size_t>(index)]);
}

IODeviceInfo* CFramePanelServices::SelectedSwitcherOutput() const { return m_host.SelectedSwitcherOutput(); }

void CFramePanelServices::SelectSwitcherOutput(IODeviceInfo* output, bool force) {
  m_host.SelectSwitcherOutput(output, force);
}

bool CFramePanelServices::QueueIPCommand(const QString& address, int command, const QString& value1,
                                         const QString& value2, const QString& target) {
  return m_engine.QueueIPCommand(address, command, value1, value2, target);
}

CSDevice* CFramePanelServices::NV540DecoderAt(int index) const { return m_host.NV540DecoderAt(index); }

bool CFramePanelServices::IsPreviewRunning() const { return m_host.IsPreviewRunning(); }

void CFramePanelServices::StartPreview() { m_host.StartPreview(); }

void CFramePanelServices::StopPreview() { m_host.StopPreview(); }

// Qt keeps override cursors on a stack, so each true needs its own false. Two calls with true and
// one with false leave the wait cursor showing.
void CFramePanelServices::ShowWaitCursor(bool wait) {
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}
