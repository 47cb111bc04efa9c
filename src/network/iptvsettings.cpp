/*
 * Turns environment variables into listen endpoints and a session key, then hands them to the
 * sockets and the engine. Each parser fills a local value and assigns it only once the whole text
 * has passed, so a rejected variable leaves its default untouched.
 */
#include "network/iptvsettings.h"

#include "network/ipcommandengine.h"
#include "network/socketserver.h"
#include "platform/text8.h"

#include <QStringList>
#include <cstdlib>

bool CIptvSettings::ParseEndpoint(const QString& text, uint16_t defaultPort, qxms::net::Endpoint& out) {
  const QStringList parts = text.trimmed().split(':');
  if (parts.size() > 2)
    return false;
  qxms::net::Endpoint e{0, defaultPort};
  if (!qxms::net::ParseIPv4(qxms::ToEightBit(parts[0]), e.address))
    return false;
  if (parts.size() == 2) {
    bool ok = false;
    const uint port = parts[1].toUInt(&ok, 10);
    // Checked before the cast to 16 bits, where 70000 would wrap to 4464; a text ending in the
    // colon fails through ok.
    if (!ok || port == 0 || port > 65535)
      return false;
    e.port = static_cast<uint16_t>(port);
  }
  out = e;
  return true;
}

bool CIptvSettings::ParseSessionKey(const QString& text, iptv::SessionKey& out) {
  const QString hex = text.trimmed();
  if (hex.size() != 2 * iptv::kSessionKeyBytes)
    return false;
  iptv::SessionKey key{};
  for (int i = 0; i < iptv::kSessionKeyBytes; ++i) {
    bool ok = false;
    // Digits 2i and 2i+1 make byte i, so "0A1F" gives 10, then 31.
    key[static_cast<size_t>(i)] = static_cast<uint8_t>(hex.mid(2 * i, 2).toUInt(&ok, 16));
    if (!ok)
      return false;
  }
  out = key;
  return true;
}

CIptvSettings CIptvSettings::FromEnvironment(const std::function<void(const QString&)>& warn) {
  CIptvSettings s;
  auto read = [&](const char* name, auto parse) {
    const char* value = std::getenv(name);
    // An empty value counts as unset; warn is tested last, so parsing happens without a callback
    // too.
    if (value && *value && !parse(QString::fromLocal8Bit(value)) && warn)
      warn(QStringLiteral("%1 cannot be read; the default stays.").arg(QLatin1String(name)));
  };
  read("QXMS_IPTV_TCP_LISTEN", [&](const QString& v) { return ParseEndpoint(v, iptv::kCommandPort, s.tcpListen); });
  read("QXMS_IPTV_UDP_LISTEN", [&](const QString& v) { return ParseEndpoint(v, iptv::kScanPort, s.udpListen); });
  read("QXMS_IPTV_SESSION_KEY", [&](const QString& v) { return ParseSessionKey(v, s.sessionKey); });
  return s;
}

void CIptvSettings::ApplyTo(CSocketServer& sockets, CIPCommandEngine& engine) const {
  sockets.SetListenEndpoints(tcpListen, udpListen);
  // Address 0 names no single interface, so the broadcast source is left alone.
  if (tcpListen.address != 0)
    sockets.SetBroadcastSource(tcpListen.address);
  engine.SetSessionKey(sessionKey);
}
