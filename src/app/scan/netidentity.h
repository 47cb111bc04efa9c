// The main window's network identity: the host's IPv4 addresses, the own address and port that
// every IPTV_CMD request carries, and the request header made from them.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The host's IPv4 addresses from the interface list (no name look-up): addresses of interfaces
// that are up, loopback last. False when the list cannot be read.
bool ListLocalIPv4Addresses(QStringList& addresses);

class CNetworkIdentity {
public:
  static constexpr int kHeaderSize = 14;
  static constexpr int kOwnPort = 9002;

  // The own address becomes the first of `addresses` when there is one (else it stays), the
  // own port "9002"; then the subnet prefix and the header are formed.
  void Prepare(const QStringList& addresses);
  // Forms the subnet prefix and header bytes from the own address and port texts: "IPTV_CMD",
  // the four address numbers (0 where the text gives none), the port high byte first.
  void PrepareHeader();

  QString m_strOwnIP;           // dotted text of the host's first IPv4 address
  QString m_strOwnPort;         // "9002"
  QString m_strSubnetPrefix;    // "%d.%d.%d."
  uint32_t m_nOwnAddress = 0;   // the own address, first number in the high byte
  std::array<uint8_t, kHeaderSize> m_Header{};
};
