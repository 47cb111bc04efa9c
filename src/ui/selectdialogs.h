// Small choices of the project and device editors: the kind of a new project, one entry of a
// list, the orientation of a new screen, a device model's new name, one to four parameters and
// the device that controls a panel. The caller sets the members, runs the dialog and reads them
// after OK; a failed check keeps the dialog open with a message box.
#pragma once

#include "ui/dialog.h"

#include <QStringList>
#include <array>
#include <utility>
#include <vector>

class CPictureCtrl;
class CScreen;
class CSDevice;
class QComboBox;

enum SelectControlId : int {
  IDC_CHOICE_COMBO = 1001,  // the choice box; the changing-type box of the device change
  IDC_DEVICE_COMBO = 1002,
  IDC_NO_CHANGING = 1003,
  IDC_APPLY_ALL = 1088,
  IDC_APPLY_THIS = 1089,
  IDC_PORTRAIT = 1162,
  IDC_LANDSCAPE = 1163,
  IDC_START_PICTURE = 1240,
  IDC_PARAM1 = 1241,  // also the model name edit
  IDC_PARAM2 = 1242,
  IDC_PARAM3 = 1243,
  IDC_PARAM4 = 1244,
  IDC_TYPE_MODULE = 1241,
  IDC_TYPE_STANDARD = 1242,
  IDC_TYPE_CUSTOM = 1243,
};

// The list box's prefix search (letter case ignored): it starts at the second entry and comes
// round to the first last; -1 when no entry begins with the text.
int FindEntryStartingWith(const QComboBox& combo, const QString& prefix);

class CStartTypeDlg : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1269 };
  static constexpr char kPictureFile[] = "Pic1.jpg";  // in the image folder

  explicit CStartTypeDlg(QWidget* parent = nullptr);

  void OnModule();
  void OnStandard();
  void OnCustom();

  CPictureCtrl* m_Picture = nullptr;
  int m_nType = 0;  // 2 module, 1 standard, 0 custom

protected:
  bool OnInitDialog() override;
};

class CSelectDialog : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1073 };
  explicit CSelectDialog(QWidget* parent = nullptr);

  void AddChoice(const QString& text) { m_arrChoices.append(text); }
  void OnOK() override;
  // What the box shows: the selected entry, else the text set in place of a selection.
  QString BoxText() const;

  QComboBox* m_cmbChoice = nullptr;
  QStringList m_arrChoices;
  QString m_strTitle;
  QString m_strCurrent;
  int m_bChanged = 0;

protected:
  bool OnInitDialog() override;
};

class CScreenProperties : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1075 };
  explicit CScreenProperties(QWidget* parent = nullptr);

  void OnPortrait();
  void OnLandscape();
  void OnOK() override;
  // Takes the orientation of a screen; null ends an open dialog as OK does.
  void SetScreen(CScreen* screen);

  int m_bLandscape = 0;
  CScreen* m_pScreen = nullptr;

protected:
  bool OnInitDialog() override;

private:
  void ShowOrientation();
};

class CDialogModelName : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1251 };
  explicit CDialogModelName(QWidget* parent = nullptr);

  void OnOK() override;

  QString m_strNewName;
  QString m_strOldName;  // after OK the accepted name
  QString m_strTitle = QStringLiteral("Change Device Model Name");
  int m_nScope = 0;  // 0 all same devices, 1 this device only
  bool m_bChanged = false;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

class CDialogParam4 : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1281 };
  explicit CDialogParam4(QWidget* parent = nullptr);

  void OnOK() override;

  std::array<QString, 4> m_strParam;
  int m_nCount = 1;  // 1 to 4 edits shown

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

class CDeviceChangeDialog : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1169 };
  static const std::array<const char*, 4> kChangingTypes;

  explicit CDeviceChangeDialog(QWidget* parent = nullptr);

  // With a device: a device is set. Null ends an open dialog as OK does.
  void SetDevice(CSDevice* device);
  void OnOK() override;
  void OnNoChanging();

  QComboBox* m_cmbType = nullptr;
  QComboBox* m_cmbDevice = nullptr;
  int m_nType = 1;
  QString m_strDeviceName;  // the entry searched for at the start; after OK the chosen device's name
  int m_bChanged = 0;
  int m_bDeviceSet = 0;
  // The device box's entries, put in when the dialog opens (an entry's device may be null).
  std::vector<std::pair<QString, CSDevice*>> m_arrEntries;

protected:
  bool OnInitDialog() override;
};
