// Reboot markers, the migration flag of the installed-products framework, and the definitions versions.
#include "packages/setup_state/identity/install_markers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "packages/setup_state/tests/state_fixture.h"
#include "platform/registry/registry.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"

namespace {

using plx::mervik::WaitWhileLumicMigrating;

void set_flag(DWORD type, DWORD value) {
  const std::wstring key = ProductRegistrySubkey() + L"\\Volatile";
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, L"LumicMigrating", 0, type, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

class Markers : public plx::mervik::testing::state_test {};

TEST_F(Markers, OnlyFilesCountAsMarkers) {
  const std::wstring folder = plx::mervik::testing::kSetupFolder;
  EXPECT_FALSE(plx::mervik::MarkerExists(folder, plx::mervik::kRebootMarker));
  write_host(setup_host() / "reboot.TXT", "");
  std::filesystem::create_directories(setup_host() / "FwReboot.txt");
  EXPECT_TRUE(plx::mervik::MarkerExists(folder, plx::mervik::kRebootMarker));
  EXPECT_FALSE(plx::mervik::MarkerExists(folder, plx::mervik::kFirewallRebootMarker));
}

TEST_F(Markers, TheMigrationFlagBlocksOnlyWhileItIsOne) {
  EXPECT_FALSE(WaitWhileLumicMigrating());  // no flag
  set_flag(REG_DWORD, 2);
  EXPECT_FALSE(WaitWhileLumicMigrating());
  set_flag(REG_SZ, 1);
  EXPECT_FALSE(WaitWhileLumicMigrating());

  // While the flag is one the wait goes on; once the migrator clears it, the wait answers that it ended (not
  // that its bound passed, which the real-time clock of this machine never reaches here).
  set_flag(REG_DWORD, 1);
  std::atomic<bool> waiting{false}, returned{false}, bound_passed{true};
  std::thread waiter([&] {
    waiting = true;
    bound_passed = WaitWhileLumicMigrating();
    returned = true;
  });
  while (!waiting) SwitchToThread();
  Sleep(1100);  // two polls of the flag
  EXPECT_FALSE(returned.load()) << "the wait ended while the flag was one";
  set_flag(REG_DWORD, 0);
  waiter.join();
  EXPECT_FALSE(bound_passed.load());
}

class MarkersOnAFastClock : public plx::mervik::testing::state_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

// A migrator that died leaves its flag until the next boot; the wait ends on its own.
TEST_F(MarkersOnAFastClock, AFlagThatStaysOneEndsTheWaitAfterItsBound) {
  set_flag(REG_DWORD, 1);
  const ULONGLONG start = GetTickCount64();
  EXPECT_TRUE(WaitWhileLumicMigrating());
  EXPECT_GE(GetTickCount64() - start, ULONGLONG{plx::mervik::kLumicMigrationWaitSeconds} * 1000);
}

TEST_F(Markers, PendingDefinitionsVersionsFallBackToTheInstalledOne) {
  std::uint32_t installed = 1, pending = 1;
  plx::mervik::ReadPendingUpdateVersion(installed, pending);
  EXPECT_EQ(installed, 0u);
  EXPECT_EQ(pending, 0u);
  const std::wstring key = ProductRegistrySubkey();
  const DWORD version = 0x17B4C102;
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"UpdateVersion", &version, 4, REG_DWORD));
  plx::mervik::ReadPendingUpdateVersion(installed, pending);
  EXPECT_EQ(installed, version);
  EXPECT_EQ(pending, version);
  const DWORD emergency = 0x17B4C201;
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, (key + L"\\EmUpdatePending").c_str(), L"UpdateVersion",
                                     &emergency, 4, REG_DWORD));
  plx::mervik::ReadPendingUpdateVersion(installed, pending);
  EXPECT_EQ(pending, emergency);
}

}  // namespace
