// The commands the custom controls send to the window that holds them. A control's owner is
// the window set with SetOwner, else its parent; a control inside another control (a tab
// control) may send to its owner's owner instead. Sending is synchronous: when the send
// returns, the receiver has handled the command, so it may read the control's members.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

// Command identifiers of the tree and list controls.
enum ControlCommand : int {
  CMD_INSERT_KEY = 1000,
  CMD_DELETE_KEY = 1002,
  CMD_LEFT_KEY = 1003,
  CMD_UP_KEY = 1004,
  CMD_DOWN_KEY = 1005,
  CMD_RIGHT_KEY = 1006,
  CMD_SELECTION = 1009,
  CMD_DRAG_OVER = 1010,
  CMD_DROPPED = 1011,
  CMD_DRAG_OVER_FROM_OUTSIDE = 1013,
  CMD_RIGHT_CLICK = 1014,
  CMD_DOUBLE_CLICK = 1015,
};

class CControlCommandEvent : public QEvent {
public:
  explicit CControlCommandEvent(int id) : QEvent(EventType()), m_nId(id) {}
  static QEvent::Type EventType();
  const int m_nId;
};

// The owner and command routing every custom control shares.
class CCommandSender {
public:
  // Where commands go; null: the control's parent.
  void SetOwner(QWidget* owner) { m_pOwner = owner; }
  QWidget* GetOwner(const QWidget* self) const;
  // The receiver: the owner, or the owner's owner while `ownersOwner` is set.
  QWidget* CommandReceiver(const QWidget* self, bool ownersOwner) const;
  // Sends the command to the receiver and returns once it has been handled.
  void SendCommand(const QWidget* self, bool ownersOwner, int id) const;
  static void SendCommandTo(QWidget* receiver, int id);

private:
  QPointer<QWidget> m_pOwner;
};
