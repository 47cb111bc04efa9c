// A message box is wide enough for its title, however short its text.
#include "ui/qtprompts.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <gtest/gtest.h>

TEST(QtPrompts, AMessageBoxIsWideEnoughForItsTitle) {
  const QString title = QStringLiteral("Create New Video Wall is Failed.");
  auto width = [&](bool widened) {
    QMessageBox box(QMessageBox::Critical, title, QStringLiteral("Please Enter the Name."), QMessageBox::Ok);
    if (widened)
      WidenForTitle(box);
    box.adjustSize();
    return box.width();
  };
  // The title is measured in bold, on a copy of the message box's own font.
  QFont bold = QMessageBox().font();
  bold.setBold(true);
  const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
  // Shows first that the text alone does not make the box wide enough; otherwise the second check
  // would pass without WidenForTitle doing anything.
  ASSERT_LT(width(false), titleWidth + 100) << "the short text alone makes a narrower box";
  EXPECT_GE(width(true), titleWidth + 100);
}
