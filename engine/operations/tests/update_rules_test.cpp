// The program's update against the local update server over prepared states: the engine-language setting
// after a build change, the old browser component beside the maker's browser, when the setup binaries are
// copied (before the update from major 19 on, after it below), and the temporary-file clean-up that spares
// the files of the last seven days when the update asked for a reboot; and what the definitions update does
// with a part that is not listed or whose description cannot be fetched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/files/operations/file_content.h"
#include "engine/operations/tests/file_age.h"
#include "engine/operations/tests/makers_browser.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/server_release_fixture.h"
#include "engine/operations/update/update_steps.h"
#include "engine/progress/progress_callback.h"
#include "engine/process/groups/group_maps.h"
#include "framework/settings/src/property/settings.h"
#include "offers/product_manager.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/windows.h"
#include "platform/security/security.h"
#include "tests/support/ready_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

constexpr const wchar_t* kEngineLanguage = L"pxcfg://settings/Languages/Engine";
constexpr const char* kStartLine = "Program and Vps update has started.";
constexpr const char* kCopyLine = "CopySetupBinaries has started.";

struct RuleRow {
  const char* name;
  std::uint16_t language;
  std::uint32_t version;  // of every part on the server; major in the top byte
  bool build_change;      // the program installed one build older, else at the served version
  bool browser;           // the maker's browser present
  // Expected:
  std::int32_t engine_language;  // -1: left as it was
  bool copy_before;              // else after the update
  bool fresh_tmp_kept;
};

// The shutdown block recorded: the test program carries no engine library.
class BlockRecordingProcess : public MervikProcess {
 public:
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t reason, std::uint16_t) override {
    blocks.push_back(reason);
    return nullptr;
  }
  std::vector<std::int32_t> blocks;
};

class UpdateRules : public ServerRelease, public ::testing::WithParamInterface<RuleRow> {
 protected:
  std::unique_ptr<MervikProcess> MakeProcess() override { return std::make_unique<BlockRecordingProcess>(); }
  // The index of the first logged line equal to `text`; the count of lines when there is none.
  static std::size_t LineIndex(const std::string& text) {
    const auto calls = log::testing::calls_snapshot();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (LineText(calls[i]) == text) return i;
    }
    return calls.size();
  }
  // A leftover of an earlier transaction below the program folder, last written `days` ago.
  static void Leftover(const std::wstring& name, std::int64_t days) {
    const std::wstring path = std::wstring(kProgram) + L"\\" + name;
    files::set_file_content(path, "t", 1, files::content_create_always);
    SetWriteAge(path, days * 86400);
  }
};

TEST_P(UpdateRules, TheProgramUpdateFollowsItsRulesOverThePreparedState) {
  const RuleRow& c = GetParam();
  RegisterProduct();
  if (c.browser) {
    ASSERT_NO_FATAL_FAILURE(testing::InstallMakersBrowser(kProgram));
  }
  storage().offer_manager = std::make_shared<offering::ProductManager>();
  ASSERT_TRUE(storage().offer_manager->CreateProduct(offering::Kelvane::kId));
  const std::vector<ScriptGroup> program_groups = {
      {"qis_dll_eng", {}, "<language>1033</language>"},
      {"qis_lang_2057", {}, "<language>2057</language>"},
      {"qis_cmp_hrbex", {{"%ROPATH%\\hrbex.txt", "the old browser"}}, ""}};
  Serve({Part("setup", c.version, Script("setup")), Part("program", c.version, Script("program", program_groups),
                                                          program_groups)},
        {Part("vps", c.version, Script("vps")), Part("Vusk2", c.version, "")});
  const std::uint32_t installed = c.build_change ? c.version - 1 : c.version;
  PartInfo* program = process().pkg_engine()->FindOrCreatePart(L"program");
  program->installed.version = program->loaded_installed_version = installed;
  process().setup_state().setup_ini.parts[L"program"].current.version = static_cast<std::int32_t>(installed);
  state().mLanguage = c.language;
  Leftover(L"plxold.tmp", 10);
  Leftover(L"plxnew.tmp", 1);

  const std::int32_t language_before =
      settings::AcquireSettingsModule()->GetPropertyOrDefaultInt32(kEngineLanguage, -1);
  ASSERT_NE(language_before, 2057);
  state().operation = update::kProgram;
  ASSERT_EQ(process().SgwUpdate(&storage(), nullptr), 3) << process().error_code();
  EXPECT_EQ(static_cast<BlockRecordingProcess&>(process()).blocks, std::vector<std::int32_t>{10108});
  EXPECT_EQ(Logged("AV build " + std::to_string(installed & 0xFFFF) + " was successfully updated to build " +
                   std::to_string(c.version & 0xFFFF)),
            c.build_change ? 1u : 0u);

  EXPECT_EQ(settings::AcquireSettingsModule()->GetPropertyOrDefaultInt32(kEngineLanguage, -1),
            c.engine_language == -1 ? language_before : c.engine_language);

  // The old browser component: uninstalled and deselected beside the maker's browser, which is otherwise
  // recorded as missing.
  EXPECT_EQ(Logged("Uninstalling harbex browser because kelvane is installed"), c.browser ? 1u : 0u);
  EXPECT_EQ(Logged("Uninstalling harbex browser has finished"), c.browser ? 1u : 0u);
  EXPECT_EQ(PartMap(storage().selected_groups, L"program").IsSelected(L"qis_cmp_hrbex"), !c.browser);
  const auto& groups = process().setup_state().setup_ini.parts[L"program"].groups;
  EXPECT_EQ(groups.count(L"qis_cmp_kelvane") == 1 && groups.at(L"qis_cmp_kelvane") == 0, !c.browser);

  // One copy of the setup binaries, on its side of the update's start.
  EXPECT_EQ(Logged(kCopyLine), 1u);
  EXPECT_EQ(LineIndex(kCopyLine) < LineIndex(kStartLine), c.copy_before);

  EXPECT_FALSE(Exists(std::wstring(kProgram) + L"\\plxold.tmp")) << "older than seven days";
  EXPECT_EQ(Exists(std::wstring(kProgram) + L"\\plxnew.tmp"), c.fresh_tmp_kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRules,
    ::testing::Values(
        // A build change asks for a reboot: the clean-up spares the recent file.
        RuleRow{"british_english_after_a_build_change", 2057, 0x14020305, true, false, 2057, true, true},
        RuleRow{"another_language_leaves_the_setting", 1033, 0x14020305, true, false, -1, true, true},
        RuleRow{"no_build_change_writes_no_language_and_cleans_all", 2057, 0x14020305, false, false, -1, true, false},
        RuleRow{"below_major_19_the_copy_follows", 1033, 0x12020305, true, false, -1, false, true},
        RuleRow{"the_makers_browser_removes_the_old_component", 1033, 0x14020305, true, true, -1, true, true}),
    [](const ::testing::TestParamInfo<RuleRow>& info) { return std::string(info.param.name); });

struct LoadRow {
  const char* name;
  bool lists_vusk2;      // the definitions product lists the part
  bool vps_answers_404;  // the server has no file for the vps part's description
  int outcome;
  bool installed;
};

class UpdateLoads : public ServerRelease, public ::testing::WithParamInterface<LoadRow> {};

// A part the product does not list is not loaded and leaves the request; a listed part whose description
// cannot be fetched ends the load with the download's status, and nothing is installed.
TEST_P(UpdateLoads, WhatTheDefinitionsUpdateDoesWithPartsThatDidNotLoad) {
  const LoadRow& c = GetParam();
  std::vector<repo::part_spec> definitions = {Part("vps", 0x1702, Script("vps"))};
  if (c.lists_vusk2) definitions.push_back(Part("Vusk2", 0x1702, ""));
  Serve({Part("setup", 0x14020305, Script("setup")), Part("program", 0x14020305, Script("program"))}, definitions);
  std::size_t removed = 0;
  if (c.vps_answers_404) {
    for (const auto& entry : std::filesystem::directory_iterator(machine().host_c("Repo"))) {
      if (entry.path().filename().string().rfind("part-vps", 0) == 0) removed += std::filesystem::remove(entry.path());
    }
    ASSERT_EQ(removed, 1u);
  }
  state().operation = update::kVps;
  EXPECT_EQ(process().SgwUpdate(&storage(), nullptr), c.outcome);
  EXPECT_EQ(process().error_code() == 0, c.outcome == 3) << process().error_code();
  EXPECT_EQ(ValueWritten(L"vps"), c.installed);
  EXPECT_EQ(Exists(std::wstring(kProgram) + L"\\vps.txt"), c.installed);
  EXPECT_EQ(Logged("There is nothing to update."), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateLoads,
    ::testing::Values(LoadRow{"every_part_listed", true, false, 3, true},
                      LoadRow{"a_part_not_listed_is_dropped", false, false, 3, true},
                      LoadRow{"a_description_answering_404_fails_the_load", true, true, 4, false}),
    [](const ::testing::TestParamInfo<LoadRow>& info) { return std::string(info.param.name); });

class UpdateTask : public ServerRelease {};

// A definitions update that the product's service started reports to the service's task through the connector
// as the hub's listener: the session's task at stage 1 of 1 from 0, then the hub's percentages; the connector
// leaves the hub before its reference goes (a hub still holding the released connector would reach freed
// memory below).
TEST_F(UpdateTask, ADefinitionsUpdateOfASessionReportsItsProgressToTheServicesTask) {
  const ServiceConnection service("P");
  Serve({Part("setup", 0x14020305, Script("setup")), Part("program", 0x14020305, Script("program"))},
        {Part("vps", 0x1702, Script("vps")), Part("Vusk2", 0x1702, "")});
  storage().progress = process().progress();
  state().session_id = 3;
  state().operation = update::kVps;
  ASSERT_EQ(process().SgwUpdate(&storage(), nullptr), 3) << process().error_code();
  EXPECT_FALSE(service.bound()) << "the task channel's level";
  EXPECT_EQ(service.tasks(), (std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>{{3, 1, 1}}));
  ASSERT_GE(service.progress().size(), 2u) << "the hub's progress reached the service";
  EXPECT_EQ(service.progress().front(), 0);
  const std::size_t heard = service.progress().size();
  storage().progress->SetRange0(100, 0);
  storage().progress->SetPosition0(37, 0);
  EXPECT_EQ(service.progress().size(), heard) << "off the hub once the update ended";
}

// The service stopped, a process of the profile's standard user took the task interface's endpoint name:
// the connector's binding asks for the service's account, so that process receives nothing of the task (no
// context opened, no status) and the update goes on.
TEST_F(UpdateTask, AServerOfAnotherAccountUnderTheTaskEndpointGetsNothingAndTheUpdateGoesOn) {
  plx::testing::product_service service;
  service.install(branding::GetThisLegacyVavovoravName());
  service.install_libraries("P");
  // The peer runs as the test's process does: the profile's user, not LocalSystem.
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own));
  BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(own, TokenUser, user, sizeof(user), &size));
  CloseHandle(own);
  ASSERT_FALSE(IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, WinLocalSystemSid));
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"task_peer_ready");
  const HANDLE peer = plx::testing::start_ready_peer(
      L"\"C:\\Program Files\\Test\\product_service.exe\" --process "
      L"\"C:\\ProgramData\\PlxProductService\\user.txt\" task_peer_ready",
      ready);
  ASSERT_NE(peer, nullptr);
  Serve({Part("setup", 0x14020305, Script("setup")), Part("program", 0x14020305, Script("program"))},
        {Part("vps", 0x1702, Script("vps")), Part("Vusk2", 0x1702, "")});
  storage().progress = process().progress();
  state().session_id = 3;
  state().operation = update::kVps;
  EXPECT_EQ(process().SgwUpdate(&storage(), nullptr), 3) << process().error_code();
  const std::filesystem::path record = service.folder() / "user.txt";
  EXPECT_TRUE(service.lines("open", record).empty());
  EXPECT_TRUE(service.lines("status", record).empty());
  TerminateProcess(peer, 0);
  WaitForSingleObject(peer, INFINITE);
  CloseHandle(peer);
  CloseHandle(ready);
}

}  // namespace
}  // namespace plx::mervik::testing
