/*
 * Tests the machine's Winsock from start-up counting to datagrams, together with the name
 * resolution and trusted roots that networking relies on. Look-up tests write a hosts file inside
 * the machine, set up a DNS responder where one is needed, and compare the texts that a shared
 * helper makes from GetAddrInfoW results. Version tests check which exports an older profile
 * leaves out. Apart from the tests of start-up and exports, the Winsock tests open a session
 * first, since calls made without one fail.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "platform/modules/modules.h"
#include "platform/network/network.h"
#include "platform/base/wide.h"
#include "tests/support/network_fixture.h"

namespace {

using plx::testing::machine_test;
using plx::testing::network_test;

// Ties one WSAStartup to one WSACleanup. Declare it first in a test, so that it is destroyed last
// and the look-ups and sockets in between stay valid.
struct winsock_session {
  winsock_session() {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  ~winsock_session() { WSACleanup(); }
};

// Every address GetAddrInfoW gives for `name`, as texts; or the error code as "error N".
std::vector<std::string> lookup(const std::wstring& name, int family) {
  ADDRINFOW hints{};
  hints.ai_family = family;
  PADDRINFOW result = nullptr;
  const int status = GetAddrInfoW(name.c_str(), nullptr, &hints, &result);
  // On failure there is no list to walk or free, and the caller gets one text such as "error
  // 11001".
  if (status != 0) return {"error " + std::to_string(status)};
  std::vector<std::string> texts;
  // Keeps the order and any duplicates of the list, so callers also test which address comes
  // first.
  for (PADDRINFOW a = result; a; a = a->ai_next) {
    char text[65] = {};
    // The address bytes lie at different offsets in the two structures, so the family decides
    // which one to read.
    const void* bytes = a->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    EXPECT_NE(inet_ntop(a->ai_family, bytes, text, sizeof text), nullptr);
    texts.push_back(std::to_string(a->ai_family) + " " + text);
  }
  FreeAddrInfoW(result);
  return texts;
}

// Replaces the whole hosts file through the machine's own file calls. It returns void because
// ASSERT needs that, and a failed ASSERT leaves only this helper, not the test that called it.
void write_hosts(const std::string& content) {
  // The parent is created before the child. The results are ignored, since a directory that is
  // already there is no failure for the test; a missing one shows up when the file is opened.
  CreateDirectoryW(L"C:\\Windows\\System32\\drivers", nullptr);
  CreateDirectoryW(L"C:\\Windows\\System32\\drivers\\etc", nullptr);
  HANDLE file = CreateFileW(L"C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);
}

using WinsockStartup = machine_test;

TEST_F(WinsockStartup, CallsBeforeStartupAndAfterTheLastCleanupFailWithNotInitialised) {
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  PADDRINFOW result = nullptr;
  // This call returns its error code directly, so WSAGetLastError is not consulted.
  EXPECT_EQ(GetAddrInfoW(L"localhost", nullptr, nullptr, &result), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  // Start-ups are counted, whatever version they ask for: two calls make 2, the first cleanup
  // leaves 1 and sockets still work, the second leaves 0 and they fail again.
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(WSACleanup(), 0);
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_NE(s, INVALID_SOCKET) << "one start-up is still counted";
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(WinsockStartup, EntryPointsAreExportedByWs2_32AndDnsapi) {
  // The two module names differ in letter case, and the look-up has to find both.
  HMODULE ws2 = GetModuleHandleW(L"ws2_32.dll");
  HMODULE dns = GetModuleHandleW(L"DNSAPI.DLL");
  ASSERT_NE(ws2, nullptr);
  ASSERT_NE(dns, nullptr);
  for (const char* name : {"WSAStartup", "WSACleanup", "inet_ntop", "inet_pton", "InetNtopW", "WSAAddressToStringA",
                           "WSAAddressToStringW", "WSAStringToAddressA", "GetAddrInfoW", "FreeAddrInfoW"}) {
    EXPECT_NE(GetProcAddress(ws2, name), nullptr) << name;
  }
  for (const char* name : {"DnsQueryEx", "DnsCancelQuery", "DnsQuery_W", "DnsRecordListFree"}) {
    EXPECT_NE(GetProcAddress(dns, name), nullptr) << name;
  }
}

// Takes each address from text to binary, to text with its port, and back to binary, then checks
// the failures for short buffers and for text that is no address.
TEST_F(WinsockStartup, AddressTextsUseWindowsFamiliesAndBracketIPv6WithAPort) {
  winsock_session ws;
  struct row {
    const char* text;
    int family;
    unsigned short port;
    const char* with_port;
  };
  // Port 0 means the text carries no port. Only an IPv6 address with a port gets brackets, as its
  // own colons would otherwise run into the port.
  const row rows[] = {
      {"10.0.0.1", AF_INET, 0, "10.0.0.1"},
      {"192.0.2.53", AF_INET, 53, "192.0.2.53:53"},
      {"::1", AF_INET6, 443, "[::1]:443"},
      {"2001:db8::5", AF_INET6, 0, "2001:db8::5"},
  };
  for (const row& r : rows) {
    SOCKADDR_STORAGE storage{};
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    address->sa_family = static_cast<ADDRESS_FAMILY>(r.family);
    void* bytes = r.family == AF_INET6 ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(address)->sin6_addr)
                                       : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(address)->sin_addr);
    ASSERT_EQ(inet_pton(r.family, r.text, bytes), 1) << r.text;
    // The port sits at the same offset in sockaddr_in and sockaddr_in6, so one cast serves both
    // families.
    reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(r.port);
    const DWORD length = r.family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    char text[80];
    DWORD text_length = sizeof text;
    ASSERT_EQ(WSAAddressToStringA(address, length, nullptr, text, &text_length), 0) << r.text;
    EXPECT_STREQ(text, r.with_port);
    EXPECT_EQ(text_length, std::strlen(r.with_port) + 1);
    wchar_t wide[80];
    // Counted in characters, not bytes, unlike a sizeof of the array.
    DWORD wide_length = 80;
    ASSERT_EQ(WSAAddressToStringW(address, length, nullptr, wide, &wide_length), 0);
    EXPECT_EQ(plx::platform::to_utf8(wide), r.with_port);

    SOCKADDR_STORAGE back{};
    int back_length = sizeof back;
    // The call takes a writable string, so it gets a copy and not the table's literal.
    std::string copy = r.with_port;
    ASSERT_EQ(WSAStringToAddressA(copy.data(), r.family, nullptr, reinterpret_cast<sockaddr*>(&back), &back_length),
              0)
        << r.with_port;
    EXPECT_EQ(back_length, static_cast<int>(length));
    // Both buffers start zeroed and the whole structure is compared, so the parser must also leave
    // the unused fields at zero.
    EXPECT_EQ(std::memcmp(&back, &storage, length), 0) << r.with_port;

    char small[4];
    DWORD small_length = sizeof small;
    EXPECT_EQ(WSAAddressToStringA(address, length, nullptr, small, &small_length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(small_length, std::strlen(r.with_port) + 1);
  }
  in_addr v4{};
  // Text that does not fit the family gives 0, not -1, which inet_pton keeps for an unsupported
  // family.
  EXPECT_EQ(inet_pton(AF_INET, "dns.dorad.test", &v4), 0);
  EXPECT_EQ(inet_pton(AF_INET, "::1", &v4), 0);
  SOCKADDR_STORAGE out{};
  int out_length = sizeof out;
  std::string word = "dns.dorad.test";
  EXPECT_EQ(WSAStringToAddressA(word.data(), AF_INET, nullptr, reinterpret_cast<sockaddr*>(&out), &out_length),
            SOCKET_ERROR);
  wchar_t wide[8];
  const BYTE loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_STREQ(InetNtopW(AF_INET6, loopback, wide, 8), L"::1");
  // "::1" needs 4 characters with its terminator, so 3 are one too few.
  EXPECT_EQ(InetNtopW(AF_INET6, loopback, wide, 3), nullptr) << "no room for the text and its end";
}

// Reports version 5.1, build 2600, on which the inet_pton pair is not exported.
class WindowsXpWinsock : public machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(WindowsXpWinsock, LacksInetPtonAndNtop) {
  HMODULE ws2 = GetModuleHandleW(L"ws2_32.dll");
  EXPECT_EQ(GetProcAddress(ws2, "inet_pton"), nullptr);
  EXPECT_EQ(GetProcAddress(ws2, "inet_ntop"), nullptr);
  // The older conversion call stays, so address text can still be parsed on this version.
  EXPECT_NE(GetProcAddress(ws2, "WSAStringToAddressA"), nullptr);
}

TEST_F(WinsockStartup, WithoutDnsServersOnlyLiteralsLocalhostAndTheHostsFileResolve) {
  winsock_session ws;
  write_hosts("10.9.8.7 files.dorad.test\n");
  // The hosts file is enough for a name to resolve without any DNS server.
  EXPECT_EQ(lookup(L"files.dorad.test", AF_UNSPEC), std::vector<std::string>{"2 10.9.8.7"});
  EXPECT_EQ(lookup(L"www.dorad.test", AF_UNSPEC), std::vector<std::string>{"error 11001"});
  // The Linux host's own name is no name of the machine.
  std::string host_name;
  // If the file is missing or empty, host_name stays empty and the check is skipped.
  std::ifstream("/etc/hostname") >> host_name;
  if (!host_name.empty()) {
    EXPECT_EQ(lookup(plx::platform::from_utf8(host_name), AF_UNSPEC), std::vector<std::string>{"error 11001"});
  }
}

TEST_F(WinsockStartup, ServiceNamesOfTheServicesTableGiveTheirPortForTheProtocolAsked) {
  winsock_session ws;
  // The socket type selects the protocol: ntp has a port for datagrams only, so asking for a
  // stream gives 11001. Type 0 accepts either, as for domain. A number is taken as the port
  // itself, but 70000 is over the limit of 65535 and is refused.
  const struct {
    const wchar_t* service;
    int type;
    int status;
    unsigned port;
  } rows[] = {{L"ntp", SOCK_DGRAM, 0, 123},  {L"ntp", SOCK_STREAM, 11001, 0}, {L"https", SOCK_STREAM, 0, 443},
              {L"domain", 0, 0, 53},        {L"8080", SOCK_STREAM, 0, 8080}, {L"gopher", 0, 11001, 0},
              {L"70000", 0, 11001, 0},      {L"", 0, 11001, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(plx::platform::to_utf8(r.service));
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = r.type;
    PADDRINFOW result = nullptr;
    // The host is a literal address, so a failure can only come from the service.
    EXPECT_EQ(GetAddrInfoW(L"127.0.0.1", r.service, &hints, &result), r.status);
    // The port is compared only when a result exists; rows that expect an error stop at the
    // status.
    if (r.status == 0 && result) {
      EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_port), r.port);
    }
    FreeAddrInfoW(result);
  }
}

class MachineNameResolution : public network_test {};

TEST_F(MachineNameResolution, LiteralsLocalhostHostsFileThenDnsInThatOrder) {
  winsock_session ws;
  // Mixes line ends, tabs, an alias, a trailing comment and an IPv6 entry, so the parser meets
  // each of them. The alias other.dorad.test must give the same address as the first name on its
  // line.
  write_hosts("# the machine's own entries\r\n"
              "10.1.1.1\tMixed.Dorad.Test other.dorad.test # comment\r\n"
              "fd00::7 v6only.dorad.test\n"
              "10.2.2.2 www.dorad.test\n");
  dns().add_a("www.dorad.test", "10.3.3.3");
  dns().add_a("cdn.dorad.test", "10.4.4.4");
  dns().add_aaaa("cdn.dorad.test", "2001:db8::4");
  dns().add_aaaa("six.dorad.test", "2001:db8::6");
  // A name that does not exist gives 11001, while six.dorad.test, which exists but has no IPv4
  // address, gives 11004 when only IPv4 is asked for.
  dns().set_fault("nx.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  struct row {
    const wchar_t* name;
    int family;
    std::vector<std::string> expected;
  };
  // Names match whatever their letter case, a literal may stand in brackets, and with no family
  // given the IPv4 addresses come before the IPv6 ones.
  const std::vector<row> rows = {
      {L"10.20.30.40", AF_UNSPEC, {"2 10.20.30.40"}},
      {L"[2001:db8::1]", AF_UNSPEC, {"23 2001:db8::1"}},
      {L"10.20.30.40", AF_INET6, {"error 11004"}},
      {L"LocalHost", AF_UNSPEC, {"2 127.0.0.1", "23 ::1"}},
      {L"localhost", AF_INET6, {"23 ::1"}},
      {L"mixed.dorad.test", AF_INET, {"2 10.1.1.1"}},
      {L"OTHER.dorad.test", AF_UNSPEC, {"2 10.1.1.1"}},
      {L"v6only.dorad.test", AF_INET6, {"23 fd00::7"}},
      {L"www.dorad.test", AF_UNSPEC, {"2 10.2.2.2"}},
      {L"cdn.dorad.test", AF_UNSPEC, {"2 10.4.4.4", "23 2001:db8::4"}},
      {L"cdn.dorad.test", AF_INET6, {"23 2001:db8::4"}},
      {L"six.dorad.test", AF_INET, {"error 11004"}},
      {L"nx.dorad.test", AF_UNSPEC, {"error 11001"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(lookup(r.name, r.family), r.expected) << plx::platform::to_utf8(r.name) << " family " << r.family;
  }
  EXPECT_EQ(dns().count("www.dorad.test", 1), 0u) << "the hosts file answered first";
  // Types 1 and 28 are A and AAAA. The look-up with no family asks for both and the IPv6 one only
  // for AAAA, which makes 1 and 2. The counts depend on the rows above, so adding a row for this
  // name changes them.
  EXPECT_EQ(dns().count("cdn.dorad.test", 1), 1u);
  EXPECT_EQ(dns().count("cdn.dorad.test", 28), 2u);
}

TEST_F(MachineNameResolution, DatagramsToANamedServerReachItsEndpointAndComeBackFromItsAddress) {
  winsock_session ws;
  dns().add_a("www.dorad.test", "10.3.3.3");
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  // A query for www.dorad.test, type A.
  const unsigned char query[] = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 3, 'w', 'w', 'w', 5, 'd', 'o',
                                 'r', 'a', 'd', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  ASSERT_EQ(inet_pton(AF_INET, plx::testing::k_machine_dns_server, &server.sin_addr), 1);
  ASSERT_EQ(sendto(s, reinterpret_cast<const char*>(query), sizeof query, 0, reinterpret_cast<sockaddr*>(&server),
                   sizeof server),
            static_cast<int>(sizeof query));
  fd_set read;
  FD_ZERO(&read);
  FD_SET(s, &read);
  // Up to 60 seconds for the answer; without a limit a lost datagram would hang the test.
  timeval wait{60, 0};
  // Winsock ignores the first argument, so 0 will do. The result is the number of ready sockets.
  ASSERT_EQ(select(0, &read, nullptr, nullptr, &wait), 1);
  EXPECT_TRUE(FD_ISSET(s, &read));
  char answer[512];
  sockaddr_in from{};
  int from_length = sizeof from;
  const int got = recvfrom(s, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  // A DNS header is 12 bytes long, so a real answer must be longer.
  ASSERT_GT(got, 12);
  // The answer repeats the query's identifier, whose first byte is 0x12.
  EXPECT_EQ(static_cast<unsigned char>(answer[0]), 0x12);
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(ntohs(from.sin_port), 53);
  char text[32];
  // The sender must appear under the address the program sent to, the machine's DNS server,
  // wherever the datagram really went.
  EXPECT_STREQ(inet_ntop(AF_INET, &from.sin_addr, text, sizeof text), plx::testing::k_machine_dns_server);
  EXPECT_EQ(closesocket(s), 0);
}

}  // namespace

namespace {

class TrustedRoots : public plx::testing::machine_test {
  // Lists two files below the machine root, with two paths that lead outside it in between, so the
  // test sees both the filter and the order.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value& roots = p.document["network"]["trusted_roots"];
    roots.append("certs/ca.pem");
    // The host's own store, which exists, is outside the machine root and does not count.
    roots.append("/etc/ssl/certs/ca-certificates.crt");
    // Climbs out of the machine root by a relative path, and must add nothing to the result
    // either.
    roots.append("../ca.pem");
    roots.append("certs/b.pem");
    return p;
  }
};

TEST_F(TrustedRoots, AreTheListedFilesBelowTheMachineRootInOrder) {
  std::filesystem::create_directories(machine().root() / "certs");
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the roots are read. This file has no final newline and the other one has.
  std::ofstream(machine().root() / "certs" / "ca.pem") << "-----A-----";
  std::ofstream(machine().root() / "certs" / "b.pem") << "-----B-----\n";
  // A newline is added after the first file, so that two PEM blocks never share a line, but the
  // second file's own newline is not doubled.
  EXPECT_EQ(plx::platform::trusted_roots_pem(), "-----A-----\n-----B-----\n");
}

}  // namespace
