// The engine's command line as the run record it gives.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/files/directories/directories.h"
#include "engine/state/mervik_state.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class ParseCommandLine : public plx::testing::machine_test {
 protected:
  static void Write(const std::wstring& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
};

struct ModeCase {
  const wchar_t* text;
  int start_mode;
  int operation;
  int start_type;  // setup start type
  int progress_type;
  bool welcome;
};

TEST_F(ParseCommandLine, StartModeOperationAndInterface) {
  const ModeCase cases[] = {
      {L"m.exe", 1, 1, 1, 2, false},
      // instop keywords compare exactly; unknown ones leave operation 1.
      {L"m.exe /instop:install", 1, 1, 1, 2, false},
      {L"m.exe /instop:Update_vps", 1, 1, 1, 2, false},
      {L"m.exe /instop:update_vps", 1, 7, 1, 2, false},
      {L"m.exe /instop:update_program", 1, 10, 1, 2, false},
      {L"m.exe /instop:update_vps_and_program", 1, 10, 1, 2, false},
      {L"m.exe /instop:update_setup_packages_and_vps", 1, 20, 1, 2, false},
      {L"m.exe /instop:repair_setup", 1, 4, 1, 2, false},
      {L"m.exe /instop:is_version_forbidden", 1, 22, 1, 2, false},
      {L"m.exe /instop", 1, 1, 1, 2, false},
      // Editions 21 and 22 want the dialog, unless progress_type follows.
      {L"m.exe /edition:22", 1, 1, 1, 1, false},
      {L"m.exe /edition:22 /progress_type:toaster", 1, 1, 1, 2, false},
      {L"m.exe /progress_type:nag", 1, 1, 1, 3, false},
      {L"m.exe /progress_type:Nag", 1, 1, 1, 2, false},
      // Self-extracting starts.
      {L"m.exe /sfx:lite /silent", 11, 2, 2, 2, false},
      {L"m.exe /sfx:lite /silent:progress", 10, 2, 3, 2, false},
      {L"m.exe /sfx:lite_silent", 11, 2, 1, 2, false},
      {L"m.exe /sfx:x /silent:ShellIcon,WS", 2, 2, 4, 2, true},
      {L"m.exe /sfx:x /silent:dialog /ws", 2, 2, 3, 1, true},
      {L"m.exe /sfx:x /silent:nag", 2, 2, 3, 3, false},
      {L"m.exe /sfx /AdminUpgrade", 3, 2, 2, 2, false},
      {L"m.exe /sfx:old", 8, 2, 1, 2, false},
      {L"m.exe /sfx:OLD", 2, 2, 1, 2, false},
      {L"m.exe /sfx:clear /instop:repair", 14, 6, 1, 2, false},
      {L"m.exe /sfx:clear /silent", 15, 6, 2, 2, false},
      // silent and ws without sfx: silent, no welcome.
      {L"m.exe /silent /ws", 1, 1, 2, 2, false},
      {L"m.exe /vps_upd:C:\\v /instop:repair", 12, 7, 1, 2, false},
      {L"m.exe /vps_upd:C:\\v /silent", 13, 7, 2, 2, false},
      {L"m.exe /control_panel /instop:repair", 4, 5, 1, 2, false},
      {L"m.exe /change_groups", 5, 3, 1, 2, false},
      {L"m.exe /copy_sfx /instop:repair", 7, 1, 1, 2, false},
      {L"m.exe /finish_delayed_installation", 16, 18, 1, 2, false},
      // The mended command line: a quoted token with a blank in its name is no option.
      {L"m.exe \"/a /instop:uninstall\"", 1, 1, 1, 2, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    MervikState state;
    state.ParseCommandLine(c.text);
    EXPECT_EQ(state.start_mode, c.start_mode);
    EXPECT_EQ(state.operation, c.operation);
    EXPECT_EQ(state.setup_start_type, c.start_type);
    EXPECT_EQ(state.progress_type, c.progress_type);
    EXPECT_EQ(state.welcome, c.welcome);
  }
}

struct ValueCase {
  const wchar_t* text;
  int wait;
  std::uint16_t language;
  int edition;
};

TEST_F(ParseCommandLine, NumbersAndLanguage) {
  const ValueCase cases[] = {
      {L"m.exe /wait", -1, 0x0400, -1},
      {L"m.exe /wait:0", 0, 0x0400, -1},
      {L"m.exe /wait:soon", 0, 0x0400, -1},
      {L"m.exe /language:1031 /langid:1036", 0, 1036, -1},
      {L"m.exe /language:1031 /edition:19", 0, 1033, 19},
      {L"m.exe /edition:3", 0, 0x0400, 12},
      {L"m.exe /edition:14x", 0, 0x0400, 14},  // leading digits, as ever
      {L"m.exe /edition:23", 0, 0x0400, 23},
      // What is no number in range, or no known edition, is ignored: the run keeps what it had.
      {L"m.exe /wait:30000 /edition", 30000, 0x0400, -1},
      {L"m.exe /edition:abc", 0, 0x0400, -1},
      {L"m.exe /edition:0", 0, 0x0400, -1},
      {L"m.exe /edition:4", 0, 0x0400, -1},
      {L"m.exe /edition:34", 0, 0x0400, -1},
      {L"m.exe /edition:-12", 0, 0x0400, -1},
      {L"m.exe /edition:99999999999", 0, 0x0400, -1},
      {L"m.exe /edition:4294967308", 0, 0x0400, -1},  // 12 in its low 32 bits
      {L"m.exe /language:1031 /langid:0", 0, 1031, -1},
      {L"m.exe /language:1031 /langid:66567", 0, 1031, -1},  // 1031 in its low 16 bits
      {L"m.exe /language:1031 /langid:x", 0, 1031, -1},
      {L"m.exe /language:-1", 0, 0x0400, -1},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    MervikState state;
    state.ParseCommandLine(c.text);
    EXPECT_EQ(state.wait_time, c.wait);
    EXPECT_EQ(state.GetLanguageId(), c.language);
    EXPECT_EQ(state.edition, c.edition);
  }
}

TEST_F(ParseCommandLine, CarriedValuesAndFiles) {
  CreateDirectoryW(L"C:\\folder.cfg", nullptr);
  Write(L"C:\\key.pub", "k");
  MervikState state;
  state.ParseCommandLine(
      L"m.exe /sub_edition:s /cookie:c /build_id:b /psh:p /stored_settings:t /session_id:7 /debug /nodiffs "
      L"/bconfig:C:\\folder.cfg /bpubkey:C:\\key.pub /ga_clientid:given /managed");
  EXPECT_EQ(state.sub_edition, L"s");
  EXPECT_EQ(state.cookie, L"c");
  EXPECT_EQ(state.build_id, L"b");
  EXPECT_EQ(state.psh, L"p");
  EXPECT_EQ(state.stored_settings, L"t");
  EXPECT_EQ(state.GetSessionId(), 7);
  EXPECT_TRUE(state.debug);
  EXPECT_TRUE(state.no_diffs);
  EXPECT_EQ(state.business_config_file, L"");  // a folder
  EXPECT_EQ(state.business_public_key_file, L"C:\\key.pub");
  EXPECT_EQ(state.analytics_client_id, L"given");
  EXPECT_FALSE(state.managed);  // not a business edition

  MervikState business;
  business.ParseCommandLine(L"m.exe /edition:18 /managed /bconfig:C:\\missing.cfg");
  EXPECT_TRUE(business.managed);
  EXPECT_EQ(business.business_config_file, L"");
}

TEST_F(ParseCommandLine, EveryRunWithoutAClientIdGetsANewLowerCaseGuid) {
  MervikState first;
  first.ParseCommandLine(L"m.exe");
  MervikState second;
  second.ParseCommandLine(L"m.exe");
  const std::wregex guid(L"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first.analytics_client_id, guid)) << ::testing::PrintToString(first.analytics_client_id);
  EXPECT_TRUE(std::regex_match(second.analytics_client_id, guid));
  EXPECT_NE(first.analytics_client_id, second.analytics_client_id);
}

TEST_F(ParseCommandLine, ASelfExtractingStartWithoutAContainerAddsAnEmptyOne) {
  MervikState state;
  state.ParseCommandLine(L"m.exe /sfx");
  EXPECT_EQ(state.container_folder, L"");
  ASSERT_TRUE(state.GetCommandLine().HasOption(L"sfxstorage"));
  EXPECT_EQ(*state.GetCommandLine().FindOption(L"sfxstorage", 10), L"");
}

TEST_F(ParseCommandLine, ASelfExtractingStartTakesItsCustomFilesIntoTheContainer) {
  CreateDirectoryW(L"C:\\box", nullptr);
  Write(L"C:\\my.ini",
        "[Options]\nsilent=2\n[Properties]\nPXCFG://settings/Common/VersionSwitch=beta\n[Groups]\ng=1\n");
  Write(L"C:\\u.def", "upd");
  MervikState state;
  state.ParseCommandLine(L"m.exe /sfx /sfxstorage:C:\\box /cust_ini:C:\\my.ini /smbupd:C:\\u.def "
                         L"/install_path:C:\\Inst");
  EXPECT_TRUE(files::file_exists(L"C:\\box\\CustomInstallation.ini"));
  EXPECT_EQ(test::FileBytes(L"C:\\box\\smbupd.def"), (std::vector<std::uint8_t>{'u', 'p', 'd'}));
  EXPECT_EQ(state.container_folder, L"C:\\box");
  EXPECT_EQ(state.custom_settings.group_selections.at(L"program").at(L"g"), true);
  EXPECT_EQ(state.start_mode, 3);  // the custom silent option
  EXPECT_EQ(state.setup_start_type, 2);
  EXPECT_EQ(state.version_switch, L"beta");
  EXPECT_EQ(state.mSymbols.ExpandPath(L"%ROPATH%"), L"C:\\Inst");
  EXPECT_EQ(state.mSymbols.ExpandPath(L"%ROPATH32%"), L"C:\\Inst\\x86");  // the test machine is x64
  EXPECT_EQ(state.mSymbols.ExpandPath(L"%ROPATH64%"), L"C:\\Inst");
  EXPECT_EQ(state.mSymbols.ExpandPath(L"%SETUPPATH%"), L"C:\\Inst\\setup");
  EXPECT_EQ(state.mSymbols.ExpandPath(L"%CONFIGINIPATH%"), L"C:\\box");

  Write(L"C:\\quiet.ini", "[Options]\nsilent=0\n");
  CreateDirectoryW(L"C:\\box2", nullptr);
  MervikState loud;
  loud.ParseCommandLine(L"m.exe /sfx:lite /sfxstorage:C:\\box2 /cust_ini:C:\\quiet.ini /version_switch:given");
  EXPECT_EQ(loud.start_mode, 10);
  EXPECT_EQ(loud.version_switch, L"given");
  // A lite start keeps its setup files in the container.
  EXPECT_EQ(loud.mSymbols.ExpandPath(L"%SETUPPATH%"), L"C:\\box2");
}

TEST_F(ParseCommandLine, AChangeReadsTheCustomFileWhereItLies) {
  Write(L"C:\\c.ini", "[Groups]\na=1\n");
  MervikState change;
  change.ParseCommandLine(L"m.exe /instop:change /cust_ini:C:\\c.ini");
  EXPECT_EQ(change.custom_settings.group_selections.size(), 1u);
  MervikState repair;
  repair.ParseCommandLine(L"m.exe /instop:repair /cust_ini:C:\\c.ini");
  EXPECT_TRUE(repair.custom_settings.group_selections.empty());
}

class ParseUnderServiceAccount : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.user_sid = L"S-1-5-20";  // the network service
    return p;
  }
};

TEST_F(ParseUnderServiceAccount, AServiceAccountPicksTheSilentModesAndNoPanel) {
  const ModeCase cases[] = {
      {L"m.exe /sfx:old", 9, 2, 1, 2, false},
      {L"m.exe /control_panel", 1, 1, 1, 2, false},
      {L"m.exe /change_groups", 1, 3, 1, 2, false},
      {L"m.exe /vps_upd:C:\\v", 13, 7, 1, 2, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    MervikState state;
    EXPECT_TRUE(state.service_account);
    state.ParseCommandLine(c.text);
    EXPECT_EQ(state.start_mode, c.start_mode);
    EXPECT_EQ(state.operation, c.operation);
    EXPECT_EQ(state.setup_start_type, c.start_type);
  }
}

}  // namespace
}  // namespace plx::mervik
