// The panel of the Vel8x8R matrix switcher (device kind 10): identity, firmware and network as
// on the Tar8x8, each input on or off, each output's video format, ARC and long range, renaming
// of inputs and outputs, and the control outputs and relays. Every per-port setting, control
// output and relay goes to the unit at once; identity and network edits wait for Update.
#pragma once

#include "panels/devicepanel.h"
#include "panels/matrixpaneldlg.h"

#include <array>
#include <functional>

class CControllerLink;
class QPushButton;

class CTaskVel8x8RProperties : public CTaskDevicePanel, public IMatrixPanelDlgOwner {
  Q_OBJECT
public:
  enum : int { IDC_RENAME = 1562, IDC_FILE_PATH = 2906 };
  // The control output groups: External I/O, HDMI Input, HDMI Output, CAT5e/6 Output.
  static constexpr int kGroups = 4, kGroupSize = 8;
  // One per-port setting: the device's table and request, the list's range and its setter.
  struct PortSetting;

  CTaskVel8x8RProperties() : CTaskDevicePanel(QStringLiteral("QX-Vel8x8R")) {}

  // --- the I/O sub-dialog: port 1..8 and the list entry
  void SetInputSetting(int tag, int input, int value) override;
  void SetOutputVideoFormat(int tag, int output, int value) override;
  void SetOutputArc(int tag, int output, int value) override;
  void SetOutputLongRange(int tag, int output, int value) override;
  // --- the control sub-dialog
  void OnSelEndOkControlOutput(int tag, int group, int index) override;
  void OnSelEndOkControlType(int tag, int group, int index, int type) override;
  void OnSelEndOkControlValue(int tag, int group, int index, int value) override;
  void OnCurrentControl(int tag, int group, int index) override;
  void OnSetNewControl(int tag, int group, int index, int type, int value) override;
  void OnAddNewControl(int tag, int group, int index, int type, int value) override;
  void SetRelay(int tag, int relay, int checked) override;

  void OnChangeIONames() override;  // 1562
  void SendUnsent() override;
  void OnBrowseFirmware(int fileKind) override;

  // The entries of the rename list for n inputs and m outputs.
  static QStringList RenameLabels(int inputs, int outputs);

  int RenameSelection() const { return m_nRenameSelection; }
  CQX8x8RIOTaskPanelDlg* IODialog() const { return m_pIO; }
  CQX8x8RControlTaskPanelDlg* ControlDialog() const { return m_pControl; }
  QPushButton* RenameButton() const { return m_pRename; }
  QLineEdit* VersionEdit() const { return m_pVersion; }

protected:
  void BuildGroups() override;
  void FillControls() override;

private:
  void SetPortValue(const PortSetting& setting, int port, int value);
  void ChooseControl(int group, int index);
  // A control's type and source go to the unit as a followed write of their own, or inside
  // `within` (a followed write already begun on the unit's link).
  void SetControl(int group, int index, int type, int value, bool add, CControllerLink* within = nullptr);
  // False when nothing was queued (the unit has these values, or they could not go).
  bool SendControl(int group, int index, int type, int value, bool add, CControllerLink* within);
  // What the unit's answer to a control's line does: its tables take the values.
  std::function<void()> TakenControl(int group, int index, int type, int value) const;
  // The type and value tables of a control group.
  std::array<int, 8>& TypeTable(int group) const;
  std::array<int, 8>& ValueTable(int group) const;
  bool IsBootloader() const;
  // Tells the status log that `what` did not reach the unit.
  void ReportNotSent(const QString& what) const;

  QLineEdit* m_pVersion = nullptr;
  QLineEdit* m_pReleaseDate = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  CQX8x8RIOTaskPanelDlg* m_pIO = nullptr;
  QPushButton* m_pRename = nullptr;
  CQX8x8RControlTaskPanelDlg* m_pControl = nullptr;
  QLineEdit* m_pBootVersion = nullptr;
  QLineEdit* m_pFilePath = nullptr;
  QLineEdit* m_pFileVersion = nullptr;
  QLineEdit* m_pFileDate = nullptr;
  QLineEdit* m_pFileDevice = nullptr;
  // The entry last chosen in the rename dialog; it outlives the device shown.
  int m_nRenameSelection = 0;
};
