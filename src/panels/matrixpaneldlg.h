// The per-port sub-dialogs of the matrix switcher panels: the analog inputs' audio type, the
// Vel8x8R's per-input and per-output video settings, and its control outputs and relays. Each
// list passes its selection with the tag to the owner panel; the owner's UpdateFromDevice shows
// the unit's values through the setters.
#pragma once

#include "panels/taskpaneldlg.h"

class QCheckBox;
class QComboBox;

// What the matrix switcher panels take from their sub-dialogs; ports run from 1 to 8.
class IMatrixPanelDlgOwner {
public:
  virtual ~IMatrixPanelDlgOwner() = default;

  virtual void SetInputSetting(int /*tag*/, int /*input*/, int /*selection*/) {}
  virtual void SetOutputVideoFormat(int /*tag*/, int /*output*/, int /*selection*/) {}
  virtual void SetOutputArc(int /*tag*/, int /*output*/, int /*selection*/) {}
  virtual void SetOutputLongRange(int /*tag*/, int /*output*/, int /*selection*/) {}
  virtual void OnSelEndOkControlOutput(int /*tag*/, int /*group*/, int /*number*/) {}
  virtual void OnSelEndOkControlType(int /*tag*/, int /*group*/, int /*number*/, int /*type*/) {}
  virtual void OnSelEndOkControlValue(int /*tag*/, int /*group*/, int /*number*/, int /*value*/) {}
  virtual void OnCurrentControl(int /*tag*/, int /*group*/, int /*number*/) {}
  virtual void OnSetNewControl(int /*tag*/, int /*group*/, int /*number*/, int /*type*/, int /*value*/) {}
  virtual void OnAddNewControl(int /*tag*/, int /*group*/, int /*number*/, int /*type*/, int /*value*/) {}
  virtual void SetRelay(int /*tag*/, int /*relay*/, int /*checked*/) {}
};

// The common part: the matrix owner, cleared by Create like the tags.
class CMatrixTaskPanelDlg : public CTaskPanelDlg {
  Q_OBJECT
public:
  using CTaskPanelDlg::CTaskPanelDlg;
  bool Create(QWidget* parent) override;
  void SetMatrixOwner(IMatrixPanelDlgOwner* owner) { m_pMatrixOwner = owner; }
  IMatrixPanelDlgOwner* MatrixOwner() const { return m_pMatrixOwner; }
  QComboBox* List(int id) const;

protected:
  // A drop-down list at (x, y) with `entries`, entry 0 selected.
  QComboBox* AddList(int id, const QStringList& entries, int x, int y, int cx);
  template <class F> void ForwardMatrix(F event) {
    if (m_pMatrixOwner)
      event(*m_pMatrixOwner);
  }

private:
  IMatrixPanelDlgOwner* m_pMatrixOwner = nullptr;
};

// "Input 1:" to "Input 8:" with the audio type lists 1481 to 1488 (template 1688).
class CSwitcherInputsTaskPanelDlg : public CMatrixTaskPanelDlg {
  Q_OBJECT
public:
  static constexpr int kFirstList = 1481;
  CSwitcherInputsTaskPanelDlg() : CMatrixTaskPanelDlg(1688, 134, 100) {}
  // value 1..4 selects entry value - 1 of input `input` (0..7).
  void SetInputValue(int input, int value);

protected:
  void OnInitDialog() override;
};

// The Vel8x8R's input states and, per output, video format, ARC and long range (template 1694).
class CQX8x8RIOTaskPanelDlg : public CMatrixTaskPanelDlg {
  Q_OBJECT
public:
  static constexpr int kFirstInputList = 1378;
  static const int kVideoFormatLists[8], kArcLists[8], kLongRangeLists[8];
  CQX8x8RIOTaskPanelDlg() : CMatrixTaskPanelDlg(1694, 134, 164) {}
  // The 32 lists in member order: inputs, video formats, ARC, long range.
  QComboBox* MemberList(int index) const;
  void SetInputState(int input, int value);
  void SetVideoFormat(int output, int value);
  void SetArc(int output, int value);
  void SetLongRange(int output, int value);

protected:
  void OnInitDialog() override;
};

// The Vel8x8R's relays and control outputs (template 1695).
class CQX8x8RControlTaskPanelDlg : public CMatrixTaskPanelDlg {
  Q_OBJECT
public:
  enum : int {
    IDC_RELAY1 = 1080, IDC_RELAY2 = 1081, IDC_CURRENT = 1387, IDC_SET_NEW = 1388, IDC_ADD_NEW = 1389,
    IDC_TYPE = 1390, IDC_VALUE = 1391, IDC_GROUP = 1392, IDC_NUMBER = 1393,
  };
  // The control forms by their index in the "Control Type:" list.
  static constexpr int kTypeIr = 0, kTypeRS232 = 1, kTypeTrigger = 2;
  // The sources of the Source/Value list: none (0), then group x 256 + port for each group's
  // ports, as the unit reports them.
  static constexpr int kValueGroups = 4, kValuePorts = 8, kValueGroupSize = 256;
  static constexpr const char* kValueGroupNames[kValueGroups] = {"External I/O", "HDMI Input", "HDMI Output",
                                                                  "CAT5 Output"};
  CQX8x8RControlTaskPanelDlg() : CMatrixTaskPanelDlg(1695, 134, 92) {}
  void SetRelayCheck(int relay, bool checked);
  void SetControlSelections(int group, int number, int type, int value);
  // Group, number, type and value as the lists show them now.
  struct Selection {
    int group, number, type, value;
  };
  Selection Current() const;

protected:
  void OnInitDialog() override;

private:
  // Selects the entry of `value`, adding one for a value the list lacks; none for a negative one.
  void SelectValue(int value);
  void OnRelay(int relay);
  void OnSetOrAdd(bool add);
};
