/*
 * Builds the small fixed-layout dialogs that create a switcher or video wall, rename a port and
 * choose a network to scan. Constructors place controls by id, and DoDataExchange ties the text
 * fields to members: UpdateData(true) reads the fields into them, UpdateData(false) shows them.
 * Number fields are read and clamped on each edit by the user. The OK handlers check the name,
 * store the options or result and end the dialog with IDOK, leaving the work itself to whoever
 * reads the members afterwards. The two rename dialogs share their steps through templates and
 * differ in how a list index maps to a device record.
 */
#include "ui/namingdialogs.h"

#include "device/csdevice.h"
#include "ui/switcherdialogowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using qxms::IDCANCEL;
using qxms::IDOK;

namespace {

constexpr int kButtonHeight = 14;
constexpr int kEditHeight = 13;

// Only IDOK and IDCANCEL are connected here; for another id the caller connects the returned
// button itself.
QPushButton* AddButton(CDialog& dialog, int id, const char* text, int x, int y, int cx,
                       bool isDefault = false) {
  auto* button = new QPushButton(QString::fromLatin1(text));
  button->setDefault(isDefault);
  // With auto-default off, a button that gains the focus does not take over the Enter key from the
  // one marked as default.
  button->setAutoDefault(false);
  dialog.AddControl(id, button, x, y, cx, kButtonHeight);
  if (id == IDOK)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnOK(); });
  else if (id == IDCANCEL)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnCancel(); });
  return button;
}

// The offset of 2 centres the label on an edit given the same y: at y 7 the label spans 9 to 18
// and the edit 7 to 20, both with their middle at 13.5.
void AddLabel(CDialog& dialog, int id, const char* text, int x, int y, int cx) {
  dialog.AddControl(id, new QLabel(QString::fromLatin1(text)), x, y + 2, cx, 9);
}

QLineEdit* AddEdit(CDialog& dialog, int id, int x, int y, int cx) {
  auto* edit = new QLineEdit;
  dialog.AddControl(id, edit, x, y, cx, kEditHeight);
  return edit;
}

// An edit that takes digits only; the handler runs on every change the user makes.
template <class F> QLineEdit* AddNumberEdit(CDialog& dialog, int id, int x, int y, int cx, F onChange) {
  QLineEdit* edit = AddEdit(dialog, id, x, y, cx);
  static const QRegularExpression digits(QStringLiteral("[0-9]*"));
  // The pattern also matches an empty text, so the user can clear the field before typing a new
  // number. The edit owns the validator.
  edit->setValidator(new QRegularExpressionValidator(digits, edit));
  // textEdited is not emitted for text set by the program, so a handler that writes a clamped
  // value back does not start itself again.
  QObject::connect(edit, &QLineEdit::textEdited, &dialog, onChange);
  return edit;
}

// The clamps of the count and start fields, each followed by showing the members.
void ClampToRange(CDialog& dialog, int& value, int max) {
  // The caller must have run UpdateData(true) just before, because showing the members again would
  // otherwise overwrite what was typed in the other fields. With a max of 16, 0 becomes 1 and 20
  // becomes 16; a value in range is not written back, which leaves the field and its caret alone.
  if (value <= 0) {
    value = 1;
    dialog.UpdateData(false);
  }
  if (value > max) {
    value = max;
    dialog.UpdateData(false);
  }
}

void ClampStart(CDialog& dialog, int& value, int limit) {
  // Unlike ClampToRange, a value too large goes to 1 and not to the nearest bound, 0 is allowed
  // and the limit itself is excluded: with a limit of 100, 99 and 0 stay and 100 becomes 1.
  if (value < 0 || value >= limit) {
    value = 1;
    dialog.UpdateData(false);
  }
}

constexpr unsigned kErrorBox = qxms::MB_OK | qxms::MB_ICONERROR;

// ---- the rename dialogs' shared steps ----

using RecordList = std::vector<std::unique_ptr<IODeviceInfo>>;
// Selects which text of a device record is taken as the port's name.
enum class Field { Name, Host, Mac };

// A record the device does not hold leaves the name as it is.
void TakeRecordText(const RecordList& list, int index, Field field, QString& name) {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t. A
  // null entry counts as a missing record.
  if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[index])
    return;
  const IODeviceInfo& r = *list[index];
  name = field == Field::Name ? r.m_strName : field == Field::Host ? r.m_strHost : r.m_strMAC;
}

// Shared layout of both rename dialogs. It returns the port list so that each dialog can connect
// its own handler; the name field is reached later through IDC_EDIT_IONAME.
QComboBox* BuildRenameTemplate(CDialog& d, bool capitals) {
  d.setWindowTitle(QStringLiteral("Change Input/Output Name."));
  d.SetTemplate(174, 71, DialogFont(10));
  AddLabel(d, IDC_LABEL_PORT, "Input/Output:", 7, 6, 56);
  auto* ports = new QComboBox;
  ports->setMaxVisibleItems(12);
  d.AddControl(IDC_COMBO_PORT, ports, 66, 6, 101, 14);
  AddLabel(d, IDC_LABEL_NAME, "Name:", 7, 27, 56);
  QLineEdit* name = AddEdit(d, IDC_EDIT_IONAME, 66, 27, 101);
  if (capitals) {
    // Letters become capitals however they arrive, typed or set.
    QObject::connect(name, &QLineEdit::textChanged, name, [name](const QString& text) {
      const QString upper = text.toUpper();
      if (upper != text) {
        // setText moves the caret to the end, so its place is saved first and restored after. It
        // also emits textChanged again, but that second pass finds the text already in capitals
        // and stops.
        const int cursor = name->cursorPosition();
        name->setText(upper);
        name->setCursorPosition(cursor);
      }
    });
  }
  AddButton(d, IDOK, "Change", 30, 50, 50, true);
  AddButton(d, IDCANCEL, "Cancel", 94, 50, 50);
  return ports;
}

// The labels, the device and the wanted index must be set before the dialog is initialised;
// without labels or a device the list stays empty. An index outside the labels falls back to the
// first port.
template <class D> void InitRename(D& d) {
  if (d.m_arrLabels.isEmpty() || !d.m_pDevice)
    return;
  d.m_cmbPorts->clear();
  if (d.m_nSelected < 0 || d.m_nSelected >= d.m_arrLabels.size())
    d.m_nSelected = 0;
  d.m_cmbPorts->addItems(d.m_arrLabels);
  d.m_cmbPorts->setCurrentIndex(d.m_nSelected);
  // Setting the index from code does not emit activated, so the name has to be shown explicitly.
  d.ShowCurrentName();
}

// The name field is not read first, so text typed for the previous port and not confirmed is
// replaced when another port is chosen.
template <class D> void SelectPort(D& d) {
  const int index = d.m_cmbPorts->currentIndex();
  if (index < 0)
    return;
  d.m_nSelected = index;
  d.ShowCurrentName();
}

// On success the dialog ends with m_nSelected and m_strName as the result; the device record is
// not changed here. An empty name keeps the dialog open.
template <class D> void RenameOK(D& d) {
  d.UpdateData(true);
  if (d.m_strName.isEmpty()) {
    qxms::AppMessageBox(QStringLiteral("Please, Enter the Name."), qxms::MB_OK, &d);
    return;
  }
  d.EndDialog(IDOK);
}

}  // namespace

// The dots are refused only as the whole name, so "a.b" passes. An empty name passes too, which is
// why CheckNewSwitcherName tests for that first.
bool IsValidSwitcherName(const QString& name) {
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name) {
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
      return false;
  }
  return true;
}

// The tests run in order and the first that fails supplies the one message shown. An NV540 name is
// looked up with kMark4KSwitcher in front, so the lookup differs from that of a plain switcher
// with the same typed name, while the message quotes the name as typed. Without an owner the
// duplicate test is skipped.
bool CheckNewSwitcherName(CDialog& dialog, const QString& name, bool nv540, ISwitcherDialogOwner* owner) {
  const QString caption = QStringLiteral("Create New Switcher is Failed.");
  QString problem;
  if (name.isEmpty())
    problem = QStringLiteral("Please Enter the Name.");
  else if (!IsValidSwitcherName(name))
    problem = u'"' + name + QStringLiteral("\" is not a valid switcher name. Please Enter new Name.");
  else if (owner && owner->IsSwitcherNameUsed(nv540 ? QString::fromLatin1(kMark4KSwitcher) + name : name))
    problem = u'"' + name + QStringLiteral("\" switcher already exist. Please Enter new Name.");
  if (problem.isEmpty())
    return true;
  qxms::Prompts().MessageBox(&dialog, problem, caption, kErrorBox);
  return false;
}

// ---- CDialogNewSwitcher ----

CDialogNewSwitcher::CDialogNewSwitcher(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Creating New Switcher"));
  SetTemplate(251, 94, DialogFont(8));
  AddLabel(*this, 0, "Name:", 7, 7, 66);
  AddEdit(*this, IDC_EDIT_NAME, 76, 7, 168);
  AddLabel(*this, 0, "Starting Group ID:", 7, 25, 66);
  AddNumberEdit(*this, IDC_EDIT_START, 76, 25, 40, [this] { OnStartGroupChange(); });
  AddControl(IDC_CHECK_OPTION, new QCheckBox(QStringLiteral("NV540 4K Switcher")), 140, 26, 104, 11);
  AddLabel(*this, 0, "Number of Inputs:", 7, 43, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_A, 76, 43, 40, [this] { OnInputsChange(); });
  AddLabel(*this, 0, "Number of Outputs:", 7, 61, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_B, 76, 61, 40, [this] { OnOutputsChange(); });
  // This button has its own id, so AddButton leaves it unconnected.
  connect(AddButton(*this, IDC_COPY_FROM_SCAN, "Copy From Scan", 140, 58, 104), &QPushButton::clicked,
          this, [this] { OnCopyFromScan(); });
  AddButton(*this, IDOK, "OK", 140, 76, 50, true);
  AddButton(*this, IDCANCEL, "Cancel", 194, 76, 50);
}

// The check box is not exchanged here: OnInitDialog sets it and the closing handlers read it. The
// change handlers also call UpdateData(true), so these members can hold edited values even after
// Cancel; a caller should use them only after IDOK.
void CDialogNewSwitcher::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_COUNT_A, m_nInputs);
  DDX_Text(pDX, IDC_EDIT_COUNT_B, m_nOutputs);
  DDX_Text(pDX, IDC_EDIT_START, m_nStartGroup);
  DDX_Text(pDX, IDC_EDIT_NAME, m_strName);
}

bool CDialogNewSwitcher::OnInitDialog() {
  CDialog::OnInitDialog();
  Item<QCheckBox>(IDC_CHECK_OPTION)->setChecked((m_nOptions & kOptionNV540) != 0);
  return true;
}

void CDialogNewSwitcher::OnInputsChange() {
  UpdateData(true);
  ClampToRange(*this, m_nInputs, kMaxCount);
}

void CDialogNewSwitcher::OnOutputsChange() {
  UpdateData(true);
  ClampToRange(*this, m_nOutputs, kMaxCount);
}

void CDialogNewSwitcher::OnStartGroupChange() {
  UpdateData(true);
  ClampStart(*this, m_nStartGroup, kGroupLimit);
}

void CDialogNewSwitcher::OnOK() {
  UpdateData(true);
  if (!CheckNewSwitcherName(*this, m_strName, Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked(), m_pOwner))
    return;
  // The options are replaced, not merged, so a kOptionCopyFromScan bit from an earlier run does
  // not survive a plain OK.
  m_nOptions = Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked() ? kOptionNV540 : 0;
  EndDialog(IDOK);
}

// Runs the same checks as OnOK and also ends with IDOK; the kOptionCopyFromScan bit is what tells
// the two apart for the caller.
void CDialogNewSwitcher::OnCopyFromScan() {
  UpdateData(true);
  if (!CheckNewSwitcherName(*this, m_strName, Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked(), m_pOwner))
    return;
  m_nOptions = (Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked() ? kOptionNV540 : 0) | kOptionCopyFromScan;
  EndDialog(IDOK);
}

// ---- CDialogNewWizard ----

CDialogNewWizard::CDialogNewWizard(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Wizard to Auto Create New Switcher"));
  SetTemplate(251, 124, DialogFont(8));
  AddLabel(*this, 0, "Name:", 7, 7, 66);
  AddEdit(*this, IDC_EDIT_NAME, 76, 7, 168);
  AddLabel(*this, 0, "Starting Group ID:", 7, 25, 66);
  AddNumberEdit(*this, IDC_EDIT_START, 76, 25, 40, [this] { OnStartGroupChange(); });
  AddControl(IDC_CHECK_OPTION, new QCheckBox(QStringLiteral("NV540 4K Switcher")), 140, 26, 104, 11);
  AddLabel(*this, 0, "Number of Inputs:", 7, 43, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_A, 76, 43, 40, [this] { OnInputsChange(); });
  AddLabel(*this, 0, "Number of Outputs:", 7, 61, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_B, 76, 61, 40, [this] { OnOutputsChange(); });
  for (const int id : {IDC_WIZARD_INFO1, IDC_WIZARD_INFO2}) {
    // The texts are placeholders: the exchange puts m_strInfo1 and m_strInfo2 in their place when
    // the members are shown.
    auto* line = new QLabel(id == IDC_WIZARD_INFO1 ? QStringLiteral("Text1") : QStringLiteral("Text2"));
    line->setAlignment(Qt::AlignCenter);
    AddControl(id, line, 7, id == IDC_WIZARD_INFO1 ? 80 : 91, 237, 9);
  }
  // Next is the default button here and needs its own connection, as AddButton wires only OK and
  // Cancel.
  connect(AddButton(*this, IDC_WIZARD_NEXT, "Next", 140, 106, 50, true), &QPushButton::clicked, this,
          [this] { OnNext(); });
  AddButton(*this, IDCANCEL, "Cancel", 194, 106, 50);
}

void CDialogNewWizard::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_COUNT_A, m_nInputs);
  DDX_Text(pDX, IDC_EDIT_COUNT_B, m_nOutputs);
  DDX_Text(pDX, IDC_EDIT_START, m_nStartGroup);
  DDX_Text(pDX, IDC_EDIT_NAME, m_strName);
  DDX_Text(pDX, IDC_WIZARD_INFO1, m_strInfo1);
  DDX_Text(pDX, IDC_WIZARD_INFO2, m_strInfo2);
}

bool CDialogNewWizard::OnInitDialog() {
  CDialog::OnInitDialog();
  // The wizard makes NV540 switchers only.
  auto* box = Item<QCheckBox>(IDC_CHECK_OPTION);
  box->setChecked(true);
  // The box is locked after being checked; a disabled box still reports its state, so BoxState
  // yields kOptionNV540 from here on.
  box->setEnabled(false);
  return true;
}

int CDialogNewWizard::BoxState() { return Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked() ? kOptionNV540 : 0; }

void CDialogNewWizard::OnInputsChange() {
  UpdateData(true);
  // The wizard borrows its limits from CDialogNewSwitcher, so a change there applies to both
  // dialogs.
  ClampToRange(*this, m_nInputs, CDialogNewSwitcher::kMaxCount);
}

void CDialogNewWizard::OnOutputsChange() {
  UpdateData(true);
  ClampToRange(*this, m_nOutputs, CDialogNewSwitcher::kMaxCount);
}

void CDialogNewWizard::OnStartGroupChange() {
  UpdateData(true);
  ClampStart(*this, m_nStartGroup, CDialogNewSwitcher::kGroupLimit);
}

void CDialogNewWizard::OnNext() {
  // A failed exchange ends the handler before the name is checked, so m_strName is not judged on a
  // reading that did not succeed.
  if (!UpdateData(true) || !CheckNewSwitcherName(*this, m_strName, BoxState() != 0, m_pOwner))
    return;
  // kOptionNext marks that the user went on with Next; OnOK stores the result without that bit,
  // and both end with IDOK.
  m_nResult = BoxState() | kOptionNext;
  EndDialog(IDOK);
}

void CDialogNewWizard::OnOK() {
  if (!UpdateData(true) || !CheckNewSwitcherName(*this, m_strName, BoxState() != 0, m_pOwner))
    return;
  m_nResult = BoxState();
  EndDialog(IDOK);
}

// ---- CDialogNewVideoWall ----

CDialogNewVideoWall::CDialogNewVideoWall(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Creating New VideoWall"));
  SetTemplate(251, 94, DialogFont(8));
  AddLabel(*this, 0, "Name:", 7, 7, 66);
  AddEdit(*this, IDC_EDIT_NAME, 76, 7, 168);
  AddLabel(*this, 0, "Starting Display:", 7, 25, 66);
  AddNumberEdit(*this, IDC_EDIT_START, 76, 25, 40, [this] { OnStartDisplayChange(); });
  auto* special = new QCheckBox(QStringLiteral("Special Video Wall"));
  AddControl(IDC_CHECK_OPTION, special, 140, 26, 104, 11);
  // The hidden box still carries the option: OnInitDialog sets it from the lowest bit of
  // m_nOptions and OnOK reads it back. That bit passes through unchanged while higher bits are
  // dropped, so 3 comes back as 1.
  special->hide();
  AddLabel(*this, 0, "Horizontal Number:", 7, 43, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_A, 76, 43, 40, [this] { OnColumnsChange(); });
  AddLabel(*this, 0, "Vertical Number:", 7, 61, 66);
  AddNumberEdit(*this, IDC_EDIT_COUNT_B, 76, 61, 40, [this] { OnRowsChange(); });
  AddButton(*this, IDOK, "OK", 140, 76, 50, true);
  AddButton(*this, IDCANCEL, "Cancel", 194, 76, 50);
}

// The count fields share their ids with the switcher dialogs; here A is the number of columns and
// B the number of rows.
void CDialogNewVideoWall::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_COUNT_A, m_nColumns);
  DDX_Text(pDX, IDC_EDIT_COUNT_B, m_nRows);
  DDX_Text(pDX, IDC_EDIT_START, m_nStartDisplay);
  DDX_Text(pDX, IDC_EDIT_NAME, m_strName);
}

bool CDialogNewVideoWall::OnInitDialog() {
  CDialog::OnInitDialog();
  Item<QCheckBox>(IDC_CHECK_OPTION)->setChecked((m_nOptions & 1) != 0);
  return true;
}

void CDialogNewVideoWall::OnColumnsChange() {
  UpdateData(true);
  ClampToRange(*this, m_nColumns, kMaxCount);
}

void CDialogNewVideoWall::OnRowsChange() {
  UpdateData(true);
  ClampToRange(*this, m_nRows, kMaxCount);
}

void CDialogNewVideoWall::OnStartDisplayChange() {
  UpdateData(true);
  ClampStart(*this, m_nStartDisplay, kDisplayLimit);
}

void CDialogNewVideoWall::OnOK() {
  UpdateData(true);
  // An empty name is the only one refused here; the character and duplicate tests of
  // CheckNewSwitcherName are not applied to video walls.
  if (m_strName.isEmpty()) {
    qxms::Prompts().MessageBox(this, QStringLiteral("Please Enter the Name."),
                               QStringLiteral("Create New Video Wall is Failed."), kErrorBox);
    return;
  }
  m_nOptions = Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked() ? 1 : 0;
  EndDialog(IDOK);
}

// ---- CDialogIOName ----

CDialogIOName::CDialogIOName(QWidget* parent) : CDialog(IDD, parent) {
  m_cmbPorts = BuildRenameTemplate(*this, true);
  // activated is emitted for a choice by the user, not for setCurrentIndex, so filling the list in
  // InitRename does not call OnSelectPort.
  connect(m_cmbPorts, &QComboBox::activated, this, [this] { OnSelectPort(); });
}

void CDialogIOName::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_EDIT_IONAME, m_strName); }

bool CDialogIOName::OnInitDialog() {
  CDialog::OnInitDialog();
  InitRename(*this);
  return true;
}

void CDialogIOName::OnSelectPort() { SelectPort(*this); }
void CDialogIOName::OnOK() { RenameOK(*this); }

// The labels must follow the same order as these ranges. With 8 inputs and 4 outputs, 0 to 7 are
// input names, 8 to 15 host texts, 16 to 23 MAC texts and 24 to 27 outputs, so index 17 is the MAC
// text of input 1 and index 25 the name of output 1.
void CDialogIOName::ShowCurrentName() {
  if (m_pDevice) {
    const int n = m_pDevice->m_nInputs;
    const int m = m_pDevice->m_nOutputs;
    const int i = m_nSelected;
    // Inputs' names, then the analog inputs' names (kept as host texts), then the PCM inputs'
    // names (kept as MAC texts), then the outputs' names.
    if (i >= 0 && i < n)
      TakeRecordText(m_pDevice->m_Inputs, i, Field::Name, m_strName);
    else if (i >= n && i < 2 * n)
      TakeRecordText(m_pDevice->m_Inputs, i - n, Field::Host, m_strName);
    else if (i >= 2 * n && i < 3 * n)
      TakeRecordText(m_pDevice->m_Inputs, i - 2 * n, Field::Mac, m_strName);
    else if (i >= 3 * n && i < 3 * n + m)
      TakeRecordText(m_pDevice->m_Outputs, i - 3 * n, Field::Name, m_strName);
  }
  // Runs even without a device or a matching record, so the field then shows the m_strName already
  // held.
  UpdateData(false);
}

// ---- CDialogIOName2 ----

CDialogIOName2::CDialogIOName2(QWidget* parent) : CDialog(IDD, parent) {
  // Names keep the case they are typed in, unlike in CDialogIOName.
  m_cmbPorts = BuildRenameTemplate(*this, false);
  connect(m_cmbPorts, &QComboBox::activated, this, [this] { OnSelectPort(); });
}

void CDialogIOName2::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_EDIT_IONAME, m_strName); }

bool CDialogIOName2::OnInitDialog() {
  CDialog::OnInitDialog();
  InitRename(*this);
  return true;
}

void CDialogIOName2::OnSelectPort() { SelectPort(*this); }
void CDialogIOName2::OnOK() { RenameOK(*this); }

// Here outputs follow the inputs directly: with 8 inputs, index 9 is output 1, where CDialogIOName
// would take the host text of input 1. The label list must match this shorter order.
void CDialogIOName2::ShowCurrentName() {
  if (m_pDevice) {
    const int n = m_pDevice->m_nInputs;
    const int m = m_pDevice->m_nOutputs;
    const int i = m_nSelected;
    if (i >= 0 && i < n)
      TakeRecordText(m_pDevice->m_Inputs, i, Field::Name, m_strName);
    else if (i >= n && i < n + m)
      TakeRecordText(m_pDevice->m_Outputs, i - n, Field::Name, m_strName);
  }
  UpdateData(false);
}

// ---- CDialogNetSelect ----

CDialogNetSelect::CDialogNetSelect(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Select Network for Scan."));
  SetTemplate(174, 51, DialogFont(10));
  AddLabel(*this, IDC_LABEL_PORT, "Network:", 7, 7, 40);
  m_cmbNetworks = new QComboBox;
  AddControl(IDC_COMBO_NETWORK, m_cmbNetworks, 50, 7, 117, 14);
  connect(m_cmbNetworks, &QComboBox::activated, this, [this] { OnSelectNetwork(); });
  AddButton(*this, IDOK, "Start", 30, 30, 50, true);
  AddButton(*this, IDCANCEL, "Cancel", 94, 30, 50);
}

// Fill m_arrNetworks before calling this with an empty text, since the fallback is its first
// entry. With no networks either, the earlier selection stays.
void CDialogNetSelect::SetSelection(const QString& text) {
  if (!text.isEmpty())
    m_strSelection = text;
  else if (!m_arrNetworks.isEmpty())
    m_strSelection = m_arrNetworks.first();
}

bool CDialogNetSelect::OnInitDialog() {
  CDialog::OnInitDialog();
  m_cmbNetworks->clear();
  m_cmbNetworks->addItems(m_arrNetworks);
  // The list's own prefix search: it starts after the first entry and comes round to it last.
  const int count = m_arrNetworks.size();
  int found = -1;
  for (int k = 1; k <= count && found < 0; ++k) {
    // The remainder turns k equal to count into index 0: three entries are tried as 1, 2, 0. For
    // "eth0", "eth1", "eth2" and the selection "eth", the result is therefore "eth1". With an
    // empty list the loop does not run, so there is no division by zero.
    const int i = k % count;
    if (m_arrNetworks[i].startsWith(m_strSelection, Qt::CaseInsensitive))
      found = i;
  }
  // addItems makes the first entry current, so -1 has to be set explicitly to show that nothing
  // matched. m_strSelection keeps its own text, even if the entry shown is longer, until the user
  // picks one.
  m_cmbNetworks->setCurrentIndex(found);
  return true;
}

// The choice is stored at once, so m_strSelection is up to date whenever the dialog closes.
void CDialogNetSelect::OnSelectNetwork() {
  const int index = m_cmbNetworks->currentIndex();
  if (index >= 0)
    m_strSelection = m_cmbNetworks->itemText(index);
}
