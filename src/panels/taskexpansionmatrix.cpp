/*
 * Builds and fills the panel shared by the matrix models and takes what the user enters in it.
 * Expansion edits write to the device's pending members through a table of member pointers, and
 * their colour shows whether pending and read values differ. An input mode takes another path: it
 * is stored, queued to the unit at once and put back if a unit that takes modes could not be sent
 * it.
 */
#include "panels/taskexpansionmatrix.h"

#include <climits>

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "panels/taskpanel.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// The rows are indexed by the Expansion value, so their order has to follow that enum; a row out
// of place would tie an edit to another value's members.
struct ExpansionInfo {
  const char* label;
  int id;
  int CSDevice::*pending;
  int CSDevice::*read;
};

// The expansion edits by CTaskExpansionMatrixPanel::Expansion.
const ExpansionInfo kExpansions[] = {
    {"Number of Inputs:", CTaskExpansionMatrixPanel::IDC_INPUTS, &CSDevice::m_nExpInputs, &CSDevice::m_nExpInputsDev},
    {"Number of Outputs:", CTaskExpansionMatrixPanel::IDC_OUTPUTS, &CSDevice::m_nExpOutputs,
     &CSDevice::m_nExpOutputsDev},
    {"Unit Expantion Number:", CTaskExpansionMatrixPanel::IDC_UNIT_NUMBER, &CSDevice::m_nExpMode,
     &CSDevice::m_nExpModeDev},
    {"System Address:", CTaskExpansionMatrixPanel::IDC_SYSTEM_ADDRESS, &CSDevice::m_nSystemId,
     &CSDevice::m_nSystemIdDev},
};

// A colour is set only when it differs from the current one, so repeated fills leave an unchanged
// edit alone.
void Paint(CColorEdit* edit, bool changed) {
  const QColor& text = changed ? FieldColors::kEditedText : FieldColors::kAsReadText;
  const QColor& back = changed ? FieldColors::kEditedBack : FieldColors::kAsReadBack;
  if (edit->GetTextColor() != text)
    edit->SetTextColor(text);
  if (edit->GetBkColor() != back)
    edit->SetBkColor(back);
}

}  // namespace

// --- building

void CTaskExpansionMatrixPanel::BuildGroups() {
  CTaskPanelGroup* info = AddGroup(QStringLiteral("QX-Tar8x8 Information"));
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  m_pVersion = AddDisplayEdit(info, QStringLiteral("F/W Version:"));
  m_pReleaseDate = AddDisplayEdit(info, QStringLiteral("F/W Release Date:"));
  AddUpdateButtons(info, false, false);
  info->SetExpandable(false);

  AddFirmwareGroup();

  CTaskPanelGroup* network = AddGroup(QStringLiteral("Network Settings"));
  AddFieldEdit(network, QStringLiteral("MAC Address:"), FIELD_MAC);
  m_pDhcp = AddDhcpCheck(network);
  AddFieldEdit(network, QStringLiteral("IP Address:"), FIELD_IP);
  AddFieldEdit(network, QStringLiteral("IP Mask:"), FIELD_MASK);
  AddFieldEdit(network, QStringLiteral("Gateway:"), FIELD_GATEWAY);
  AddFieldEdit(network, QStringLiteral("Port:"), FIELD_PORT);
  network->SetExpanded(true);

  CTaskPanelGroup* inputs = AddGroup(QStringLiteral("Inputs/Outputs Settings"));
  m_pInputs = new CSwitcherInputsTaskPanelDlg;
  AddSubDialog(inputs, m_pInputs);
  // Makes the input lists report to this panel, which takes a new entry in SetInputSetting.
  m_pInputs->SetMatrixOwner(this);
  AddInputsExtras(inputs);
  inputs->SetExpanded(false);

  CTaskPanelGroup* expansion = AddGroup(QStringLiteral("Matrix Expantion"));
  for (int e = 0; e < kExpansionCount; ++e) {
    expansion->AddTextItem(QString::fromLatin1(kExpansions[e].label));
    auto* edit = new CColorEdit;
    edit->setFont(RegularFont());
    edit->setFixedHeight(CTaskPanel::kItemHeight);
    // Keeps typing to digits; an empty text passes too. The range is checked in OnExpansionChange.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    Paint(edit, false);
    expansion->AddControlItem(edit, kExpansions[e].id);
    m_Expansion[static_cast<size_t>(e)] = edit;
  }
  expansion->SetExpanded(false);
}

// --- values

int& CTaskExpansionMatrixPanel::PendingExpansion(Expansion e) const { return m_pDevice->*kExpansions[e].pending; }

// Like PendingExpansion, this goes through m_pDevice without a test, so a device must be set.
int CTaskExpansionMatrixPanel::ReadExpansion(Expansion e) const { return m_pDevice->*kExpansions[e].read; }

void CTaskExpansionMatrixPanel::FillControls() {
  CSDevice& d = *m_pDevice;
  m_pVersion->setText(d.m_strFirmwareVersion);
  m_pReleaseDate->setText(d.m_strReleaseDate);
  FillField(FIELD_MAC);
  FillField(FIELD_IP);
  FillField(FIELD_MASK);
  FillField(FIELD_GATEWAY);
  // The box is shown clear and disabled: this panel fills it from no device value.
  m_pDhcp->setChecked(false);
  m_pDhcp->setEnabled(false);
  FillField(FIELD_PORT);
  if (!TakesPort())
    m_Edits[FIELD_PORT]->SetReadOnly(1);
  for (int i = 0; i < kInputLists; ++i)
    m_pInputs->SetInputValue(i, d.m_aAnalogType[static_cast<size_t>(i)]);
  for (int e = 0; e < kExpansionCount; ++e) {
    const auto x = static_cast<Expansion>(e);
    CColorEdit* edit = m_Expansion[static_cast<size_t>(e)];
    // Shown first: the edit's own change then finds the value pending already.
    const int pending = PendingExpansion(x);
    Paint(edit, pending != ReadExpansion(x));
    edit->setText(QString::asprintf("%d", pending));
  }
  FillFirmware();
}

// Brings over m_nRC alone; the four expansion values keep what is pending.
void CTaskExpansionMatrixPanel::CopyReadOverPending() { m_pDevice->m_Edit.m_nRC = m_pDevice->m_Dev.m_nRC; }

bool CTaskExpansionMatrixPanel::IsModelModified() const {
  if (m_pDevice->m_Edit.m_nRC != m_pDevice->m_Dev.m_nRC)
    return true;
  for (int e = 0; e < kExpansionCount; ++e)
    if (PendingExpansion(static_cast<Expansion>(e)) != ReadExpansion(static_cast<Expansion>(e)))
      return true;
  return false;
}

// --- the expansion edits

void CTaskExpansionMatrixPanel::OnExpansionChange(Expansion e, bool whole) {
  // The range test matters for the KillFocus route, where a plain integer is cast to Expansion.
  if (!m_pDevice || e < 0 || e >= kExpansionCount)
    return;
  // Any number from 0 up: the panel sets no upper bound.
  TakeNumberField(m_Expansion[e], PendingExpansion(e), ReadExpansion(e), 0, INT_MAX, whole);
  IsModified();
}

// --- input modes

void CTaskExpansionMatrixPanel::SetInputSetting(int, int input, int selection) {
  // List entry 0 is mode 1 and entry 3 is mode 4, while input 1 is stored at index 0. No selection
  // (-1) gives mode 0 and is refused by the range test below.
  const int mode = selection + 1;
  if (!m_pDevice || input < 1 || input > kInputLists || mode < kFirstMode || mode > kLastMode)
    return;
  int& stored = m_pDevice->m_aAnalogType[static_cast<size_t>(input - 1)];
  if (stored == mode)
    return;
  // Kept so that a refused send can be undone.
  const int before = stored;
  stored = mode;  // the command reads the mode when it is sent
  const bool queued = m_pDevice->QueueAudioSelect(input - 1);
  // A model that does not send modes keeps the new one whatever the queue answered.
  if (!SendsInputModes() || queued)
    return;
  // Not sent: the unit keeps its mode, and so does the panel.
  stored = before;
  m_pInputs->SetInputValue(input - 1, before);
  // The unit may have no host; then the mode is put back without a status line.
  if (IDeviceHost* host = m_pDevice->m_pOwner)
    host->AddStatusLineTimed(
        QString::asprintf("Input %d audio mode not sent: the unit's link is busy or closed.\r\n", input));
}
