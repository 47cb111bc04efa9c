/*
 * Builds the two dialogs in code from template units and keeps the user's choices in public fields
 * that the caller can read afterwards. The click handlers update those fields at once. In the
 * download dialog the check box is also tied to its field through DoDataExchange, and OK opens the
 * installer's address before the dialog ends.
 */
#include "ui/versiondialogs.h"

#include "platform/webaddress.h"
#include "ui/templatecontrols.h"

using qxms::IDCANCEL;
using qxms::IDOK;

// ---- CDialogAppVersion ----

CDialogAppVersion::CDialogAppVersion(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Mobile App Version selection."));
  SetTemplate(186, 62, DialogFont(8));
  // Both radios share one set-up: the newer version sits at y 10, the older at y 24. The id is
  // captured by value because the handler runs long after the loop has ended.
  for (const int id : {IDC_RADIO_APP_NEW, IDC_RADIO_APP_OLD}) {
    const bool later = id == IDC_RADIO_APP_NEW;
    auto* radio = tmpl::Radio(*this, id, later ? QStringLiteral("Version 1.1.12 or later")
                                               : QStringLiteral("Version 1.1.11 or early"),
                              20, later ? 10 : 24, 150);
    connect(radio, &QRadioButton::clicked, this, [this, id] { OnSelectVersion(id); });
  }
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 40, 42, 50);
  tmpl::Button(*this, IDOK, QStringLiteral("Start"), 96, 42, 50, true);
}

bool CDialogAppVersion::OnInitDialog() {
  CDialog::OnInitDialog();
  // Setting the check in code does not emit clicked, so OnSelectVersion is not run; the field's
  // initial 0 already stands for this radio.
  Item<QRadioButton>(IDC_RADIO_APP_NEW)->setChecked(true);
  return true;
}

// Relies on the two radio ids being consecutive: 1269 gives 0 and 1270 gives 1.
void CDialogAppVersion::OnSelectVersion(int id) { m_nAppVersion = id - IDC_RADIO_APP_NEW; }

// ---- CDialogVersionLoad ----

CDialogVersionLoad::CDialogVersionLoad(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Check Software Version"));
  SetTemplate(330, 100, DialogFont(8));
  // This label has an id of its own because DoDataExchange addresses it; the two below use 0.
  tmpl::Label(*this, IDC_VERSION_NOTICE,
              QStringLiteral("An updated version of Varnak Corvane is now available for download."),
              7, 7, 316, 10);
  // One sentence runs across two labels 11 units apart, so a change of wording means choosing the
  // break again by hand.
  tmpl::Label(*this, 0,
              QStringLiteral("Select \"Download New Version\" to begin downloading the latest "
                             "version. After completion, exit"),
              7, 26, 316);
  tmpl::Label(*this, 0,
              QStringLiteral("Varnak Corvane, un-zip/extract the downloaded file and launch the "
                             "included installer."),
              7, 37, 316);
  connect(tmpl::Check(*this, IDC_CHECK_AUTOUPDATE, QStringLiteral("Auto-Check for Updates."), 7, 57, 150),
          &QCheckBox::clicked, this, [this] { OnAutoCheck(); });
  tmpl::Button(*this, IDOK, QStringLiteral("Download New Version"), 145, 79, 100, true);
  tmpl::Button(*this, IDCANCEL, QStringLiteral("Cancel"), 251, 79, 72);
}

void CDialogVersionLoad::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VERSION_NOTICE, m_strNotice);
  DDX_Check(pDX, IDC_CHECK_AUTOUPDATE, m_bAutoCheck);
}

void CDialogVersionLoad::OnAutoCheck() {
  m_bAutoCheck = Item<QCheckBox>(IDC_CHECK_AUTOUPDATE)->isChecked() ? 1 : 0;
}

void CDialogVersionLoad::OnOK() {
  // A refused open is not reported: the dialog ends with OK all the same.
  const QString address = qxms::WebAddress(QString::fromLatin1(kInstallerPath));
  // With no address nothing is opened, and the dialog still closes.
  if (!address.isEmpty())
    qxms::Prompts().ShellOpen(address);
  CDialog::OnOK();
}
