#include "ui/treebuildsoon.h"

#include <QTreeWidget>

namespace {

// The first pass after the one that emptied the tree holds that pass's paint: the build comes on
// the pass after it at the earliest, in a turn whose share is not spent, a few passes at most.
constexpr qxms::TurnWaitRule kBuildWait{.roomMs = 0, .keepMs = 0, .busyTurns = 3, .giveUp = false, .firstPasses = 1};
// The old items of a large tree take milliseconds to delete: on a pass after the one that took
// them out, in a turn with that room (the command that emptied the tree, and the panel or paint
// after it, may fill the turn they share).
constexpr qxms::TurnWaitRule kDeleteWait{.roomMs = 3, .keepMs = 0, .busyTurns = 4, .giveUp = false, .firstPasses = 1};

}  // namespace

TreeBuildSoon::TreeBuildSoon(QObject* context, std::function<void()> build)
    : m_pContext(context), m_build(std::move(build)), m_Wait(context, kBuildWait), m_DeleteWait(context, kDeleteWait) {}

TreeBuildSoon::~TreeBuildSoon() = default;

void TreeBuildSoon::TakeItems(QTreeWidget& tree) {
  while (tree.topLevelItemCount() > 0)
    m_Gone.emplace_back(tree.takeTopLevelItem(tree.topLevelItemCount() - 1));
}

void TreeBuildSoon::EmptyNow(QTreeWidget& tree) {
  TakeItems(tree);
  Built();
}

void TreeBuildSoon::EmptyNowBuildSoon(QTreeWidget& tree) {
  TakeItems(tree);
  m_bPending = true;
  m_Wait.Ask([this] {
    m_build();
    if (m_bPending)
      Built();
  });
}

void TreeBuildSoon::Built() {
  m_Wait.Drop();
  m_bPending = false;
  // The old items go on a pass after the build, unless another emptying asks for a build first.
  if (!m_Gone.empty() && !m_DeleteWait.Pending())
    m_DeleteWait.Ask([this] {
      if (!m_bPending)
        m_Gone.clear();
    });
}
