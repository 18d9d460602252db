// The machine's address map: a mapped address is reached at its loopback endpoint by the sockets and the
// WinHTTP stand-in alike, and anything neither loopback nor mapped is unreachable.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/network/tests/winhttp_support.h"
#include "platform/windows.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

namespace wh = plx::testing::winhttp;
namespace tn = plx::testing::net;

// 192.0.2.10 (any port) is the TLS server of the service identity, 192.0.2.20 the plain server under the older
// name of the map; 203.0.113.7 is named nowhere.
class AddressMap : public plx::testing::network_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = network_test::profile();
    p.document["network"]["endpoints"]["192.0.2.10"] = "127.0.0.1:" + std::to_string(tls_->port());
    p.document["network"]["dns_endpoints"]["192.0.2.20"] = "127.0.0.1:" + std::to_string(plain_->port());
    return p;
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*tls_);
    plx::testing::expect_server_satisfied(*plain_);
    network_test::TearDown();
  }

  std::unique_ptr<tn::update_server> tls_ = std::make_unique<tn::update_server>(tn::test_certificates().corvil);
  std::unique_ptr<tn::update_server> plain_ = std::make_unique<tn::update_server>();
};

TEST_F(AddressMap, WinHttpReachesAMappedAddressWithoutItsPortAndNothingElse) {
  tn::expectation e;
  e.path = "/";
  e.required = {{"Host", "192.0.2.10"}};
  tn::answer a;
  a.body = "mapped";
  tls_->expect(e, a);
  {
    wh::recorder r;
    wh::handles h = wh::open(L"192.0.2.10", INTERNET_DEFAULT_HTTPS_PORT, L"GET", L"/", true, &r);
    const wh::outcome o = wh::exchange(h.request);
    EXPECT_EQ(o.error, 0u) << o.failed_call;
    EXPECT_EQ(o.body, "mapped");
    std::lock_guard<std::mutex> g(r.lock);
    EXPECT_EQ(r.connecting_to, L"192.0.2.10") << "the named address, not the loopback endpoint behind it";
  }
  {
    wh::recorder r;
    wh::handles h = wh::open(L"203.0.113.7", INTERNET_DEFAULT_HTTPS_PORT, L"GET", L"/", true, &r);
    const wh::outcome o = wh::exchange(h.request);
    EXPECT_EQ(o.error, static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT));
    EXPECT_EQ(o.failed_call, "send");
  }
}

TEST_F(AddressMap, SocketsFollowTheMapAndFailUnreachableElsewhere) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  tn::expectation e;
  e.path = "/old-name";
  plain_->expect(e, {});
  struct row {
    const char* address;
    int error;  // 0: connected
  };
  const row rows[] = {
      {"192.0.2.20", 0},       // named under the older "dns_endpoints"
      {"203.0.113.7", 10051},  // named nowhere
      {"10.0.0.1", 10051},
  };
  for (const row& c : rows) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    ASSERT_EQ(inet_pton(AF_INET, c.address, &to.sin_addr), 1);
    const int result = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(result == 0 ? 0 : WSAGetLastError(), c.error) << c.address;
    if (result == 0) {
      const std::string request = "GET /old-name HTTP/1.1\r\nHost: 192.0.2.20\r\nConnection: close\r\n\r\n";
      EXPECT_EQ(send(s, request.data(), static_cast<int>(request.size()), 0), static_cast<int>(request.size()));
      char answer[64] = {};
      EXPECT_GT(recv(s, answer, sizeof answer - 1, 0), 12);
      EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 200", 0), 0u) << answer;
    }
    closesocket(s);
  }
  // A datagram to an unnamed address is refused the same way.
  const SOCKET u = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(123);
  ASSERT_EQ(inet_pton(AF_INET, "203.0.113.7", &to.sin_addr), 1);
  EXPECT_EQ(sendto(u, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), 10051);
  closesocket(u);
  WSACleanup();
}

// A name of the hosts file whose address the map sends to a loopback server keeps its part in TLS: the
// request carries it as its host and the certificate is checked against it.
class AddressMapByName : public plx::testing::network_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = network_test::profile();
    p.document["network"]["endpoints"]["192.0.2.77"] = "127.0.0.1:" + std::to_string(good_->port());
    p.document["network"]["endpoints"]["192.0.2.78"] = "127.0.0.1:" + std::to_string(wrong_->port());
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    const std::string hosts = "192.0.2.77 collector.dorad.test\r\n192.0.2.78 wrong.dorad.test\r\n";
    CreateDirectoryW(L"C:\\Windows\\System32\\drivers", nullptr);
    CreateDirectoryW(L"C:\\Windows\\System32\\drivers\\etc", nullptr);
    HANDLE file = CreateFileW(L"C:\\Windows\\System32\\drivers\\etc\\hosts", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, hosts.data(), static_cast<DWORD>(hosts.size()), &written, nullptr));
    CloseHandle(file);
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*good_);
    plx::testing::expect_server_satisfied(*wrong_);
    network_test::TearDown();
  }

  std::unique_ptr<tn::update_server> good_ = std::make_unique<tn::update_server>(tn::test_certificates().good);
  std::unique_ptr<tn::update_server> wrong_ = std::make_unique<tn::update_server>(tn::test_certificates().wrong_name);
};

TEST_F(AddressMapByName, TheNameOfTheHostsFileIsTheHostAndTheCertificatesName) {
  tn::expectation e;
  e.method = "POST";
  e.path = "/receive3";
  e.required = {{"Host", "collector.dorad.test"}};
  tn::answer a;
  a.body = "Receiver-Ack: 1";
  good_->expect(e, a);
  {
    wh::handles h = wh::open(L"collector.dorad.test", INTERNET_DEFAULT_HTTPS_PORT, L"POST", L"/receive3", true);
    const wh::outcome o = wh::exchange(h.request, "body");
    EXPECT_EQ(o.error, 0u) << o.failed_call;
    EXPECT_EQ(o.status, 200u);
    EXPECT_EQ(o.body, "Receiver-Ack: 1");
  }
  {
    wh::handles h = wh::open(L"wrong.dorad.test", INTERNET_DEFAULT_HTTPS_PORT, L"POST", L"/receive3", true);
    const wh::outcome o = wh::exchange(h.request, "body");
    EXPECT_EQ(o.error, ERROR_WINHTTP_SECURE_FAILURE) << "the certificate names other.test only";
  }
  EXPECT_TRUE(wrong_->requests().empty());
}

}  // namespace
