#include "ui/treebuildsoon.h"

#include "platform/turnbudget.h"

#include <QTimer>
#include <QTreeWidget>

namespace {

// The build waits for a turn whose share is not spent, a few passes at most.
constexpr int kWaitPasses = 4;

}  // namespace

TreeBuildSoon::TreeBuildSoon(QObject* context, std::function<void()> build)
    : m_pContext(context), m_build(std::move(build)) {}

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
  const unsigned ask = ++m_nAsk;
  m_bPending = true;
  Step(ask, 0);
}

void TreeBuildSoon::Built() {
  ++m_nAsk;
  m_bPending = false;
  // The old items go on a pass after the build, unless another emptying asks for a build first.
  if (!m_Gone.empty())
    QTimer::singleShot(0, m_pContext, [this] {
      if (!m_bPending)
        m_Gone.clear();
    });
}

// The first pass after the one that emptied the tree holds that pass's paint: the build comes
// on the pass after it at the earliest.
void TreeBuildSoon::Step(unsigned ask, int passes) {
  QTimer::singleShot(0, m_pContext, [this, ask, passes] {
    if (ask != m_nAsk)
      return;  // built since, or asked for again
    if (passes == 0 || (passes < kWaitPasses && qxms::TurnShareSpent())) {
      Step(ask, passes + 1);
      return;
    }
    qxms::NoteTurnWork();
    m_build();
    if (ask == m_nAsk)
      Built();
  });
}
