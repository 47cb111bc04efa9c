#include "app/frameseams.h"

#include "app/netidentity.h"

bool CHostInterfaces::GetLocalAddresses(QStringList& addresses) {
  return ListLocalIPv4Addresses(addresses) && !addresses.isEmpty();
}
