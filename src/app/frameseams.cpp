/*
 * Reads the host's IPv4 addresses; an empty list counts as failure.
 */
#include "app/frameseams.h"

#include "app/scan/netidentity.h"

bool CHostInterfaces::GetLocalAddresses(QStringList& addresses) {
  return ListLocalIPv4Addresses(addresses) && !addresses.isEmpty();
}
