// The retrieval rules as Microsoft documents them, on Windows 7 SP1 and Windows 10: a message sent from another
// thread runs only inside retrieval that asks for sent messages, MsgWaitForMultipleObjects wakes only for input
// new since the thread last looked (MWMO_INPUTAVAILABLE: for any), a queue takes at most 10,000 posted
// messages, and a system message whose parameters carry a pointer cannot be posted.
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/messages/window_message_posts.h"
#include "platform/machine/time/time.h"
#include "platform/objects/objects.h"
#include "tests/support/documented_profiles.h"

namespace {

using namespace plx::testing;

class message_retrieval_test : public window_test, public ::testing::WithParamInterface<documented_windows> {
 protected:
  plx::platform::machine_profile profile() const override { return GetParam().profile(); }
};

INSTANTIATE_TEST_SUITE_P(Profiles, message_retrieval_test, ::testing::ValuesIn(k_documented_windows),
                         documented_windows_name);

bool ran(HWND window, UINT message) {
  for (const recorded_message& m : received(window)) {
    if (m.message == message) return true;
  }
  return false;
}

// One way the owner thread may look at its queue while another thread's message to its window waits there.
struct retrieval_row {
  const char* name;
  std::function<void()> look;
  bool runs_sent;
};

TEST_P(message_retrieval_test, ASentMessageRunsOnlyInsideRetrievalThatAsksForSentMessages) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::shared_ptr<plx::platform::detail::message_queue> own = plx::platform::detail::calling_thread_queue();
  ASSERT_NE(own, nullptr);
  MSG msg{};
  const retrieval_row rows[] = {
      {"PeekMessage", [&] { PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); }, true},
      {"PeekMessage PM_QS_SENDMESSAGE",
       [&] { PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE); }, true},
      {"PeekMessage PM_QS_POSTMESSAGE",
       [&] { PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE); }, false},
      {"PeekMessage PM_QS_PAINT", [&] { PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); }, false},
      {"GetMessage",
       [&] {
         PostMessageW(nullptr, WM_USER + 2, 0, 0);  // something for it to return
         GetMessageW(&msg, nullptr, 0, 0);
       },
       true},
      {"MsgWait QS_SENDMESSAGE", [&] { MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_SENDMESSAGE); }, true},
      {"MsgWait QS_ALLINPUT", [&] { MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT); }, true},
      {"MsgWait QS_POSTMESSAGE", [&] { MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_POSTMESSAGE); }, false},
      {"WaitForSingleObject", [&] { WaitForSingleObject(never, 0); }, false},
  };
  for (const retrieval_row& row : rows) {
    SCOPED_TRACE(row.name);
    forget_received();
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] { answer = SendMessageW(w, WM_USER, 0, 41); });
    while (!plx::platform::detail::has_sent(*own)) Sleep(1);
    row.look();
    EXPECT_EQ(ran(w, WM_USER), row.runs_sent);
    // A retrieval that asks for sent messages lets the sender go with the procedure's answer.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  CloseHandle(never);
  DestroyWindow(w);
}

TEST_P(message_retrieval_test, MsgWaitWakesOnlyForNewInputUnlessInputAvailableIsAsked) {
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 0, 0));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0) << "new";
  // A look that leaves the message queued (a filter it does not pass) makes it old.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), static_cast<DWORD>(WAIT_TIMEOUT))
      << "seen and left: not new";
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0)
      << "but available";
  // A look limited to other kinds leaves posted input new.
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 1, 0, 0));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_PAINT));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);

  // Input from another thread while the thread waits is new.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD me = GetCurrentThreadId();
  std::thread poster([me] { PostThreadMessageW(me, WM_USER + 3, 0, 0); });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  poster.join();
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  CloseHandle(never);
}

TEST_P(message_retrieval_test, AQueueTakesTenThousandPostedMessagesAndPointerMessagesAreNeverPosted) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  for (std::size_t i = 0; i < k_posted_message_limit; ++i) {
    ASSERT_TRUE(i % 2 ? PostMessageW(w, WM_USER, i, 0) : PostThreadMessageW(GetCurrentThreadId(), WM_USER, i, 0)) << i;
  }
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u) << "the first posted is the first out";
  EXPECT_TRUE(PostMessageW(w, WM_USER, 1, 0)) << "room again for one";
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }

  wchar_t text[] = L"title";
  const LPARAM pointer = reinterpret_cast<LPARAM>(text);
  for (const UINT message : {WM_SETTEXT, WM_GETTEXT, WM_COPYDATA, WM_CREATE, WM_NCCREATE}) {
    SCOPED_TRACE(message);
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(w, message, 0, pointer));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), message, 0, pointer));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  }
  // Messages of the program's own (WM_USER up) carry what they like; so do system messages without a pointer.
  EXPECT_TRUE(PostMessageW(w, WM_USER + 1, 0, pointer));
  EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_SETTEXT, WM_GETTEXT, PM_REMOVE)) << "nothing refused was queued";
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(w);
}

}  // namespace
