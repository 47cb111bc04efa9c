/*
 * Builds and fills the firmware group, adds a rename button to the inputs group, and carries out
 * both actions. Browsing hands the chosen file's path to the device. Renaming runs a modal dialog
 * whose list is one flat run of entries; the chosen position is turned back into a block and a
 * record, and the cleaned name is stored there and sent to the unit. The list builder and the
 * decoder both depend on the same block order and on the device's input and output counts.
 */
#include "panels/tasktar8x8properties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "panels/taskpanel.h"
#include "platform/prompts.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The rename list's four blocks, each with its command: inputs, their analog audio, their PCM
// audio (n entries each), then outputs (m entries).
enum Block { kInputName, kAnalogName, kPcmName, kOutputName };
// Both texts are printf formats that take one int, the one-based number within the block.
struct BlockInfo {
  const char* label;
  const char* command;
};
// Indexed by Block, so the rows must stay in the enum's order.
constexpr BlockInfo kBlocks[] = {
    {"Input %d", "SPI%02dWN"},
    {"Analog Input %d", "SPI%02dAWN"},
    {"PCM Input %d", "SPI%02dPWN"},
    {"Output %d", "SPO%02dWN"},
};

}  // namespace

// --- building

void CTaskTar8x8Properties::AddFirmwareGroup() {
  CTaskPanelGroup* firmware = AddGroup(QStringLiteral("Firmware Update"));
  m_pBootVersion = AddDisplayEdit(firmware, QStringLiteral("Bootloader Version:"));
  AddFileButtons(firmware, QStringLiteral("Firmware File:"), 0);
  m_pFilePath = AddDisplayEdit(firmware, QString(), IDC_FILE_PATH);
  m_pFileVersion = AddDisplayEdit(firmware, QStringLiteral("File F/W Version:"));
  m_pFileDate = AddDisplayEdit(firmware, QStringLiteral("File F/W Release Date:"));
  m_pFileDevice = AddDisplayEdit(firmware, QStringLiteral("File F/W Device:"));
  firmware->SetExpanded(false);
}

void CTaskTar8x8Properties::AddInputsExtras(CTaskPanelGroup* group) {
  m_pRename = new QPushButton(QStringLiteral("Change Input/Output Name"));
  m_pRename->setFixedHeight(CTaskPanel::kItemHeight);
  group->AddControlItem(m_pRename, IDC_RENAME);
}

// Reads the device without a null check, so a device must be set and the group already built.
void CTaskTar8x8Properties::FillFirmware() {
  const CSDevice& d = *m_pDevice;
  m_pBootVersion->setText(d.m_strBootVersion);
  m_pFilePath->setText(d.m_strFwFilePath);
  m_pFileVersion->setText(d.m_strFwFileVersion);
  m_pFileDate->setText(d.m_strFwFileDate);
  m_pFileDevice->setText(d.m_strFwFileModel);
}

void CTaskTar8x8Properties::OnBrowseFirmware(int) {
  const QString path = qxms::Prompts().GetOpenFileName(this, QStringLiteral("Select QX-Tar8x8Firmware"), QString(),
                                                       QStringLiteral("Tessaly Firmware files (*.qxf)"));
  if (path.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_pDevice)
    m_pDevice->LoadFirmwareFile(path);
  QApplication::restoreOverrideCursor();
}

// --- renaming

QStringList CTaskTar8x8Properties::RenameLabels(int inputs, int outputs) {
  QStringList labels;
  // Rename() undoes this order by subtraction; change one and the other must follow.
  for (int block = kInputName; block <= kOutputName; ++block) {
    const int count = block == kOutputName ? outputs : inputs;
    for (int i = 1; i <= count; ++i)
      labels << QString::asprintf(kBlocks[block].label, i);
  }
  return labels;
}

QString CTaskTar8x8Properties::UnitName(const QString& typed) {
  QString name;
  // Control characters go before the cut, so they don't use up any of the 16 places. A line break
  // left in would also end the command early, as commands end in CR LF.
  for (const QChar c : typed)
    if (c.category() != QChar::Other_Control)
      name += c;
  return name.left(kIONameLimit);
}

void CTaskTar8x8Properties::OnChangeIONames() {
  if (!m_pDevice)
    return;
  CSDevice* device = m_pDevice;
  CDialogIOName dialog(this);
  dialog.m_pDevice = device;
  dialog.m_arrLabels = RenameLabels(m_pDevice->m_nInputs, m_pDevice->m_nOutputs);
  dialog.m_nSelected = m_nRenameSelection;
  if (dialog.DoModal() != qxms::IDOK)
    return;
  // The panel may have been given another device (or none) while the dialog was open.
  if (m_pDevice != device)
    return;
  // Kept even when Rename() refuses the name, so the next dialog starts at the same entry.
  m_nRenameSelection = dialog.m_nSelected;
  Rename(dialog.m_nSelected, UnitName(dialog.m_strName));
  m_pDevice->RefreshPanel();
}

bool CTaskTar8x8Properties::Rename(int entry, const QString& name) {
  CSDevice& d = *m_pDevice;
  const int n = d.m_nInputs;
  const int m = d.m_nOutputs;
  if (entry < 0 || name.isEmpty())
    return false;
  // Takes whole input blocks off the flat position. With 8 inputs, entry 19 becomes 11, then 3, in
  // the PCM block, and is sent as SPI04PWN. With no inputs, every entry falls through to the
  // outputs.
  int block = kInputName;
  int index = entry;
  while (block < kOutputName && index >= n) {
    index -= n;
    ++block;
  }
  if (block == kOutputName && index >= m)
    return false;
  auto& list = block == kOutputName ? d.m_Outputs : d.m_Inputs;
  if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)])
    return false;
  IODeviceInfo& record = *list[static_cast<size_t>(index)];
  // An input's analog and PCM names are its record's second and third texts.
  QString& stored = block == kAnalogName ? record.m_strHost : block == kPcmName ? record.m_strMAC : record.m_strName;
  if (IsSameString(stored, name))
    return false;
  if (!HoldsAsEightBit(name)) {
    // The unit would keep '?' in their place.
    ReportPutBack(RenameLabels(n, m).value(entry), name, PutBack::NameBeyond8Bit, stored);
    return false;
  }
  // The record keeps the spaces while the command carries dots: "Front Left" is sent as
  // "Front.Left". Without a transport the name is still stored and counts as changed.
  stored = name;
  if (d.m_pTransport)
    d.m_pTransport->SendCommand(QString::asprintf(kBlocks[block].command, index + 1) +
                                ReplaceCharacter(name, u' ', u'.') + QStringLiteral("\r\n"));
  return true;
}
