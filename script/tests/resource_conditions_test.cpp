// The conditions about files, stored values, devices, services, processes and Security Center, against real
// objects of a fresh machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/processes/processes.h"
#include "platform/services/service_manager/services.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/windows.h"
#include "script/conditions/conditions_factory.h"
#include "script/tests/condition_xml.h"
#include "script/tests/script_log.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/update_server.h"
#include "tests/support/service_processes.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Logged;

struct Case {
  std::string xml;
  bool result;
};

class Resources : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
    context = std::make_unique<ActionContext>();
    context->mConditionsFactory = std::make_shared<ConditionsFactory>();
    context->mSymbols.SetSymbol(L"%WORK%", L"C:\\Work", kSymbolPath);
    std::filesystem::create_directories(machine().host_c("Work"));
  }
  void TearDown() override {
    context.reset();
    machine_test::TearDown();
  }
  bool Evaluate(const std::string& xml) { return testing::LoadOne(xml, *context)->Evaluate(*context); }
  void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.xml), c.result) << c.xml;
  }
  void Put(const std::string& relative, const std::string& text) {
    const auto host = machine().host_c("Work/" + relative);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }
  std::unique_ptr<ActionContext> context;
};

TEST_F(Resources, LocalFilesAndFoldersExist) {
  Put("a.txt", "x");
  Put("http/b.txt", "x");
  ExpectAll({{"<file-exists path='%WORK%\\a.txt'/>", true},
             {"<file-exists path='C:\\WORK\\A.TXT'/>", true},
             {"<file-exists path='%WORK%'/>", true},
             {"<file-exists path='%WORK%\\http\\b.txt'/>", true},
             {"<file-exists path='%WORK%\\missing.txt'/>", false},
             {"<file-does-not-exist path='%WORK%\\missing.txt'/>", true},
             {"<file-does-not-exist path='%WORK%\\a.txt'/>", false}});
  EXPECT_EQ(Logged(L"ConditionFileExists: 'C:\\Work\\missing.txt' does not exist", log::level::debug), 2);
  EXPECT_THROW(testing::LoadOne("<file-exists/>", *context), exceptions::error);
}

// A 32-bit engine on 64-bit Windows.
class ResourcesUnderWow64 : public Resources {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(ResourcesUnderWow64, FilesOfTheSystemFolderAreSeenNatively) {
  std::ofstream(machine().host_c("Windows/System32/native.dll"), std::ios::binary) << "MZ";
  EXPECT_TRUE(Evaluate("<file-exists path='C:\\Windows\\System32\\native.dll'/>"));
}

TEST_F(Resources, RemoteObjectsAreAskedForWithHead) {
  plx::testing::net::update_server server;
  const auto Head = [](const char* path) {
    plx::testing::net::expectation e;
    e.method = "HEAD";
    e.path = path;
    return e;
  };
  plx::testing::net::answer found, missing;
  missing.status = 404;
  server.expect(Head("/here.bin"), found);
  server.expect(Head("/gone.bin"), missing);
  EXPECT_TRUE(Evaluate("<file-exists path='" + server.url("/here.bin") + "'/>"));
  EXPECT_FALSE(Evaluate("<file-exists path='" + server.url("/gone.bin") + "'/>"));
  server.stop();
  EXPECT_TRUE(server.failures().empty()) << server.failures().front();
}

TEST_F(Resources, FileVersionsCompareWithinTheGivenParts) {
  rc::version_info info;
  const std::uint16_t version[4] = {12, 1, 3, 4};
  std::copy(version, version + 4, info.file_version);
  const auto image = plx::testing::build_pe(
      {{rc::resource_id::of(rc::k_rt_version), rc::resource_id::of(1), 0x0409, rc::build_version_block(info)}}, true);
  plx::testing::write_file(machine().host_c("Work/v.dll"), image.bytes);
  Put("plain.dll", "not an image");
  const std::string path = "<path>%WORK%\\v.dll</path>";
  ExpectAll({{"<is-file-version>" + path + "<major>12</major></is-file-version>", true},
             {"<is-file-version>" + path + "<major>12</major><minor>2</minor></is-file-version>", false},
             {"<is-file-version>" + path + "<major>12</major><minor>1</minor><build>3</build><revision>4</revision>"
              "</is-file-version>", true},
             {"<is-file-version-min>" + path + "<major>12</major><minor>1</minor></is-file-version-min>", true},
             {"<is-file-version-min>" + path + "<major>12</major><minor>2</minor></is-file-version-min>", false},
             {"<is-file-version-min>" + path + "<major>11</major><minor>9</minor></is-file-version-min>", true},
             {"<is-file-version-max>" + path + "<major>12</major><minor>1</minor></is-file-version-max>", true},
             {"<is-file-version-max>" + path + "<major>12</major><minor>0</minor></is-file-version-max>", false},
             {"<is-file-version><path>%WORK%\\plain.dll</path><major>12</major></is-file-version>", false}});
  EXPECT_EQ(Logged(L"plx::files::get_version('C:\\Work\\plain.dll') has failed!", log::level::error), 1);
  EXPECT_THROW(testing::LoadOne("<is-file-version><major>1</major></is-file-version>", *context), exceptions::error);
}

TEST_F(Resources, RegistryKeysValuesAndDefaultValues) {
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\WithDefault", nullptr, L"d", REG_SZ));
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Plain", L"v", L"1", REG_SZ));
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Only32", L"v", L"1", REG_SZ, KEY_WOW64_32KEY));
  const auto Check = [](const std::string& key, const std::string& more) {
    return "<registry-value-exists><root-key>HKEY_LOCAL_MACHINE</root-key><key>" + key + "</key>" + more +
           "</registry-value-exists>";
  };
  ExpectAll({{Check("SOFTWARE\\Test\\Plain", ""), true},
             {Check("SOFTWARE\\Test\\Missing", ""), false},
             {Check("SOFTWARE\\Test\\Plain", "<name>v</name>"), true},
             {Check("SOFTWARE\\Test\\Plain", "<name>w</name>"), false},
             {Check("SOFTWARE\\Test\\Plain", "<name/>"), false},
             {Check("SOFTWARE\\Test\\WithDefault", "<name></name>"), true},
             {Check("SOFTWARE\\Test\\Only32", ""), false},
             {Check("SOFTWARE\\Test\\Only32", "<wow-target>Wow32</wow-target>"), true},
             {Check("SOFTWARE\\Test\\Plain", "<wow-target>Sideways</wow-target>"), false},
             {"<registry-value-exists><root-key>HKEY_NOWHERE</root-key></registry-value-exists>", false},
             {"<registry-value-does-not-exist><root-key>HKEY_NOWHERE</root-key></registry-value-does-not-exist>", true}});
  EXPECT_EQ(Logged(L"ConditionRegistryValueTest: 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Plain[-](0)' = true",
                   log::level::debug), 1);
  EXPECT_EQ(Logged(L"RootMapping: unknown string 'HKEY_NOWHERE'!", log::level::error), 2);
  EXPECT_THROW(testing::LoadOne("<registry-value-exists><key>x</key></registry-value-exists>", *context),
               exceptions::error);
}

TEST_F(Resources, IniSectionsKeysAndExactValues) {
  Put("s.ini", "[main]\nempty=\nnumber=01\nname=Value\n[main.sub]\nx=1\n");
  const std::string file = "file='%WORK%\\s.ini' ";
  ExpectAll({{"<ini-value-exists " + file + "section='main'/>", true},
             {"<ini-value-exists " + file + "section='MAIN.sub'/>", true},
             {"<ini-value-exists " + file + "section='other'/>", false},
             {"<ini-value-exists " + file + "section='other' key='x'/>", false},
             {"<ini-value-exists " + file + "section='main' key='EMPTY'/>", true},
             {"<ini-value-exists " + file + "section='main' key='absent'/>", false},
             {"<ini-value-exists " + file + "section='main' key='number' value='1'/>", false},
             {"<ini-value-exists " + file + "section='main' key='number' value='01'/>", true},
             {"<ini-value-exists " + file + "section='main' key='name' value='value'/>", false},
             {"<ini-value-does-not-exist " + file + "section='main' key='absent'/>", true},
             {"<ini-value-exists file='%WORK%\\none.ini' section='main'/>", false}});
  EXPECT_THROW(testing::LoadOne("<ini-value-exists file='x'/>", *context), exceptions::error);
}

TEST_F(Resources, JsonMembersAndTheirTextValues) {
  Put("v.json", "{\"product\": {\"state\": \"on\", \"count\": 5}}");
  context->mSymbols.SetSymbol(L"%STATE%", L"on", kSymbolText);
  ExpectAll({{R"(<json-has-value content='{"a": {"b": false}}' path='a/b' value='false'/>)", true},
             {R"(<json-has-value content='{"a": {"b": false}}' path='/a//b/'/>)", true},
             {R"(<json-has-value content='{"a": {"b": false}}' path='a/c'/>)", false},
             {R"(<json-has-value content='{"a": [{"b": 1}]}' path='a/0/b'/>)", false},
             {R"(<json-has-value content='{"a": [1]}' path='a' value='1'/>)", false},
             {R"(<json-has-value content='{"a": null}' path='' />)", true},
             {R"(<json-has-value file='%WORK%\v.json' path='product/state' value='%STATE%'/>)", true},
             {R"(<json-has-value file='%WORK%\v.json' path='product/count' value='5'/>)", true},
             {R"(<json-has-value file='%WORK%\v.json' path='product/count' value='6'/>)", false},
             {R"(<json-has-value file='%WORK%\missing.json' path='a'/>)", false},
             {R"(<json-has-value content='{"a": ' path='a'/>)", false},
             {R"(<json-has-not-value content='{"a": ' path='a'/>)", true}});
  EXPECT_EQ(Logged(L"json-has-value: unable to parse content '{\"a\": '", log::level::error), 2);
  EXPECT_EQ(Logged(L"json-has-value: content '{\"a\": {\"b\": false}}' has path 'a/b' with value 'false'",
                   log::level::debug), 1);
  EXPECT_THROW(testing::LoadOne("<json-has-value path='a'/>", *context), exceptions::error);
  EXPECT_THROW(testing::LoadOne("<json-has-value content='{}'/>", *context), exceptions::error);
}

TEST_F(Resources, DevicesMatchEveryGivenProperty) {
  EXPECT_FALSE(Evaluate("<is-device-installed/>"));
  platform::device_description device;
  device.instance_id = L"ROOT\\LEGACY_PLXDRV\\0000";
  device.service = L"plxdrv";
  device.friendly_name = L"Dorad Filter";
  device.description = L"Filter device";
  ASSERT_TRUE(platform::add_device(device));
  ExpectAll({{"<is-device-installed/>", true},
             {"<is-device-installed service-name='plxdrv'/>", true},
             {"<is-device-installed service-name='PLXDRV'/>", false},
             {"<is-device-installed service-name='plxdrv' friendly-name='Dorad Filter' description='Filter device'/>",
              true},
             {"<is-device-installed service-name='plxdrv' friendly-name='Other'/>", false},
             {"<is-not-device-installed description='Other'/>", true}});
}

TEST_F(Resources, ServicesOfTheDatabaseAndTheirState) {
  std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  std::vector<SC_HANDLE> services;
  services.push_back(CreateServiceW(manager, L"plxSvc", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Windows\\System32\\x.exe",
                                    nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(services.back(), nullptr) << GetLastError();
  context->mSymbols.SetSymbol(L"%SVC%", L"plxSvc", kSymbolText);
  ExpectAll({{"<is-service-installed name='%SVC%'/>", true},
             {"<is-service-installed name='other'/>", false},
             {"<is-not-service-installed name='other'/>", true},
             {"<is-service-running name='plxSvc'/>", false},
             {"<is-service-running name='other'/>", false}});
  ASSERT_TRUE(StartServiceW(services.back(), 0, nullptr)) << GetLastError();
  SERVICE_STATUS status{};
  for (int polls = 0; polls < 600 && QueryServiceStatus(services.back(), &status) && status.dwCurrentState != SERVICE_RUNNING;
       ++polls) {
    Sleep(100);
  }
  EXPECT_TRUE(Evaluate("<is-service-running name='%SVC%'/>"));
  EXPECT_FALSE(Evaluate("<is-not-service-running name='%SVC%'/>"));
  plx::testing::end_services(services);
  CloseServiceHandle(manager);
}

TEST_F(Resources, ProcessesMatchTheirImageNameWithoutCase) {
  plx::testing::install_peer(machine().host_c("Work/peer.exe"), "proc_peer");
  std::wstring command = L"\"C:\\Work\\peer.exe\" wait";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << GetLastError();
  ExpectAll({{"<is-process-running name='PEER.EXE'/>", true},
             {"<is-process-running name='peer'/>", false},
             {"<is-not-process-running name='other.exe'/>", true}});
  EXPECT_EQ(Logged(L"ConditionIsProcessRunning: 'PEER.EXE' process is running", log::level::debug), 1);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// One antivirus product of Security Center.
Json::Value Antivirus(const char* name, const char* guid, int state) {
  Json::Value p;
  p["provider"] = 4;
  p["name"] = name;
  p["guid"] = guid;
  p["state"] = state;
  return p;
}

struct WscCase {
  const char* label;
  std::vector<Json::Value> products;
  std::vector<Case> cases;
};

void PrintTo(const WscCase& c, std::ostream* out) { *out << c.label; }

class SecurityCenter : public Resources, public ::testing::WithParamInterface<WscCase> {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["security_center"]["products"] = Json::Value(Json::arrayValue);
    for (const Json::Value& one : GetParam().products) p.document["security_center"]["products"].append(one);
    return p;
  }
};

TEST_P(SecurityCenter, TheActiveAntivirusDecides) { ExpectAll(GetParam().cases); }

const char* const kDefenderGuid = "{D68DDC3A-831F-4FAE-9E44-DA132C1ACF46}";

INSTANTIATE_TEST_SUITE_P(
    Products, SecurityCenter,
    ::testing::Values(
        WscCase{"DefenderActive",
                {Antivirus("Windows Defender", kDefenderGuid, 0), Antivirus("Other AV", "{1}", 1)},
                {{"<is-antivirus-active-in-wsc/>", false},
                 {"<is-not-antivirus-active-in-wsc/>", true},
                 {"<is-antivirus-active-in-wsc name='windows defender'/>", true},
                 {"<is-antivirus-active-in-wsc name='Other AV'/>", false},
                 {"<is-antivirus-active-in-wsc guid='{d68ddc3a-831f-4fae-9e44-da132c1acf46}'/>", true}}},
        WscCase{"OtherSnoozed",
                {Antivirus("Windows Defender", kDefenderGuid, 1), Antivirus("Other AV", "{AB}", 2)},
                {{"<is-antivirus-active-in-wsc/>", true},
                 {"<is-antivirus-active-in-wsc guid='{ab}'/>", true},
                 {"<is-antivirus-active-in-wsc guid='{AC}'/>", false},
                 {"<is-antivirus-active-in-wsc name='Other AV' guid='{AC}'/>", true}}},
        WscCase{"NoneActive",
                {Antivirus("Other AV", "{AB}", 1)},
                {{"<is-antivirus-active-in-wsc/>", false}, {"<is-antivirus-active-in-wsc name='Other AV'/>", false}}}),
    [](const ::testing::TestParamInfo<WscCase>& info) { return std::string(info.param.label); });

TEST_F(Resources, SavingWritesWhatWasGivenAndLoadsBackTheSame) {
  const struct {
    const char* xml;
    const char* saved;
  } cases[] = {
      {"<file-does-not-exist path='a'/>", "<file-does-not-exist path=\"a\"/>"},
      {"<is-file-version-min><minor>2</minor><path>p</path></is-file-version-min>",
       "<is-file-version-min><path>p</path><minor>2</minor></is-file-version-min>"},
      {"<registry-value-exists><root-key>HKEY_CURRENT_USER</root-key><name/></registry-value-exists>",
       "<registry-value-exists><root-key>HKEY_CURRENT_USER</root-key><name></name><wow-target>Native</wow-target>"
       "</registry-value-exists>"},
      {"<ini-value-exists key='' section='s' file='f'/>", "<ini-value-exists file=\"f\" section=\"s\" key=\"\"/>"},
      {"<json-has-value file='f' content='c' path='p'/>", "<json-has-value content=\"c\" path=\"p\"/>"},
      {"<is-not-device-installed description='d'/>", "<is-not-device-installed description=\"d\"/>"},
      {"<is-service-running name='s'/>", "<is-service-running name=\"s\"/>"},
      {"<is-antivirus-active-in-wsc guid='g' name=''/>", "<is-antivirus-active-in-wsc guid=\"g\"/>"},
  };
  for (const auto& c : cases) testing::ExpectSavedAs(c.xml, c.saved, *context);
}

}  // namespace
}  // namespace plx::repository
