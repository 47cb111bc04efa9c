// The frame every panel of a CSDevice follows: how it builds its groups, fills itself from the
// device, turns an edit into a pending value with a change colour, decides that something is
// modified, and starts reading, writing and firmware loading. A model panel adds its own groups
// and settings.
#pragma once

#include "panels/propertypanel.h"
#include "panels/proptaskpanel.h"
#include "panels/taskpaneldlg.h"

#include <QString>
#include <array>

class CColorEdit;
class CFileTaskPanelDlg;
class CPendingControls;
class CSDevice;
class CTaskPanelGroup;
class CUpdateTaskPanelDlg;
class QCheckBox;
class QComboBox;
class QLineEdit;
struct ControllerSettings;

class CTaskDevicePanel : public CPropertyPanel, public IPropTaskOwner, public ITaskPanelDlgOwner {
  Q_OBJECT
public:
  // The identity and network fields that every device panel may have.
  enum Field { FIELD_NAME, FIELD_MAC, FIELD_IP, FIELD_MASK, FIELD_GATEWAY, FIELD_PORT, kFieldCount };
  // The Device Name field takes at most this many typed characters.
  static constexpr int kNameLimit = 16;

  ~CTaskDevicePanel() override;

  void UpdateFromDevice(void* object) override;
  void Read() override { OnRead(0); }
  void Update() override { OnUpdate(0); }
  void ForgetObject(const void* object) override;

  // Whether any pending value differs from its read value; keeps the Update buttons in step.
  bool IsModified();
  // Whether the shown unit holds a value the user set and has not sent: what Update sends, and
  // what the panel's controls keep until their own button sends it.
  bool HasUnsent() override;
  // Sends what HasUnsent counts, as the user's buttons would.
  void SendUnsent() override { OnUpdate(0); }
  // Whether the device holds what HasUnsent counts, were it shown; judged without a fill.
  bool IsUnsentOf(void* object) override;
  // Fills the panel from the device (what the user set comes with it), sends, and fills it again
  // from the device it showed.
  void SendUnsentOf(void* object) override;
  // What the user set on the device becomes what it has read: its fields and the controls kept
  // for their own buttons.
  void DropUnsentOf(void* object) override;
  CPendingControls* PendingControls() const { return m_pPending; }
  CSDevice* Device() const { return m_pDevice; }
  CColorEdit* FieldEdit(Field field) const { return m_Edits[field]; }
  CUpdateTaskPanelDlg* UpdateButtons() const { return m_pUpdateButtons; }
  CFileTaskPanelDlg* FileButtons() const { return m_pFileButtons; }

  // --- the common field rules (the task panel's routing)
  void OnDeviceNameChange() override { OnFieldChange(FIELD_NAME); }
  void OnDeviceNameKillFocus() override { OnFieldKillFocus(FIELD_NAME); }
  void OnMacAddressChange() override { OnFieldChange(FIELD_MAC); }
  void OnMacAddressKillFocus() override { OnFieldKillFocus(FIELD_MAC); }
  void OnIpAddressChange() override { OnFieldChange(FIELD_IP); }
  void OnIpAddressKillFocus() override { OnFieldKillFocus(FIELD_IP); }
  void OnIpMaskChange() override { OnFieldChange(FIELD_MASK); }
  void OnIpMaskKillFocus() override { OnFieldKillFocus(FIELD_MASK); }
  void OnGatewayChange() override { OnFieldChange(FIELD_GATEWAY); }
  void OnGatewayKillFocus() override { OnFieldKillFocus(FIELD_GATEWAY); }
  void OnPortChange() override { OnFieldChange(FIELD_PORT); }
  void OnPortKillFocus() override { OnFieldKillFocus(FIELD_PORT); }

  // --- the Read/Update row and the firmware row
  void OnRead(int tag) override;
  void OnUpdate(int tag) override;
  void OnUpdateFirmware(int fileKind) override;
  void OnBrowseFirmware(int fileKind) override;
  void OnWebFirmware(int fileKind) override;

protected:
  // `model` names the unit in the file dialog's title ("Select QX-HC4100 Firmware").
  explicit CTaskDevicePanel(const QString& model);

  bool OnInitDialog() override;
  // The model's groups, in its order.
  virtual void BuildGroups() = 0;
  // Fills the model's controls after the frame has shown the name. The controls the pending
  // store watches then show again what the user set and has not sent.
  virtual void FillControls() = 0;
  // The user's Read, or No to sending: the model's further pending values become their read
  // values.
  virtual void CopyReadOverPending() {}
  // The model's further settings that count for IsModified.
  virtual bool IsModelModified() const { return false; }
  // Whether the controls kept for their own buttons hold a value a send would carry.
  virtual bool HasPendingControls(const CSDevice& d) const;
  // The main window the panel reports its toolbar states to; null: none.
  virtual IPropertiesFrame* PanelFrame() const { return MainFrame(); }
  // Whether a fill stops without a main window.
  virtual bool FillNeedsFrame() const { return true; }

  // --- building
  CTaskPanelGroup* AddGroup(const QString& caption);
  CColorEdit* AddFieldEdit(CTaskPanelGroup* group, const QString& label, Field field);
  // A read-only edit showing a value the panel never edits; an empty label adds no label row.
  QLineEdit* AddDisplayEdit(CTaskPanelGroup* group, const QString& label, int id = 0);
  CUpdateTaskPanelDlg* AddUpdateButtons(CTaskPanelGroup* group, bool setTime, bool reboot);
  CFileTaskPanelDlg* AddFileButtons(CTaskPanelGroup* group, const QString& label, int fileKind);
  QComboBox* AddChoice(CTaskPanelGroup* group, const QString& label, int id, const QStringList& items);
  QCheckBox* AddDhcpCheck(CTaskPanelGroup* group);
  // Hosts a sub-dialog in the group, owned by this panel.
  void AddSubDialog(CTaskPanelGroup* group, CTaskPanelDlg* dialog);

  // The rule of every field on a number setting of the model: a text of digits only, `low` to
  // `high`, is taken into `pending` (coloured against `read`); anything else waits as typed
  // and, once `whole`, is put back to `read` with its line.
  void TakeNumberField(CColorEdit* edit, int& pending, int read, int low, int high, bool whole);
  // The lowest number of a setting that the unit holds as a positive number: 0 is one only
  // while the unit's own is not positive either (none set).
  static int LowestNumber(int read) { return read < 1 ? 0 : 1; }

  // --- filling
  // Colours the field by its comparison and shows the pending value.
  void FillField(Field field);
  void ColorField(Field field);

  QString m_strModel;
  CSDevice* m_pDevice = nullptr;  // the shown device; not owned
  // The values of the controls that keep them for the user until their own button (Apply, Set)
  // sends them, per device; each model panel names its controls. A Read lets them go.
  CPendingControls* m_pPending = nullptr;
  CPropTaskPanel* m_pPropTaskPanel = nullptr;
  std::array<CColorEdit*, kFieldCount> m_Edits{};
  CUpdateTaskPanelDlg* m_pUpdateButtons = nullptr;
  CFileTaskPanelDlg* m_pFileButtons = nullptr;

private:
  void OnFieldChange(Field field);
  void OnFieldKillFocus(Field field);
  // The edit-cycle rule of the field's kind for its text: while it is typed, or `whole` (the
  // focus left the field, Enter, or a command on the unit). A text typed that is not yet a
  // value leaves the pending value as it was and stays as typed until it is whole.
  void TakeFieldText(Field field, bool whole);
  // The read value back into the field and the pending value, unchanged colours; the status log
  // says why `typed` was not taken.
  void RestoreField(Field field, const QString& typed, PutBack why);
  QString& Pending(Field field) const;
  const QString& ReadValue(Field field) const;
  bool IsFieldChanged(Field field) const;
  bool IsBootloader() const;

  // Set while a restore writes the field, whose own change notification must not judge the
  // read value as if the user had typed it.
  bool m_bRestoring = false;
};
