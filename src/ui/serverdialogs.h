// The dialogs that collect what the maker's project server or a protected module needs: the
// server login, a module password, and the server access dialog that uploads the current
// control-system project or picks one to download. They only collect and check; the console
// carries out the transfer.
#pragma once

#include "ui/dialog.h"

#include <QStringList>

class CPictureCtrl;
class CSProject;
class QComboBox;

// The combo box lines of a server project list: each "<Project>" entry with a "<ProjName>"
// and, after it, an "<UploadDate>" gives the name padded with blanks to 40 characters (one
// blank after a longer name) and the date. Entries without both, in that order, are skipped.
QStringList ProjectListLines(const QString& text);

class CStartIDDlg : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1268 };
  enum : int { IDC_LOGIN = 1005, IDC_PASSWORD = 1006, IDC_PICTURE = 1239 };
  static constexpr char kPictureFile[] = "icn_Login-User.png";  // in the image folder

  // The login starts as the service account (a setting).
  explicit CStartIDDlg(QWidget* parent = nullptr);

  // The login edit changed: the service account fills in its password.
  void OnChangeLogin();
  void OnOK() override;

  QString m_strLogin;
  QString m_strPassword;
  CPictureCtrl* m_Picture = nullptr;

protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

private:
  bool m_bInChange = false;
};

class CEnterPasswordDlg : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1283 };
  enum : int { IDC_PASSWORD = 1318, IDC_PICTURE = 1239 };
  static constexpr char kPictureFile[] = "icn_Login-User.png";

  explicit CEnterPasswordDlg(QWidget* parent = nullptr);
  void OnOK() override;

  QString m_strPassword;
  CPictureCtrl* m_Picture = nullptr;

protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

class CGetIDDlg : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 173 };
  enum : int {
    IDC_NAME_SHOWN = 1000,
    IDC_LOCATION = 1001,
    IDC_PROJECT_NAME = 1002,
    IDC_BROWSE = 1004,
    IDC_LOGIN = 1005,
    IDC_PASSWORD = 1006,
    ID_OPEN_PROJECT_FILE = 1007,  // no control sends it
    IDC_PICTURE = 1029,
    IDC_COMPANY_PROJECTS = 1080,
    IDC_UPLOAD = 1251,
    IDC_DOWNLOAD = 1252,
    IDC_PROJECT_LIST = 1319,
  };
  static constexpr char kUploadPicture[] = "icn_Upload-Project.png";
  static constexpr char kDownloadPicture[] = "icn_Download-Project.png";

  explicit CGetIDDlg(QWidget* parent = nullptr);

  // Before an upload: the project record and its name (the record's class lies above the
  // dialogs). The location becomes the program folder.
  void SetProject(const CSProject* record, const QString& recordName);

  void OnCompanyProjects();
  void OnBrowse();
  void OnOpenProjectFile();
  void OnOK() override;
  void FillProjectList();

  const CSProject* m_pProject = nullptr;
  unsigned m_nListOptions = 0;  // bit 0: the secondary list is offered
  QString m_strPrimaryList, m_strSecondaryList;
  QString m_strNameShown;
  QString m_strProjectName;
  QString m_strLocation;
  QString m_strLogin, m_strPassword;
  CPictureCtrl* m_Picture = nullptr;
  bool m_bUpload = true;
  QComboBox* m_cmbProjects = nullptr;

protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};
