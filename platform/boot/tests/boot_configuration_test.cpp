// The boot configuration store through the machine's bcdedit.exe and restarts: a copied entry set to Safe
// Mode with networking boots once from the boot sequence, in Safe Mode by the boot rather than the profile,
// where a logon runs only the "*" RunOnce values; refused commands change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/boot/boot_configuration.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

using plx::platform::boot_store;

constexpr wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class BootConfiguration : public plx::testing::machine_test {
 protected:
  plx::testing::program_output Bcdedit(const std::wstring& arguments) {
    return plx::testing::run_program(L"C:\\Windows\\System32\\bcdedit.exe " + arguments);
  }
  void Restart() {
    std::string output;
    ASSERT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
    plx::platform::attach_machine(machine().root());
  }
  // The lines of the values that ran (their programs do not exist: each line says so).
  static std::string Logon() {
    std::string output;
    plx::testing::run_machine_tool("logon", &output);
    return output;
  }
  static boot_store Store() {
    plx::platform::boot_store_lock lock;
    boot_store store;
    EXPECT_TRUE(plx::platform::load_boot_store(store));
    return store;
  }
};

TEST_F(BootConfiguration, ACopySetToSafeModeBootsOnceFromTheSequence) {
  const plx::testing::program_output listed = Bcdedit(L"/v");
  ASSERT_TRUE(listed.started);
  ASSERT_EQ(listed.exit_code, 0u) << listed.text;
  const std::wstring original = Store().current_entry;
  EXPECT_NE(listed.text.find("identifier              " + plx::platform::to_utf8(original)), std::string::npos)
      << listed.text;

  const auto copied = Bcdedit(L"/copy {current} /d \"Dorad Clear Uninstall\"");
  ASSERT_EQ(copied.exit_code, 0u) << copied.text;
  const std::string prefix = "The entry was successfully copied to {";
  ASSERT_EQ(copied.text.rfind(prefix, 0), 0u) << copied.text;
  const std::string id = copied.text.substr(prefix.size() - 1, 38);
  ASSERT_EQ(copied.text, prefix.substr(0, prefix.size() - 1) + id + ".\r\n");
  const std::wstring wide_id = plx::platform::from_utf8(id);
  ASSERT_NE(wide_id, original);

  EXPECT_EQ(Bcdedit(L"/set " + wide_id + L" safeboot network").exit_code, 0u);
  EXPECT_EQ(Bcdedit(L"/bootsequence " + wide_id).exit_code, 0u);
  const auto before = Bcdedit(L"/v").text;
  EXPECT_NE(before.find("description             Dorad Clear Uninstall"), std::string::npos) << before;
  EXPECT_NE(before.find("bootsequence            " + id), std::string::npos) << before;
  EXPECT_NE(before.find("safeboot                network"), std::string::npos) << before;
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);

  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRunOnce, L"*Safe", REG_SZ, L"C:\\none\\safe.exe",
                                           sizeof L"C:\\none\\safe.exe"));
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRunOnce, L"Normal", REG_SZ, L"C:\\none\\normal.exe",
                                           sizeof L"C:\\none\\normal.exe"));

  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  EXPECT_EQ(Store().current_entry, wide_id);
  EXPECT_TRUE(Store().boot_sequence.empty());
  std::string logon = Logon();
  EXPECT_NE(logon.find("*Safe"), std::string::npos) << logon;
  EXPECT_EQ(logon.find("Normal"), std::string::npos) << logon;

  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);
  EXPECT_EQ(Store().current_entry, original);
  logon = Logon();
  EXPECT_NE(logon.find("Normal"), std::string::npos) << logon;

  EXPECT_EQ(Bcdedit(L"/delete " + wide_id).exit_code, 0u);
  EXPECT_EQ(Store().entries.size(), 1u);
  const auto unknown = Bcdedit(L"/delete " + wide_id);
  EXPECT_EQ(unknown.exit_code, 1u);
  EXPECT_NE(unknown.text.find("The system cannot find the file specified."), std::string::npos) << unknown.text;
}

TEST_F(BootConfiguration, SafeModeOfTheCurrentEntryAndItsRemoval) {
  const std::wstring original = Store().current_entry;
  EXPECT_EQ(Bcdedit(L"/set safeboot minimal").exit_code, 0u);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 1);
  EXPECT_EQ(Bcdedit(L"/deletevalue safeboot").exit_code, 0u);
  // The running boot keeps its mode; the next one is normal.
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 1);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);
  EXPECT_EQ(Store().current_entry, original);
  EXPECT_EQ(Bcdedit(L"/deletevalue {current} safeboot").exit_code, 1u);
}

class StandardUser : public BootConfiguration {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.user_is_admin = false;
    p.elevated = false;
    return p;
  }
};

TEST_F(StandardUser, IsRefused) {
  const auto refused = Bcdedit(L"/copy {current} /d x");
  EXPECT_EQ(refused.exit_code, 1u);
  EXPECT_EQ(refused.text, "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n");
  EXPECT_EQ(Store().entries.size(), 1u);
}

class SafeProfile : public BootConfiguration {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.safe_mode = 2;
    return p;
  }
};

// A machine made in Safe Mode keeps it across restarts until its entry's value is removed.
TEST_F(SafeProfile, TheProfilesModeIsTheDefaultEntrys) {
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 2);
  EXPECT_EQ(Bcdedit(L"/deletevalue safeboot").exit_code, 0u);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(GetSystemMetrics(SM_CLEANBOOT), 0);
}

// Commands the editor refuses answer 1 with a text and leave the store as it was.
TEST(BootEditor, RefusedCommandsChangeNothing) {
  boot_store store = plx::platform::initial_boot_store(L"{11111111-2222-3333-4444-555555555555}", 0);
  store.entries.push_back({L"{aaaaaaaa-2222-3333-4444-555555555555}", L"other", {{L"safeboot", L"network"}}});
  store.boot_sequence = {L"{aaaaaaaa-2222-3333-4444-555555555555}"};
  const std::vector<std::vector<std::wstring>> refused = {
      {L"/copy", L"{unknown}", L"/d", L"x"},
      {L"/copy", L"{current}", L"x"},
      {L"/copy", L"{current}", L"/d", L"x", L"extra"},
      {L"/set", L"{bbbbbbbb-2222-3333-4444-555555555555}", L"safeboot", L"network"},
      {L"/set", L"{current}", L"safeboot", L"alternateshell"},
      {L"/set", L"{current}", L"description", L"x"},
      {L"/set", L"{current}"},
      {L"/deletevalue", L"{current}", L"safeboot"},
      {L"/deletevalue", L"{current}", L"path"},
      {L"/bootsequence"},
      {L"/bootsequence", L"{current}", L"{unknown}"},
      {L"/delete", L"{current}"},
      {L"/delete", L"{default}"},
      {L"/delete", L"{11111111-2222-3333-4444-555555555555}"},
      {L"/delete"},
      {L"/v", L"extra"},
      {L"/create"},
      {L""},
  };
  for (const auto& arguments : refused) {
    std::wstring text;
    for (const auto& a : arguments) text += a + L" ";
    SCOPED_TRACE(plx::platform::to_utf8(text));
    boot_store edited = store;
    const auto result = plx::platform::edit_boot_store(edited, arguments, [] { return L"{new}"; });
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_FALSE(result.output.empty());
    EXPECT_EQ(edited, store);
  }
  // The same store accepts the well-formed commands, in any letter case.
  boot_store edited = store;
  EXPECT_EQ(plx::platform::edit_boot_store(edited, {L"/DELETEVALUE", L"{AAAAAAAA-2222-3333-4444-555555555555}",
                                                    L"SafeBoot"},
                                           [] { return L"{new}"; })
                .exit_code,
            0u);
  EXPECT_TRUE(edited.entries[1].values.empty());
  EXPECT_EQ(plx::platform::edit_boot_store(edited, {L"/delete", L"{aaaaaaaa-2222-3333-4444-555555555555}"},
                                           [] { return L"{new}"; })
                .exit_code,
            0u);
  EXPECT_TRUE(edited.boot_sequence.empty());

  // Booted from another entry, that entry goes by its identifier but never by its alias.
  boot_store booted = store;
  booted.current_entry = L"{aaaaaaaa-2222-3333-4444-555555555555}";
  EXPECT_EQ(plx::platform::edit_boot_store(booted, {L"/delete", L"{current}"}, [] { return L"{new}"; }).exit_code, 1u);
  EXPECT_EQ(plx::platform::edit_boot_store(booted, {L"/delete", L"{AAAAAAAA-2222-3333-4444-555555555555}"},
                                           [] { return L"{new}"; })
                .exit_code,
            0u);
  EXPECT_EQ(booted.entries.size(), 1u);
  EXPECT_EQ(booted.find(L"{current}"), nullptr);
}

}  // namespace
