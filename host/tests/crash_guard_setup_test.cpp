// The host's installation of the crash guard, with a recording crash-guard module linked into this program.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "guard/crash_guard.h"
#include "host/crash_guard_setup.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/recording_crash_guard.h"

namespace {

using plx::testing::RecordingCrashGuard;

std::shared_ptr<RecordingCrashGuard>& Guard() {
  static auto* guard = new std::shared_ptr<RecordingCrashGuard>(std::make_shared<RecordingCrashGuard>());
  return *guard;
}

class CrashGuardSetup : public plx::testing::machine_test {};

TEST_F(CrashGuardSetup, InstallsTheGuardForTheLogFolderAndReleasesItsCallback) {
  std::shared_ptr<plx::crashguard::ICrashGuardModule> installed = plx::dolbrack::InstallCrashGuard();
  ASSERT_EQ(installed.get(), Guard().get());
  EXPECT_EQ(Guard()->installs, 1);
  EXPECT_EQ(Guard()->folder, ProductLogFolder());
  EXPECT_EQ(Guard()->flags, 0x3FFu);
  EXPECT_EQ(Guard()->maximum, 3);
  EXPECT_TRUE(Guard()->settings_disabled_before_install);
  EXPECT_TRUE(Guard()->dump_created);
  plx::dolbrack::ReleaseCrashGuard(installed);
  EXPECT_EQ(installed, nullptr);
  // The connection went before the module reference.
  EXPECT_FALSE(Guard()->dump_created);
}

}  // namespace

std::shared_ptr<plx::crashguard::ICrashGuardModule> plx::crashguard::detail::AcquireCrashGuardModule() { return Guard(); }
