/*
 * Asks the X server for the lit state of a named keyboard indicator. Where X11 support is not
 * built in, no X display exists or the indicator is not found, the answer is false.
 */
#include "app/ribbon/keylocks.h"

#include <QGuiApplication>

// The X11 headers come last: their macros clash with Qt's names.
#if defined(QXMS_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define QXMS_X11_LOCKS 1
#endif

namespace keylocks {

bool IsOn(Lock lock) {
#ifdef QXMS_X11_LOCKS
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display)
    return false;
  static const char* const kNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  static Display* s_display = nullptr;
  static Atom s_atoms[3] = {};
  // The atoms belong to one X server, so they are looked up once per display and again only when
  // the display pointer changes.
  if (s_display != display) {
    for (int i = 0; i < 3; ++i)
      s_atoms[i] = XInternAtom(display, kNames[i], True);
    s_display = display;
  }
  const Atom atom = s_atoms[static_cast<int>(lock)];
  Bool on = False;
  if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
    return false;
  return on;
#else
  (void)lock;
  return false;
#endif
}

}  // namespace keylocks
