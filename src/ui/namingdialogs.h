// The dialogs that name a new IP switcher or video wall, rename an input or output of a matrix
// switcher, and pick the local network to scan from. The caller sets the members, runs the
// dialog and reads the members after OK; OK keeps the dialog open while a check fails.
#pragma once

#include "ui/dialog.h"

#include <QStringList>

class CSDevice;
class ISwitcherDialogOwner;
class QComboBox;

// Control ids of these dialogs.
enum NamingControlId : int {
  IDC_COPY_FROM_SCAN = 3,
  IDC_CHECK_OPTION = 1080,
  IDC_LABEL_PORT = 1081,
  IDC_LABEL_NAME = 1082,
  IDC_COMBO_NETWORK = 1333,
  IDC_COMBO_PORT = 1376,
  IDC_EDIT_IONAME = 1377,
  IDC_EDIT_NAME = 1685,
  IDC_EDIT_COUNT_A = 1686,  // inputs, or the wall's columns
  IDC_EDIT_COUNT_B = 1687,  // outputs, or the wall's rows
  IDC_EDIT_START = 1688,    // first group id, or the wall's first display
  IDC_WIZARD_INFO1 = 1364,
  IDC_WIZARD_INFO2 = 1365,
  IDC_WIZARD_NEXT = 1363,
};

// A switcher name becomes a file name: it may not name a folder or leave its own.
bool IsValidSwitcherName(const QString& name);
// The name checks of a new switcher (empty, not a file name, already used by the owner); false
// after telling the user. `nv540`: a 4K switcher, whose listed name (and file) is its own.
bool CheckNewSwitcherName(CDialog& dialog, const QString& name, bool nv540, ISwitcherDialogOwner* owner);

class CDialogNewSwitcher : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1684 };
  enum : int { kOptionNV540 = 0x1, kOptionCopyFromScan = 0x10 };
  static constexpr int kMaxCount = 1024;
  static constexpr int kGroupLimit = 1024;  // first group ids run 0..1023

  explicit CDialogNewSwitcher(QWidget* parent = nullptr);

  void OnInputsChange();
  void OnOutputsChange();
  void OnStartGroupChange();
  void OnOK() override;
  void OnCopyFromScan();

  int m_nInputs = 2;
  int m_nOutputs = 2;
  int m_nStartGroup = 1;
  int m_nOptions = 0;
  QString m_strName;
  ISwitcherDialogOwner* m_pOwner = nullptr;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

// The first step of the wizard that makes a new IP switcher: the questions and checks of
// "Creating New Switcher"; "Next" goes on to the wizard's next step.
class CDialogNewWizard : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1690 };
  enum : int { kOptionNV540 = 0x1, kOptionNext = 0x10 };

  explicit CDialogNewWizard(QWidget* parent = nullptr);

  void OnInputsChange();
  void OnOutputsChange();
  void OnStartGroupChange();
  void OnNext();
  void OnOK() override;

  int m_nInputs = 2;
  int m_nOutputs = 2;
  int m_nStartGroup = 1;
  int m_nResult = 0;  // kOptionNV540 | kOptionNext
  QString m_strName;
  QString m_strInfo1;
  QString m_strInfo2;
  ISwitcherDialogOwner* m_pOwner = nullptr;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;

private:
  int BoxState();
};

class CDialogNewVideoWall : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1689 };
  static constexpr int kMaxCount = 256;
  static constexpr int kDisplayLimit = 1024;

  explicit CDialogNewVideoWall(QWidget* parent = nullptr);

  void OnColumnsChange();
  void OnRowsChange();
  void OnStartDisplayChange();
  void OnOK() override;

  int m_nColumns = 2;
  int m_nRows = 2;
  int m_nStartDisplay = 1;
  int m_nOptions = 0;  // bit 0: "Special Video Wall"
  QString m_strName;
  ISwitcherDialogOwner* m_pOwner = nullptr;  // kept for the caller; the dialog never uses it

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

// The choice of one input or output of a matrix switcher and its new name: three input name
// sets (name, analog, PCM) and then the outputs; the name edit turns letters into capitals.
class CDialogIOName : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1693 };
  explicit CDialogIOName(QWidget* parent = nullptr);

  void OnSelectPort();
  void ShowCurrentName();
  void OnOK() override;

  QStringList m_arrLabels;
  int m_nSelected = 0;
  QComboBox* m_cmbPorts = nullptr;
  CSDevice* m_pDevice = nullptr;
  QString m_strName;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

// As CDialogIOName with one input name set; the name keeps its letters as typed.
class CDialogIOName2 : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1696 };
  explicit CDialogIOName2(QWidget* parent = nullptr);

  void OnSelectPort();
  void ShowCurrentName();
  void OnOK() override;

  QStringList m_arrLabels;
  int m_nSelected = 0;
  QComboBox* m_cmbPorts = nullptr;
  CSDevice* m_pDevice = nullptr;
  QString m_strName;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

class CDialogNetSelect : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1687 };
  explicit CDialogNetSelect(QWidget* parent = nullptr);

  void SetSelection(const QString& text);
  void OnSelectNetwork();

  QStringList m_arrNetworks;
  QString m_strSelection;
  QComboBox* m_cmbNetworks = nullptr;

protected:
  bool OnInitDialog() override;
};
