// The view of the IP Receivers and IP Transmitters panes: the units the last network scan
// found, as a state tree whose items carry the transmitter or receiver records. The request
// ring fills it; its toolbar's buttons have no effect.
#pragma once

#include "app/panes/paneview.h"
#include "app/overip/statetreectrl.h"

class COverIPRing;

class COverIPView : public CPaneView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 362,
    kTreeId = 702,
    ID_FIRST_TOOL = 32831,  // 32831..32835
    ID_LAST_TOOL = 32835,
  };

  explicit COverIPView(QWidget* parent = nullptr);
  ~COverIPView() override;

  void SetRing(COverIPRing* ring) { m_pRing = ring; }
  // Nonzero: the receivers (pane 132); 0: the transmitters (pane 133).
  void SetReceiverList(int receivers) { m_bReceiverList = receivers; }
  int IsReceiverList() const { return m_bReceiverList; }
  // Null until the pane first shows.
  CStateTreeCtrl* Tree() const { return m_pTree; }

  // Empties the tree and, with a ring, has it list the records again; nothing before the pane
  // first shows.
  void RefreshTree();
  void OnToolbarCommand(int id);
  // Screen centre of toolbar control `index`; (0, 0) without it.
  QPoint GetToolBarButtonCenter(int index) const;

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;
  // The tree's commands end here, handled by nothing.
  bool event(QEvent* e) override;

private:
  CStateTreeCtrl* m_pTree = nullptr;  // a child of the view, made at the pane's first showing
  COverIPRing* m_pRing = nullptr;
  int m_bReceiverList = 0;
};
