// The interactive installation through mervik.exe that installs nothing: a container with a tampered
// package ends on the result page, whose log link opens the log viewer, and whose done ends the run with the
// failure's code; a cancel on the intro, confirmed in the quit question, ends the run as cancelled and tells
// the analytics host that the wizard was closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/gui_road.h"

namespace plx::e2e {
namespace {

class GuiRoadFailures : public GuiRoad {
 protected:
  // No file of the release is left (the logs, and a crash guard's dump under load, are diagnostics), no
  // service, no window of the run.
  void ExpectNothingInstalled(DWORD pid) {
    const std::vector<std::string> left = FilesWhere([](const std::filesystem::path& path) {
      return path.extension() != ".log" && path.extension() != ".mdmp";
    });
    EXPECT_EQ(left, std::vector<std::string>{}) << EngineLog();
    EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
    EXPECT_FALSE(ServiceRunning());
    ExpectNothingLeftOf(pid);
  }
};

TEST_F(GuiRoadFailures, ATamperedPackageEndsOnTheResultPageWhoseLogLinkOpensTheViewer) {
  // The same damaged copy on the server too: the package the engine downloads after refusing the copy is
  // refused as well, so the run fails by the signature, never by a missing download.
  FlipMiddleByte(machine().host_c("Sfx/program_core-21.vpx"));
  std::filesystem::copy_file(machine().host_c("Sfx/program_core-21.vpx"), Work() / "release/v2/program_core-21.vpx",
                             std::filesystem::copy_options::overwrite_existing);
  InteractiveRun run(Command(L" /progress_type:dialog"), {});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> intro = FirstPage(run, "intro");
  ASSERT_TRUE(intro);
  ASSERT_TRUE(Click(*intro, "#express_install"));

  std::string dump;
  const std::optional<session_window> result = PageShowing(run, "PxBehav_Outro", &dump);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->owner_handle, intro->owner_handle) << "the result page in the setup window";
  // The error line with the code's name, and its inline log link.
  EXPECT_NE(ElementLine(dump, "div#txt2"), "") << dump;
  EXPECT_NE(ElementLine(dump, "#setup_log"), "") << dump;
  EXPECT_TRUE(Picture(*result, "result"));
  // The damaged copy was refused by its signature.
  EXPECT_NE(EngineLog().find("IsFullOkay: C:\\Sfx\\program_core-21.vpx - not okay"), std::string::npos)
      << EngineLog();

  ASSERT_TRUE(Click(*result, "#setup_log"));
  const std::optional<session_window> viewer = run.WindowShowing("#tb_log");
  ASSERT_TRUE(viewer) << Dump(*result) << EngineLog();
  EXPECT_NE(viewer->owner_handle, result->owner_handle);
  EXPECT_TRUE(Picture(*viewer, "log-viewer"));
  ASSERT_TRUE(Keys(*viewer, "{ESC}"));
  ASSERT_TRUE(run.Eventually([&] { return run.Windows().size() == 1; })) << "Esc closes the viewer";

  ASSERT_TRUE(Click(*result, "#done"));
  // The signature's code, or the broken package's where the engine's retries end on it.
  const DWORD code = run.Finish();
  EXPECT_TRUE(code == 0xA001 || code == 0xA002) << std::hex << code << "\n" << EngineLog();
  ExpectNothingInstalled(run.pid());
}

TEST_F(GuiRoadFailures, ACancelOnTheIntroConfirmedEndsTheRunAsCancelledAndReportsTheClosedWizard) {
  InteractiveRun run(Command(), {});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> intro = FirstPage(run, "intro");
  ASSERT_TRUE(intro);
  ASSERT_TRUE(Click(*intro, "#close"));
  const std::optional<session_window> question = run.WindowShowing("button#yes ");
  ASSERT_TRUE(question) << EngineLog();
  EXPECT_NE(question->owner_handle, intro->owner_handle);
  EXPECT_TRUE(Picture(*question, "quit-question"));
  ASSERT_TRUE(Click(*question, "#yes"));

  EXPECT_EQ(run.Finish(), kCancelled) << EngineLog();
  ExpectNothingInstalled(run.pid());
  EXPECT_FALSE(RepairEntryThere()) << "nothing is repaired against the user's choice";
  // GUI event 7, the closed wizard: the analytics host's hit of the intro's cancel.
  const auto hits = WebAnalyticsHits();
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const auto& hit) {
    return hit.second.find("ec=Setup-Wizard") != std::string::npos && hit.second.find("ea=Cancel") != std::string::npos;
  })) << hits.size() << " hit(s)";
}

}  // namespace
}  // namespace plx::e2e
