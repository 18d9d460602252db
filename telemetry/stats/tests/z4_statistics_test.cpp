// The product-line statistics against the strict collector on "collector.dorad.test" (HTTPS): the switch, the
// payload of the products a scripted checker names (their registry keys in both views, folders and services,
// on a fresh machine), the envelope posted once and kept beside "Z4Stats.txt", and the walks that never
// recurse or fail the run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/log/tests/recording_logger.h"
#include "offers/local_storage.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "services/compat/comp_checker.h"
#include "telemetry/stats/z4/z4_envelope.h"
#include "telemetry/stats/z4/z4_registry_json.h"
#include "tests/support/closed_folder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "tests/support/network_fixture.h"
#include "tests/support/service_processes.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace tn = plx::testing::net;

constexpr const char* kPath = "/v4/receive/json/67";
constexpr const char* kCollectorAddress = "192.0.2.77";
constexpr const wchar_t* kInstallKey = L"Software\\Dorad Software\\Dorad";
constexpr const wchar_t* kUninstallRoot = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class ScriptedChecker final : public CompChecker {
 public:
  explicit ScriptedChecker(std::vector<std::int32_t> ids) {
    for (const std::int32_t id : ids) {
      CompIssue issue;
      issue.id = id;
      issue.severity = kBlocking;
      issues_.push_back(issue);
    }
  }
  int Start(std::int32_t) override { return 0; }
  void Wait() override {}
  void WaitUntilEnded() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override { return issues_; }
  std::int32_t GetCheckType() const override { return kInstall; }
  std::int32_t GetMaxSeverity() const override { return issues_.empty() ? 0 : kBlocking; }

 private:
  std::vector<CompIssue> issues_;
};

void SetValue(const std::wstring& path, const wchar_t* name, DWORD type, const void* data, std::size_t size,
              REGSAM view = KEY_WOW64_64KEY) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  if (name) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}
void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
             REGSAM view = KEY_WOW64_64KEY) {
  SetValue(path, name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t), view);
}
void SetDword(const std::wstring& path, const wchar_t* name, std::uint32_t value, REGSAM view = KEY_WOW64_64KEY) {
  SetValue(path, name, REG_DWORD, &value, sizeof value, view);
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Lines(const std::string& text) {
  int n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) n += call.text == text;
  return n;
}

class Z4Statistics : public plx::testing::network_test {
 protected:
  Z4Statistics() : collector_(tn::test_certificates().good) {}

  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["network"]["endpoints"][kCollectorAddress] = "127.0.0.1:" + std::to_string(collector_.port());
    p.document["services"]["pending_ms"] = 0;
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    dns().add_a("collector.dorad.test", kCollectorAddress);
    dns().add_a("collector-stage.dorad.test", kCollectorAddress);
    std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
    std::filesystem::create_directories(machine().host_c("Setup"));
    storage_.SetSetupFolder(L"C:\\Setup");
    storage_.machine_id = L"HW-1";
    storage_.installation_guid = L"GUID-1";
    storage_.repository_id = L"repo-7";
    storage_.latest_program_version = (26u << 24) | (1u << 16) | 2834u;
    storage_.language = 1033;
    storage_.z4_blocking_stats = 5;
    plx::log::testing::calls().clear();
  }
  void TearDown() override {
    plx::testing::end_services(services_);
    plx::testing::expect_server_satisfied(collector_);
    network_test::TearDown();
  }

  void Check(std::vector<std::int32_t> ids) {
    storage_.compatibility_checker = std::make_shared<ScriptedChecker>(std::move(ids));
  }
  void ExpectPost() {
    tn::expectation post;
    post.method = "POST";
    post.path = kPath;
    post.required = {{"Content-Type", "application/json"}};
    collector_.expect(post, tn::answer{});
  }
  // Collects with one POST expected and returns the posted envelope's record.
  Json::Value Collect() {
    ExpectPost();
    storage_.CollectZ4Statistics();
    const auto requests = collector_.requests();
    if (requests.empty()) {
      for (const auto& call : plx::log::testing::calls_snapshot()) ADD_FAILURE() << call.site << " " << call.text;
    }
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return {};
    EXPECT_EQ(requests[0].body, Read(machine().host_c("Setup/Z4TolbinSent.txt")));
    const Json::Value posted = Parse(requests[0].body);
    EXPECT_EQ(posted["record"].size(), 1u);
    EXPECT_EQ(Parse(Read(machine().host_c("Setup/Z4Stats.txt"))), posted["record"][0]["payload"]);
    return posted["record"][0];
  }
  void RunningService(const wchar_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"x.exe", nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << GetLastError();
    services_.push_back(service);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    CloseServiceHandle(manager);
  }

  tn::update_server collector_;
  LocalStorage storage_;
  std::vector<SC_HANDLE> services_;
};

TEST_F(Z4Statistics, OffWritesAndSendsNothing) {
  storage_.z4_blocking_stats = 0;
  Check({9});
  storage_.CollectZ4Statistics();
  EXPECT_EQ(Lines("Z4 Stats: disabled"), 1);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Setup/Z4Stats.txt")));
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Setup/Z4TolbinSent.txt")));
}

TEST_F(Z4Statistics, WithoutAProductIssueThePayloadIsNullAndTheEnvelopeCarriesTheRun) {
  Check({3, 8, 32});
  storage_.repository_id = L"repo\r\n-7";
  const Json::Value record = Collect();
  EXPECT_EQ(Read(machine().host_c("Setup/Z4Stats.txt")), "null\n");
  EXPECT_TRUE(record["payload"].isNull());
  EXPECT_EQ(record["event"]["type"].asInt(), 67);
  EXPECT_EQ(record["event"]["subtype"].asInt(), 1);
  EXPECT_GT(record["event"]["time"].asInt64(), 1600000000000LL);
  EXPECT_EQ(record["identity"]["hwid"].asString(), "HW-1");
  EXPECT_EQ(record["identity"]["guid"].asString(), "GUID-1");
  EXPECT_EQ(record["platform"]["os"].asInt(), 1);
  EXPECT_EQ(record["platform"]["version"].asString(), "10.0");
  EXPECT_GT(record["platform"]["build"].asUInt(), 10000u);
  EXPECT_EQ(record["platform"]["architecture"].asInt(), 2);
  EXPECT_EQ(record["platform"]["lang"].asString(), "en-US");
  EXPECT_EQ(record["product"]["id"].asString(), "repo-7") << "line breaks are dropped";
  EXPECT_EQ(record["product"]["version_app"].asString(), "26.1.2834");
  EXPECT_EQ(record["product"]["build"].asInt(), 2834);
  EXPECT_EQ(Lines("Z4 Stats: enabled (5)"), 1);
  EXPECT_EQ(Lines("Z4 Stats: sending stats (payload size 5B)"), 1);
  EXPECT_EQ(Lines("Z4 Stats: data sent to 'https://collector.dorad.test/v4/receive/json/67' with code 0, status 200"), 1);
}

TEST_F(Z4Statistics, TheStageFlagPicksTheStageCollectorAndAnUnknownVersionHasBuildMinusOne) {
  storage_.stage = true;
  storage_.latest_program_version = 0xFFFFFFFF;
  storage_.language = 1031;
  Check({});
  const Json::Value record = Collect();
  EXPECT_EQ(collector_.requests().at(0).header("Host"), "collector-stage.dorad.test");
  EXPECT_EQ(record["product"]["version_app"].asString(), "-1.-1.-1");
  EXPECT_EQ(record["product"]["build"].asInt(), -1);
  EXPECT_EQ(record["platform"]["lang"].asString(), "de-DE");
}

TEST_F(Z4Statistics, AnAntivirusWithItsKeysValuesFoldersAndRunningService) {
  SetText(kInstallKey, L"ProgramFolder", L"C:\\Program Files\\Dorad");
  SetText(kInstallKey, L"DataFolder", L"%ProgramData%\\Dorad", REG_EXPAND_SZ);
  SetDword(kInstallKey, L"SetupFolder", 7);  // not a text: nothing is listed
  SetDword(kInstallKey, L"InstallDate", 20261231);
  const std::uint64_t qword = 0x1122334455667788ULL;
  SetValue(kInstallKey, L"Stamp", REG_QWORD, &qword, sizeof qword);
  const wchar_t none[] = {0};
  SetValue(kInstallKey, L"Tags", REG_MULTI_SZ, none, sizeof none);
  const wchar_t two[] = L"a\0bc\0";
  SetValue(kInstallKey, L"Pair", REG_MULTI_SZ, two, sizeof two);
  const std::uint8_t bytes[] = {0x0A, 0xFF};
  SetValue(kInstallKey, L"Blob", REG_BINARY, bytes, sizeof bytes);
  SetText(kInstallKey, L"", L"default values are skipped");
  SetText(std::wstring(kInstallKey) + L"\\Sub", L"Version", L"26.1");
  SetText(std::wstring(kUninstallRoot) + L"\\Dorad Antivirus", L"DisplayName", L"Dorad Antivirus");
  RunningService(L"DoradSvc");

  plx::rc::version_info info;
  const std::uint16_t version[4] = {26, 1, 2834, 7};
  std::copy(version, version + 4, info.file_version);
  const auto image = plx::testing::build_pe({{plx::rc::resource_id::of(plx::rc::k_rt_version),
                                               plx::rc::resource_id::of(1), 0x0409, plx::rc::build_version_block(info)}},
                                             true);
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad/bin"));
  plx::testing::write_file(machine().host_c("Program Files/Dorad/bin/ui.exe"), image.bytes);
  std::ofstream(machine().host_c("Program Files/Dorad/notes.txt"), std::ios::binary) << "four";
  std::ofstream(machine().host_c("Program Files/Dorad/upper.EXE"), std::ios::binary) << "MZ";

  Check({9});
  const Json::Value product = Collect()["payload"]["products"][0];
  const Json::Value& install = product["install_registry_key"];
  ASSERT_EQ(install.size(), 2u);
  EXPECT_EQ(install[0]["root"].asString(), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(install[0]["key"].asString(), "Software\\Dorad Software\\Dorad");
  EXPECT_EQ(install[0]["wow"].asString(), "Force64Bit");
  const Json::Value& values = install[0]["values"];
  EXPECT_EQ(values["program_folder"].asString(), "C:\\Program Files\\Dorad");
  EXPECT_EQ(values["data_folder"].asString(), "C:\\ProgramData\\Dorad") << "expanded";
  EXPECT_EQ(values["setup_folder"].asUInt(), 7u);
  EXPECT_EQ(values["installdate"].asUInt(), 20261231u);
  EXPECT_EQ(values["stamp"].asUInt64(), qword);
  EXPECT_TRUE(values["tags"].isArray());
  EXPECT_EQ(values["tags"].size(), 0u);
  EXPECT_EQ(values["pair"].size(), 2u);
  EXPECT_EQ(values["pair"][1].asString(), "bc");
  EXPECT_EQ(values["blob"].asString(), "0aff");
  EXPECT_EQ(values.size(), 8u) << "the default value is left out";
  EXPECT_EQ(install[1]["key"].asString(), "Software\\Dorad Software\\Dorad\\Sub");
  EXPECT_EQ(install[1]["values"]["version"].asString(), "26.1");

  const Json::Value& uninstall = product["uninstall_registry_key"];
  ASSERT_EQ(uninstall.size(), 1u);
  EXPECT_EQ(uninstall[0]["values"]["display_name"].asString(), "Dorad Antivirus");
  const Json::Value& service = product["service_registry_key"];
  ASSERT_GE(service.size(), 1u);
  EXPECT_EQ(service[0]["key"].asString(), "SYSTEM\\CurrentControlSet\\Services\\DoradSvc");
  EXPECT_EQ(service[0]["wow"].asString(), "Native");
  EXPECT_TRUE(product["service_is_running"].asBool());
  EXPECT_EQ(product["name"].asString(), "Dorad Antivirus");

  const Json::Value& files = product["program_dir"];
  ASSERT_EQ(files.size(), 4u);  // bin, bin\ui.exe, notes.txt, upper.EXE in listing order
  EXPECT_EQ(files[0]["path"].asString(), "C:\\Program Files\\Dorad\\bin");
  EXPECT_EQ(files[0]["size"].asInt64(), 0);
  EXPECT_TRUE(files[0]["attributes"].asUInt() & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(files[1]["path"].asString(), "C:\\Program Files\\Dorad\\bin\\ui.exe");
  EXPECT_EQ(files[1]["version"].asString(), "26.1.2834.7");
  EXPECT_EQ(files[1]["platform"].asString(), "x64");
  EXPECT_EQ(files[1]["size"].asInt64(), static_cast<std::int64_t>(image.bytes.size()));
  EXPECT_EQ(files[2]["path"].asString(), "C:\\Program Files\\Dorad\\notes.txt");
  EXPECT_EQ(files[2]["size"].asInt64(), 4);
  EXPECT_EQ(files[2]["version"].asString(), "0.0.0.0");
  EXPECT_FALSE(files[2].isMember("platform"));
  EXPECT_EQ(files[3]["version"].asString(), "0.0.0.0") << "the suffix is compared case-sensitively";
  EXPECT_FALSE(product.isMember("data_dir")) << "the folder does not exist";
  EXPECT_FALSE(product.isMember("setup_dir")) << "a number names no folder";
}

TEST_F(Z4Statistics, ViewsFamiliesWithoutNamesUnknownIdsAndRepeatedIssues) {
  // Only in the 32-bit view: reported from there.
  SetText(L"Software\\XAL\\Dorad", L"Version", L"1", REG_SZ, KEY_WOW64_32KEY);
  // The PC cleanup has no uninstall name: the whole Uninstall key with every key below it.
  SetText(std::wstring(kUninstallRoot) + L"\\One", L"DisplayName", L"One");
  SetText(std::wstring(kUninstallRoot) + L"\\Two\\Deeper", L"DisplayName", L"Two");
  Check({11, 15, 28, 11});
  const Json::Value products = Collect()["payload"]["products"];
  ASSERT_EQ(products.size(), 4u);
  const Json::Value& xal = products[0];
  ASSERT_EQ(xal["install_registry_key"].size(), 1u);
  EXPECT_EQ(xal["install_registry_key"][0]["wow"].asString(), "Force32Bit");
  EXPECT_FALSE(xal["service_is_running"].asBool());
  EXPECT_FALSE(xal.isMember("service_registry_key"));
  EXPECT_EQ(products[3], xal) << "two issues of one id give two identical objects";

  const Json::Value& cleanup = products[1];
  std::vector<std::string> keys;
  for (const Json::Value& key : cleanup["uninstall_registry_key"]) keys.push_back(key["key"].asString());
  const std::string root = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  EXPECT_EQ(keys, (std::vector<std::string>{root, root + "\\One", root + "\\Two", root + "\\Two\\Deeper"}));
  EXPECT_FALSE(cleanup.isMember("service_registry_key"));

  const Json::Value& unknown = products[2];
  EXPECT_EQ(unknown.getMemberNames(), (std::vector<std::string>{"name", "service_is_running"}));
  EXPECT_EQ(unknown["name"].asString(), "");
  EXPECT_FALSE(unknown["service_is_running"].asBool());
}

TEST_F(Z4Statistics, AFolderThatCannotBeListedIsLeftOutAndTheRestStillGoes) {
  SetText(kInstallKey, L"ProgramFolder", L"C:\\Program Files\\Dorad");
  SetText(kInstallKey, L"SetupFolder", L"C:\\Program Files\\Dorad Setup\\");
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad"));
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad Setup"));
  std::ofstream(machine().host_c("Program Files/Dorad Setup/setup.ini"), std::ios::binary) << "x";
  ASSERT_TRUE(plx::testing::CreateClosedFolder(L"C:\\Program Files\\Dorad\\Closed")) << GetLastError();
  Check({9});
  const Json::Value product = Collect()["payload"]["products"][0];
  EXPECT_FALSE(product.isMember("program_dir"));
  ASSERT_EQ(product["setup_dir"].size(), 1u) << "one trailing backslash is dropped";
  EXPECT_EQ(product["setup_dir"][0]["path"].asString(), "C:\\Program Files\\Dorad Setup\\setup.ini");
}

TEST_F(Z4Statistics, AKeyChainTwoHundredLevelsDeepIsWalkedWhole) {
  // One registry call creates at most 32 levels: the chain is made in steps.
  std::wstring path = kInstallKey;
  for (int level = 0; level < 200; ++level) {
    path += L"\\k";
    if (level % 20 == 19) SetValue(path, nullptr, 0, nullptr, 0);
  }
  SetText(path, L"Version", L"deep");
  Json::Value keys(Json::arrayValue);
  ASSERT_TRUE(plx::stats::RegistryTreeToJson(kInstallKey, plx::stats::Z4View::force64, keys));
  ASSERT_EQ(keys.size(), 201u);
  EXPECT_EQ(keys[200]["key"].asString(), plx::platform::to_utf8(path));
  EXPECT_EQ(keys[200]["values"]["version"].asString(), "deep");
  EXPECT_FALSE(plx::stats::RegistryTreeToJson(L"Software\\Nothing", plx::stats::Z4View::force64, keys));
  EXPECT_EQ(keys.size(), 201u);
}

TEST(Z4Texts, SanitizedTextsAndLanguageTags) {
  EXPECT_EQ(plx::stats::SanitizeJsonText(L"a\r\nb\nc"), "abc");
  EXPECT_EQ(plx::stats::SanitizeJsonText(std::wstring(299, L'x') + L"\u00E9"), std::string(299, 'x'))
      << "cut at a whole character";
  EXPECT_EQ(plx::stats::SanitizeJsonText(std::wstring(400, L'y')).size(), 300u);
  const plx::testing::temp_machine machine;
  EXPECT_EQ(plx::stats::FormatLanguageTag(1033), "en-US");
  EXPECT_EQ(plx::stats::FormatLanguageTag(1031), "de-DE");
  EXPECT_EQ(plx::stats::FormatLanguageTag(0x7777), "");
}

}  // namespace
