// The IP Helper API of the simulated machine (see iphlpapi.h).
#include "platform/network/iphlpapi.h"

#include "platform/base/errors.h"

ULONG WINAPI GetIpNetTable(PMIB_IPNETTABLE table, PULONG size, BOOL) {
  if (!size) return ERROR_INVALID_PARAMETER;
  if (table && *size >= sizeof(DWORD)) table->dwNumEntries = 0;
  return ERROR_NO_DATA;
}

DWORD WINAPI SendARP(IPAddr, IPAddr, PVOID mac, PULONG length) {
  if (!mac || !length) return ERROR_INVALID_PARAMETER;
  *length = 0;
  return ERROR_BAD_NET_NAME;
}
