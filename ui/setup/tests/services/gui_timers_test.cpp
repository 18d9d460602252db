// The GUI timers on the real GUI thread: a timer runs its callable there at every tick of the machine's
// clock until it is killed; killing it again, or an id no timer has, does nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/windows.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::setup_gui_test;

// A timer's record: its ticks, the thread they ran on, and an event set once the ticks reach a mark.
struct tick_record {
  explicit tick_record(int first_mark) : mark(first_mark), reached(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~tick_record() { CloseHandle(reached); }
  tick_record(const tick_record&) = delete;
  tick_record& operator=(const tick_record&) = delete;

  std::function<void()> callable() {
    return [this] {
      thread = GetCurrentThreadId();
      if (++ticks >= mark.load()) SetEvent(reached);
    };
  }
  // Waits until the timer has ticked `more` times after the ticks seen now (the count is checked after every
  // reset, so a stale wake-up only loops).
  bool wait_for_more(int more) {
    const int target = ticks.load() + more;
    mark = target;
    while (ticks.load() < target) {
      if (WaitForSingleObject(reached, INFINITE) != WAIT_OBJECT_0) return false;
      ResetEvent(reached);
    }
    return true;
  }

  std::atomic<int> mark;
  HANDLE reached;
  std::atomic<int> ticks{0};
  std::atomic<DWORD> thread{0};
};

class GuiTimersTest : public setup_gui_test {
 protected:
  static UINT_PTR start_timer(UINT period, std::function<void()> callable) {
    UINT_PTR id = 0;
    EXPECT_TRUE(on_gui([&] { id = StartGuiTimer(period, std::move(callable)); }));
    return id;
  }
  static void kill_timer(UINT_PTR id) { ASSERT_TRUE(on_gui([id] { KillGuiTimer(id); })); }
};

TEST_F(GuiTimersTest, ATimerTicksOnTheGuiThreadUntilItIsKilled) {
  ASSERT_TRUE(start_gui());
  tick_record first(3);
  const UINT_PTR first_id = start_timer(100, first.callable());
  ASSERT_NE(first_id, 0u);
  ASSERT_EQ(WaitForSingleObject(first.reached, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(first.thread.load(), window()->GuiThreadId());
  kill_timer(first_id);
  const int ticks_at_kill = first.ticks.load();

  // A second timer of the same period ticks three times: the killed one has not ticked meanwhile.
  tick_record second(3);
  const UINT_PTR second_id = start_timer(100, second.callable());
  ASSERT_NE(second_id, 0u);
  ASSERT_EQ(WaitForSingleObject(second.reached, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(first.ticks.load(), ticks_at_kill);

  // Killing the first again, or an id no timer has, leaves the live timer ticking.
  kill_timer(first_id);
  kill_timer(second_id + first_id + 1000);
  ASSERT_TRUE(second.wait_for_more(2));
  kill_timer(second_id);
  EXPECT_EQ(first.ticks.load(), ticks_at_kill);
}

TEST_F(GuiTimersTest, ATimerMayKillItselfFromItsCallable) {
  ASSERT_TRUE(start_gui());
  std::atomic<int> ticks{0};
  auto own_id = std::make_shared<std::atomic<UINT_PTR>>(0);
  // Started and its id noted on the GUI thread, before it can tick.
  ASSERT_TRUE(on_gui([&ticks, own_id] {
    own_id->store(StartGuiTimer(100, [&ticks, own_id] {
      ++ticks;
      KillGuiTimer(own_id->load());
    }));
  }));
  ASSERT_NE(own_id->load(), 0u);

  // Another timer's three ticks: the one that killed itself ticked only once.
  tick_record other(3);
  const UINT_PTR other_id = start_timer(100, other.callable());
  ASSERT_EQ(WaitForSingleObject(other.reached, INFINITE), WAIT_OBJECT_0);
  kill_timer(other_id);
  EXPECT_EQ(ticks.load(), 1);
}

}  // namespace
