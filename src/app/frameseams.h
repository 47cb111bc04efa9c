// What the main window owns of the network subsystem, as far as its construction, window
// creation and destruction touch it. The network objects implement it; until then a stand-in
// lists the local addresses and holds no sockets.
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

// No sockets: the local addresses from the interface list.
class CNetworkStandIn : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster* poster) override { m_pPoster = poster; }
  bool GetLocalAddresses(QStringList& addresses) override;
  void CloseSockets() override {}

  qxms::IMessagePoster* m_pPoster = nullptr;
};
