/*
 * Gives the panels their access to the project, the IP engine, the selection and the preview,
 * largely by forwarding to the main frame. Project calls do nothing or answer null when there is
 * no project. Receivers are addressed by index into the engine's list, so the calls that take an
 * index check it against IPReceiverCount first. A group the user picks is stored as pending and
 * then reported to the frame.
 */
#include "app/framepanelservices.h"

#include "app/mainfrm.h"
#include "core/keyindex.h"
#include "pagemodel/element.h"
#include "project/deviceproject.h"

#include <QGuiApplication>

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

CElement* CFramePanelServices::FindElement(CDeviceProject* project, const QString& element, const QString& page,
                                           const QString& subPage, const QString& group) {
  return project ? project->FindElement(element, page, subPage, group) : nullptr;
}

CElement* CFramePanelServices::ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage,
                                            const QString& group, const QString& element) {
  return project ? project->ElementToSet(page, subPage, group, element) : nullptr;
}

void CFramePanelServices::SetFoundElementProperty(CDeviceProject* project, CElement* element,
                                                  const QString& property, const QString& value) {
  if (project && element)
    element->SetProperty(property, value, 0);
}

void CFramePanelServices::InvalidateCanvas() { m_frame.InvalidateCanvas(); }

void CFramePanelServices::ShowObjectProperties(CSDevice* device) { m_frame.Selection().ShowObjectProperties(device); }

void CFramePanelServices::AddStatusLineTimed(const QString& text) { m_frame.AddStatusLineTimed(text); }

int CFramePanelServices::IPReceiverCount() const {
  const CIPCommandEngine& engine = m_frame.IPEngine();
  // The smaller of the two bounds: a count of 5 over 3 stored entries gives 3, so a non-negative
  // index below the result is inside the vector.
  return std::min(engine.ReceiverCount, static_cast<int>(engine.Receivers.size()));
}

// Answers only if the row still belongs to the given unit; on false, address and groupId are left
// as they were.
bool CFramePanelServices::GetIPReceiver(int index, const QString& mac, QString& address, int& groupId) const {
  if (index < 0 || index >= IPReceiverCount())
    return false;
  const IPReceiverInfo& r = m_frame.IPEngine().Receivers[static_cast<size_t>(index)];
  const MACNumbers key = MACAddressNumbers(mac);
  // The addresses are compared as parsed numbers, not as text. An unknown MAC is refused first, or
  // two unknown ones could match each other.
  if (!IsKnownMAC(key) || MACAddressNumbers(r.MACAddress) != key)
    return false;
  address = r.IPAddress;
  // The engine is asked for the group, with the unit's stored GroupID handed in, instead of
  // GroupID being reported directly.
  groupId = m_frame.IPEngine().GroupOnItsWay(r.IPAddress, false, r.GroupID);
  return true;
}

void CFramePanelServices::SetIPReceiverGroup(int index, int groupId) {
  if (index < 0 || index >= IPReceiverCount())
    return;
  // The user's: the unit's copy is the engine's to change, on the unit's own Done.
  m_frame.IPEngine().Receivers[static_cast<size_t>(index)].PendingGroupID = groupId;
  // Told after the pending value is stored, so the frame finds it in place.
  m_frame.NoteUserGroup(index, false);
}

int CFramePanelServices::SelectedIPReceiver() const { return m_frame.IPEngine().SelectedRx; }

void CFramePanelServices::SelectIPReceiver(int index) {
  // The range test comes before the cast: -1 as a size_t would be a huge index.
  if (index >= 0 && index < IPReceiverCount())
    m_frame.SelectIPReceiver(&m_frame.IPEngine().Receivers[static_cast<size_t>(index)], true, false);
}

IODeviceInfo* CFramePanelServices::SelectedSwitcherOutput() const { return m_frame.Selection().m_pSelectedPort; }

void CFramePanelServices::SelectSwitcherOutput(IODeviceInfo* output, bool force) {
  m_frame.SelectSwitcherOutput(output, force);
}

bool CFramePanelServices::QueueIPCommand(const QString& address, int command, const QString& value1,
                                         const QString& value2, const QString& target) {
  return m_frame.IPEngine().QueueIPCommand(address, command, value1, value2, target);
}

CSDevice* CFramePanelServices::NV540DecoderAt(int index) const { return m_frame.DecoderAt(index); }

bool CFramePanelServices::IsPreviewRunning() const { return m_frame.Firmware().Previews().IsRunning(); }

void CFramePanelServices::StartPreview() { m_frame.StartPreview(); }

void CFramePanelServices::StopPreview() { m_frame.StopPreview(); }

void CFramePanelServices::ShowWaitCursor(bool wait) {
  // Qt keeps override cursors on a stack, so each call with true needs one with false.
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}
