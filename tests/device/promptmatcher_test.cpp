// The per-byte prompt matcher gives PromptCompletes' answer for every reply text it is shown,
// whether the text grew by one byte or was changed under it (emptied, replaced, cut at the
// front, grown while another mode collected it).
#include "device/replyparser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(PromptMatcher, AnswersAsTheWholeTestForGrowingAndChangedTexts) {
  // Pieces that make prompts, near misses and windows with room to spare.
  const std::vector<std::string> pieces = {"QX-", "HC4100>", "Tar8x8>", "NV540>", "QRN4x2>", "QRN4x2Vel>",
                                           "RL300>", ">", "\r", "\n", " ", "x", "-- 08: Input = ", "abcdefghijklmn"};
  std::mt19937 rng(15);
  for (int linkKind : {0, 1, 2, 3, 11, 32, 34, 38}) {
    PromptMatcher matcher;
    ReplyBytes reply;
    const auto check = [&] {
      ASSERT_EQ(matcher.Completes(linkKind, reply), PromptCompletes(linkKind, QString(reply.View())))
          << linkKind << " " << reply.Bytes().last(std::min<qsizetype>(24, reply.Size())).toByteArray().toStdString();
    };
    for (int step = 0; step < 4000; ++step) {
      const unsigned pick = rng() % 100;
      if (pick < 2) {
        reply.Clear();  // a send starts the text afresh
      } else if (pick < 4) {
        const std::string whole = pieces[rng() % pieces.size()] + pieces[rng() % pieces.size()];
        reply.Assign(QByteArrayView(whole.data(), static_cast<qsizetype>(whole.size())));  // replaced whole
      } else if (pick < 5 && !reply.IsEmpty()) {
        reply.DropFront(static_cast<qsizetype>(rng() % reply.Size()));  // cut at the front
      } else if (pick < 12) {
        for (char c : pieces[rng() % pieces.size()])  // grown while another mode collected it
          reply.Append(static_cast<uint8_t>(c));
        continue;
      } else {
        for (char c : pieces[rng() % pieces.size()]) {
          reply.Append(static_cast<uint8_t>(c));
          check();
        }
        continue;
      }
      check();
    }
  }
}

// The count since the last prompt end follows every change of the text.
TEST(PromptMatcher, ReplyBytesCountSinceTheLastPromptEnd) {
  ReplyBytes reply;
  EXPECT_GE(reply.SinceEnd(), PromptMatcher::kTail);
  const std::string text = "ab>cde";
  for (char c : text)
    reply.Append(static_cast<uint8_t>(c));
  EXPECT_EQ(reply.SinceEnd(), 3);
  const uint8_t run[] = {'f', 'g'};
  reply.AppendRun(run, 2);
  EXPECT_EQ(reply.SinceEnd(), 5);
  reply.DropFront(2);
  EXPECT_EQ(reply.Bytes(), QByteArrayView(">cdefg"));
  EXPECT_EQ(reply.SinceEnd(), 5);
  reply.DropFront(1);  // the '>' itself goes
  EXPECT_GE(reply.SinceEnd(), PromptMatcher::kTail);
  reply.Assign("x>yz>");
  EXPECT_EQ(reply.SinceEnd(), 0);
  EXPECT_EQ(reply.Text(), QStringLiteral("x>yz>"));
  reply.Clear();
  EXPECT_TRUE(reply.IsEmpty());
  EXPECT_GE(reply.SinceEnd(), PromptMatcher::kTail);
}

}  // namespace
