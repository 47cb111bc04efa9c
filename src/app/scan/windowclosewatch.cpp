/*
 * Reads the application's raw X11 events ahead of Qt through a native event filter, which is
 * installed only when both the window's id and the close atom were found. A matching client
 * message is swallowed and becomes a queued close() on the window; other events pass on to Qt.
 */
#include "app/scan/windowclosewatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdint>

// The X11 headers come last: their macros clash with Qt's names.
#if defined(QXMS_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#define QXMS_X11_CLOSE 1
#endif

class CWindowCloseWatch::Filter : public QAbstractNativeEventFilter {
public:
  explicit Filter(QWidget* window) : m_window(window) {
#ifdef QXMS_X11_CLOSE
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    // True means look up only: an atom nobody has created gives 0, which leaves the filter
    // inactive.
    if (display && window)
      m_nDeleteAtom = static_cast<uint32_t>(XInternAtom(display, "WM_DELETE_WINDOW", True));
    // internalWinId() creates no native window, so a widget without one yet gives 0; the id is
    // read just this once.
    m_nWindow = window ? static_cast<uint32_t>(window->internalWinId()) : 0;
#endif
  }
  bool Active() const { return m_nDeleteAtom != 0 && m_nWindow != 0; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef QXMS_X11_CLOSE
    if (type != "xcb_generic_event_t" || !Active() || !message)
      return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 161 & 0x7F = 33, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
      return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->window != m_nWindow || request->data.data32[0] != m_nDeleteAtom)
      return false;
    // Not from inside the platform's event handling: the close may end dialogs.
    QPointer<QWidget> window = m_window;
    QMetaObject::invokeMethod(
        window, [window] {
          if (window)
            window->close();
        },
        Qt::QueuedConnection);
    // Qt does not see the request too, so it yields one close.
    return true;
#else
    (void)type;
    (void)message;
    return false;
#endif
  }

private:
  QPointer<QWidget> m_window;
  uint32_t m_nWindow = 0;
  uint32_t m_nDeleteAtom = 0;
};

CWindowCloseWatch::CWindowCloseWatch(QWidget* window) : m_pFilter(std::make_unique<Filter>(window)) {
  if (m_pFilter->Active())
    QCoreApplication::instance()->installNativeEventFilter(m_pFilter.get());
}

CWindowCloseWatch::~CWindowCloseWatch() {
  // Active() cannot change after construction, so this matches the install.
  if (m_pFilter->Active())
    QCoreApplication::instance()->removeNativeEventFilter(m_pFilter.get());
}
