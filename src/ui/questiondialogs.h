// The small question dialogs: save before going on, Yes/No confirmation, a one-line prompt,
// the warning before an update, and the "latest version" notice.
#pragma once

#include "ui/dialog.h"

class QLabel;
class QLineEdit;

// Control ids the question dialogs share.
enum QuestionControlId : int {
  IDC_BUTTON_NO = 1250,
  IDC_QUESTION = 1081,
  IDC_QUESTION2 = 1082,
};

// Save before going on? OK with m_bNo 0: save and go on; OK with m_bNo 1: go on without
// saving; Cancel: stop.
class CDialogIsSave : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 131 };
  explicit CDialogIsSave(QWidget* parent = nullptr);
  void OnNo();

  int m_bNo = 0;
  // 0 the IP switcher configuration, 1 the element library, 2 the units' settings not sent
  // (Yes sends them)
  int m_nMode = 0;
  // Mode 2: the units it asks about, as a text ("... and 2 more"); shown under the question with
  // what No does.
  QString m_strUnits;
  int m_nUnits = 0;  // how many it names: one is "its", more "their"

protected:
  bool OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
};

// Yes or No: OK with m_bNo 0 is Yes, OK with m_bNo 1 is No; Esc still gives Cancel.
class CDialogIsCustom : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 132 };
  explicit CDialogIsCustom(QWidget* parent = nullptr);
  void OnNo();

  int m_bNo = 0;
  int m_nMode = 0;  // 1 setting the default depth; anything else customising the project

protected:
  bool OnInitDialog() override;
};

// A one-line text under a caption of the caller's choosing; refuses an empty text.
class CDialogParam1 : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1240, IDC_EDIT_TEXT = 1241 };
  explicit CDialogParam1(QWidget* parent = nullptr);
  void OnOK() override;

  QString m_strText;
  QString m_strCaption;
  bool m_bPassword = false;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;

private:
  QLineEdit* m_edit = nullptr;
};

// A warning before the settings are written: OK goes on with the update, Cancel stops.
class CDialogInitWarning : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1691, IDC_MESSAGE = 1367 };
  explicit CDialogInitWarning(QWidget* parent = nullptr);

  QString m_strMessage = QStringLiteral("Message");
  QString m_strCaption = QStringLiteral("Version Warning.");

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};

// The running software is the latest; the caller reads m_bAutoCheck afterwards.
class CDialogVersionSame : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1273, IDC_AUTO_CHECK = 1252 };
  explicit CDialogVersionSame(QWidget* parent = nullptr);
  void OnAutoCheck();

  int m_bAutoCheck = 0;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
};
