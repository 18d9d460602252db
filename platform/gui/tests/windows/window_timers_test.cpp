// Timers on a machine whose clock runs a thousand times faster than real time: firings are counted against
// the machine clock, never against how fast this process happens to run.
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/gui/windows/window_timers.h"
#include "platform/machine/time/time.h"
#include "platform/objects/objects.h"

namespace {

using namespace plx::testing;

class window_timers_test : public window_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

struct firing {
  UINT_PTR id;
  ULONGLONG time;
  bool operator==(const firing&) const = default;
};

// Retrieves and dispatches messages until `done` says so; each WM_TIMER of `window` is recorded.
template <typename Done>
std::vector<firing> pump_timers(HWND window, Done done) {
  std::vector<firing> out;
  MSG msg{};
  while (!done(out) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == window) out.push_back({msg.wParam, GetTickCount64()});
    DispatchMessageW(&msg);
  }
  return out;
}

// Everything PeekMessageW removes now, as (message, wParam) pairs.
std::vector<std::pair<UINT, WPARAM>> drain() {
  std::vector<std::pair<UINT, WPARAM>> out;
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    out.emplace_back(msg.message, msg.wParam);
    DispatchMessageW(&msg);
  }
  return out;
}

TEST_F(window_timers_test, two_timers_fire_by_the_machine_clock_never_early_and_in_due_order) {
  const HWND w = make_window();
  ASSERT_TRUE(w);
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(SetTimer(w, 10, 10000, nullptr), 10u);
  ASSERT_EQ(SetTimer(w, 1, 1000, nullptr), 1u);
  const std::map<UINT_PTR, ULONGLONG> period{{10, 10000}, {1, 1000}};
  const std::vector<firing> got = pump_timers(w, [](const std::vector<firing>& f) {
    return std::count_if(f.begin(), f.end(), [](const firing& x) { return x.id == 1; }) >= 20 &&
           std::count_if(f.begin(), f.end(), [](const firing& x) { return x.id == 10; }) >= 2;
  });
  // The k-th firing of a timer comes no sooner than k periods after it was set, so that 20 machine seconds
  // hold at most 20 of the one and 2 of the other; a timer that piled up or fired early breaks this.
  std::map<UINT_PTR, ULONGLONG> count;
  ULONGLONG last = start;
  for (const firing& f : got) {
    const ULONGLONG k = ++count[f.id];
    EXPECT_GE(f.time, start + k * period.at(f.id)) << "firing " << k << " of timer " << f.id;
    EXPECT_GE(f.time, last) << "firings come in the order of the clock";
    last = f.time;
  }
  EXPECT_EQ(count[1] + count[10], got.size());
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_TRUE(KillTimer(w, 10));
  EXPECT_FALSE(KillTimer(w, 10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(window_timers_test, elapsed_timers_come_once_each_earliest_due_first_and_after_everything_else) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(w);
  drain();  // the first paint
  forget_received();
  ASSERT_EQ(SetTimer(w, 7, 2000, nullptr), 7u);
  ASSERT_EQ(SetTimer(w, 8, 1000, nullptr), 8u);
  Sleep(50000);  // fifty periods pass without a look at the queue
  ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(w, WM_USER + 2, 2, 0));
  ASSERT_TRUE(InvalidateRect(w, nullptr, FALSE));
  const ULONGLONG before = GetTickCount64();
  const std::vector<std::pair<UINT, WPARAM>> got = drain();
  const ULONGLONG after = GetTickCount64();
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector(got.begin(), got.begin() + 5),
            (std::vector<std::pair<UINT, WPARAM>>{
                {WM_USER + 1, 1}, {WM_USER + 2, 2}, {WM_PAINT, 0}, {WM_TIMER, 8}, {WM_TIMER, 7}}));
  // A late timer re-arms a period after it was taken: anything more needs that much clock during the drain.
  EXPECT_LE(got.size() - 5, (after - before) / 1000 * 2) << "a late timer piled up";
}

TEST_F(window_timers_test, killing_or_destroying_removes_the_pending_timer_and_setting_again_restarts_it) {
  const HWND a = make_window();
  const HWND b = make_window();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(SetTimer(a, 1, 100, nullptr));
  ASSERT_TRUE(SetTimer(b, 1, 100, nullptr));
  Sleep(1000);
  EXPECT_TRUE(KillTimer(a, 1));
  EXPECT_TRUE(DestroyWindow(b));
  EXPECT_EQ(drain(), (std::vector<std::pair<UINT, WPARAM>>{})) << "no WM_TIMER once its timer is gone";
  EXPECT_FALSE(KillTimer(b, 1));

  // Set again, the timer counts its new period from then.
  ASSERT_EQ(SetTimer(a, 3, 1000, nullptr), 3u);
  Sleep(2000);
  const ULONGLONG restarted = GetTickCount64();
  ASSERT_EQ(SetTimer(a, 3, USER_TIMER_MAXIMUM, nullptr), 3u);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "the elapsed timer restarted";
  ASSERT_EQ(SetTimer(a, 3, 1, nullptr), 3u);
  ASSERT_GT(GetMessageW(&msg, nullptr, WM_TIMER, WM_TIMER), 0);
  EXPECT_GE(GetTickCount64(), restarted + USER_TIMER_MINIMUM) << "a period below the minimum is raised to it";

  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7777)), 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

DWORD g_proc_thread = 0;
UINT_PTR g_proc_id = 0;
DWORD g_proc_time = 0;
void CALLBACK note_timer(HWND window, UINT message, UINT_PTR id, DWORD time) {
  if (window || message != WM_TIMER) return;
  g_proc_thread = GetCurrentThreadId();
  g_proc_id = id;
  g_proc_time = time;
}

TEST_F(window_timers_test, a_thread_timer_gets_its_own_id_and_its_procedure_runs_on_the_thread_that_set_it) {
  g_proc_thread = 0;
  struct body {
    DWORD thread = 0;
    UINT_PTR first = 0, second = 0;
    DWORD wait = 0;
    ULONGLONG set_at = 0;
    DWORD operator()() {
      thread = GetCurrentThreadId();
      set_at = GetTickCount64();
      first = SetTimer(nullptr, 0, 500, note_timer);
      second = SetTimer(nullptr, 0, USER_TIMER_MAXIMUM, nullptr);
      wait = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER);
      MSG msg{};
      // Only the live timer's procedure may be called: a forged lParam is not.
      MSG forged{nullptr, WM_TIMER, second, reinterpret_cast<LPARAM>(&note_timer), 0, {}};
      DispatchMessageW(&forged);
      if (g_proc_thread) return 2;
      while (GetMessageW(&msg, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0) > 0) {
        DispatchMessageW(&msg);
        if (msg.message == WM_TIMER) break;
      }
      return msg.message == WM_TIMER && msg.wParam == first ? 0 : 1;
    }
  } b;
  const HANDLE t = start_thread(&b);
  ASSERT_TRUE(t);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 9;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(b.wait, WAIT_OBJECT_0) << "MsgWaitForMultipleObjects wakes for QS_TIMER";
  EXPECT_NE(b.first, 0u);
  EXPECT_NE(b.second, 0u);
  EXPECT_NE(b.first, b.second);
  EXPECT_EQ(g_proc_thread, b.thread);
  EXPECT_EQ(g_proc_id, b.first);
  EXPECT_GE(g_proc_time, static_cast<DWORD>(b.set_at + 500));
}

// A window procedure that, on WM_USER + 5, runs a loop of its own until its timer fires.
LRESULT CALLBACK nested_loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_USER + 5) return recording_procedure(window, message, wparam, lparam);
  SetTimer(window, 42, 300, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    if (msg.message == WM_TIMER && msg.wParam == 42) return 1;
  }
  return 0;
}

TEST_F(window_timers_test, timers_fire_inside_a_loop_nested_in_a_window_procedure) {
  const HWND w = make_window();
  ASSERT_TRUE(w);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(nested_loop_procedure));
  ASSERT_TRUE(SetTimer(w, 41, 100, nullptr));
  EXPECT_EQ(SendMessageW(w, WM_USER + 5, 0, 0), 1);
  // The outer timer ran in the nested loop too, its WM_TIMER reaching the recording procedure.
  bool outer = false;
  for (const recorded_message& m : received(w)) outer = outer || (m.message == WM_TIMER && m.wparam == 41);
  EXPECT_TRUE(outer);
}

}  // namespace
