// The maintenance road through mervik.exe, from the product's control-panel entry (the setup folder's
// mervik.exe with "/control_panel"): after the demo's silent installation and update, the action page
// repairs (its built-in choice, the online page being late), changes (the online page's own button, then the
// components page) and uninstalls (the uninstall progress page turning into the outcome), each through the
// consent prompt; the removal tool's page clears an installed product; a close request from another process
// while the action page shows ends the run as cancelled. The update server stands for the in-product
// messaging service; every page is pictured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/ini/ini_values.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/maintenance_road.h"

namespace plx::e2e {
namespace {

using event_routing::rpc::testing::endpoint_peer;

constexpr char kOptionA[] = "#gen_leaf_qis_opt_a";
constexpr char kOptionB[] = "#gen_leaf_qis_opt_b";

using GuiMaintenance = MaintenanceRoad;

TEST_F(GuiMaintenance, TheActionPagesRepairBringsBackTheDeletedFileAndValueAfterTheConsent) {
  ASSERT_NO_FATAL_FAILURE(Updated(kLateOnlinePage));
  ASSERT_TRUE(files::delete_file(product_places().program + L"\\license.txt", 1));
  ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", L"Name"));

  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> action = ActionPage(run, "action-built-in", false);
  ASSERT_TRUE(action);
  ASSERT_TRUE(Click(*action, "#txt3"));
  ASSERT_NO_FATAL_FAILURE(Consent(run, "repair-consent"));
  // The setup part first; then the setup starts again for the program's repair and shows its result.
  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  const DWORD restarted = ChildProcess(run.pid(), L"mervik.exe");
  ASSERT_NE(restarted, 0u) << "the setup did not start again for the program's repair\n" << EngineLog();
  InteractiveRun program_repair(restarted);
  std::string dump;
  const std::optional<session_window> result = PageShowing(program_repair, "PxBehav_Outro", &dump);
  ASSERT_TRUE(result);
  EXPECT_TRUE(Picture(*result, "repair-result"));
  ASSERT_TRUE(Click(*result, "#done"));
  EXPECT_EQ(program_repair.Finish(), 0u) << EngineLog();

  EXPECT_EQ(Differences("repair"), "") << EngineLog();
  EXPECT_EQ(OnlinePageRequests(), 1u) << "the late page was asked for once";
  ExpectNothingLeftOf(run.pid());
  ExpectNothingLeftOf(restarted);
}

TEST_F(GuiMaintenance, TheOnlinePagesChangeLeadsToTheComponentsPageWhereTheGroupsAreSwapped) {
  // Half as fast as real time: the online page, answered at once, has six real seconds to come in time on a
  // loaded machine.
  ASSERT_NO_FATAL_FAILURE(Updated(0, 0.5));

  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> action = ActionPage(run, "action-online", true);
  ASSERT_TRUE(action);
  ASSERT_TRUE(Click(*action, "#uninstall_screen_change"));

  std::string dump;
  const std::optional<session_window> groups = PageShowing(run, "PxBehav_Groups", &dump);
  ASSERT_TRUE(groups);
  EXPECT_TRUE(Checked(dump, kOptionA)) << dump;
  EXPECT_FALSE(Checked(dump, kOptionB)) << dump;
  EXPECT_TRUE(Picture(*groups, "components"));
  ASSERT_TRUE(Click(*groups, kOptionA));
  ASSERT_TRUE(Click(*groups, kOptionB));
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*groups);
    return !Checked(dump, kOptionA) && Checked(dump, kOptionB);
  })) << dump << EngineLog();
  EXPECT_TRUE(Picture(*groups, "components-swapped"));
  ASSERT_TRUE(Click(*groups, "#next"));
  ASSERT_NO_FATAL_FAILURE(Consent(run, "change-consent"));

  const std::optional<session_window> result = PageShowing(run, "PxBehav_Outro", &dump);
  ASSERT_TRUE(result);
  EXPECT_TRUE(Picture(*result, "change-result"));
  ASSERT_TRUE(Click(*result, "#done"));
  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  EXPECT_EQ(Differences("change"), "") << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"0");
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_b"), L"1");
  EXPECT_EQ(OnlinePageRequests(), 1u);
  ExpectNothingLeftOf(run.pid());
}

TEST_F(GuiMaintenance, TheUninstallationShowsItsProgressPageAndEndsOnItsOutcomeWithNothingLeft) {
  ASSERT_NO_FATAL_FAILURE(Updated(kLateOnlinePage));
  // Where the demo uninstalls: after its change of the groups.
  ChooseGroups("qis_opt_a=0\r\nqis_opt_b=1\r\n");
  SetTimeScale(1000);
  ASSERT_EQ(Run(L"/instop:change", true), 0u) << EngineLog();
  ASSERT_EQ(Differences("change"), "") << EngineLog();
  SetTimeScale(1);
  // No survey page before the uninstallation: its progress page shows the outcome.
  const std::wstring config = product_places().setup + L"\\config.def";
  ASSERT_TRUE(ini::write_string(config, L"Mervik", L"NewUninstallSurvey", L"0"));
  ASSERT_TRUE(ini::write_string(config, L"Mervik", L"UninstallSurveyElement", L"0"));

  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> action = ActionPage(run, "action-built-in", false);
  ASSERT_TRUE(action);
  ASSERT_TRUE(Click(*action, "#txt5"));

  std::string dump;
  const std::optional<session_window> progress = PageShowing(run, "PxBehav_UninstallProgress", &dump);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(Picture(*progress, "uninstall-progress"));
  ASSERT_NO_FATAL_FAILURE(Consent(run, "uninstall-consent"));
  // The setup's own programs, which this run holds open, go at the restart: the outcome offers it.
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*progress);
    return HasBox(dump, "#restart_later");
  })) << dump << EngineLog();
  EXPECT_FALSE(HasBox(dump, "#done")) << dump;
  EXPECT_TRUE(HasBox(dump, "#remote_survey_body")) << "the remote survey shows beside the outcome\n" << dump;
  EXPECT_TRUE(Picture(*progress, "uninstall-outcome"));
  ASSERT_TRUE(Click(*progress, "#restart_later"));

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
  ExpectNothingLeftOf(run.pid());
}

TEST_F(GuiMaintenance, TheRemovalToolsPageClearsTheInstalledProductAfterTheConsent) {
  ASSERT_EQ(Install(), 0u) << EngineLog();
  SetTimeScale(1);

  InteractiveRun run(HostCommand(false) + L" /sfx:clear /sfxstorage:C:\\Sfx", {});
  ASSERT_TRUE(run.started());
  // Not the restart into safe mode that the tool offers first: the clearing right away.
  const std::optional<session_window> question = run.WindowShowing("button#no ");
  ASSERT_TRUE(question) << EngineLog();
  EXPECT_TRUE(Picture(*question, "removal-safe-mode-question"));
  ASSERT_TRUE(Click(*question, "#no"));
  std::string dump;
  const std::optional<session_window> clear = PageShowing(run, "PxBehav_Clear", &dump);
  ASSERT_TRUE(clear);
  EXPECT_TRUE(HasBox(dump, "#program_dir")) << dump;
  EXPECT_TRUE(Picture(*clear, "removal-tool"));
  ASSERT_TRUE(Click(*clear, "#next"));
  ASSERT_NO_FATAL_FAILURE(Consent(run, "removal-consent"));

  const std::optional<session_window> result = PageShowing(run, "PxBehav_Outro", &dump);
  ASSERT_TRUE(result);
  // What the running programs hold goes at the restart, which the result page offers.
  EXPECT_TRUE(HasBox(dump, "#restart_later")) << dump;
  EXPECT_TRUE(Picture(*result, "removal-result"));
  ASSERT_TRUE(Click(*result, "#restart_later"));
  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{}) << EngineLog();
  ExpectNothingLeftOf(run.pid());
}

TEST_F(GuiMaintenance, ACloseRequestWhileTheActionPageShowsEndsTheRunAsCancelledAndChangesNothing) {
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  ASSERT_NO_FATAL_FAILURE(ServeMaintenancePages(kLateOnlinePage));

  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(ActionPage(run, "action-before-the-close", false));
  endpoint_peer peer(machine(), L"product-ui", L"all", {}, "engine_client_peer");
  ASSERT_TRUE(peer.ready());
  EXPECT_EQ(AskToClose(peer, run.pid()), kClosing);
  EXPECT_EQ(run.Finish(), kCancelled) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();
  EXPECT_TRUE(ServiceRunning());
  ExpectNothingLeftOf(run.pid());
}

}  // namespace
}  // namespace plx::e2e
