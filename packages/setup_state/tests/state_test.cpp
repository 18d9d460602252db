// The installed product's state: found through the registry, restored from the registry copy when setup.ini
// is unusable, answered from the process-wide cache until another writer changes the file, and never torn by
// a writer killed in the middle of a save.
#include "packages/setup_state/state.h"

#include <gtest/gtest.h>

#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "packages/setup_state/tests/state_samples.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/hard_kill.h"
#include "tests/support/program_output.h"

namespace {

using plx::mervik::BackupSetupIni;
using plx::mervik::SetupIni;
using plx::mervik::State;
using plx::mervik::testing::kSetupIni;
using plx::mervik::testing::sample_number;
using plx::mervik::testing::sample_state;

class SetupState : public plx::mervik::testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    std::filesystem::create_directories(setup_host());
    plx::testing::install_peer(setup_host() / "writer.exe", "setup_state_writer");
  }
  // Saves sample n with its registry copy, as the engine does at the end of a run.
  void save_with_backup(int n) {
    SetupIni state = sample_state(n);
    ASSERT_TRUE(state.Save());
    ASSERT_TRUE(BackupSetupIni(kSetupIni));
  }
  static int loaded_sample() {
    State state;
    if (!state.Load()) return -2;
    return sample_number(state.setup_ini);
  }
  static DWORD exit_code_of(HANDLE process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
  }
  static DWORD run_writer(const std::wstring& arguments) {
    return plx::testing::finish_program(plx::testing::start_program(
        L"\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\writer.exe\" " + arguments));
  }
};

TEST_F(SetupState, LoadFillsTheFoldersAndPathsOfTheInstalledProduct) {
  save_with_backup(3);
  State state;
  ASSERT_TRUE(state.Load());
  EXPECT_EQ(state.program_folder, plx::mervik::testing::kProgramFolder);
  EXPECT_EQ(state.setup_folder, plx::mervik::testing::kSetupFolder);
  EXPECT_EQ(state.data_folder, L"C:\\ProgramData\\Dorad Software\\Dorad");
  EXPECT_EQ(state.engine_library_path, std::wstring(plx::mervik::testing::kSetupFolder) + L"\\Mervik.dll");
  EXPECT_EQ(state.engine_program_path, std::wstring(plx::mervik::testing::kSetupFolder) + L"\\mervik.exe");
  EXPECT_EQ(state.new_installer_path, std::wstring(plx::mervik::testing::kSetupFolder) + L"\\New\\mervik.exe");
  EXPECT_EQ(sample_number(state.setup_ini), 3);
  const State copy = state;
  EXPECT_EQ(copy.setup_ini.parts, state.setup_ini.parts);
}

TEST_F(SetupState, AnUnusableFileIsRestoredFromTheRegistryCopy) {
  save_with_backup(4);
  const std::string saved = read_host(ini_host());
  const struct {
    const char* what;
    std::function<void()> damage;
  } damages[] = {
      {"truncated inside [Common]", [&] { write_host(ini_host(), saved.substr(0, saved.find(std::string("P\0r\0o\0d", 7)))); }},
      {"emptied", [&] { write_host(ini_host(), ""); }},
      {"deleted", [&] { std::filesystem::remove(ini_host()); }},
      {"no program groups", [&] { write_host(ini_host(), "[Common]\nEdition=4\nProductId=qis\n"); }},
      {"a number that does not convert", [&] { write_host(ini_host(), "\xEF\xBB\xBF[Common]\nEdition=four\n"); }},
      {"a header of 100,000 dotted parts", [&] {
         std::string header = "[s";
         for (int i = 1; i < 100000; ++i) header += ".s";
         write_host(ini_host(), "[Common]\nEdition=4\nProductId=qis\n" + header + "]\nk=v\n");
       }},
  };
  for (const auto& d : damages) {
    plx::mervik::detail::ResetStateCache();
    d.damage();
    EXPECT_EQ(loaded_sample(), 4) << d.what;
    EXPECT_TRUE(read_host(ini_host()) == saved) << d.what;
  }
}

TEST_F(SetupState, WithoutAUsableRegistryCopyTheLoadFailsAndTriesAgainNextTime) {
  save_with_backup(5);
  write_host(ini_host(), "[Common]\nEdition=5\n");
  ASSERT_TRUE(plx::registry::delete_value(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"SetupIniBackup"));
  EXPECT_EQ(loaded_sample(), -2);
  const char text[] = "[Common]\nEdition=5\n";
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"SetupIniBackup", text,
                                     sizeof(text) - 1, REG_SZ));
  EXPECT_EQ(loaded_sample(), -2);  // not REG_BINARY
  // A copy that restores a file no more usable than the first fails the load as well.
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"SetupIniBackup", text,
                                     sizeof(text) - 1, REG_BINARY));
  EXPECT_EQ(loaded_sample(), -2);
  save_with_backup(6);
  EXPECT_EQ(loaded_sample(), 6);
}

TEST_F(SetupState, TheCacheAnswersUntilAnotherProcessWritesTheFile) {
  save_with_backup(7);
  EXPECT_EQ(loaded_sample(), 7);
  std::filesystem::remove(ini_host());
  EXPECT_EQ(loaded_sample(), 7);  // unreachable file: the cached state stands
  ASSERT_EQ(run_writer(L"save 8"), 0u);
  EXPECT_EQ(loaded_sample(), 8);
  EXPECT_EQ(loaded_sample(), 8);
  ASSERT_EQ(run_writer(L"save 9"), 0u);
  EXPECT_EQ(loaded_sample(), 9);
}

TEST_F(SetupState, NoProductInTheRegistryMeansNoState) {
  ASSERT_TRUE(plx::registry::delete_key_tree(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str()));
  State state;
  EXPECT_FALSE(state.Load());
}

// The writer is killed at several points of its saves; after a restart the state is the old or the new one,
// whole, never a mix of both and never missing.
TEST_F(SetupState, AWriterKilledWhileSavingLeavesTheOldOrTheNewStateAfterARestart) {
  save_with_backup(10);
  for (int round = 0; round < 6; ++round) {
    // Kernel objects do not survive a restart: each round names its own.
    HANDLE saves = CreateSemaphoreW(nullptr, 0, 1 << 20, L"Global\\setup-state-saves");
    ASSERT_NE(saves, nullptr);
    const PROCESS_INFORMATION writer = plx::testing::start_program(
        L"\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\writer.exe\" cycle 10");
    // Let it finish a different number of saves each round, so the kill falls at other points of the next one.
    for (int i = 0; i < round; ++i) {
      const HANDLE waits[] = {saves, writer.hProcess};
      ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 120000), WAIT_OBJECT_0) << "round " << round << ": the writer ended with " << exit_code_of(writer.hProcess);
    }
    ASSERT_TRUE(plx::testing::kill_hard(writer.hProcess));
    CloseHandle(writer.hThread);
    CloseHandle(writer.hProcess);
    std::string output;
    ASSERT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
    plx::platform::attach_machine(machine().root());  // this process goes on in the new boot
    plx::mervik::detail::ResetStateCache();
    const int found = loaded_sample();
    EXPECT_TRUE(found == 10 || found == 11) << "round " << round << ": " << found;
    CloseHandle(saves);
  }
}

}  // namespace
