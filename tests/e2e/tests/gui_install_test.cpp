// The interactive installation through mervik.exe: page 1 answered with `machine click` on "next", the
// progress in the toaster beside the taskbar (pictured twice while the percent rises) or in the setup window,
// the machine then as the release's manifest describes the installation and nothing of the run's windows
// left; and a cancel confirmed in the quit question during the progress, which rolls the fresh installation
// back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "tests/e2e/gui_road.h"

namespace plx::e2e {
namespace {

constexpr char kStopped[] = "Setup gui was successfully stopped.";

using GuiInstall = GuiRoad;

TEST_F(GuiInstall, NextOnThePageInstallsWithTheToasterAndLeavesNoWindowOfTheRun) {
  InteractiveRun run(Command(), {kThirdPackageCopied, kDefinitionsPushed});
  ASSERT_TRUE(NextToTheProgress(run, "toaster-road-page-1"));

  // Held after two packages and again after all of them: the percent rises between the pictures.
  std::uint64_t percent = 0;
  for (int hold = 1; hold <= 2; ++hold) {
    const std::string picture = "toaster-road-progress-" + std::to_string(hold);
    SCOPED_TRACE(picture);
    if (hold > 1) {
      ASSERT_TRUE(run.WaitHeld()) << EngineLog();
    }
    const std::optional<session_window> toaster = SlidIn(run, percent, &percent);
    ASSERT_TRUE(toaster);
    EXPECT_NE(Dump(*toaster).find("#percent"), std::string::npos) << Dump(*toaster);
    EXPECT_TRUE(Picture(*toaster, picture));
    run.Go();
  }
  EXPECT_LT(percent, 100u);

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();
  EXPECT_TRUE(ServiceRunning());
  ExpectNothingLeftOf(run.pid());
  EXPECT_NE(EngineLog().find(kStopped), std::string::npos) << EngineLog();
}

TEST_F(GuiInstall, TheDialogKindShowsTheProgressInTheSetupWindow) {
  InteractiveRun run(Command(L" /progress_type:dialog"), {kThirdPackageCopied});
  const std::optional<session_window> frame = NextToTheProgress(run, "dialog-road-page-1");
  ASSERT_TRUE(frame);
  // The progress page in the same window, the run's only one, with its percent copied to the taskbar button.
  std::string dump;
  ASSERT_TRUE(run.Eventually([&] {
    const std::vector<session_window> windows = run.Windows();
    dump = windows.size() == 1 && windows[0].owner_handle == frame->owner_handle ? Dump(windows[0]) : "";
    const std::optional<session_window> button = TaskbarButton(run.pid());
    return dump.find("[PxBehav_Progress]") != std::string::npos && button && button->taskbar_completed > 0;
  })) << dump << EngineLog();
  EXPECT_NE(ElementLine(dump, "#percent"), "") << dump;
  EXPECT_TRUE(Picture(*frame, "dialog-road-progress"));
  run.Go();

  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();
  ExpectNothingLeftOf(run.pid());
  EXPECT_NE(EngineLog().find(kStopped), std::string::npos) << EngineLog();
}

// Held inside the commit, the cancel is confirmed; the engine sees it at the next action, after the files
// were committed, and takes the whole installation back.
TEST_F(GuiInstall, ACancelConfirmedDuringTheProgressRollsTheFreshInstallationBack) {
  ASSERT_TRUE(ini::write_string(L"C:\\Sfx\\config.def", L"Mervik", L"CancelableInstall", L"1"));
  InteractiveRun run(Command(L" /progress_type:dialog"), {kDefinitionsPushed});
  const std::optional<session_window> frame = NextToTheProgress(run, "cancel-road-page-1");
  ASSERT_TRUE(frame);
  std::string dump;
  ASSERT_TRUE(run.Eventually([&] {
    dump = Dump(*frame);
    const std::string cancel = ElementLine(dump, "button#cancel");
    return dump.find("[PxBehav_Progress]") != std::string::npos && !cancel.empty() &&
           cancel.find(":disabled") == std::string::npos;
  })) << dump << EngineLog();
  ASSERT_TRUE(Click(*frame, "#cancel"));
  // The quit question over the window.
  const std::optional<session_window> question = run.WindowShowing("button#yes ");
  ASSERT_TRUE(question) << EngineLog();
  EXPECT_NE(question->owner_handle, frame->owner_handle);
  EXPECT_TRUE(Picture(*question, "cancel-road-question"));
  ASSERT_TRUE(Click(*question, "#yes"));
  ASSERT_TRUE(run.Eventually([&] { return run.Windows().size() == 1; })) << "the question closes";
  run.Go();

  EXPECT_EQ(run.Finish(), kCancelled) << EngineLog();
  EXPECT_NE(EngineLog().find("User has cancelled the installation. Performing uninstall..."), std::string::npos)
      << EngineLog();
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  // No file of the release is left. A crash guard's dump may appear in the product's log folder under load
  // (its writer is still unknown); it is a diagnostic like the logs, not a file of the release.
  const std::vector<std::string> left = FilesWhere([](const std::filesystem::path& path) {
    return path.extension() != ".log" && path.extension() != ".mdmp";
  });
  EXPECT_EQ(left, std::vector<std::string>{}) << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_FALSE(RepairEntryThere());
  ExpectNothingLeftOf(run.pid());
}

}  // namespace
}  // namespace plx::e2e
