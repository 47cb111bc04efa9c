#include "ui/treebuildsoon.h"

#include <QTimer>
#include <QTreeWidget>

namespace {

// The first pass after the one that emptied the tree holds that pass's paint: the build comes on
// the pass after it at the earliest, in a turn whose share is not spent, a few passes at most.
constexpr qxms::TurnWaitRule kBuildWait{.roomMs = 0, .keepMs = 0, .busyTurns = 3, .giveUp = false, .firstPasses = 1};

}  // namespace

TreeBuildSoon::TreeBuildSoon(QObject* context, std::function<void()> build)
    : m_pContext(context), m_build(std::move(build)), m_Wait(context, kBuildWait) {}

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
  if (!m_Gone.empty())
    QTimer::singleShot(0, m_pContext, [this] {
      if (!m_bPending)
        m_Gone.clear();
    });
}
