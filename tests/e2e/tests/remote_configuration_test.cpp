// The remote configuration over the real programs: the release's servers.def names "corvil.dorad.test", which
// the machine's DNS server (a responder of this test) resolves to addresses that the machine's address map
// sends to a strict HTTPS server of this test with the service's identity; the server decodes each request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/network/corvil_request_body.h"
#include "tests/support/network/dns_responder.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "tests/support/network_fixture.h"
#include "tools/sign/file_signer.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;
namespace tn = plx::testing::net;

constexpr char kHost[] = "corvil.dorad.test";
constexpr wchar_t kSfx[] = L"C:\\Sfx";

std::string Signed(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  sign::sign_request request;
  request.kinds = {4};
  sign::sign_bytes(bytes, request);
  return std::string(bytes.begin(), bytes.end());
}

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

tn::expectation Post() {
  tn::expectation e;
  e.method = "POST";
  e.path = "/";
  e.required = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Host", kHost}};
  e.times = 1;
  return e;
}

tn::answer Served(const std::string& body) {
  tn::answer a;
  a.status = 200;
  a.headers = {{"TTL", "3600"},          {"TTL-Spread", "600"},     {"Config-Id", "cid-9"},
               {"Config-Name", "spring"}, {"Config-Version", "7"}, {"AB-Tests", "a,b"}};
  a.body = body;
  return a;
}

// The names of the fields a message sets.
std::set<std::string> SetFields(const google::protobuf::Message& message) {
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  message.GetReflection()->ListFields(message, &fields);
  std::set<std::string> names;
  for (const auto* f : fields) names.insert(f->name());
  return names;
}

class RemoteConfiguration : public Road {
 protected:
  void ShapeProfile(platform::machine_profile& profile) const override {
    Json::Value& network = profile.document["network"];
    network["dns_servers"] = Json::Value(Json::arrayValue);
    network["dns_servers"].append(plx::testing::k_machine_dns_server);
    network["endpoints"][plx::testing::k_machine_dns_server] = dns_.endpoint();
    const std::string service = "127.0.0.1:" + std::to_string(service_->port());
    for (const char* address : {"192.0.2.10", "192.0.2.11", "2001:db8::10"}) network["endpoints"][address] = service;
    network["trusted_roots"].append("roots/corvil-ca.pem");
  }
  void MachineMade() override {
    tn::install_authority(machine().root(), "roots/corvil-ca.pem", tn::test_certificates().authority_pem);
  }
  void SetUp() override {
    dns_.add_a(kHost, "192.0.2.10");
    dns_.add_a(kHost, "192.0.2.11");
    dns_.add_aaaa(kHost, "2001:db8::10");
    Road::SetUp();
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*service_);
    Road::TearDown();
  }

  // The decoded bodies of the requests that came, each checked to be the message form.
  std::vector<com::dorad::ipm::ClientParameters> Decoded() const {
    std::vector<com::dorad::ipm::ClientParameters> messages;
    for (const tn::http_request& r : service_->requests()) {
      const auto message = plx::testing::corvil::decode_request_body(r.body);
      EXPECT_TRUE(message) << "not the message form: " << r.body;
      if (message) messages.push_back(*message);
    }
    return messages;
  }
  fs::path SfxFile(const char* name) const { return machine().host_c("Sfx") / name; }
  // The remote configuration's side files and temporary files anywhere the product or the container has files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found = StagingFiles();
    const auto side = [](const fs::path& p) {
      const std::string e = p.extension().string();
      const std::string name = p.filename().string();
      return e == ".gp" || e == ".ep" || e == ".cp" || e == ".resp" || (name.rfind("plx", 0) == 0 && e == ".tmp");
    };
    for (const std::string& f : FilesWhere(side)) found.push_back(f);
    for (const auto& entry : fs::directory_iterator(machine().host_c("Sfx"))) {
      if (side(entry.path())) found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

  tn::dns_responder dns_;
  std::unique_ptr<tn::update_server> service_ = std::make_unique<tn::update_server>(tn::test_certificates().corvil);
};

TEST_F(RemoteConfiguration, TheSelfExtractingStartPostsTheInstallationAndKeepsTheSignedAnswer) {
  const std::string served = Signed("[Mervik]\r\nCancelableInstall=0\r\n[Served]\r\nBy=corvil\r\n");
  service_->expect(Post(), Served(served));
  StartServer();
  ASSERT_TRUE(MakeRelease(kHost));

  ASSERT_EQ(Install(), 0u) << EngineLog();

  const auto messages = Decoded();
  ASSERT_EQ(messages.size(), 1u) << EngineLog();
  const com::dorad::ipm::ClientParameters& m = messages[0];
  EXPECT_EQ(SetFields(m), (std::set<std::string>{"Product", "ProductVersionPrimary", "ProductVersionSecondary",
                                                  "ProductBuildNumber", "BuildName", "InstallationAge", "OSVersion",
                                                  "UpdateRepoId", "RAMSize", "HardwareGuid", "Midex"}))
      << m.ShortDebugString();
  ASSERT_EQ(m.osversion_size(), 2) << m.ShortDebugString();
  EXPECT_EQ(m.osversion(0), 10);
  EXPECT_EQ(m.osversion(1), 0);
  EXPECT_EQ(m.midex().size(), 64u) << m.midex();
  EXPECT_EQ(m.midex().find_first_not_of("0123456789ABCDEF"), std::string::npos) << m.midex();
  EXPECT_GT(std::stoll(m.ramsize()), 0) << m.ramsize();
  EXPECT_EQ(m.buildname_size(), 1);

  EXPECT_EQ(HostText(SfxFile("config.def")), served) << "the served file, byte for byte";
  const std::wstring ini = std::wstring(kSfx) + L"\\config.ini";
  EXPECT_EQ(ini::read_string(ini, L"Corvil", L"TTL", L""), L"3600");
  EXPECT_EQ(ini::read_string(ini, L"Corvil", L"ConfigVersion", L""), L"7");
  EXPECT_EQ(ini::read_string(ini, L"Corvil", L"ABTests", L""), L"a,b");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(RemoteConfiguration, ATamperedAnswerLeavesTheContainersConfigurationAsItWas) {
  std::string served = Signed("[Mervik]\r\nCancelableInstall=0\r\n[Served]\r\nBy=corvil\r\n");
  // A byte of the signed text (a byte of the signature's hexadecimal digits might only change its case).
  served[served.find("By=corvil") + 3] = 'x';
  service_->expect(Post(), Served(served));
  StartServer();
  ASSERT_TRUE(MakeRelease(kHost));
  const std::string before = HostText(SfxFile("config.def"));
  const std::string ini_before = HostText(SfxFile("config.ini"));

  ASSERT_EQ(Install(), 0u) << EngineLog();

  EXPECT_EQ(Decoded().size(), 1u);
  EXPECT_EQ(HostText(SfxFile("config.def")), before);
  EXPECT_EQ(HostText(SfxFile("config.ini")), ini_before);
  EXPECT_NE(EngineLog().find("DSA file signature verification failed"), std::string::npos) << EngineLog();
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The configuration refresh of an installed product asks the product's service for the request's data; this
// build has no service client, so the refresh fails before any request and changes nothing.
TEST_F(RemoteConfiguration, TheRefreshOperationWithoutTheServiceClientSendsNothingAndChangesNothing) {
  const std::string served = Signed("[Mervik]\r\nCancelableInstall=0\r\n");
  service_->expect(Post(), Served(served));
  StartServer();
  ASSERT_TRUE(MakeRelease(kHost));
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  // The release installs the service's client library: without it the connector cannot bind.
  ASSERT_TRUE(fs::remove(machine().host_c("Program Files/Dorad Software/Dorad/PxsmRpch.dll")));
  const fs::path def = machine().host_c("Program Files/Dorad Software/Dorad/setup/config.def");
  const fs::path ini = machine().host_c("Program Files/Dorad Software/Dorad/setup/config.ini");
  const std::string def_before = HostText(def);
  const std::string ini_before = HostText(ini);

  EXPECT_NE(Run(L"/instop:update_configdef /silent", true), 0u) << EngineLog();

  EXPECT_EQ(Decoded().size(), 1u) << "only the installation's request";
  EXPECT_NE(EngineLog().find("url params callback failed (0x7FFF0011)"), std::string::npos) << EngineLog();
  EXPECT_EQ(HostText(def), def_before);
  EXPECT_EQ(HostText(ini), ini_before);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Where a run's refresh may be cut (1-based changes): its first change to the container's configuration
// files or to the refresh's temporary files beside them, each move over config.def or config.ini and the change
// right after it, and the change after the last one; one install each (every change would take one per INI
// key written).
std::vector<unsigned> RefreshKillPoints(const fs::path& log, unsigned* moves) {
  std::ifstream in(log);
  std::set<unsigned> kills;
  unsigned last = 0;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool moved_over = lower.find("-> c:\\sfx\\config.") != std::string::npos;
    if (!moved_over && lower.find("c:\\sfx\\config.") == std::string::npos &&
        lower.find("c:\\sfx\\plx") == std::string::npos) {
      continue;
    }
    if (kills.empty()) kills.insert(n);
    if (moved_over) {
      kills.insert({n, n + 1});
      ++*moves;
    }
    last = n;
  }
  if (last) kills.insert(last + 1);
  return {kills.begin(), kills.end()};
}

// Killed at the refresh's kill points, then restarted: each configuration file is entirely as it was or
// entirely the new one, and the next start's refresh succeeds.
TEST_F(RemoteConfiguration, AKilledRefreshLeavesEachFileWholeAndTheNextOneSucceeds) {
  const std::string served = Signed("[Mervik]\r\nCancelableInstall=0\r\n[Served]\r\nBy=corvil\r\n");
  tn::expectation any = Post();
  any.times = -1;
  service_->expect(any, Served(served));
  StartServer();
  ASSERT_TRUE(MakeRelease(kHost));
  const std::string def_before = HostText(SfxFile("config.def"));
  const std::string ini_before = HostText(SfxFile("config.ini"));
  const fs::path log = Work() / "install-changes.log";
  ASSERT_EQ(Run(kSilentSfx, false, {"DORAD_CHANGE_LOG=" + log.string()}), 0u) << EngineLog();
  unsigned moves = 0;
  const std::vector<unsigned> kills = RefreshKillPoints(log, &moves);
  ASSERT_EQ(moves, 2u) << "config.def and config.ini are each replaced by one move";
  std::printf("refresh kill points:");
  for (const unsigned k : kills) std::printf(" %u", k);
  std::printf("\n");
  const std::wstring ini = std::wstring(kSfx) + L"\\config.ini";
  for (const unsigned k : kills) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    ASSERT_NO_FATAL_FAILURE(NewMachine());
    ASSERT_EQ(HostText(SfxFile("config.def")), def_before);
    EXPECT_NE(Run(kSilentSfx, false, {"DORAD_CRASH_AT=" + std::to_string(k)}), 0u);
    ASSERT_TRUE(Restart());
    const std::string def = HostText(SfxFile("config.def"));
    EXPECT_TRUE(def == def_before || def == served) << def;
    const bool ini_new = ini::read_string(ini, L"Corvil", L"TTL", L"") == L"3600" &&
                         ini::read_string(ini, L"Corvil", L"ConfigVersion", L"") == L"7" &&
                         ini::read_string(ini, L"Corvil", L"ABTests", L"") == L"a,b";
    EXPECT_TRUE(HostText(SfxFile("config.ini")) == ini_before || ini_new) << HostText(SfxFile("config.ini"));

    // The next start of the self-extracting setup unpacks it afresh (a kill after the end of run's refresh
    // began finds the packages already moved into the setup folder), fetches again and keeps what it fetched.
    ASSERT_TRUE(Unpack());
    EXPECT_EQ(Install(), 0u) << EngineLog();
    EXPECT_EQ(HostText(SfxFile("config.def")), served);
    EXPECT_EQ(ini::read_string(ini, L"Corvil", L"ConfigVersion", L""), L"7");
  }
}

}  // namespace
}  // namespace plx::e2e
