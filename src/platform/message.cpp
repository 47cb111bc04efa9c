/*
 * Wraps a message number and its two parameters in a heap-allocated Qt event, which the event
 * queue owns once posted.
 */
#include "platform/message.h"

#include <QCoreApplication>

namespace qxms {

QEvent::Type QxmsMessageEvent::EventType() {
  // Registered once and kept, since each registration yields a different number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QtMessagePoster::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (m_target)
    QCoreApplication::postEvent(m_target, new QxmsMessageEvent(message, wParam, lParam));
}

}  // namespace qxms
