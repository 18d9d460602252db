// Whether a thread's windows answer: a window whose thread stops taking its messages while one waits becomes
// hung after 5 machine seconds, a SendMessageCallbackW's callback runs once in the sender's thread after the
// window's thread answered, and a thread's active window.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/messages/window_responsiveness.h"
#include "platform/machine/time/time.h"
#include "platform/objects/objects.h"

namespace {

using namespace plx::testing;

class WindowResponsiveness : public window_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

struct Answer {
  std::atomic<int> calls{0};
  std::atomic<LRESULT> result{0};
  std::atomic<DWORD> thread{0};
};

void CALLBACK Answered(HWND, UINT, ULONG_PTR data, LRESULT result) {
  auto* a = reinterpret_cast<Answer*>(data);
  a->result = result;
  a->thread = GetCurrentThreadId();
  ++a->calls;
}

TEST_F(WindowResponsiveness, AThreadThatStopsTakingItsMessagesIsHungAndTheCallbackComesOnceItAnswers) {
  const HWND w = make_window();  // this thread owns it and, for now, takes no messages
  ASSERT_NE(w, nullptr);
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE sent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE checked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Answer answer;
  std::atomic<bool> hung_at_once{true}, hung_later{false}, early_callback{true}, hung_after_answer{true};
  std::atomic<DWORD> sender_thread{0};
  std::thread sender([&] {
    sender_thread = GetCurrentThreadId();
    EXPECT_TRUE(SendMessageCallbackW(w, WM_USER, 0, 41, Answered, reinterpret_cast<ULONG_PTR>(&answer)));
    hung_at_once = IsHungAppWindow(w) != FALSE;
    Sleep(5000);  // machine seconds
    hung_later = IsHungAppWindow(w) != FALSE;
    MSG m{};
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    early_callback = answer.calls.load() != 0;
    SetEvent(sent);
    WaitForSingleObject(answered, INFINITE);
    hung_after_answer = IsHungAppWindow(w) != FALSE;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(checked);
  });
  WaitForSingleObject(sent, INFINITE);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // answers the sent message
  SetEvent(answered);
  WaitForSingleObject(checked, INFINITE);
  sender.join();
  EXPECT_FALSE(hung_at_once.load());
  EXPECT_TRUE(hung_later.load());
  EXPECT_FALSE(early_callback.load()) << "the window's thread had not answered yet";
  EXPECT_FALSE(hung_after_answer.load());
  EXPECT_EQ(answer.calls.load(), 1);
  EXPECT_EQ(answer.result.load(), 42);
  EXPECT_EQ(answer.thread.load(), sender_thread.load());
  // Nothing waits: a thread that takes no messages is not hung for that.
  Sleep(6000);
  EXPECT_FALSE(IsHungAppWindow(w));
  for (HANDLE h : {sent, answered, checked}) CloseHandle(h);
  DestroyWindow(w);
}

TEST_F(WindowResponsiveness, TheActiveWindowIsTheThreadsActivationElseItsTopmostShownWindow) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
  EXPECT_EQ(info.hwndActive, nullptr);
  const HWND hidden = make_window(WS_POPUP);
  const HWND shown = make_window(WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
  const HWND active = GetActiveWindow();
  EXPECT_EQ(info.hwndActive, active ? active : shown);
  EXPECT_NE(info.hwndActive, hidden);
  info.cbSize = 4;
  EXPECT_FALSE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(hidden);
  DestroyWindow(shown);
}

}  // namespace
