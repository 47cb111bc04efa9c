// The panels of the NV6200 video-over-IP receiver and transmitter. Neither unit is a CSDevice:
// each panel shows a record of the engine's tables, keeps the user's edits as the record's
// pending values, and reaches the unit only through the request ring (Read, Update, Reboot)
// and the firmware upgrade dialogs. The two share one body; what differs is in the subclasses.
#pragma once

#include "panels/propertypanel.h"
#include "panels/proptaskpanel.h"
#include "panels/taskpaneldlg.h"

#include <QString>
#include <array>
#include <functional>
#include <map>

class CColorEdit;
class CIPCommandEngine;
class CUpgradeDialog;
class QCheckBox;
class QLineEdit;
struct IPReceiverInfo;
struct IPTransmitterInfo;

// The fields the two records share, as the panel reaches them.
struct NV6200Fields {
  QString* name = nullptr;
  QString* pendingName = nullptr;
  QString* reportedAddress = nullptr;
  QString* ip = nullptr;
  QString* pendingIp = nullptr;
  QString* mask = nullptr;
  QString* pendingMask = nullptr;
  QString* gateway = nullptr;
  QString* pendingGateway = nullptr;
  QString* mac = nullptr;
  QString* pendingMac = nullptr;
  int* group = nullptr;
  int* pendingGroup = nullptr;
  int* dhcp = nullptr;
  int* pendingDhcp = nullptr;
  int* missCount = nullptr;
  int* readRequested = nullptr;
  int* bindingState = nullptr;
};

class CTaskNV6200Properties : public CPropertyPanel, public IPropTaskOwner, public ITaskPanelDlgOwner {
  Q_OBJECT
public:
  enum Field { FIELD_NAME, FIELD_MAC, FIELD_IP, FIELD_MASK, FIELD_GATEWAY, kFieldCount };
  enum : int { IDC_GROUP_ID = 1547, IDC_DHCP = 1521, IDC_FILE_PATH = 2906, IDC_ENCODER_FILE_PATH = 2910 };
  static constexpr int kNameLimit = 16;
  static constexpr int kGroupIdLimit = 65535;  // the unit keeps 16 bits

  ~CTaskNV6200Properties() override;

  void UpdateFromDevice(void* object) override;
  void Read() override { OnRead(0); }
  void Update() override { OnUpdate(0); }
  void ForgetObject(const void* object) override;
  bool IsModified();
  bool HasUnsent() override { return IsModified(); }
  // Any record of the engine's tables, judged from its fields without a fill; one no longer
  // in the tables holds nothing.
  bool IsUnsentOf(void* object) override;
  // Fills the panel from the record, sends, and fills it again from the record it showed.
  void SendUnsentOf(void* object) override;
  void DropUnsentOf(void* object) override;

  // --- the task panel's routing
  void OnDeviceNameChange() override;
  void OnDeviceNameKillFocus() override;
  void OnGroupIdChange() override { TakeGroupId(false); }
  void OnGroupIdKillFocus() override { TakeGroupId(true); }
  void OnMacAddressChange() override { TakeMac(false); }
  void OnMacAddressKillFocus() override { TakeMac(true); }
  void OnIpAddressChange() override { OnIpFieldChange(FIELD_IP, false); }
  void OnIpAddressKillFocus() override { OnIpFieldChange(FIELD_IP, true); }
  void OnIpMaskChange() override { OnIpFieldChange(FIELD_MASK, false); }
  void OnIpMaskKillFocus() override { OnIpFieldChange(FIELD_MASK, true); }
  void OnGatewayChange() override { OnIpFieldChange(FIELD_GATEWAY, false); }
  void OnGatewayKillFocus() override { OnIpFieldChange(FIELD_GATEWAY, true); }

  // --- the sub-dialogs' buttons
  void OnRead(int tag) override;
  void OnUpdate(int tag) override;
  void OnReboot(int tag) override;
  void OnWebFirmware(int) override {}

  // Runs an upgrade dialog modally; tests replace it to look at the dialog instead.
  std::function<int(CUpgradeDialog&)> m_runUpgrade;

  void* Record() const { return m_pRecord; }
  CColorEdit* FieldEdit(Field field) const { return m_Edits[field]; }
  CColorEdit* GroupIdEdit() const { return m_pGroupId; }
  QCheckBox* DhcpCheck() const { return m_pDhcp; }
  QLineEdit* FirmwareVersionEdit() const { return m_pFirmwareVersion; }
  QLineEdit* FirmwareFileEdit() const { return m_pFirmwareFile; }
  // The file chosen for the shown record: each unit's own.
  QString FirmwarePath() const { return PathOf(m_FirmwarePaths); }
  CUpdateTaskPanelDlg* UpdateButtons() const { return m_pUpdateButtons; }
  CFileTaskPanelDlg* FileButtons() const { return m_pFileButtons; }
  // The read-only line with this label ("LAN Status:", ...); null when there is none.
  QLineEdit* Line(const QString& label) const;

protected:
  explicit CTaskNV6200Properties(bool transmitter);

  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual void BuildGroups() = 0;
  virtual void FillLines() = 0;
  virtual NV6200Fields FieldsOf(void* record) const = 0;

  // --- building
  CTaskPanelGroup* AddGroup(const QString& caption);
  CColorEdit* AddFieldEdit(CTaskPanelGroup* group, const QString& label, Field field);
  CColorEdit* AddGroupIdEdit(CTaskPanelGroup* group);
  QLineEdit* AddLine(CTaskPanelGroup* group, const QString& label, int id = 0);
  void AddSubDialog(CTaskPanelGroup* group, CTaskPanelDlg* dialog);
  CFileTaskPanelDlg* AddFileButtons(CTaskPanelGroup* group, int fileKind);
  // "QX-NV6200RX Information" (the transmitter has no caption of its own) with its update buttons, and
  // the collapsed "Firmware Update" group with the firmware file row; the transmitter adds its
  // encoder lines through the two hooks.
  CTaskPanelGroup* AddInfoGroup(const std::function<void(CTaskPanelGroup*)>& afterVersion);
  CTaskPanelGroup* AddFirmwareGroup();
  void AddNetworkGroup();
  void AddDeviceInfoGroup();

  // --- what the subclasses use
  CIPCommandEngine* Engine() const;
  // The canonical address of the read IP address: where the requests go.
  QString TargetAddress() const;
  bool Queue(const QString& address, int command, const QString& v1 = {}, const QString& v2 = {},
             const QString& target = {});
  // Notes in the status log an Update request the ring refused.
  // Starts following a panel read; `refused` requests the ring did not take are reported now.
  void ReportRead(bool receiver, int refused);
  void NoteRefused(int command);
  // The ".pkg" name check: the marker somewhere after the path's first character.
  static bool HasMarker(const QString& path, const QString& marker) { return path.indexOf(marker) > 0; }
  int RunUpgrade(CUpgradeDialog& dialog);
  void SetLine(const QString& label, const QString& text);

  bool m_bTransmitter;
  void* m_pRecord = nullptr;  // IPReceiverInfo or IPTransmitterInfo; not owned
  NV6200Fields m_f;
  CPropTaskPanel* m_pPropTaskPanel = nullptr;
  std::array<CColorEdit*, kFieldCount> m_Edits{};
  CColorEdit* m_pGroupId = nullptr;
  QLineEdit* m_pFirmwareVersion = nullptr;
  CUpdateTaskPanelDlg* m_pUpdateButtons = nullptr;
  CFileTaskPanelDlg* m_pFileButtons = nullptr;
  QCheckBox* m_pDhcp = nullptr;
  QLineEdit* m_pFirmwareFile = nullptr;
  // The ".pkg" files chosen, by unit: a panel shown for one unit never offers another's file.
  // A unit is its MAC (a record's place in the table is another unit's after a scan sorts it),
  // or its address while its MAC is not known.
  std::map<QString, QString> m_FirmwarePaths;
  QString UnitKey() const;
  QString PathOf(const std::map<QString, QString>& paths) const {
    const auto found = m_pRecord ? paths.find(UnitKey()) : paths.end();
    return found != paths.end() ? found->second : QString();
  }
  std::vector<std::pair<QString, QLineEdit*>> m_Lines;
  // Set while the panel writes a control itself: the change that raises is not an edit.
  bool m_bWriting = false;

private:
  // Whether the record is one of the engine's tables' records now.
  bool IsListed(const void* record) const;
  // Whether the record of m_f holds a value the unit does not have.
  bool HasChanges() const;
  QString& Pending(Field field) const;
  const QString& ReadValue(Field field) const;
  bool IsFieldChanged(Field field) const;
  void ColorField(Field field);
  void ColorGroupId();
  // The read value back into the field; the status log says why `typed` was not taken.
  void RestoreField(Field field, const QString& typed, PutBack why);
  void OnIpFieldChange(Field field, bool killFocus);
  // The field rules on the group id and the MAC: a value is taken as it is typed; once `whole`,
  // a text that is none is put back.
  void TakeGroupId(bool whole);
  void TakeMac(bool whole);
};

class CTaskNV6200RXProperties : public CTaskNV6200Properties {
  Q_OBJECT
public:
  CTaskNV6200RXProperties() : CTaskNV6200Properties(false) {}

  void OnRead(int tag) override;
  void OnUpdate(int tag) override;
  void OnUpdateFirmware(int fileKind) override;
  void OnBrowseFirmware(int fileKind) override;
  IPReceiverInfo* Receiver() const { return static_cast<IPReceiverInfo*>(m_pRecord); }

protected:
  void BuildGroups() override;
  void FillLines() override;
  NV6200Fields FieldsOf(void* record) const override;
};

class CTaskNV6200TXProperties : public CTaskNV6200Properties {
  Q_OBJECT
public:
  CTaskNV6200TXProperties() : CTaskNV6200Properties(true) {}

  void UpdateFromDevice(void* object) override;
  void OnRead(int tag) override;
  void OnUpdate(int tag) override;
  void OnUpdateFirmware(int fileKind) override;
  void OnBrowseFirmware(int fileKind) override;
  IPTransmitterInfo* Transmitter() const { return static_cast<IPTransmitterInfo*>(m_pRecord); }
  QLineEdit* EncoderVersionEdit() const { return m_pEncoderVersion; }
  QLineEdit* EncoderFileEdit() const { return m_pEncoderFile; }
  QString EncoderPath() const { return PathOf(m_EncoderPaths); }
  CFileTaskPanelDlg* EncoderFileButtons() const { return m_pEncoderButtons; }

protected:
  void BuildGroups() override;
  void FillLines() override;
  NV6200Fields FieldsOf(void* record) const override;

private:
  QLineEdit* m_pEncoderVersion = nullptr;
  QLineEdit* m_pEncoderFile = nullptr;
  CFileTaskPanelDlg* m_pEncoderButtons = nullptr;
  std::map<QString, QString> m_EncoderPaths;  // as the firmware files

};
