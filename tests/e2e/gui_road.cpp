// The road of the interactive installation (see gui_road.h).
#include "tests/e2e/gui_road.h"

#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/gui/detail/session_windows.h"

namespace plx::e2e {

void GuiRoad::SetUp() {
  Road::SetUp();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_TRUE(MakeRelease());
}

std::optional<session_window> GuiRoad::FirstPage(const InteractiveRun& run, const std::string& picture) {
  const std::optional<session_window> frame = run.WindowShowing("button#next ");
  if (!frame) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(run.process(), &code);
    std::string seen;
    for (const session_window& w : run.Windows()) seen += ToolName(w) + ":\n" + Dump(w) + "\n";
    ADD_FAILURE() << "no page with a next button; the run's exit code: " << std::hex << code << "; its windows:\n"
                  << seen << EngineLog();
    return std::nullopt;
  }
  const std::string dump = Dump(*frame);
  EXPECT_NE(dump.find("[PxBehav_Setup]"), std::string::npos) << dump;
  EXPECT_EQ(ElementLine(dump, "button#next").find(":disabled"), std::string::npos) << dump;
  EXPECT_TRUE(Picture(*frame, Work(), picture));
  return frame;
}

std::optional<session_window> GuiRoad::NextToTheProgress(InteractiveRun& run, const std::string& picture) {
  if (!run.started()) {
    ADD_FAILURE() << "the run did not start";
    return std::nullopt;
  }
  const std::optional<session_window> frame = FirstPage(run, picture);
  if (!frame || !Click(*frame, "#next")) return std::nullopt;
  if (!run.WaitHeld()) {
    ADD_FAILURE() << "the run ended before its hold\n" << EngineLog();
    return std::nullopt;
  }
  return frame;
}

std::optional<session_window> GuiRoad::SlidIn(const InteractiveRun& run, std::uint64_t above, std::uint64_t* percent) {
  RECT work{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  std::optional<session_window> toaster;
  std::uint64_t shown = 0;
  const bool settled = run.Eventually([&] {
    const std::vector<session_window> windows = run.Windows();
    toaster.reset();
    if (windows.size() == 1 && windows[0].topmost && windows[0].rect.right == work.right &&
        windows[0].rect.bottom == work.bottom) {
      toaster = windows[0];
    }
    const std::optional<session_window> button = TaskbarButton(run.pid());
    shown = button && button->taskbar_total == 100 ? button->taskbar_completed : 0;
    return toaster && shown > above;
  });
  if (!settled) {
    std::string seen;
    for (const session_window& w : run.Windows()) {
      seen += ToolName(w) + (w.topmost ? " topmost" : "") + " (" + std::to_string(w.rect.left) + "," +
              std::to_string(w.rect.top) + ")-(" + std::to_string(w.rect.right) + "," +
              std::to_string(w.rect.bottom) + ")\n";
    }
    ADD_FAILURE() << "no toaster beside the taskbar over a percent above " << above << " (last " << shown
                  << "); visible windows:\n" << seen << EngineLog();
    return std::nullopt;
  }
  *percent = shown;
  return toaster;
}

void GuiRoad::ExpectNothingLeftOf(DWORD pid) {
  EXPECT_EQ(ToolLinesOf("windows", pid), std::vector<std::string>{});
  EXPECT_EQ(ToolLinesOf("taskbar", pid), std::vector<std::string>{});
  EXPECT_EQ(ToolLinesOf("tray", pid), std::vector<std::string>{});
  // The machine drops the records of an ended process once the session's windows are listed.
  platform::detail::session_windows();
  for (const session_window& w : platform::detail::published_windows()) {
    EXPECT_NE(w.pid, pid) << "a record of the ended process stays: " << platform::to_utf8(w.class_name);
  }
}

}  // namespace plx::e2e
