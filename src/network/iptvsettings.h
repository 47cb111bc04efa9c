// Where the video-over-IP command sockets listen and which session key request 11 carries.
// Until the settings file holds them they come from the environment:
//
//   QXMS_IPTV_TCP_LISTEN   "a.b.c.d" or "a.b.c.d:port"  (default 0.0.0.0:9001)
//   QXMS_IPTV_UDP_LISTEN   "a.b.c.d" or "a.b.c.d:port"  (default 0.0.0.0:9002)
//   QXMS_IPTV_SESSION_KEY  32 hexadecimal digits         (default the built-in key)
#pragma once

#include "network/iptvpacket.h"
#include "platform/socket.h"

#include <QString>
#include <functional>

class CSocketServer;
class CIPCommandEngine;

struct CIptvSettings {
  qxms::net::Endpoint tcpListen{0, iptv::kCommandPort};
  qxms::net::Endpoint udpListen{0, iptv::kScanPort};
  iptv::SessionKey sessionKey = iptv::kDefaultSessionKey;

  // A variable that is unset keeps its default; one that cannot be read keeps it too and is
  // reported through `warn` by name (never by value: the key is a secret).
  static CIptvSettings FromEnvironment(const std::function<void(const QString&)>& warn = {});
  // "a.b.c.d" (the default port) or "a.b.c.d:port"; numeric only.
  static bool ParseEndpoint(const QString& text, uint16_t defaultPort, qxms::net::Endpoint& out);
  static bool ParseSessionKey(const QString& text, iptv::SessionKey& out);

  // The address requests name for their replies: the listen address when one is set (the
  // replies must reach it), else the host's own.
  uint32_t ReplyAddress(uint32_t ownAddress) const { return tcpListen.address ? tcpListen.address : ownAddress; }
  // Binds the command sockets there (and broadcasts from that interface) and gives the
  // engine the key.
  void ApplyTo(CSocketServer& sockets, CIPCommandEngine& engine) const;
};
