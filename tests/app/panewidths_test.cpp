// The side panes of a window made narrow and wide again take back the widths they had.
#include "app/docking/panewidths.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

}  // namespace

TEST(PaneWidths, ANarrowedWindowGivesItsSidePanesBackTheirWidths) {
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("canvas")));
  auto* left = new QDockWidget(QStringLiteral("Devices"), &window);
  left->setWidget(new QLabel(QStringLiteral("192.168.001.100 (QX-HC4100 \"Hall\")")));
  auto* right = new QDockWidget(QStringLiteral("Properties"), &window);
  right->setWidget(new QLabel(QStringLiteral("Properties")));
  window.addDockWidget(Qt::LeftDockWidgetArea, left);
  window.addDockWidget(Qt::RightDockWidgetArea, right);
  new CPaneWidths(&window);
  window.resize(1400, 800);
  window.show();
  Settle();
  window.resizeDocks({left, right}, {320, 360}, Qt::Horizontal);  // as a splitter drag would
  Settle();
  const int leftWidth = left->width(), rightWidth = right->width();
  ASSERT_GE(leftWidth, 300);
  ASSERT_GE(rightWidth, 340);

  window.resize(400, 600);
  Settle();
  ASSERT_LT(left->width() + right->width(), leftWidth + rightWidth) << "the narrow window squeezes them";
  window.resize(1400, 800);
  Settle();
  EXPECT_NEAR(left->width(), leftWidth, 2);
  EXPECT_NEAR(right->width(), rightWidth, 2);

  // A height change alone keeps them.
  window.resize(1400, 700);
  Settle();
  EXPECT_NEAR(left->width(), leftWidth, 2);
}
