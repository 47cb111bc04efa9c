/*
 * Delivers a control's command id to its receiving widget as a custom event, synchronously; with
 * no receiver the command is dropped.
 */
#include "ui/controlcommand.h"

#include <QCoreApplication>

QEvent::Type CControlCommandEvent::EventType() {
  // The static registers the type once, so every CControlCommandEvent carries the same type
  // number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QWidget* CCommandSender::GetOwner(const QWidget* self) const {
  if (m_pOwner)
    return m_pOwner;
  return self ? self->parentWidget() : nullptr;
}

QWidget* CCommandSender::CommandReceiver(const QWidget* self, bool ownersOwner) const {
  QWidget* owner = GetOwner(self);
  if (ownersOwner && owner)
    return owner->parentWidget();
  return owner;
}

void CCommandSender::SendCommand(const QWidget* self, bool ownersOwner, int id) const {
  SendCommandTo(CommandReceiver(self, ownersOwner), id);
}

void CCommandSender::SendCommandTo(QWidget* receiver, int id) {
  if (!receiver)
    return;
  CControlCommandEvent event(id);
  QCoreApplication::sendEvent(receiver, &event);
}
