// The panel of the Tar8x8 and Tar4x4 audio matrices (device kind 11): the shared matrix panel
// with the firmware group and renaming of inputs, their analog and PCM audio, and outputs.
#pragma once

#include "panels/taskexpansionmatrix.h"

class QPushButton;

class CTaskTar8x8Properties : public CTaskExpansionMatrixPanel {
  Q_OBJECT
public:
  enum : int { IDC_RENAME = 1562, IDC_FILE_PATH = 2906 };
  // The unit's name field: a longer name is cut to it.
  static constexpr int kIONameLimit = 16;

  // The model word is what the firmware file dialog's title shows: "Select QX-Tar8x8Firmware".
  CTaskTar8x8Properties() : CTaskExpansionMatrixPanel(QStringLiteral("QX-Tar8x8")) {}

  void OnChangeIONames() override;  // 1562
  void OnBrowseFirmware(int fileKind) override;

  // The entries of the rename list for n inputs and m outputs.
  static QStringList RenameLabels(int inputs, int outputs);
  // A typed name as the unit may take it: no control characters, at most 16 characters.
  static QString UnitName(const QString& typed);

  int RenameSelection() const { return m_nRenameSelection; }
  QPushButton* RenameButton() const { return m_pRename; }
  QLineEdit* BootVersionEdit() const { return m_pBootVersion; }
  QLineEdit* FilePathEdit() const { return m_pFilePath; }
  QLineEdit* FileVersionEdit() const { return m_pFileVersion; }
  QLineEdit* FileDateEdit() const { return m_pFileDate; }
  QLineEdit* FileDeviceEdit() const { return m_pFileDevice; }

protected:
  void AddFirmwareGroup() override;
  void FillFirmware() override;
  void AddInputsExtras(CTaskPanelGroup* group) override;
  bool SendsInputModes() const override { return true; }
  bool TakesPort() const override { return false; }

private:
  // Stores `name` in the chosen entry's record and sends it; false when nothing changed.
  bool Rename(int entry, const QString& name);

  QPushButton* m_pRename = nullptr;
  QLineEdit* m_pBootVersion = nullptr;
  QLineEdit* m_pFilePath = nullptr;
  QLineEdit* m_pFileVersion = nullptr;
  QLineEdit* m_pFileDate = nullptr;
  QLineEdit* m_pFileDevice = nullptr;
  // The entry last chosen in the rename dialog; it outlives the device shown.
  int m_nRenameSelection = 0;
};
