// The silent clear start of the real program from a signed installer stub: in a normal boot with "safemode"
// it makes the one-time Safe Mode boot and registers the stub's copy; the restart boots Safe Mode with
// networking, the logon starts the copy, whose engine removes the entry, the value and the copy again; the
// next boot is normal. An unsigned stub gets no copy and no value; "reboot" in Safe Mode still asks for
// the restart (the self-extracting start's marker).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/operations/tests/clear_boot_checks.h"
#include "engine/process/tests/detection_fixture.h"
#include "engine/process/tests/release_run_fixture.h"
#include "platform/boot/boot_configuration.h"
#include "platform/machine/power/power.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

namespace plx::mervik {
namespace {

using testing::Count;

constexpr DWORD kCannotContinue = 0xA003;
constexpr wchar_t kStub[] = L"\"C:\\Stub\\stub.exe\" /sfx /sfxstorage:C:\\Extract";
constexpr wchar_t kCopy[] = L"C:\\Windows\\Temp\\plxClear\\stub.exe";

class ClearBootRun : public testing::ReleaseRun {
 protected:
  void SetUp() override {
    Make(false);
    // Detection keeps the silent clear start for the setup builds that handle it.
    testing::RegisterProduct(nullptr, 1650);
    WriteSfx();
  }
  // The installer stub at C:\Stub, signed with the test keys or not.
  void Stub(bool signed_image) {
    bytes image = sign::read_all(plx::testing::peer_program("installer_stub_peer").string());
    if (signed_image) sign::sign_for_key_set(image, 1);
    Write("Stub/stub.exe", image);
    std::filesystem::permissions(machine_->host_c("Stub/stub.exe"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  // What the stub starts: the program in the silent clear start with `options`.
  void Plan(const std::string& options) {
    const std::string plan = "\"C:\\Program Files\\Dorad\\mervik.exe\" /sfx:clear /silent /sfxstorage:C:\\Sfx " +
                             options + "\nwait\n";
    Write("stub.txt", bytes(plan.begin(), plan.end()));
  }
  DWORD RunStub() {
    const auto output = plx::testing::run_program(kStub);
    EXPECT_TRUE(output.started);
    return output.exit_code;
  }
  std::string Machine(const char* command) {
    std::string output;
    plx::testing::run_machine_tool(command, &output);
    platform::attach_machine(machine_->root());
    return output;
  }
};

TEST_F(ClearBootRun, ASafeModeBootOnceAndTheCopyStartedThereRemovesItAll) {
  Stub(true);
  Plan("/safemode");
  ASSERT_EQ(RunStub(), kCannotContinue) << EngineLog();
  const std::string log = EngineLog();
  const std::wstring id = testing::ClearNewGuid();
  const std::string editor = "'\"C:\\Windows\\System32\\bcdedit.exe\" ";
  for (const std::string& line :
       {editor + "/v' status 0",
        editor + "/copy {current} /d \"" + platform::to_utf8(branding::GetThisVavovoravName()) +
            " Clear Uninstall\"' status 0",
        editor + "/set " + platform::to_utf8(id) + " safeboot network' status 0",
        editor + "/bootsequence " + platform::to_utf8(id) + "' status 0"}) {
    EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
  }
  ASSERT_NE(testing::BootStore().find(id), nullptr) << platform::to_utf8(id);
  EXPECT_EQ(testing::ClearRunOnceValue(), std::wstring(kCopy) + L" /sfx /sfxstorage:C:\\Extract");
  EXPECT_TRUE(files::file_exists(kCopy));

  Machine("restart");
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  Plan("");
  const std::string logon = Machine("logon");
  EXPECT_NE(logon.find("*plxClear: " + platform::to_utf8(kCopy)), std::string::npos) << logon;
  EXPECT_EQ(testing::BootStore().find(id), nullptr);
  EXPECT_EQ(testing::BootStore().entries.size(), 1u);
  EXPECT_EQ(testing::ClearNewGuid(), L"");
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
  EXPECT_FALSE(files::file_exists(L"C:\\Sfx\\Reboot.txt")) << "no restart without the option";
  bool scheduled = false;
  for (const std::wstring& name : PendingOperations()) scheduled = scheduled || platform::iequals(name, L"\\??\\" + std::wstring(kCopy));
  EXPECT_TRUE(scheduled);

  Machine("restart");
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);
  EXPECT_FALSE(files::file_exists(kCopy));
}

TEST_F(ClearBootRun, AnUnsignedStubGetsNoCopyAndNoValue) {
  Stub(false);
  Plan("/safemode");
  EXPECT_EQ(RunStub(), kCannotContinue);
  EXPECT_FALSE(files::file_exists(kCopy));
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
  // Nothing would start the tool in Safe Mode: no such boot either.
  EXPECT_EQ(testing::BootStore().entries.size(), 1u);
  EXPECT_TRUE(testing::BootStore().boot_sequence.empty());
  EXPECT_EQ(testing::ClearNewGuid(), L"");
}

TEST_F(ClearBootRun, RebootInSafeModeRemovesTheEntryAndStillAsksForTheRestart) {
  Stub(true);
  Plan("/safemode");
  ASSERT_EQ(RunStub(), kCannotContinue);
  const std::wstring id = testing::ClearNewGuid();
  Machine("restart");
  ASSERT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  Plan("/reboot");
  RunStub();
  EXPECT_EQ(testing::BootStore().find(id), nullptr);
  EXPECT_EQ(testing::ClearRunOnceValue(), L"<none>");
  // A self-extracting start asks its installer for the restart through the marker in the container folder.
  EXPECT_TRUE(files::file_exists(L"C:\\Sfx\\Reboot.txt")) << EngineLog();
  EXPECT_TRUE(platform::recorded_power_requests().empty());
}

}  // namespace
}  // namespace plx::mervik
