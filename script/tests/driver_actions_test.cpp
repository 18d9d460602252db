// The driver actions: where the driver file goes before and after the commit, and the registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "script/actions/services/driver_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::LoadAction;
using testing::Logged;
using testing::Read;
using testing::Write;

constexpr const wchar_t* kImage = L"C:\\Windows\\System32\\drivers\\plxflt.sys";
constexpr const wchar_t* kSource = L"C:\\Setup\\plxflt.sys";

std::string Narrow(const std::wstring& text) { return strings::to_narrow_utf8(text); }

std::vector<std::wstring> PendingRenames() {
  std::vector<std::wstring> strings;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                             L"PendingFileRenameOperations", strings);
  return strings;
}

bool IsTemporary(const std::wstring& path) {
  const std::wstring folder = L"C:\\Windows\\System32\\drivers\\plx";
  return path.size() == folder.size() + 16 + 4 && path.rfind(folder, 0) == 0 && path.ends_with(L".tmp");
}

class DriverActions : public testing::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    CreateDirectoryW(L"C:\\Setup", nullptr);
    Write(kSource, "new driver");
  }
  std::int32_t Run(const std::string& kind, const std::string& start_type, const std::string& more = "") {
    return LoadAction("<" + kind + "><src>" + Narrow(kSource) + "</src><name>plxflt</name><display-name>Filter"
                      "</display-name><image-path>" + Narrow(kImage) + "</image-path><driver-type>KernelDriver"
                      "</driver-type><driver-start-type>" + start_type + "</driver-start-type>" + more + "</" + kind + ">",
                      Context())
        ->Execute(Context());
  }
  const std::vector<TransactionEntry>& Entries() { return Context().mTransaction.entries(); }
};

TEST_F(DriverActions, ABootDriverIsStagedAsideAndReplacedBeforeTheCommit) {
  Write(kImage, "old driver");
  ASSERT_EQ(Run("install-driver_extract", "Boot"), 0);
  ASSERT_EQ(Entries().size(), 3u);
  EXPECT_EQ(Entries()[0].source, kImage);
  EXPECT_TRUE(IsTemporary(Entries()[0].destination));
  EXPECT_EQ(Entries()[0].type, ImmediatelyOnly);
  EXPECT_EQ(Entries()[1].source, Entries()[0].destination);
  EXPECT_EQ(Entries()[1].destination, L"");
  EXPECT_EQ(Entries()[1].type, OnReboot);
  EXPECT_TRUE(IsTemporary(Entries()[2].source));
  EXPECT_EQ(Entries()[2].destination, kImage);
  EXPECT_EQ(Entries()[2].type, ImmediatelyOnly);
  EXPECT_EQ(Read(Entries()[2].source), "new driver");
  EXPECT_EQ(Read(kImage), "old driver");
}

TEST_F(DriverActions, ADemandDriverIsStagedOnceForAutodetection) {
  Write(kImage, "old driver");
  ASSERT_EQ(Run("install-driver_extract", "Demand"), 0);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].destination, kImage);
  EXPECT_EQ(Entries()[0].type, Autodetect);
  // No start type: the mapping's error is logged and the driver counts as a demand one.
  Context().mTransaction = FileTransaction();
  ASSERT_EQ(Run("install-driver_extract", ""), 0);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].type, Autodetect);
  EXPECT_EQ(Logged(L"SvcStartTypeMapping: unknown string ''!", log::level::error), 1);
}

TEST_F(DriverActions, AnIdenticalFileIsLeftAlone) {
  Write(kImage, "new driver");
  ASSERT_EQ(Run("install-driver_extract", "Boot"), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Logged(L"install-driver_extract: correct 'C:\\Windows\\System32\\drivers\\plxflt.sys' is already present or "
                   L"extracted",
                   log::level::notice),
            1);
}

TEST_F(DriverActions, AfterTheCommitADemandDriverWaitsForTheRebootWhenOneIsDue) {
  Write(kImage, "old driver");
  Context().mCommitted = true;
  Context().mTransaction.rebootNeeded = true;
  ASSERT_EQ(Run("install-driver_extract", "Demand"), 0);
  EXPECT_EQ(Read(kImage), "old driver");
  const std::vector<std::wstring> pending = PendingRenames();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_TRUE(IsTemporary(pending[0].substr(4))) << Narrow(pending[0]);
  EXPECT_EQ(pending[1], std::wstring(L"!\\??\\") + kImage);
}

TEST_F(DriverActions, AfterTheCommitABootDriverIsReplacedAtOnceAndItsOldFileGoesAtTheReboot) {
  Write(kImage, "old driver");
  Context().mCommitted = true;
  Context().mTransaction.rebootNeeded = true;
  ASSERT_EQ(Run("install-driver_extract", "System"), 0);
  EXPECT_EQ(Read(kImage), "new driver");
  const std::vector<std::wstring> pending = PendingRenames();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_TRUE(IsTemporary(pending[0].substr(4)));
  EXPECT_EQ(Read(pending[0].substr(4)), "old driver");
  EXPECT_EQ(pending[1], L"");
}

TEST_F(DriverActions, InstallPlacesTheFileAndRegistersTheDriver) {
  Context().mCommitted = true;
  ASSERT_EQ(Run("install-driver", "Demand", "<group>FSFilter</group><start-before>x</start-before>"), 0);
  EXPECT_EQ(Read(kImage), "new driver");
  ASSERT_TRUE(systools::ServiceExists(L"plxflt"));
  std::wstring image;
  registry::get_string(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\plxflt", L"ImagePath", image);
  EXPECT_EQ(image, L"system32\\drivers\\plxflt.sys");
  // A missing source leaves the registration out.
  DeleteFileW(kSource);
  EXPECT_NE(LoadAction("<install-driver><src>C:\\Setup\\none.sys</src><name>other</name><image-path>C:\\x.sys"
                       "</image-path><driver-type>KernelDriver</driver-type></install-driver>",
                       Context())
                ->Execute(Context()),
            0);
  EXPECT_FALSE(systools::ServiceExists(L"other"));
}

TEST_F(DriverActions, UninstallRemovesTheRegistrationTheDevicesAndTheFile) {
  Context().mCommitted = true;
  ASSERT_EQ(Run("install-driver", "Demand"), 0);
  platform::device_description device;
  device.instance_id = L"ROOT\\LEGACY_PLXFLT\\0000";
  device.service = L"plxflt";
  ASSERT_TRUE(platform::add_device(device));
  ASSERT_EQ(LoadAction("<uninstall-driver><name>plxflt</name><image-path>" + Narrow(kImage) +
                           "</image-path></uninstall-driver>",
                       Context())
                ->Execute(Context()),
            0);
  // The key goes; the manager forgets the service at the next boot.
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\plxflt", nullptr));
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY_PLXFLT\\0000",
                                      nullptr));
  EXPECT_EQ(Read(kImage), "<missing>");
  const std::vector<std::wstring> pending = PendingRenames();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(Read(pending[0].substr(4)), "new driver");

  // Before the commit the file is staged aside.
  Context().mCommitted = false;
  Write(kImage, "again");
  ASSERT_EQ(LoadAction("<uninstall-driver><image-path>" + Narrow(kImage) + "</image-path></uninstall-driver>",
                       Context())
                ->Execute(Context()),
            0);
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_EQ(Entries()[0].type, ImmediatelyOnly);
  EXPECT_EQ(Entries()[1].type, OnReboot);
}

TEST_F(DriverActions, AnEarlyLaunchDriverHasItsCertificateInformationInstalledFirst) {
  const std::wstring tool64 = L"C:\\Program Files\\Dorad\\Infsetra.exe";
  plx::testing::install_program_standin(tool64);
  plx::testing::install_program_standin(L"C:\\Program Files (x86)\\Dorad\\Infsetra.exe");
  Context().mInfsetra64Path = tool64;
  Context().mInfsetra32Path = L"C:\\Program Files (x86)\\Dorad\\Infsetra.exe";
  // The tool's failure is logged; the driver is registered all the same.
  plx::testing::plan_program_standin(L"Infsetra.exe", {plx::testing::standin::exit_with(5)});
  ASSERT_EQ(Run("install-driver_register", "Boot", "<group>EARLY-launch</group>"), 0);
  EXPECT_EQ(plx::testing::program_standin_runs(L"Infsetra.exe"),
            (std::vector<std::wstring>{L"\"" + tool64 + L"\" /elaminst " + kImage}))
      << "the native tool, the driver's path as one argument";
  EXPECT_EQ(Logged(L"install-driver_register: unable to install ELAM certificate info " + std::wstring(kImage) +
                       L", error 0x00000005!",
                   log::level::error),
            1);
  EXPECT_TRUE(systools::ServiceExists(L"plxflt"));
  // Another group runs no tool.
  ASSERT_EQ(Run("install-driver_register", "Boot", "<group>Boot Bus Extender</group>"), 0);
  EXPECT_EQ(plx::testing::program_standin_runs(L"Infsetra.exe").size(), 1u);
}

TEST_F(DriverActions, SavedFormsAndEquality) {
  const auto install = LoadAction("<install-driver><name>D</name><start-after>a</start-after></install-driver>", Context());
  const std::string saved = testing::SavedAction(*install);
  EXPECT_EQ(saved.find("start-after"), std::string::npos) << saved;
  EXPECT_EQ(testing::SavedAction(*LoadAction(saved, Context())), saved);
  const auto extract = LoadAction("<install-driver_extract><name>d</name></install-driver_extract>", Context());
  EXPECT_TRUE(extract->IsEqual(install, Context()));
  EXPECT_FALSE(install->IsEqual(extract, Context()));
  const auto uninstall = LoadAction("<uninstall-driver><name>D</name></uninstall-driver>", Context());
  EXPECT_TRUE(uninstall->IsEqual(LoadAction("<uninstall-driver><name>d</name></uninstall-driver>", Context()), Context()));
}

}  // namespace
}  // namespace plx::repository
