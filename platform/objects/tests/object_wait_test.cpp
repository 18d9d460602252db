// The wait functions: wait-any order, wait-all atomicity, argument checks and SignalObjectAndWait.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

using wait_test = plx::testing::machine_test;

std::vector<HANDLE> auto_events(int n) {
  std::vector<HANDLE> v;
  for (int i = 0; i < n; ++i) v.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  return v;
}

void close_all(const std::vector<HANDLE>& v) {
  for (HANDLE h : v) CloseHandle(h);
}

TEST_F(wait_test, WaitAnyReturnsTheLowestSignalledIndexAndTakesOnlyIt) {
  struct row {
    std::vector<int> set;
    DWORD expected;
  };
  const row rows[] = {{{2}, WAIT_OBJECT_0 + 2}, {{1, 3}, WAIT_OBJECT_0 + 1}, {{0, 1, 2, 3}, WAIT_OBJECT_0}, {{}, WAIT_TIMEOUT}};
  for (const auto& r : rows) {
    auto events = auto_events(4);
    for (int i : r.set) SetEvent(events[i]);
    EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), r.expected);
    // Only the reported object was consumed.
    for (int i : r.set) {
      const bool taken = r.expected == WAIT_OBJECT_0 + static_cast<DWORD>(i);
      EXPECT_EQ(WaitForSingleObject(events[i], 0), taken ? WAIT_TIMEOUT : WAIT_OBJECT_0) << i;
    }
    close_all(events);
  }
}

TEST_F(wait_test, WaitAllTakesNothingUntilEverythingIsSignalled) {
  auto events = auto_events(2);
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  const HANDLE all[] = {events[0], sem, m, events[1]};
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(4, all, TRUE, 0), WAIT_TIMEOUT);
  // Nothing was taken by the failed wait.
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  ReleaseSemaphore(sem, 1, nullptr);

  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(4, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m)) << "the wait took the mutex";
  close_all(events);
  CloseHandle(sem);
  CloseHandle(m);
}

// Two threads wait for all of {shared, own}; one unit of `shared` must go to exactly one of them, and whoever
// does not get it must not have consumed its own event.
TEST_F(wait_test, WaitAllIsAtomicAcrossThreads) {
  for (int round = 0; round < 20; ++round) {
    HANDLE shared = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    auto own = auto_events(2);
    std::atomic<int> done{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        const HANDLE h[] = {shared, own[i]};
        if (WaitForMultipleObjects(2, h, TRUE, INFINITE) == WAIT_OBJECT_0) winner = i;
        ++done;
      });
    }
    SetEvent(own[0]);
    SetEvent(own[1]);
    ReleaseSemaphore(shared, 1, nullptr);
    while (done.load() == 0) Sleep(1);
    const int w = winner.load();
    ASSERT_GE(w, 0);
    EXPECT_EQ(WaitForSingleObject(own[1 - w], 0), WAIT_OBJECT_0) << "the loser's event was left alone";
    SetEvent(own[1 - w]);
    ReleaseSemaphore(shared, 1, nullptr);
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 2);
    close_all(own);
    CloseHandle(shared);
  }
}

TEST_F(wait_test, WaitWakesWhenAnotherThreadSignals) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread setter([&] {
    WaitForSingleObject(go, INFINITE);
    SetEvent(e);
  });
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(e);
  CloseHandle(go);
}

TEST_F(wait_test, BadArgumentsFailWithTheirCodes) {
  auto events = auto_events(MAXIMUM_WAIT_OBJECTS + 1);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), events[0], GetCurrentProcess(), &dup, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  HANDLE opened_twice_a = CreateEventW(nullptr, TRUE, FALSE, L"twice");
  HANDLE opened_twice_b = OpenEventW(SYNCHRONIZE, FALSE, L"twice");

  struct row {
    const char* label;
    std::vector<HANDLE> handles;
    bool all;
    DWORD error;
  };
  const row rows[] = {
      {"no handles", {}, false, ERROR_INVALID_PARAMETER},
      {"over the maximum", events, false, ERROR_INVALID_PARAMETER},
      {"a closed handle", {events[0], closed}, false, ERROR_INVALID_HANDLE},
      {"a null handle", {nullptr}, false, ERROR_INVALID_HANDLE},
      {"a made-up value", {reinterpret_cast<HANDLE>(0x5550)}, true, ERROR_INVALID_HANDLE},
      {"the same handle twice in wait-all", {events[0], events[1], events[0]}, true, ERROR_INVALID_PARAMETER},
      {"a duplicate in wait-all", {events[0], dup}, true, ERROR_INVALID_PARAMETER},
      {"one object opened twice in wait-all", {opened_twice_a, opened_twice_b}, true, ERROR_INVALID_PARAMETER},
  };
  for (const auto& r : rows) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(r.handles.size()), r.handles.data(), r.all, 0), WAIT_FAILED)
        << r.label;
    EXPECT_EQ(GetLastError(), r.error) << r.label;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, nullptr, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Wait-any accepts the same object twice.
  SetEvent(events[0]);
  const HANDLE twice[] = {events[1], events[0], dup};
  EXPECT_EQ(WaitForMultipleObjects(3, twice, FALSE, 0), WAIT_OBJECT_0 + 1);
  // The maximum itself is fine.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), FALSE, 0), WAIT_TIMEOUT);
  close_all(events);
  CloseHandle(dup);
  CloseHandle(opened_twice_a);
  CloseHandle(opened_twice_b);
}

TEST_F(wait_test, SignalObjectAndWaitSignalsFirst) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> got_mutex{false};
  std::thread other([&] {
    SetEvent(ready);
    got_mutex = WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0;
    ReleaseMutex(m);
    SetEvent(e);
  });
  WaitForSingleObject(ready, INFINITE);
  // Releasing the mutex lets the other thread take it and set the event that this thread waits for.
  EXPECT_EQ(SignalObjectAndWait(m, e, INFINITE, FALSE), WAIT_OBJECT_0);
  other.join();
  EXPECT_TRUE(got_mutex.load());
  // A semaphore is released by one; the wait may then take it straight back.
  EXPECT_EQ(SignalObjectAndWait(s, s, 0, FALSE), WAIT_OBJECT_0);
  struct row {
    const char* label;
    HANDLE to_signal;
    DWORD error;
  };
  const row rows[] = {
      {"a mutex not owned", m, ERROR_NOT_OWNER},
      {"a full semaphore", [&] { ReleaseSemaphore(s, 1, nullptr); return s; }(), ERROR_TOO_MANY_POSTS},
      {"a thread pseudo handle", GetCurrentThread(), ERROR_INVALID_HANDLE},
      {"a null handle", nullptr, ERROR_INVALID_HANDLE},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SignalObjectAndWait(r.to_signal, e, 0, FALSE), WAIT_FAILED) << r.label;
    EXPECT_EQ(GetLastError(), r.error) << r.label;
  }
  for (HANDLE h : {m, e, s, ready}) CloseHandle(h);
}

}  // namespace
