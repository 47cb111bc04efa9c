// The test program's own guard: what a test starts dies with the program, also when the case
// watchdog stops a hanging case.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {

// Gone, or a zombie waiting for its new parent to reap it.
bool ProcessEnded(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && text.mid(close + 2, 1) == "Z";
}

// Run only by the case below, in a program of its own: starts a long child, says its pid, and hangs.
TEST(TestMain, DISABLED_HangsHoldingAChild) {
  QProcess* child = new QProcess;
  child->start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(child->waitForStarted(30000));
  QFile out(qEnvironmentVariable("QXMS_HUNG_CHILD_PID"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray::number(child->processId()));
  out.close();
  QTest::qWait(30000);  // stopped by the watchdog first
}

TEST(TestMain, AChildOfACaseTheWatchdogStopsDiesWithTheProgram) {
  // The watchdog must not stop the case before its child has started and been named: on a
  // loaded machine that takes longer, so the case's limit grows until the child was named.
  for (const char* limit : {"1", "4", "16"}) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QXMS_CASE_TIMEOUT", limit);
    env.insert("QXMS_HUNG_CHILD_PID", pidFile);
    env.remove("QXMS_TEST_NETNS");
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=TestMain.DISABLED_HangsHoldingAChild"});
    // Limits for a loaded machine: each wait ends as soon as its condition holds.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 124);
    QFile in(pidFile);
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0)
      continue;  // stopped before its child was named
    const qint64 pid = in.readAll().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessEnded(pid); }, 10000));
    if (!ProcessEnded(pid))
      ::kill(static_cast<pid_t>(pid), SIGKILL);
    return;
  }
  ADD_FAILURE() << "the case never named its child";
}

// Run only by the case below: forks a child that does not exec, says its pid, and waits to be killed.
TEST(TestMain, DISABLED_WaitsHoldingAForkedChild) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;)
      pause();
  }
  QFile out(qEnvironmentVariable("QXMS_HUNG_CHILD_PID"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray::number(child));
  out.close();
  QTest::qWait(30000);  // killed by the case below
}

// A child forked without exec holds no end of the guard's pipe: the program's SIGKILL still ends it.
TEST(TestMain, AForkedChildDiesWithAKilledProgram) {
  QTemporaryDir dir;
  const QString pidFile = dir.filePath("pid");
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QXMS_HUNG_CHILD_PID", pidFile);
  env.remove("QXMS_TEST_NETNS");
  program.setProcessEnvironment(env);
  program.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=TestMain.DISABLED_WaitsHoldingAForkedChild"});
  ASSERT_TRUE(program.waitForStarted(10000));
  QFile in(pidFile);
  // The limits wait for a loaded machine; each ends as soon as its condition holds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return in.exists() && in.size() > 0; }, 20000));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const qint64 pid = in.readAll().toLongLong();
  ASSERT_GT(pid, 0);
  program.kill();
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessEnded(pid); }, 10000)) << "the forked child outlived the program";
  if (!ProcessEnded(pid))
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace
