// Who a change to a kernel object wakes, how many unnamed and named objects a process and the machine hold,
// and unnamed objects shared with a child process through inheritance.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/detail/object_table.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::detail::calling_thread_wakeups;
using plx::platform::detail::threads_waiting_on;

using object_wake_test = plx::testing::machine_test;

// Returns once `n` threads are linked into the wait list of `h` (they are asleep or about to be).
void until_waiting(HANDLE h, std::size_t n) {
  while (threads_waiting_on(h) < n) Sleep(1);
}

TEST_F(object_wake_test, ChangesToOtherObjectsWakeNoWaiter) {
  struct row {
    const wchar_t* watched;  // name of the event the thread waits on (nullptr: unnamed)
    const wchar_t* busy;     // name of the event that changes 10,000 times
    bool with_semaphore;     // the thread waits on a semaphore as well (wait-any)
  };
  const row rows[] = {{nullptr, nullptr, false}, {L"watched", L"busy", false}, {nullptr, L"busy", true}};
  for (const auto& r : rows) {
    HANDLE watched = CreateEventW(nullptr, FALSE, FALSE, r.watched);
    HANDLE busy = CreateEventW(nullptr, FALSE, FALSE, r.busy);
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    ASSERT_TRUE(watched && busy && sem);
    std::uint64_t wakeups = 0;
    DWORD result = 0;
    std::thread waiter([&] {
      const HANDLE objects[] = {watched, sem};
      const std::uint64_t before = calling_thread_wakeups();
      result = WaitForMultipleObjects(r.with_semaphore ? 2 : 1, objects, FALSE, INFINITE);
      wakeups = calling_thread_wakeups() - before;
    });
    until_waiting(watched, 1);
    for (int i = 0; i < 10000; ++i) {
      ASSERT_TRUE(SetEvent(busy));
      ASSERT_TRUE(ResetEvent(busy));
    }
    EXPECT_EQ(threads_waiting_on(busy), 0u);
    ASSERT_TRUE(SetEvent(watched));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_GE(wakeups, 1u);
    EXPECT_LE(wakeups, 2u) << "woken by changes to another object";
    EXPECT_EQ(threads_waiting_on(watched), 0u) << "the wait unlinked itself";
    CloseHandle(watched);
    CloseHandle(busy);
    CloseHandle(sem);
  }
}

TEST_F(object_wake_test, ReleaseWakesEveryWaiterOfTheObject) {
  HANDLE sem = CreateSemaphoreW(nullptr, 0, 3, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      if (WaitForSingleObject(sem, INFINITE) == WAIT_OBJECT_0) ++done;
    });
  }
  until_waiting(sem, 3);
  ASSERT_TRUE(ReleaseSemaphore(sem, 3, nullptr));
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), 3);
  CloseHandle(sem);
}

TEST_F(object_wake_test, AProcessHoldsAHundredThousandUnnamedObjectsAndReusesClosedOnes) {
  constexpr int k_count = 100000;
  for (int round = 0; round < 2; ++round) {
    std::vector<HANDLE> events;
    events.reserve(k_count);
    for (int i = 0; i < k_count; ++i) {
      HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      ASSERT_NE(e, nullptr) << "event " << i << ", error " << GetLastError();
      events.push_back(e);
    }
    // Each is an object of its own.
    ASSERT_TRUE(SetEvent(events[k_count / 2]));
    EXPECT_EQ(WaitForSingleObject(events[k_count / 2], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[k_count / 2 + 1], 0), WAIT_TIMEOUT);
    // The machine's named objects are untouched by them.
    HANDLE named = CreateMutexW(nullptr, FALSE, L"still-room");
    EXPECT_NE(named, nullptr);
    CloseHandle(named);
    for (HANDLE e : events) ASSERT_TRUE(CloseHandle(e));
  }
}

TEST_F(object_wake_test, AFullMachineRefusesNamedObjectsWithNoSystemResourcesAndReusesAClosedSlot) {
  namespace d = plx::platform::detail;
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"made-before");
  ASSERT_NE(first, nullptr);
  // Every other slot taken (as 130,000 named objects would take them), each held by this process.
  const std::shared_ptr<d::kernel_mapping> m = d::kernel();
  std::vector<std::uint32_t> taken;
  {
    d::kernel_lock lock(*m);
    std::uint32_t index = 0;
    while (d::allocate_object(lock.region(), d::object_type::event, std::string(), index)) {
      if (!d::reference_object(lock.region(), index, true)) break;
      taken.push_back(index);
    }
  }
  EXPECT_GE(taken.size(), 65536u);
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"one-too-many"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  // Unnamed objects do not need the machine's slots, and existing names still open.
  HANDLE unnamed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(unnamed, nullptr);
  CloseHandle(unnamed);
  HANDLE again = OpenEventW(SYNCHRONIZE, FALSE, L"made-before");
  ASSERT_NE(again, nullptr);
  // The last handle's close frees the slot for the next name.
  CloseHandle(again);
  CloseHandle(first);
  HANDLE next = CreateEventW(nullptr, TRUE, FALSE, L"one-too-many");
  EXPECT_NE(next, nullptr) << GetLastError();
  CloseHandle(next);
  {
    d::kernel_lock lock(*m);
    for (const std::uint32_t index : taken) d::drop_self_reference(lock.region(), index);
  }
}

class object_wake_process_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/obj_peer.exe"), "obj_peer");
  }

  PROCESS_INFORMATION start(const std::wstring& arguments, BOOL inherit) {
    std::wstring line = L"\"C:\\Program Files\\Test\\obj_peer.exe\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    return pi;
  }

  static DWORD finish(PROCESS_INFORMATION& pi) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
};

std::wstring value_of(HANDLE h) { return std::to_wstring(reinterpret_cast<ULONG_PTR>(h)); }

TEST_F(object_wake_process_test, ANamedObjectIsSeenByAnotherProcessAfterSeventyThousandOthers) {
  std::vector<HANDLE> others;
  for (int i = 0; i < 70000; ++i) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, (L"other-" + std::to_wstring(i)).c_str());
    ASSERT_NE(e, nullptr) << "named event " << i << ", error " << GetLastError();
    others.push_back(e);
  }
  HANDLE target = CreateEventW(nullptr, TRUE, FALSE, L"Global\\after-many");
  ASSERT_NE(target, nullptr);
  PROCESS_INFORMATION pi = start(L"set-event Global\\after-many", FALSE);
  EXPECT_EQ(finish(pi), 0u);
  EXPECT_EQ(WaitForSingleObject(target, 0), WAIT_OBJECT_0);
  // A name found again among them names the same object.
  HANDLE again = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"other-69999");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(SetEvent(again));
  EXPECT_EQ(WaitForSingleObject(others.back(), 0), WAIT_OBJECT_0);
  CloseHandle(again);
  for (HANDLE e : others) CloseHandle(e);
  CloseHandle(target);
}

TEST_F(object_wake_process_test, AChildWaitsOnAnUnnamedEventItInherited) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  // Below the inherited values, so that the child's own handles cannot take its value.
  HANDLE absent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // made inheritable afterwards
  ASSERT_TRUE(ready && go && absent);
  ASSERT_TRUE(SetHandleInformation(go, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  PROCESS_INFORMATION pi =
      start(L"wait-inherited " + value_of(go) + L" " + value_of(ready) + L" " + value_of(absent), TRUE);
  // Ready comes from the child's set of the inherited handle; a child that failed ends instead.
  const HANDLE first[] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, first, FALSE, INFINITE), WAIT_OBJECT_0);
  until_waiting(go, 1);
  ASSERT_TRUE(SetEvent(go));
  EXPECT_EQ(finish(pi), 0u);
  // The child took the auto-reset event's signal.
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_TIMEOUT);
  CloseHandle(ready);
  CloseHandle(go);
  CloseHandle(absent);
}

}  // namespace
