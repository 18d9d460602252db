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
#define WSAENOBUFS 10055
#define WSAESOCKTNOSUPPORT 10044
#define WSAENETUNREACH 10051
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
// Socket options and controls. SO_RCVTIMEO and SO_SNDTIMEO are DWORD milliseconds of machine time (0: none);
// a receive that waits longer fails with WSAETIMEDOUT.
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define FIONREAD 0x4004667FL
#define FIONBIO 0x8004667EL
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2
#define SOMAXCONN 0x7fffffff
#define AI_PASSIVE 0x01
#define AI_NUMERICHOST 0x04
#define NI_NUMERICHOST 0x02
#define NI_NUMERICSERV 0x08
#define NI_DGRAM 0x10
#define NI_MAXHOST 1025
#define NI_MAXSERV 32

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
struct servent {
  char* s_name;
  char** s_aliases;
  char* s_proto;  // the order of Windows' 64-bit layout
  short s_port;   // network order
};
struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;

#define MAX_PROTOCOL_CHAIN 7
#define WSAPROTOCOL_LEN 255
struct WSAPROTOCOLCHAIN {
  int ChainLen;
  DWORD ChainEntries[MAX_PROTOCOL_CHAIN];
};
struct GUID_WS {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
struct WSAPROTOCOL_INFOW {
  DWORD dwServiceFlags1;
  DWORD dwServiceFlags2;
  DWORD dwServiceFlags3;
  DWORD dwServiceFlags4;
  DWORD dwProviderFlags;
  GUID_WS ProviderId;
  DWORD dwCatalogEntryId;
  WSAPROTOCOLCHAIN ProtocolChain;
  int iVersion;
  int iAddressFamily;
  int iMaxSockAddr;
  int iMinSockAddr;
  int iSocketType;
  int iProtocol;
  int iProtocolMaxOffset;
  int iNetworkByteOrder;
  int iSecurityScheme;
  DWORD dwMessageSize;
  DWORD dwProviderReserved;
  WCHAR szProtocol[WSAPROTOCOL_LEN + 1];
};
using LPWSAPROTOCOL_INFOW = WSAPROTOCOL_INFOW*;
using GROUP = unsigned int;

// The four providers of the machine: TCP and UDP over IPv4 and IPv6. `protocols` (zero-terminated, may be
// null) selects by protocol number; a buffer too small gives WSAENOBUFS with the size needed.
int WINAPI WSAEnumProtocolsW(LPINT protocols, LPWSAPROTOCOL_INFOW buffer, LPDWORD length);
// As socket (the protocol information, group and flags are not used).
SOCKET WINAPI WSASocketW(int family, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP group, DWORD flags);
int WINAPI getsockopt(SOCKET socket, int level, int name, char* value, int* length);
int WINAPI setsockopt(SOCKET socket, int level, int name, const char* value, int length);
int WINAPI shutdown(SOCKET socket, int how);
int WINAPI bind(SOCKET socket, const sockaddr* address, int length);
int WINAPI listen(SOCKET socket, int backlog);
// Without a condition function only (a given one: WSAEINVAL).
SOCKET WINAPI WSAAccept(SOCKET socket, sockaddr* address, LPINT length, void* condition, DWORD_PTR data);
int WINAPI getpeername(SOCKET socket, sockaddr* address, int* length);
int WINAPI getsockname(SOCKET socket, sockaddr* address, int* length);
// The computer name of the profile.
int WINAPI gethostname(char* name, int length);
int WINAPI ioctlsocket(SOCKET socket, long command, u_long* argument);
INT WINAPI WSAStringToAddressW(LPWSTR text, INT family, void* protocol_info, LPSOCKADDR address, LPINT address_length);

// The machine's name resolution for IPv4, in per-thread storage valid until the thread's next call.
hostent* WINAPI gethostbyname(const char* name);
// Known for the loopback ("localhost") and the hosts file's entries; else null with WSAHOST_NOT_FOUND.
hostent* WINAPI gethostbyaddr(const char* address, int length, int type);
// The services table: "domain" 53, "http" 80, "ntp" 123/udp, "https" 443 (TCP and UDP unless noted).
servent* WINAPI getservbyname(const char* name, const char* protocol);
servent* WINAPI getservbyport(int port, const char* protocol);
// From Windows XP on (a Windows 2000 profile has none): the narrow forms of GetAddrInfoW and of the reverse.
INT WINAPI getaddrinfo(PCSTR node, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* result);
void WINAPI freeaddrinfo(PADDRINFOA info);
INT WINAPI getnameinfo(const sockaddr* address, int address_length, char* host, DWORD host_size, char* service,
                       DWORD service_size, INT flags);

// The timeout is machine time: under a time scale of 1000 a 5-second wait takes 5 ms.
int WINAPI plx_winsock_select(int ignored, fd_set* read, fd_set* write, fd_set* error, const timeval* timeout);
