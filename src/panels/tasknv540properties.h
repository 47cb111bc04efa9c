// The panels of the NV540 video-over-IP units: the decoder (device kind 38) and the encoder
// (kind 37) share one body, their differences held as data. Beyond the frame's identity,
// firmware and network groups they show the unit's system id, its video network, the main
// extension TCP port, three control ports whose items follow their configuration, and the video
// and audio settings (the decoder also its video wall), which go to the unit at their Apply.
#pragma once

#include "device/csdevice.h"
#include "panels/devicepanel.h"
#include "panels/nv540settingsdlg.h"

#include <QByteArray>
#include <array>
#include <climits>
#include <functional>
#include <vector>

class CLevelTaskPanelDlg;
class CRS232TaskPanelDlg;
struct IODeviceInfo;

// What tells the two models apart.
struct NV540Model {
  const char* infoCaption;    // the first group's caption
  const char* warningModel;   // named in the outdated-firmware warning
  const char* firmwareTitle;  // the file dialogs' titles, firmware and video firmware
  const char* videoTitle;
  const char* commandPrefix;  // of the audio lines: "SPD" decoder, "SPE" encoder
  bool encoder;
};

class CTaskNV540Properties : public CTaskDevicePanel, public INV540SettingsOwner {
  Q_OBJECT
public:
  enum : int {
    IDC_DEVICE_ID = 1519, IDC_STATIC_VIDEO_IP = 1558, IDC_VIDEO_IP = 1559, IDC_VIDEO_MASK = 1560,
    IDC_VIDEO_GATEWAY = 1561, IDC_MAIN_TCP_PORT = 1563, IDC_FILE_PATH = 2906, IDC_VIDEO_FILE_PATH = 2910,
  };
  static constexpr int kPorts = 3;
  // The unit's firmware below this version is warned about before an update.
  static constexpr int kGoodVersion[3] = {0, 9, 3};
  // Video network fields: address, mask, gateway.
  enum VideoField { VIDEO_IP, VIDEO_MASK, VIDEO_GATEWAY, kVideoFieldCount };

  // One control port's controls and the items that come and go with its configuration.
  struct Port {
    CTaskPanelGroup* group = nullptr;
    QComboBox* mode = nullptr;
    CColorEdit* tcpPort = nullptr;
    CLevelTaskPanelDlg* level = nullptr;
    CColorEdit* rxGroup = nullptr;
    CColorEdit* txGroup = nullptr;
    QComboBox* configuration = nullptr;
    QComboBox* irSource = nullptr;
    CRS232TaskPanelDlg* rs232 = nullptr;
    CTaskPanelItem* irItem = nullptr;
    CTaskPanelItem* rsLabel = nullptr;
    CTaskPanelItem* rsItem = nullptr;
  };

  void UpdateFromDevice(void* object) override;

  // --- field handlers
  void OnDeviceNameChange() override;
  void OnMacAddressChange() override;
  void OnIpAddressChange() override;
  void OnIpMaskChange() override;
  void OnGatewayChange() override;
  void OnPortChange() override;
  void OnDeviceIdChange() override { TakeDeviceId(false); }
  void OnDeviceIdKillFocus() override { TakeDeviceId(true); }
  void OnControlTcpPortChange() override { TakeControlTcpPort(false); }
  void OnControlTcpPortKillFocus() override { TakeControlTcpPort(true); }
  void OnPortTcpPortChange(int port) override { TakePortNumber(TCP_PORT, port, false); }
  void OnPortTcpPortKillFocus(int port) override { TakePortNumber(TCP_PORT, port, true); }
  void OnTxGroupIdChange(int port) override { TakePortNumber(TX_GROUP, port, false); }
  void OnTxGroupIdKillFocus(int port) override { TakePortNumber(TX_GROUP, port, true); }
  void OnRxGroupIdChange(int port) override { TakePortNumber(RX_GROUP, port, false); }
  void OnRxGroupIdKillFocus(int port) override { TakePortNumber(RX_GROUP, port, true); }
  void OnDhcpClicked() override;
  void OnStaticVideoIpClicked() override;
  void OnVideoIpAddressChange() override { OnVideoFieldChange(VIDEO_IP, false); }
  void OnVideoIpAddressKillFocus() override { OnVideoFieldChange(VIDEO_IP, true); }
  void OnVideoIpMaskChange() override { OnVideoFieldChange(VIDEO_MASK, false); }
  void OnVideoIpMaskKillFocus() override { OnVideoFieldChange(VIDEO_MASK, true); }
  void OnVideoGatewayChange() override { OnVideoFieldChange(VIDEO_GATEWAY, false); }
  void OnVideoGatewayKillFocus() override { OnVideoFieldChange(VIDEO_GATEWAY, true); }
  void OnPortModeSelEndOk(int port) override;
  void OnPortConfigurationSelEndOk(int port) override;
  void OnIrInputTypeSelEndOk(int port) override;
  void OnLevelEditChange(int tag, int port) override;
  void OnLevelMinimumClicked(int /*tag*/, int port) override { TakeLevelButton(port, 1); }
  void OnLevelMaximumClicked(int /*tag*/, int port) override { TakeLevelButton(port, 7); }
  void OnLevelSliderChange(int tag, int port) override;
  void OnBaudrateSelEndOk(int /*tag*/, int port) override { TakeSerial(port, 1543); }
  void OnDataLengthSelEndOk(int /*tag*/, int port) override { TakeSerial(port, 1544); }
  void OnParitySelEndOk(int /*tag*/, int port) override { TakeSerial(port, 1545); }
  void OnStopBitsSelEndOk(int /*tag*/, int port) override { TakeSerial(port, 1546); }

  // --- reading, writing and firmware
  void OnUpdate(int tag) override;
  void OnUpdateFirmware(int fileKind) override;
  void OnBrowseFirmware(int fileKind) override;
  void OnWebFirmware(int fileKind) override;

  // --- the settings sub-dialogs: each value that differs from what the unit has goes as its
  // line in one followed write, and becomes the unit's once the unit answers it
  void OnApplyVideoAudio() override;
  void OnApplyVideoWall() override;

  const NV540Model& Model() const { return m_model; }
  const Port& PortControls(int index) const { return m_Ports[static_cast<size_t>(index)]; }
  CColorEdit* DeviceIdEdit() const { return m_pDeviceId; }
  CColorEdit* MainTcpPortEdit() const { return m_pMainTcpPort; }
  CColorEdit* VideoEdit(VideoField field) const { return m_VideoEdits[field]; }
  QCheckBox* DhcpCheck() const { return m_pDhcp; }
  QCheckBox* StaticVideoIpCheck() const { return m_pStaticVideoIp; }
  QLineEdit* VersionEdit() const { return m_pVersion; }
  QLineEdit* VideoVersionEdit() const { return m_pVideoVersion; }
  CFileTaskPanelDlg* VideoFileButtons() const { return m_pVideoFileButtons; }
  CNV540VASTaskPanelDlg* VideoAudio() const { return m_pVideoAudio; }
  CNV540VWallTaskPanelDlg* VideoWall() const { return m_pVideoWall; }

protected:
  explicit CTaskNV540Properties(const NV540Model& model);

  void BuildGroups() override;
  void FillControls() override;
  bool IsModelModified() const override;
  bool HasPendingControls(const CSDevice& d) const override { return HasUnsentBlockValues(d); }
  IPropertiesFrame* PanelFrame() const override;
  bool FillNeedsFrame() const override { return false; }

private:
  CColorEdit* AddNumberEdit(CTaskPanelGroup* group, const QString& label, int id);
  QCheckBox* AddCheck(CTaskPanelGroup* group, const QString& text, int id);
  void BuildPort(int index);
  void AddSettingsGroups();

  // --- filling
  void FillNumber(CColorEdit* edit, int pending, int read);
  void FillPort(int index);
  void ShowPortItems(int index);
  void FillVideoAudio();
  void FillVideoWall();
  // The wall's values reach the unit only in the record that turns the wall on: while "Video
  // Wall On" shows clear (the user's, else the unit's) its fields take no typing. The user's
  // clearing of the box (`cleared`) lets go of what was typed there: the fields show the unit's.
  void ShowWallState(bool cleared);

  // --- handlers
  bool IsBootloaderMode() const;
  bool Ignored() const { return m_bFilling || !m_pDevice; }
  // The integer field rule on one int setting; `most`: the largest number the field holds (a
  // port's 65535).
  void TakeNumber(CColorEdit* edit, int& pending, int read, int most, bool whole);
  void TakeDeviceId(bool whole);
  void TakeControlTcpPort(bool whole);
  enum PortNumber { TCP_PORT, TX_GROUP, RX_GROUP };
  void TakePortNumber(PortNumber which, int index, bool whole);
  void OnVideoFieldChange(VideoField field, bool killFocus);
  // The read value back; the status log says why `typed` was not taken.
  void RestoreVideoField(VideoField field, const QString& typed, PutBack why);
  void TakeLevelButton(int index, int value);
  void StoreLevel(int index, int value);
  void TakeSerial(int index, int listId);
  void Refill() { UpdateFromDevice(m_pDevice); }

  // --- appliers
  // A line for the unit carrying the values the controls show; once taken, `store` writes them
  // into the unit's record and the user's values that were sent are no longer pending (the
  // canvas's audio page is refreshed with `audioPage`).
  CSDevice::UnitLine MakeLine(const QByteArray& bytes, const std::vector<QWidget*>& controls,
                              std::function<void(IODeviceInfo&)> store, bool audioPage);
  // The video/audio block's lines, then the wall's: the record (m_OwnEntry) is what the unit
  // has, and stays so until the unit answers.
  void CollectVideoAudio(std::vector<CSDevice::UnitLine>& lines);
  // Stores "Video Wall On" in the line: the 36-byte frame, or the line that turns the wall off.
  void CollectVideoWall(std::vector<CSDevice::UnitLine>& lines);
  // Whether the blocks hold a value the user set that a send would carry: the wall's values
  // wait while "Video Wall On" (the user's, else the unit's) is clear.
  bool HasUnsentBlockValues(const CSDevice& d) const;
  // The clamp step of the applier family on an edit: the value within [lo, hi], written back
  // when it was outside.
  int ClampEdit(QLineEdit* edit, int lo, int hi);
  // A number written back into an edit: the user's value from now on.
  void ShowNumber(QLineEdit* edit, int value);
  // Steps 4 and 5: true when the value is new and the unit can take it (else the dialogs are
  // refilled from the record in bootloader mode).
  bool Differs(int value, int recorded);

  NV540Model m_model;
  bool m_bFilling = false;
  CColorEdit* m_pDeviceId = nullptr;
  QLineEdit* m_pVersion = nullptr;
  QLineEdit* m_pVideoVersion = nullptr;
  QLineEdit* m_pReleaseDate = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  QCheckBox* m_pStaticVideoIp = nullptr;
  std::array<CColorEdit*, kVideoFieldCount> m_VideoEdits{};
  CColorEdit* m_pMainTcpPort = nullptr;
  std::array<Port, kPorts> m_Ports;
  CNV540VASTaskPanelDlg* m_pVideoAudio = nullptr;
  CNV540VWallTaskPanelDlg* m_pVideoWall = nullptr;
  QLineEdit* m_pBootVersion = nullptr;
  CFileTaskPanelDlg* m_pVideoFileButtons = nullptr;
  QLineEdit* m_pVideoFilePath = nullptr;
  QLineEdit* m_pFilePath = nullptr;
  QLineEdit* m_pFileVersion = nullptr;
  QLineEdit* m_pFileDate = nullptr;
  QLineEdit* m_pFileDevice = nullptr;
  // Holds the items' controls while they are out of their group.
  QWidget* m_pParking = nullptr;
};

class CTaskNV540RXProperties : public CTaskNV540Properties {
  Q_OBJECT
public:
  static const NV540Model kModel;
  CTaskNV540RXProperties() : CTaskNV540Properties(kModel) {}
};

class CTaskNV540TXProperties : public CTaskNV540Properties {
  Q_OBJECT
public:
  static const NV540Model kModel;
  CTaskNV540TXProperties() : CTaskNV540Properties(kModel) {}
};

// The outdated-firmware warning of a model for the version read from the unit.
QString NV540FirmwareWarning(const char* model, int major, int minor, int patch);
// The version numbers of a firmware text: major before the first ".", minor and patch after it
// only when a second "." follows; absent parts 0.
std::array<int, 3> ParseNV540Version(const QString& text);
