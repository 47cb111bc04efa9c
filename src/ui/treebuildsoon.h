// A pane's tree whose items point at objects that are about to go: the items leave the tree at
// once, so no paint or input reaches them, and the tree is built again on a later turn of the
// loop. Emptying costs the tree one removal per top item; the build and the deletion of the old
// items each come on a pass of their own.
#pragma once

#include "platform/turnwait.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTreeWidget;
class QTreeWidgetItem;

class TreeBuildSoon {
public:
  // `build` makes the whole tree again; `context` ends what is pending when it goes.
  TreeBuildSoon(QObject* context, std::function<void()> build);
  ~TreeBuildSoon();

  // Takes every item out of `tree` now and builds it again a few passes later.
  void EmptyNowBuildSoon(QTreeWidget& tree);
  // Takes every item out of `tree` now, deleted on a later pass; the build is the caller's.
  void EmptyNow(QTreeWidget& tree);
  // The tree was built: a build still pending is not needed.
  void Built();
  // A build is asked for and has not come yet.
  bool Pending() const { return m_bPending; }

private:
  void TakeItems(QTreeWidget& tree);

  QObject* m_pContext;
  std::function<void()> m_build;
  qxms::TurnWait m_Wait;  // the build
  qxms::TurnWait m_DeleteWait;  // the old items' deletion
  bool m_bPending = false;
  std::vector<std::unique_ptr<QTreeWidgetItem>> m_Gone;  // out of the tree, not yet deleted
};
