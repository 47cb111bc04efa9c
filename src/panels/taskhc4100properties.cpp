/*
 * Builds and fills the controller's panel: identity, clock, firmware file, network and the mode of
 * its serial port. The values come from the device object on each fill, and the network edits go
 * through the shared field helpers of the base class. The mode is for display, so a choice made in
 * its list is answered by filling the panel again. Setting the time is handed to the device,
 * unless it is in mode 1.
 */
#include "panels/taskhc4100properties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "panels/taskpanel.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Ties a list text to its mode code. The codes are 0, 5 and 7, not the list positions, so a mode
// has to be looked up here and cannot serve as an index.
struct ModeEntry {
  const char* text;
  int mode;
};
// The list's entries in their order, each with the mode it stands for.
constexpr ModeEntry kModes[] = {
    {"RS232 Port Mode", CTaskHC4100Properties::kModeRS232},
    {"Zigbee Control Mode", CTaskHC4100Properties::kModeZigbee},
    {"AV over IP Control Mode", CTaskHC4100Properties::kModeAVoverIP},
};

}  // namespace

void CTaskHC4100Properties::BuildGroups() {
  CTaskPanelGroup* info = AddGroup(QStringLiteral("QX-HC4100 Information"));
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  m_pVersion = AddDisplayEdit(info, QStringLiteral("F/W Version:"));
  m_pReleaseDate = AddDisplayEdit(info, QStringLiteral("F/W Release Date:"));
  info->AddTextItem(QStringLiteral("Unit Time/Date:"));
  m_pClock = new CColorEdit;
  m_pClock->setFont(RegularFont());
  m_pClock->setFixedHeight(CTaskPanel::kItemHeight);
  m_pClock->SetBkColor(FieldColors::kAsReadBack);
  // The clock shows the unit's time and takes no typing; it is changed through OnSetTime.
  m_pClock->SetReadOnly(1);
  info->AddControlItem(m_pClock, IDC_CLOCK);
  AddUpdateButtons(info, true, false);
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

  CTaskPanelGroup* serial = AddGroup(QStringLiteral("Main RS232/Zigbee"));
  QStringList entries;
  for (const ModeEntry& e : kModes)
    entries << QString::fromLatin1(e.text);
  m_pMode = AddChoice(serial, QStringLiteral("Main RS232 Mode:"), IDC_MODE, entries);
  // This entry stands until a fill finds a mode listed in kModes.
  m_pMode->setCurrentIndex(1);  // "Zigbee Control Mode"
  // The unit's mode, shown: no command carries a mode to the unit (Update only reads it back),
  // so a mode chosen here could never be taken.
  m_pMode->setEnabled(false);
  serial->SetExpanded(false);
}

// Reads m_pDevice without a test, so a device must be set before the fill runs.
void CTaskHC4100Properties::FillControls() {
  CSDevice& d = *m_pDevice;
  m_pVersion->setText(d.m_strFirmwareVersion);
  m_pReleaseDate->setText(d.m_strReleaseDate);
  m_pClock->SetTextColor(FieldColors::kAsReadText);
  m_pClock->SetBkColor(FieldColors::kAsReadBack);
  m_pClock->setText(d.m_Dev.m_strClock);
  FillField(FIELD_MAC);
  m_pDhcp->setChecked(false);
  m_pDhcp->setEnabled(false);
  FillField(FIELD_IP);
  FillField(FIELD_MASK);
  FillField(FIELD_GATEWAY);
  FillField(FIELD_PORT);
  // A code that matches no row, such as 3, leaves the list on the entry it had.
  for (const ModeEntry& e : kModes) {
    if (e.mode != d.m_Edit.m_nRC)
      continue;
    // The entry is found by its text, so mode 7 selects "AV over IP Control Mode" wherever it
    // stands in the list.
    const int index = m_pMode->findText(QString::fromLatin1(e.text), Qt::MatchStartsWith);
    if (index >= 0)
      m_pMode->setCurrentIndex(index);
  }
  m_pBootVersion->setText(d.m_strBootVersion);
  m_pFilePath->setText(d.m_strFwFilePath);
  m_pFileVersion->setText(d.m_strFwFileVersion);
  m_pFileDate->setText(d.m_strFwFileDate);
  m_pFileDevice->setText(d.m_strFwFileModel);
}

// m_nRC is the mode shown in the list; after this IsModelModified answers false until the two
// differ again.
void CTaskHC4100Properties::CopyReadOverPending() { m_pDevice->m_Edit.m_nRC = m_pDevice->m_Dev.m_nRC; }

bool CTaskHC4100Properties::IsModelModified() const { return m_pDevice->m_Edit.m_nRC != m_pDevice->m_Dev.m_nRC; }

void CTaskHC4100Properties::OnControlModeSelEndOk() {
  // The list takes no choice (see BuildGroups): it shows the mode again.
  if (m_pDevice)
    UpdateFromDevice(m_pDevice);
}

void CTaskHC4100Properties::OnSetTime(int) {
  // Mode 1 is the bootloader, the same test the NV540 panel makes in IsBootloaderMode; the clock
  // is not set there.
  if (m_pDevice && m_pDevice->GetMode() != 1)
    m_pDevice->SyncControllerClock();
}
