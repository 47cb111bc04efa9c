// The view of the Devices pane: what the last scan or connection found, as the main window's
// Devices tree builder lays it out. The view keeps the user's place and selection across
// rebuilds, and a click selects the item's object in the main window.
#pragma once

#include "app/panes/paneview.h"
#include "ui/dragdroptreectrl.h"
#include "ui/treebuildsoon.h"

class IPaneFrame;
class QTreeWidgetItem;

class CSProjectView : public CPaneView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 360,
    kTreeId = 700,
    ID_SHOW_AS_TREE = 32920,
    ID_SHOW_AS_ICONS = 32921,
    ID_NETWORK_SCAN = 32922,
    ID_ADD_TO_SCAN = 32923,
    ID_CONNECT_LAN = 32924,
    ID_CONNECT_USB = 32925,
  };
  // The toolbar's pictures (paneart::ToolbarIcon names), in the buttons' order: the pane shows at
  // start, so the start reads them ahead.
  static constexpr const char* kToolbarPictures[] = {"network_tree", "device_icons", "network_scan",
                                                     "add_to_scan",  "lan_device",   "usb_device"};
  // Item images the view acts on.
  enum : int {
    kKindWall = 6,
    kKindIPSwitcher = 8,
    kKindNV540Switcher = 9,
    kKindControllers = 10,
    kKindSwitchers = 11,
    kKindProcessors = 12,
    kKindTransmitter = 18,
    kKindReceiver = 19,
    kKindEncoder = 20,
    kKindDecoder = 21,
    kKindInput = 22,
    kKindOutput = 23,
    kKindDevice = 24,
  };

  explicit CSProjectView(QWidget* parent = nullptr);
  ~CSProjectView() override;

  void SetMainFrame(IPaneFrame* frame);
  IPaneFrame* MainFrame() const { return m_pMainFrame; }
  CDragDropTreeCtrl* Tree() const { return m_pTree; }

  void RefreshTree(bool keepPosition);
  // The objects behind the items are about to go: the tree is empty at once and built again
  // on a later turn (a direct RefreshTree in between makes that build unneeded).
  void RefreshTreeSoon();
  bool TreeBuildPending() const { return m_BuildSoon.Pending(); }
  void OnToolbarCommand(int id);
  void OnTreeSelect();
  void OnTreeRightClick();
  QAction* ToolAction(int index) const;

  // Operations nothing in the program calls.
  QPoint GetToolbarButtonPoint(int index) const;
  void* GetDropTarget(int& position) const;
  bool IsDropBefore() const;
  QTreeWidgetItem* FindItemByText(const QString& text) const;

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;
  bool event(QEvent* e) override;

private:
  // The first visible item, noted to be found again after a build (its data is compared while
  // its object may be gone, and read only once the main window still holds it).
  struct TopItem {
    int kind = -1;
    void* data = nullptr;
    bool noted = false;
  };
  TopItem NoteTopItem() const;
  void Build(TopItem top);
  void UpdateToolbar();
  void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  QTreeWidgetItem* FindAgain(int kind, void* data) const;
  QTreeWidgetItem* ChooseSelection() const;

  CDragDropTreeCtrl* m_pTree;  // a child of the view
  IPaneFrame* m_pMainFrame = nullptr;
  TopItem m_SoonTop;  // the place to keep in the build that comes soon
  TreeBuildSoon m_BuildSoon;
};
