// Test entry: a QApplication (offscreen) so that widgets, events and timers work.
// ctest runs a whole suite per process, so a watchdog names and stops a single case that hangs
// (QXMS_CASE_TIMEOUT seconds, default 60) instead of letting the suite's time-out hide which.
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

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  // ctest runs the programs side by side: two that listen on one fixed address and port (the
  // command ports, a simulated unit's) would take each other's connections. The test command
  // gives each program a loopback of its own, before any thread starts, so all threads share it.
  if (!qgetenv("QXMS_TEST_NETNS").isEmpty() && !EnterPrivateNetNamespace()) {
    std::fprintf(stderr, "no network namespace of its own: run the tests as root (scripts/test.sh)\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // no test writes the user's own settings
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  const QByteArray limit = qgetenv("QXMS_CASE_TIMEOUT");
  const int seconds = limit.isEmpty() ? 60 : limit.toInt();
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  CaseWatchdog* watchdog = seconds > 0 ? new CaseWatchdog(std::chrono::seconds(seconds)) : nullptr;
  if (watchdog) listeners.Append(watchdog);
  const int result = RUN_ALL_TESTS();
  if (watchdog) delete listeners.Release(watchdog);
  return result;
}
