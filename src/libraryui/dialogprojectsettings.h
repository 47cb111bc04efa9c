// "Device Module Settings": edits the authoring rights of a module's record. The dialog works
// on a copy of the flags word and on the password text; only OK writes them into the record.
#pragma once

#include "ui/dialog.h"

#include <cstdint>

class CSModuleProtection;
class QButtonGroup;

class CDialogProjectSettings : public CDialog {
  Q_OBJECT
public:
  enum {
    IDD = 1282,
    IDC_DRIVER_VISIBLE_EDITING = 1301,
    IDC_DRIVER_EDITABLE = 1302,
    IDC_ELEMENTS_MOVABLE = 1303,
    IDC_ELEMENTS_EDITABLE = 1304,
    IDC_VARIABLES_EDITABLE = 1305,
    IDC_EVENTS_EDITABLE = 1306,
    IDC_PASSWORD = 1309,
    IDC_DRIVER_VISIBLE_MODULAR = 1310,
    IDC_COMPANY = 1311,
    IDC_DRIVER_VISIBLE_CUSTOM = 1312,
    IDC_IMAGES_REPLACEABLE = 1314,
    IDC_FREE_ACCESS = 1315,
    IDC_COMPANY_ACCESS = 1316,
    IDC_AUTHOR_ACCESS = 1317,
    IDC_PASSWORD_PROTECTION = 1318,
    IDC_AUTHOR = 1319,
  };
  static constexpr int kMaxPasswordLength = 60;

  explicit CDialogProjectSettings(QWidget* parent = nullptr);

  // The record to edit, held by its owner, which must outlive the dialog; none leaves the
  // dialog as it was. Takes a copy of the record's flags word.
  void SetModule(CSModuleProtection* protection);
  void OnOK() override;

  // Control rules, run after the clicked control changed its state.
  void OnClickRight(int id);  // 1302-1306, 1310, 1312, 1314: checked grants the right
  void OnClickDriverVisible();  // 1301
  void OnClickAccess(int id);   // 1315-1317
  void OnClickPasswordProtection();
  void OnChangePassword();

  QString m_strCompany;
  QString m_strAuthor;
  // What was typed; the stored password is never shown, and stays unless a new one is typed.
  QString m_strPassword;
  uint32_t m_nFlags = 0;
  CSModuleProtection* m_pProtection = nullptr;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;

private:
  void SetCheck(int id, bool checked);
  bool IsChecked(int id) const;
  void Enable(int id, bool enabled);
  void SetPasswordWritable(bool writable);

  QButtonGroup* m_access = nullptr;
  bool m_bInPasswordChange = false;
};
