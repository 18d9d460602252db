// What a process learns about itself to watch over itself: its handle count, the machine's process ids,
// handles to its threads by id with their host times, the loader's global flags, the missing worker
// factories and the power manager's sleep times.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/power/power_information.h"
#include "platform/machine/time/time.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/process_diagnostics.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace {

using ProcessDiagnostics = plx::testing::machine_test;

ULONGLONG Value(const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

TEST_F(ProcessDiagnostics, TheHandleCountFollowsOpenAndCloseAndOnlyTheOwnProcessIsCounted) {
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  std::vector<HANDLE> events;
  for (int i = 0; i < 5; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD during = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &during));
  EXPECT_EQ(during, before + 5);
  for (HANDLE e : events) CloseHandle(e);
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
  HANDLE not_a_process = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(GetProcessHandleCount(not_a_process, &after));
  CloseHandle(not_a_process);
}

TEST_F(ProcessDiagnostics, TheProcessListHoldsThisProcessAndAFullBufferIsFilledToItsEnd) {
  std::vector<DWORD> ids(512);
  DWORD bytes = 0;
  ASSERT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
  ids.resize(bytes / sizeof(DWORD));
  EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
  DWORD one = 0;
  ASSERT_TRUE(K32EnumProcesses(&one, sizeof one, &bytes));
  EXPECT_EQ(bytes, sizeof(DWORD));
}

struct Worker {
  HANDLE go = nullptr;
  std::atomic<bool> spin{false};
  std::atomic<bool> stop{false};
};

DWORD WINAPI WaitThenSpin(LPVOID p) {
  auto* w = static_cast<Worker*>(p);
  WaitForSingleObject(w->go, INFINITE);
  volatile unsigned sink = 0;
  while (!w->stop.load()) sink = sink + 1;
  return 0;
}

TEST_F(ProcessDiagnostics, AThreadOpenedByIdShowsItsTimesAdvanceOnlyWhileItRuns) {
  Worker w;
  w.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, WaitThenSpin, &w, 0, &tid);
  ASSERT_NE(t, nullptr);
  HANDLE opened = OpenThread(THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, tid);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetThreadId(opened), tid);
  EXPECT_EQ(GetThreadPriority(opened), THREAD_PRIORITY_NORMAL);
  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(GetThreadTimes(opened, &created, &exited, &kernel, &user));
  const ULONGLONG waiting = Value(kernel) + Value(user);
  const ULONGLONG creation = Value(created);
  EXPECT_GT(creation, 0u);
  SetEvent(w.go);
  // Spinning: its times pass what they were (the host counts in clock ticks), explicitly waited for.
  ULONGLONG spinning = waiting;
  while (spinning <= waiting) {
    ASSERT_TRUE(GetThreadTimes(opened, &created, &exited, &kernel, &user));
    spinning = Value(kernel) + Value(user);
    Sleep(5);
  }
  EXPECT_EQ(Value(created), creation);
  w.stop = true;
  EXPECT_EQ(WaitForSingleObject(opened, INFINITE), WAIT_OBJECT_0);
  CloseHandle(opened);
  CloseHandle(t);
  CloseHandle(w.go);
  // An ended thread and an id the machine does not know cannot be opened.
  EXPECT_EQ(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
}

TEST_F(ProcessDiagnostics, GlobalFlagsWorkerFactoriesAndPowerTimesAnswerAsTheMachineIs) {
  EXPECT_EQ(RtlGetNtGlobalFlags(), 0u);
  plx_set_nt_global_flags(0x2000000);
  EXPECT_EQ(RtlGetNtGlobalFlags(), 0x2000000u);
  plx_set_nt_global_flags(0);
  HANDLE factory = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(NtCreateWorkerFactory(&factory, 0xF00FF, nullptr, nullptr, GetCurrentProcess(), nullptr, nullptr, 0, 0, 0),
            STATUS_NOT_SUPPORTED);
  EXPECT_EQ(factory, nullptr);
  for (const POWER_INFORMATION_LEVEL level : {LastWakeTime, LastSleepTime}) {
    ULONGLONG time = 99;
    EXPECT_EQ(CallNtPowerInformation(level, nullptr, 0, &time, sizeof time), STATUS_SUCCESS);
    EXPECT_EQ(time, 0u) << "the machine never sleeps";
    DWORD small = 0;
    EXPECT_EQ(CallNtPowerInformation(level, nullptr, 0, &small, sizeof small), STATUS_BUFFER_TOO_SMALL);
  }
  ULONGLONG other = 0;
  EXPECT_EQ(CallNtPowerInformation(static_cast<POWER_INFORMATION_LEVEL>(12), nullptr, 0, &other, sizeof other),
            STATUS_INVALID_PARAMETER);
}

}  // namespace
