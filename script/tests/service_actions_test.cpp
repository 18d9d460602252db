// The service actions against the machine's service manager and registry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/services/service_manager/services.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/windows.h"
#include "script/actions/services/service_actions.h"
#include "script/tests/action_fixture.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"
#include "tests/support/service_processes.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;

constexpr const wchar_t* kOrderList = L"SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";

std::wstring KeyOf(const std::wstring& service) { return L"SYSTEM\\CurrentControlSet\\Services\\" + service; }

DWORD Dword(const std::wstring& service, const wchar_t* value, DWORD missing = 0xDEADBEEF) {
  DWORD data = missing;
  registry::get_dword(HKEY_LOCAL_MACHINE, KeyOf(service).c_str(), value, data);
  return data;
}

std::wstring Text(const std::wstring& service, const wchar_t* value) {
  std::wstring text = L"<none>";
  registry::get_string(HKEY_LOCAL_MACHINE, KeyOf(service).c_str(), value, text);
  return text;
}

bool Has(const std::wstring& service, const wchar_t* value) {
  return registry::value_exists(HKEY_LOCAL_MACHINE, KeyOf(service).c_str(), value);
}

void SetTags(const wchar_t* group, const std::vector<DWORD>& tags) {
  std::vector<DWORD> words{static_cast<DWORD>(tags.size())};
  words.insert(words.end(), tags.begin(), tags.end());
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kOrderList, group, words.data(),
                                static_cast<DWORD>(words.size() * sizeof(DWORD)), REG_BINARY));
}

std::vector<DWORD> Tags(const wchar_t* group) { return systools::ReadGroupOrderList(group); }

class ServiceActions : public testing::ActionTest {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = BaseProfile();
    p.time_scale = 100;
    return p;
  }
  virtual platform::machine_profile BaseProfile() const { return {}; }
  void SetUp() override {
    ActionTest::SetUp();
    // A 64-bit program image, and a Windows program whose services only change state.
    const auto image = plx::testing::build_pe({}, true);
    std::filesystem::create_directories(machine().host_c("P"));
    plx::testing::write_file(machine().host_c("P/svc.exe"), image.bytes);
    std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
    manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    plx::testing::end_services(handles);
    CloseServiceHandle(manager);
    ActionTest::TearDown();
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }
  static std::string Install(const std::string& children) {
    return "<install-service>" + children + "</install-service>";
  }
  SC_HANDLE Create(const wchar_t* name, DWORD type = SERVICE_WIN32_OWN_PROCESS, const wchar_t* group = nullptr,
                   DWORD* tag = nullptr) {
    SC_HANDLE h = CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, L"C:\\Windows\\System32\\x.exe", group, tag, nullptr, nullptr,
                                 nullptr);
    EXPECT_NE(h, nullptr) << GetLastError();
    if (h) handles.push_back(h);
    return h;
  }
  DWORD State(const wchar_t* name) { return systools::QueryServiceState(name); }

  SC_HANDLE manager = nullptr;
  std::vector<SC_HANDLE> handles;
};

TEST_F(ServiceActions, InstallCreatesAWin32ServiceWithItsConfiguration) {
  Context().mSymbols.SetSymbol(L"%SVC%", L"plxSvc", kSymbolText);
  ASSERT_EQ(Run(Install("<name>%SVC%</name><display-name>Dorad Service</display-name>"
                        "<image-path>C:\\P\\svc.exe -run</image-path><service-type>OwnProcess</service-type>"
                        "<dependency-list>a;;b;</dependency-list><description>Keeps %SVC% safe</description>"
                        "<service-start-type>Demand</service-start-type>")),
            0);
  EXPECT_TRUE(systools::ServiceExists(L"plxSvc"));
  EXPECT_EQ(Dword(L"plxSvc", L"Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(Dword(L"plxSvc", L"Start"), SERVICE_DEMAND_START);
  EXPECT_EQ(Text(L"plxSvc", L"ImagePath"), L"\"C:\\P\\svc.exe\" -run");
  EXPECT_EQ(Text(L"plxSvc", L"ObjectName"), L"LocalSystem");
  EXPECT_EQ(Text(L"plxSvc", L"DisplayName"), L"Dorad Service");
  EXPECT_EQ(Text(L"plxSvc", L"Description"), L"Keeps plxSvc safe");
  std::vector<std::wstring> dependencies;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, KeyOf(L"plxSvc").c_str(), L"DependOnService", dependencies);
  EXPECT_EQ(dependencies, (std::vector<std::wstring>{L"a", L"b"}));
  // Restart, restart, restart, nothing; and the access list in the key when the service cannot take it.
  EXPECT_TRUE(Has(L"plxSvc", L"FailureActions"));
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, (KeyOf(L"plxSvc") + L"\\Security").c_str(), L"Security"));
  EXPECT_FALSE(Has(L"plxSvc", L"LaunchProtected"));
  EXPECT_EQ(Logged(L"ServiceInstall: Service plxSvc successfully installed."), 1);
}

TEST_F(ServiceActions, TypesAndStartTypesComeFromTheirTables) {
  ASSERT_EQ(Run(Install("<name>Drv</name><image-path>C:\\Windows\\System32\\drivers\\x.sys</image-path>"
                        "<service-type>KernelDriver</service-type><interactive>true</interactive>"
                        "<service-start-type>System</service-start-type>")),
            0);
  EXPECT_EQ(Dword(L"Drv", L"Type"), SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(Dword(L"Drv", L"Start"), SERVICE_SYSTEM_START);
  EXPECT_EQ(Text(L"Drv", L"ImagePath"), L"system32\\drivers\\x.sys");
  EXPECT_FALSE(Has(L"Drv", L"ObjectName"));
  EXPECT_FALSE(Has(L"Drv", L"FailureActions"));

  ASSERT_EQ(Run(Install("<name>Shown</name><display-name>Shown</display-name><image-path>C:\\P\\svc.exe</image-path>"
                        "<service-type>OwnProcess</service-type><interactive>yes</interactive>")),
            0);
  EXPECT_EQ(Dword(L"Shown", L"Type"), SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS);
  EXPECT_EQ(Dword(L"Shown", L"Start"), SERVICE_AUTO_START);
  ASSERT_EQ(Run(Install("<name>Shared</name><display-name>Shared</display-name><image-path>C:\\P\\svc.exe</image-path>")), 0);
  EXPECT_EQ(Dword(L"Shared", L"Type"), SERVICE_WIN32_SHARE_PROCESS);

  EXPECT_THROW(Run(Install("<name>Bad</name><image-path>x</image-path><service-type>ownprocess</service-type>")),
               exceptions::error);
  EXPECT_THROW(Run(Install("<name>Bad</name><image-path>x</image-path><service-start-type>auto</service-start-type>")),
               exceptions::error);
  EXPECT_FALSE(systools::ServiceExists(L"Bad"));
}

TEST_F(ServiceActions, ACreationTheManagerRefusesIsTheResult) {
  // A boot start is for drivers only.
  EXPECT_EQ(Run(Install("<name>Early</name><image-path>C:\\P\\svc.exe</image-path>"
                        "<service-type>OwnProcess</service-type><service-start-type>Boot</service-start-type>")),
            static_cast<std::int32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(systools::ServiceExists(L"Early"));
}

TEST(ServiceImagePaths, TheProgramPartIsQuotedUpToItsFirstExe) {
  const struct {
    const wchar_t* path;
    const wchar_t* quoted;
  } cases[] = {
      {L"C:\\P\\svc.exe -run", L"\"C:\\P\\svc.exe\" -run"},
      {L"C:\\P\\SVC.EXE -x", L"\"C:\\P\\SVC.EXE\" -x"},
      {L"\"C:\\Program Files\\X\\SVC.EXE\" -x", L"\"C:\\Program Files\\X\\SVC.EXE\" -x"},
      {L"C:\\a.exe\\b.exe", L"\"C:\\a.exe\"\\b.exe"},
      {L"system32\\drivers\\x.sys", L"system32\\drivers\\x.sys"},
      {L".exe", L".exe"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteImagePath(c.path), c.quoted) << c.path;
}

TEST(ServiceLoadOrder, TheTagMovesBeforeOrAfterItsAnchor) {
  const DWORD nine = 9, absent = 4;
  const struct {
    std::vector<DWORD> tags;
    const DWORD* anchor;
    bool before;
    std::vector<DWORD> placed;
  } cases[] = {
      {{5, 7, 9}, &nine, false, {5, 9, 7}}, {{5, 7, 9}, &nine, true, {5, 7, 9}},
      {{5, 7, 9}, nullptr, true, {7, 5, 9}}, {{5, 7, 9}, nullptr, false, {5, 9, 7}},
      {{5, 7, 9}, &absent, true, {7, 5, 9}}, {{}, nullptr, true, {7}},
      {{7, 5, 7}, nullptr, false, {5, 7, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceInOrder(c.tags, 7, c.anchor, c.before), c.placed);
}

TEST_F(ServiceActions, ManageDriverOrderRewritesTheGroupsList) {
  DWORD own = 0, anchor = 0;
  Create(L"Own", SERVICE_KERNEL_DRIVER, L"Filter", &own);
  Create(L"Anchor", SERVICE_KERNEL_DRIVER, L"Filter", &anchor);
  Create(L"Untagged", SERVICE_KERNEL_DRIVER, L"Filter");
  SetTags(L"Filter", {5, own, anchor});
  EXPECT_EQ(ManageDriverOrder(L"Filter", L"Own", L"Anchor", false), 0u);
  EXPECT_EQ(Tags(L"Filter"), (std::vector<DWORD>{5, anchor, own}));
  EXPECT_EQ(ManageDriverOrder(L"Filter", L"Own", L"Anchor", true), 0u);
  EXPECT_EQ(Tags(L"Filter"), (std::vector<DWORD>{5, own, anchor}));
  EXPECT_EQ(ManageDriverOrder(L"Filter", L"Own", L"Untagged", true), 0u);
  EXPECT_EQ(Tags(L"Filter"), (std::vector<DWORD>{own, 5, anchor}));
  SetTags(L"Filter", {});
  EXPECT_EQ(ManageDriverOrder(L"Filter", L"Own", nullptr, true), 0u);
  EXPECT_EQ(Tags(L"Filter"), (std::vector<DWORD>{own}));

  EXPECT_EQ(ManageDriverOrder(L"Filter", L"Untagged", nullptr, true), 160u);
  EXPECT_EQ(ManageDriverOrder(nullptr, L"Own", nullptr, true), 160u);
  EXPECT_EQ(ManageDriverOrder(L"NoList", L"Own", nullptr, true), 0u);
  EXPECT_EQ(Logged(L"ManageDriverOrder: get order group failed for group 'NoList'.", log::level::warning), 1);
}

TEST_F(ServiceActions, AnExistingServiceIsReconfigured) {
  Create(L"Old");
  ASSERT_EQ(Run(Install("<name>Old</name><display-name>New Name</display-name><image-path>C:\\P\\svc.exe /x"
                        "</image-path><service-type>OwnProcess</service-type><group>Base</group>"
                        "<service-start-type>Disabled</service-start-type><description>d</description>")),
            0);
  EXPECT_EQ(Text(L"Old", L"DisplayName"), L"New Name");
  EXPECT_EQ(Text(L"Old", L"ImagePath"), L"\"C:\\P\\svc.exe\" /x");
  EXPECT_EQ(Text(L"Old", L"Group"), L"Base");
  EXPECT_EQ(Text(L"Old", L"Description"), L"d");
  EXPECT_EQ(Dword(L"Old", L"Start"), SERVICE_DISABLED);
  EXPECT_TRUE(Has(L"Old", L"FailureActions"));
}

TEST_F(ServiceActions, ALaunchProtectedServiceIsUpdatedThroughItsKeyOnly) {
  Create(L"Guarded");
  const DWORD level = SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, KeyOf(L"Guarded").c_str(), L"LaunchProtected", &level,
                                sizeof level, REG_DWORD));
  ASSERT_EQ(Run(Install("<name>Guarded</name><display-name>Guarded Anew</display-name>"
                        "<image-path>C:\\P\\svc.exe</image-path><service-type>OwnProcess</service-type>"
                        "<dependency-list>rpcss</dependency-list>")),
            0);
  EXPECT_EQ(Text(L"Guarded", L"DisplayName"), L"Guarded Anew");
  EXPECT_EQ(Text(L"Guarded", L"ImagePath"), L"\"C:\\P\\svc.exe\"");
  EXPECT_EQ(Dword(L"Guarded", L"Start"), SERVICE_AUTO_START);
  std::vector<std::wstring> dependencies;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, KeyOf(L"Guarded").c_str(), L"DependOnService", dependencies);
  EXPECT_EQ(dependencies, std::vector<std::wstring>{L"rpcss"});
  // Not asked for protection: the key's mark goes.
  EXPECT_FALSE(Has(L"Guarded", L"LaunchProtected"));
}

TEST_F(ServiceActions, AFailedUpdateReturnsItsError) {
  SC_HANDLE held = Create(L"Going");
  ASSERT_TRUE(DeleteService(held));
  const std::int32_t result = Run(Install("<name>Going</name><image-path>C:\\P\\svc.exe</image-path>"));
  EXPECT_NE(result, 0);
  EXPECT_GE(Logged(L"ServiceInstall: Service Going could not be updated. Error code: " +
                       GetSystemErrorText(static_cast<std::uint32_t>(result)),
                   log::level::error) +
                Logged(L"ServiceInstall: Service Going could not be opened for updating. Error code: " +
                           GetSystemErrorText(static_cast<std::uint32_t>(result)),
                       log::level::error),
            1);
}

TEST_F(ServiceActions, StartAndStopWaitForTheState) {
  Create(L"Plain");
  EXPECT_EQ(Run("<start-service><name>Plain</name></start-service>"), 0);
  EXPECT_EQ(State(L"Plain"), SERVICE_RUNNING);
  // Only "custom" asks for the custom control.
  EXPECT_EQ(Run("<stop-service><name>Plain</name><method>Custom</method></stop-service>"), 0);
  EXPECT_EQ(State(L"Plain"), SERVICE_STOPPED);
  EXPECT_EQ(Logged(L"stop-service: service 'Plain' was successfuly stopped.", log::level::info), 1);
  EXPECT_EQ(Run("<stop-service><name>Missing</name></stop-service>"), 0);
  EXPECT_EQ(Run("<start-service><name>Missing</name></start-service>"),
            static_cast<std::int32_t>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(ServiceActions, UninstallRemovesTheKeyTheTagAndTheDevicesOfTheName) {
  DWORD tag = 0;
  Create(L"Gone", SERVICE_KERNEL_DRIVER, L"Filter", &tag);
  SetTags(L"Filter", {3, tag});
  platform::device_description device;
  device.instance_id = L"ROOT\\LEGACY_GONE\\0000";
  device.service = L"gone";
  ASSERT_TRUE(platform::add_device(device));
  device.instance_id = L"ROOT\\LEGACY_NAMELESS\\0000";
  device.service = L"nameless";
  ASSERT_TRUE(platform::add_device(device));

  EXPECT_EQ(Run("<uninstall-service><name>Gone</name></uninstall-service>"), 0);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, KeyOf(L"Gone").c_str(), nullptr));
  EXPECT_EQ(Tags(L"Filter"), std::vector<DWORD>{3});
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY_GONE\\0000",
                                      nullptr));
  // No such service: its devices still go.
  EXPECT_EQ(Run("<uninstall-service><name>Nameless</name></uninstall-service>"), 0);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE,
                                      L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY_NAMELESS\\0000", nullptr));
}

TEST_F(ServiceActions, EqualityRoundTripAndDescriptions) {
  const struct {
    const char* xml;
    const char* saved;
  } cases[] = {
      {"<install-service><name>A</name><description><resource-string id='25506'/></description>"
       "<interactive>1</interactive></install-service>",
       "<install-service><name>A</name><display-name/><image-path/><service-type/><interactive>true</interactive>"
       "<group/><dependency-list/><description><resource-string id=\"25506\"/></description><service-start-type/>"
       "<recovery-command/>"},
      {"<stop-service><method>custom</method><name>S</name></stop-service>",
       "<stop-service><name>S</name><method>custom</method>"},
      {"<uninstall-service><name>S</name></uninstall-service>", "<uninstall-service><name>S</name>"},
  };
  for (const auto& c : cases) {
    const std::string saved = testing::SavedAction(*LoadAction(c.xml, Context()));
    EXPECT_EQ(saved.rfind(c.saved, 0), 0u) << saved;
    EXPECT_EQ(testing::SavedAction(*LoadAction(saved, Context())), saved);
  }
  const auto install = LoadAction("<install-service><name>Svc</name></install-service>", Context());
  EXPECT_TRUE(install->IsEqual(LoadAction("<install-service><name>SVC</name></install-service>", Context()), Context()));
  EXPECT_FALSE(install->IsEqual(LoadAction("<install-service><name>Other</name></install-service>", Context()),
                                Context()));
  EXPECT_FALSE(install->IsEqual(LoadAction("<start-service><name>Svc</name></start-service>", Context()), Context()));
  const auto start = LoadAction("<start-service><name>Svc</name></start-service>", Context());
  EXPECT_FALSE(start->IsEqual(LoadAction("<stop-service><name>Svc</name></stop-service>", Context()), Context()));
  EXPECT_TRUE(start->IsEqual(LoadAction("<start-service><name>svc</name></start-service>", Context()), Context()));
}

class ServicesInSafeMode : public ServiceActions {
 protected:
  platform::machine_profile BaseProfile() const override {
    platform::machine_profile p;
    p.safe_mode = 1;
    return p;
  }
};

TEST_F(ServicesInSafeMode, StartIsSkipped) {
  Create(L"Plain");
  EXPECT_EQ(Run("<start-service><name>Plain</name></start-service>"), 0);
  EXPECT_EQ(State(L"Plain"), SERVICE_STOPPED);
  EXPECT_EQ(Logged(L"Skipping start of service 'Plain' in safe mode.", log::level::info), 1);
}

// Protected launch on Windows builds around 15063, with and without the product's "NoPPL".
struct PplCase {
  const char* label;
  DWORD build;
  bool no_ppl;
  bool protect;
};

void PrintTo(const PplCase& c, std::ostream* out) { *out << c.label; }

class ProtectedServices : public ServiceActions, public ::testing::WithParamInterface<PplCase> {
 protected:
  platform::machine_profile BaseProfile() const override {
    return plx::testing::windows_version(10, 0, GetParam().build);
  }
};

TEST_P(ProtectedServices, AreLaunchedProtectedWhereWindowsCanAndTheProductLetsThem) {
  if (GetParam().no_ppl) {
    const DWORD one = 1;
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"NoPPL", &one, sizeof one,
                                  REG_DWORD));
  }
  ASSERT_EQ(Run(Install("<name>Av</name><image-path>C:\\P\\svc.exe</image-path>"
                        "<service-type>OwnProcessPPL</service-type>")),
            0);
  EXPECT_EQ(Dword(L"Av", L"Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(Dword(L"Av", L"LaunchProtected", 0), GetParam().protect ? SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT : 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, ProtectedServices,
                         ::testing::Values(PplCase{"Build15063", 15063, false, true},
                                           PplCase{"Build15063NoPpl", 15063, true, false},
                                           PplCase{"Build14393", 14393, false, false}),
                         [](const ::testing::TestParamInfo<PplCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace plx::repository
