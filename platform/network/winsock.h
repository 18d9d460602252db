// Winsock of the simulated machine, exported by "ws2_32.dll": start-up, address texts, the machine's name
// resolution (GetAddrInfoW) and the UDP and TCP socket calls, with Windows family values (AF_INET 2,
// AF_INET6 23) and Windows error codes through WSAGetLastError. A SOCKET is a socket of the host.
//
// Every lookup goes through the machine's name resolution: address literals, "localhost", the machine's hosts
// file, then the DNS servers of the profile's "network.dns_servers". Datagrams and connections to an address
// named in the profile's address map "network.endpoints" go to the loopback endpoint that stands for it, and
// what comes back carries the named address; any other destination that is not loopback fails with
// WSAENETUNREACH (10051). The host's own resolver and its files are never read.
//
// These declarations share the global namespace with the C library's socket calls: a translation unit that
// includes this header includes no host socket header (whose AF_INET6 is 10).
//
// Thread safety: every function may be called from any thread; a socket is used by one thread at a time.
#pragma once

#include "platform/base/types.h"

using SOCKET = UINT_PTR;
using u_short = unsigned short;
using u_long = unsigned long;
using ADDRESS_FAMILY = USHORT;
using LPINT = int*;

#define INVALID_SOCKET (static_cast<SOCKET>(~0ull))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define WSAEINTR 10004
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAEAFNOSUPPORT 10047
#define WSAECONNRESET 10054
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

#define MAKEWORD(low, high) (static_cast<WORD>((static_cast<BYTE>(low)) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8)))

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    ULONG S_addr;
  } S_un;
};
struct in6_addr {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
};

struct sockaddr {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
};
struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;
  in_addr sin_addr;
  CHAR sin_zero[8];
};
struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  in6_addr sin6_addr;
  ULONG sin6_scope_id;
};
struct SOCKADDR_STORAGE {
  ADDRESS_FAMILY ss_family;
  CHAR ss_pad1[6];
  LONGLONG ss_align;
  CHAR ss_pad2[112];
};
using SOCKADDR = sockaddr;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using SOCKADDR_IN6 = sockaddr_in6;

struct SOCKET_ADDRESS {
  LPSOCKADDR lpSockaddr;
  INT iSockaddrLength;
};

struct addrinfoW {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  PWSTR ai_canonname;
  sockaddr* ai_addr;
  addrinfoW* ai_next;
};
using ADDRINFOW = addrinfoW;
using PADDRINFOW = addrinfoW*;

// fd_set and timeval are the C library's, which the standard headers bring into every translation unit; the
// FD_ZERO, FD_SET and FD_ISSET macros work on them as Windows code uses them (a SOCKET is a small number).
// For the same reason the C library already owns the name select: Winsock's is reached through a macro.
#include <sys/select.h>
#define select plx_winsock_select

int WINAPI WSAStartup(WORD version, LPWSADATA data);
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();
void WINAPI WSASetLastError(int error);

u_short WINAPI htons(u_short value);
u_short WINAPI ntohs(u_short value);
u_long WINAPI htonl(u_long value);
u_long WINAPI ntohl(u_long value);

// Address texts: IPv4 dotted, IPv6 in colon-hexadecimal form; 1 on success, 0 for a text that is no address.
INT WINAPI inet_pton(INT family, PCSTR text, void* address);
PCSTR WINAPI inet_ntop(INT family, const void* address, PSTR buffer, size_t size);
PCWSTR WINAPI InetNtopW(INT family, const void* address, PWSTR buffer, size_t size);
// A socket address as text, with the port when it is not 0 (IPv6 then in brackets: "[::1]:443").
INT WINAPI WSAAddressToStringA(LPSOCKADDR address, DWORD length, void* protocol_info, LPSTR text,
                               LPDWORD text_length);
INT WINAPI WSAAddressToStringW(LPSOCKADDR address, DWORD length, void* protocol_info, LPWSTR text,
                               LPDWORD text_length);
INT WINAPI WSAStringToAddressA(LPSTR text, INT family, void* protocol_info, LPSOCKADDR address,
                               LPINT address_length);

// The machine's name resolution; 0 or a Winsock code (11001 unknown name, 11004 no address of the family).
INT WINAPI GetAddrInfoW(PCWSTR node, PCWSTR service, const ADDRINFOW* hints, PADDRINFOW* result);
void WINAPI FreeAddrInfoW(PADDRINFOW info);

SOCKET WINAPI socket(int family, int type, int protocol);
int WINAPI closesocket(SOCKET socket);
int WINAPI connect(SOCKET socket, const sockaddr* address, int length);
int WINAPI sendto(SOCKET socket, const char* bytes, int count, int flags, const sockaddr* to, int to_length);
int WINAPI recvfrom(SOCKET socket, char* bytes, int count, int flags, sockaddr* from, int* from_length);
int WINAPI send(SOCKET socket, const char* bytes, int count, int flags);
int WINAPI recv(SOCKET socket, char* bytes, int count, int flags);
// The timeout is machine time: under a time scale of 1000 a 5-second wait takes 5 ms.
int WINAPI plx_winsock_select(int ignored, fd_set* read, fd_set* write, fd_set* error, const timeval* timeout);
