// The process watcher's life: one thread at a time (a second Begin is refused with 4317), stopped by Stop and
// by its exit action, published in the process storage where another copy finds it and forwards its
// tracking; started by the module's install unless excluded; the image options it cleans up and the disk it
// samples, on a fresh machine each.
#include <gtest/gtest.h>

#include <memory>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crashguard/crash_guard_module.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/tests/logged_lines.h"
#include "guard/crashguard/tests/scripted_probe.h"
#include "guard/crashguard/watcher/image_options.h"
#include "guard/crashguard/watcher/process_watcher.h"
#include "guard/crashguard/watcher/watcher_controller.h"
#include "platform/volumes/disk_controls.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::crashguard {
namespace {

class Watcher : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    CreateDirectoryW(L"C:\\Dumps", nullptr);
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
  }
  // The module's watcher thread over a scripted probe (a quiet process), so that a round measures nothing real.
  static void Scripted(ProcessWatcher& watcher) {
    watcher.controller().SetProbeFactory([] { return std::make_unique<testing::ScriptedProbe>(); });
  }
};

TEST_F(Watcher, OneThreadAtATimeStoppedByStopOrItsExitActionAndPublishedForOtherCopies) {
  CrashGuardModule module;
  ProcessWatcher watcher(&module);
  Scripted(watcher);
  EXPECT_FALSE(watcher.Running());
  watcher.Begin(CrashGuardInstallFlags::WatchResources);
  EXPECT_TRUE(watcher.Running());
  try {
    watcher.Begin(CrashGuardInstallFlags::WatchResources);
    ADD_FAILURE() << "a second Begin while running";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 4317);
    EXPECT_STREQ(e.what(), "Already running");
  }
  EXPECT_EQ(FindPublishedWatcher(), &watcher);
  watcher.Stop();
  EXPECT_FALSE(watcher.Running());
  // Started again, the exit action stops it.
  watcher.Begin(CrashGuardInstallFlags::WatchGuiHang);
  ASSERT_TRUE(watcher.Running());
  lifetime::impl::at_exit_actions::run_actions_down_to(301001);
  EXPECT_FALSE(watcher.Running());
  EXPECT_EQ(Logged("Process monitoring installed."), 2);
}

TEST_F(Watcher, TheOwnersInstallStartsItAnotherCopyForwardsToItAndUninstallStopsIt) {
  CrashGuardModule owner;
  owner.DisableSettings();
  EXPECT_EQ(owner.TrackThreadWait(true, 0), 0u) << "no watcher yet";
  ASSERT_EQ(owner.Install(L"C:\\Dumps", CrashGuardInstallFlags::WatchResources, 3), 1u);
  EXPECT_EQ(owner.TrackThreadWait(true, 0), 1u);
  EXPECT_EQ(owner.TrackThreadWaitFor(true, 99, 0), 1u);

  // Another copy of the process (the variable names another owner) finds the published watcher.
  const std::wstring own_text = OwnModuleText();
  SetEnvironmentVariableW(OwnershipVariableName().c_str(), L"12345");
  {
    CrashGuardModule second;
    second.DisableSettings();
    ASSERT_EQ(second.Install(L"C:\\Dumps", CrashGuardInstallFlags::WatchResources, 3), 2u);
    EXPECT_EQ(second.TrackThreadWait(true, 0), 2u) << "the owner's wait map";
    EXPECT_EQ(second.TrackThreadWait(false, 0), 1u);
    second.Uninstall();
  }
  SetEnvironmentVariableW(OwnershipVariableName().c_str(), own_text.c_str());
  EXPECT_TRUE(owner.Uninstall());
  EXPECT_EQ(owner.TrackThreadWait(true, 0), 0u) << "the watcher stopped";
}

TEST_F(Watcher, AnExcludedModuleStartsNoWatcher) {
  const std::wstring path = CrashGuardModulePath();
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  struct Row {
    const char* name;
    std::wstring stored;  // empty: no value (the default list)
    DWORD tracked;
  } rows[] = {{"listed", L"python.exe;" + name + L";", 0}, {"the default", L"", 1}, {"another list", L"x.exe", 1}};
  const std::wstring key = ::ProductRegistrySubkey();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
    HKEY product = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &product) == ERROR_SUCCESS) {
      RegDeleteValueW(product, L"CrashGuardProcessWatcherExclusions");
      RegCloseKey(product);
    }
    if (!row.stored.empty()) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"CrashGuardProcessWatcherExclusions", REG_SZ,
                                row.stored.c_str(), static_cast<DWORD>((row.stored.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    CrashGuardModule module;
    module.DisableSettings();
    ASSERT_EQ(module.Install(L"C:\\Dumps", CrashGuardInstallFlags::WatchResources, 3), 1u);
    EXPECT_EQ(module.TrackThreadWait(true, 0), row.tracked);
    module.Uninstall();
  }
}

TEST_F(Watcher, TheStackTraceDatabaseIsSwitchedOffOnlyAfterFortyEightHours) {
  const std::wstring key = detail::ImageOptionsKey(L"C:\\Program Files\\Dorad\\setup.exe");
  EXPECT_EQ(key, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\setup.exe");
  constexpr std::uint64_t kHour = 36000000000ULL;
  struct Row {
    const char* name;
    std::uint64_t age;
    DWORD flag_after;
    bool size_after;
  } rows[] = {{"47 hours", 47 * kHour, 0x1001, true}, {"49 hours", 49 * kHour, 0x0001, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t since = ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - row.age;
    const DWORD flags = 0x1001, size = 50;
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"CrashGuardUms", REG_QWORD, &since, sizeof since);
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"GlobalFlag", REG_DWORD, &flags, sizeof flags);
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"StackTraceDatabaseSizeInMB", REG_DWORD, &size, sizeof size);
    detail::CleanUpImageOptions(key);
    DWORD value = 0, bytes = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"GlobalFlag", RRF_RT_REG_DWORD, nullptr, &value, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(value, row.flag_after);
    bytes = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"StackTraceDatabaseSizeInMB", RRF_RT_REG_DWORD, nullptr,
                           &value, &bytes) == ERROR_SUCCESS,
              row.size_after);
    std::uint64_t kept = 0;
    bytes = sizeof kept;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"CrashGuardUms", RRF_RT_REG_QWORD, nullptr, &kept, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(kept, since);
  }
}

TEST_F(Watcher, TheDiskOfTheProgramIsSampledWhereADriveIsRegisteredAndItsCountersSwitchedOnForAdministrators) {
  auto drive = std::make_shared<platform::disk_performance_device>();
  DISK_PERFORMANCE counters{};
  counters.QueryTime.QuadPart = 1000;
  counters.IdleTime.QuadPart = 900;
  drive->set_counters(counters);
  {
    const auto without = detail::MakeMachineProbe(L'C');
    EXPECT_EQ(without->DiskStatus(), 15u) << "no physical drive";
  }
  platform::register_device(L"PhysicalDrive0", drive);
  {
    const auto probe = detail::MakeMachineProbe(L'C');
    EXPECT_EQ(probe->DiskStatus(), 0u);
    detail::DiskTimes times;
    ASSERT_TRUE(probe->ReadDiskTimes(times));
    EXPECT_EQ(times.query, 1000);
    EXPECT_EQ(times.idle, 900);
  }
  EXPECT_EQ(drive->switched_off(), 1) << "the counters are switched off with the probe";
  DWORD value = 0, bytes = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Partmgr", L"EnableCounterForIoctl",
                         RRF_RT_REG_DWORD, nullptr, &value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  platform::unregister_device(L"PhysicalDrive0");
}

}  // namespace
}  // namespace plx::crashguard
