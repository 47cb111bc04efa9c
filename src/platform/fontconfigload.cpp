#include "platform/fontconfigload.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

#if __has_include(<dlfcn.h>) && __has_include(<locale.h>)
#include <dlfcn.h>
#include <locale.h>
#define QXMS_FONTCONFIG_LOAD 1
#endif

namespace qxms {

namespace {

enum class AppState { Waiting, Made, NotComing };

struct FontLoad {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  AppState app = AppState::Waiting;
};

FontLoad& Load() {
  static FontLoad load;
  return load;
}

void SetAppState(AppState state) {
  FontLoad& load = Load();
  {
    const std::lock_guard<std::mutex> lock(load.mutex);
    if (load.app != AppState::Waiting)
      return;
    load.app = state;
  }
  load.changed.notify_all();
}

}  // namespace

void BeginFontConfigLoad() {
#if defined(QXMS_FONTCONFIG_LOAD)
  FontLoad& load = Load();
  if (load.thread.joinable())
    return;
  // The toolkit's own fontconfig, loaded with it: where the toolkit has none, there is nothing to
  // load ahead (the font list is then made at the first text, as before).
  using FcInitFunction = int (*)();
  const auto FcInit = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (!FcInit)
    return;
  load.thread = std::thread([&load, FcInit] {
    // The configuration's numbers read with a '.', as after the start's own setlocale, and this
    // thread's reads untouched by the application's setlocale meanwhile.
    const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (plain)
      uselocale(plain);
    // FcInit loads the default configuration once for the process; the toolkit's own call then
    // finds it loaded. Were both to load at once, fontconfig keeps one and frees the other.
    FcInit();
    std::unique_lock<std::mutex> lock(load.mutex);
    load.changed.wait(lock, [&load] { return load.app != AppState::Waiting; });
    const bool made = load.app == AppState::Made;
    lock.unlock();
    if (made) {
      QFontDatabase::families();  // fills the toolkit's list once, under its own lock
      // The application font's family found and its styles read into the same list; the face
      // this thread opens for it is its own, and goes with the thread.
      (void)QFontInfo(QGuiApplication::font()).family();
    }
    if (plain) {
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(plain);
    }
  });
#endif
}

void FontConfigLoadApplicationMade() {
  SetAppState(AppState::Made);
}

void WaitFontConfigLoad() {
  FontLoad& load = Load();
  if (!load.thread.joinable())
    return;
  SetAppState(AppState::NotComing);  // a start that ends before its application is made
  load.thread.join();
}

}  // namespace qxms
