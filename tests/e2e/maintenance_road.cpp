/*
 * Brings a machine to an updated and restarted product, then meets the setup's maintenance windows
 * as a user would. Updated installs, updates and restarts in that order, and serves the pages
 * last, so that runs started afterwards find them. ActionPage and Consent wait until a window's
 * dump shows what they look for, check it and picture it; Consent also clicks yes. The server's
 * request list is shared: each reading takes what came since the last, so OnlinePageRequests
 * depends on who read before it.
 */
#include "tests/e2e/maintenance_road.h"

#include <vector>

#include "platform/machine/machine.h"

namespace plx::e2e {

namespace {

// The action page's online page: the in-product-messaging request of element 261.
constexpr char kOnlinePage[] = "p_elm=261";

}  // namespace

void MaintenanceRoad::ShapeProfile(platform::machine_profile& profile) const {
  profile.document["devices"]["plxSP"]["0xB2D600A8"] = "01000000";
}

void MaintenanceRoad::ServeMaintenancePages(int online_delay_ms, double scale) {
  // A fatal failure inside a helper returns from that helper alone; the macro makes this function
  // stop too.
  ASSERT_NO_FATAL_FAILURE(StartServer({"--ipm-page", "uninstall_screen=" + std::to_string(online_delay_ms),
                                       "--ipm-page", "survey"}));
  SetTimeScale(scale);
}

void MaintenanceRoad::Updated(int online_delay_ms, double scale) {
  ASSERT_EQ(Install(), 0u) << EngineLog();
  LinkSetupPrograms();
  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  ASSERT_TRUE(Restart());
  // This process follows the machine into its new boot, where the processes of the later runs are listed.
  platform::attach_machine(machine().root());
  ASSERT_EQ(Differences("update"), "") << EngineLog();
  // Drops the requests of the installation and the update, so that a later count starts from
  // nothing.
  Requests();
  ASSERT_NO_FATAL_FAILURE(ServeMaintenancePages(online_delay_ms, scale));
}

std::optional<session_window> MaintenanceRoad::ActionPage(const InteractiveRun& run, const std::string& picture,
                                                          bool online) {
  std::string dump;
  const std::optional<session_window> action = PageShowing(run, "PxBehav_Action", &dump);
  if (!action) return std::nullopt;
  const bool settled = run.Eventually([&] {
    // The dump is renewed each turn, so the checks below read the very one that settled the wait.
    dump = Dump(*action);
    return online ? HasBox(dump, "#uninstall_screen_change") : HasBox(dump, "div#offline_version");
  });
  if (!settled) {
    ADD_FAILURE() << (online ? "no online page" : "no built-in choice") << "\n" << dump << EngineLog();
    return std::nullopt;
  }
  if (online) {
    EXPECT_FALSE(HasBox(dump, "div#offline_version")) << dump;
    EXPECT_FALSE(HasBox(dump, "div#dlg_bottom")) << dump;
  } else {
    EXPECT_FALSE(HasBox(dump, "frame#online_version")) << "a hidden frame takes no room\n" << dump;
    EXPECT_TRUE(HasBox(dump, "div#dlg_bottom")) << dump;
  }
  EXPECT_TRUE(Picture(*action, picture));
  return action;
}

void MaintenanceRoad::Consent(const InteractiveRun& run, const std::string& picture) {
  // The space after the name keeps a longer one, such as "button#yes2", from matching.
  const std::optional<session_window> consent = run.WindowShowing("button#yes ");
  ASSERT_TRUE(consent) << EngineLog();
  EXPECT_NE(ElementLine(Dump(*consent), "div#text"), "");
  EXPECT_TRUE(Picture(*consent, picture));
  ASSERT_TRUE(Click(*consent, "#yes"));
}

std::size_t MaintenanceRoad::OnlinePageRequests() {
  std::size_t count = 0;
  for (const std::string& request : Requests()) {
    // rfind from position 0 tests the beginning alone, so the address counts only at the start of
    // the request.
    if (request.rfind("GET /ipm/?", 0) == 0 && request.find(kOnlinePage) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace plx::e2e
