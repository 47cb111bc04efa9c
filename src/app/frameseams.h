// What the main window asks of the host's network when it is built, created and destroyed.
// The program runs with CHostInterfaces; tests give their own addresses. The window is given it
// (by the program's entry or a test) and hands it to the scan: a seam of the window's, in src/app.
#pragma once

#include <QStringList>

namespace qxms {
class IMessagePoster;
}

class IFrameNetwork {
public:
  virtual ~IFrameNetwork() = default;
  // Where the command and discovery sockets, the controller link and the preview receivers
  // (each told its channel 0..7) post their messages.
  virtual void SetNotifyWindow(qxms::IMessagePoster* poster) = 0;
  // The host's IPv4 addresses, the primary one first; false when they cannot be read.
  virtual bool GetLocalAddresses(QStringList& addresses) = 0;
  // Closes the discovery socket, then the command socket.
  virtual void CloseSockets() = 0;
};

// The host's interface list: its IPv4 addresses. The sockets are the main window's own
// members, so nothing here is told the window or closed.
class CHostInterfaces : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster* poster) override { m_pPoster = poster; }
  bool GetLocalAddresses(QStringList& addresses) override;
  void CloseSockets() override {}

  qxms::IMessagePoster* m_pPoster = nullptr;
};
