// The host's installation of the crash guard, with a recording crash-guard module linked into this program.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/mi/implementations.h"
#include "guard/crash_guard.h"
#include "host/crash_guard_setup.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"

namespace {

class RecordingCrashGuard final : public plx::mi::Module<plx::crashguard::ICrashGuardModule> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "RecordingCrashGuard"; }

  void Install(const std::wstring& log_folder, std::uint32_t dump_kind_mask, std::uint32_t option) override {
    ++installs;
    folder = log_folder;
    mask = dump_kind_mask;
    this->option = option;
  }
  void SetCrashCallback(plx::crashguard::CrashCallback callback) override { this->callback = std::move(callback); }
  void ManualDump(const plx::crashguard::DumpArguments&, DWORD, const std::optional<std::wstring>&) override {}

  int installs = 0;
  std::wstring folder;
  std::uint32_t mask = 0;
  std::uint32_t option = 0;
  plx::crashguard::CrashCallback callback;
};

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
  EXPECT_EQ(Guard()->mask, 0x3FFu);
  EXPECT_EQ(Guard()->option, 3u);
  EXPECT_TRUE(Guard()->callback);
  plx::dolbrack::ReleaseCrashGuard(installed);
  EXPECT_EQ(installed, nullptr);
  EXPECT_FALSE(Guard()->callback);
}

}  // namespace

std::shared_ptr<plx::crashguard::ICrashGuardModule> plx::crashguard::detail::AcquireCrashGuardModule() { return Guard(); }
