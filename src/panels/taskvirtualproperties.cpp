#include "panels/taskvirtualproperties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/iorecords.h"
#include "panels/propertiesframe.h"
#include "panels/taskemptyproperties.h"
#include "ui/coloredit.h"

#include <QLabel>
#include <QRegularExpressionValidator>
#include <climits>

namespace {

constexpr int kIconIndex = 194;

bool Holds(const std::vector<std::unique_ptr<IODeviceInfo>>& list, const IODeviceInfo* record) {
  for (const auto& entry : list)
    if (entry.get() == record)
      return true;
  return false;
}

}  // namespace

bool CTaskVirtualEndpointProperties::OnInitDialog() {
  m_pPropTaskPanel = new CPropTaskPanel;
  CreateTaskPanel(m_pPropTaskPanel);
  m_pPropTaskPanel->SetOwner(this);
  CTaskPanelGroup* group = m_pPropTaskPanel->AddGroup(
      m_bInput ? QStringLiteral("IP System Input (TX) Definition") : QStringLiteral("IP System Output (RX) Definition"));
  group->SetIconIndex(kIconIndex);
  group->SetExpandable(false);
  const auto add = [&](const QString& label, int id) {
    group->AddTextItem(label);
    auto* edit = new CColorEdit;
    edit->setFont(RegularFont());
    edit->setFixedHeight(CTaskPanel::kItemHeight);
    edit->SetTextColor(FieldColors::kAsReadText);
    edit->SetBkColor(FieldColors::kAsReadBack);
    group->AddControlItem(edit, id);
    return edit;
  };
  m_pName = add(QStringLiteral("Device Name:"), 1520);
  // Typing stops at the limit; a longer name the record already has is shown whole.
  m_pName->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral(".{0,%1}").arg(kNameLimit)), m_pName));
  m_pGroupId = add(QStringLiteral("Group ID:"), 1547);
  m_pGroupId->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pGroupId));
  m_pGroupId->setReadOnly(true);
  m_pMAC = add(QStringLiteral("MAC Address:"), 1528);
  m_pIP = add(QStringLiteral("IP Address:"), 1522);
  m_pUnitNote = qobject_cast<QLabel*>(group->AddTextItem(QString())->Content());
  if (m_pUnitNote) {
    m_pUnitNote->setObjectName(QStringLiteral("UnitNote"));
    m_pUnitNote->setWordWrap(true);
  }
  return true;
}

void CTaskVirtualEndpointProperties::UpdateFromDevice(void* object) {
  if (!object || !m_pHost || !MainFrame())
    return;  // a null record keeps the one shown
  m_pRecord = static_cast<IODeviceInfo*>(object);
  m_pName->setText(m_pRecord->m_strName);
  m_pMAC->setText(m_pRecord->m_strMAC);
  m_pIP->setText(m_pRecord->m_strHost);
  m_pGroupId->setText(QString::asprintf("%d", m_pRecord->m_nId));
  if (m_pUnitNote)
    m_pUnitNote->setText(MainFrame()->SwitcherEntryUnitText(m_pRecord, m_bInput));
}

void CTaskVirtualEndpointProperties::ForgetObject(const void* object) {
  if (object == m_pRecord)
    m_pRecord = nullptr;
}

// The switcher may have removed or replaced the record since it was shown: it is compared with
// the switcher's entries, never read, before anything is written.
IODeviceInfo* CTaskVirtualEndpointProperties::LiveRecord() {
  IPropertiesFrame* frame = MainFrame();
  if (!m_pRecord || !frame)
    return m_pRecord;
  CSDevice* sw = frame->EditedIPSwitcher();
  if (!sw || !Holds(m_bInput ? sw->m_Inputs : sw->m_Outputs, m_pRecord))
    m_pRecord = nullptr;
  return m_pRecord;
}

void CTaskVirtualEndpointProperties::MarkSystemChanged() {
  IPropertiesFrame* frame = MainFrame();
  if (!frame)
    return;
  if (CSDevice* sw = frame->EditedIPSwitcher())
    sw->m_bModified = 1;
  frame->RefreshIPSystemTree();
}

void CTaskVirtualEndpointProperties::OnDeviceNameKillFocus() {
  IODeviceInfo* record = LiveRecord();
  if (!record)
    return;
  const QString text = m_pName->text();
  if (text.isEmpty() && !record->m_strName.isEmpty()) {
    m_pName->setText(record->m_strName);
    ReportPutBack(m_pName, text, PutBack::EmptyName, record->m_strName);
    return;
  }
  if (!HoldsAsEightBit(text)) {
    // The switcher's records carry the name to the units as 8-bit text.
    m_pName->setText(record->m_strName);
    ReportPutBack(m_pName, text, PutBack::NameBeyond8Bit, record->m_strName);
    return;
  }
  if (IsSameString(text, record->m_strName))
    return;
  record->m_strName = text;
  MarkSystemChanged();
  if (IPropertiesFrame* frame = MainFrame())
    frame->ShowEndpointName(record, m_bInput);
}

void CTaskVirtualEndpointProperties::OnMacAddressKillFocus() {
  IODeviceInfo* record = LiveRecord();
  if (!record)
    return;
  const QString text = m_pMAC->text();
  // A record's MAC may be all zero: it names no unit yet.
  const FieldValue judged = JudgeMacText(text, true);
  if (!judged.ok) {
    m_pMAC->setText(record->m_strMAC);
    ReportPutBack(m_pMAC, text, judged.why, record->m_strMAC);
    return;
  }
  const QString& mac = judged.text;
  if (IsSameString(mac, record->m_strMAC))
    return;
  record->m_strMAC = mac;
  IPropertiesFrame* frame = MainFrame();
  if (!frame)
    return;
  if (CSDevice* sw = frame->EditedIPSwitcher()) {
    // Binding again may move another entry's unit to this record and reset that entry.
    if (m_bInput)
      frame->RebuildIPInputs(*sw, record);
    else
      frame->RebuildIPOutputs(*sw, record);
    sw->m_bModified = 1;
  }
  frame->RefreshIPSystemTree();
}

void CTaskVirtualEndpointProperties::OnIpAddressKillFocus() {
  IODeviceInfo* record = LiveRecord();
  if (!record)
    return;
  const QString text = m_pIP->text();
  // A record's address may be all zero, as the unit's read value of 0.0.0.0 allows.
  const FieldValue judged = JudgeAddressText(text, QStringLiteral("0.0.0.0"));
  if (!judged.ok) {
    m_pIP->setText(record->m_strHost);
    ReportPutBack(m_pIP, text, judged.why, record->m_strHost);
    return;
  }
  if (IsSameIPAddress(judged.text, record->m_strHost))
    return;
  record->m_strHost = judged.text;
  MarkSystemChanged();
}

void CTaskVirtualEndpointProperties::TakeGroupId(bool whole) {
  IODeviceInfo* record = LiveRecord();
  if (!record)
    return;
  const QString typed = m_pGroupId->text();
  const FieldValue judged = JudgeNumberText(typed, 0, INT_MAX);
  if (!judged.ok) {
    // A record's negative id is shown as it is, and left alone.
    if (whole) {
      m_pGroupId->setText(QString::asprintf("%d", record->m_nId));
      ReportPutBack(m_pGroupId, typed, judged.why, m_pGroupId->text(), 0, INT_MAX);
    }
    return;
  }
  if (judged.number == record->m_nId)
    return;
  record->m_nId = judged.number;
  if (IPropertiesFrame* frame = MainFrame())
    frame->RefreshIPSystemTree();  // a group id is not a change to save
}
