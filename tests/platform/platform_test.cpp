#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/message.h"
#include "platform/text8.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <thread>

namespace {

class Receiver : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == qxms::QxmsMessageEvent::EventType()) {
      auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
      got.push_back({m->message, m->wParam, m->lParam});
      return true;
    }
    return QObject::event(e);
  }
  struct Msg { unsigned message; uintptr_t w; intptr_t l; };
  std::vector<Msg> got;
};

TEST(Platform, PostedMessagesArriveOnTheUiThreadFromAnyThread) {
  Receiver r;
  qxms::QtMessagePoster poster(&r);
  std::thread worker([&] { poster.PostMessage(qxms::WM_SERIAL_DATA, 8, 0); });
  worker.join();
  poster.PostMessage(qxms::WM_PROGRESS_FINISH, 1, -1);
  QCoreApplication::sendPostedEvents(&r);
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].message, 6308u);
  EXPECT_EQ(r.got[0].w, 8u);
  EXPECT_EQ(r.got[1].message, 1616u);
  EXPECT_EQ(r.got[1].l, -1);
}

TEST(Platform, EightBitText) {
  EXPECT_EQ(qxms::ToEightBit(QString::fromUtf8("A\xC3\xBF\xC4\x80")), std::string("A\xFF?"));
  EXPECT_EQ(qxms::FromEightBit(std::string("A\xFF")), QString::fromUtf8("A\xC3\xBF"));
}

TEST(Platform, ProgramFolderFollowsQxmsHome) {
  TempHome home;
  EXPECT_EQ(qxms::ProgramFolder(), home.Path());
  EXPECT_TRUE(qxms::ProgramFolder().endsWith('/'));
}

TEST(Platform, FakeClock) {
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  const int64_t t0 = qxms::Clock().NowSeconds();
  clock.Advance(2500);
  EXPECT_EQ(qxms::Clock().NowSeconds(), t0 + 2);
  EXPECT_EQ(qxms::Clock().SteadyMs(), 2500);
  qxms::SetClock(nullptr);
  EXPECT_GT(qxms::Clock().NowSeconds(), t0);
}

}  // namespace
