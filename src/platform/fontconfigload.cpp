#include "platform/fontconfigload.h"

#include <thread>

#if defined(QXMS_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace qxms {

namespace {
std::thread& LoadThread() {
  static std::thread thread;
  return thread;
}
}  // namespace

void BeginFontConfigLoad() {
#if defined(QXMS_HAVE_FONTCONFIG)
  if (LoadThread().joinable())
    return;
  // FcInit loads the default configuration once for the process; the toolkit's own call then
  // finds it loaded. Were both to load at once, fontconfig keeps one and frees the other.
  LoadThread() = std::thread([] { FcInit(); });
#endif
}

void WaitFontConfigLoad() {
  if (LoadThread().joinable())
    LoadThread().join();
}

}  // namespace qxms
