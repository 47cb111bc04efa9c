// The two version dialogs: which mobile app version the user runs, and the offer of a newer
// version of this program with the download of its installer.
#pragma once

#include "ui/dialog.h"

enum VersionControlId : int {
  IDC_CHECK_AUTOUPDATE = 1252,
  IDC_VERSION_NOTICE = 1253,
  IDC_RADIO_APP_NEW = 1269,  // "Version 1.1.12 or later"
  IDC_RADIO_APP_OLD = 1270,  // "Version 1.1.11 or early"
};

class CDialogAppVersion : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1280 };
  explicit CDialogAppVersion(QWidget* parent = nullptr);

  void OnSelectVersion(int id);

  int m_nAppVersion = 0;  // 0 "1.1.12 or later", 1 "1.1.11 or early"

protected:
  bool OnInitDialog() override;
};

class CDialogVersionLoad : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1274 };
  // Where the installer lies under the web base address.
  static constexpr char kInstallerPath[] = "/downloads/VarnakCorvane_Setup.zip";

  explicit CDialogVersionLoad(QWidget* parent = nullptr);

  void OnAutoCheck();
  // "Download New Version": opens the installer's address, then ends as OK does.
  void OnOK() override;

  QString m_strNotice;
  int m_bAutoCheck = 0;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
