// The view of the "Auto Configurator" pane: one icon list per device kind inside a tab control,
// a toolbar choosing the tree kind, a filter and the separation into categories, and in-place
// renaming of a listed device. Nothing fills the lists or adds a tab in this program, so the pane
// shows an empty tab control.
#pragma once

#include "app/panes/paneview.h"
#include "ui/dragdroplistctrl.h"
#include "ui/inplaceedit.h"

#include <array>

class CLibDeviceView;
class IPaneFrame;
class QTabWidget;

// The label editor over a list item; it commits to the view that opened it.
class CMyEditBox : public CInPlaceEdit {
  Q_OBJECT
public:
  CMyEditBox(const QString& text, CLibDeviceView* owner, int item);
  ~CMyEditBox() override;

  CLibDeviceView* m_pOwner;

protected:
  bool HasOwner() const override { return m_pOwner != nullptr; }
  void Commit(int item, const QString& text) override;
  // A focus loss commits nothing that the view would take.
  int FocusLossItem() const override { return -1; }
  bool EndEdit() override;
  void OnCreated() override;
};

class CLibDeviceView : public CPaneView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 393,
    kTabId = 704,
    kListId = 745,
    kEditorId = 1,
    kListCount = 41,   // one per device kind code 0 to 40
    kIconSize = 32,
    kIconCount = 80,
    kLabelOffset = 34,  // the editor opens below the 32-pixel icon
    ID_CONTROL_TREE = 32910,
    ID_ZONE_TREE = 32911,
    ID_UNASSIGNED_ONLY = 32912,
    ID_SEPARATE_ALL = 32913,
    ID_SEPARATE_USED = 32914,
    ID_SEPARATE_COMMON = 32915,
    ID_NO_SEPARATION = 32916,
    ID_DELETE_DEVICE = 32917,
  };
  // Separation modes (ID_SEPARATE_ALL + mode).
  enum : int { SEPARATE_ALL = 0, SEPARATE_USED = 1, SEPARATE_COMMON = 2, SEPARATE_NONE = 3 };

  explicit CLibDeviceView(QWidget* parent = nullptr);
  ~CLibDeviceView() override;

  // `dragFrame` answers the lists' drags; without one, the window itself where it is one.
  void SetMainFrame(IPaneFrame* frame, IDragDropFrame* dragFrame = nullptr);
  IPaneFrame* MainFrame() const { return m_pMainFrame; }
  // Empties every list; with a main window that has a project, the toolbar follows.
  void Refresh();
  void UpdateToolbar();
  // The list index of the current tab; -1 without one.
  int GetCurrentList() const;
  void OnToolbarCommand(int id);
  // Notifications 1014 and 1015 of a list: an editor over the first selected item.
  void StartLabelEdit();
  // True when the text differs from the name of the item's device; renames nothing.
  virtual bool CommitLabel(int item, const QString& text);

  // Operations nothing in the program calls.
  QPoint GetToolbarButtonPoint(int index) const;
  void ClearList(int index);

  QTabWidget* TabControl() const { return m_pTabs; }
  CDragDropListCtrl* List(int index) const;
  QAction* ToolAction(int id) const;

  std::array<int, kListCount> m_nTabLists;  // the list each tab shows; -1: none
  int m_nReserved = 0xFFFF;
  int m_nSeparationMode = SEPARATE_NONE;
  int m_bFilter = 0;
  int m_bReserved = 0;

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;
  bool event(QEvent* e) override;

private:
  // Commands change nothing without a main window or while a contextual ribbon tab is active.
  bool CommandsAllowed() const;

  std::array<CDragDropListCtrl*, kListCount> m_Lists{};
  IDragDropFrame* m_pDragFrame = nullptr;  // what the lists ask while dragging
  QTabWidget* m_pTabs = nullptr;
  IPaneFrame* m_pMainFrame = nullptr;
};

namespace paneart {
// The device library's icons, 32 x 32, one per image number.
std::vector<QIcon> LibraryImageList();
}  // namespace paneart
