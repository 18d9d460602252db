// The rest of ws2_32.dll and Iphlpapi.dll that the run-time network loader asks for: every required name is
// exported, a receive time limit counts machine milliseconds, the server side works over the loopback, the
// older look-ups answer from the machine, and the IP Helper answers as on a machine without neighbours.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "platform/modules/modules.h"
#include "platform/network/iphlpapi.h"
#include "platform/network/network.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::machine_test;

// Holds one start-up for the scope of a test. The destructor also runs when a failed ASSERT
// returns early, so the count stays balanced. Declare it before the first socket call.
struct winsock_session {
  winsock_session() {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  }
  ~winsock_session() { WSACleanup(); }
};

// Checked under the default profile and again under the Windows 2000 one, so a name belongs here
// only if both versions export it.
constexpr const char* k_required[] = {
    "WSAStartup", "WSACleanup", "WSAGetLastError", "WSAEnumProtocolsW", "WSASocketW", "getsockopt", "setsockopt",
    "shutdown", "closesocket", "bind", "listen", "select", "WSAAccept", "send", "sendto", "recv", "recvfrom",
    "connect", "htons", "ntohs", "htonl", "gethostbyname", "gethostbyaddr", "getservbyname", "getservbyport",
    "getpeername", "getsockname", "gethostname", "ioctlsocket", "WSAAddressToStringA", "WSAAddressToStringW",
    "WSAStringToAddressA", "WSAStringToAddressW"};

class WinsockCalls : public plx::testing::scaled_machine_test {};

TEST_F(WinsockCalls, EveryRequiredNameIsExportedAndTheNewerOnesFromWindowsXpOn) {
  const HMODULE ws2 = LoadLibraryW(L"Ws2_32.dll");
  ASSERT_NE(ws2, nullptr);
  for (const char* name : k_required) EXPECT_NE(GetProcAddress(ws2, name), nullptr) << name;
  // Kept out of k_required because the Windows 2000 test below expects these three to be absent.
  for (const char* name : {"getaddrinfo", "freeaddrinfo", "getnameinfo"}) {
    EXPECT_NE(GetProcAddress(ws2, name), nullptr) << name;
  }
  const HMODULE dns = LoadLibraryW(L"Dnsapi.dll");
  for (const char* name : {"DnsQuery_A", "DnsQuery_W", "DnsRecordListFree"}) {
    EXPECT_NE(GetProcAddress(dns, name), nullptr) << name;
  }
}

TEST_F(WinsockCalls, AReceiveTimeLimitEndsTheWaitInMachineTime) {
  winsock_session session;
  const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  // The port stays 0, so the system picks a free one. The bind is needed because a receive on an
  // unbound datagram socket fails at once instead of waiting.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.S_un.S_addr = htonl(0x7F000001);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  // Milliseconds, passed as a DWORD as Windows does, not as a timeval.
  const DWORD limit = 3000;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit), 0);
  DWORD read_back = 0;
  int length = sizeof read_back;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&read_back), &length), 0);
  EXPECT_EQ(read_back, limit);
  // Taken just before recv and on the machine's own clock, so the difference is the wait in
  // machine milliseconds. Nothing is ever sent to this socket, so only the limit can end the call.
  const ULONGLONG before = GetTickCount64();
  char buffer[16];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  EXPECT_GE(GetTickCount64() - before, 3000u);
  closesocket(s);
}

TEST_F(WinsockCalls, AListeningSocketAcceptsOverTheLoopbackAndNamesBothEnds) {
  winsock_session session;
  const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.S_un.S_addr = htonl(0x7F000001);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(server, SOMAXCONN), 0);
  // The bind asked for port 0, so getsockname is the way to learn which port the client must
  // connect to.
  sockaddr_in bound{};
  int length = sizeof bound;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_NE(bound.sin_port, 0);
  const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The connection completes in the listen queue, so connect can return before WSAAccept is called
  // and one thread can play both ends.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  sockaddr_in from{};
  // The length is both input and output, so it is set again before each call that fills an
  // address.
  length = sizeof from;
  const SOCKET accepted = WSAAccept(server, reinterpret_cast<sockaddr*>(&from), &length, nullptr, 0);
  ASSERT_NE(accepted, INVALID_SOCKET);
  EXPECT_EQ(ntohs(from.sin_port) != 0, true);
  ASSERT_EQ(send(client, "hello", 5, 0), 5);
  // Ends only the client's sending side. The five bytes still arrive, and after them the reader
  // sees the end of the stream.
  ASSERT_EQ(shutdown(client, SD_SEND), 0);
  u_long waiting = 0;
  // Data may take a moment to cross the loopback, so the count is polled until all 5 bytes are
  // waiting, at most 1000 times. The recv below can then expect all of them in one call.
  for (int i = 0; i < 1000 && waiting < 5; ++i) ASSERT_EQ(ioctlsocket(accepted, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 5u);
  // Eight zeroed bytes leave a terminator after the 5 received, which the string comparison needs.
  char text[8] = {};
  EXPECT_EQ(recv(accepted, text, sizeof text, 0), 5);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(recv(accepted, text, sizeof text, 0), 0) << "the peer's shutdown ends the stream";
  sockaddr_in peer{};
  length = sizeof peer;
  ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  // Both ports are in network order, so they compare without conversion.
  EXPECT_EQ(peer.sin_port, bound.sin_port);
  // At the end of the stream a non-blocking recv still returns 0; it must not turn into a
  // would-block error.
  u_long on = 1;
  EXPECT_EQ(ioctlsocket(accepted, FIONBIO, &on), 0);
  EXPECT_EQ(recv(accepted, text, sizeof text, 0), 0);
  for (SOCKET s : {accepted, client, server}) closesocket(s);
}

TEST_F(WinsockCalls, TheOlderLookUpsAnswerFromTheMachine) {
  winsock_session session;
  const hostent* local = gethostbyname("localhost");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->h_addrtype, AF_INET);
  EXPECT_EQ(static_cast<unsigned char>(local->h_addr_list[0][0]), 127);
  EXPECT_EQ(gethostbyname("nowhere.invalid"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  // A service is known per protocol: ntp is found for udp but not for tcp. A null protocol accepts
  // whichever entry matches the name.
  const struct {
    const char* name;
    const char* protocol;
    int port;  // 0: unknown
  } services[] = {{"ntp", "udp", 123}, {"domain", "udp", 53}, {"domain", "tcp", 53}, {"http", "tcp", 80},
                  {"https", nullptr, 443}, {"ntp", "tcp", 0},  {"gopher", "tcp", 0}};
  for (const auto& s : services) {
    const servent* found = getservbyname(s.name, s.protocol);
    if (s.port == 0) {
      EXPECT_EQ(found, nullptr) << s.name;
      continue;
    }
    ASSERT_NE(found, nullptr) << s.name;
    // The port is checked before getservbyport is called, because Winsock may reuse the same
    // storage for the next result.
    EXPECT_EQ(ntohs(static_cast<u_short>(found->s_port)), s.port);
    const servent* back = getservbyport(htons(static_cast<u_short>(s.port)), s.protocol);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->s_name, s.name);
  }
  char name[64] = {};
  ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
  wchar_t computer[64] = {};
  // Goes in as the room in characters and comes back as the length without the terminator, so
  // computer + size is the end of the name.
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  EXPECT_EQ(std::string(name), std::string(computer, computer + size));
  // With no room the call fails but stores the number of bytes needed, from which the vector below
  // is sized.
  DWORD room = 0;
  EXPECT_EQ(WSAEnumProtocolsW(nullptr, nullptr, &room), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
  std::vector<WSAPROTOCOL_INFOW> infos(room / sizeof(WSAPROTOCOL_INFOW));
  ASSERT_EQ(WSAEnumProtocolsW(nullptr, infos.data(), &room), 4);
  // The filter is a list ended by 0. Of the 4 protocols it leaves the 2 datagram ones, IPv4 first
  // and IPv6 second.
  int udp[] = {IPPROTO_UDP, 0};
  ASSERT_EQ(WSAEnumProtocolsW(udp, infos.data(), &room), 2);
  EXPECT_EQ(infos[0].iSocketType, SOCK_DGRAM);
  EXPECT_EQ(infos[1].iAddressFamily, AF_INET6);
}

TEST_F(WinsockCalls, TheIpHelperKnowsNoNeighbours) {
  const HMODULE helper = LoadLibraryW(L"Iphlpapi.dll");
  ASSERT_NE(helper, nullptr);
  const auto table = reinterpret_cast<decltype(&GetIpNetTable)>(reinterpret_cast<void (*)()>(GetProcAddress(helper, "GetIpNetTable")));
  const auto arp = reinterpret_cast<decltype(&SendARP)>(reinterpret_cast<void (*)()>(GetProcAddress(helper, "SendARP")));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(arp, nullptr);
  EXPECT_EQ(GetProcAddress(helper, "GetIpNetTable2"), nullptr) << "the optional entries are absent";
  MIB_IPNETTABLE entries{};
  // A non-zero start value shows that the call itself writes the 0 checked below, although it
  // returns an error code.
  entries.dwNumEntries = 7;
  ULONG size = sizeof entries;
  EXPECT_EQ(table(&entries, &size, FALSE), 232u);
  EXPECT_EQ(entries.dwNumEntries, 0u);
  BYTE mac[8];
  ULONG length = sizeof mac;
  EXPECT_EQ(arp(htonl(0xC0000201), 0, mac, &length), 67u);
  FreeLibrary(helper);
}

// Reports version 5.0, build 2195, which decides the set of exports the test below sees.
class Windows2000Winsock : public machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 0, 2195); }
};

TEST_F(Windows2000Winsock, HasNoGetaddrinfo) {
  const HMODULE ws2 = LoadLibraryW(L"Ws2_32.dll");
  for (const char* name : {"getaddrinfo", "freeaddrinfo", "getnameinfo"}) {
    EXPECT_EQ(GetProcAddress(ws2, name), nullptr) << name;
  }
  // Dropping the newer names must not take any of the older ones with them.
  for (const char* name : k_required) EXPECT_NE(GetProcAddress(ws2, name), nullptr) << name;
}

// Before WSAStartup the name calls fail as Windows's do; after it the computer's name resolves through the
// machine's hosts file, whose first address comes first.
TEST_F(WinsockCalls, TheComputersNameAndItsAddressNeedWindowsSockets) {
  {
    // The directories must exist before the stream opens the file. The enclosing block closes the
    // stream, so the text is on disk before the first look-up.
    std::filesystem::create_directories(machine().host_c("Windows/System32/drivers/etc"));
    std::ofstream hosts(machine().host_c("Windows/System32/drivers/etc/hosts"), std::ios::trunc);
    hosts << "# the machine's hosts file\n10.0.0.5 DORAD-PC\n10.0.0.6 dorad-pc\n";
  }
  char name[64] = {};
  // No session exists yet, so both calls must fail, even though the hosts file already holds the
  // name.
  EXPECT_EQ(gethostname(name, static_cast<int>(sizeof name)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(gethostbyname("DORAD-PC"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  // From here to the end of the test Winsock is started, and the same two calls succeed.
  winsock_session session;
  ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
  EXPECT_STREQ(name, "DORAD-PC");
  const hostent* host = gethostbyname(name);
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->h_addrtype, AF_INET);
  // The entry is four raw bytes, not text. Reading them as unsigned keeps values above 127 from
  // turning negative.
  const auto* first = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
  EXPECT_EQ(std::to_string(first[0]) + "." + std::to_string(first[1]) + "." + std::to_string(first[2]) + "." +
                std::to_string(first[3]),
            "10.0.0.5");
  EXPECT_STREQ(host->h_name, "DORAD-PC");
}

}  // namespace
