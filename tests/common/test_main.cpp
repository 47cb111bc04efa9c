// Test entry: a QApplication (offscreen) so that widgets, events and timers work.
// ctest runs a whole suite per process, so a watchdog names and stops a single case that hangs
// (QXMS_CASE_TIMEOUT seconds, default 60) instead of letting the suite's time-out hide which.
// The helper servers and tools a test starts die with the test program, however it ends.
#include "common/testutil.h"

#include <QApplication>
#include <QStandardPaths>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The write end of the guard's pipe, open in the program alone.
int g_guardPipe = -1;

// A child forked without exec would keep the write end open, and the guard would wait for it as
// for the program: every fork closes it in the child (exec closes it too, but a child need not
// exec).
void CloseGuardPipeInChild() {
  if (g_guardPipe >= 0)
    close(g_guardPipe);
  g_guardPipe = -1;
}

// Children of the test program die with it, however it ends (the watchdog's exit, a sanitizer's
// abort, ctest's kill): the program leads a process group of its own, which its children join,
// and a guard process waits for the program's end (its pipe reaching end of file; the program's
// end is sent to no child, the pipe closing on exec and on fork) and then kills the whole group.
// Without a group of its own nothing is killed: another group may hold processes that are not ours.
void KillChildrenWithThisProgram() {
  if (getpgrp() != getpid())
    setpgid(0, 0);
  if (getpgrp() != getpid())
    return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return;
  const pid_t guard = fork();
  if (guard < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (guard == 0) {
    close(fds[1]);
    // The guard holds none of ctest's pipes, so ctest does not wait for it.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
      dup2(null, fd);
    char byte = 0;
    while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
    }
    kill(0, SIGKILL);  // the group: the program's children, and this guard
    _exit(0);
  }
  close(fds[0]);  // the write end stays open until the program ends
  g_guardPipe = fds[1];
  pthread_atfork(nullptr, nullptr, CloseGuardPipeInChild);
}

class CaseWatchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit CaseWatchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}
  ~CaseWatchdog() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
    running_ = true;
    wake_.notify_all();
  }
  // The case under way may run this long from its start, if that is longer than the limit.
  void AllowCase(std::chrono::seconds longer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ && longer > limit_)
      deadline_ += longer - limit_;
    wake_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!running_) {
        wake_.wait(lock);
        continue;
      }
      const auto deadline = deadline_;
      if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && running_ && !stop_ &&
          deadline_ == deadline) {
        std::fprintf(stderr, "\n[  HUNG    ] %s ran longer than %lld s: stopped\n", name_.c_str(),
                     static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::_Exit(124);
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_{};
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

CaseWatchdog* g_pWatchdog = nullptr;

}  // namespace

void AllowCaseSeconds(int seconds) {
  if (g_pWatchdog)
    g_pWatchdog->AllowCase(std::chrono::seconds(seconds));
}

int main(int argc, char** argv) {
  // ctest runs the programs side by side: two that listen on one fixed address and port (the
  // command ports, a simulated unit's) would take each other's connections. The test command
  // gives each program a loopback of its own, before any thread starts, so all threads share it.
  if (!qgetenv("QXMS_TEST_NETNS").isEmpty() && !EnterPrivateNetNamespace()) {
    std::fprintf(stderr, "no network namespace of its own: run the tests as root (scripts/test.sh)\n");
    return 1;
  }
  // Before any thread starts: the guard is a fork.
  KillChildrenWithThisProgram();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // no test writes the user's own settings
  // The turns count on the wall clock, as the program's do; a test that needs a turn to hold
  // a given amount steps a clock of its own (common/steppedturnclock.h).
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  const QByteArray limit = qgetenv("QXMS_CASE_TIMEOUT");
  const int seconds = limit.isEmpty() ? 60 : limit.toInt();
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  CaseWatchdog* watchdog = seconds > 0 ? new CaseWatchdog(std::chrono::seconds(seconds)) : nullptr;
  if (watchdog) listeners.Append(watchdog);
  g_pWatchdog = watchdog;
  const int result = RUN_ALL_TESTS();
  g_pWatchdog = nullptr;
  if (watchdog) delete listeners.Release(watchdog);
  return result;
}
