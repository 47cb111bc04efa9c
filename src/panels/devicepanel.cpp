#include "panels/devicepanel.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "panels/pendingcontrols.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/taskpanel.h"
#include "panels/taskemptyproperties.h"
#include "platform/prompts.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpressionValidator>
#include <QValidator>

#include <utility>

namespace {

enum class Kind { Name, Mac, Ip, Port };

struct FieldInfo {
  int id;
  Kind kind;
  QString ControllerSettings::*value;
};

// The identity and network fields by CTaskDevicePanel::Field.
const std::array<FieldInfo, CTaskDevicePanel::kFieldCount> kFields{{
    {1520, Kind::Name, &ControllerSettings::m_strName},
    {1528, Kind::Mac, &ControllerSettings::m_strMAC},
    {1522, Kind::Ip, &ControllerSettings::m_strIP},
    {1523, Kind::Ip, &ControllerSettings::m_strMask},
    {1524, Kind::Ip, &ControllerSettings::m_strGateway},
    {1525, Kind::Port, &ControllerSettings::m_strTcpPort},
}};

const QString kBootloaderSuffix = QStringLiteral(" (Bootloader)");

bool IsSameByKind(Kind kind, const QString& a, const QString& b) {
  switch (kind) {
  case Kind::Name:
    return IsSameString(a, b);
  case Kind::Mac:
    return IsSameMACAddress(a, b);
  case Kind::Ip:
    return IsSameIPAddress(a, b);
  case Kind::Port:
    return IsSameNumber(a, b);
  }
  return true;
}

// Each colour set repaints the edit at once: only a colour that changes is set.
void PaintChanged(CColorEdit* edit, bool changed) {
  const QColor& text = changed ? FieldColors::kEditedText : FieldColors::kAsReadText;
  const QColor& back = changed ? FieldColors::kEditedBack : FieldColors::kAsReadBack;
  if (edit->GetTextColor() != text)
    edit->SetTextColor(text);
  if (edit->GetBkColor() != back)
    edit->SetBkColor(back);
}

// Refuses typing past the limit; texts the panel sets itself are not checked.
class LengthLimit : public QValidator {
public:
  LengthLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
  State validate(QString& input, int&) const override {
    return input.size() <= m_limit ? Acceptable : Invalid;
  }

private:
  int m_limit;
};

}  // namespace

CTaskDevicePanel::CTaskDevicePanel(const QString& model)
    : m_strModel(model), m_pPending(new CPendingControls(this, [this] { IsModified(); })) {
  // A unit in its bootloader takes nothing: a control the user changes then is filled back.
  m_pPending->SetTakes([this] { return !IsBootloader(); });
}

CTaskDevicePanel::~CTaskDevicePanel() = default;

bool CTaskDevicePanel::OnInitDialog() {
  m_pPropTaskPanel = new CPropTaskPanel;
  CreateTaskPanel(m_pPropTaskPanel);
  m_pPropTaskPanel->SetOwner(this);
  BuildGroups();
  return true;
}

// --- building

CTaskPanelGroup* CTaskDevicePanel::AddGroup(const QString& caption) {
  CTaskPanelGroup* group = m_pPropTaskPanel->AddGroup(caption);
  group->SetIconIndex(194);
  return group;
}

CColorEdit* CTaskDevicePanel::AddFieldEdit(CTaskPanelGroup* group, const QString& label, Field field) {
  group->AddTextItem(label);
  auto* edit = new CColorEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  PaintChanged(edit, false);
  if (field == FIELD_NAME)
    edit->setValidator(new LengthLimit(kNameLimit, edit));
  else if (field == FIELD_PORT)
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  m_Edits[field] = edit;
  group->AddControlItem(edit, kFields[field].id);
  return edit;
}

QLineEdit* CTaskDevicePanel::AddDisplayEdit(CTaskPanelGroup* group, const QString& label, int id) {
  if (!label.isEmpty())
    group->AddTextItem(label);
  auto* edit = new QLineEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  edit->setReadOnly(true);
  group->AddControlItem(edit, id);
  return edit;
}

void CTaskDevicePanel::AddSubDialog(CTaskPanelGroup* group, CTaskPanelDlg* dialog) {
  dialog->Create(m_pPropTaskPanel);
  dialog->SetOwner(this);
  CTaskPanelItem* item = group->AddControlItem(dialog);
  item->SetMargins(0);
  dialog->SetTaskPanelItem(item);
}

CUpdateTaskPanelDlg* CTaskDevicePanel::AddUpdateButtons(CTaskPanelGroup* group, bool setTime, bool reboot) {
  m_pUpdateButtons = new CUpdateTaskPanelDlg;
  AddSubDialog(group, m_pUpdateButtons);
  m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_SET_TIME)->setVisible(setTime);
  m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_REBOOT)->setVisible(reboot);
  return m_pUpdateButtons;
}

CFileTaskPanelDlg* CTaskDevicePanel::AddFileButtons(CTaskPanelGroup* group, const QString& label, int fileKind) {
  if (!label.isEmpty())
    group->AddTextItem(label);
  m_pFileButtons = new CFileTaskPanelDlg;
  AddSubDialog(group, m_pFileButtons);
  m_pFileButtons->m_nTag = fileKind;
  return m_pFileButtons;
}

QComboBox* CTaskDevicePanel::AddChoice(CTaskPanelGroup* group, const QString& label, int id,
                                       const QStringList& items) {
  group->AddTextItem(label);
  auto* combo = new QComboBox;
  combo->setFont(RegularFont());
  combo->addItems(items);
  group->AddControlItem(combo, id);
  return combo;
}

QCheckBox* CTaskDevicePanel::AddDhcpCheck(CTaskPanelGroup* group) {
  auto* check = new QCheckBox(QStringLiteral("  DHCP"));
  check->setFixedHeight(CTaskPanel::kItemHeight);
  group->AddControlItem(check, 1521);
  return check;
}

// --- values

QString& CTaskDevicePanel::Pending(Field field) const { return m_pDevice->m_Edit.*kFields[field].value; }

const QString& CTaskDevicePanel::ReadValue(Field field) const {
  return m_pDevice->m_Dev.*kFields[field].value;
}

bool CTaskDevicePanel::IsFieldChanged(Field field) const {
  return !IsSameByKind(kFields[field].kind, Pending(field), ReadValue(field));
}

bool CTaskDevicePanel::IsBootloader() const { return m_pDevice && m_pDevice->GetMode() == 1; }

void CTaskDevicePanel::ColorField(Field field) {
  if (CColorEdit* edit = m_Edits[field])
    PaintChanged(edit, IsFieldChanged(field));
}

void CTaskDevicePanel::FillField(Field field) {
  CColorEdit* edit = m_Edits[field];
  if (!edit || !m_pDevice)
    return;
  ColorField(field);
  edit->setText(Pending(field));
}

// --- filling

void CTaskDevicePanel::UpdateFromDevice(void* object) {
  m_pDevice = static_cast<CSDevice*>(object);
  IPropertiesFrame* frame = m_pDevice ? PanelFrame() : nullptr;
  if (!m_pDevice || (!frame && FillNeedsFrame()))
    return;
  if (frame)
    frame->SetPropertiesToggle(0, 1);
  if (m_pHost)
    m_pPending->SetRecord(&m_pHost->UnsentRecord());
  m_pPending->SetObject(m_pDevice);
  CColorEdit* name = m_Edits[FIELD_NAME];
  if (IsBootloader()) {
    // The unit in its bootloader takes no edits, and what the user set stays theirs: each
    // field shows the user's value where set, else the unit's, read-only; the model's fill does
    // the same with its own settings. The values count again once the application runs.
    for (CColorEdit* edit : m_Edits)
      if (edit)
        edit->SetReadOnly(1);  // keeps the colours
    if (name) {
      PaintChanged(name, true);
      name->setText(Pending(FIELD_NAME) + kBootloaderSuffix);
    }
  } else {
    // A unit found over the network reports only its own copy of the MAC: with none pending,
    // that one is shown and kept.
    if (m_Edits[FIELD_MAC] && Pending(FIELD_MAC).trimmed().isEmpty())
      Pending(FIELD_MAC) = ReadValue(FIELD_MAC);
    // Writable first: that whitens the background, which the name's colours then replace.
    for (CColorEdit* edit : m_Edits)
      if (edit)
        edit->SetReadOnly(0);
    if (name) {
      ColorField(FIELD_NAME);
      name->setText(Pending(FIELD_NAME));
    }
  }
  FillControls();
  m_pPending->AfterFill();
  IsModified();
}

void CTaskDevicePanel::ForgetObject(const void* object) {
  m_pPending->Forget(object);
  if (object && object == m_pDevice) {
    m_pDevice = nullptr;
    m_pPending->SetObject(nullptr);
  }
}

bool CTaskDevicePanel::HasPendingControls(const CSDevice& d) const { return m_pPending->HasPending(&d); }

bool CTaskDevicePanel::HasUnsent() {
  return m_pDevice && !IsBootloader() && (IsModified() || HasPendingControls(*m_pDevice));
}

bool CTaskDevicePanel::IsUnsentOf(void* object) {
  auto* device = static_cast<CSDevice*>(object);
  if (!device)
    return false;
  // The model's own rule reads the shown device: it is given this one, with no fill.
  // A unit in its bootloader takes nothing, but what the user set is still theirs and unsent:
  // a command that drops the unit asks about it (and its Yes names the unit as not taking it).
  CSDevice* shown = std::exchange(m_pDevice, device);
  bool changed = IsModelModified() || HasPendingControls(*device);
  for (int f = 0; !changed && f < kFieldCount; ++f)
    changed = m_Edits[f] && IsFieldChanged(static_cast<Field>(f));
  m_pDevice = shown;
  return changed;
}

void CTaskDevicePanel::SendUnsentOf(void* object) {
  auto* device = static_cast<CSDevice*>(object);
  if (!device)
    return;
  CSDevice* shown = m_pDevice;
  if (device != shown)
    UpdateFromDevice(device);
  SendUnsent();
  if (shown && shown != device)
    UpdateFromDevice(shown);
}

void CTaskDevicePanel::DropUnsentOf(void* object) {
  auto* device = static_cast<CSDevice*>(object);
  if (!device)
    return;
  CSDevice* shown = std::exchange(m_pDevice, device);
  for (int f = 0; f < kFieldCount; ++f)
    if (m_Edits[f])
      Pending(static_cast<Field>(f)) = ReadValue(static_cast<Field>(f));
  CopyReadOverPending();
  m_pDevice = shown;
  m_pPending->Forget(device);
}

bool CTaskDevicePanel::IsModified() {
  if (!m_pDevice)
    return false;
  QWidget* update = m_pUpdateButtons ? m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE) : nullptr;
  if (IsBootloader()) {
    if (update)
      update->setEnabled(false);
    return false;
  }
  bool modified = IsModelModified();
  for (int f = 0; f < kFieldCount; ++f)
    if (m_Edits[f] && IsFieldChanged(static_cast<Field>(f)))
      modified = true;
  if (update)
    update->setEnabled(modified);
  if (IPropertiesFrame* frame = PanelFrame())
    frame->SetPropertiesToggle(1, modified ? 1 : 0);
  return modified;
}

// --- the edit cycle

void CTaskDevicePanel::RestoreField(Field field, const QString& typed, PutBack why) {
  CColorEdit* edit = m_Edits[field];
  m_bRestoring = true;
  edit->setText(ReadValue(field));
  m_bRestoring = false;
  Pending(field) = ReadValue(field);
  PaintChanged(edit, false);
  ReportPutBack(m_Edits[field], typed, why, ReadValue(field));
}

void CTaskDevicePanel::TakeFieldText(Field field, bool whole) {
  const QString text = m_Edits[field]->text();
  FieldValue judged;
  switch (kFields[field].kind) {
  case Kind::Name:
    // An empty name is one only when the unit has none either, and only once it is whole; a
    // character the unit's 8-bit text cannot hold would reach it as '?'.
    if (text.isEmpty())
      judged = {whole && ReadValue(field).isEmpty(), text, 0, PutBack::EmptyName};
    else
      judged = {HoldsAsEightBit(text), text, 0, PutBack::NameBeyond8Bit};
    break;
  case Kind::Mac:
    judged = JudgeMacText(text, false);
    break;
  case Kind::Ip:
    judged = JudgeAddressText(text, ReadValue(field));
    break;
  case Kind::Port:
    judged = JudgeNumberText(text, 1, kMaxPortNumber);
    if (judged.ok)
      judged.text = QString::asprintf("%04d", judged.number);
    break;
  }
  if (!judged.ok) {
    if (whole)
      RestoreField(field, text, judged.why);
    return;  // while typed, it waits as it is: the pending value stays
  }
  Pending(field) = judged.text;  // the field keeps what was typed
  ColorField(field);
}

void CTaskDevicePanel::TakeNumberField(CColorEdit* edit, int& pending, int read, int low, int high, bool whole) {
  const QString typed = edit->text();
  const FieldValue judged = JudgeNumberText(typed, low, high);
  if (judged.ok) {
    pending = judged.number;
    PaintChanged(edit, pending != read);
    return;
  }
  if (!whole)
    return;
  pending = read;  // first: the change the text raises then finds it taken
  edit->setText(QString::asprintf("%d", read));
  PaintChanged(edit, false);
  ReportPutBack(edit, typed, judged.why, edit->text(), low, high);
}

void CTaskDevicePanel::OnFieldChange(Field field) {
  // In the bootloader the fields are the fill's (the name with its mark), never the user's.
  if (!m_pDevice || !m_Edits[field] || m_bRestoring || IsBootloader())
    return;
  TakeFieldText(field, false);
  IsModified();
}

void CTaskDevicePanel::OnFieldKillFocus(Field field) {
  if (!m_pDevice || !m_Edits[field] || m_bRestoring || IsBootloader())
    return;
  TakeFieldText(field, true);
  IsModified();
}

// --- reading, writing and firmware

void CTaskDevicePanel::OnRead(int) {
  if (!m_pDevice)
    return;
  // The user asks what the unit has: every value they set and did not send goes (the fields,
  // the model's settings, the blocks that wait for their own button), the panel shows what the
  // unit has now, and the reply's fill what it answers. A field still under the user's keys
  // keeps its text, and counts again as set.
  DropUnsentOf(m_pDevice);
  if (CTaskPanel* fields = TaskPanel())
    fields->RefillKeepingTyping([this] { UpdateFromDevice(m_pDevice); });
  else
    UpdateFromDevice(m_pDevice);
  m_pDevice->RequestFullRead();
  IsModified();
}

void CTaskDevicePanel::OnUpdate(int) {
  if (m_pDevice && !IsBootloader())
    m_pDevice->WriteChangedSettings();
}

void CTaskDevicePanel::OnUpdateFirmware(int) {
  if (m_pDevice)
    m_pDevice->StartDownloadIfReady();
}

void CTaskDevicePanel::OnBrowseFirmware(int) {
  const QString path = qxms::Prompts().GetOpenFileName(
      this, QStringLiteral("Select %1 Firmware").arg(m_strModel), QString(),
      QStringLiteral("Tessaly Firmware files (*.qxf)"));
  if (path.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (m_pDevice)
    m_pDevice->LoadFirmwareFile(path);
  QApplication::restoreOverrideCursor();
}

void CTaskDevicePanel::OnWebFirmware(int) {
  if (m_pDevice)
    m_pDevice->SelectFirmwareFromWeb();
}
