// Posted window messages: worker threads and model code hand events to the UI thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

namespace qxms {

// The message numbers the program's parts exchange (wParam/lParam as documented per message).
enum Message : unsigned {
  WM_CONTROLLER_TCP_DATA = 6300,   // master-controller TCP data
  WM_CONTROLLER_TCP_LOST = 6302,   // master-controller link lost
  WM_IPTV_REPLY = 6303,            // video-over-IP reply data
  WM_IPTV_SOCKET_ERROR = 6304,     // video-over-IP socket error
  WM_DISCOVERY_REPLY = 6306,       // discovery reply
  WM_DISCOVERY_SOCKET_ERROR = 6307,
  WM_SERIAL_DATA = 6308,           // serial or USB bytes, wParam = port number
  WM_BOOTLOADER_STARTED = 6309,    // a device's bootloader has started
  WM_TFTP_PREVIEW_DONE = 6310,     // a TFTP preview image is complete
  WM_PROGRESS_FINISH = 1616,       // WM_USER + 0x250: finishes a progress dialog
};

// One posted message as a Qt event.
class QxmsMessageEvent : public QEvent {
public:
  QxmsMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
  static QEvent::Type EventType();

  const unsigned message;
  const uintptr_t wParam;
  const intptr_t lParam;
};

// What model code and workers post through; thread-safe in the program, recorded by tests.
class IMessagePoster {
public:
  virtual ~IMessagePoster() = default;
  virtual void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

// Posts to a QObject living on the UI thread; safe from any thread.
class QtMessagePoster : public IMessagePoster {
public:
  explicit QtMessagePoster(QObject* target) : m_target(target) {}
  void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) override;

private:
  QObject* m_target;
};

}  // namespace qxms
