/*
 * Collects logins, passwords and a project choice through DoDataExchange, which copies between
 * controls and members: UpdateData(true) reads the controls, UpdateData(false) writes them.
 * Handlers that change a member read first and write afterwards, so text already typed is not
 * overwritten with older values. A download name takes a longer path: the server's text becomes
 * padded combo box lines in ProjectListLines, and CGetIDDlg::OnOK cuts the name back out of the
 * chosen line. The OK handlers give one warning at a time and end the dialog only when the needed
 * fields are filled.
 */
#include "ui/serverdialogs.h"

#include "platform/appglobals.h"
#include "platform/projectserver.h"
#include "ui/picturectrl.h"
#include "ui/templatecontrols.h"

using qxms::IDCANCEL;
using qxms::IDOK;

namespace {

constexpr int kListNameWidth = 40;

// The text between the first `open` and the first `close` of `text` from `from`; false
// without both in that order. `next` is where the text goes on after `close`.
bool Between(const QString& text, qsizetype from, const QString& open, const QString& close,
             QString& value, qsizetype& next) {
  const qsizetype start = text.indexOf(open, from);
  const qsizetype end = text.indexOf(close, from);
  // Both searches begin at `from`, so a closing tag that stands before the opening one is refused
  // here. For "<ProjName>Lobby</ProjName>" start is 0 and end is 15: the value is the 5 characters
  // from position 10, and `next` becomes 26.
  if (start < 0 || end < 0 || end < start + open.size())
    return false;
  value = text.mid(start + open.size(), end - start - open.size());
  next = end + close.size();
  return true;
}

void Warn(QWidget* dialog, const char* text) {
  qxms::Prompts().MessageBox(dialog, QString::fromLatin1(text), QStringLiteral("Warning"), qxms::MB_OK);
}

QLineEdit* PasswordEdit(CDialog& dialog, int id, int x, int y, int cx) {
  QLineEdit* edit = tmpl::Edit(dialog, id, x, y, cx);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Has the height of an edit and a sunken frame, but the user cannot type in it; its text comes
// from the data exchange.
QLabel* DisplayLabel(CDialog& dialog, int id, int x, int y, int cx) {
  QLabel* label = tmpl::Label(dialog, id, QString(), x, y, cx, tmpl::kEditHeight);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

}  // namespace

QStringList ProjectListLines(const QString& text) {
  static const QString kProject = QStringLiteral("<Project>"), kProjectEnd = QStringLiteral("</Project>");
  static const QString kName = QStringLiteral("<ProjName>"), kNameEnd = QStringLiteral("</ProjName>");
  static const QString kDate = QStringLiteral("<UploadDate>"), kDateEnd = QStringLiteral("</UploadDate>");
  QStringList lines;
  qsizetype at = 0;
  QString entry;
  // The start position is passed by value and the new one comes back by reference, so `at` can
  // serve as both. The loop ends at the first place without a complete pair, and entries after it
  // are not read.
  while (Between(text, at, kProject, kProjectEnd, entry, at)) {
    QString name, date;
    qsizetype rest = 0;
    // The date is searched from `rest`, just behind the name's closing tag. `at` already lies
    // behind the whole entry, so skipping an incomplete one goes on with the next.
    if (!Between(entry, 0, kName, kNameEnd, name, rest) || !Between(entry, rest, kDate, kDateEnd, date, rest))
      continue;
    // "Lobby" gets 35 blanks, so its date starts at column 40. A name of exactly 40 characters
    // would get no padding, hence the added blank: a blank always separates name and date, and
    // CGetIDDlg::OnOK relies on it.
    lines << (name.size() >= kListNameWidth ? name + QLatin1Char(' ') : name.leftJustified(kListNameWidth)) + date;
  }
  return lines;
}

// ---- CStartIDDlg ----

CStartIDDlg::CStartIDDlg(QWidget* parent)
    : CDialog(IDD, parent), m_strLogin(qxms::ProjectServer().serviceLogin) {
  setWindowTitle(QStringLiteral("User SignUp"));
  SetTemplate(200, 100, DialogFont(8));
  m_Picture = new CPictureCtrl;
  AddControl(IDC_PICTURE, m_Picture, 7, 7, 48, 48);
  tmpl::Label(*this, -1, QStringLiteral("Server Login:"), 62, 7, 130);
  tmpl::Label(*this, -1, QStringLiteral("Login :"), 62, 24, 42);
  // textChanged is also sent for text set by code, unlike textEdited, so writing the login from
  // the member can call OnChangeLogin again.
  connect(tmpl::Edit(*this, IDC_LOGIN, 105, 22, 88), &QLineEdit::textChanged, this, [this] { OnChangeLogin(); });
  tmpl::Label(*this, -1, QStringLiteral("Password :"), 62, 42, 42);
  PasswordEdit(*this, IDC_PASSWORD, 105, 40, 88);
  tmpl::Button(*this, IDOK, QStringLiteral("Login"), 62, 78, 60, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 133, 78, 60);
}

bool CStartIDDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Picture->LoadFromFile(ShippedFilePath(QLatin1String(kPictureFile)));
  return true;
}

void CStartIDDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_LOGIN, m_strLogin);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

// Reads both edits, puts in the service password if the login matches exactly, then writes both
// back. The first read keeps a password typed for another login from being replaced by an older
// member value. An empty service login in the settings matches nothing.
void CStartIDDlg::OnChangeLogin() {
  if (m_bInChange)
    return;  // the exchange below sets the texts again
  m_bInChange = true;
  UpdateData(true);
  const qxms::ProjectServerSettings& server = qxms::ProjectServer();
  if (!server.serviceLogin.isEmpty() && m_strLogin == server.serviceLogin)
    m_strPassword = server.servicePassword;
  UpdateData(false);
  m_bInChange = false;
}

void CStartIDDlg::OnOK() {
  if (!UpdateData(true))
    return;
  if (m_strLogin.isEmpty())
    Warn(this, "Enter Login");
  else if (m_strPassword.isEmpty())
    Warn(this, "Enter Password");
  else
    EndDialog(IDOK);
}

// ---- CEnterPasswordDlg ----

CEnterPasswordDlg::CEnterPasswordDlg(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Enter Password"));
  SetTemplate(200, 90, DialogFont(8));
  m_Picture = new CPictureCtrl;
  AddControl(IDC_PICTURE, m_Picture, 7, 7, 40, 40);
  tmpl::Label(*this, -1, QStringLiteral("Module protected by Password."), 55, 9, 138);
  tmpl::Label(*this, -1, QStringLiteral("Please, enter the Password :"), 55, 24, 138);
  PasswordEdit(*this, IDC_PASSWORD, 55, 38, 138);
  tmpl::Button(*this, IDOK, QStringLiteral("OK"), 55, 68, 60, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 133, 68, 60);
}

bool CEnterPasswordDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Picture->LoadFromFile(ShippedFilePath(QLatin1String(kPictureFile)));
  return true;
}

void CEnterPasswordDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_PASSWORD, m_strPassword); }

// Checks only that something was entered. The text is left in m_strPassword for the caller to
// compare.
void CEnterPasswordDlg::OnOK() {
  if (!UpdateData(true))
    return;
  if (m_strPassword.isEmpty())
    Warn(this, "Enter Password");
  else
    EndDialog(IDOK);
}

// ---- CGetIDDlg ----

CGetIDDlg::CGetIDDlg(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Access to Tessaly Server"));
  SetTemplate(260, 150, DialogFont(8));
  m_Picture = new CPictureCtrl;
  AddControl(IDC_PICTURE, m_Picture, 7, 7, 56, 56);
  tmpl::Label(*this, -1, QStringLiteral("Server Login:"), 72, 7, 181);
  tmpl::Label(*this, -1, QStringLiteral("Login :"), 72, 24, 42);
  tmpl::Edit(*this, IDC_LOGIN, 115, 22, 138);
  tmpl::Label(*this, -1, QStringLiteral("Password :"), 72, 40, 42);
  PasswordEdit(*this, IDC_PASSWORD, 115, 38, 138);
  tmpl::Label(*this, -1, QStringLiteral("Name:"), 7, 72, 40);
  DisplayLabel(*this, IDC_NAME_SHOWN, 50, 70, 203);
  tmpl::Edit(*this, IDC_PROJECT_NAME, 50, 70, 203)->hide();  // never shown
  m_cmbProjects = new QComboBox;
  m_cmbProjects->setEditable(true);
  // A name typed into the editable box is used as it stands; Enter does not add it to the list.
  m_cmbProjects->setInsertPolicy(QComboBox::NoInsert);
  m_cmbProjects->setMaxVisibleItems(12);
  AddControl(IDC_PROJECT_LIST, m_cmbProjects, 50, 69, 203, 14);
  tmpl::Label(*this, -1, QStringLiteral("Location:"), 7, 90, 40);
  DisplayLabel(*this, IDC_LOCATION, 50, 88, 147);
  connect(tmpl::Button(*this, IDC_BROWSE, QStringLiteral("Browse..."), 203, 87, 50), &QPushButton::clicked, this,
          [this] { OnBrowse(); });
  connect(tmpl::Check(*this, IDC_COMPANY_PROJECTS, QStringLiteral("Company Projects"), 50, 106, 120),
          &QCheckBox::clicked, this, [this] { OnCompanyProjects(); });
  // The upload and download buttons share one place, and OnInitDialog shows the one that fits
  // m_bUpload. Neither has the id IDOK, so both are connected to OnOK here.
  connect(tmpl::Button(*this, IDC_UPLOAD, QStringLiteral("Upload Project"), 97, 129, 75, true),
          &QPushButton::clicked, this, [this] { OnOK(); });
  connect(tmpl::Button(*this, IDC_DOWNLOAD, QStringLiteral("Download Project"), 97, 129, 75, true),
          &QPushButton::clicked, this, [this] { OnOK(); });
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 178, 129, 75);
}

// Only sets members, so it has to run before the dialog opens. Both names are set because the
// label shows one while OnOK checks the other.
void CGetIDDlg::SetProject(const CSProject* record, const QString& recordName) {
  m_pProject = record;
  m_strLocation = g_strAppFolder;
  m_strProjectName = recordName;
  m_strNameShown = recordName;
}

void CGetIDDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_NAME_SHOWN, m_strNameShown);
  DDX_Text(pDX, IDC_PROJECT_NAME, m_strProjectName);
  DDX_Text(pDX, IDC_LOCATION, m_strLocation);
  DDX_Text(pDX, IDC_LOGIN, m_strLogin);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

// m_bUpload must be set before this point, since the picture, title, visible controls and default
// button are chosen here once. Browsing is disabled for an upload, whose location was given by
// SetProject.
bool CGetIDDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Picture->LoadFromFile(ShippedFilePath(QLatin1String(m_bUpload ? kUploadPicture : kDownloadPicture)));
  setWindowTitle(m_bUpload ? QStringLiteral("Upload Project to Tessaly Server")
                           : QStringLiteral("Download Project from Tessaly Server"));
  GetDlgItem(IDC_UPLOAD)->setVisible(m_bUpload);
  GetDlgItem(IDC_NAME_SHOWN)->setVisible(m_bUpload);
  GetDlgItem(IDC_DOWNLOAD)->setVisible(!m_bUpload);
  GetDlgItem(IDC_PROJECT_LIST)->setVisible(!m_bUpload);
  GetDlgItem(IDC_COMPANY_PROJECTS)->setVisible(!m_bUpload);
  GetDlgItem(IDC_PROJECT_NAME)->setVisible(false);
  GetDlgItem(IDC_BROWSE)->setEnabled(!m_bUpload);
  Item<QPushButton>(IDC_UPLOAD)->setDefault(m_bUpload);
  Item<QPushButton>(IDC_DOWNLOAD)->setDefault(!m_bUpload);
  if (!m_bUpload) {
    // The check box is the inverse of bit 0: checked offers the primary list. setChecked does not
    // send clicked, so the list has to be filled by a call of its own.
    Item<QCheckBox>(IDC_COMPANY_PROJECTS)->setChecked((m_nListOptions & 1) == 0);
    FillProjectList();
  }
  return true;
}

// Selects the first line, or nothing when the chosen list has no complete entry. A name typed or
// selected earlier is lost whenever the list is filled again.
void CGetIDDlg::FillProjectList() {
  m_cmbProjects->clear();
  const QStringList lines = ProjectListLines((m_nListOptions & 1) ? m_strSecondaryList : m_strPrimaryList);
  m_cmbProjects->addItems(lines);
  m_cmbProjects->setCurrentIndex(lines.isEmpty() ? -1 : 0);
}

void CGetIDDlg::OnCompanyProjects() {
  if (Item<QCheckBox>(IDC_COMPANY_PROJECTS)->isChecked())
    m_nListOptions = 0;
  else
    m_nListOptions |= 1;
  FillProjectList();
}

void CGetIDDlg::OnBrowse() {
  if (m_bUpload)
    return;
  // Brings typed login and password into the members first, since the UpdateData(false) below
  // writes all the fields back.
  UpdateData(true);
  const QString folder =
      qxms::Prompts().GetFolder(this, QStringLiteral("Control System Project Location."), m_strLocation);
  if (folder.isEmpty())
    return;
  // The location is kept with a slash at its end: "/work" becomes "/work/", while "/work/" stays
  // as it is. A cancelled choice has returned above and leaves the old location.
  m_strLocation = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  UpdateData(false);
}

void CGetIDDlg::OnOpenProjectFile() {
  if (m_bUpload)
    return;
  UpdateData(true);
  const QString path = qxms::Prompts().GetOpenFileName(this, QStringLiteral("Download Project"), m_strLocation,
                                                       QStringLiteral("System Project file (*.qsp)"));
  if (path.isEmpty())
    return;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // "/work/Lobby.qsp" has its last slash at 5, so the name is "Lobby.qsp" without its last 4
  // characters and the location is "/work/". The minimum keeps chopped within the length of a
  // shorter file name.
  m_strProjectName = path.mid(slash + 1).chopped(std::min<qsizetype>(4, path.size() - slash - 1));
  m_strLocation = path.left(slash + 1);
  m_strNameShown = m_strProjectName;
  UpdateData(false);
}

void CGetIDDlg::OnOK() {
  if (!UpdateData(true))
    return;
  if (!m_bUpload) {
    QString name = m_cmbProjects->currentText();
    // Takes the name out of a list line: in "Lobby" followed by 35 blanks and the date the first
    // blank is at 5, and "Lobby" remains. The search starts at 1, so the cut never leaves an empty
    // name. Typed text without a blank stays whole.
    const qsizetype blank = name.indexOf(QLatin1Char(' '), 1);
    if (blank > 0)
      name.truncate(blank);
    m_strProjectName = name;
    // Writes the name to the hidden edit too; otherwise the next UpdateData(true), after a
    // warning, would read the older text back into the member.
    UpdateData(false);
  }
  if (m_strProjectName.isEmpty())
    Warn(this, "Select Name of the Project");
  else if (m_strLocation.isEmpty())
    Warn(this, "Select Location of the Project");
  else if (m_strLogin.isEmpty())
    Warn(this, "Enter Login");
  else if (m_strPassword.isEmpty())
    Warn(this, "Enter Password");
  else
    EndDialog(IDOK);
}
