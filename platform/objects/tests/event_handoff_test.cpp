// Events handed back and forth between threads that fall asleep and wake meanwhile (or look at the event first):
// no set is lost and none is taken twice, whether the event lives in its process or in the machine's region, and
// an unnamed event keeps its state and its sleeping waiters when it moves into the region for a child process.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

using event_handoff_test = plx::testing::machine_test;

// Long enough never to end a wait that a set reached; a set that is lost ends it.
constexpr DWORD k_hang_ms = 60000;
constexpr int k_rounds = 20000;

TEST_F(event_handoff_test, TurnsPassedBackAndForthAreNeverLost) {
  struct row {
    bool manual;
    const wchar_t* ping;
    const wchar_t* pong;
  };
  const row rows[] = {{false, nullptr, nullptr}, {true, nullptr, nullptr}, {false, L"ping", L"pong"},
                      {true, L"ping-m", L"pong-m"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "manual " << r.manual << " named " << (r.ping != nullptr));
    HANDLE ping = CreateEventW(nullptr, r.manual, FALSE, r.ping);
    HANDLE pong = CreateEventW(nullptr, r.manual, FALSE, r.pong);
    ASSERT_TRUE(ping && pong);
    std::atomic<int> lost{0};
    std::thread other([&] {
      for (int i = 0; i < k_rounds; ++i) {
        if (WaitForSingleObject(ping, k_hang_ms) != WAIT_OBJECT_0) {
          ++lost;
          return;
        }
        if (r.manual) ResetEvent(ping);
        SetEvent(pong);
      }
    });
    int i = 0;
    for (; i < k_rounds; ++i) {
      SetEvent(ping);
      if (WaitForSingleObject(pong, k_hang_ms) != WAIT_OBJECT_0) break;
      if (r.manual) ResetEvent(pong);
    }
    if (i < k_rounds) SetEvent(ping);  // let the other thread end
    other.join();
    EXPECT_EQ(i, k_rounds) << "a set of pong was lost";
    EXPECT_EQ(lost.load(), 0) << "a set of ping was lost";
    CloseHandle(ping);
    CloseHandle(pong);
  }
}

// The worker's pattern: reset, look for work, sleep; the producer adds work, then sets.
TEST_F(event_handoff_test, AResetBeforeLookingForWorkNeverMissesASet) {
  HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(wake);
  std::atomic<int> produced{0};
  std::atomic<int> consumed{0};
  std::atomic<bool> hung{false};
  std::thread consumer([&] {
    while (consumed.load() < k_rounds) {
      ResetEvent(wake);
      if (produced.load() > consumed.load()) {
        ++consumed;
        continue;
      }
      if (WaitForSingleObject(wake, k_hang_ms) != WAIT_OBJECT_0) {
        hung = true;
        return;
      }
    }
  });
  for (int i = 0; i < k_rounds; ++i) {
    produced.fetch_add(1);
    SetEvent(wake);
    while (produced.load() - consumed > 8 && !hung) SwitchToThread();  // keep the consumer close behind
  }
  consumer.join();
  EXPECT_FALSE(hung) << "work was added and the event set, yet the consumer slept on";
  EXPECT_EQ(consumed.load(), k_rounds);
  CloseHandle(wake);
}

TEST_F(event_handoff_test, AnUnnamedEventMovedForAChildKeepsItsStateAndItsSleepingWaiter) {
  HANDLE set_before = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE waited = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(set_before && waited);
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] { result = WaitForSingleObject(waited, k_hang_ms); });
  while (plx::platform::detail::threads_waiting_on(waited) < 1) Sleep(1);

  std::uint32_t index = 0, generation = 0;
  for (HANDLE h : {set_before, waited}) {
    auto obj = plx::platform::detail::lookup_handle(h);
    ASSERT_TRUE(obj && plx::platform::detail::kernel_object_identity(*obj, index, generation));
  }
  EXPECT_EQ(plx::platform::detail::threads_waiting_on(waited), 1u) << "the waiter moved with the event";
  EXPECT_EQ(WaitForSingleObject(set_before, 0), WAIT_OBJECT_0) << "the set state moved";
  ASSERT_TRUE(ResetEvent(set_before));
  EXPECT_EQ(WaitForSingleObject(set_before, 0), WAIT_TIMEOUT) << "a reset after the move is seen";

  ASSERT_TRUE(SetEvent(waited));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(waited, 0), WAIT_TIMEOUT) << "the waiter took the auto-reset set";
  CloseHandle(set_before);
  CloseHandle(waited);
}

// Waits on an event of the machine's region look at it a while before they sleep: one set of an auto-reset
// event still releases one of them, and the others keep their whole timeout.
TEST_F(event_handoff_test, OneSetReleasesOneOfTheWaitersLookingAtANamedEventAndTheOthersTimeOut) {
  constexpr int k_waiters = 4;
  constexpr DWORD k_timeout_ms = 300;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, L"looked-at");
  ASSERT_TRUE(event);
  std::atomic<int> started{0};
  DWORD results[k_waiters] = {};
  std::int64_t waited_ns[k_waiters] = {};
  std::vector<std::thread> waiters;
  for (int i = 0; i < k_waiters; ++i) {
    waiters.emplace_back([&, i] {
      ++started;
      const auto begin = std::chrono::steady_clock::now();
      results[i] = WaitForSingleObject(event, k_timeout_ms);
      waited_ns[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin)
                         .count();
    });
  }
  while (started.load() < k_waiters) SwitchToThread();
  ASSERT_TRUE(SetEvent(event));
  for (auto& t : waiters) t.join();
  int released = 0;
  for (int i = 0; i < k_waiters; ++i) {
    if (results[i] == WAIT_OBJECT_0) {
      ++released;
      continue;
    }
    EXPECT_EQ(results[i], static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(waited_ns[i], plx::platform::real_ns_for_machine_ms(k_timeout_ms)) << "waiter " << i;
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the released waiter took the set";
  CloseHandle(event);
}

TEST_F(event_handoff_test, AHandleWithoutTheModifyRightChangesNothing) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, L"rights");
  HANDLE wait_only = OpenEventW(SYNCHRONIZE, FALSE, L"rights");
  ASSERT_TRUE(event && wait_only);
  EXPECT_FALSE(ResetEvent(wait_only));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WaitForSingleObject(wait_only, 0), WAIT_OBJECT_0) << "still set";
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_FALSE(SetEvent(wait_only));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WaitForSingleObject(wait_only, 0), WAIT_TIMEOUT) << "still reset";
  CloseHandle(wait_only);
  CloseHandle(event);
}

}  // namespace
