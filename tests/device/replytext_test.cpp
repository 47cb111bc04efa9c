#include "device/replytext.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyText, MidStopsAtTheEnd) {
  const QString text = QStringLiteral("abcdef");
  const struct { qsizetype pos, n; const char* want; } cases[] = {
      {0, -1, "abcdef"}, {2, 3, "cde"}, {4, 10, "ef"}, {6, 2, ""}, {99, 2, ""}, {-5, 2, "ab"}, {3, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MidClamped(text, c.pos, c.n).toString(), c.want) << c.pos << "," << c.n;
}

TEST(ReplyText, CursorMovesForwardOnly) {
  const QString text = QStringLiteral("A = 1--\rB = 22--\rC = 3");
  ReplyCursor c(text);
  QStringView v;
  EXPECT_FALSE(c.Consume(u"Z"));
  EXPECT_EQ(c.Pos(), 0);
  ASSERT_TRUE(c.TakeTerminated(u"B =", v));
  EXPECT_EQ(v.toString(), " 22");
  EXPECT_TRUE(c.StartsWith(u"--\r"));            // continues at the terminator
  EXPECT_FALSE(c.TakeTerminated(u"A =", v));     // behind the working text now
  EXPECT_FALSE(c.TakeTerminated(u"C =", v));     // no terminator: nothing moves
  EXPECT_TRUE(c.StartsWith(u"--\r"));
  ASSERT_TRUE(c.Consume(u"C = "));
  EXPECT_EQ(c.Number(2), 3u);                    // a field cut by the end of the text
  EXPECT_EQ(c.Number(2, 5), 0u);                 // a field past the end is empty
  c.Skip(100);
  EXPECT_EQ(c.Size(), 0);
  EXPECT_EQ(c.Mid(0, 4).size(), 0);
  EXPECT_EQ(ReplyCursor(text, 999).Size(), 0);
}

}  // namespace
