#include "ui/coloredit.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QColor ButtonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

// The colour the edit paints well inside its frame, away from the text.
QColor PaintedBackground(CColorEdit& edit) {
  QImage image(edit.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  edit.render(&image);
  return image.pixelColor(edit.width() - 8, edit.height() / 2);
}

TEST(ColorEdit, ReadOnlySwitchAndBackground) {
  CColorEdit edit;
  EXPECT_EQ(edit.GetTextColor(), QColor(0, 0, 0));
  EXPECT_EQ(edit.GetBkColor(), ButtonFace());
  struct Step {
    int flag;
    QColor back;
    bool readOnly;
  } steps[] = {
      {1, ButtonFace(), true},          // a fresh field locked keeps the button face
      {0, QColor(255, 255, 255), false},  // unlocked: white
      {1, QColor(255, 255, 255), true},   // locked again: white stays
      {2, QColor(255, 255, 255), true},   // only exactly 1 keeps the background
  };
  for (const Step& s : steps) {
    edit.SetReadOnly(s.flag);
    EXPECT_EQ(edit.GetBkColor(), s.back) << s.flag;
    EXPECT_EQ(edit.isReadOnly(), s.readOnly) << s.flag;
  }
}

// Both pairs paint alike whether the field is locked or not.
TEST(ColorEdit, PairsPaintTheSameLockedOrNot) {
  CColorEdit edit;
  edit.resize(120, 24);
  edit.setText("x");
  for (auto [text, back] : {std::pair{FieldColors::kEditedText, FieldColors::kEditedBack},
                            std::pair{FieldColors::kAsReadText, FieldColors::kAsReadBack}}) {
    edit.SetTextColor(text);
    edit.SetBkColor(back);
    EXPECT_EQ(edit.GetTextColor(), text);
    for (bool readOnly : {false, true}) {
      edit.setReadOnly(readOnly);
      EXPECT_EQ(PaintedBackground(edit), back) << readOnly;
      EXPECT_EQ(edit.palette().color(QPalette::Text), text);
    }
  }
  EXPECT_EQ(FieldColors::kEditedText, QColor(220, 0, 24));
  EXPECT_EQ(FieldColors::kEditedBack, QColor(180, 255, 180));
}

}  // namespace
