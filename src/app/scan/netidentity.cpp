/*
 * Lists the host's IPv4 addresses with loopback last and turns the own address and port texts into
 * numbers, a subnet prefix and the request header. Prepare sets the texts and calls PrepareHeader;
 * code that changes m_strOwnIP itself must call PrepareHeader again, or the derived fields keep
 * the old address.
 */
#include "app/scan/netidentity.h"

#include "core/texthelpers.h"
#include "network/iptvpacket.h"
#include "platform/socket.h"
#include "platform/text8.h"

bool ListLocalIPv4Addresses(QStringList& addresses) {
  QStringList primary, loopback;
  for (const qxms::net::LocalAddress& a : qxms::net::LocalIPv4Addresses())
    (a.loopback ? loopback : primary) << QString::fromStdString(qxms::net::FormatIPv4(a.address));
  addresses = primary + loopback;
  return true;
}

void CNetworkIdentity::Prepare(const QStringList& addresses) {
  if (!addresses.isEmpty())
    m_strOwnIP = addresses.first();
  m_strOwnPort = QString::asprintf("%d", kOwnPort);
  PrepareHeader();
}

void CNetworkIdentity::PrepareHeader() {
  int ip[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(qxms::ToEightBit(m_strOwnIP), '.', ip, 4);
  int port = 0;
  ScanDecimalNumbers(qxms::ToEightBit(m_strOwnPort), '\0', &port, 1);
  m_strSubnetPrefix = QString::asprintf("%d.%d.%d.", ip[0], ip[1], ip[2]);
  m_nOwnAddress = 0;
  for (int i = 0; i < 4; ++i)
    m_nOwnAddress = (m_nOwnAddress << 8) | static_cast<uint32_t>(ip[i] & 0xFF);
  iptv::WriteHeaderTemplate(m_Header.data(), m_nOwnAddress, static_cast<uint16_t>(port & 0xFFFF));
}
