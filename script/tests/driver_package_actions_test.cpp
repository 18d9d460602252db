// The driver package actions: the tool's command line, when the tool runs and what its removal takes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "script/actions/services/driver_package_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Load;
using testing::LoadAction;
using testing::Logged;
using testing::Read;
using testing::SavedAction;
using testing::Write;

constexpr const wchar_t* kSys = L"C:\\Windows\\System32\\drivers\\plxndis.sys";
constexpr const wchar_t* kNew = L"C:\\Setup\\plxndis.sys";
constexpr const wchar_t* kServiceKey = L"SYSTEM\\CurrentControlSet\\Services\\plxndis";

struct CommandCase {
  const wchar_t* operation;
  std::vector<std::wstring> infs;
  const wchar_t* pnp_id;
  const wchar_t* catalog;
  const wchar_t* expected;
};

TEST(InfToolCommand, NamesTheOperationThenTheOptionsThenTheInfFilesInOrder) {
  const CommandCase cases[] = {
      {L"install", {L"C:\\D\\a.inf", L"C:\\D\\b.inf"}, L"plx_ndis", L"plxndis.cat",
       LR"(C:\T\Infsetra.exe /install /netservice:plx_ndis /catalog:plxndis.cat C:\D\a.inf C:\D\b.inf)"},
      {L"uninstall", {}, L"plx_ndis", L"", LR"(C:\T\Infsetra.exe /uninstall /netservice:plx_ndis)"},
      {L"uninstall", {}, L"", L"", LR"(C:\T\Infsetra.exe /uninstall)"},
      // White space quotes a text; a quote inside one is doubled, so no text becomes another argument.
      {L"install", {L"C:\\Program Files\\D\\a.inf"}, L"a b", L"x\"y.cat",
       LR"(C:\T\Infsetra.exe /install /netservice:"a b" /catalog:x""y.cat "C:\Program Files\D\a.inf")"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.expected)));
    EXPECT_EQ(InfToolCommandLine(L"C:\\T\\Infsetra.exe", c.operation, c.infs, c.pnp_id, c.catalog), c.expected);
  }
}

class DriverPackageActions : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    CreateDirectoryW(L"C:\\Setup", nullptr);
    CreateDirectoryW(L"C:\\Tools", nullptr);
    // The tool stand-in exits with the hexadecimal code after a word "exit" among its arguments, else 2.
    plx::testing::install_peer(machine().host_c("Tools/Infsetra64.exe"));
    Context().mInfsetra64Path = L"C:\\Tools\\Infsetra64.exe";
    Context().mInfsetra32Path = L"C:\\Tools\\missing.exe";
    Write(kNew, "new driver");
    Write(kSys, "old driver");
  }
  // An installation whose INF files make the tool stand-in exit with `code`.
  static std::string Install(const std::string& code, const std::string& more = "") {
    return "<install-driver-inf><pnp-id>plx_ndis</pnp-id><inf-paths><inf-path>exit</inf-path><inf-path>" + code +
           "</inf-path></inf-paths><service-name>plxndis</service-name><catalog-name>plxndis.cat</catalog-name>"
           "<driver-path>C:\\Setup\\plxndis.sys</driver-path><sys-path>C:\\Windows\\System32\\drivers\\plxndis.sys"
           "</sys-path>" + more + "</install-driver-inf>";
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }
  void CreateService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = CreateServiceW(manager, L"plxndis", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, kSys, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(service, nullptr) << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
};

TEST_F(DriverPackageActions, TheInstallationReturnsTheToolsExitCode) {
  EXPECT_EQ(Run(Install("5")), 5);
  EXPECT_EQ(Run(Install("0")), 0);
  EXPECT_EQ(Logged(L"install-driver-inf: name 'plxndis', cat 'plxndis.cat', pnp-id 'plx_ndis'"), 2);
}

TEST_F(DriverPackageActions, AnInstalledServiceWithTheSameFileRunsNothing) {
  CreateService();
  EXPECT_EQ(Run(Install("5")), 5);  // the files differ
  Write(kSys, "new driver");
  EXPECT_EQ(Run(Install("5")), 0);
  EXPECT_EQ(Logged(L"install-driver-inf: name 'plxndis', cat 'plxndis.cat', pnp-id 'plx_ndis'"), 1);
}

TEST_F(DriverPackageActions, TheToolOfTheNativePlatformIsTheOneThatRuns) {
  Context().mInfsetra64Path = L"C:\\Tools\\missing.exe";
  Context().mInfsetra32Path = L"C:\\Tools\\Infsetra64.exe";
  EXPECT_NE(Run(Install("0")), 0);  // a 64-bit machine: the missing tool
}

TEST_F(DriverPackageActions, UninstallOldIsTrueUnlessSaidOtherwiseAndSurvivesASave) {
  struct row {
    std::string child;
    bool expected;
  };
  for (const row& r : {row{"", true}, row{"<uninstall-old>false</uninstall-old>", false},
                       row{"<uninstall-old>yes</uninstall-old>", true}, row{"<uninstall-old>0</uninstall-old>", false}}) {
    SCOPED_TRACE(r.child);
    auto action = Load<ActionInstallDriverInf>(Install("0", r.child), Context());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->mUninstallOld, r.expected);
    auto again = Load<ActionInstallDriverInf>(SavedAction(*action), Context());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mUninstallOld, r.expected);
    EXPECT_EQ(again->mInfPaths, (std::vector<std::wstring>{L"exit", L"0"}));
    EXPECT_EQ(SavedAction(*again), SavedAction(*action));
  }
  auto action = Load<ActionInstallDriverInf>(Install("0"), Context());
  EXPECT_EQ(SavedAction(*action),
            "<install-driver-inf><pnp-id>plx_ndis</pnp-id><inf-paths><inf-path>exit</inf-path><inf-path>0</inf-path>"
            "</inf-paths><service-name>plxndis</service-name><catalog-name>plxndis.cat</catalog-name><driver-path>"
            "C:\\Setup\\plxndis.sys</driver-path><sys-path>C:\\Windows\\System32\\drivers\\plxndis.sys</sys-path>"
            "<uninstall-old>true</uninstall-old><action-start-type>Auto</action-start-type></install-driver-inf>");
}

TEST_F(DriverPackageActions, Equality) {
  struct row {
    std::string first, second;
    bool equal;
  };
  const std::string uninstall = "<uninstall-driver-inf><service-name>plxndis</service-name><pnp-id>plx_ndis</pnp-id>"
                                "</uninstall-driver-inf>";
  const row rows[] = {
      {Install("0"), Install("0", "<uninstall-old>false</uninstall-old>"), true},
      {Install("0"), Install("1"), false},  // the INF lists differ
      {Install("0"), "<install-driver-inf><pnp-id>PLX_NDIS</pnp-id><inf-paths><inf-path>exit</inf-path><inf-path>0"
                     "</inf-path></inf-paths><service-name>PLXNDIS</service-name><catalog-name>plxndis.CAT"
                     "</catalog-name><driver-path>c:\\setup\\plxndis.sys</driver-path><sys-path>C:\\Windows\\System32"
                     "\\drivers\\plxndis.sys</sys-path></install-driver-inf>", true},
      {uninstall, "<uninstall-driver-inf><service-name>PlxNdis</service-name><pnp-id>plx_ndis</pnp-id>"
                  "</uninstall-driver-inf>", true},
      {uninstall, "<uninstall-driver-inf><service-name>other</service-name><pnp-id>plx_ndis</pnp-id>"
                  "</uninstall-driver-inf>", false},
      {uninstall, Install("0"), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first + " / " + r.second);
    EXPECT_EQ(LoadAction(r.first, Context())->IsEqual(LoadAction(r.second, Context()), Context()), r.equal);
  }
}

TEST_F(DriverPackageActions, TheDescriptionNamesTheFirstTextGiven) {
  struct row {
    std::string xml;
    const wchar_t* text;
  };
  const row rows[] = {
      {Install("0"), L"Installing kernel driver: plxndis"},
      {"<install-driver-inf><pnp-id>p</pnp-id><catalog-name>%DIR%\\c.cat</catalog-name></install-driver-inf>",
       L"Installing kernel driver: C:\\Dir\\c.cat"},
      {"<uninstall-driver-inf><sys-path>s.sys</sys-path><pnp-id>p</pnp-id></uninstall-driver-inf>",
       L"Uninstalling kernel driver: p"},
      {"<uninstall-driver-inf><sys-path>s.sys</sys-path></uninstall-driver-inf>", L"Uninstalling kernel driver: s.sys"},
      {"<uninstall-driver-inf/>", L"Uninstalling kernel driver: "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.xml);
    EXPECT_EQ(LoadAction(r.xml, Context())->GetDescription(Context()), r.text);
  }
}

TEST_F(DriverPackageActions, TheRemovalTakesDevicesKeyAndFileWhateverTheToolSays) {
  CreateService();
  platform::device_description adapter;
  adapter.instance_id = L"ROOT\\NET\\0000";
  adapter.service = L"plxndis";
  adapter.class_guid = L"{4D36E972-E325-11CE-BFC1-08002BE10318}";
  ASSERT_TRUE(platform::add_device(adapter));
  platform::device_description other = adapter;
  other.instance_id = L"ROOT\\NET\\0001";
  other.service = L"e1000";
  ASSERT_TRUE(platform::add_device(other));

  const std::string xml = "<uninstall-driver-inf><pnp-id>plx_ndis</pnp-id><service-name>plxndis</service-name>"
                          "<sys-path>C:\\Windows\\System32\\drivers\\plxndis.sys</sys-path></uninstall-driver-inf>";
  EXPECT_EQ(Run(xml), 2);  // the stand-in without "exit"
  EXPECT_EQ(Logged(L"uninstall-driver-inf: Unable to uninstall NDIS driver."), 1);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kServiceKey, nullptr));
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\NET\\0000", nullptr));
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\NET\\0001", nullptr));
  // Before the commit the file is staged aside, to go at the reboot.
  const auto& entries = Context().mTransaction.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, ImmediatelyOnly);
  EXPECT_EQ(entries[0].source, kSys);
  EXPECT_EQ(entries[1].type, OnReboot);
  EXPECT_EQ(entries[1].source, entries[0].destination);
  EXPECT_TRUE(entries[1].destination.empty());
  EXPECT_EQ(Read(kSys), "old driver");

  // After the commit it is renamed at once.
  Context().mCommitted = true;
  EXPECT_EQ(Run(xml), 2);
  EXPECT_EQ(Read(kSys), "<missing>");
  EXPECT_EQ(Logged(L"uninstall-driver-inf: Driver 'C:\\Windows\\System32\\drivers\\plxndis.sys' is scheduled to be "
                   L"deleted after the reboot."),
            1);
}

}  // namespace
}  // namespace plx::repository
