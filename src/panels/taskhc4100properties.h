// The panel of the HC4100 master controller (device kind 34): identity, firmware, the unit's
// clock with Set Time, the network settings and, shown only, the mode of the main RS-232 port.
#pragma once

#include "panels/devicepanel.h"

class CTaskHC4100Properties : public CTaskDevicePanel {
  Q_OBJECT
public:
  // The RS-232 control modes by their list entries.
  static constexpr int kModeRS232 = 0, kModeZigbee = 5, kModeAVoverIP = 7;
  enum : int { IDC_CLOCK = 1527, IDC_MODE = 1538, IDC_FILE_PATH = 2906 };

  CTaskHC4100Properties() : CTaskDevicePanel(QStringLiteral("QX-HC4100")) {}

  void OnControlModeSelEndOk() override;  // 1538
  void OnSetTime(int tag) override;       // 1330

  QComboBox* ModeList() const { return m_pMode; }
  CColorEdit* ClockEdit() const { return m_pClock; }

protected:
  void BuildGroups() override;
  void FillControls() override;
  void CopyReadOverPending() override;
  bool IsModelModified() const override;

private:
  QLineEdit* m_pVersion = nullptr;
  QLineEdit* m_pReleaseDate = nullptr;
  CColorEdit* m_pClock = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  QComboBox* m_pMode = nullptr;
  QLineEdit* m_pBootVersion = nullptr;
  QLineEdit* m_pFilePath = nullptr;
  QLineEdit* m_pFileVersion = nullptr;
  QLineEdit* m_pFileDate = nullptr;
  QLineEdit* m_pFileDevice = nullptr;
};
