/*
 * Each dialog lays out its controls in the constructor, moves member values into them in
 * OnInitDialog and hands the answer back before EndDialog. Members set between construction and
 * opening therefore take effect; a later change shows only if a method refreshes the controls, as
 * SetScreen does. The two combo box dialogs choose their first selection through one shared prefix
 * search. Cancel has no handler in these classes, so callers must go by the dialog result:
 * CDialogParam4 stores text while it is typed, and some OK handlers store a value before a check
 * that can still refuse.
 */
#include "ui/selectdialogs.h"

#include "device/csdevice.h"
#include "pagemodel/screen.h"
#include "platform/appglobals.h"
#include "ui/picturectrl.h"
#include "ui/switcherdialogowner.h"
#include "ui/templatecontrols.h"

using qxms::IDCANCEL;
using qxms::IDOK;

// The remainder turns the last step into index 0: with three entries the order is 1, 2, 0. An
// empty box skips the loop, so there is no division by zero. An empty prefix matches the first
// entry tried, which is index 1, or 0 in a box of one.
int FindEntryStartingWith(const QComboBox& combo, const QString& prefix) {
  const int count = combo.count();
  for (int k = 1; k <= count; ++k) {
    const int i = k % count;
    if (combo.itemText(i).startsWith(prefix, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

// ---- CStartTypeDlg ----

CStartTypeDlg::CStartTypeDlg(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Select Project Type"));
  SetTemplate(230, 136, DialogFont(8));
  m_Picture = new CPictureCtrl;
  AddControl(IDC_START_PICTURE, m_Picture, 7, 7, 216, 96);
  connect(tmpl::Button(*this, IDC_TYPE_MODULE, QStringLiteral("Module"), 7, 113, 68),
          &QPushButton::clicked, this, [this] { OnModule(); });
  connect(tmpl::Button(*this, IDC_TYPE_STANDARD, QStringLiteral("Standard"), 81, 113, 68),
          &QPushButton::clicked, this, [this] { OnStandard(); });
  connect(tmpl::Button(*this, IDC_TYPE_CUSTOM, QStringLiteral("Custom"), 155, 113, 68),
          &QPushButton::clicked, this, [this] { OnCustom(); });
}

bool CStartTypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Picture->LoadFromFile(ShippedFilePath(QString::fromLatin1(kPictureFile)));
  return true;
}

void CStartTypeDlg::OnModule() {
  m_nType = 2;
  EndDialog(IDOK);
}

void CStartTypeDlg::OnStandard() {
  m_nType = 1;
  EndDialog(IDOK);
}

// Custom stores 0, which is also the initial value of m_nType, so only the dialog result tells
// this choice from a cancelled dialog.
void CStartTypeDlg::OnCustom() {
  m_nType = 0;
  EndDialog(IDOK);
}

// ---- CSelectDialog ----

CSelectDialog::CSelectDialog(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Creat New Event"));
  SetTemplate(186, 52, DialogFont(8));
  m_cmbChoice = tmpl::DropList(*this, IDC_CHOICE_COMBO, 7, 7, 172);
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 73, 31, 50, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 129, 31, 50);
}

bool CSelectDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  setWindowTitle(m_strTitle);
  m_cmbChoice->clear();
  m_cmbChoice->addItems(m_arrChoices);
  const int found = FindEntryStartingWith(*m_cmbChoice, m_strCurrent);
  // Set even when the search gives -1, because Qt can make the first entry current by itself when
  // items are added to an empty box.
  m_cmbChoice->setCurrentIndex(found);
  // No entry matches: the box shows the current choice with nothing selected.
  m_cmbChoice->setPlaceholderText(found < 0 ? m_strCurrent : QString());
  return true;
}

QString CSelectDialog::BoxText() const {
  return m_cmbChoice->currentIndex() >= 0 ? m_cmbChoice->currentText() : m_cmbChoice->placeholderText();
}

// The texts are compared, not the indexes. If m_strCurrent is "Relay" and the search selected
// "Relay 2", OK without touching the box stores "Relay 2" and sets m_bChanged. Without a match
// BoxText returns m_strCurrent itself, so an untouched box counts as unchanged.
void CSelectDialog::OnOK() {
  const QString text = BoxText();
  if (text != m_strCurrent) {
    m_strCurrent = text;
    m_bChanged = 1;
  }
  EndDialog(IDOK);
}

// ---- CScreenProperties ----

CScreenProperties::CScreenProperties(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Creat New Screen"));
  SetTemplate(150, 62, DialogFont(8));
  // Both boxes use clicked, which Qt sends for user actions but not for setChecked. The handlers
  // can therefore set both boxes without calling each other.
  connect(tmpl::Check(*this, IDC_PORTRAIT, QStringLiteral("Portrait"), 20, 12, 50), &QCheckBox::clicked,
          this, [this] { OnPortrait(); });
  connect(tmpl::Check(*this, IDC_LANDSCAPE, QStringLiteral("Landscape"), 80, 12, 60), &QCheckBox::clicked,
          this, [this] { OnLandscape(); });
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 20, 40, 50, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 80, 40, 50);
}

void CScreenProperties::ShowOrientation() {
  Item<QCheckBox>(IDC_PORTRAIT)->setChecked(m_bLandscape == 0);
  Item<QCheckBox>(IDC_LANDSCAPE)->setChecked(m_bLandscape != 0);
}

bool CScreenProperties::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowOrientation();
  return true;
}

// The two boxes act as one choice: a click always leaves its own box checked.
void CScreenProperties::OnPortrait() {
  Item<QCheckBox>(IDC_PORTRAIT)->setChecked(true);
  Item<QCheckBox>(IDC_LANDSCAPE)->setChecked(false);
}

void CScreenProperties::OnLandscape() {
  Item<QCheckBox>(IDC_LANDSCAPE)->setChecked(true);
  Item<QCheckBox>(IDC_PORTRAIT)->setChecked(false);
}

// Reading one box is enough, since ShowOrientation and the click handlers keep the two opposite.
// The clicks themselves do not touch m_bLandscape, so Cancel leaves it as it was.
void CScreenProperties::OnOK() {
  m_bLandscape = Item<QCheckBox>(IDC_LANDSCAPE)->isChecked() ? 1 : 0;
  EndDialog(IDOK);
}

void CScreenProperties::SetScreen(CScreen* screen) {
  if (!screen) {
    OnOK();
    return;
  }
  m_pScreen = screen;
  // Any nonzero orientation counts as landscape. Before the window is open only the member is set,
  // and OnInitDialog shows it later.
  m_bLandscape = screen->GetOrientation() != 0 ? 1 : 0;
  if (IsWindowOpen())
    ShowOrientation();
}

// ---- CDialogModelName ----

CDialogModelName::CDialogModelName(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(m_strTitle);
  SetTemplate(200, 76, DialogFont(8));
  tmpl::Label(*this, 0, QStringLiteral("Apply to:"), 7, 8, 40);
  tmpl::Radio(*this, IDC_APPLY_ALL, QStringLiteral("All Same Devices"), 50, 8, 72);
  tmpl::Radio(*this, IDC_APPLY_THIS, QStringLiteral("This Device only"), 124, 8, 70);
  tmpl::Edit(*this, IDC_PARAM1, 7, 28, 186);
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 87, 55, 50, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 143, 55, 50);
}

void CDialogModelName::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_PARAM1, m_strNewName); }

// The edit starts with the old name. m_strNewName must be set before the base call, because no
// UpdateData(false) follows here to bring a later value into the edit. Any scope other than 1
// selects "All Same Devices".
bool CDialogModelName::OnInitDialog() {
  m_strNewName = m_strOldName;
  setWindowTitle(m_strTitle);
  Item<QRadioButton>(m_nScope == 1 ? IDC_APPLY_THIS : IDC_APPLY_ALL)->setChecked(true);
  return CDialog::OnInitDialog();
}

void CDialogModelName::OnOK() {
  if (!UpdateData(true))
    return;
  // The scope is stored before the name is checked, so it is kept even when an empty name is
  // refused and the dialog stays open.
  if (Item<QRadioButton>(IDC_APPLY_ALL)->isChecked())
    m_nScope = 0;
  else if (Item<QRadioButton>(IDC_APPLY_THIS)->isChecked())
    m_nScope = 1;
  if (m_strNewName.isEmpty()) {
    qxms::AppMessageBox(QStringLiteral("Name should be Completed!"), qxms::MB_OK, this);
    return;
  }
  // m_bChanged tells of a new name only; a different scope with the same name does not set it.
  if (m_strNewName != m_strOldName) {
    m_strOldName = m_strNewName;
    m_bChanged = true;
  }
  EndDialog(IDOK);
}

// ---- CDialogParam4 ----

CDialogParam4::CDialogParam4(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Enter Parameters"));
  SetTemplate(250, 50, DialogFont(8));
  // The ids from IDC_PARAM1 to IDC_PARAM4 must stay consecutive, as this class reaches the edits
  // by adding i. The edits start at 7, 67, 127 and 187. textEdited reports typing but not text set
  // by code, so writing the members to the edits does not start another read.
  for (int i = 0; i < 4; ++i) {
    QLineEdit* edit = tmpl::Edit(*this, IDC_PARAM1 + i, 7 + i * 60, 9, 56);
    connect(edit, &QLineEdit::textEdited, this, [this] { UpdateData(true); });
  }
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 133, 30, 50, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 187, 30, 56);
}

void CDialogParam4::DoDataExchange(CDataExchange* pDX) {
  for (int i = 0; i < 4; ++i)
    DDX_Text(pDX, IDC_PARAM1 + i, m_strParam[i]);
}

// The first edit stays visible whatever m_nCount is. Hidden edits still take part in the exchange,
// so their parameters keep their values.
bool CDialogParam4::OnInitDialog() {
  for (int i = 1; i < 4; ++i)
    GetDlgItem(IDC_PARAM1 + i)->setVisible(m_nCount > i);
  return CDialog::OnInitDialog();
}

void CDialogParam4::OnOK() {
  if (!UpdateData(true))
    return;
  // The first parameter is needed whatever the count. With m_nCount 2 the second is needed too,
  // while the third and fourth may be empty because 2 > 2 and 2 > 3 are false.
  bool complete = !m_strParam[0].isEmpty();
  for (int i = 1; i < 4; ++i)
    complete = complete && !(m_strParam[i].isEmpty() && m_nCount > i);
  if (!complete) {
    qxms::AppMessageBox(QStringLiteral("All Parameters should be Completed!"), qxms::MB_OK, this);
    return;
  }
  EndDialog(IDOK);
}

// ---- CDeviceChangeDialog ----

const std::array<const char*, 4> CDeviceChangeDialog::kChangingTypes = {
    "Empty Dev. in same Type", "All Devices in same Type", "Empty Dev. in All Types",
    "All Devices in All Types"};

CDeviceChangeDialog::CDeviceChangeDialog(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Change Controlling Device"));
  SetTemplate(220, 70, DialogFont(8));
  tmpl::Label(*this, 0, QStringLiteral("Device :"), 7, 9, 56);
  m_cmbDevice = tmpl::DropList(*this, IDC_DEVICE_COMBO, 66, 7, 147);
  tmpl::Label(*this, 0, QStringLiteral("Changing Type :"), 7, 28, 56);
  m_cmbType = tmpl::DropList(*this, IDC_CHOICE_COMBO, 66, 26, 147);
  connect(tmpl::Button(*this, IDC_NO_CHANGING, QStringLiteral("No Changing"), 7, 49, 60),
          &QPushButton::clicked, this, [this] { OnNoChanging(); });
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 107, 49, 50, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 163, 49, 50);
}

// The device itself is not kept: the call only allows OnInitDialog to preselect an entry, and the
// name searched for comes from m_strDeviceName.
void CDeviceChangeDialog::SetDevice(CSDevice* device) {
  if (!device) {
    OnOK();
    return;
  }
  m_bDeviceSet = 1;
}

bool CDeviceChangeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_cmbDevice->clear();
  for (const auto& [text, device] : m_arrEntries)
    AddDeviceEntry(*m_cmbDevice, text, device);
  m_cmbDevice->setCurrentIndex(m_bDeviceSet ? FindEntryStartingWith(*m_cmbDevice, m_strDeviceName) : -1);
  m_cmbType->clear();
  for (const char* type : kChangingTypes)
    m_cmbType->addItem(QString::fromLatin1(type));
  // m_nType is an index into kChangingTypes, so the order of that table is part of its meaning: 1
  // selects "All Devices in same Type". A value outside 0 to 3 leaves the box without a selection.
  m_cmbType->setCurrentIndex(m_nType >= 0 && m_nType < m_cmbType->count() ? m_nType : -1);
  return true;
}

void CDeviceChangeDialog::OnOK() {
  // The type is stored before the device checks, so a refused OK has already changed m_nType; it
  // becomes -1 when no type is selected.
  m_nType = m_cmbType->currentIndex();
  const int index = m_cmbDevice->currentIndex();
  if (index < 0) {
    qxms::AppMessageBox(QStringLiteral("Device should be Selected!"), qxms::MB_OK, this);
    return;
  }
  const CSDevice* device = EntryDevice(*m_cmbDevice, index);
  if (!device) {
    qxms::AppMessageBox(QStringLiteral("Bad Device Selected!"), qxms::MB_OK, this);
    return;
  }
  // The name comes from the device, not from the entry's text, so the two may differ.
  m_strDeviceName = device->m_Edit.m_strName;
  m_bChanged = 1;
  EndDialog(IDOK);
}

// This also ends with IDOK, so after OK the caller has to read m_bChanged to tell whether a device
// was chosen. The selections in both boxes are ignored.
void CDeviceChangeDialog::OnNoChanging() {
  m_bChanged = 0;
  EndDialog(IDOK);
}
