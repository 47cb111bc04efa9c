/*
 * Drives the compile box modally against a small owner whose running byte the tests set by hand.
 * Most steps call OnTimer directly from the RunModal callback, so the ticks are counted exactly;
 * one case lets the real timer close the box. A cleared byte ends it with IDOK and m_bStopped 0,
 * while the Stop button gives IDOK with m_bStopped 1.
 */
#include "ui/dialogflowcompiler.h"
#include "ui/modal.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The main window as the box sees it: a window and its compile-running byte.
struct Owner {
  // A position away from the origin lets a test tell a box moved to the owner's corner from one
  // left at 0,0.
  Owner() { window.setGeometry(140, 90, 500, 400); }
  QWidget window;
  uint8_t running = 1;
  // Must stay last: members are built in order and this one is initialised from the two above.
  CCompileFlagOwner view{&window, running};
};

TEST(FlowCompiler, AClearFlagEndsTheBoxAtTheFirstTick) {
  Owner owner;
  owner.running = 0;
  CDialogFlowCompiler d;
  d.m_pOwner = &owner.view;
  bool timerRunning = false;
  QPoint at;
  const int result = RunModal(d, [&] {
    // Read before the tick, because a tick with a clear flag stops the timer.
    timerRunning = d.m_bTimerRunning;
    at = d.pos();
    d.OnTimer(CDialogFlowCompiler::kTimerId);
  });
  EXPECT_TRUE(timerRunning);
  EXPECT_EQ(at, owner.window.frameGeometry().topLeft());
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_FALSE(d.m_bTimerRunning);
  EXPECT_EQ(d.m_bStopped, 0);
}

TEST(FlowCompiler, TheSpinnerTurnsWhileTheCompilationRuns) {
  Owner owner;
  CDialogFlowCompiler d;
  d.m_pOwner = &owner.view;
  QStringList shown;
  const int result = RunModal(d, [&] {
    shown << d.Item<QLabel>(IDC_COMPILE_STATUS)->text();
    d.OnTimer(999);  // another timer: nothing
    shown << d.Item<QLabel>(IDC_COMPILE_STATUS)->text();
    for (int i = 0; i < 3; ++i) {
      d.OnTimer(CDialogFlowCompiler::kTimerId);
      shown << d.Item<QLabel>(IDC_COMPILE_STATUS)->text();
    }
    owner.running = 0;
    d.OnTimer(CDialogFlowCompiler::kTimerId);
  });
  const QString base = QStringLiteral("Please wait.  Project Compiling ...     ");
  // The box opens on "/", the foreign timer leaves it there, and three ticks give "\", "/", "\".
  // The closing tick is not recorded.
  EXPECT_EQ(shown, QStringList({base + "/", base + "/", base + "\\", base + "/", base + "\\"}));
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(d.m_bStopped, 0);
}

TEST(FlowCompiler, TheRealTimerEndsTheBoxAndStopIsTheUsers) {
  Owner owner;
  owner.running = 0;
  CDialogFlowCompiler ends;
  ends.m_pOwner = &owner.view;
  EXPECT_EQ(ends.DoModal(), qxms::IDOK);  // one 200 ms tick
  EXPECT_FALSE(ends.m_bTimerRunning);

  // Without an owner no timer runs, so the click has to end the box in both rounds.
  for (bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner);
    owner.running = 1;
    CDialogFlowCompiler d;
    if (withOwner)
      d.m_pOwner = &owner.view;
    QString shown;
    bool timer = true;
    const int result = RunModal(d, [&] {
      shown = d.Item<QLabel>(IDC_COMPILE_STATUS)->text();
      timer = d.m_bTimerRunning;
      QTest::mouseClick(d.GetDlgItem(IDC_COMPILE_STOP), Qt::LeftButton);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(d.m_bStopped, 1);
    EXPECT_FALSE(d.m_bTimerRunning);
    EXPECT_EQ(timer, withOwner);
    // Without an owner the box keeps its template text.
    EXPECT_EQ(shown, withOwner ? d.m_strStatus : QStringLiteral("Please wait.  Project Compiling ... "));
  }
}

}  // namespace
