// The IPv4-only name resolution that the network API loader puts in place of getaddrinfo, freeaddrinfo and
// getnameinfo on a Windows Sockets library without them (before Windows XP): names through a dotted-decimal
// parse or gethostbyname (aliases followed for at most 16 steps), services through a decimal port or
// getservbyname, addresses back to names through gethostbyaddr and getservbyport. Results are Winsock codes:
// 11001 unknown name, 11002 try again, 11003 no recovery (also a buffer too small), 10022 invalid argument,
// 10047 a family other than IPv4, 10044 an unsupported socket type, 10109 an unknown service, 8 no memory.
//
// Threading: as the functions they stand for; gethostbyname's per-thread answer is copied before returning.
#pragma once

#include "platform/network/sockets/winsock.h"
#include "platform/windows.h"

namespace ip::detail {

INT WINAPI legacy_getaddrinfo(PCSTR node, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* result);
void WINAPI legacy_freeaddrinfo(PADDRINFOA info);
INT WINAPI legacy_getnameinfo(const sockaddr* address, int address_length, char* host, DWORD host_size,
                              char* service, DWORD service_size, INT flags);

}  // namespace ip::detail
