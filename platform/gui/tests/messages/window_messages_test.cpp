// Message queues: posting order, WM_QUIT and WM_PAINT in the retrieval order, filters, dispatch, thread
// messages, sending between threads and the waits that wake for messages and for kernel objects.
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/objects.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/gdi/window_painting.h"

namespace {

using namespace plx::testing;

using window_messages_test = window_test;

// As a window filter, -1 selects the messages that have no window: of the four posted in the
// filter test it lets through WM_USER + 2 alone.
const HWND k_thread_messages = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Everything PeekMessageW(PM_REMOVE) hands out with `filter`, as (window, message) pairs, until it is empty or
// WM_QUIT came.
std::vector<std::pair<HWND, UINT>> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  std::vector<std::pair<HWND, UINT>> out;
  MSG msg{};
  while (PeekMessageW(&msg, filter, first, last, PM_REMOVE)) {
    out.emplace_back(msg.hwnd, msg.message);
    // Stopping at WM_QUIT leaves what follows it for the next call: in the paint test one drain
    // ends with WM_QUIT and the next one starts with WM_PAINT.
    if (msg.message == WM_QUIT || msg.message == WM_PAINT) break;  // WM_PAINT stays until validated
  }
  return out;
}

TEST_F(window_messages_test, PostedMessagesComeInOrderThenQuitOnce) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  PostQuitMessage(3);  // before the others: WM_QUIT still waits for them
  ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 10, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 20, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 30, 0));
  ASSERT_TRUE(PostMessageW(w, WM_USER + 4, 40, 0));

  MSG msg{};
  std::vector<std::pair<HWND, WPARAM>> got;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) got.emplace_back(msg.hwnd, msg.wParam);
  EXPECT_EQ(got, (std::vector<std::pair<HWND, WPARAM>>{{w, 10}, {nullptr, 20}, {nullptr, 30}, {w, 40}}));
  // GetMessageW returns 0 for WM_QUIT but still fills msg, so after the loop msg holds the quit
  // message and wParam the exit code given to PostQuitMessage.
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT comes once";
  DestroyWindow(w);
}

TEST_F(window_messages_test, FiltersChooseTheMessagesAndNoRemoveKeepsThem) {
  const HWND a = make_window();
  const HWND b = make_window();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  struct row {
    HWND window;
    UINT first;
    UINT last;
    std::vector<std::pair<HWND, UINT>> expected;
  };
  const row rows[] = {
      {nullptr, 0, 0, {{a, WM_USER}, {b, WM_USER + 1}, {nullptr, WM_USER + 2}, {a, WM_APP}}},
      {a, 0, 0, {{a, WM_USER}, {a, WM_APP}}},
      {k_thread_messages, 0, 0, {{nullptr, WM_USER + 2}}},
      {nullptr, WM_USER + 1, WM_USER + 2, {{b, WM_USER + 1}, {nullptr, WM_USER + 2}}},
      {b, WM_APP, WM_APP, {}},
  };
  for (const row& c : rows) {
    // Takes out what the row before left behind: after the row that filters on a, the messages for
    // b and for the thread are still queued and would show up in the next result.
    drain();
    ASSERT_TRUE(PostMessageW(a, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageW(a, WM_APP, 0, 0));
    MSG msg{};
    if (!c.expected.empty()) {
      ASSERT_TRUE(PeekMessageW(&msg, c.window, c.first, c.last, PM_NOREMOVE));
      EXPECT_EQ(msg.message, c.expected.front().second) << "PM_NOREMOVE shows the first";
    }
    // Expects the message just peeked at as its first entry too, which proves that PM_NOREMOVE
    // left it in the queue.
    EXPECT_EQ(drain(c.window, c.first, c.last), c.expected);
  }
  drain();

  // WM_QUIT comes whatever the range; a window filter naming no window fails.
  PostQuitMessage(0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // From here on b is a stale handle, which the two calls below must refuse.
  DestroyWindow(b);
  SetLastError(0);
  // The failure is -1, not 0, because 0 already means WM_QUIT; a loop that tests for nonzero would
  // run on.
  EXPECT_EQ(GetMessageW(&msg, b, 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(b, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(a);
}

TEST_F(window_messages_test, WmPaintComesLastAndOnlyWhileAVisibleWindowIsInvalid) {
  const HWND hidden = make_window();
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(InvalidateRect(hidden, nullptr, FALSE));
  EXPECT_TRUE(drain().empty()) << "a hidden window is not painted";

  const HWND w = make_window(WS_POPUP | WS_VISIBLE);  // shown: wholly invalid
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PostMessageW(w, WM_USER, 0, 0));
  PostQuitMessage(0);
  // Three things are pending at once: the invalid window, the posted message and the quit. The
  // posted message comes first, then WM_QUIT, and WM_PAINT only in the next drain.
  EXPECT_EQ(drain(), (std::vector<std::pair<HWND, UINT>>{{w, WM_USER}, {nullptr, WM_QUIT}}));
  EXPECT_EQ(drain(), (std::vector<std::pair<HWND, UINT>>{{w, WM_PAINT}}));
  EXPECT_EQ(drain(), (std::vector<std::pair<HWND, UINT>>{{w, WM_PAINT}})) << "removing WM_PAINT does not validate";
  // WM_PAINT belongs to w and lies below WM_USER, so neither the thread message filter nor the
  // range lets it through, though w is still invalid.
  EXPECT_TRUE(drain(k_thread_messages).empty());
  EXPECT_TRUE(drain(nullptr, WM_USER, WM_APP).empty());

  ASSERT_TRUE(ValidateRect(w, nullptr));
  EXPECT_TRUE(drain().empty());
  const RECT part{1, 1, 5, 5};
  ASSERT_TRUE(InvalidateRect(w, &part, FALSE));
  EXPECT_EQ(drain(), (std::vector<std::pair<HWND, UINT>>{{w, WM_PAINT}}));

  // Dispatching it to a procedure that leaves it to DefWindowProcW validates the window.
  MSG msg{};
  // The drain above removed a WM_PAINT without validating, so the same invalid part yields another
  // one here.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(message_values(w).back(), WM_PAINT);
  DestroyWindow(w);
  DestroyWindow(hidden);
}

TEST_F(window_messages_test, DispatchCallsTheProcedureOfItsOwnThreadsWindows) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  // The window's procedure is expected to answer WM_USER with lParam + 1, so 41 gives 42. Without
  // a window there is no procedure to call, and the result is 0.
  MSG msg{w, WM_USER, 0, 41, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageW(&msg), 42);
  MSG thread_message{nullptr, WM_USER, 0, 41, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageW(&thread_message), 0);
  LRESULT answer = -1;
  DWORD error = 0;
  std::thread([&] {
    answer = DispatchMessageW(&msg);
    // The last error is kept per thread, so it has to be read here, before the thread ends.
    error = GetLastError();
  }).join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  // WM_USER stands here once, for the first dispatch: the one refused in the other thread never
  // reached the procedure.
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_USER}));
  EXPECT_FALSE(TranslateMessage(&msg));
  DestroyWindow(w);
}

TEST_F(window_messages_test, ThreadMessagesNeedAQueue) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE queue_made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WPARAM received = 0;
  auto body = [&]() -> DWORD {
    SetEvent(ready);
    WaitForSingleObject(queue_made, INFINITE);  // a plain wait: no queue yet
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    SetEvent(ready);
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) received = msg.wParam;
    return 0;
  };
  HANDLE thread = start_thread(&body);
  ASSERT_NE(thread, nullptr);
  const DWORD tid = GetThreadId(thread);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  // The thread has signalled ready but is held at queue_made, so it certainly has no queue during
  // this post.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 1, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  // The event is manual-reset and still set from the first signal. It must be reset before
  // queue_made lets the thread go on: without the reset the next wait would return at once, and a
  // later reset could wipe out the second signal.
  ResetEvent(ready);
  SetEvent(queue_made);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessageW(tid, WM_USER, 77, 0));
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // Read only after the wait for the thread's end, so the write to received has happened.
  EXPECT_EQ(received, 77u);
  EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 1, 0)) << "its queue ended with it";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  for (HANDLE h : {thread, ready, queue_made}) CloseHandle(h);
}

TEST_F(window_messages_test, MsgWaitWakesForAMessagePostedByAnotherThread) {
  MSG msg{};
  // Makes this thread's queue before the poster runs. Without it PostThreadMessageW could fail and
  // the infinite wait below would not end.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD me = GetCurrentThreadId();
  std::thread poster([&] {
    WaitForSingleObject(waiting, INFINITE);
    PostThreadMessageW(me, WM_USER + 5, 0, 0);
  });
  SetEvent(waiting);
  // The queue counts as one more object after the handles: with one handle, 0 would be the event
  // and 1 is the queue. It makes no difference whether the post comes before the wait starts or
  // during it, as both are new since the peek.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  poster.join();
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);

  // Input new since the thread last looked counts (until it looks again); input outside the mask does not.
  PostMessageW(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_POSTMESSAGE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_PAINT | QS_SENDMESSAGE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Without handles the queue itself has index 0. The waits above did not make the message old,
  // since a wait does not count as a look at the queue.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLPOSTMESSAGE), WAIT_OBJECT_0);
  drain();
  const HWND w = make_window(WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), WAIT_OBJECT_0);
  ValidateRect(w, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  DestroyWindow(w);
  CloseHandle(never);
  CloseHandle(waiting);
}

// The waiting thread of the overlay: its own messages are dispatched until the other thread's handle is
// signalled.
TEST_F(window_messages_test, MsgWaitWakesForASignalledHandle) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD me = GetCurrentThreadId();
  auto body = [&]() -> DWORD {
    PostThreadMessageW(me, WM_USER, 1, 0);
    WaitForSingleObject(go, INFINITE);
    return 0;
  };
  MSG msg{};
  // The queue has to exist before the thread starts, because the thread posts to it straight away.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE thread = start_thread(&body);
  ASSERT_NE(thread, nullptr);
  int messages = 0;
  bool released = false;
  // Each round empties the queue before it waits, since a message already seen and left there
  // would not wake the wait. The message may arrive before the first round or during its wait;
  // either way it is counted once, then go is set and the next wait ends on the thread's handle.
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ++messages;
      DispatchMessageW(&msg);
    }
    if (messages == 1 && !released) {
      released = true;
      SetEvent(go);  // the thread ends only once its message was seen
    }
    // Index 0 is the thread's handle, which becomes signalled when the thread ends; index 1 means
    // there is new input to take out.
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
  }
  EXPECT_EQ(messages, 1);
  EXPECT_TRUE(released);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST_F(window_messages_test, MsgWaitRefusesWhatItCannotWaitFor) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct row {
    DWORD count;
    BOOL wait_all;
    DWORD mask;
    DWORD error;
  };
  const row rows[] = {
      {1, TRUE, QS_ALLINPUT, ERROR_NOT_SUPPORTED},
      {MAXIMUM_WAIT_OBJECTS, FALSE, QS_ALLINPUT, ERROR_INVALID_PARAMETER},  // one more is the queue's
      {1, FALSE, 0x80000000, ERROR_INVALID_PARAMETER},
  };
  for (const row& c : rows) {
    // The same unset event fills all places, so the refusal comes from the count, the wait-all
    // flag or the mask and not from a bad handle.
    std::vector<HANDLE> handles(c.count, e);
    SetLastError(0);
    EXPECT_EQ(MsgWaitForMultipleObjects(c.count, handles.data(), c.wait_all, 0, c.mask), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &closed, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(e);
}

// A thread that owns a window and runs a message loop until WM_QUIT.
class window_thread {
 public:
  window_thread() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread works on body_ inside this object, which therefore must stay in place until the
    // destructor has waited. Member initializers run before the constructor's body, so body_ is
    // set by now although it is declared last.
    thread_ = start_thread(&body_);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~window_thread() {
    // Closing must destroy the window, because that is what ends the thread's loop; a procedure
    // that swallowed WM_CLOSE would leave the wait below hanging.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  HWND window() const { return window_; }
  HANDLE handle() const { return thread_; }

 private:
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND window_ = nullptr;
  std::function<DWORD()> body_ = [this]() -> DWORD {
    window_ = make_window();
    // Set even if the window could not be made, so that the constructor returns and the test sees
    // a null window(). The event also orders the write to window_ before the constructor's caller
    // reads it.
    SetEvent(ready_);
    // IsWindow is checked before each GetMessageW because destroying the window posts no WM_QUIT
    // by itself; without the check the thread would block on an empty queue.
    MSG msg{};
    while (IsWindow(window_) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  };
};

TEST_F(window_messages_test, SendingToAnotherThreadRunsTheProcedureThereAndWaitsForItsAnswer) {
  window_thread other;
  ASSERT_NE(other.window(), nullptr);
  EXPECT_EQ(SendMessageW(other.window(), WM_USER, 0, 9), 10);
  const std::vector<recorded_message> got = received(other.window());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().message, WM_USER);
  EXPECT_EQ(got.back().thread, GetThreadId(other.handle()));

  // While it waits for its answer, the sender runs what is sent to it.
  static HWND mine = nullptr;
  // This and recorder are static because the replacement procedure must be a plain function
  // pointer, and a lambda that captures cannot become one.
  mine = make_window();
  static WNDPROC recorder = nullptr;
  // Saved before the replacement goes in: it handles everything but WM_USER + 1, including the
  // WM_CLOSE that the destructor of other relies on.
  recorder = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(other.window(), GWLP_WNDPROC));
  SetWindowLongPtrW(other.window(), GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_USER + 1) return SendMessageW(mine, WM_USER, 0, lp) * 10;
                      return CallWindowProcW(recorder, w, m, wp, lp);
                    }));
  // The other thread receives 4 and sends it on to mine, whose procedure runs here during this
  // very call and answers 5; times 10 that is 50. If the waiting sender did not serve sent
  // messages, both threads would wait for each other forever.
  EXPECT_EQ(SendMessageW(other.window(), WM_USER + 1, 0, 4), 50);
  EXPECT_EQ(received(mine).back().thread, GetCurrentThreadId());
  DestroyWindow(mine);
  SetLastError(0);
  // 0 could also be a procedure's answer, so the last error is what tells that the window is gone.
  EXPECT_EQ(SendMessageW(mine, WM_USER, 0, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(window_messages_test, AThreadThatEndsInsideASentMessageAnswersZero) {
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static HWND window = nullptr;
  auto body = [&]() -> DWORD {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = L"Plx.Test.Quitter";
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      // ExitThread does not return, so the procedure never gives an answer; the sender must still
      // be released, with 0.
      if (m == WM_USER) ExitThread(5);
      return DefWindowProcW(w, m, wp, lp);
    };
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"Plx.Test.Quitter", L"", static_cast<DWORD>(WS_POPUP), 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    SetEvent(made);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  };
  HANDLE thread = start_thread(&body);
  ASSERT_EQ(WaitForSingleObject(made, INFINITE), WAIT_OBJECT_0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // 5 comes from the ExitThread inside the procedure; a thread that left through its message loop
  // would have returned 0.
  EXPECT_EQ(code, 5u);
  EXPECT_FALSE(IsWindow(window));
  // A class can be unregistered only when no window of it is left, so this also confirms that the
  // window went with its thread, while the class outlived it.
  EXPECT_TRUE(UnregisterClassW(L"Plx.Test.Quitter", nullptr));
  CloseHandle(thread);
  CloseHandle(made);
}

}  // namespace
