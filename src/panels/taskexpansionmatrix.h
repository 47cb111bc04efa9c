// What the Tar8x8 and LU8x8E panels share: identity, network, the audio mode of each analog
// input and the four matrix expansion values. The expansion values stay pending until Update;
// an input mode goes to the unit at once.
#pragma once

#include "panels/devicepanel.h"
#include "panels/matrixpaneldlg.h"

#include <array>

class CTaskExpansionMatrixPanel : public CTaskDevicePanel, public IMatrixPanelDlgOwner {
  Q_OBJECT
public:
  // The expansion edits in their order.
  enum Expansion { EXP_INPUTS, EXP_OUTPUTS, EXP_UNIT, EXP_SYSTEM_ADDRESS, kExpansionCount };
  enum : int { IDC_INPUTS = 1548, IDC_OUTPUTS = 1549, IDC_UNIT_NUMBER = 1550, IDC_SYSTEM_ADDRESS = 1551 };
  // The input modes are the list entry plus 1.
  static constexpr int kFirstMode = 1, kLastMode = 4;
  static constexpr int kInputLists = 8;

  void OnInputCountChange() override { OnExpansionChange(EXP_INPUTS); }
  void OnOutputCountChange() override { OnExpansionChange(EXP_OUTPUTS); }
  void OnExpansionNumberChange() override { OnExpansionChange(EXP_UNIT); }
  void OnSystemAddressChange() override { OnExpansionChange(EXP_SYSTEM_ADDRESS); }
  void OnExpansionKillFocus(int edit) override { OnExpansionChange(static_cast<Expansion>(edit), true); }
  // An input list's new entry (0..3) for input 1..8.
  void SetInputSetting(int tag, int input, int selection) override;

  CColorEdit* ExpansionEdit(Expansion e) const { return m_Expansion[e]; }
  CSwitcherInputsTaskPanelDlg* InputsDialog() const { return m_pInputs; }
  QCheckBox* DhcpCheck() const { return m_pDhcp; }
  QLineEdit* VersionEdit() const { return m_pVersion; }

protected:
  explicit CTaskExpansionMatrixPanel(const QString& model) : CTaskDevicePanel(model) {}

  void BuildGroups() override;
  void FillControls() override;
  void CopyReadOverPending() override;
  bool IsModelModified() const override;

  // The Tar8x8's firmware group, placed after the information group.
  virtual void AddFirmwareGroup() {}
  virtual void FillFirmware() {}
  // The Tar8x8's rename button, under the input lists.
  virtual void AddInputsExtras(CTaskPanelGroup* /*group*/) {}
  // Whether the unit takes a new input mode at once (the Tar8x8); otherwise the mode is kept
  // in the device only.
  virtual bool SendsInputModes() const { return false; }
  // Whether the unit takes a TCP port; otherwise the Port field only shows one (the Tar8x8's
  // commands neither read nor write it, so a port typed there could never be taken).
  virtual bool TakesPort() const { return true; }

private:
  void OnExpansionChange(Expansion e, bool whole = false);
  int& PendingExpansion(Expansion e) const;
  int ReadExpansion(Expansion e) const;

  QLineEdit* m_pVersion = nullptr;
  QLineEdit* m_pReleaseDate = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  CSwitcherInputsTaskPanelDlg* m_pInputs = nullptr;
  std::array<CColorEdit*, kExpansionCount> m_Expansion{};
};
