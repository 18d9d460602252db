#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "net/download/servers/mirrors.h"
#include "net/download/servers/servers.h"
#include "net/http/settings/network_settings.h"
#include "tests/support/network_fixture.h"
#include "tools/repo/server_definitions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::downloader::IpAddress;
using plx::downloader::Mirrors;
using plx::downloader::Servers;

constexpr wchar_t k_servers[] = L"C:\\Defs\\servers.def";
constexpr wchar_t k_mirrors[] = L"C:\\Defs\\smbupd.def";

void put(const wchar_t* path, const std::vector<std::uint8_t>& bytes) {
  plx::files::set_file_content(path, bytes.data(), bytes.size(), plx::files::content_create_always);
}

// Writes servers.def and smbupd.def of `spec` as `repo servers` makes them.
void write_definitions(const std::string& spec) {
  for (const auto& file : plx::repo::build_server_definitions(spec)) {
    if (file.name == L"servers.def") put(k_servers, file.bytes);
    if (file.name == L"smbupd.def") put(k_mirrors, file.bytes);
  }
}

bool logged(int level, const std::string& text) {
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    if (c.level == level && c.text == text) return true;
  }
  return false;
}

std::string all_lines() {
  std::string text;
  for (const auto& c : plx::log::testing::calls_snapshot()) text += std::to_string(c.level) + " " + c.text + "\n";
  return text;
}

std::set<std::wstring> urls_of(const Servers& s, const std::wstring& urlClass) {
  std::set<std::wstring> urls;
  if (const auto found = s.urls.find(urlClass); found != s.urls.end()) {
    for (const auto& e : found->second) urls.insert(e.url);
  }
  return urls;
}

IpAddress address(const std::string& text) {
  IpAddress a;
  a.FromString(text);
  return a;
}

class ServerLists : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
  }
  void TearDown() override {
    plx::log::testing::process_logger()->threshold = plx::log::level::info;
    plx::net::SetNetworkSettings(nullptr);
    network_test::TearDown();
  }
};

const char k_spec[] = R"(
[serverHttpsFallback]
vps https://secure.dorad.test/vps
[servers]
count=2
[server0]
vps http://upd.dorad.test/vps
program http://upd.dorad.test/pgm
urlpgmra=http://ra.dorad.test/pgm
urlpgmbiz=http://biz.dorad.test/pgm
[Server1]
vps http://upd.dorad.test/vps
stats2 http://stats.dorad.test/s
[server2]
vps http://third.dorad.test/vps
smbupd.def:
[servers]
count=2147483647
[server0]
vps http://mirror.dorad.test/vps
[mirror]
enable=1
)";

TEST_F(ServerLists, LoadReadsTheClassesOfTheCountedSectionsOnly) {
  write_definitions(k_spec);
  Servers servers;
  ASSERT_TRUE(servers.Load(k_servers, true, 0, nullptr)) << all_lines();
  EXPECT_EQ(servers.programKey, L"urlpgm");
  EXPECT_EQ(urls_of(servers, L"vps"),
            (std::set<std::wstring>{L"https://secure.dorad.test/vps", L"http://upd.dorad.test/vps"}));
  EXPECT_EQ(urls_of(servers, L"program"), (std::set<std::wstring>{L"http://upd.dorad.test/pgm"}));
  EXPECT_EQ(urls_of(servers, L"stats2"), (std::set<std::wstring>{L"http://stats.dorad.test/s"}));
  EXPECT_TRUE(logged(4, "Load: 'urlpgm' key used as the program repository.")) << all_lines();

  struct row {
    bool ra;
    std::wstring key;
    std::wstring url;
  };
  for (const auto& r : {row{true, L"urlpgmra", L"http://ra.dorad.test/pgm"},
                        row{false, L"urlpgmbiz", L"http://biz.dorad.test/pgm"}}) {
    Servers typed;
    typed.raProgramKey = r.ra;
    ASSERT_TRUE(typed.Load(k_servers, true, 17, nullptr));
    EXPECT_EQ(typed.programKey, r.key);
    EXPECT_EQ(urls_of(typed, L"program"), std::set<std::wstring>{r.url});
  }

  // A mirror file claiming 2^31-1 sections reads the one there is, and its flags.
  Mirrors mirrors;
  ASSERT_TRUE(mirrors.Load(k_mirrors, true, 0, nullptr));
  EXPECT_EQ(urls_of(mirrors, L"vps"), std::set<std::wstring>{L"http://mirror.dorad.test/vps"});
  EXPECT_TRUE(mirrors.enabled);
  EXPECT_FALSE(mirrors.noFallback);
  EXPECT_TRUE(logged(0, "Disabled checking of signature for file 'C:\\Defs\\smbupd.def'.")) << all_lines();
}

TEST_F(ServerLists, AFlippedByteKeepsTheEarlierListsAndAMissingFileToo) {
  write_definitions(k_spec);
  Servers servers;
  ASSERT_TRUE(servers.Load(k_servers, true, 0, nullptr));
  servers.currentClass = L"vps";
  auto bytes = plx::repo::build_server_definitions(std::string("[server0]\nvps http://evil.dorad.test/\n"))[0].bytes;
  bytes[3] ^= 0x20;
  put(k_servers, bytes);
  EXPECT_FALSE(servers.Load(k_servers, true, 0, nullptr));
  EXPECT_TRUE(logged(7, "Load: file 'C:\\Defs\\servers.def' has invalid signature.")) << all_lines();
  EXPECT_EQ(urls_of(servers, L"vps").size(), 2u);
  EXPECT_EQ(servers.currentClass, L"vps");
  EXPECT_FALSE(servers.Load(L"C:\\Defs\\none.def", true, 0, nullptr));
  EXPECT_TRUE(logged(7, "Load: file 'C:\\Defs\\none.def' does not exist.")) << all_lines();
  // The same flipped file without the check loads.
  EXPECT_TRUE(servers.Load(k_servers, false, 0, nullptr));
  // A mirror file without section "mirror" has both flags clear.
  write_definitions("smbupd.def:\n[servers]\ncount=1\n[server0]\nvps http://m.dorad.test/\n");
  Mirrors mirrors;
  mirrors.enabled = true;
  ASSERT_TRUE(mirrors.Load(k_mirrors, false, 0, nullptr));
  EXPECT_FALSE(mirrors.enabled);
  EXPECT_FALSE(mirrors.noFallback);
}

TEST_F(ServerLists, AnAllLiteralClassNeedsNoResolutionAndIsChosenByItsAddress) {
  Servers servers;
  servers.AddUrl(L"vps", L"http://127.0.0.1:8080/vps");
  servers.AddUrl(L"vps", L"http://[::1]/vps");
  servers.AddUrl(L"nonsense", L"http://127.0.0.1/");
  servers.AddUrl(L"vps", L"");
  EXPECT_EQ(servers.urls.size(), 1u);
  servers.currentClass = L"vps";
  EXPECT_TRUE(servers.ResolveHosts(5, 5, true, 4000)) << "literals are resolved as they stand";
  const bool v6 = true;
  ASSERT_TRUE(servers.ChooseUrl(&v6, nullptr, false));
  EXPECT_TRUE(logged(2, "'http://[::1]/vps' with [-] chosen for 'vps'")) << all_lines();
  const auto chosen = servers.GetUrl(L"");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->url, L"http://[::1]/vps");
  EXPECT_FALSE(chosen->address.valid());
}

TEST_F(ServerLists, ResolvesAtMostTheAskedNumberOfHostsAtRandom) {
  Servers servers;
  for (int i = 0; i < 12; ++i) {
    const std::string host = "h" + std::to_string(i) + ".dorad.test";
    dns().add_a(host, "10.0.1." + std::to_string(i + 1));
    servers.AddUrl(L"vps", L"http://" + std::wstring(host.begin(), host.end()) + L"/vps");
  }
  servers.currentClass = L"vps";
  ASSERT_TRUE(servers.ResolveHosts(5, 5, false, 8000));
  std::set<std::string> asked;
  for (const auto& q : dns().queries()) asked.insert(q.name);
  EXPECT_GE(asked.size(), 1u);
  EXPECT_LE(asked.size(), 5u);
  std::size_t known = 0;
  for (const auto& [host, found] : servers.addresses) known += found.empty() ? 0 : 1;
  EXPECT_EQ(known, asked.size());
}

TEST_F(ServerLists, PublicResolversAnsweringOnlyIpv6LeaveTheMachineResolversToAskToo) {
  public_dns().add_aaaa("upd.dorad.test", "2001:db8::5");
  dns().add_a("upd.dorad.test", "10.0.0.5");
  auto network = std::make_shared<plx::net::NetworkSettings>();
  const std::string_view public_server = plx::testing::k_public_dns_server;
  network->publicDnsServers = {std::wstring(public_server.begin(), public_server.end())};
  plx::net::SetNetworkSettings(network);
  Servers servers;
  servers.AddUrl(L"vps", L"http://upd.dorad.test/vps");
  servers.currentClass = L"vps";
  ASSERT_TRUE(servers.ResolveHosts(5, 5, true, 8000)) << all_lines();
  EXPECT_EQ(servers.addresses[L"upd.dorad.test"],
            (std::set<IpAddress>{address("10.0.0.5"), address("2001:db8::5")}));
  EXPECT_GE(dns().count("upd.dorad.test", 1), 1u);

  const bool v6 = true, https = true, plain = false;
  EXPECT_FALSE(servers.ChooseUrl(&v6, &https, false));
  EXPECT_TRUE(logged(5, "There is no suitable url for 'vps' with https and IPv6")) << all_lines();
  EXPECT_FALSE(servers.ChooseUrl(nullptr, &https, true));
  EXPECT_TRUE(logged(5, "There is no suitable url for 'vps' with https and (IPv4 or IPv6)")) << all_lines();
  const bool v4 = false;
  ASSERT_TRUE(servers.ChooseUrl(&v4, &plain, false));
  EXPECT_TRUE(logged(2, "'http://upd.dorad.test/vps' with [10.0.0.5] chosen for 'vps'")) << all_lines();
  EXPECT_EQ(servers.GetUrl(L"")->address, address("10.0.0.5"));
}

TEST_F(ServerLists, GetUrlJoinsWithOneSlash) {
  Servers servers;
  servers.currentClass = L"vps";
  EXPECT_EQ(servers.GetUrl(L"x"), nullptr);
  for (const wchar_t* base : {L"http://127.0.0.1/vps/", L"http://127.0.0.1/vps"}) {
    servers.chosen[L"vps"] = std::make_shared<plx::downloader::ChosenUrl>();
    servers.chosen[L"vps"]->url = base;
    EXPECT_EQ(servers.GetUrl(L"a/b.def")->url, L"http://127.0.0.1/vps/a/b.def");
    EXPECT_EQ(servers.GetUrl(L"")->url, base);
  }
}

}  // namespace
