// The taskbar's side of the primary screen on each taskbar the machine's profile describes: the shell's edge
// when it answers one of the four (the monitor never consulted: a shell edge that disagrees with where the
// taskbar lies still wins), else the taskbar's rectangle against its monitor, else the work area, else
// Bottom, with the log lines of each road.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "tests/support/machine_fixture.h"
#include "ui/common/window_utils.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::common_ui::TaskBarPlacement;
using plx::common_ui::WindowUtils;

struct taskbar_case {
  const char* what;
  const char* edge;  // where the taskbar lies; nullptr: no taskbar
  int size;
  bool auto_hide;
  std::optional<unsigned> shell_edge;   // what the shell answers instead of the taskbar's own edge
  std::optional<unsigned> query_error;  // the shell's query fails with it
  TaskBarPlacement expected;
  std::vector<std::pair<int, std::string>> lines;  // level and text of the "common_ui" lines
};

constexpr int k_debug = plx::log::level::debug;
constexpr int k_warning = plx::log::level::warning;
const std::string k_default_line = "plx::common_ui::WindowUtils::GetTaskBarPlacement failed, returning default";

TEST(TaskBarPlacementTest, TheShellEdgeDecidesElseTheMonitorElseBottom) {
  const std::vector<taskbar_case> cases = {
      {"right, the shell agreeing", "right", 62, false, std::nullopt, std::nullopt, TaskBarPlacement::Right, {}},
      {"left", "left", 62, false, std::nullopt, std::nullopt, TaskBarPlacement::Left, {}},
      {"top", "top", 30, false, std::nullopt, std::nullopt, TaskBarPlacement::Top, {}},
      {"bottom", "bottom", 40, false, std::nullopt, std::nullopt, TaskBarPlacement::Bottom, {}},
      // The taskbar lies at the bottom: only the shell's edge can give these.
      {"shell edge right", "bottom", 40, false, 2u, std::nullopt, TaskBarPlacement::Right, {}},
      {"shell edge left", "bottom", 40, false, 0u, std::nullopt, TaskBarPlacement::Left, {}},
      {"shell edge top", "bottom", 40, false, 1u, std::nullopt, TaskBarPlacement::Top, {}},
      {"shell edge bottom", "top", 30, false, 3u, std::nullopt, TaskBarPlacement::Bottom, {}},
      // An edge outside the four: the taskbar's rectangle against the monitor.
      {"unknown edge, left taskbar", "left", 62, false, 7u, std::nullopt, TaskBarPlacement::Left,
       {{k_warning, "Unrecognized uEdge value: 7"}}},
      {"unknown edge, top auto-hidden taskbar", "top", 30, true, 4u, std::nullopt, TaskBarPlacement::Top,
       {{k_warning, "Unrecognized uEdge value: 4"}}},
      // A taskbar as large as the monitor matches no edge: the work area decides.
      {"unknown edge, taskbar over the monitor", "right", 1366, false, 9u, std::nullopt, TaskBarPlacement::Right,
       {{k_warning, "Unrecognized uEdge value: 9"},
        {k_warning, "Taskbar and screen don't match: LP [0,0] RB [1366,768] / LP [0,0] RB [1366,768]"}}},
      // A failed query: the work area against the monitor, then the default.
      {"query failing, auto-hidden", "bottom", 40, true, std::nullopt, 5u, TaskBarPlacement::Bottom,
       {{k_debug, "SHAppBarMessage failed (5)"}, {k_debug, k_default_line}}},
      {"query failing, right taskbar", "right", 62, false, std::nullopt, 1460u, TaskBarPlacement::Right,
       {{k_debug, "SHAppBarMessage failed (1460)"}}},
      {"query failing, top taskbar", "top", 30, false, std::nullopt, 5u, TaskBarPlacement::Top,
       {{k_debug, "SHAppBarMessage failed (5)"}}},
      {"no taskbar", nullptr, 0, false, std::nullopt, std::nullopt, TaskBarPlacement::Bottom,
       {{k_debug, "SHAppBarMessage failed (0)"}, {k_debug, k_default_line}}},
  };
  plx::log::testing::process_logger()->threshold = k_debug;
  for (const taskbar_case& c : cases) {
    SCOPED_TRACE(c.what);
    plx::platform::machine_profile profile;
    profile.document["display"]["width"] = 1366;
    profile.document["display"]["height"] = 768;
    Json::Value& bar = profile.document["desktop"]["taskbar"];
    if (c.edge) {
      bar["edge"] = c.edge;
      bar["size"] = c.size;
      bar["auto_hide"] = c.auto_hide;
      if (c.shell_edge) bar["shell_edge"] = *c.shell_edge;
      if (c.query_error) bar["query_error"] = *c.query_error;
    } else {
      bar = Json::Value(Json::nullValue);
    }
    const plx::testing::temp_machine machine(profile);
    const std::size_t before = plx::log::testing::calls_snapshot().size();
    EXPECT_EQ(WindowUtils::GetTaskBarPlacement(), c.expected);
    const std::vector<plx::log::testing::written_call> calls = plx::log::testing::calls_snapshot();
    std::vector<std::pair<int, std::string>> lines;
    for (std::size_t i = before; i < calls.size(); ++i) {
      if (calls[i].site.rfind("common_ui|", 0) == 0) lines.emplace_back(calls[i].level, calls[i].text);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
