// The installation identity and versions from the setup state, the report codes and text forms, and the
// start of the engine program with its wait.
#include "packages/setup_state/identity/installation_identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <thread>

#include "base/root/objects/shared_objects.h"
#include "script/command_line/command_line.h"
#include "packages/setup_state/engine_launch.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "packages/setup_state/tests/state_samples.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace {

using plx::mervik::InstallationIdentity;
using plx::mervik::testing::kSetupIni;

// The tests build on a saved record: save() stores setup.ini first and its backup second. Tests
// that skip it see a machine without an installed state.
class Identity : public plx::mervik::testing::state_test {
 protected:
  // The record is taken by value, so temporaries can be passed and whatever Save() changes stays
  // in the copy. A failed ASSERT returns from this helper only; the calling test goes on.
  void save(plx::mervik::SetupIni state) {
    ASSERT_TRUE(state.Save());
    ASSERT_TRUE(plx::mervik::BackupSetupIni(kSetupIni));
  }
};

TEST_F(Identity, TheIdentityComesFromTheSetupStateAndTheMarkersOfTheSetupFolder) {
  plx::mervik::SetupIni state = plx::mervik::testing::sample_state(3);
  // Differs from edition 3, so that mixing up the two fields in Load() would show.
  state.real_edition = 12;
  state.previous_editions = {1, 2};
  state.sub_edition = L"sub";
  state.psh = L"p";
  state.ga_cid = L"ga";
  state.delayed_needed = true;
  save(state);
  // The marker is an empty file: its existence alone sets the flag. The other two reboot flags
  // must stay false below.
  write_host(setup_host() / "ZudReboot.txt", "");
  InstallationIdentity identity;
  ASSERT_TRUE(identity.Load());
  EXPECT_EQ(identity.program_folder, plx::mervik::testing::kProgramFolder);
  EXPECT_EQ(identity.setup_folder, plx::mervik::testing::kSetupFolder);
  EXPECT_EQ(identity.installation_guid, state.guid);
  EXPECT_EQ(identity.persistent_guid, state.persistent_guid);
  EXPECT_EQ(identity.cookie, L"cookie-3");
  EXPECT_EQ(identity.edition, 3);
  EXPECT_EQ(identity.real_edition, 12);
  EXPECT_EQ(identity.previous_editions, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(identity.sub_edition, L"sub");
  EXPECT_EQ(identity.psh, L"p");
  EXPECT_EQ(identity.ga_cid, L"ga");
  EXPECT_FALSE(identity.reboot_pending);
  EXPECT_TRUE(identity.zud_reboot_pending);
  EXPECT_FALSE(identity.firewall_reboot_pending);
  EXPECT_TRUE(identity.delayed_installation);
  // regex_match covers the whole text, so the id must be exactly 64 upper-case hexadecimal digits.
  EXPECT_TRUE(std::regex_match(identity.machine_id, std::wregex(L"[0-9A-F]{64}")));
  EXPECT_EQ(plx::mervik::GetInstalledEdition(), 3);

  // -1 stands for "no real edition", and Load() then answers with the plain edition, 3. The same
  // identity object is loaded again, so the 12 of the first load must be overwritten as well.
  state.real_edition = -1;
  save(state);
  ASSERT_TRUE(identity.Load());
  EXPECT_EQ(identity.real_edition, 3);
}

TEST_F(Identity, WithoutAStateOnlyThePersistentGuidAndTheRebootMarkerOfThePersistentDataAreKnown) {
  // No setup.ini is saved here, so the marker goes into the persistent data folder, which Load()
  // has to consult without knowing a setup folder.
  const auto marker = machine().host_c("ProgramData/Dorad Software/Persistent Data/Dorad");
  std::filesystem::create_directories(marker);
  write_host(marker / "Reboot.txt", "");
  InstallationIdentity identity;
  // Load() reports failure yet still fills in what it can find, so the members are worth reading
  // after a false result.
  EXPECT_FALSE(identity.Load());
  EXPECT_EQ(identity.edition, -1);
  EXPECT_TRUE(identity.reboot_pending);
  EXPECT_TRUE(std::regex_match(identity.persistent_guid, std::wregex(L"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
  EXPECT_EQ(identity.program_folder, L"");
  EXPECT_EQ(plx::mervik::GetInstalledEdition(), -1);
  EXPECT_FALSE(plx::mervik::IsGroupInstalledOnMachine(L"qis_group_1"));
  // Both start at 1 so that the zeros below prove they were written. The call returns true even
  // when no version is known.
  std::uint32_t installed = 1, running = 1;
  EXPECT_TRUE(plx::mervik::GetProgramVersions(&installed, &running));
  EXPECT_EQ(installed, 0u);
  EXPECT_EQ(running, 0u);
}

TEST_F(Identity, ProgramVersionsAreTheInstalledPartAndTheRunningValue) {
  save(plx::mervik::testing::sample_state(4));
  std::uint32_t installed = 0, running = 0;
  plx::mervik::GetProgramVersions(&installed, &running);
  // A packed version holds the major number in the top byte, the minor in the next and the build
  // in the low 16 bits: 0x0A040004 is 10.4 build 4.
  EXPECT_EQ(installed, 0x0A040004u);
  // Nothing has stored RunningVersion yet, so the running version falls back to the installed one.
  EXPECT_EQ(running, 0x0A040004u);
  const DWORD now_running = 0x0A050001;
  ASSERT_TRUE(plx::registry::set_raw(HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\Volatile").c_str(),
                                     L"RunningVersion", &now_running, 4, REG_DWORD));
  // Either output may be null when the caller does not want it. The stored value, 10.5 build 1,
  // now wins over the installed 10.4.
  plx::mervik::GetProgramVersions(nullptr, &running);
  EXPECT_EQ(running, now_running);
  EXPECT_TRUE(plx::mervik::IsGroupInstalledOnMachine(L"qis_group_1"));
  EXPECT_FALSE(plx::mervik::IsGroupInstalledOnMachine(L"qis_other"));
}

TEST(IdentityTexts, ReportCodesVersionsAndNames) {
  // Pairs of edition and expected report code. Editions without a code, such as 0, 4 and 34, give
  // -1, and two editions may share a code, as 26 and 32 share 207.
  const std::pair<std::uint32_t, std::int32_t> codes[] = {{1, 0},    {2, 1},    {3, 2},    {12, 130}, {14, 185},
                                                          {15, 70},  {16, 71},  {17, 75},  {18, 86},  {19, 5},
                                                          {20, 168}, {21, 161}, {22, 162}, {23, 193}, {24, 195},
                                                          {25, 196}, {26, 207}, {32, 207}, {33, 194}, {0, -1},
                                                          {4, -1},   {34, -1}};
  for (const auto& [edition, code] : codes) EXPECT_EQ(plx::mervik::ProductTypeToProductCode(edition), code) << edition;
  // The upper 24 bits are printed as six padded hexadecimal digits and the low byte after the dash
  // without padding: 0x17B4C1 and 0x02 give "17b4c1-2".
  EXPECT_EQ(plx::mervik::FormatVpsVersion(0x17B4C102), L"17b4c1-2");
  EXPECT_EQ(plx::mervik::FormatVpsVersion(0x00000A1F), L"00000a-1f");
}

TEST_F(Identity, NamesDerivedFromTheProduct) {
  EXPECT_EQ(plx::mervik::HxbDataFolder(), L"C:\\ProgramData\\Dorad Software\\HXBrowser");
  EXPECT_EQ(plx::mervik::TabsweepRegistryKey(), L"SOFTWARE\\Dorad Software\\Dorad Tabsweep");
  // No state is saved in this test, so the installed edition is -1.
  EXPECT_FALSE(plx::mervik::IsVpnSuiteProduct());  // edition 21 or 22 only
}

TEST_F(Identity, TheDoradSuiteEditionsMakeTheSuitePredicatesTrue) {
  save(plx::mervik::testing::sample_state(21));
  EXPECT_TRUE(plx::mervik::IsVpnSuiteProduct());
  EXPECT_TRUE(plx::mervik::IsZoltSuiteProduct());
  EXPECT_TRUE(plx::mervik::IsZyrdSuiteProduct());
}

// Adds programs to the setup folder that can be started for real. The engine peer is installed by
// each test that needs it, so the others run without a mervik.exe.
class EngineLaunch : public Identity {
 protected:
  // This override replaces the inherited SetUp, so the base version has to be called, and before
  // setup_host() is used.
  void SetUp() override {
    Identity::SetUp();
    plx::testing::install_peer(setup_host() / "peer.exe");
    plx::testing::install_peer(setup_host() / "holder.exe", "obj_peer");
  }
  void install_engine() const { plx::testing::install_peer(setup_host() / "mervik.exe", "setup_state_engine_peer"); }
  // The command line the engine peer received; empty while it has not run.
  std::wstring engine_command_line() const {
    // The peer writes raw wide characters without a terminator, so the byte count divided by the
    // character size is the length. This holds only while test and peer agree on the size of
    // wchar_t.
    const std::string bytes = read_host(machine().host_c("engine-peer.txt"));
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
  }
  // The path contains spaces, so the quotes belong to the command line and are expected back in
  // it.
  const std::wstring peer = L"\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\peer.exe\"";
  const std::wstring engine = L"\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\mervik.exe\"";
  // Must equal the constant of the same name in the engine peer. It differs from the peer's
  // failure code 3 and from STILL_ACTIVE (259), so the three outcomes cannot be confused.
  static constexpr DWORD kEngineExitCode = 0x0C0F;
};

TEST_F(EngineLaunch, TheExitCodeOfTheStartedProgramIsReported) {
  DWORD code = 0;
  // The peer reads its argument as hexadecimal, so "A005" ends it with 0xA005.
  ASSERT_TRUE(plx::mervik::StartProcessAndWait(peer + L" exit A005", &code));
  EXPECT_EQ(code, 0xA005u);
  EXPECT_FALSE(plx::mervik::StartProcessAndWait(L"\"C:\\missing.exe\"", &code));
}

TEST_F(EngineLaunch, TheGlobalShutdownEventEndsTheWait) {
  // With manual reset the event stays signalled once set, so a wait that begins after SetEvent
  // still sees it.
  HANDLE shutdown = plx::root::CreateSharedEvent(nullptr, 0x4007D, TRUE, plx::root::kSharedEventManualReset,
                                                 EVENT_ALL_ACCESS);
  ASSERT_NE(shutdown, nullptr);
  ASSERT_TRUE(SetEvent(shutdown));
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"Global\\launch-ready");
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, L"Global\\launch-quit");
  DWORD code = 0;
  // The child waits until it is told to quit, long after the wait has ended.
  ASSERT_TRUE(plx::mervik::StartProcessAndWait(
      L"\"C:\\Program Files\\Dorad Software\\Dorad\\setup\\holder.exe\" hold-event Global\\launch-x "
      L"Global\\launch-ready Global\\launch-quit",
      &code));
  // The call succeeds although the child still runs; STILL_ACTIVE is how the caller learns that
  // the wait was cut short.
  EXPECT_EQ(code, STILL_ACTIVE);
  // Lets the child end, which would otherwise outlive the test.
  SetEvent(quit);
  CloseHandle(quit);
  CloseHandle(ready);
  CloseHandle(shutdown);
}

TEST_F(EngineLaunch, TheConfigurationUpdateRunsTheEngineOfTheSetupFolderAndWaitsForItsEnd) {
  save(plx::mervik::testing::sample_state(3));
  install_engine();
  // Both events must exist before the engine starts. The peer skips an event it cannot open, so
  // without the exit event it would end at once and the check of `returned` would become a race.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, L"Global\\engine-peer-started");
  HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, L"Global\\engine-peer-exit");
  ASSERT_NE(started, nullptr);
  ASSERT_NE(exit, nullptr);
  // Atomic because it is read while the thread runs. `result` and `status` are plain variables and
  // may be read only after join().
  std::atomic<bool> returned{false};
  bool result = false;
  DWORD status = 0;
  std::thread update([&] {
    result = plx::mervik::StartConfigDefUpdate(&status);
    returned = true;
  });
  // The bounded wait keeps a missing engine from hanging the test. Its result is asserted only
  // after the join, because returning early with a joinable std::thread would terminate the
  // process.
  const DWORD engine_started = WaitForSingleObject(started, 120000);
  EXPECT_FALSE(returned);  // the engine is held until `exit` is set
  SetEvent(exit);
  update.join();
  CloseHandle(exit);
  CloseHandle(started);
  ASSERT_EQ(engine_started, WAIT_OBJECT_0);
  EXPECT_TRUE(result);
  EXPECT_EQ(status, kEngineExitCode);  // STILL_ACTIVE had the wait ended before the engine
  EXPECT_EQ(engine_command_line(), engine + L" /wait /instop:update_configdef");
}

TEST_F(EngineLaunch, TheEngineReplacesTheProgramOfTheCommandLineOrItsAbsenceRemovesIt) {
  save(plx::mervik::testing::sample_state(3));
  install_engine();
  plx::mervik::State state;
  ASSERT_TRUE(state.Load());
  plx::mervik::CommandLine line;
  line.Parse(L"\"C:\\other.exe\" /prod:qis \"two words\"", true);
  DWORD code = 0;
  ASSERT_TRUE(state.LaunchEngine(line, &code));
  EXPECT_EQ(code, kEngineExitCode);
  // Only the program was exchanged; the arguments keep their order and quoting.
  EXPECT_EQ(engine_command_line(), engine + L" /prod:qis \"two words\"");

  // A state that was never loaded names no engine, even though the file is in place. The failed
  // launch still changes the caller's line by removing its program path.
  const plx::mervik::State without_engine;
  EXPECT_FALSE(without_engine.LaunchEngine(line, &code));
  EXPECT_FALSE(line.program_path().has_value());
}

TEST_F(EngineLaunch, WithoutAStateOrAnEngineProgramTheUpdateFailsWithStatusZero) {
  install_engine();
  // The 7 shows that a failed call writes 0 rather than leaving the output alone.
  DWORD status = 7;
  EXPECT_FALSE(plx::mervik::StartConfigDefUpdate(&status));
  EXPECT_EQ(status, 0u);
  // The engine is installed but no state leads to it, so it must not have run.
  EXPECT_EQ(engine_command_line(), L"");

  // The reverse case: the state is there, the program is not.
  std::filesystem::remove(setup_host() / "mervik.exe");
  save(plx::mervik::testing::sample_state(3));
  status = 7;
  EXPECT_FALSE(plx::mervik::StartConfigDefUpdate(&status));
  EXPECT_EQ(status, 0u);
}

}  // namespace
