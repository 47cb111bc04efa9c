/*
 * Checks that a common dialog paints its background in the colour its source gives, keeps the same
 * brush while that colour is unchanged, and stays open on Enter, Escape, OK and close. The painted
 * colour is read from a grabbed picture, so those checks go through real painting.
 */
#include "ui/commondlg.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Source : IColourSource {
  QColor BackgroundColour() const override {
    ++asked;
    return colour;
  }
  QColor colour;
  // Mutable because the const query counts itself.
  mutable int asked = 0;
};

// The dialogs measured here hold no controls, so the centre shows plain background.
QColor CentrePixel(CCommonDlg& d) {
  const QImage image = d.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(CommonDlg, BrushFollowsTheColourSource) {
  CCommonDlg d;
  d.resize(120, 80);
  const QColor window = d.palette().color(QPalette::Window);
  // No source: no brush, the palette's window colour.
  EXPECT_EQ(CentrePixel(d), window);
  EXPECT_EQ(d.Brush(), nullptr);

  Source source;
  source.colour = QColor(30, 90, 160);
  d.m_pColourSource = &source;
  EXPECT_EQ(CentrePixel(d), source.colour);
  const QBrush* first = d.Brush();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->color(), source.colour);
  EXPECT_EQ(CentrePixel(d), source.colour);
  EXPECT_EQ(d.Brush(), first);  // unchanged colour, same brush
  EXPECT_GE(source.asked, 2);

  source.colour = QColor(200, 180, 40);
  EXPECT_EQ(CentrePixel(d), source.colour);
  ASSERT_NE(d.Brush(), first);  // replaced once
  const QBrush* second = d.Brush();
  EXPECT_EQ(second->color(), source.colour);
  // Refreshing with an unchanged colour must keep the brush object, not just an equal colour.
  d.RefreshBrush();
  EXPECT_EQ(d.Brush(), second);

  d.m_pColourSource = nullptr;  // the last colour stays
  EXPECT_EQ(CentrePixel(d), QColor(200, 180, 40));
}

TEST(CommonDlg, EnterAndEscapeLeaveItOpen) {
  CCommonDlg d;
  d.SetTemplate(100, 40, DialogFont(8));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  // Being the default button, OK is what Enter would normally press in a dialog.
  ok->setDefault(true);
  d.AddControl(qxms::IDOK, ok, 10, 10, 40, 14);
  QObject::connect(ok, &QPushButton::clicked, &d, [&d] { d.OnOK(); });
  ASSERT_TRUE(d.Create(nullptr));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(&d, key);
    EXPECT_TRUE(d.isVisible()) << key;
  }
  QTest::mouseClick(ok, Qt::LeftButton);  // OK itself closes nothing either
  d.close();
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.IsWindowOpen());
}

}  // namespace
