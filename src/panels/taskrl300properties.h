// The panel of the RL300 control and relay interface (device kind 32): identity, firmware,
// network settings, the control mode and its three I/O ports. The control mode decides which
// fields each port group shows, so the panel adds and removes items every time it fills itself.
#pragma once

#include "panels/devicepanel.h"

#include <array>
#include <climits>

class CLevelTaskPanelDlg;
class CRS232TaskPanelDlg;

class CTaskRL300Properties : public CTaskDevicePanel {
  Q_OBJECT
public:
  enum : int {
    IDC_CONTROL_MODE = 1538, IDC_PORT3_CONFIGURATION = 1539, IDC_CONTROL_TCP_PORT = 1563, IDC_FILE_PATH = 2906,
  };
  // The control modes.
  static constexpr int kVarnakControl = 1, kControlExtension = 2, kAVoverIP = 3, kOpenAPI = 4;
  static constexpr int kPorts = 3;

  // One I/O port's controls and, while they are in the group, their items.
  struct Port {
    CTaskPanelGroup* group = nullptr;
    QComboBox* mode = nullptr;
    CLevelTaskPanelDlg* level = nullptr;
    CColorEdit* txGroup = nullptr;
    CColorEdit* rxGroup = nullptr;
    CColorEdit* tcpPort = nullptr;
    CRS232TaskPanelDlg* rs232 = nullptr;  // ports 2 and 3
    CTaskPanelItem* txItem = nullptr;
    CTaskPanelItem* txLabel = nullptr;
    CTaskPanelItem* rxItem = nullptr;
    CTaskPanelItem* rxLabel = nullptr;
    CTaskPanelItem* tcpItem = nullptr;
    CTaskPanelItem* tcpLabel = nullptr;
    CTaskPanelItem* rsItem = nullptr;
    CTaskPanelItem* rsLabel = nullptr;
  };

  CTaskRL300Properties();

  void OnControlTcpPortChange() override;
  void OnControlTcpPortKillFocus() override;
  void OnControlModeSelEndOk() override;
  void OnPort3ConfigurationSelEndOk() override;
  void OnPortModeSelEndOk(int port) override;
  void OnPort1ModeSelEndOk();
  void OnPort2ModeSelEndOk() { OnPortNModeSelEndOk(1); }
  void OnPort3ModeSelEndOk() { OnPortNModeSelEndOk(2); }
  void OnPortTcpPortChange(int port) override { TakePortNumber(TCP_PORT, port, false); }
  void OnPortTcpPortKillFocus(int port) override { TakePortNumber(TCP_PORT, port, true); }
  void OnTxGroupIdChange(int port) override { TakePortNumber(TX_GROUP, port, false); }
  void OnTxGroupIdKillFocus(int port) override { TakePortNumber(TX_GROUP, port, true); }
  void OnRxGroupIdChange(int port) override { TakePortNumber(RX_GROUP, port, false); }
  void OnRxGroupIdKillFocus(int port) override { TakePortNumber(RX_GROUP, port, true); }
  void OnLevelEditChange(int tag, int port) override;
  void OnLevelMinimumClicked(int /*tag*/, int port) override { TakeLevel(port, 1); }
  void OnLevelMaximumClicked(int /*tag*/, int port) override { TakeLevel(port, 7); }
  void OnLevelSliderChange(int tag, int port) override;
  void OnBaudrateSelEndOk(int tag, int index) override;
  void OnDataLengthSelEndOk(int tag, int index) override;
  void OnParitySelEndOk(int tag, int index) override;
  void OnStopBitsSelEndOk(int tag, int index) override;

  const Port& PortControls(int index) const { return m_Ports[static_cast<size_t>(index)]; }
  QComboBox* ControlModeList() const { return m_pControlMode; }
  QComboBox* Port3ConfigurationList() const { return m_pPort3Config; }
  CColorEdit* ControlTcpPortEdit() const { return m_pControlTcpPort; }
  bool HasControlTcpPort() const { return m_pControlTcpItem != nullptr; }
  QCheckBox* DhcpCheck() const { return m_pDhcp; }
  QLineEdit* FilePathEdit() const { return m_pFilePath; }
  QLineEdit* FileVersionEdit() const { return m_pFileVersion; }
  QLineEdit* FileDateEdit() const { return m_pFileDate; }
  QLineEdit* FileDeviceEdit() const { return m_pFileDevice; }

protected:
  void BuildGroups() override;
  void FillControls() override;
  void CopyReadOverPending() override;
  bool IsModelModified() const override;

private:
  CColorEdit* AddNumberEdit(CTaskPanelGroup* group, const QString& label, int id, CTaskPanelItem*& item,
                            CTaskPanelItem*& labelItem);
  // Appends a field with its label unless it is there already; true when it was added.
  bool ShowField(CTaskPanelGroup* group, QWidget* control, const QString& label, CTaskPanelItem*& item,
                 CTaskPanelItem*& labelItem);
  void HideField(CTaskPanelGroup* group, QWidget* control, CTaskPanelItem*& item, CTaskPanelItem*& labelItem);
  void ShowRS232(Port& port);
  void HideRS232(Port& port);
  void HideGroupIds(Port& port);
  void ApplyLayout();
  void FillNumber(CColorEdit* edit, int pending, int read);
  void FillLevel(int index);
  void FillRS232(int index);
  // The number field rule on one int setting; `most`: the largest number the field holds (a
  // port's 65535).
  void TakeNumber(CColorEdit* edit, int& pending, int read, int most, bool whole);
  void TakeControlTcpPort(bool whole);
  enum PortNumber { TCP_PORT, TX_GROUP, RX_GROUP };
  void TakePortNumber(PortNumber which, int index, bool whole);
  void TakeLevel(int index, int value);
  bool IsBootloaderMode() const;
  void OnPortNModeSelEndOk(int index);

  QLineEdit* m_pVersion = nullptr;
  QLineEdit* m_pReleaseDate = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  CTaskPanelGroup* m_pControlGroup = nullptr;
  QComboBox* m_pControlMode = nullptr;
  CColorEdit* m_pControlTcpPort = nullptr;
  CTaskPanelItem* m_pControlTcpItem = nullptr;
  CTaskPanelItem* m_pControlTcpLabel = nullptr;
  std::array<Port, kPorts> m_Ports;
  QComboBox* m_pPort3Config = nullptr;
  QLineEdit* m_pBootVersion = nullptr;
  QLineEdit* m_pFilePath = nullptr;
  QLineEdit* m_pFileVersion = nullptr;
  QLineEdit* m_pFileDate = nullptr;
  QLineEdit* m_pFileDevice = nullptr;
  // Holds the fields whose items are out of the panel, so that they outlive their items.
  QWidget* m_pParking = nullptr;
};
