/*
 * Runs the property panels of the NV6200 receiver and transmitter on one shared base: it builds
 * the controls, shows a unit's record, takes edits and turns them into requests queued on the IP
 * command engine. A record holds each editable value twice, as last read from the unit and as
 * pending from the user. The base reaches both through m_f, a set of pointers into the shown
 * record, so the two record types need little code of their own. Edits go to the pending values,
 * and a difference between the two colours the field and enables Update. A record has to be filled
 * in with UpdateFromDevice before handlers do anything, and m_pRecord being null stops them.
 */
#include "panels/tasknv6200properties.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "ipswitch/ipswitcher.h"
#include "network/ipcommandengine.h"
#include "panels/propertiesframe.h"
#include "panels/taskemptyproperties.h"
#include "panels/upgradedialog.h"
#include "platform/prompts.h"
#include "ui/coloredit.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <limits>
#include <utility>

namespace {

// The request codes the panels queue.
enum Command : int {
  kSetIpAddress = 3,
  kSetGroupId = 5,
  kSetMacAddress = 9,
  kGetLanStatus = 13,
  kGetHdcpStatus = 15,
  kGetVideoLock = 17,
  kGetGroupId = 19,
  kGetDhcpMode = 21,
  kGetBaudrate = 23,
  kGetIpAddress = 25,
  kGetMacAddress = 27,
  kSetDeviceName = 29,
  kGetDeviceName = 31,
  kRebootDevice = 240,
  kWaitBeforeReboot = 242,
  kGetScreenMode = 261,          // receiver
  kGetConnectedTx = 263,         // receiver
  kGetVideoOutputMode = 267,     // transmitter
  kGetFirmwareVersion = 269,     // receiver: firmware; transmitter: down-scale mode
  kGetTxVersions = 271,          // transmitter firmware and encoder
};

constexpr int kRxReadMask = 0x11FF;
constexpr int kTxReadMask = 0x1DFF;
// Starting values for MissCount when a read begins. From -13 the count has to climb by 34 to reach
// 21, the first value above kLostScore; from -12 it has to climb by 33.
constexpr int kRxReadMissCount = -13;
constexpr int kTxReadMissCount = -12;
// A unit is treated as lost when its MissCount is above this at the moment of a Read: 21 counts as
// lost, 20 does not.
constexpr int kLostScore = 20;
constexpr int kLostTransmitterKind = 35;
constexpr int kLostReceiverKind = 36;

const QString kZeroIp = QStringLiteral("0.0.0.0");
const QString kWrongFileCaption = QStringLiteral("Wrong Selected File.");

// Each colour is set only when it differs from the one in place, as this runs on every accepted
// keystroke and every fill.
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
  // Returning Invalid, not Intermediate, is what makes the line edit refuse the keystroke. A text
  // of exactly the limit still passes, and the size counts QString's 16-bit units.
  State validate(QString& input, int&) const override { return input.size() <= m_limit ? Acceptable : Invalid; }

private:
  int m_limit;
};

// A template because the receiver and transmitter records are separate types whose shared members
// have the same names. The result points into `r` and owns nothing: writing through it changes the
// record, and it is valid only as long as that record stays where it is.
template <class R>
NV6200Fields CommonFields(R& r) {
  NV6200Fields f;
  f.name = &r.Name;
  f.pendingName = &r.PendingName;
  f.reportedAddress = &r.ReportedAddress;
  f.ip = &r.IPAddress;
  f.pendingIp = &r.PendingIPAddress;
  f.mask = &r.Netmask;
  f.pendingMask = &r.PendingNetmask;
  f.gateway = &r.Gateway;
  f.pendingGateway = &r.PendingGateway;
  f.mac = &r.MACAddress;
  f.pendingMac = &r.PendingMACAddress;
  f.group = &r.GroupID;
  f.pendingGroup = &r.PendingGroupID;
  f.dhcp = &r.DHCPMode;
  f.pendingDhcp = &r.PendingDHCPMode;
  f.missCount = &r.MissCount;
  f.readRequested = &r.ReadRequested;
  f.bindingState = &r.BindingState;
  return f;
}

// Indexed by Field in AddFieldEdit, so the ids must stay in the order of that enum and there must
// be one for each field.
constexpr int kFieldIds[CTaskNV6200Properties::kFieldCount] = {1520, 1528, 1522, 1523, 1524};

}  // namespace

CTaskNV6200Properties::CTaskNV6200Properties(bool transmitter) : m_bTransmitter(transmitter) {}

CTaskNV6200Properties::~CTaskNV6200Properties() = default;

// ---------------------------------------------------------------- building

bool CTaskNV6200Properties::OnInitDialog() {
  // The panel has to exist before BuildGroups runs, since AddGroup and AddSubDialog both work on
  // m_pPropTaskPanel.
  m_pPropTaskPanel = new CPropTaskPanel;
  CreateTaskPanel(m_pPropTaskPanel);
  m_pPropTaskPanel->SetOwner(this);
  BuildGroups();
  return true;
}

CTaskPanelGroup* CTaskNV6200Properties::AddGroup(const QString& caption) {
  CTaskPanelGroup* group = m_pPropTaskPanel->AddGroup(caption);
  group->SetIconIndex(194);
  return group;
}

// Registers the edit in m_Edits under its field. Filling and colouring skip fields that have no
// edit there, but RestoreField and the edit handlers use the entry without a test, so a field with
// a live handler must have been added here.
CColorEdit* CTaskNV6200Properties::AddFieldEdit(CTaskPanelGroup* group, const QString& label, Field field) {
  group->AddTextItem(label);
  auto* edit = new CColorEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  PaintChanged(edit, false);
  if (field == FIELD_NAME)
    edit->setValidator(new LengthLimit(kNameLimit, edit));
  m_Edits[field] = edit;
  group->AddControlItem(edit, kFieldIds[field]);
  return edit;
}

CColorEdit* CTaskNV6200Properties::AddGroupIdEdit(CTaskPanelGroup* group) {
  group->AddTextItem(QStringLiteral("Group ID:"));
  m_pGroupId = new CColorEdit;
  m_pGroupId->setFont(RegularFont());
  m_pGroupId->setFixedHeight(CTaskPanel::kItemHeight);
  PaintChanged(m_pGroupId, false);
  // Lets digits and an empty text through and nothing else. The upper limit is not checked here
  // but in TakeGroupId, which can then report why a number was put back.
  m_pGroupId->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pGroupId));
  // Without this filter eventFilter would not see the keys pressed in a read-only Group ID.
  m_pGroupId->installEventFilter(this);
  group->AddControlItem(m_pGroupId, IDC_GROUP_ID);
  return m_pGroupId;
}

// Works out the text the key would have produced and hands it to ReportPutBack; the field itself
// is not touched and the event is passed on to the base class. With "12" shown and the cursor at
// the end, typing 5 reports "125" and Backspace reports "1".
bool CTaskNV6200Properties::eventFilter(QObject* watched, QEvent* event) {
  // A bound transmitter's Group ID is read-only: a key that would change it says why where the
  // user looks, rather than seeming lost.
  if (watched == m_pGroupId && event->type() == QEvent::KeyPress && m_pGroupId->isReadOnly() && m_pRecord) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QString shown = m_pGroupId->text();
    const bool selected = m_pGroupId->hasSelectedText();
    const qsizetype at = selected ? m_pGroupId->selectionStart() : m_pGroupId->cursorPosition();
    const qsizetype count = selected ? m_pGroupId->selectedText().size() : 0;
    QString typed = shown;
    // Backspace and Delete carry no printable text, so they fall through to the branches below, as
    // do control-key combinations.
    if (!key->text().isEmpty() && key->text().at(0).isPrint())
      typed.replace(at, count, key->text());
    else if (key->key() == Qt::Key_Backspace && (selected || at > 0))
      typed.remove(selected ? at : at - 1, selected ? count : 1);
    else if (key->key() == Qt::Key_Delete && (selected || at < shown.size()))
      typed.remove(at, selected ? count : 1);
    ReportPutBack(m_pGroupId, typed, PutBack::Bound, shown);  // nothing when the key changes nothing
  }
  return CPropertyPanel::eventFilter(watched, event);
}

QLineEdit* CTaskNV6200Properties::AddLine(CTaskPanelGroup* group, const QString& label, int id) {
  if (!label.isEmpty())
    group->AddTextItem(label);
  auto* edit = new QLineEdit;
  edit->setFont(RegularFont());
  edit->setFixedHeight(CTaskPanel::kItemHeight);
  edit->setReadOnly(true);
  group->AddControlItem(edit, id);
  // Lines are found again by their label text, so an empty label is stored too: the transmitter's
  // HD mode line is looked up by it. Two lines with the same label would leave the second out of
  // reach, as Line returns the first match.
  m_Lines.emplace_back(label, edit);
  return edit;
}

QLineEdit* CTaskNV6200Properties::Line(const QString& label) const {
  for (const auto& [name, edit] : m_Lines)
    if (name == label)
      return edit;
  return nullptr;
}

// An unknown label is ignored without a message, so the labels used in FillLines must match those
// given in BuildGroups letter for letter.
void CTaskNV6200Properties::SetLine(const QString& label, const QString& text) {
  if (QLineEdit* edit = Line(label))
    edit->setText(text);
}

// The dialog is created as a child of the panel and given its owner before it is put into the
// group. It then gets its own panel item back, which exists only once AddControlItem has returned.
void CTaskNV6200Properties::AddSubDialog(CTaskPanelGroup* group, CTaskPanelDlg* dialog) {
  dialog->Create(m_pPropTaskPanel);
  dialog->SetOwner(this);
  CTaskPanelItem* item = group->AddControlItem(dialog);
  item->SetMargins(0);
  dialog->SetTaskPanelItem(item);
}

CFileTaskPanelDlg* CTaskNV6200Properties::AddFileButtons(CTaskPanelGroup* group, int fileKind) {
  auto* buttons = new CFileTaskPanelDlg;
  AddSubDialog(group, buttons);
  // The tag tells the button rows apart: 0 for the firmware file, 1 for the transmitter's encoder
  // file, the same values the Browse and Update handlers test.
  buttons->m_nTag = fileKind;
  buttons->GetDlgItem(CFileTaskPanelDlg::IDC_WEB)->setVisible(false);
  return buttons;
}

void CTaskNV6200Properties::AddNetworkGroup() {
  CTaskPanelGroup* group = AddGroup(QStringLiteral("Network Settings"));
  AddFieldEdit(group, QStringLiteral("MAC Address:"), FIELD_MAC);
  m_pDhcp = new QCheckBox(QStringLiteral("  DHCP"));
  m_pDhcp->setFixedHeight(CTaskPanel::kItemHeight);
  group->AddControlItem(m_pDhcp, IDC_DHCP);
  AddFieldEdit(group, QStringLiteral("IP Address:"), FIELD_IP);
  AddFieldEdit(group, QStringLiteral("IP Mask:"), FIELD_MASK);
  AddFieldEdit(group, QStringLiteral("Gateway:"), FIELD_GATEWAY);
}

void CTaskNV6200Properties::AddDeviceInfoGroup() {
  CTaskPanelGroup* group = AddGroup(QStringLiteral("Device Info"));
  group->SetExpanded(false);
  AddLine(group, QStringLiteral("LAN Status:"));
  AddLine(group, QStringLiteral("Video Lock:"));
  AddLine(group, QStringLiteral("HDCP:"));
}

// ---------------------------------------------------------------- values

CIPCommandEngine* CTaskNV6200Properties::Engine() const {
  IPropertiesFrame* frame = MainFrame();
  return frame ? frame->IPCommandEngine() : nullptr;
}

// Returns a reference into the shown record, so assigning to it stores the user's value at once.
// m_f must point to a live record: ForgetObject clears m_pRecord but not m_f, which is why callers
// test m_pRecord first.
QString& CTaskNV6200Properties::Pending(Field field) const {
  switch (field) {
  case FIELD_NAME: return *m_f.pendingName;
  case FIELD_MAC: return *m_f.pendingMac;
  case FIELD_IP: return *m_f.pendingIp;
  case FIELD_MASK: return *m_f.pendingMask;
  default: return *m_f.pendingGateway;
  }
}

const QString& CTaskNV6200Properties::ReadValue(Field field) const {
  switch (field) {
  case FIELD_NAME: return *m_f.name;
  case FIELD_MAC: return *m_f.mac;
  case FIELD_IP: return *m_f.ip;
  case FIELD_MASK: return *m_f.mask;
  default: return *m_f.gateway;
  }
}

// Name, MAC and the three IP fields each have their own comparison, so a field counts as changed
// by the rule for its kind of value and not by a plain text compare.
bool CTaskNV6200Properties::IsFieldChanged(Field field) const {
  switch (field) {
  case FIELD_NAME: return !IsSameString(Pending(field), ReadValue(field));
  case FIELD_MAC: return !IsSameMACAddress(Pending(field), ReadValue(field));
  default: return !IsSameIPAddress(Pending(field), ReadValue(field));
  }
}

void CTaskNV6200Properties::ColorField(Field field) {
  if (m_Edits[field])
    PaintChanged(m_Edits[field], IsFieldChanged(field));
}

void CTaskNV6200Properties::ColorGroupId() {
  if (m_pGroupId)
    PaintChanged(m_pGroupId, *m_f.pendingGroup != *m_f.group);
}

// The address in the record, not the pending one, because the unit still answers there. OnUpdate
// moves the record's address once an address change is queued, so the result differs before and
// after that step.
QString CTaskNV6200Properties::TargetAddress() const { return FormatIPAddress(*m_f.ip); }

// False when there is no engine or when the engine does not take the request. Nothing is retried
// here: a caller that cares counts the refusals or reports them with NoteRefused.
bool CTaskNV6200Properties::Queue(const QString& address, int command, const QString& v1, const QString& v2,
                                  const QString& target) {
  CIPCommandEngine* engine = Engine();
  return engine && engine->QueueIPCommand(address, command, v1, v2, target);
}

// `refused` is the number of requests the engine did not take. With 0 the selected unit's index is
// followed; with 2, FollowRead gets -1 and the status log names the 2 requests.
void CTaskNV6200Properties::ReportRead(bool receiver, int refused) {
  CIPCommandEngine* engine = Engine();
  IPropertiesFrame* frame = MainFrame();
  if (!engine || !frame)
    return;
  // All asked: the engine says when the last value is in. Some refused: said now.
  engine->FollowRead(receiver, refused == 0 ? (receiver ? engine->SelectedRx : engine->SelectedTx) : -1);
  if (refused > 0)
    frame->AddStatusLine(
        QStringLiteral("Read of (%1) failed: %2 request(s) were not queued.\r\n").arg(TargetAddress()).arg(refused));
}

// Only writes to the log. The pending value is left alone, so it still differs from the read one
// and the next Update tries it again.
void CTaskNV6200Properties::NoteRefused(int command) {
  if (IPropertiesFrame* frame = MainFrame())
    frame->AddStatusLine(QStringLiteral("Request %1 to (%2) was not queued; the field stays changed.\r\n")
                             .arg(command)
                             .arg(TargetAddress()));
}

// ---------------------------------------------------------------- filling

void CTaskNV6200Properties::UpdateFromDevice(void* object) {
  // A null object, or a panel without a host or frame, leaves the previous record and its controls
  // as they were.
  IPropertiesFrame* frame = MainFrame();
  if (!object || !m_pHost || !frame)
    return;
  frame->SetPropertiesToggle(0, 1);
  m_pRecord = object;
  m_f = FieldsOf(object);
  // Setting the texts below fires the edit handlers. While this flag is up they return at once, so
  // a fill cannot be mistaken for typing.
  m_bWriting = true;
  for (CColorEdit* edit : m_Edits)
    if (edit)
      edit->SetReadOnly(0);
  // Undoes the lock that a bound transmitter may have left on the field; the transmitter's
  // override sets it again after this fill when needed.
  if (m_pGroupId)
    m_pGroupId->SetReadOnly(0);
  for (int f = 0; f < kFieldCount; ++f) {
    const auto field = static_cast<Field>(f);
    if (!m_Edits[field])
      continue;
    ColorField(field);
    // The pending text is shown and not the read one, so unsent edits reappear when the user comes
    // back to a unit.
    m_Edits[field]->setText(Pending(field));
  }
  if (m_pDhcp) {
    // The box is shown clear and disabled whatever the record says.
    m_pDhcp->setChecked(false);
    m_pDhcp->setEnabled(false);
  }
  if (m_pGroupId) {
    ColorGroupId();
    m_pGroupId->setText(QString::asprintf("%d", *m_f.pendingGroup));
  }
  if (m_pFirmwareFile)
    m_pFirmwareFile->setText(FirmwarePath());
  // FillLines reads the record through m_pRecord, so it has to run after that is set.
  FillLines();
  m_bWriting = false;
  IsModified();
}

// The key under which a unit's chosen firmware paths are kept. A usable MAC identifies the unit
// even after its address changes; when it is missing or all zeros the address stands in, with "@"
// in front so that it cannot equal a MAC key.
QString CTaskNV6200Properties::UnitKey() const {
  const QString mac = NormalizeMacAddress(*m_f.mac);
  if (!mac.isEmpty() && !IsSameMACAddress(mac, QStringLiteral("00:00:00:00:00:00")))
    return mac;
  return QStringLiteral("@") + FormatIPAddress(*m_f.ip);
}

// To be called when a record goes away. The controls keep their texts, but with m_pRecord null the
// handlers no longer follow m_f into the old record.
void CTaskNV6200Properties::ForgetObject(const void* object) {
  if (object && object == m_pRecord)
    m_pRecord = nullptr;
}

// Compares addresses only and does not look inside `record`, so a pointer to a record that is gone
// can be asked about. A record of the other kind gives false: that matters because FieldsOf casts
// the pointer without being able to check its type.
bool CTaskNV6200Properties::IsListed(const void* record) const {
  const CIPCommandEngine* engine = Engine();
  if (!engine || !record)
    return false;
  for (int i = 0; i < engine->ReceiverCount; ++i)
    if (&engine->Receivers[static_cast<size_t>(i)] == record)
      return !m_bTransmitter;
  for (int i = 0; i < engine->TransmitterCount; ++i)
    if (&engine->Transmitters[static_cast<size_t>(i)] == record)
      return m_bTransmitter;
  return false;
}

// Judges whatever record m_f points to, which lets IsUnsentOf use it for a record that is not the
// shown one.
bool CTaskNV6200Properties::HasChanges() const {
  bool modified = *m_f.pendingDhcp != *m_f.dhcp || *m_f.pendingGroup != *m_f.group;
  for (int f = 0; f < kFieldCount; ++f)
    modified = modified || IsFieldChanged(static_cast<Field>(f));
  return modified;
}

bool CTaskNV6200Properties::IsUnsentOf(void* object) {
  if (!IsListed(object))
    return false;
  // m_f is pointed at the other record just for the check and put back right after. Nothing
  // between the two steps may return early, or the panel would go on editing the wrong unit.
  const NV6200Fields shown = std::exchange(m_f, FieldsOf(object));
  const bool changed = HasChanges();
  m_f = shown;
  return changed;
}

// Sending works on the record the panel shows, so `object` is shown first if it is not already.
// The earlier record is shown again afterwards, but only if it is still in the engine's list by
// then.
void CTaskNV6200Properties::SendUnsentOf(void* object) {
  if (!IsListed(object))
    return;
  void* shown = m_pRecord;
  if (object != shown)
    UpdateFromDevice(object);
  SendUnsent();
  if (shown && shown != object && IsListed(shown))
    UpdateFromDevice(shown);
}

// Changes the record only. If it is the one on display, its edits keep the dropped texts until the
// next UpdateFromDevice.
void CTaskNV6200Properties::DropUnsentOf(void* object) {
  if (!IsListed(object))
    return;
  const NV6200Fields f = FieldsOf(object);
  *f.pendingName = *f.name;
  *f.pendingMac = *f.mac;
  *f.pendingIp = *f.ip;
  *f.pendingMask = *f.mask;
  *f.pendingGateway = *f.gateway;
  *f.pendingGroup = *f.group;
  *f.pendingDhcp = *f.dhcp;
}

// More than a query: it also enables or disables the Update button and tells the frame, so each
// edit handler ends with it.
bool CTaskNV6200Properties::IsModified() {
  if (!m_pRecord)
    return false;
  const bool modified = HasChanges();
  if (m_pUpdateButtons)
    m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->setEnabled(modified);
  if (IPropertiesFrame* frame = m_pHost ? MainFrame() : nullptr)
    frame->SetPropertiesToggle(1, modified ? 1 : 0);
  return modified;
}

// ---------------------------------------------------------------- edit handlers

void CTaskNV6200Properties::RestoreField(Field field, const QString& typed, PutBack why) {
  // The flag keeps the handler from reacting to the restored text. The pending value is then set
  // back as well, which is why the field can be painted as unchanged without comparing.
  m_bWriting = true;
  m_Edits[field]->setText(ReadValue(field));
  m_bWriting = false;
  Pending(field) = ReadValue(field);
  PaintChanged(m_Edits[field], false);
  ReportPutBack(m_Edits[field], typed, why, ReadValue(field));
}

// Runs on each keystroke, and an empty text does not reach the pending name. With "Hall" read from
// the unit, deleting letter by letter leaves "H" pending while the field is empty; leaving the
// field then brings "Hall" back.
void CTaskNV6200Properties::OnDeviceNameChange() {
  if (!m_pRecord || m_bWriting)
    return;
  const QString text = m_Edits[FIELD_NAME]->text();
  // A name the unit cannot hold waits as typed until it is whole: it may still lose them.
  if (!text.isEmpty() && HoldsAsEightBit(text)) {
    *m_f.pendingName = text;
    ColorField(FIELD_NAME);
  }
  IsModified();
}

void CTaskNV6200Properties::OnDeviceNameKillFocus() {
  if (!m_pRecord || m_bWriting)
    return;
  const QString text = m_Edits[FIELD_NAME]->text();
  // An empty text is put back only when the unit has a name. If the unit's own name is empty,
  // leaving the field empty is no change and is accepted.
  if (text.isEmpty() && !m_f.name->isEmpty()) {
    RestoreField(FIELD_NAME, text, PutBack::EmptyName);
  } else if (!HoldsAsEightBit(text)) {
    RestoreField(FIELD_NAME, text, PutBack::NameBeyond8Bit);  // it would reach the unit with '?'
  } else {
    *m_f.pendingName = text;
    ColorField(FIELD_NAME);
  }
  IsModified();
}

// `whole` is false on a keystroke and true when the focus leaves. A text that fails the check
// midway is left in the field and the last good number stays pending; only when whole is it
// replaced by the number read from the unit.
void CTaskNV6200Properties::TakeGroupId(bool whole) {
  if (!m_pRecord || m_bWriting)
    return;
  const QString typed = m_pGroupId->text();
  // Above 16 bits the unit would keep another id.
  const FieldValue judged = JudgeNumberText(typed, 0, kGroupIdLimit);
  if (judged.ok) {
    *m_f.pendingGroup = judged.number;
    ColorGroupId();
  } else if (whole) {
    m_bWriting = true;
    m_pGroupId->setText(QString::asprintf("%d", *m_f.group));
    m_bWriting = false;
    *m_f.pendingGroup = *m_f.group;
    ColorGroupId();
    // The field already holds the restored number here, so its text is what the report gives as
    // the value now shown.
    ReportPutBack(m_pGroupId, typed, judged.why, m_pGroupId->text(), 0, kGroupIdLimit);
  }
  IsModified();
}

void CTaskNV6200Properties::TakeMac(bool whole) {
  CIPCommandEngine* engine = Engine();
  // The engine is needed only for the check on a whole text, so typing goes on without one. The
  // same test keeps the `engine->` call further down from meeting a null pointer.
  if (!m_pRecord || m_bWriting || (whole && (!m_pHost || !engine)))
    return;
  const QString text = m_Edits[FIELD_MAC]->text();
  FieldValue judged = JudgeMacText(text, false);
  // Another unit's MAC is judged once the text is whole, by its text as the engine keeps it.
  if (judged.ok && whole && engine->IsMACAddressUsed(m_pRecord, text.trimmed()))
    judged = {false, {}, 0, PutBack::MacInUse};
  if (judged.ok) {
    *m_f.pendingMac = judged.text;
    // While typing, a MAC that belongs to another unit can be pending for a moment; it is thrown
    // out by RestoreField once the focus leaves.
    ColorField(FIELD_MAC);
  } else if (whole) {
    RestoreField(FIELD_MAC, text, judged.why);
  }
  IsModified();
}

// Shared by address, mask and gateway. The rule has a third outcome besides Restore and Take:
// nothing is done, so a half-typed address stays in the field and the pending value stays at the
// last one taken.
void CTaskNV6200Properties::OnIpFieldChange(Field field, bool killFocus) {
  if (!m_pRecord || m_bWriting)
    return;
  const QString text = m_Edits[field]->text();
  const IPFieldRule rule = JudgeIPField(text, ReadValue(field), killFocus);
  if (rule.act == IPFieldRule::Restore) {
    RestoreField(field, text, rule.why);
  } else if (rule.act == IPFieldRule::Take) {
    Pending(field) = rule.address;
    ColorField(field);
  }
  IsModified();
}

// ---------------------------------------------------------------- Reboot and the dialogs

void CTaskNV6200Properties::OnRead(int) {}
// Empty in the base: the receiver and the transmitter override both, since their requests and the
// order of these differ.
void CTaskNV6200Properties::OnUpdate(int) {}

// Queues the reboot alone. Pending edits are not sent with it and stay pending.
void CTaskNV6200Properties::OnReboot(int) {
  if (!m_pRecord || !m_pHost || !MainFrame())
    return;
  Queue(TargetAddress(), kRebootDevice);
}

// The caller must have put the file paths into the dialog already; this adds the frame, the
// address and a title of the form "name (address)". When m_runUpgrade is set it is called in place
// of the modal dialog, and its result is returned.
int CTaskNV6200Properties::RunUpgrade(CUpgradeDialog& dialog) {
  dialog.m_pMainFrame = MainFrame();
  dialog.m_strAddress = TargetAddress();
  dialog.m_strDevice = *m_f.name + " (" + *m_f.ip + ")";
  return m_runUpgrade ? m_runUpgrade(dialog) : dialog.DoModal();
}

// Items appear in the order they are added, so `afterVersion` is the place for a line between the
// firmware version and the buttons. The transmitter uses it for its encoder version; the receiver
// passes null.
CTaskPanelGroup* CTaskNV6200Properties::AddInfoGroup(const std::function<void(CTaskPanelGroup*)>& afterVersion) {
  CTaskPanelGroup* info = AddGroup(QStringLiteral("QX-NV6200RX Information"));
  info->SetExpandable(false);
  AddFieldEdit(info, QStringLiteral("Device Name:"), FIELD_NAME);
  AddGroupIdEdit(info);
  m_pFirmwareVersion = AddLine(info, QStringLiteral("Firmware Version:"));
  if (afterVersion)
    afterVersion(info);
  m_pUpdateButtons = new CUpdateTaskPanelDlg;
  AddSubDialog(info, m_pUpdateButtons);
  m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_SET_TIME)->setVisible(false);
  m_pUpdateButtons->GetDlgItem(CUpdateTaskPanelDlg::IDC_REBOOT)->setVisible(true);
  return info;
}

// Returns the group so that the transmitter can append its encoder file to it.
CTaskPanelGroup* CTaskNV6200Properties::AddFirmwareGroup() {
  CTaskPanelGroup* firmware = AddGroup(QStringLiteral("Firmware Update"));
  firmware->SetExpanded(false);
  m_pFirmwareFile = AddLine(firmware, QStringLiteral("Firmware File:"), IDC_FILE_PATH);
  m_pFileButtons = AddFileButtons(firmware, 0);
  return firmware;
}

// ================================================================ the receiver

NV6200Fields CTaskNV6200RXProperties::FieldsOf(void* record) const {
  // The cast is unchecked: `record` must point to an IPReceiverInfo, as the list check in IsListed
  // ensures for records handed in from outside.
  return CommonFields(*static_cast<IPReceiverInfo*>(record));
}

void CTaskNV6200RXProperties::BuildGroups() {
  AddInfoGroup(nullptr);
  AddFirmwareGroup();
  AddNetworkGroup();
  AddDeviceInfoGroup();
  CTaskPanelGroup* misc = AddGroup(QStringLiteral("Misc Settings"));
  misc->SetExpanded(false);
  AddLine(misc, QStringLiteral("Screen Mode:"));
  AddLine(misc, QStringLiteral("Display Mode:"));
  AddLine(misc, QStringLiteral("TX Device IP:"));
}

void CTaskNV6200RXProperties::FillLines() {
  const IPReceiverInfo& r = *Receiver();
  m_pFirmwareVersion->setText(r.FirmwareVersion);
  SetLine(QStringLiteral("LAN Status:"), r.LANStatus ? QStringLiteral("Link Up") : QStringLiteral("Link Down"));
  SetLine(QStringLiteral("Video Lock:"), r.VideoLock ? QStringLiteral("Lock") : QStringLiteral("UnLock"));
  SetLine(QStringLiteral("HDCP:"), r.HDCPStatus ? QStringLiteral("On") : QStringLiteral("Off"));
  SetLine(QStringLiteral("Screen Mode:"), r.ScreenMode ? QStringLiteral("Screen On") : QStringLiteral("Screen Off"));
  // Only 1 and 2 have a text of their own; 0 and any other value show as "OSD Auto".
  SetLine(QStringLiteral("Display Mode:"), r.InfoDisplayMode == 1   ? QStringLiteral("OSD On")
                                           : r.InfoDisplayMode == 2 ? QStringLiteral("OSD Off")
                                                                    : QStringLiteral("OSD Auto"));
  // A connected transmitter address of all zeros means that there is none.
  SetLine(QStringLiteral("TX Device IP:"),
          r.TxDeviceAddress == kZeroIp ? QStringLiteral("unconnected") : r.TxDeviceAddress);
}

void CTaskNV6200RXProperties::OnRead(int) {
  IPropertiesFrame* frame = MainFrame();
  CIPCommandEngine* engine = Engine();
  if (!m_pRecord || !m_pHost || !frame || !engine)
    return;
  IPReceiverInfo& r = *Receiver();
  // Has to be worked out before the next line resets the count, or no unit would ever be found
  // lost.
  const bool lost = r.MissCount > kLostScore;
  r.MissCount = kRxReadMissCount;
  // The masks are set before the first request is queued, so the engine has them when the answers
  // come in.
  engine->RxReadMask = kRxReadMask;
  engine->RxHoldMask = 0;
  const QString address = TargetAddress();
  int refused = 0;
  for (int command : {kGetDeviceName, kGetIpAddress, kGetMacAddress, kGetLanStatus, kGetVideoLock, kGetHdcpStatus,
                      kGetFirmwareVersion, kGetGroupId, kGetBaudrate, kGetDhcpMode, kGetScreenMode, kGetConnectedTx})
    refused += Queue(address, command) ? 0 : 1;
  r.ReadRequested = 1;
  ReportRead(true, refused);
  if (lost)
    frame->RefreshAllDevices(kLostReceiverKind, engine->SelectedRx);
}

// Sends what differs from the read values. A new group id alone is one request without a reboot,
// while a new name, MAC, address, mask or gateway ends in a wait and a reboot. The pending values
// must still be as the user left them when this runs, as each step compares them afresh.
void CTaskNV6200RXProperties::OnUpdate(int) {
  IPropertiesFrame* frame = MainFrame();
  CIPCommandEngine* engine = Engine();
  if (!m_pRecord || !m_pHost || !frame || !engine)
    return;
  IPReceiverInfo& r = *Receiver();
  // Kept from the start because the record's address may move further down, while the settings
  // have to reach the unit where it is now.
  const QString oldAddress = TargetAddress();
  bool reboot = false;
  const bool macChanged = !IsSameMACAddress(r.PendingMACAddress, r.MACAddress);
  const bool nameChanged = !IsSameString(r.PendingName, r.Name);
  const bool ipChanged = !IsSameIPAddress(r.PendingIPAddress, r.IPAddress);

  CSDevice* sw = frame->EditedIPSwitcher();
  CIPSwitcher* switcher = frame->IPSwitcherModel();
  // The entry keeps the unit's MAC: it follows a new one on the unit's Done (the engine's host).
  if ((nameChanged || ipChanged || macChanged) && r.BindingState != 0 && sw && switcher) {
    switcher->SetOutputStateByDevice(*sw, r, engine->SelectedRx);
    frame->RefreshIPSystemTree();
  }

  // The name goes out with the reboot below.
  if (nameChanged)
    reboot = true;
  if (r.PendingGroupID != r.GroupID &&
      !Queue(oldAddress, kSetGroupId, QString::asprintf("%d", r.PendingGroupID), {}, QStringLiteral("RX")))
    NoteRefused(kSetGroupId);
  // What is queued here becomes the unit's only on its Done (the engine takes it).
  if (macChanged) {
    if (!Queue(oldAddress, kSetMacAddress, r.PendingMACAddress))
      NoteRefused(kSetMacAddress);
    reboot = true;
  }
  // Used on both reboot paths, so the name goes out even when it is unchanged. A refusal is
  // reported only if the user had changed it, as otherwise no field is left waiting.
  const auto sendName = [&] {
    if (!Queue(oldAddress, kSetDeviceName, r.PendingName, {}, QStringLiteral("RX")) && nameChanged)
      NoteRefused(kSetDeviceName);
  };
  if (ipChanged || !IsSameIPAddress(r.PendingNetmask, r.Netmask) || !IsSameIPAddress(r.PendingGateway, r.Gateway)) {
    const bool sent = Queue(oldAddress, kSetIpAddress, r.PendingIPAddress, r.PendingNetmask, r.PendingGateway);
    sendName();
    Queue(oldAddress, kWaitBeforeReboot);
    // The wait goes to the old address but the reboot to the new one, which the unit is expected
    // to have by then. If only the mask or gateway changed, the two addresses are the same.
    Queue(FormatIPAddress(r.PendingIPAddress), kRebootDevice);
    if (sent) {
      // The record's address is the key the reboot and later requests go to: it moves now, and
      // the engine puts it back when the unit does not take the change.
      r.MovedFrom = r.IPAddress;
      r.IPAddress = r.PendingIPAddress;
      r.ReportedAddress = r.PendingIPAddress;
    } else {
      NoteRefused(kSetIpAddress);
    }
    // The reboot is already queued above; without this a changed name or MAC would queue a second
    // one.
    reboot = false;
  }
  if (reboot) {
    sendName();
    Queue(oldAddress, kWaitBeforeReboot);
    Queue(FormatIPAddress(r.PendingIPAddress), kRebootDevice);
  }
  // Shows the outcome: an address that moved now equals its pending value and loses its colour,
  // while values still waiting for the unit's Done stay marked as changed.
  UpdateFromDevice(m_pRecord);
  frame->RefreshProjectView();
}

// The path is stored under the unit's key, so each unit keeps its own choice. A cancelled dialog
// or a file without the "RX_" marker leaves the earlier choice in place.
void CTaskNV6200RXProperties::OnBrowseFirmware(int) {
  const QString path = qxms::Prompts().GetOpenFileName(nullptr, QStringLiteral("Select QX-NV070RX Firmware"), QString(),
                                                       QStringLiteral("Rx FW Files (*.pkg);;All Files (*.*)"));
  if (path.isEmpty())
    return;
  if (!HasMarker(path, QStringLiteral("RX_"))) {
    qxms::Prompts().MessageBox(nullptr, QStringLiteral("Selected file is NOT RX firmware. Please select RX firmware file."),
                               kWrongFileCaption, qxms::MB_OK | qxms::MB_ICONERROR);
    return;
  }
  m_FirmwarePaths[UnitKey()] = path;
  m_pFirmwareFile->setText(path);
}

// Returns without a message when no file has been chosen. The marker is tested again here, before
// the dialog is started.
void CTaskNV6200RXProperties::OnUpdateFirmware(int) {
  const QString firmware = FirmwarePath();
  if (!m_pRecord || !m_pHost || !MainFrame() || firmware.isEmpty())
    return;
  if (!HasMarker(firmware, QStringLiteral("RX_"))) {
    qxms::Prompts().MessageBox(nullptr, QStringLiteral("Selected file is NOT RX firmware. Please select RX firmware file."),
                               kWrongFileCaption, qxms::MB_OK | qxms::MB_ICONERROR);
    return;
  }
  CRxUpgradeDialog dialog;
  dialog.m_strFirmwarePath = firmware;
  RunUpgrade(dialog);
}

// ================================================================ the transmitter

NV6200Fields CTaskNV6200TXProperties::FieldsOf(void* record) const {
  return CommonFields(*static_cast<IPTransmitterInfo*>(record));
}

void CTaskNV6200TXProperties::BuildGroups() {
  // The receiver's caption: the transmitter has none of its own.
  AddInfoGroup([this](CTaskPanelGroup* info) { m_pEncoderVersion = AddLine(info, QStringLiteral("Encoder Version:")); });
  // The group is kept so that the encoder's file line and buttons land below the firmware's in the
  // same group.
  CTaskPanelGroup* firmware = AddFirmwareGroup();
  m_pEncoderFile = AddLine(firmware, QStringLiteral("Encoder File:"), IDC_ENCODER_FILE_PATH);
  m_pEncoderButtons = AddFileButtons(firmware, 1);

  AddNetworkGroup();
  AddDeviceInfoGroup();
  CTaskPanelGroup* video = AddGroup(QStringLiteral("Video Settings"));
  video->SetExpanded(false);
  AddLine(video, QStringLiteral("Output Mode:"));
  AddLine(video, QStringLiteral("Down Scale F/H:"));
  AddLine(video, QString());  // the HD mode, without a label of its own
}

void CTaskNV6200TXProperties::UpdateFromDevice(void* object) {
  // A bound transmitter takes its group id from its switcher input only: the field is read-only.
  // A group typed before it was bound stays the user's, shown and unsent, until it is sent or
  // dropped: a fill writes nothing of the user's.
  CTaskNV6200Properties::UpdateFromDevice(object);
  if (m_pRecord && m_pEncoderFile)
    m_pEncoderFile->setText(EncoderPath());
  // Has to follow the base fill, which makes the field editable again. Either of the two low bits
  // locks it: a BindingState of 1, 2 or 3 does, 4 does not.
  if (m_pRecord && m_pGroupId && (Transmitter()->BindingState & 3))
    m_pGroupId->SetReadOnly(1);
}

void CTaskNV6200TXProperties::FillLines() {
  const IPTransmitterInfo& t = *Transmitter();
  m_pFirmwareVersion->setText(t.FirmwareVersion);
  m_pEncoderVersion->setText(t.EncoderVersion);
  SetLine(QStringLiteral("LAN Status:"), t.LANStatus ? QStringLiteral("Link Up") : QStringLiteral("Link Down"));
  SetLine(QStringLiteral("Video Lock:"), t.VideoLock ? QStringLiteral("Lock") : QStringLiteral("UnLock"));
  SetLine(QStringLiteral("HDCP:"), t.HDCPStatus ? QStringLiteral("On") : QStringLiteral("Off"));
  // The texts are indexed by the mode, so the range test below must match the table's size. Modes
  // outside 0 to 2 show as "Dis. All Outputs".
  static const char* const kOutput[] = {"En. All Outputs", "Dis. Network", "Dis. Loopthrough"};
  SetLine(QStringLiteral("Output Mode:"), QString::fromLatin1(t.VideoOutputMode >= 0 && t.VideoOutputMode <= 2
                                                                  ? kOutput[t.VideoOutputMode]
                                                                  : "Dis. All Outputs"));
  SetLine(QStringLiteral("Down Scale F/H:"), t.DownScaleFullHD == 0   ? QStringLiteral("Full HD")
                                             : t.DownScaleFullHD == 1 ? QStringLiteral("FHD->HD")
                                                                      : QStringLiteral("FHD->SD"));
  // The empty label finds the one line that BuildGroups added without a label.
  SetLine(QString(), t.DownScaleHD == 1 ? QStringLiteral("HD") : QStringLiteral("HD->SD"));
}

void CTaskNV6200TXProperties::OnRead(int) {
  IPropertiesFrame* frame = MainFrame();
  CIPCommandEngine* engine = Engine();
  if (!m_pRecord || !m_pHost || !frame || !engine)
    return;
  IPTransmitterInfo& t = *Transmitter();
  const bool lost = t.MissCount > kLostScore;
  t.MissCount = kTxReadMissCount;
  engine->TxReadMask = kTxReadMask;
  engine->TxHoldMask = 0;
  const QString address = TargetAddress();
  // Sent as the target of the requests that need it; with it, code 269 asks for the down-scale
  // mode, where the receiver panel sends the same code for its firmware version.
  const QString tx = QStringLiteral("TX");
  int refused = 0;
  // Seven requests here and five after the loop, twelve in all, as many as the receiver panel
  // queues. The later ones are written out because three of them carry the target.
  for (int command : {kGetDeviceName, kGetIpAddress, kGetMacAddress, kGetLanStatus, kGetVideoLock, kGetHdcpStatus,
                      kGetGroupId})
    refused += Queue(address, command) ? 0 : 1;
  refused += Queue(address, kGetTxVersions, {}, {}, tx) ? 0 : 1;
  refused += Queue(address, kGetBaudrate) ? 0 : 1;
  refused += Queue(address, kGetDhcpMode) ? 0 : 1;
  refused += Queue(address, kGetVideoOutputMode, {}, {}, tx) ? 0 : 1;
  refused += Queue(address, kGetFirmwareVersion, {}, {}, tx) ? 0 : 1;  // 269 with "TX": the down-scale mode
  t.ReadRequested = 1;
  ReportRead(false, refused);
  if (lost)
    frame->RefreshAllDevices(kLostTransmitterKind, engine->SelectedTx);
}

// Differs from the receiver's in what needs a reboot: a new name or group id goes out alone, and
// only a new MAC, address, mask or gateway is followed by one. No wait is queued before the
// reboot.
void CTaskNV6200TXProperties::OnUpdate(int) {
  IPropertiesFrame* frame = MainFrame();
  CIPCommandEngine* engine = Engine();
  if (!m_pRecord || !m_pHost || !frame || !engine)
    return;
  IPTransmitterInfo& t = *Transmitter();
  const QString oldAddress = TargetAddress();
  bool reboot = false;
  const bool macChanged = !IsSameMACAddress(t.PendingMACAddress, t.MACAddress);
  const bool nameChanged = !IsSameString(t.PendingName, t.Name);
  const bool ipChanged = !IsSameIPAddress(t.PendingIPAddress, t.IPAddress);

  CSDevice* sw = frame->EditedIPSwitcher();
  CIPSwitcher* switcher = frame->IPSwitcherModel();
  // The entry keeps the unit's MAC: it follows a new one on the unit's Done (the engine's host).
  if ((nameChanged || ipChanged || macChanged) && t.BindingState != 0 && sw && switcher) {
    switcher->SetInputStateByDevice(*sw, t, engine->SelectedTx);
    frame->RefreshIPSystemTree();
  }

  // What is queued here becomes the unit's only on its Done (the engine takes it).
  if (nameChanged && !Queue(oldAddress, kSetDeviceName, t.PendingName))
    NoteRefused(kSetDeviceName);
  if (t.PendingGroupID != t.GroupID &&
      !Queue(oldAddress, kSetGroupId, QString::asprintf("%d", t.PendingGroupID), {}, QStringLiteral("TX")))
    NoteRefused(kSetGroupId);
  if (macChanged) {
    if (!Queue(oldAddress, kSetMacAddress, t.PendingMACAddress))
      NoteRefused(kSetMacAddress);
    reboot = true;
  }
  if (ipChanged || !IsSameIPAddress(t.PendingNetmask, t.Netmask) || !IsSameIPAddress(t.PendingGateway, t.Gateway)) {
    // The record's address moves only if the request was queued. On a refusal it stays, so later
    // requests still go to the address the unit has.
    if (Queue(oldAddress, kSetIpAddress, t.PendingIPAddress, t.PendingNetmask, t.PendingGateway)) {
      // The key later requests go to moves now; the engine puts it back when the unit does not take it.
      t.MovedFrom = t.IPAddress;
      t.IPAddress = t.PendingIPAddress;
      t.ReportedAddress = t.PendingIPAddress;
    } else {
      NoteRefused(kSetIpAddress);
    }
    // Sent to the old address, unlike the receiver's reboot. TargetAddress would already give the
    // new one here, hence the copy taken at the start.
    Queue(oldAddress, kRebootDevice);
    // Keeps a MAC changed in the same Update from queueing a second reboot.
    reboot = false;
  }
  if (reboot)
    Queue(oldAddress, kRebootDevice);
  UpdateFromDevice(m_pRecord);
  frame->RefreshProjectView();
}

void CTaskNV6200TXProperties::OnBrowseFirmware(int fileKind) {
  // 0 means the firmware file and any other value the encoder file, which has its own path map,
  // file line and filter.
  const bool encoder = fileKind != 0;
  const QString path = qxms::Prompts().GetOpenFileName(
      nullptr, encoder ? QStringLiteral("Select QX-NV070TX Encoder FW") : QStringLiteral("Select QX-NV070TX Firmware"),
      QString(),
      encoder ? QStringLiteral("QX-NV070TX Encoder FW Files (*.bin);;All Files (*.*)")
              : QStringLiteral("QX-NV070TX Firmware Files (*.pkg);;All Files (*.*)"));
  if (path.isEmpty())
    return;
  // The encoder's path is stored here and the method ends, since the "TX_" marker below is asked
  // of firmware files only.
  if (encoder) {
    m_EncoderPaths[UnitKey()] = path;
    m_pEncoderFile->setText(path);
    return;
  }
  if (!HasMarker(path, QStringLiteral("TX_"))) {
    qxms::Prompts().MessageBox(nullptr, QStringLiteral("Selected file is NOT TX firmware. Please select TX firmware file."),
                               kWrongFileCaption, qxms::MB_OK | qxms::MB_ICONERROR);
    return;
  }
  m_FirmwarePaths[UnitKey()] = path;
  m_pFirmwareFile->setText(path);
}

// Each run updates one of the two parts. The dialog can take both, so the matching "chosen" flag
// is set beside the path to say which one is meant. Without a chosen file of that kind nothing
// happens.
void CTaskNV6200TXProperties::OnUpdateFirmware(int fileKind) {
  if (!m_pRecord || !m_pHost || !MainFrame())
    return;
  CTxUpgradeDialog dialog;
  if (fileKind == 0) {
    const QString firmware = FirmwarePath();
    if (firmware.isEmpty())
      return;
    if (!HasMarker(firmware, QStringLiteral("TX_"))) {
      qxms::Prompts().MessageBox(nullptr,
                                 QStringLiteral("Selected file is NOT TX firmware. Please select TX firmware file."),
                                 kWrongFileCaption, qxms::MB_OK | qxms::MB_ICONERROR);
      return;
    }
    dialog.m_strFirmwarePath = firmware;
    dialog.m_bFirmwareChosen = true;
  } else {
    const QString encoder = EncoderPath();
    if (encoder.isEmpty())
      return;
    dialog.m_strEncoderPath = encoder;
    dialog.m_bEncoderChosen = true;
  }
  RunUpgrade(dialog);
}
