// Window event hooks: events reach an out-of-context hook on its own thread, in the order raised and with
// every field, only from its message retrieval; the range, process and thread filters; unhooking.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/accessibility/win_events.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/machine/time/time.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"

namespace {

using namespace plx::testing;

// One call of the hook procedure: its seven arguments in the order they arrive, then the thread it
// ran on. record_event fills it by position, so the field order must stay in step with the
// procedure's parameters.
struct delivered {
  HWINEVENTHOOK hook;
  DWORD event;
  HWND window;
  LONG object_id;
  LONG child_id;
  DWORD event_thread;
  DWORD time;
  DWORD delivering_thread;
  bool operator==(const delivered&) const = default;
};

// Guards g_delivered, which a hook thread may append to while the test's thread takes from it.
std::mutex g_lock;
std::vector<delivered> g_delivered;

// A hook procedure gets no pointer of the caller's own, so what it sees has to go into a global.
void CALLBACK record_event(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id, LONG child_id,
                           DWORD event_thread, DWORD time) {
  std::lock_guard<std::mutex> g(g_lock);
  g_delivered.push_back({hook, event, window, object_id, child_id, event_thread, time, GetCurrentThreadId()});
}

// Moves the records out and leaves an empty vector under one lock, so a call returns just what
// arrived since the call before it.
std::vector<delivered> take_delivered() {
  std::lock_guard<std::mutex> g(g_lock);
  return std::exchange(g_delivered, {});
}

// Runs what the calling thread's retrieval runs, without waiting.
void pump() {
  // Retrieval itself calls the hook procedures, inside PeekMessageW, so the messages it returns
  // can be dropped undispatched. The loop ends as soon as the queue is empty.
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

class WinEvents : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    // The records are global and outlive a test; leftovers from an earlier one would spoil the
    // counts.
    take_delivered();
  }
};

TEST_F(WinEvents, AHookOnAnotherThreadGetsTheEventsInOrderWithEveryFieldFromItsRetrieval) {
  const HANDLE hooked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct hook_thread {
    HANDLE hooked;
    HWINEVENTHOOK hook = nullptr;
    DWORD id = 0;
    DWORD operator()() {
      id = GetCurrentThreadId();
      // Set inside the thread's own function because events are delivered to the thread that set
      // the hook. The range runs from CREATE (0x8000) to SHOW (0x8002) and so includes DESTROY
      // (0x8001), while FOCUS (0x8005) lies outside.
      hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, record_event, 0, 0,
                             WINEVENT_OUTOFCONTEXT);
      // Signalled after id and hook are written, so the waiting test may read both.
      SetEvent(hooked);
      MSG msg{};
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      UnhookWinEvent(hook);
      return 0;
    }
  } body{hooked};
  const HANDLE thread = start_thread(&body);
  ASSERT_EQ(WaitForSingleObject(hooked, INFINITE), WAIT_OBJECT_0);
  ASSERT_NE(body.hook, nullptr);

  // The window is made while the hook is already active, so the count of three below also requires
  // that making it raises nothing within the range.
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  // Ticks taken on both sides of the calls bracket the time each event must carry, which is when
  // it was raised, however late it is delivered.
  const DWORD before = GetTickCount();
  NotifyWinEvent(EVENT_OBJECT_CREATE, w, OBJID_CLIENT, 17);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, w, OBJID_CLIENT, 1);  // outside the hook's range
  NotifyWinEvent(EVENT_OBJECT_SHOW, nullptr, OBJID_WINDOW, CHILDID_SELF);
  NotifyWinEvent(EVENT_OBJECT_DESTROY, w, -5, 2);
  const DWORD after = GetTickCount();
  // The events wait for the hook thread's retrieval, which runs them before the posted WM_QUIT.
  ASSERT_TRUE(PostThreadMessageW(body.id, WM_QUIT, 0, 0));
  // Once the thread has ended no further call can add a record, and body, which lives on this
  // stack, is no longer in use.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);

  const std::vector<delivered> got = take_delivered();
  // Fatal on a mismatch, because the loop below indexes the three expected rows by the position in
  // got.
  ASSERT_EQ(got.size(), 3u);
  const DWORD self = GetCurrentThreadId();
  const struct {
    DWORD event;
    HWND window;
    LONG object_id;
    LONG child_id;
  } expected[] = {{EVENT_OBJECT_CREATE, w, OBJID_CLIENT, 17},
                  {EVENT_OBJECT_SHOW, nullptr, OBJID_WINDOW, CHILDID_SELF},
                  {EVENT_OBJECT_DESTROY, w, -5, 2}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].hook, body.hook);
    EXPECT_EQ(got[i].event, expected[i].event);
    EXPECT_EQ(got[i].window, expected[i].window);
    EXPECT_EQ(got[i].object_id, expected[i].object_id);
    EXPECT_EQ(got[i].child_id, expected[i].child_id);
    EXPECT_EQ(got[i].event_thread, self);
    EXPECT_EQ(got[i].delivering_thread, body.id) << "out of context: on the hooking thread";
    EXPECT_GE(got[i].time, before);
    EXPECT_LE(got[i].time, after);
  }
  CloseHandle(thread);
  CloseHandle(hooked);
  DestroyWindow(w);
}

TEST_F(WinEvents, TheFiltersChooseWhichEventsAHookSees) {
  const DWORD self = GetCurrentThreadId();
  const DWORD process = GetCurrentProcessId();
  // A process_id or thread_id of 0 means no filter on it.
  struct row {
    const char* what;
    DWORD event_min, event_max, process_id, thread_id, flags;
    bool seen;
  };
  // Each row is tried with the same event, NAMECHANGE (0x800C), raised by this thread. A range
  // starting at VALUECHANGE (0x800E) begins above it, and one ending at LOCATIONCHANGE (0x800B)
  // stops just short of it.
  const row rows[] = {
      {"any process and thread", EVENT_MIN, EVENT_MAX, 0, 0, WINEVENT_OUTOFCONTEXT, true},
      {"the event is the range", EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, 0, 0, 0, true},
      {"below the range", EVENT_OBJECT_VALUECHANGE, EVENT_MAX, 0, 0, 0, false},
      {"above the range", EVENT_MIN, EVENT_OBJECT_LOCATIONCHANGE, 0, 0, 0, false},
      {"this process and thread", EVENT_MIN, EVENT_MAX, process, self, 0, true},
      {"another process", EVENT_MIN, EVENT_MAX, process + 1, 0, 0, false},
      {"another thread", EVENT_MIN, EVENT_MAX, 0, self + 1, 0, false},
      {"skipping the own thread", EVENT_MIN, EVENT_MAX, 0, 0, WINEVENT_SKIPOWNTHREAD, false},
      {"skipping the own process", EVENT_MIN, EVENT_MAX, 0, 0, WINEVENT_SKIPOWNPROCESS, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const HWINEVENTHOOK hook =
        SetWinEventHook(r.event_min, r.event_max, nullptr, record_event, r.process_id, r.thread_id, r.flags);
    ASSERT_NE(hook, nullptr);
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, nullptr, OBJID_CLIENT, 3);
    EXPECT_TRUE(take_delivered().empty()) << "nothing runs before the thread's retrieval";
    pump();
    const std::vector<delivered> got = take_delivered();
    EXPECT_EQ(got.size(), r.seen ? 1u : 0u);
    // Unhooked within the pass; a hook left over would record the next row's event as well.
    EXPECT_TRUE(UnhookWinEvent(hook));
  }
}

TEST_F(WinEvents, UnhookingDropsWhatWasQueuedAndAHandleUnhooksOnce) {
  // Two hooks with identical filters, so that one notification queues an event for each.
  const HWINEVENTHOOK kept = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, record_event, 0, 0, 0);
  const HWINEVENTHOOK dropped = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, record_event, 0, 0, 0);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(dropped, nullptr);
  ASSERT_NE(kept, dropped);
  NotifyWinEvent(EVENT_OBJECT_CREATE, nullptr, OBJID_CLIENT, 1);
  EXPECT_TRUE(UnhookWinEvent(dropped));
  NotifyWinEvent(EVENT_OBJECT_CREATE, nullptr, OBJID_CLIENT, 2);
  pump();
  const std::vector<delivered> got = take_delivered();
  // Event 1 was queued for both hooks, and unhooking discarded the copy for dropped. Event 2 was
  // raised when only kept remained. That leaves two records, with child ids 1 and 2.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hook, kept);
  EXPECT_EQ(got[0].child_id, 1);
  EXPECT_EQ(got[1].hook, kept);
  EXPECT_EQ(got[1].child_id, 2);

  EXPECT_FALSE(UnhookWinEvent(dropped));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(UnhookWinEvent(kept));
  EXPECT_FALSE(UnhookWinEvent(nullptr));
}

TEST_F(WinEvents, AHookEndsWithItsThread) {
  struct hook_thread {
    HWINEVENTHOOK hook = nullptr;
    DWORD operator()() {
      // The thread returns without unhooking and without retrieving messages, so nothing but its
      // end can remove the hook.
      hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, record_event, 0, 0, 0);
      return 0;
    }
  } body;
  const HANDLE thread = start_thread(&body);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  ASSERT_NE(body.hook, nullptr);
  NotifyWinEvent(EVENT_OBJECT_CREATE, nullptr, OBJID_CLIENT, 1);
  // Retrieval on this thread shows that the event is not handed to another thread in place of the
  // ended one.
  pump();
  EXPECT_TRUE(take_delivered().empty());
  EXPECT_FALSE(UnhookWinEvent(body.hook)) << "the hook went with its thread";
}

TEST_F(WinEvents, RefusesHooksItCannotServe) {
  // The range is empty because its minimum, SHOW (0x8002), is above its maximum, CREATE (0x8000).
  const struct {
    const char* what;
    DWORD event_min, event_max;
    WINEVENTPROC procedure;
    DWORD flags;
    DWORD error;
  } rows[] = {
      {"no procedure", EVENT_MIN, EVENT_MAX, nullptr, 0, ERROR_INVALID_PARAMETER},
      {"an empty range", EVENT_OBJECT_SHOW, EVENT_OBJECT_CREATE, record_event, 0, ERROR_INVALID_PARAMETER},
      {"in context", EVENT_MIN, EVENT_MAX, record_event, WINEVENT_INCONTEXT, ERROR_NOT_SUPPORTED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SetWinEventHook(r.event_min, r.event_max, nullptr, r.procedure, 0, 0, r.flags), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
}

}  // namespace
