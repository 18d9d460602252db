// The customised installation through mervik.exe, page by page: the intro with its remote offer, the
// components page where a click on a group is evaluated by the engine, and the progress in the setup window
// or in the toaster, each pictured; the machine then holds the release with the chosen group and nothing of
// the run's windows is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/gui_road.h"

namespace plx::e2e {
namespace {

constexpr char kOptionA[] = "#gen_leaf_qis_opt_a";
// A debug run: the engine's log takes its debug entries, among them the evaluations.
constexpr wchar_t kDebug[] = L" /debug";
// The engine's evaluation of the program part's groups after a click on one of them.
constexpr char kEvaluated[] = "SgnRefreshObjectMap: evaluating 'program' groups dependencies";

class GuiRoadPages : public GuiRoad {
 protected:
  // The installation holds the option's file only when the click on the page went through.
  void SetUp() override {
    GuiRoad::SetUp();
    if (HasFatalFailure()) return;
    ShowOptionAUnchecked();
  }

  // The intro (its remote offer asked for), the customised installation, the group "qis_opt_a" ticked on
  // the components page and next there, each page pictured; the run then held at its first hold. The setup
  // window, or nullopt (with a failure).
  std::optional<session_window> CustomisedToTheProgress(InteractiveRun& run) {
    const std::optional<session_window> intro = FirstPage(run, "intro");
    if (!intro) return std::nullopt;
    ExpectOneRemoteOfferRequest(run);
    if (!Click(*intro, "#custom_install")) return std::nullopt;

    std::string dump;
    const std::optional<session_window> groups = PageShowing(run, "PxBehav_Groups", &dump);
    if (!groups) return std::nullopt;
    EXPECT_NE(ElementLine(dump, kOptionA), "") << dump;
    EXPECT_FALSE(Checked(dump, kOptionA)) << dump;
    EXPECT_TRUE(Picture(*groups, "components"));
    const std::size_t evaluations_before = Count(EngineLog(), kEvaluated);

    if (!Click(*groups, kOptionA)) return std::nullopt;
    const bool ticked = run.Eventually([&] {
      dump = Dump(*groups);
      return Checked(dump, kOptionA);
    });
    EXPECT_TRUE(ticked) << dump << EngineLog();
    EXPECT_GT(Count(EngineLog(), kEvaluated), evaluations_before) << EngineLog();
    EXPECT_TRUE(Picture(*groups, "components-opt-a"));
    EXPECT_TRUE(Pictured("components").pixels != Pictured("components-opt-a").pixels)
        << "the picture does not show the click";

    if (!Click(*groups, "#next")) return std::nullopt;
    if (!run.WaitHeld()) {
      ADD_FAILURE() << "the run ended before its hold\n" << EngineLog();
      return std::nullopt;
    }
    return groups;
  }

  // The release's installation with "qis_opt_a", recorded in setup.ini, no further remote offer request, and
  // nothing left of the run's windows.
  void ExpectInstalledWithOptionA(InteractiveRun& run) {
    EXPECT_EQ(run.Finish(), 0u) << EngineLog();
    EXPECT_EQ(Differences("install"), "") << EngineLog();
    EXPECT_NE(ProductFiles(), std::vector<std::string>{});
    EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"1");
    EXPECT_EQ(RemoteOfferQueries(), std::vector<std::string>{}) << "the intro asked for its offer once";
    ExpectNothingLeftOf(run.pid());
  }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
};

TEST_F(GuiRoadPages, TheCustomisedInstallationShowsTheIntroTheComponentsAndTheProgressInTheSetupWindow) {
  InteractiveRun run(Command(std::wstring(L" /progress_type:dialog") + kDebug), {kThirdPackageCopied, kDefinitionsPushed});
  ASSERT_TRUE(run.started());
  const std::optional<session_window> window = CustomisedToTheProgress(run);
  ASSERT_TRUE(window);

  // Held after two packages and again after all of them: the percent that the page copies to the taskbar
  // button rises between the pictures.
  std::uint64_t percent = 0;
  for (int hold = 1; hold <= 2; ++hold) {
    const std::string picture = "progress-" + std::to_string(hold);
    SCOPED_TRACE(picture);
    if (hold > 1) {
      ASSERT_TRUE(run.WaitHeld()) << EngineLog();
    }
    std::string dump;
    std::uint64_t shown = 0;
    ASSERT_TRUE(run.Eventually([&] {
      const std::vector<session_window> windows = run.Windows();
      dump = windows.size() == 1 && windows[0].owner_handle == window->owner_handle ? Dump(windows[0]) : "";
      const std::optional<session_window> button = TaskbarButton(run.pid());
      shown = button && button->taskbar_total == 100 ? button->taskbar_completed : 0;
      return dump.find("[PxBehav_Progress]") != std::string::npos && shown > percent;
    })) << "a percent above " << percent << " (last " << shown << ")\n" << dump << EngineLog();
    EXPECT_NE(ElementLine(dump, "#percent"), "") << dump;
    EXPECT_TRUE(Picture(*window, picture));
    percent = shown;
    run.Go();
  }
  EXPECT_LT(percent, 100u);
  ExpectInstalledWithOptionA(run);
}

TEST_F(GuiRoadPages, TheSameRoadInTheDefaultPresentationShowsTheToaster) {
  InteractiveRun run(Command(kDebug), {kThirdPackageCopied, kDefinitionsPushed});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(CustomisedToTheProgress(run));

  std::uint64_t percent = 0;
  for (int hold = 1; hold <= 2; ++hold) {
    const std::string picture = "toaster-" + std::to_string(hold);
    SCOPED_TRACE(picture);
    if (hold > 1) {
      ASSERT_TRUE(run.WaitHeld()) << EngineLog();
    }
    const std::optional<session_window> toaster = SlidIn(run, percent, &percent);
    ASSERT_TRUE(toaster);
    EXPECT_TRUE(Picture(*toaster, picture));
    run.Go();
  }
  ExpectInstalledWithOptionA(run);
}

}  // namespace
}  // namespace plx::e2e
