// The small dialogs that sit as one item of a task-panel group: the Read/Update row, the
// firmware row, an output level and a port's RS-232 settings. A sub-dialog acts on nothing
// itself: each button or list passes its event with the tags the owner gave it to the owner.
#pragma once

#include "ui/dialog.h"

#include <QWidget>
#include <map>

class CColorEdit;
class CTaskPanelItem;
class QComboBox;
class QPushButton;
class QSlider;

// What a sub-dialog's owner panel offers; an owner overrides the events it takes.
class ITaskPanelDlgOwner {
public:
  virtual ~ITaskPanelDlgOwner() = default;

  virtual void OnRead(int /*tag*/) {}
  virtual void OnUpdate(int /*tag*/) {}
  virtual void OnSetTime(int /*tag*/) {}
  virtual void OnReboot(int /*tag*/) {}
  virtual void OnUpdateFirmware(int /*fileKind*/) {}
  virtual void OnBrowseFirmware(int /*fileKind*/) {}
  virtual void OnWebFirmware(int /*fileKind*/) {}
  virtual void OnLevelEditChange(int /*tag*/, int /*port*/) {}
  virtual void OnLevelMinimumClicked(int /*tag*/, int /*port*/) {}
  virtual void OnLevelMaximumClicked(int /*tag*/, int /*port*/) {}
  virtual void OnLevelSliderChange(int /*tag*/, int /*port*/) {}
  virtual void OnBaudrateSelEndOk(int /*tag*/, int /*port*/) {}
  virtual void OnDataLengthSelEndOk(int /*tag*/, int /*port*/) {}
  virtual void OnParitySelEndOk(int /*tag*/, int /*port*/) {}
  virtual void OnStopBitsSelEndOk(int /*tag*/, int /*port*/) {}
};

// The base of every sub-dialog: a child widget laid out in dialog units, painted in the colour
// of the group that hosts it, that swallows Enter and Esc.
class CTaskPanelDlg : public QWidget {
  Q_OBJECT
public:
  CTaskPanelDlg(int templateId, int cx, int cy);
  ~CTaskPanelDlg() override;

  // Clears the tags and the owner, then builds the dialog under `parent` (the task panel).
  virtual bool Create(QWidget* parent);
  void SetTaskPanelItem(CTaskPanelItem* item) { m_pItem = item; }
  CTaskPanelItem* TaskPanelItem() const { return m_pItem; }
  void SetOwner(ITaskPanelDlgOwner* owner) { m_pOwner = owner; }
  ITaskPanelDlgOwner* Owner() const { return m_pOwner; }
  int TemplateId() const { return m_nTemplate; }
  QWidget* GetDlgItem(int id) const;
  template <class T> T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
  // The colour the background is painted with: the hosting group's client colour.
  QColor BackgroundColor() const;

  int m_nTag = 0;   // the first tag (the file kind of the firmware row)
  int m_nTag2 = 0;  // the second tag: the port index of a level or RS-232 block

protected:
  virtual void OnInitDialog() = 0;
  // A control at (x, y, cx, cy) dialog units, named "id<id>" when the id is not 0.
  QWidget* AddControl(int id, QWidget* control, int x, int y, int cx, int cy);
  QPushButton* AddButton(int id, const QString& text, int x, int y, int cx, int cy);
  // Calls `event` on the owner when there is one.
  template <class F> void Forward(F event) {
    if (m_pOwner)
      event(*m_pOwner);
  }

  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int m_nTemplate;
  int m_cx, m_cy;
  DialogUnits m_units;
  CTaskPanelItem* m_pItem = nullptr;
  ITaskPanelDlgOwner* m_pOwner = nullptr;
  std::map<int, QWidget*> m_items;
};

// "Read" 1004, "Update" 1329, "Set Time" 1330 and the hidden "Reboot" 1331 (template 1605).
class CUpdateTaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  enum : int { IDC_READ = 1004, IDC_UPDATE = 1329, IDC_SET_TIME = 1330, IDC_REBOOT = 1331 };
  CUpdateTaskPanelDlg() : CTaskPanelDlg(1605, 134, 17) {}

protected:
  void OnInitDialog() override;
};

// "Update Firmware" 2909, "WEB" 2908 and "..." 2907 (template 1606); the tag is the file kind.
class CFileTaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  enum : int { IDC_UPDATE_FIRMWARE = 2909, IDC_WEB = 2908, IDC_BROWSE = 2907 };
  CFileTaskPanelDlg() : CTaskPanelDlg(1606, 134, 17) {}

protected:
  void OnInitDialog() override;
};

// An output level: the edit 2902, "5" 2903, the slider 2905, "12" 2904 and "V" (template 1604).
// The owner sets the texts, the slider's range and position, and reads them back itself.
class CLevelTaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  CLevelTaskPanelDlg() : CTaskPanelDlg(1604, 134, 14) {}
  CColorEdit* LevelEdit() const { return m_pLevel; }
  QSlider* Slider() const { return m_pSlider; }

protected:
  void OnInitDialog() override;

private:
  CColorEdit* m_pLevel = nullptr;
  QSlider* m_pSlider = nullptr;
};

// A port's "Baudrate:", "Data Length:", "Parity:" and "Stop:" lists 1543 to 1546 (template
// 1607); the owner fills them and reads the selections.
class CRS232TaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  CRS232TaskPanelDlg() : CTaskPanelDlg(1607, 134, 56) {}
  QComboBox* List(int id) const;  // 1543..1546

protected:
  void OnInitDialog() override;
};
