// Thread priorities, background mode, the native priority classes and thread times.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/thread_samples.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace {

using thread_priority_test = plx::testing::machine_test;

struct probe {
  HANDLE go = nullptr;
  std::atomic<int> priority_seen{0};
  std::atomic<bool> background_other_refused{false};
};

DWORD WINAPI wait_and_report(LPVOID p) {
  auto* d = static_cast<probe*>(p);
  WaitForSingleObject(d->go, INFINITE);
  d->priority_seen = GetThreadPriority(GetCurrentThread());
  return 0;
}

TEST_F(thread_priority_test, PrioritiesAreKeptPerThreadAndSetFromOutside) {
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  probe d;
  d.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, wait_and_report, &d, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_FALSE(SetThreadPriority(t, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Background mode is the calling thread's own.
  EXPECT_FALSE(SetThreadPriority(t, THREAD_MODE_BACKGROUND_BEGIN));
  SetEvent(d.go);
  WaitForSingleObject(t, INFINITE);
  EXPECT_EQ(d.priority_seen.load(), THREAD_PRIORITY_BELOW_NORMAL);
  CloseHandle(t);
  CloseHandle(d.go);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);

  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN));
  EXPECT_TRUE(plx_is_thread_in_background_mode(GetCurrentThread()));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END));
  EXPECT_FALSE(plx_is_thread_in_background_mode(GetCurrentThread()));
}

// A thread answers its own priority from an entry it keeps at hand: changes made from outside after it
// first asked, and its own changes, are seen by both sides; a new thread starts at normal.
TEST_F(thread_priority_test, OwnAndOutsideChangesMeetAfterTheThreadAskedItself) {
  struct steps {
    HANDLE asked = nullptr, changed = nullptr, set_own = nullptr;
    std::atomic<int> first{0}, after_outside{0};
  } s;
  s.asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  s.changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  s.set_own = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const auto body = [](LPVOID p) -> DWORD {
    auto* d = static_cast<steps*>(p);
    d->first = GetThreadPriority(GetCurrentThread());
    SetEvent(d->asked);
    WaitForSingleObject(d->changed, INFINITE);
    d->after_outside = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
    SetEvent(d->set_own);
    WaitForSingleObject(d->changed, INFINITE);
    return 0;
  };
  for (int round = 0; round < 2; ++round) {  // the second thread must not inherit the first one's entry
    HANDLE t = CreateThread(nullptr, 0, body, &s, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(s.asked, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(s.first.load(), THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
    SetEvent(s.changed);
    ASSERT_EQ(WaitForSingleObject(s.set_own, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(s.after_outside.load(), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_LOWEST);
    EXPECT_TRUE(plx_is_thread_in_background_mode(t));
    SetEvent(s.changed);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  CloseHandle(s.asked);
  CloseHandle(s.changed);
  CloseHandle(s.set_own);
}

TEST_F(thread_priority_test, NativePriorityClassesAreRecordedAndChecked) {
  HANDLE self = GetCurrentThread();
  EXPECT_EQ(plx_thread_information_value(self, ThreadIoPriority), 2);
  EXPECT_EQ(plx_thread_information_value(self, ThreadPagePriority), 5);
  ULONG value = 1;
  EXPECT_EQ(NtSetInformationThread(self, ThreadIoPriority, &value, sizeof(value)), STATUS_SUCCESS);
  value = 3;
  EXPECT_EQ(NtSetInformationThread(self, ThreadPagePriority, &value, sizeof(value)), STATUS_SUCCESS);
  EXPECT_EQ(plx_thread_information_value(self, ThreadIoPriority), 1);
  EXPECT_EQ(plx_thread_information_value(self, ThreadPagePriority), 3);
  value = 9;
  EXPECT_EQ(NtSetInformationThread(self, ThreadPagePriority, &value, sizeof(value)), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(NtSetInformationThread(self, static_cast<THREADINFOCLASS>(1), &value, sizeof(value)),
            STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(NtSetInformationThread(self, ThreadIoPriority, &value, 2), STATUS_INFO_LENGTH_MISMATCH);
  LONG increment = THREAD_PRIORITY_HIGHEST;
  EXPECT_EQ(NtSetInformationThread(self, ThreadBasePriority, &increment, sizeof(increment)), STATUS_SUCCESS);
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_HIGHEST);
}

TEST_F(thread_priority_test, ThreadTimesOfTheCallingThreadAndOfAnother) {
  FILETIME created{}, exited{}, kernel{}, user{};
  volatile unsigned sink = 0;
  for (unsigned i = 0; i < 20000000; ++i) sink = sink + i;
  ASSERT_TRUE(GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user));
  const auto value = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  EXPECT_GT(value(kernel) + value(user), 0u);
  EXPECT_GT(value(created), 0u);
  EXPECT_EQ(value(exited), 0u);
  // The cheap sample counts the same clocks: never behind what GetThreadTimes said a moment before.
  FILETIME kernel_now{}, user_now{};
  ASSERT_TRUE(plx_get_calling_thread_times(&kernel_now, &user_now));
  EXPECT_GE(value(kernel_now), value(kernel));
  EXPECT_GE(value(user_now), value(user));
  // The steady reading of a sample lies between the steady clock's readings around it, on every call (the
  // tick cache of the times never makes it stale).
  for (int i = 0; i < 3; ++i) {
    const auto now = [] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    const long long before = now();
    LONGLONG steady = 0;
    ASSERT_TRUE(plx_sample_calling_thread_times(&kernel_now, &user_now, &steady));
    const long long after = now();
    EXPECT_GE(steady, before);
    EXPECT_LE(steady, after);
  }

  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  probe d;
  d.go = go;
  HANDLE t = CreateThread(nullptr, 0, wait_and_report, &d, 0, nullptr);
  // Another thread's times are the host's; a thread that waits has used (almost) nothing.
  ASSERT_TRUE(GetThreadTimes(t, &created, &exited, &kernel, &user));
  EXPECT_GT(value(created), 0u);
  EXPECT_EQ(value(exited), 0u);
  SetEvent(go);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(go);
}

// Samples may be up to a tick old, as on Windows, but never older: once the thread has worked longer than a
// tick, a sample shows all of that work.
TEST_F(thread_priority_test, ThreadTimesAreAtMostATickOld) {
  const auto value = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  // The host's own clock of this thread's processor time, to know how much work was done.
  const auto cpu_100ns = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  };
  FILETIME kernel{}, user{};
  ASSERT_TRUE(plx_get_calling_thread_times(&kernel, &user));
  const ULONGLONG before = value(kernel) + value(user);
  constexpr ULONGLONG work = 400000;  // 40 ms, longer than a tick
  const ULONGLONG start = cpu_100ns();
  volatile unsigned sink = 0;
  while (cpu_100ns() - start < work) {
    for (unsigned i = 0; i < 10000; ++i) sink = sink + i;
  }
  ASSERT_TRUE(plx_get_calling_thread_times(&kernel, &user));
  // The host's thread accounting itself may lag its clock by a scheduler tick of a few milliseconds.
  EXPECT_GE(value(kernel) + value(user), before + work / 2);
}

}  // namespace
