// The run-time network API loader on the machine: scopes share one load of each library, which goes with the
// last scope; the DNS part follows its own count; a Windows 2000 machine, without getaddrinfo, gets the
// IPv4-only stand-ins, which resolve over the machine's names and services.
#include <gtest/gtest.h>

#include "platform/windows.h"
#include <string>
#include <vector>

#include "remote/corvil/net_api/api_loader.h"
#include "remote/corvil/net_api/legacy_resolution.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network_fixture.h"

namespace {

class ApiLoader : public plx::testing::machine_test {};

TEST_F(ApiLoader, TwoScopesShareOneLoadThatGoesWithTheLast) {
  auto loader = ip::detail::helper::instance();
  {
    ip::api_scope first;
    ip::api_scope second;
    ASSERT_EQ(first.acquire(), 0u);
    ASSERT_EQ(second.acquire(), 0u);
    EXPECT_EQ(first.acquire(), 0u) << "a second acquire of one scope is nothing";
    EXPECT_TRUE(loader->sockets().loaded());
    EXPECT_TRUE(loader->ip_helper().loaded());
    EXPECT_EQ(loader->sockets().use_count(), 1) << "loaded once";
    EXPECT_NE(loader->sockets().get("gethostbyname"), nullptr);
    EXPECT_NE(loader->ip_helper().get("SendARP"), nullptr);
    EXPECT_EQ(loader->ip_helper().get("GetIpNetTable2"), nullptr);
    ASSERT_EQ(first.acquire_dns(), 0u);
    EXPECT_NE(loader->dns().get("DnsQuery_W"), nullptr);
    EXPECT_EQ(first.release_dns(), 0u);
    EXPECT_FALSE(loader->dns().loaded());
    EXPECT_FALSE(first.acquired()) << "the DNS release gives back the scope too";
    EXPECT_TRUE(loader->sockets().loaded()) << "the second scope still holds it";
    EXPECT_EQ(second.release(), 0u);
    EXPECT_FALSE(loader->sockets().loaded());
    EXPECT_FALSE(loader->ip_helper().loaded());
    EXPECT_EQ(loader->sockets().get("gethostbyname"), nullptr);
  }
  ip::api_scope again;
  EXPECT_EQ(again.acquire(), 0u) << "the next user loads anew";
  EXPECT_TRUE(loader->sockets().loaded());
}

TEST_F(ApiLoader, TheDnsPartNeedsAnAcquiredScope) {
  ip::api_scope scope;
  EXPECT_NE(scope.acquire_dns(), 0u);
  EXPECT_FALSE(ip::detail::helper::instance()->dns().loaded());
}

class Windows2000Loader : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 0, 2195); }
};

TEST_F(Windows2000Loader, LoadsWithTheStandInsOfTheNewerLookUps) {
  ip::api_scope scope;
  ASSERT_EQ(scope.acquire(), 0u);
  const ip::detail::api_part& sockets = ip::detail::helper::instance()->sockets();
  EXPECT_EQ(sockets.get_as<decltype(&getaddrinfo)>("getaddrinfo"), &ip::detail::legacy_getaddrinfo);
  EXPECT_EQ(sockets.get_as<decltype(&freeaddrinfo)>("freeaddrinfo"), &ip::detail::legacy_freeaddrinfo);
  EXPECT_EQ(sockets.get_as<decltype(&getnameinfo)>("getnameinfo"), &ip::detail::legacy_getnameinfo);
  EXPECT_NE(sockets.get("gethostbyname"), nullptr);
}

TEST_F(ApiLoader, ALibraryWithTheLookUpsKeepsItsOwn) {
  ip::api_scope scope;
  ASSERT_EQ(scope.acquire(), 0u);
  const ip::detail::api_part& sockets = ip::detail::helper::instance()->sockets();
  EXPECT_EQ(sockets.get_as<decltype(&getaddrinfo)>("getaddrinfo"), &getaddrinfo);
  EXPECT_EQ(sockets.get_as<decltype(&getnameinfo)>("getnameinfo"), &getnameinfo);
}

// The stand-ins over the machine's IPv4 resolution: the DNS server of the test knows "corvil.dorad.test".
class LegacyResolution : public plx::testing::network_test {
 protected:
  plx::platform::machine_profile base_profile() const override { return plx::testing::windows_version(5, 0, 2195); }
  void SetUp() override {
    network_test::SetUp();
    dns().add_a("corvil.dorad.test", "192.0.2.10");
    dns().add_a("corvil.dorad.test", "192.0.2.11");
    dns().set_fault("nowhere.dorad.test", plx::testing::net::dns_responder::fault::name_error);
    ASSERT_EQ(scope_.acquire(), 0u);
    resolve_ = ip::detail::helper::instance()->sockets().get_as<decltype(&getaddrinfo)>("getaddrinfo");
    release_ = ip::detail::helper::instance()->sockets().get_as<decltype(&freeaddrinfo)>("freeaddrinfo");
    name_ = ip::detail::helper::instance()->sockets().get_as<decltype(&getnameinfo)>("getnameinfo");
  }
  // "address:port" of each entry, or the code.
  std::vector<std::string> Resolve(const char* node, const char* service, const ADDRINFOA* hints, INT* code) {
    PADDRINFOA found = nullptr;
    *code = resolve_(node, service, hints, &found);
    std::vector<std::string> texts;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      EXPECT_EQ(a->ai_family, AF_INET);
      EXPECT_EQ(a->ai_addrlen, sizeof(sockaddr_in));
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      char text[16] = {};
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      texts.push_back(std::string(text) + ":" + std::to_string(ntohs(in->sin_port)));
    }
    if (found) release_(found);
    return texts;
  }

  ip::api_scope scope_;
  decltype(&getaddrinfo) resolve_ = nullptr;
  decltype(&freeaddrinfo) release_ = nullptr;
  decltype(&getnameinfo) name_ = nullptr;
};

TEST_F(LegacyResolution, NamesAndServicesGiveIpv4AddressesOrTheWinsockCode) {
  ADDRINFOA stream{};
  stream.ai_socktype = SOCK_STREAM;
  ADDRINFOA passive{};
  passive.ai_flags = AI_PASSIVE;
  ADDRINFOA numeric{};
  numeric.ai_flags = AI_NUMERICHOST;
  ADDRINFOA v6{};
  v6.ai_family = AF_INET6;
  ADDRINFOA raw{};
  raw.ai_socktype = 3;
  ADDRINFOA unknown_flag{};
  unknown_flag.ai_flags = 0x100;
  struct row {
    const char* node;
    const char* service;
    const ADDRINFOA* hints;
    INT code;
    std::vector<std::string> found;
  };
  const std::vector<row> rows = {
      {"corvil.dorad.test", "https", &stream, 0, {"192.0.2.10:443", "192.0.2.11:443"}},
      {"corvil.dorad.test", "8443", nullptr, 0, {"192.0.2.10:8443", "192.0.2.11:8443"}},
      {"192.0.2.77", "80", &numeric, 0, {"192.0.2.77:80"}},
      {nullptr, "123", &passive, 0, {"0.0.0.0:123"}},
      {nullptr, "http", nullptr, 0, {"127.0.0.1:80"}},
      {"nowhere.dorad.test", nullptr, nullptr, 11001, {}},
      {"corvil.dorad.test", nullptr, &numeric, 11001, {}},
      {"192.0.2.256", nullptr, &numeric, 11001, {}},
      {nullptr, nullptr, nullptr, 11001, {}},
      {"corvil.dorad.test", nullptr, &v6, 10047, {}},
      {"corvil.dorad.test", nullptr, &raw, 10044, {}},
      {"corvil.dorad.test", nullptr, &unknown_flag, 10022, {}},
      {"corvil.dorad.test", "no-such-service", nullptr, 10109, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node ? r.node : "(no node)") + " " + (r.service ? r.service : "(no service)"));
    INT code = -1;
    EXPECT_EQ(Resolve(r.node, r.service, r.hints, &code), r.found);
    EXPECT_EQ(code, r.code);
  }
  EXPECT_EQ(resolve_("corvil.dorad.test", nullptr, nullptr, nullptr), 10022) << "no place for the result";
}

TEST_F(LegacyResolution, TheCanonicalNameIsOnTheFirstEntry) {
  ADDRINFOA hints{};
  hints.ai_flags = 0x02;  // AI_CANONNAME
  PADDRINFOA found = nullptr;
  ASSERT_EQ(resolve_("corvil.dorad.test", nullptr, &hints, &found), 0);
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->ai_canonname, nullptr);
  EXPECT_STREQ(found->ai_canonname, "corvil.dorad.test");
  ASSERT_NE(found->ai_next, nullptr);
  EXPECT_EQ(found->ai_next->ai_canonname, nullptr);
  release_(found);
  EXPECT_EQ(resolve_(nullptr, "80", &hints, &found), 10022) << "a canonical name needs a node";
}

TEST_F(LegacyResolution, AddressesGiveNamesAndServicesOrTheirNumbers) {
  const auto address = [](const char* text, USHORT port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, text, &in.sin_addr);
    return in;
  };
  struct row {
    sockaddr_in in;
    INT flags;
    INT code;
    const char* host;
    const char* service;
  };
  const std::vector<row> rows = {
      {address("127.0.0.1", 443), 0, 0, "localhost", "https"},
      {address("127.0.0.1", 443), NI_NUMERICHOST | NI_NUMERICSERV, 0, "127.0.0.1", "443"},
      {address("127.0.0.1", 123), NI_DGRAM, 0, "localhost", "ntp"},
      {address("127.0.0.1", 40000), 0, 0, "localhost", "40000"},
      {address("192.0.2.10", 80), 0, 0, "192.0.2.10", "http"},
      {address("192.0.2.10", 80), 0x04, 11001, "", ""},                   // NI_NAMEREQD, no name known
      {address("127.0.0.1", 80), NI_NUMERICHOST | 0x04, 10022, "", ""},  // both at once
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.flags) + " " + std::to_string(ntohs(r.in.sin_port)));
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    EXPECT_EQ(name_(reinterpret_cast<const sockaddr*>(&r.in), sizeof(r.in), host, sizeof host, service, sizeof service,
                    r.flags),
              r.code);
    if (r.code == 0) {
      EXPECT_STREQ(host, r.host);
      EXPECT_STREQ(service, r.service);
    }
  }
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  char host[NI_MAXHOST] = {};
  EXPECT_EQ(name_(reinterpret_cast<const sockaddr*>(&six), sizeof six, host, sizeof host, nullptr, 0, 0), 10047);
  const sockaddr_in loopback = address("127.0.0.1", 80);
  char tiny[4] = {};
  EXPECT_EQ(name_(reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback, tiny, sizeof tiny, nullptr, 0,
                  NI_NUMERICHOST),
            11003)
      << "a host buffer too small";
}

}  // namespace
