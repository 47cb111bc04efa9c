// The main window's first expose: its buffer made and its panes laid out before it is mapped.
#include "app/mainfrm.h"
#include "common/testutil.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// What the window's first expose finds, seen before the toolkit paints for it.
struct FirstExposeWatch : QObject {
  QWidget* window = nullptr;
  QWidget* pane = nullptr;
  bool seen = false;
  QSize storeSize;
  const uchar* bits = nullptr;
  QRect paneGeometry;

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Expose || seen)
      return false;
    seen = true;
    storeSize = window->backingStore()->size();
    bits = Bits(window);
    paneGeometry = pane->geometry();
    return false;
  }
  static const uchar* Bits(QWidget* window) {
    const auto* image = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
    return image ? image->constBits() : nullptr;
  }
};

TEST(FirstExpose, FindsTheBufferMadeAndThePanesWhereTheyStayAndShowsWhatTheWidgetsDraw) {
  TempHome home;
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.resize(1280, 800);
  FirstExposeWatch watch;
  watch.window = &f;
  watch.pane = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_DEVICES);
  ASSERT_TRUE(watch.pane);
  f.showNormal();  // as the program shows it
  ASSERT_TRUE(f.windowHandle());
  f.windowHandle()->installEventFilter(&watch);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(100);  // whatever the show posted has run
  ASSERT_TRUE(watch.seen);

  // The buffer was made at the window's size before the expose, and the expose painted into it
  // rather than into a new one.
  EXPECT_EQ(watch.storeSize, f.size());
  EXPECT_NE(watch.bits, nullptr);
  EXPECT_EQ(FirstExposeWatch::Bits(&f), watch.bits);
  EXPECT_EQ(f.backingStore()->size(), f.size());

  // The first arrangement's pane sizes were laid out before the first paint: no later pass
  // moves the panes that paint drew.
  EXPECT_EQ(watch.paneGeometry, watch.pane->geometry());
  EXPECT_GT(watch.pane->width(), watch.pane->minimumSizeHint().width());

  // What the window shows is what its widgets draw now: nothing of the paint made before the
  // show is left where the expose did not paint.
  const auto* shown = dynamic_cast<const QImage*>(f.backingStore()->paintDevice());
  ASSERT_TRUE(shown);
  const QImage drawn = f.grab().toImage().convertToFormat(shown->format());
  ASSERT_EQ(drawn.size(), shown->size());
  EXPECT_EQ(drawn, *shown);
}

}  // namespace
