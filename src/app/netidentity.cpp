/*
 * Lists the IPv4 addresses of interfaces that are up, and fills the first 14 bytes of m_Header
 * from the own address and port. Prepare takes the first address it is given, so the order of that
 * list decides which one is used.
 */
#include "app/netidentity.h"

#include "core/texthelpers.h"
#include "platform/text8.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool ListLocalIPv4Addresses(QStringList& addresses) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return false;
  QStringList primary, loopback;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP))
      continue;
    sockaddr_in address;
    std::memcpy(&address, it->ifa_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
      continue;
    ((it->ifa_flags & IFF_LOOPBACK) ? loopback : primary) << QString::fromLatin1(text);
  }
  freeifaddrs(list);
  // Loopback comes last, so it is first only when no other address was found; on failure the
  // caller's list stays untouched.
  addresses = primary + loopback;
  return true;
}

void CNetworkIdentity::Prepare(const QStringList& addresses) {
  // An empty list keeps the earlier address.
  if (!addresses.isEmpty())
    m_strOwnIP = addresses.first();
  m_strOwnPort = QString::asprintf("%d", kOwnPort);
  PrepareHeader();
}

void CNetworkIdentity::PrepareHeader() {
  std::memcpy(m_Header.data(), "IPTV_CMD", 8);
  int ip[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(qxms::ToEightBit(m_strOwnIP), '.', ip, 4);
  int port = 0;
  ScanDecimalNumbers(qxms::ToEightBit(m_strOwnPort), '\0', &port, 1);
  m_strSubnetPrefix = QString::asprintf("%d.%d.%d.", ip[0], ip[1], ip[2]);
  for (int i = 0; i < 4; ++i)
    m_Header[8 + i] = static_cast<uint8_t>(ip[i] & 0xFF);
  // High byte first: port 4660 (0x1234) gives 0x12, then 0x34.
  m_Header[12] = static_cast<uint8_t>((port >> 8) & 0xFF);
  m_Header[13] = static_cast<uint8_t>(port & 0xFF);
}
