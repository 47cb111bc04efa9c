// The view of the IP System pane: the IP switcher configuration being edited (entry 2 of the
// main window's switcher list) as a tree of its inputs, outputs and video walls. The user picks
// a saved configuration in the combo, edits it from the toolbar and the main window's commands,
// moves entries by dragging them, and binds found units by dragging them here from the Devices
// pane. Every edit goes through the IP switcher model; the tree is rebuilt after each one.
#pragma once

#include "app/panes/paneview.h"
#include "ui/dragdroptreectrl.h"
#include "ui/treebuildsoon.h"

#include <QComboBox>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class CDeviceProject;
class CSDevice;
class CUndoRecord;
class IPaneFrame;
class QTreeWidgetItem;
struct IODeviceInfo;

class CControllerView : public CPaneView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 364,
    kTreeId = 701,
    ID_CHOOSE_CONFIGURATION = 32891,
    ID_LINK_REAL_DEVICES = 32892,
    ID_SHOW_ADDRESSES = 32893,
    ID_CREATE_CONFIGURATION = 32894,
    ID_LOAD_TO_CONTROLLER = 32896,
    ID_SAVE_CONFIGURATION = 32897,
    ID_DELETE_SELECTED = 32902,
    ID_ADD_AFTER_SELECTION = 32903,
    ID_ADD_VIDEO_WALL = 32904,
    ID_SAVE_CONFIGURATION_AS = 32905,
  };
  // Item kinds, which are also the item images.
  enum : int {
    kKindRoot = 0,
    kKindSwitcher = 1,
    kKindInputs = 2,
    kKindOutputs = 3,
    kKindInput = 4,
    kKindOutput = 5,
    kKindWall = 6,
  };
  // Kind codes of the NV540 units that count as encoder and decoder when dragged here.
  static constexpr int kEncoderKind = 37;
  static constexpr int kDecoderKind = 38;
  // The tree's notifications that this view answers beyond the shared ones.
  static constexpr int kExpandAll = 1007;
  static constexpr int kCollapseAll = 1008;

  explicit CControllerView(QWidget* parent = nullptr);
  ~CControllerView() override;

  void SetMainFrame(IPaneFrame* frame);
  IPaneFrame* MainFrame() const { return m_pMainFrame; }
  CDragDropTreeCtrl* Tree() const { return m_pTree; }
  QAction* ToolAction(int index) const;

  // The configuration the user chose last; the main window's create and save-as set it.
  const QString& SwitcherName() const { return m_strSwitcherName; }
  void SetSwitcherName(const QString& name) { m_strSwitcherName = name; }
  int ShowAddresses() const { return m_nShowAddresses; }
  bool IsDragFromDevices() const { return m_bDragFromDevices; }

  void RefreshTree(bool keepPosition);
  // The configurations behind the items are about to go: the tree is empty at once and built
  // again on a later turn, and what is left of a choice's turns does not run.
  void RefreshTreeSoon();
  bool TreeBuildPending() const { return m_BuildSoon.Pending(); }
  // What is left of a configuration choice made in turns of the loop does not run (the
  // window closes).
  void DropPendingChoice();
  // A configuration choice has turns of the loop still to run.
  bool ChoiceUnderway() const { return m_bChoosing; }
  void RefreshSwitcherList();
  void UpdateToolbar();
  void OnToolbarCommand(int id);

  // --- configuration edits (nothing without a configuration; the tree is rebuilt after each)
  void AddSwitcherInput(int index);
  void AddSwitcherOutput(int index);
  void AssignTransmitterToInput(int slot, int transmitter);
  void AssignReceiverToOutput(int slot, int receiver);
  void AssignEncoderToInput(int slot, CSDevice* encoder);
  void AssignDecoderToOutput(int slot, CSDevice* decoder);
  void MoveSwitcherInput(int from, int to);
  void MoveSwitcherOutput(int from, int to);
  void AddAfterSelection();
  void AddVideoWall();
  void DeleteSelectedItem();
  // Selects the edited switcher's input or output as a click on its item does (the next
  // rebuild keeps it selected) and shows it on Properties.
  void SelectEntry(IODeviceInfo* entry, bool input);

  // A click on an input or output: the unit it names opens (its own panel), found by identity;
  // with none on the network, the entry's definition.
  void OpenEntry(CSDevice& sw, IODeviceInfo* entry, bool input);

  // --- the tree's notifications
  void OnTreeSelect();
  void OnTreeDragOver();
  void OnForeignDragOver();
  void OnTreeDrop();
  void OnTreeRightClick();
  void OnExpandAll();
  void OnCollapseAll();

  // Operations nothing in the program calls.
  CUndoRecord* BuildUndoRecord(int kind) const;
  QTreeWidgetItem* FindItemByText(QTreeWidgetItem* first, const QString& text) const;
  QPoint GetItemScreenPoint(const QString& name, int position) const;
  int QueryOne() const { return 1; }
  int QueryZero() const { return 0; }

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;
  bool event(QEvent* e) override;

private:
  // Entry 2 when the list has more than two entries; null otherwise.
  CSDevice* Configuration() const;
  // After a successful edit: the canvas again when it shows the switcher, then the tree.
  void FinishEdit(CSDevice& sw);
  void OnChooseConfiguration();
  // The last turn of a choice: the tree of the configuration taken in, once its panel is shown.
  void AskTreeOfChoice();
  void OnComboActivated(int) { OnToolbarCommand(ID_CHOOSE_CONFIGURATION); }
  void FillSwitcherCombo();
  void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnItemExpansion(QTreeWidgetItem* item);
  int KindOf(QTreeWidgetItem* item) const;
  void* DataOf(QTreeWidgetItem* item) const;

  CDragDropTreeCtrl* m_pTree;  // a child of the view
  IPaneFrame* m_pMainFrame = nullptr;
  CDeviceProject* m_pProject = nullptr;  // nothing sets it: the operations that need it do nothing
  QString m_strSwitcherName;
  // The names the combo holds, as last put in it (with the combo they went into): a tree
  // rebuild asks for the combo each time, and up to 4096 names go in again only when they changed.
  QPointer<QComboBox> m_pFilledCombo;
  QStringList m_FilledNames;
  int m_nFilledUnlisted = 0;
  bool m_bChoosing = false;  // the last configuration choice has turns to run
  bool m_bTreeAfterPass = false;  // its tree waits a pass more (its panel was pending)
  bool m_bDragFromDevices = false;
  int m_nShowAddresses = 0;
  TreeBuildSoon m_BuildSoon;
  qxms::TurnWait m_ChoiceTreeWait;  // a later choice replaces it
};
