// The NV540 panels' two settings sub-dialogs: video and audio (template 1620, encoder and
// decoder) and the decoder's video wall (template 1621). Only their Apply buttons are bound;
// the owner panel fills and reads every other control itself.
#pragma once

#include "panels/taskpaneldlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// What the settings sub-dialogs ask of their owner panel.
class INV540SettingsOwner {
public:
  virtual ~INV540SettingsOwner() = default;
  virtual void OnApplyVideoAudio() {}
  virtual void OnApplyVideoWall() {}
};

// The owner, cleared by Create like the tags.
class CNV540SettingsTaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  using CTaskPanelDlg::CTaskPanelDlg;
  bool Create(QWidget* parent) override;
  void SetSettingsOwner(INV540SettingsOwner* owner) { m_pSettingsOwner = owner; }
  INV540SettingsOwner* SettingsOwner() const { return m_pSettingsOwner; }
  QLineEdit* Edit(int id) const;
  QCheckBox* Check(int id) const;
  QComboBox* List(int id) const;

protected:
  QLabel* AddStatic(int id, const QString& text, int x, int y, int cx, int cy, bool centred = false);
  // Digits only when `digits`.
  QLineEdit* AddEdit(int id, int x, int y, int cx, bool digits = true);
  QCheckBox* AddCheck(int id, const QString& text, int x, int y, int cx);
  QComboBox* AddList(int id, int x, int y, int cx);

  INV540SettingsOwner* m_pSettingsOwner = nullptr;
};

class CNV540VASTaskPanelDlg : public CNV540SettingsTaskPanelDlg {
  Q_OBJECT
public:
  enum : int {
    IDC_APPLY = 1366, IDC_OUTPUT_ON = 1334, IDC_HPD = 1335, IDC_HDCP = 1336, IDC_CHOICE = 1337,
    IDC_INPUT_ID = 1338, IDC_VOLUME = 1339, IDC_BALANCE = 1340, IDC_BASS = 1341, IDC_MIDDLE = 1342,
    IDC_TREBLE = 1343, IDC_MUTE = 1344, IDC_DELAY = 1345, IDC_INPUT_LABEL = 1361, IDC_CHOICE_LABEL = 1362,
  };
  CNV540VASTaskPanelDlg() : CNV540SettingsTaskPanelDlg(1620, 134, 113) {}
  // The decoder's debugging switch and switch input id, or the encoder's audio source and type.
  void SetUpForDecoder();
  void SetUpForEncoder();

protected:
  void OnInitDialog() override;
};

class CNV540VWallTaskPanelDlg : public CNV540SettingsTaskPanelDlg {
  Q_OBJECT
public:
  enum : int {
    IDC_APPLY = 1365, IDC_WALL_ON = 1346, IDC_WALL_ID = 1347, IDC_MAIN_H = 1348, IDC_MAIN_V = 1349,
    IDC_MAIN_POS = 1350, IDC_SUB_H = 1351, IDC_SUB_V = 1352, IDC_SUB_POS = 1353, IDC_BEZEL_H = 1354,
    IDC_BEZEL_V = 1355, IDC_SCREEN_H = 1356, IDC_SCREEN_V = 1357, IDC_SCALE_H = 1358, IDC_SCALE_V = 1359,
    IDC_ROTATION = 1360, IDC_MOVE_L = 1361, IDC_MOVE_R = 1362, IDC_MOVE_U = 1363, IDC_MOVE_D = 1364,
  };
  CNV540VWallTaskPanelDlg() : CNV540SettingsTaskPanelDlg(1621, 134, 157) {}

protected:
  void OnInitDialog() override;
};
