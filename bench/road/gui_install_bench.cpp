// The interactive installation of the installation benchmark's 1,000 files of 200 MiB in the setup window,
// with the intro's express installation clicked as soon as the page shows it, against the silent
// installation (start mode 3) of the same container, in the same run: the same extraction, commit and flush
// of the same package on the same machine and build. The GUI's extra is the window, the page loads and the
// progress page's copies and redraws on the GUI thread. Each run gets its own fresh machine, made untimed,
// with the HTML engine beside the host program for both sides.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bench/support/install_release.h"
#include "bench/support/interleaved.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_frames.h"
#include "platform/gui/inspection/windows_socket.h"
#include "platform/machine/machine.h"
#include "platform/windows.h"

namespace {

namespace detail = plx::platform::detail;
using namespace plx::bench::install;

const bool k_interleaved = plx::bench::interleave_repetitions(5);

constexpr wchar_t kSilent[] = L"/sfx /silent /sfxstorage:C:\\Sfx";
constexpr wchar_t kInteractive[] = L"/sfx /sfxstorage:C:\\Sfx";
// A turn of the wait for the intro, in machine milliseconds: 1 ms of real time at the machine's scale.
constexpr DWORD kTurnMs = 1000;
// How long a window's process may take to answer, in machine milliseconds (a minute of real time).
constexpr DWORD kAnswerMs = 60'000'000;

// Clicks the intro's express installation once a window of the run shows it; false when the run ended
// first.
bool ClickExpressWhenShown(const PROCESS_INFORMATION& run) {
  detail::window_request locate;
  locate.kind = detail::frame_kind::inspect;
  locate.code = static_cast<std::uint32_t>(detail::inspect_action::locate);
  locate.text = "#express_install";
  while (WaitForSingleObject(run.hProcess, kTurnMs) == WAIT_TIMEOUT) {
    for (const detail::session_window& w : detail::session_windows()) {
      if (w.pid != run.dwProcessId || !w.visible) continue;
      locate.handle = reinterpret_cast<std::uintptr_t>(w.owner_handle);
      const std::optional<detail::window_answer> found = detail::ask_process(w.pid, w.start, locate, kAnswerMs, 0);
      if (!found || found->status != detail::frame_status::ok) continue;
      detail::window_request click;
      click.kind = detail::frame_kind::input;
      click.code = static_cast<std::uint32_t>(detail::input_action::click);
      click.handle = locate.handle;
      click.x = (found->left + found->right) / 2;
      click.y = (found->top + found->bottom) / 2;
      const std::optional<detail::window_answer> clicked = detail::ask_process(w.pid, w.start, click, kAnswerMs, 0);
      if (clicked && clicked->status == detail::frame_status::ok) return true;
    }
  }
  return false;
}

void Install(benchmark::State& state, const Shape& shape, bool interactive) {
  const Release& release = TheRelease(shape);
  // Counted across repetitions and sides: FreshMachine deletes the previous machine after attaching the new.
  static int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshMachine(release, ++number, {"HTMLayout.dll"});
    state.ResumeTiming();
    PROCESS_INFORMATION run = StartInstallation(interactive ? kInteractive : kSilent);
    if (interactive && !ClickExpressWhenShown(run)) {
      EndOf(run);
      state.SkipWithError("the run ended before its intro was answered");
      return;
    }
    if (const DWORD code = EndOf(run); code != 0) {
      state.SkipWithError(("the installation ended with " + std::to_string(code)).c_str());
      return;
    }
  }
  if (!ProductInstalled(shape)) state.SkipWithError("the product's files are not installed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalOf(shape)));
}

const bool k_registered = [] {
  const Shape shape = MakeShape(1000, 200);
  const std::string name = "gui_install_" + shape.name;
  benchmark::RegisterBenchmark((name + "/ours").c_str(), [shape](benchmark::State& s) { Install(s, shape, true); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((name + "/reference").c_str(),
                               [shape](benchmark::State& s) { Install(s, shape, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
