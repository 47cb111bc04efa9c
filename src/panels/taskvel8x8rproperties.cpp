/*
 * Fills the panel of an 8x8 matrix unit from its CSDevice and turns the user's choices into
 * commands. Callbacks from the two sub-dialogs are range checked, refused in the bootloader, and
 * then follow one of two paths. Port settings and relays are stored in the device first, queued,
 * and rolled back together with their list if queuing fails. A control output's type and value are
 * instead sent as a line followed to the unit's answer, and the device tables change only when
 * that answer arrives. Until then the choice is held as pending, which Update can also send along
 * with the edited fields.
 */
#include "panels/taskvel8x8rproperties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "panels/pendingcontrols.h"
#include "panels/taskpanel.h"
#include "panels/tasktar8x8properties.h"
#include "platform/prompts.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The four per-port settings of the I/O lists.
struct CTaskVel8x8RProperties::PortSetting {
  // Picks both the request that is queued and the setter that puts the list back, so a new kind
  // needs a case in both switches of SetPortValue.
  enum Kind { kInput, kVideoFormat, kArc, kLongRange } kind;
  // A pointer to member, so one routine can serve four different tables of whichever device the
  // panel shows.
  MatrixInts CSDevice::*table;
  int entries;       // the list's entries, the values 0 .. entries - 1
  // A printf format with exactly one %d, filled with the port number counted from 1.
  const char* what;  // for the status log, with the port number
};

namespace {

using P = CTaskVel8x8RProperties;

// Input on/off travels as the output power command (code 102, "SPO%02dON").
const P::PortSetting kInputState{P::PortSetting::kInput, &CSDevice::m_aInputFlag, 2, "Input %d on/off"};
// Three entries, so 0, 1 and 2 are accepted and 3 is dropped by SetPortValue.
const P::PortSetting kVideoFormat{P::PortSetting::kVideoFormat, &CSDevice::m_aSenderValue, 3, "Output %d video format"};
const P::PortSetting kArc{P::PortSetting::kArc, &CSDevice::m_aARC, 2, "Output %d ARC"};
const P::PortSetting kLongRange{P::PortSetting::kLongRange, &CSDevice::m_aLRM, 2, "Output %d long range"};

// The control output groups' type and value tables, by group.
constexpr MatrixInts CSDevice::*kTypeTables[P::kGroups] = {&CSDevice::m_aCtrlTypeExt, &CSDevice::m_aCtrlTypeInput,
                                                           &CSDevice::m_aCtrlTypeOutput, &CSDevice::m_aCtrlTypeCat5Out};
// Parallel to kTypeTables: the same group and index address the type in one table and the value in
// the other, so the order of both must match, and that of kGroupNames too.
constexpr MatrixInts CSDevice::*kValueTables[P::kGroups] = {&CSDevice::m_aCtrlSrcExt, &CSDevice::m_aCtrlSrcInput,
                                                            &CSDevice::m_aCtrlSrcOutput, &CSDevice::m_aCtrlSrcCat5Out};
constexpr const char* kGroupNames[P::kGroups] = {"External I/O", "HDMI Input", "HDMI Ouput", "CAT5e/6 Output"};
// SetControl uses the first and last of these as the bounds of a valid type, so they must stay
// contiguous with IR lowest and trigger highest.
constexpr int kTypeIr = 0, kTypeRS232 = 1, kTypeTrigger = 2;

// Guards the lookups in the group arrays and in the eight entries of a group's table; both numbers
// count from 0.
bool IsGroupIndex(int group, int index) { return group >= 0 && group < P::kGroups && index >= 0 && index < P::kGroupSize; }

}  // namespace

// --- building

void CTaskVel8x8RProperties::BuildGroups() {
  CTaskPanelGroup* info = AddGroup(QStringLiteral("QX-Vel8x8R Information"));
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  m_pVersion = AddDisplayEdit(info, QStringLiteral("F/W Version:"));
  m_pReleaseDate = AddDisplayEdit(info, QStringLiteral("F/W Release Date:"));
  AddUpdateButtons(info, false, false);
  info->SetExpandable(false);

  CTaskPanelGroup* firmware = AddGroup(QStringLiteral("Firmware Update"));
  m_pBootVersion = AddDisplayEdit(firmware, QStringLiteral("Bootloader Version:"));
  AddFileButtons(firmware, QStringLiteral("Firmware File:"), 0);
  m_pFilePath = AddDisplayEdit(firmware, QString(), IDC_FILE_PATH);
  m_pFileVersion = AddDisplayEdit(firmware, QStringLiteral("File F/W Version:"));
  m_pFileDate = AddDisplayEdit(firmware, QStringLiteral("File F/W Release Date:"));
  m_pFileDevice = AddDisplayEdit(firmware, QStringLiteral("File F/W Device:"));
  firmware->SetExpanded(false);

  CTaskPanelGroup* network = AddGroup(QStringLiteral("Network Settings"));
  AddFieldEdit(network, QStringLiteral("MAC Address:"), FIELD_MAC);
  m_pDhcp = AddDhcpCheck(network);
  AddFieldEdit(network, QStringLiteral("IP Address:"), FIELD_IP);
  AddFieldEdit(network, QStringLiteral("IP Mask:"), FIELD_MASK);
  AddFieldEdit(network, QStringLiteral("Gateway:"), FIELD_GATEWAY);
  AddFieldEdit(network, QStringLiteral("Port:"), FIELD_PORT);
  network->SetExpanded(true);

  CTaskPanelGroup* io = AddGroup(QStringLiteral("Inputs/Outputs Settings"));
  m_pIO = new CQX8x8RIOTaskPanelDlg;
  AddSubDialog(io, m_pIO);
  // The sub-dialog reports the user's choices through the IMatrixPanelDlgOwner methods, which this
  // panel implements.
  m_pIO->SetMatrixOwner(this);
  m_pRename = new QPushButton(QStringLiteral("Change Input/Output Name"));
  m_pRename->setFixedHeight(CTaskPanel::kItemHeight);
  io->AddControlItem(m_pRename, IDC_RENAME);
  io->SetExpanded(false);

  CTaskPanelGroup* control = AddGroup(QStringLiteral("Control Settings"));
  m_pControl = new CQX8x8RControlTaskPanelDlg;
  AddSubDialog(control, m_pControl);
  m_pControl->SetMatrixOwner(this);
  control->SetExpanded(false);
  // A type and a value chosen reach the unit at Set New or Add New: until then they are pending.
  m_pPending->Watch(m_pControl->List(CQX8x8RControlTaskPanelDlg::IDC_TYPE));
  // SetControl, ChooseControl and TakenControl clear what these two watched lists leave pending.
  m_pPending->Watch(m_pControl->List(CQX8x8RControlTaskPanelDlg::IDC_VALUE));
}

// --- filling

MatrixInts& CTaskVel8x8RProperties::TypeTable(int group) const { return m_pDevice->*kTypeTables[group]; }

// Gives a reference into the device itself, so writing through it changes the device even though
// the method is const. As with TypeTable, the caller must have checked that there is a device and
// that the group is in range.
MatrixInts& CTaskVel8x8RProperties::ValueTable(int group) const { return m_pDevice->*kValueTables[group]; }

// Without a device the answer is false, so callers that go on to use the device test for it
// separately.
bool CTaskVel8x8RProperties::IsBootloader() const { return m_pDevice && m_pDevice->GetMode() == 1; }

// Requires a device: m_pDevice is dereferenced without a test.
void CTaskVel8x8RProperties::FillControls() {
  CSDevice& d = *m_pDevice;
  m_pVersion->setText(d.m_strFirmwareVersion);
  m_pReleaseDate->setText(d.m_strReleaseDate);
  FillField(FIELD_MAC);
  FillField(FIELD_IP);
  FillField(FIELD_MASK);
  FillField(FIELD_GATEWAY);
  // The box is cleared and disabled at each fill, so DHCP is shown as off and can't be changed on
  // this panel.
  m_pDhcp->setChecked(false);
  m_pDhcp->setEnabled(false);
  FillField(FIELD_PORT);
  for (int i = 0; i < kMatrixSize; ++i) {
    const auto at = static_cast<size_t>(i);
    m_pIO->SetInputState(i, d.m_aInputFlag[at]);
    m_pIO->SetVideoFormat(i, d.m_aSenderValue[at]);
    m_pIO->SetArc(i, d.m_aARC[at]);
    m_pIO->SetLongRange(i, d.m_aLRM[at]);
  }
  // Despite their names, these two hold the control output last selected: its group and its index
  // in that group, not its type and value.
  const int group = d.m_nControlType;
  const int index = d.m_nControlValue;
  // A remembered selection outside the tables falls back to the first output of the first group,
  // shown with type 0 and value 0, instead of indexing past the arrays.
  if (IsGroupIndex(group, index))
    m_pControl->SetControlSelections(group, index, TypeTable(group)[static_cast<size_t>(index)],
                                     ValueTable(group)[static_cast<size_t>(index)]);
  else
    m_pControl->SetControlSelections(0, 0, 0, 0);
  m_pControl->SetRelayCheck(0, d.m_aRelay[0] > 0);
  m_pControl->SetRelayCheck(1, d.m_aRelay[1] > 0);
  m_pBootVersion->setText(d.m_strBootVersion);
  m_pFilePath->setText(d.m_strFwFilePath);
  m_pFileVersion->setText(d.m_strFwFileVersion);
  m_pFileDate->setText(d.m_strFwFileDate);
  m_pFileDevice->setText(d.m_strFwFileModel);
}

// With no device or no host there is no log to write to, and the message is dropped.
void CTaskVel8x8RProperties::ReportNotSent(const QString& what) const {
  if (IDeviceHost* host = m_pDevice ? m_pDevice->m_pOwner : nullptr)
    host->AddStatusLineTimed(what + QStringLiteral(" not sent: the unit's link is busy or closed.\r\n"));
}

// --- per-port settings

void CTaskVel8x8RProperties::SetPortValue(const PortSetting& setting, int port, int value) {
  // The port counts from 1 here, while the tables and the queue requests count from 0: port 3 is
  // stored at index 2.
  if (!m_pDevice || port < 1 || port > kMatrixSize || value < 0 || value >= setting.entries)
    return;
  if (IsBootloader()) {
    UpdateFromDevice(m_pDevice);  // the unit takes nothing in its bootloader
    return;
  }
  // A reference, so the assignments below, including the rollback, go straight into the device's
  // table.
  int& stored = (m_pDevice->*setting.table)[static_cast<size_t>(port - 1)];
  if (stored == value)
    return;
  // Kept for the rollback: if queuing fails, both the table and the list must return to this
  // value, or the panel would show a setting the unit was never sent.
  const int before = stored;
  stored = value;  // the command reads the value when it is sent
  CSDevice& d = *m_pDevice;
  const int at = port - 1;
  bool queued = false;
  switch (setting.kind) {
  case PortSetting::kInput: queued = d.QueueOutputPower(at); break;
  case PortSetting::kVideoFormat: queued = d.QueueHdmiMode(at); break;
  case PortSetting::kArc: queued = d.QueueArcSet(at); break;
  case PortSetting::kLongRange: queued = d.QueueLrmSet(at); break;
  }
  if (queued)
    return;
  stored = before;
  switch (setting.kind) {
  case PortSetting::kInput: m_pIO->SetInputState(at, before); break;
  case PortSetting::kVideoFormat: m_pIO->SetVideoFormat(at, before); break;
  case PortSetting::kArc: m_pIO->SetArc(at, before); break;
  case PortSetting::kLongRange: m_pIO->SetLongRange(at, before); break;
  }
  // Output 3 with kArc, for example, is logged as "Output 3 ARC not sent: ...".
  ReportNotSent(QString::asprintf(setting.what, port));
}

void CTaskVel8x8RProperties::SetInputSetting(int, int input, int value) { SetPortValue(kInputState, input, value); }

void CTaskVel8x8RProperties::SetOutputVideoFormat(int, int output, int value) {
  SetPortValue(kVideoFormat, output, value);
}

void CTaskVel8x8RProperties::SetOutputArc(int, int output, int value) { SetPortValue(kArc, output, value); }

void CTaskVel8x8RProperties::SetOutputLongRange(int, int output, int value) {
  SetPortValue(kLongRange, output, value);
}

// --- control outputs

void CTaskVel8x8RProperties::ChooseControl(int group, int index) {
  if (!m_pDevice || !IsGroupIndex(group, index))
    return;
  // Remembered in the device, so the next FillControls shows the same control output again.
  m_pDevice->m_nControlType = group;
  m_pDevice->m_nControlValue = index;
  m_pControl->SetControlSelections(group, index, TypeTable(group)[static_cast<size_t>(index)],
                                   ValueTable(group)[static_cast<size_t>(index)]);
  // Another control output shows its own type and value: what was chosen for the last one goes.
  m_pPending->Forget(m_pDevice);
}

void CTaskVel8x8RProperties::OnSelEndOkControlOutput(int, int group, int index) { ChooseControl(group, index); }

void CTaskVel8x8RProperties::OnCurrentControl(int, int group, int index) { ChooseControl(group, index); }

// Choosing a type or a value sends nothing; the link's idle poll waits while the user works.
void CTaskVel8x8RProperties::OnSelEndOkControlType(int, int, int, int) {
  if (m_pDevice)
    m_pDevice->ResetLinkIdleTicks();
}

void CTaskVel8x8RProperties::OnSelEndOkControlValue(int, int, int, int) {
  if (m_pDevice)
    m_pDevice->ResetLinkIdleTicks();
}

void CTaskVel8x8RProperties::OnSetNewControl(int, int group, int index, int type, int value) {
  SetControl(group, index, type, value, false);
}

void CTaskVel8x8RProperties::OnAddNewControl(int, int group, int index, int type, int value) {
  SetControl(group, index, type, value, true);
}

// Passes on only a checked group, index and type. The value has no upper limit here, only a lower
// one of 0. A null `within` means the control is sent as a followed write of its own.
void CTaskVel8x8RProperties::SetControl(int group, int index, int type, int value, bool add, CControllerLink* within) {
  if (!m_pDevice || !IsGroupIndex(group, index) || type < kTypeIr || type > kTypeTrigger || value < 0)
    return;
  if (IsBootloader()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  // Sent: what was chosen stays the user's until the unit answers that it took it. Nothing to
  // send, or put back to what the unit has: nothing chosen is left pending.
  if (!SendControl(group, index, type, value, add, within) && m_pDevice)
    m_pPending->Forget(m_pDevice);
}

bool CTaskVel8x8RProperties::SendControl(int group, int index, int type, int value, bool add, CControllerLink* within) {
  // Set before the comparison below, so the selection is remembered even when nothing needs to be
  // sent.
  m_pDevice->m_nControlType = group;
  m_pDevice->m_nControlValue = index;
  int& storedType = TypeTable(group)[static_cast<size_t>(index)];
  int& storedValue = ValueTable(group)[static_cast<size_t>(index)];
  // Applies to adding as well as setting: values the unit already has are not sent again, and the
  // caller then clears the pending choice.
  if (storedType == type && storedValue == value)
    return false;
  // Numbers the control outputs through all groups, 0 to 31: group 2, index 3 gives 2 * 8 + 3 =
  // 19.
  const int control = group * kGroupSize + index;
  // IR uses 106 to set and 107 to add, RS232 108 and 109. A trigger has the single code 110,
  // whether it is set or added.
  const int code = type == kTypeRS232 ? (add ? 109 : 108) : type == kTypeTrigger ? 110 : (add ? 107 : 106);
  const QString what = QStringLiteral("%1 %2 control").arg(QString::fromLatin1(kGroupNames[group])).arg(index + 1);
  // Inside a write already begun, the caller's link is used and its queue may hold lines, since
  // the caller has just queued the changed fields there. On its own, a control goes only if the
  // queue is empty.
  CControllerLink* link = within ? within : m_pDevice->m_pController.get();
  bool queued = false;
  if (link && (within || link->IsQueueEmpty())) {
    // The command's text is made from the tables, which hold what the unit has: it is made now
    // with the chosen values, and the tables take them only at the unit's answer.
    const int typeBefore = storedType;
    // Both old values must be saved before either is overwritten, because storedType and
    // storedValue refer to the tables themselves.
    const int valueBefore = storedValue;
    storedType = type;
    storedValue = value;
    const QByteArray text = BuildCommandText(code, control, *m_pDevice, link->m_nLinkKind).text.toLatin1();
    // Restored before the line is queued, so from here on the tables again hold what the unit has,
    // whether queuing succeeds or not.
    storedType = typeBefore;
    storedValue = valueBefore;
    // Followed to the unit's answer: the link's line says whether the unit took it.
    if (!within)
      link->BeginWrite(what);
    // An empty text means there is no command to send and counts as not queued. TakenControl's
    // function goes with the line, to run at the unit's answer.
    queued = !text.isEmpty() && link->QueueUnitLine(text, TakenControl(group, index, type, value));
    if (!within)
      link->EndWrite();
  }
  if (queued)
    return true;
  // The tables were put back above, so this returns the lists to the unit's own values.
  m_pControl->SetControlSelections(group, index, storedType, storedValue);
  ReportNotSent(what);
  return false;
}

// Builds the function now but changes nothing yet. It takes copies of the chosen values, because
// the lists may show something else by the time the answer comes.
std::function<void()> CTaskVel8x8RProperties::TakenControl(int group, int index, int type, int value) const {
  // The chosen values of the control lists as they went: the unit's once it takes them, and no
  // longer the user's unless the user has chosen others since.
  std::vector<std::pair<QWidget*, QVariant>> sent;
  if (const std::map<QWidget*, QVariant>* values = m_pPending->ValuesOf(m_pDevice))
    for (const auto& [control, chosen] : *values)
      if (m_pControl->isAncestorOf(control))
        sent.emplace_back(control, chosen);
  CSDevice* device = m_pDevice;
  // The function doesn't capture the panel, and this pointer turns null if the pending store is
  // destroyed first; the tables are then still updated.
  QPointer<CPendingControls> pending = m_pPending;
  const auto at = static_cast<size_t>(index);
  return [device, pending, sent = std::move(sent), group, at, type, value] {
    (device->*kTypeTables[group])[at] = type;
    (device->*kValueTables[group])[at] = value;
    if (pending)
      for (const auto& [control, chosen] : sent)
        pending->Taken(device, control, chosen);
  };
}

void CTaskVel8x8RProperties::SetRelay(int, int relay, int checked) {
  if (!m_pDevice || relay < 0 || relay > 1)
    return;
  if (IsBootloader()) {
    UpdateFromDevice(m_pDevice);
    return;
  }
  // Same order as in SetPortValue: store, queue, and on failure restore both the stored state and
  // the check box.
  int& stored = m_pDevice->m_aRelay[static_cast<size_t>(relay)];
  if (stored == checked)
    return;
  const int before = stored;
  stored = checked;
  if (m_pDevice->QueueRelaySet(relay))
    return;
  stored = before;
  m_pControl->SetRelayCheck(relay, before > 0);
  ReportNotSent(QString::asprintf("Relay %d", relay + 1));
}

void CTaskVel8x8RProperties::SendUnsent() {
  CControllerLink* link = m_pDevice ? m_pDevice->m_pController.get() : nullptr;
  if (!m_pPending->HasPending(m_pDevice) || !link || !link->IsQueueEmpty() || IsBootloader()) {
    OnUpdate(0);  // says why nothing goes; a type still chosen stays unsent
    return;
  }
  // A type or value chosen and not set goes as Set New would send it, in the same followed
  // write as the fields: the write ends at the unit's answer to every word, the type's too, and
  // an Update with no field to write is still the type's.
  const CQX8x8RControlTaskPanelDlg::Selection s = m_pControl->Current();
  // The order matters: the write is opened, the changed fields are queued, the control joins them
  // through `link`, and only then is it closed. EndWrite returning 0 means that neither part
  // queued anything.
  link->BeginWrite(QStringLiteral("Update"));
  link->QueueChangedSettings();
  SetControl(s.group, s.number, s.type, s.value, false, link);
  if (link->EndWrite() == 0)
    if (IDeviceHost* host = m_pDevice ? m_pDevice->m_pOwner : nullptr)
      host->AddStatusLineTimed(QStringLiteral("Update of %1 \"%2\" not sent: nothing to write.\r\n")
                                   .arg(m_pDevice->m_strModel, m_pDevice->m_Dev.m_strName));
}

// --- renaming and firmware

QStringList CTaskVel8x8RProperties::RenameLabels(int inputs, int outputs) {
  // Inputs come first, then outputs, and OnChangeIONames relies on that order to turn an entry
  // back into a port. With 8 inputs, entry 8 is "Output 1".
  QStringList labels;
  for (int i = 1; i <= inputs; ++i)
    labels << QString::asprintf("Input %d", i);
  for (int o = 1; o <= outputs; ++o)
    labels << QString::asprintf("Output %d", o);
  return labels;
}

void CTaskVel8x8RProperties::OnChangeIONames() {
  if (!m_pDevice)
    return;
  // The dialog runs its own event loop, during which the panel may come to show another device.
  // The pointer is kept to detect that, and the result is then discarded.
  CSDevice* device = m_pDevice;
  CDialogIOName2 dialog(this);
  dialog.m_pDevice = device;
  dialog.m_arrLabels = RenameLabels(device->m_nInputs, device->m_nOutputs);
  dialog.m_nSelected = m_nRenameSelection;
  if (dialog.DoModal() != qxms::IDOK || m_pDevice != device)
    return;
  m_nRenameSelection = dialog.m_nSelected;
  CSDevice& d = *device;
  const QString name = CTaskTar8x8Properties::UnitName(dialog.m_strName);
  const int entry = dialog.m_nSelected;
  // With 8 inputs, entry 10 is an output with index 10 - 8 = 2, sent as "SPO03WN"; entry 2 is an
  // input, sent as "SPI03WN".
  const bool output = entry >= d.m_nInputs;
  const int index = output ? entry - d.m_nInputs : entry;
  auto& list = output ? d.m_Outputs : d.m_Inputs;
  // A rename bypasses the queue and goes directly to the transport, so it waits for an empty queue
  // and is refused in the bootloader.
  const bool idle = d.m_pController && d.m_pController->IsQueueEmpty() && !IsBootloader();
  // An empty name, an entry outside the lists or an empty slot changes nothing and is not
  // reported.
  if (!name.isEmpty() && entry >= 0 && index >= 0 && (!output || index < d.m_nOutputs) &&
      static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)]) {
    QString& stored = list[static_cast<size_t>(index)]->m_strName;
    if (!IsSameString(stored, name)) {
      if (!HoldsAsEightBit(name)) {
        // The unit would keep '?' in their place.
        ReportPutBack(dialog.m_arrLabels.value(entry), name, PutBack::NameBeyond8Bit, stored);
      } else if (!idle) {
        ReportNotSent(QString::asprintf(output ? "Output %d name" : "Input %d name", index + 1));
      } else {
        // The stored name keeps its spaces, while the command carries dots in their place: "Blu
        // Ray" is sent as "Blu.Ray".
        stored = name;
        if (d.m_pTransport)
          d.m_pTransport->SendCommand(QString::asprintf(output ? "SPO%02dWN" : "SPI%02dWN", index + 1) +
                                      ReplaceCharacter(name, u' ', u'.') + QStringLiteral("\r\n"));
      }
    }
  }
  d.RefreshPanel();
}

void CTaskVel8x8RProperties::OnBrowseFirmware(int) {
  // The unit shares the Tar8x8's title.
  const QString path = qxms::Prompts().GetOpenFileName(this, QStringLiteral("Select QX-Tar8x8Firmware"), QString(),
                                                       QStringLiteral("Tessaly Firmware files (*.qxf)"));
  if (path.isEmpty())
    return;
  // Qt stacks override cursors, so each one set needs its own restore; a return added in between
  // would leave the wait cursor showing.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_pDevice)
    m_pDevice->LoadFirmwareFile(path);
  QApplication::restoreOverrideCursor();
}
