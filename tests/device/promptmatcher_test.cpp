// The per-character prompt matcher gives PromptCompletes' answer for every text it is shown,
// whether the text grew by one character or was changed under it.
#include "device/replyparser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(PromptMatcher, AnswersAsTheWholeTestForGrowingAndChangedTexts) {
  // Pieces that make prompts, near misses and windows with room to spare.
  const std::vector<QString> pieces = {"QX-", "HC4100>", "Tar8x8>", "NV540>", "QRN4x2>", "QRN4x2Vel>",
                                       "RL300>", ">", "\r", "\n", " ", "x", "-- 08: Input = "};
  std::mt19937 rng(15);
  for (int linkKind : {0, 1, 2, 3, 11, 32, 34, 38}) {
    PromptMatcher matcher;
    QString text;
    for (int step = 0; step < 4000; ++step) {
      const unsigned pick = rng() % 100;
      if (pick < 2) {
        text.clear();  // a send starts the text afresh
      } else if (pick < 4) {
        text = pieces[rng() % pieces.size()] + pieces[rng() % pieces.size()];  // replaced whole
      } else if (pick < 5 && !text.isEmpty()) {
        text.remove(0, rng() % text.size());  // cut at the front
      } else if (pick < 12) {
        text += pieces[rng() % pieces.size()];  // grown while another mode collected it
        continue;
      } else {
        const QString& piece = pieces[rng() % pieces.size()];
        for (const QChar c : piece) {
          text.append(c);
          ASSERT_EQ(matcher.Completes(linkKind, text), PromptCompletes(linkKind, text))
              << linkKind << " " << text.right(24).toStdString();
        }
        continue;
      }
      ASSERT_EQ(matcher.Completes(linkKind, text), PromptCompletes(linkKind, text))
          << linkKind << " " << text.right(24).toStdString();
    }
  }
}

}  // namespace
