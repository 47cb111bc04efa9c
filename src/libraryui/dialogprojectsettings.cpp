/*
 * Shows a module's rights as check boxes, access buttons and a password edit, and turns clicks
 * back into bits of m_nFlags. The constructor builds and wires the controls; SetModule and the
 * company and author names have to be in place before OnInitDialog, which derives checks and locks
 * from them. From then on the click handlers update m_nFlags at once, while text travels through
 * UpdateData and DoDataExchange. The record stays untouched until OnOK stores the flags and, where
 * needed, the password.
 */
#include "libraryui/dialogprojectsettings.h"

#include "core/texthelpers.h"
#include "library/csmoduleprotection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using D = CDialogProjectSettings;
using qxms::IDCANCEL;
using qxms::IDOK;

namespace {

// The check boxes that each stand for one restricting bit: checked while the bit is clear.
struct RightBox {
  int id;
  uint32_t bit;
  bool shownOnly;  // the dialog shows the right and never lets it change
};
// Wiring, first display and OnClickRight all run off this table. With kProtectElementsFixed
// (0x2000) set, for example, "Elements Movable" shows unchecked. The three rows that are not
// shownOnly are the same three controls as in kFollowHidden.
constexpr RightBox kRightBoxes[] = {
    {D::IDC_DRIVER_EDITABLE, kProtectDriverLocked, false},
    {D::IDC_VARIABLES_EDITABLE, kProtectVariablesLocked, true},
    {D::IDC_EVENTS_EDITABLE, kProtectEventsLocked, true},
    {D::IDC_ELEMENTS_EDITABLE, kProtectElementsLocked, true},
    {D::IDC_ELEMENTS_MOVABLE, kProtectElementsFixed, true},
    {D::IDC_IMAGES_REPLACEABLE, kProtectImagesLocked, true},
    {D::IDC_DRIVER_VISIBLE_MODULAR, kProtectHiddenInModular, false},
    {D::IDC_DRIVER_VISIBLE_CUSTOM, kProtectHiddenInCustom, false},
};

// The three that hiding the driver in module editing unchecks and locks.
constexpr int kFollowHidden[] = {D::IDC_DRIVER_EDITABLE, D::IDC_DRIVER_VISIBLE_MODULAR,
                                 D::IDC_DRIVER_VISIBLE_CUSTOM};

// Access levels by radio button.
constexpr int kAccessButtons[] = {D::IDC_FREE_ACCESS, D::IDC_COMPANY_ACCESS, D::IDC_AUTHOR_ACCESS};

constexpr int kBoxHeight = 9;  // on a 10-unit pitch, so rounding never overlaps two rows

}  // namespace

CDialogProjectSettings::CDialogProjectSettings(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Device Module Settings"));
  SetTemplate(320, 186, DialogFont(10));

  // A control is known by "id" and its number.
  const auto add = [this](int id, QWidget* w, int x, int y, int cx, int cy) {
    AddControl(id, w, x, y, cx, cy);
    // Frames and labels pass id 0 and get no object name, since several share that number.
    if (id > 0)
      w->setObjectName(QStringLiteral("id%1").arg(id));
    return w;
  };
  const auto group = [&](const char* caption, int x, int y, int cx, int cy) {
    add(0, new QGroupBox(QString::fromLatin1(caption)), x, y, cx, cy);  // before the controls: below them
  };
  const auto readOnlyEdit = [&](int id, int x, int y) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    add(id, edit, x, y, 136, 12);
  };
  const auto box = [&](int id, const char* text, int x, int y, int cx) {
    auto* b = new QCheckBox(QString::fromLatin1(text));
    add(id, b, x, y, cx, kBoxHeight);
    return b;
  };

  group("Company", 7, 3, 150, 27);
  readOnlyEdit(IDC_COMPANY, 14, 13);
  group("Author", 163, 3, 150, 27);
  readOnlyEdit(IDC_AUTHOR, 170, 13);

  // The outer frame comes first so that the inner three stack above it. It spans y 33 to 165 and
  // they end at 129, which leaves the rows from 133 on for the access buttons and the password.
  group("Protections", 7, 33, 306, 132);
  group("In Custom Project", 14, 43, 76, 86);
  group("In Modular Project", 94, 43, 80, 86);
  group("In Module Editing", 178, 43, 128, 86);
  box(IDC_DRIVER_VISIBLE_CUSTOM, "Driver Visible", 20, 55, 66);
  box(IDC_DRIVER_VISIBLE_MODULAR, "Driver Visible", 100, 55, 70);
  const int col = 184, w = 118;
  box(IDC_DRIVER_VISIBLE_EDITING, "Driver Visible", col, 55, w);
  box(IDC_DRIVER_EDITABLE, "Driver Editable", col, 65, w);
  box(IDC_VARIABLES_EDITABLE, "Variables Editable", col, 75, w);
  box(IDC_EVENTS_EDITABLE, "Events and Actions Editable", col, 85, w);
  box(IDC_ELEMENTS_EDITABLE, "Elements Editable", col, 95, w);
  box(IDC_ELEMENTS_MOVABLE, "Elements Movable", col, 105, w);
  box(IDC_IMAGES_REPLACEABLE, "Images Replaceable", col, 115, w);

  m_access = new QButtonGroup(this);
  m_access->setExclusive(true);
  const struct {
    int id;
    const char* text;
    int y;
  } radios[] = {{IDC_AUTHOR_ACCESS, "Author Access", 133},
                {IDC_COMPANY_ACCESS, "Company Access", 143},
                {IDC_FREE_ACCESS, "Free Access", 153}};
  for (const auto& r : radios) {
    auto* radio = new QRadioButton(QString::fromLatin1(r.text));
    add(r.id, radio, 20, r.y, 90, kBoxHeight);
    // The group id is the control id, so idClicked hands OnClickAccess a number it can find in
    // kAccessButtons.
    m_access->addButton(radio, r.id);
  }
  connect(m_access, &QButtonGroup::idClicked, this, [this](int id) { OnClickAccess(id); });

  box(IDC_PASSWORD_PROTECTION, "Password Protection", 150, 133, 100);
  add(0, new QLabel(QStringLiteral("Access to Settings Password:")), 150, 143, 120, 9);
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  add(IDC_PASSWORD, password, 150, 152, 156, 12);

  for (const int id : {IDOK, IDCANCEL}) {
    auto* button = new QPushButton(id == IDOK ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    button->setDefault(id == IDOK);
    // With auto-default off, moving the focus to Cancel does not make it the button that Enter
    // presses.
    button->setAutoDefault(false);
    add(id, button, id == IDOK ? 209 : 263, 169, 50, 14);
    connect(button, &QPushButton::clicked, this, [this, id] { id == IDOK ? OnOK() : OnCancel(); });
  }

  // clicked comes from the user's clicks and not from setChecked, so the SetCheck calls in the
  // rules below never start another rule.
  for (const RightBox& r : kRightBoxes)
    connect(Item<QCheckBox>(r.id), &QCheckBox::clicked, this, [this, id = r.id] { OnClickRight(id); });
  connect(Item<QCheckBox>(IDC_DRIVER_VISIBLE_EDITING), &QCheckBox::clicked, this,
          [this] { OnClickDriverVisible(); });
  connect(Item<QCheckBox>(IDC_PASSWORD_PROTECTION), &QCheckBox::clicked, this,
          [this] { OnClickPasswordProtection(); });
  // Unlike clicked, textChanged also fires when the program sets the text, hence the guard in
  // OnChangePassword.
  connect(password, &QLineEdit::textChanged, this, [this] { OnChangePassword(); });
}

void CDialogProjectSettings::SetModule(CSModuleProtection* protection) {
  if (!protection)
    return;
  m_pProtection = protection;
  m_nFlags = protection->flags;
}

// One list serves both directions of UpdateData. The company and author edits are read-only, so
// reading them back returns what was put in.
void CDialogProjectSettings::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_COMPANY, m_strCompany);
  DDX_Text(pDX, IDC_AUTHOR, m_strAuthor);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

bool CDialogProjectSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pProtection)
    return true;

  const bool guarded = m_nFlags & kProtectPassword;
  SetCheck(IDC_PASSWORD_PROTECTION, guarded);
  SetPasswordWritable(guarded);
  m_strPassword.clear();

  // Level 3 matches no button: none gets checked, and both bits stay set until a button is
  // clicked.
  const uint32_t level = m_nFlags & kProtectAccessMask;
  for (uint32_t l = 0; l < 3; ++l)
    if (l == level)
      SetCheck(kAccessButtons[l], true);

  if (m_nFlags & kProtectHiddenInEditing) {
    // A record may carry the hiding bit alone; the copy is widened to agree with the locked boxes,
    // so 0x100 becomes 0x1010300. OK then stores the wider value.
    m_nFlags |= kProtectHiddenAll;
    SetCheck(IDC_DRIVER_VISIBLE_EDITING, false);
    for (const int id : kFollowHidden) {
      SetCheck(id, false);
      Enable(id, false);
    }
  } else {
    SetCheck(IDC_DRIVER_VISIBLE_EDITING, true);
    for (const int id : kFollowHidden)
      Enable(id, true);
    for (const RightBox& r : kRightBoxes)
      if (!r.shownOnly)
        SetCheck(r.id, !(m_nFlags & r.bit));
  }
  // These rights follow their own bits whether or not the driver is hidden, so they are set after
  // both branches.
  for (const RightBox& r : kRightBoxes)
    if (r.shownOnly) {
      SetCheck(r.id, !(m_nFlags & r.bit));
      Enable(r.id, false);
    }

  // Without an author name the rights can only be looked at. This has to come after the steps
  // above, which would otherwise enable some of these controls again. The shownOnly boxes are
  // already disabled.
  if (m_strAuthor.isEmpty()) {
    SetPasswordWritable(false);
    for (const int id : {IDC_DRIVER_VISIBLE_EDITING, IDC_DRIVER_EDITABLE, IDC_AUTHOR_ACCESS,
                         IDC_COMPANY_ACCESS, IDC_FREE_ACCESS, IDC_PASSWORD_PROTECTION,
                         IDC_DRIVER_VISIBLE_MODULAR, IDC_DRIVER_VISIBLE_CUSTOM})
      Enable(id, false);
  }
  UpdateData(false);
  return true;
}

void CDialogProjectSettings::OnClickRight(int id) {
  for (const RightBox& r : kRightBoxes)
    if (r.id == id) {
      if (IsChecked(id))
        m_nFlags &= ~r.bit;
      else
        m_nFlags |= r.bit;
    }
}

void CDialogProjectSettings::OnClickDriverVisible() {
  if (IsChecked(IDC_DRIVER_VISIBLE_EDITING)) {
    // Only the hiding bit is cleared. The three followers become clickable but stay unchecked with
    // their bits set (0x1010300 becomes 0x1010200), so each has to be granted again by its own
    // click.
    m_nFlags &= ~uint32_t{kProtectHiddenInEditing};
    for (const int id : kFollowHidden)
      Enable(id, true);
  } else {
    m_nFlags |= kProtectHiddenAll;
    for (const int id : kFollowHidden) {
      SetCheck(id, false);
      Enable(id, false);
    }
  }
}

void CDialogProjectSettings::OnClickAccess(int id) {
  int level = 0;
  for (int l = 0; l < 3; ++l)
    if (kAccessButtons[l] == id)
      level = l;
  const int asked = level;
  // A level needs its name: author falls back to company, and company to free. The order matters,
  // because with both names empty a click on author must drop through both tests, 2 to 1 to 0.
  if (level == 2 && m_strAuthor.isEmpty())
    level = 1;
  if (level == 1 && m_strCompany.isEmpty())
    level = 0;
  // Only the two low bits are replaced: 0x212 with level 1 gives 0x211.
  m_nFlags = (m_nFlags & ~uint32_t{kProtectAccessMask}) | static_cast<uint32_t>(level);
  // The click has already checked the button asked for, so after a fallback the check moves to the
  // level really stored.
  if (level != asked)
    SetCheck(kAccessButtons[level], true);
}

void CDialogProjectSettings::OnClickPasswordProtection() {
  // The stored password is never loaded into the edit: it stays unless a new one is typed.
  const bool guarded = IsChecked(IDC_PASSWORD_PROTECTION);
  if (guarded)
    m_nFlags |= kProtectPassword;
  else
    m_nFlags &= ~uint32_t{kProtectPassword};
  SetPasswordWritable(guarded);
  m_strPassword.clear();
  UpdateData(false);
}

void CDialogProjectSettings::OnChangePassword() {
  if (m_bInPasswordChange)
    return;
  // Writing the shortened text back fires textChanged again; the flag makes that nested call
  // return at once. Typing a 61st character therefore ends with the first 60 in both the member
  // and the edit.
  m_bInPasswordChange = true;
  UpdateData(true);
  if (m_strPassword.size() > kMaxPasswordLength) {
    m_strPassword.truncate(kMaxPasswordLength);
    UpdateData(false);
  }
  m_bInPasswordChange = false;
}

void CDialogProjectSettings::OnOK() {
  // Fetches the typed text before it is tested. With protection on, an empty text means that
  // nothing new was typed, and the stored password is kept.
  UpdateData(true);
  if (m_pProtection) {
    if (!(m_nFlags & kProtectPassword))
      m_pProtection->SetSettingsPassword(std::string());  // protection off erases it
    else if (!m_strPassword.isEmpty())
      m_pProtection->SetSettingsPassword(CStringToStdString(m_strPassword));
    m_pProtection->flags = m_nFlags;
  }
  EndDialog(IDOK);
}

void CDialogProjectSettings::SetCheck(int id, bool checked) {
  if (auto* b = Item<QAbstractButton>(id))
    b->setChecked(checked);
}

// A control that is not found counts as unchecked.
bool CDialogProjectSettings::IsChecked(int id) const {
  const auto* b = Item<QAbstractButton>(id);
  return b && b->isChecked();
}

void CDialogProjectSettings::Enable(int id, bool enabled) {
  if (QWidget* w = GetDlgItem(id))
    w->setEnabled(enabled);
}

// Read-only stops typing but not setText, so UpdateData(false) can still empty the edit while it
// is locked.
void CDialogProjectSettings::SetPasswordWritable(bool writable) {
  Item<QLineEdit>(IDC_PASSWORD)->setReadOnly(!writable);
}
