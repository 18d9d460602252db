// The IP Helper API of the simulated machine ("Iphlpapi.dll", loaded on demand): the neighbour table and the
// address resolution, answering as Windows does on a machine without neighbours.
//
// Thread safety: stateless; any thread.
#pragma once

#include "platform/base/types.h"

using IPAddr = ULONG;

struct MIB_IPNETROW {
  DWORD dwIndex;
  DWORD dwPhysAddrLen;
  BYTE bPhysAddr[8];
  DWORD dwAddr;
  DWORD dwType;
};
struct MIB_IPNETTABLE {
  DWORD dwNumEntries;
  MIB_IPNETROW table[1];
};
using PMIB_IPNETTABLE = MIB_IPNETTABLE*;

// ERROR_NO_DATA (232), the table (when there is room for its count) holding no entry; 87 without a size.
ULONG WINAPI GetIpNetTable(PMIB_IPNETTABLE table, PULONG size, BOOL order);
// ERROR_BAD_NET_NAME (67): no neighbour answers; 87 without the buffer or its length.
DWORD WINAPI SendARP(IPAddr destination, IPAddr source, PVOID mac, PULONG length);
