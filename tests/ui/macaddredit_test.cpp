/*
 * Feeds keys, clipboard pastes and setter calls to a masked edit and compares the resulting text,
 * caret and clipboard. The first two tests walk tables with a fresh edit for each row, while the
 * last one keeps a single edit and builds on its earlier calls. The expected texts show the rules:
 * separators are filled in, letters become capitals, and erasing in the middle leaves 0 instead of
 * shifting the rest.
 */
#include "ui/macaddredit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr char kFull[] = "00:11:22:33:44:55";

// One editing step: start text and selection (start, length; length 0: caret), the keys, then
// the text, caret and clipboard expected.
struct Case {
  const char* name;
  const char* text;
  int selStart;
  int selLen;
  const char* keys;  // typed characters; "\b" Backspace, "\x7f" Delete, "^X"-style Ctrl+letter
  const char* shown;
  int caret;
  const char* clipboardAfter;  // nullptr: unchanged
};

// A '^' takes the following character too and turns it into a key by its distance from 'A': "^X"
// gives Qt::Key_A + 23, which is Key_X. The letter must therefore be a capital, and '^' cannot end
// the string.
void Press(CMACAddrEdit& e, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    if (*k == '\b')
      QTest::keyClick(&e, Qt::Key_Backspace);
    else if (*k == '\x7f')
      QTest::keyClick(&e, Qt::Key_Delete);
    else if (*k == '^')
      QTest::keyClick(&e, static_cast<Qt::Key>(Qt::Key_A + (*++k - 'A')), Qt::ControlModifier);
    else
      QTest::keyClick(&e, *k);
  }
}

TEST(MACAddrEdit, EditingKeepsTheMask) {
  // Positions count separators. With the caret at 5, Backspace clears the digit at index 4, so
  // "00:11" becomes "00:10" and the caret moves to 4. A selection reaching the end is removed
  // outright, since no later digits need to hold their places.
  const Case cases[] = {
      {"typed", "", 0, 0, "abc", "AB:C", 4, nullptr},
      {"separator typed", "AB", 2, 0, ":c", "AB:C", 4, nullptr},
      {"not accepted", "AB", 2, 0, "g-", "AB", 2, nullptr},
      {"full, caret at end", kFull, 17, 0, "7", kFull, 17, nullptr},
      {"overwrites in place", kFull, 3, 0, "9", "00:91:22:33:44:55", 4, nullptr},
      {"backspace at end", "AB:C", 4, 0, "\b", "AB:", 3, nullptr},
      {"backspace in the middle", kFull, 5, 0, "\b", "00:10:22:33:44:55", 4, nullptr},
      {"delete", kFull, 6, 5, "\x7f", "00:11:00:00:44:55", 6, nullptr},
      {"delete to the end", kFull, 12, 5, "\x7f", "00:11:22:33:", 12, nullptr},
      {"cut", kFull, 6, 5, "^X", "00:11:00:00:44:55", 6, "22:33"},
      {"copy", kFull, 6, 5, "^C", kFull, 6, "22:33"},
      {"insert and other ctrl keys", "AB", 2, 0, "^Z^A", "AB", 2, nullptr},
  };
  for (const Case& c : cases) {
    CMACAddrEdit e;
    QApplication::clipboard()->setText("clip");
    e.setText(c.text);
    if (c.selLen)
      e.setSelection(c.selStart, c.selLen);
    else
      e.setCursorPosition(c.selStart);
    Press(e, c.keys);
    // Insert follows the keys of every row and must change nothing.
    QTest::keyClick(&e, Qt::Key_Insert);
    EXPECT_EQ(e.text(), c.shown) << c.name;
    // After a copy the selection is still there and the cursor sits at its end, 11 for a selection
    // of 5 from 6, so its start is compared instead.
    EXPECT_EQ(e.hasSelectedText() ? e.selectionStart() : e.cursorPosition(), c.caret) << c.name;
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboardAfter ? c.clipboardAfter : "clip")
        << c.name;
  }
}

TEST(MACAddrEdit, Paste) {
  // In ":ef:zz" the separators fall on their own places and each z, not being a valid digit, is
  // stored as 0.
  struct PasteCase {
    const char* text;
    int selStart;
    int selLen;
    const char* clip;
    const char* shown;
  } cases[] = {
      {"", 0, 0, kFull, kFull},
      {kFull, 17, 0, "AA:BB", kFull},  // a full text takes nothing more
      {"AB:CD", 5, 0, ":ef:zz", "AB:CD:EF:00"},
      {kFull, 3, 5, "ab-cd", "00:AB:CD:33:44:55"},  // the separator place keeps its own
  };
  for (const PasteCase& c : cases) {
    CMACAddrEdit e;
    e.setText(c.text);
    if (c.selLen)
      e.setSelection(c.selStart, c.selLen);
    else
      e.setCursorPosition(c.selStart);
    QApplication::clipboard()->setText(c.clip);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), c.shown) << c.text << " + " << c.clip;
  }
  CMACAddrEdit e;
  QApplication::clipboard()->clear();
  EXPECT_FALSE(e.PasteMasked());
}

TEST(MACAddrEdit, DigitsAndSetters) {
  CMACAddrEdit e;
  for (auto [in, shown, digits] :
       {std::tuple{"0011223344AA", "00:11:22:33:44:AA", "0011223344AA"},
        std::tuple{"0g", "00", "00"}, std::tuple{"abc", "AB:C", "ABC"},
        std::tuple{"00112233445566", "00:11:22:33:44:55", "001122334455"}}) {
    EXPECT_TRUE(e.SetDigits(in));
    EXPECT_EQ(e.text(), shown) << in;
    EXPECT_EQ(e.GetDigits(), digits) << in;
  }
  // setText goes around the mask. GetDigits skips the separator and reads the invalid x as 0,
  // giving 0, 0, 1.
  e.setText("0x:1");
  EXPECT_EQ(e.GetDigits(), "001");

  EXPECT_FALSE(e.SetMask("::::"));
  EXPECT_FALSE(e.SetMask("#"));
  EXPECT_FALSE(e.SetMask(QString(255, QLatin1Char('#'))));
  EXPECT_EQ(e.GetMask(), "##:##:##:##:##:##");
  EXPECT_EQ(e.text(), "0x:1") << "a refused mask keeps the text";
  EXPECT_FALSE(e.SetValidChars({}));
  EXPECT_TRUE(e.IsValidChar('F'));
  EXPECT_FALSE(e.IsValidChar('f'));

  ASSERT_TRUE(e.SetMask("###-#"));
  EXPECT_EQ(e.text(), "");
  ASSERT_TRUE(e.SetValidChars({'X', '1'}));
  // The a is refused without using up a place, so the last 1 lands behind the separator that the
  // mask supplies.
  QTest::keyClicks(&e, "x1ax1");
  EXPECT_EQ(e.text(), "X1X-1");
}

}  // namespace
