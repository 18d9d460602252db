// Critical sections: recursion, ownership, mutual exclusion and allocation failure.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/critical_sections.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/objects/objects.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace {

using critical_section_test = plx::testing::machine_test;

// These tests drive critical sections through real threads, since the owner can always re-enter
// and only another thread can show that a section is held. They check the visible fields and the
// lock word after each step, count collisions under contention, and use a heap exhaustion scope to
// make initialisation fail. Helper threads are joined, or signal an event, before their results
// are read.
TEST_F(critical_section_test, OwnerReentersAndOthersWaitUntilTheLastLeave) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EnterCriticalSection(&cs);
  EXPECT_EQ(cs.recursion, 3);
  EXPECT_EQ(cs.owning_thread, GetCurrentThreadId());

  // Tries from a new thread, because a try by the owner would succeed as recursion. A successful
  // try is undone at once, so the probe leaves the section as it found it.
  auto other_try = [&cs] {
    BOOL got = FALSE;
    std::thread([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    }).join();
    return got;
  };
  // The section was entered three times, so two leaves bring the recursion from 3 to 1 and it
  // stays closed to others.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(other_try()) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.owning_thread, 0u);
  EXPECT_TRUE(other_try());
  DeleteCriticalSection(&cs);
}

TEST_F(critical_section_test, LeaveByAThreadThatDoesNotOwnItChangesNothing) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionEx(&cs, 0, CRITICAL_SECTION_NO_DEBUG_INFO));
  EnterCriticalSection(&cs);
  // Joined first, so the foreign leave has finished before the owner's fields are checked.
  std::thread([&] { LeaveCriticalSection(&cs); }).join();
  EXPECT_EQ(cs.recursion, 1);
  EXPECT_EQ(cs.owning_thread, GetCurrentThreadId());
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST_F(critical_section_test, ExcludesOtherThreads) {
  // 4000: mostly spinning; 1: mostly sleeping, and woken one at a time.
  for (const DWORD spin : {4000u, 1u}) {
    SCOPED_TRACE(spin);
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, spin));
    constexpr int threads = 4, rounds = 20000;
    int counter = 0;  // unprotected except by the section
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) {
          EnterCriticalSection(&cs);
          EnterCriticalSection(&cs);  // recursion inside contention
          // fetch_add returns the value before the addition, so anything but 0 means that another
          // thread is between the enter and the leave.
          if (inside.fetch_add(1) != 0) overlap = true;
          ++counter;
          inside.fetch_sub(1);
          LeaveCriticalSection(&cs);
          LeaveCriticalSection(&cs);
        }
      });
    }
    for (auto& t : pool) t.join();
    EXPECT_FALSE(overlap);
    // 4 threads of 20000 rounds make 80000; a lost update of the plain int would leave it lower.
    EXPECT_EQ(counter, threads * rounds);
    DeleteCriticalSection(&cs);
  }
}

// The lock word counts the threads asleep on the section (from bit 2; bit 0: held, bit 1: a wake on its way),
// so that a release makes the wake call only while one sleeps: once the sleeper has the section, nobody is
// counted and no wake is on its way any more.
TEST_F(critical_section_test, ASleeperIsCountedOnTheSectionUntilItHasIt) {
  CRITICAL_SECTION cs;
  // A spin count of 1 makes the second thread give up spinning and go to sleep soon.
  ASSERT_TRUE(InitializeCriticalSectionEx(&cs, 1, CRITICAL_SECTION_NO_DEBUG_INFO));
  // Read atomically because the other thread changes the word at the same time.
  const auto word = [&cs] { return std::atomic_ref<ULONG_PTR>(cs.reserved[0]).load(); };
  EnterCriticalSection(&cs);
  EXPECT_EQ(word(), 1u);
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A plain variable is enough: the other thread writes it before SetEvent, and it is read here
  // only after the wait on that event.
  ULONG_PTR word_while_other_holds = 0;
  std::thread other([&] {
    EnterCriticalSection(&cs);
    word_while_other_holds = word();
    SetEvent(entered);
    WaitForSingleObject(leave, INFINITE);
    LeaveCriticalSection(&cs);
  });
  while (word() == 1u) SwitchToThread();  // until the other thread is about to sleep
  // 5 is bit 0 for held (1) plus one sleeper counted from bit 2 (4).
  EXPECT_EQ(word(), 5u) << "held, one sleeper";
  LeaveCriticalSection(&cs);
  ASSERT_EQ(WaitForSingleObject(entered, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(word_while_other_holds, 1u) << "the woken thread holds it with no sleeper counted";
  // The other thread keeps the section until leave is set, so this try has to fail.
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  SetEvent(leave);
  other.join();
  EXPECT_EQ(word(), 0u);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  CloseHandle(entered);
  CloseHandle(leave);
  DeleteCriticalSection(&cs);
}

TEST_F(critical_section_test, InitializationFailsWithoutMemory) {
  CRITICAL_SECTION cs{};
  {
    // The exhaustion ends with this block, so the same section can be initialised successfully
    // below.
    plx::platform::heap_exhaustion_scope exhausted;
    // Cleared before each call, so that the error read afterwards comes from that call.
    SetLastError(0);
    EXPECT_FALSE(InitializeCriticalSectionEx(&cs, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(0);
    EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&cs, 100));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 100));
  EXPECT_EQ(cs.spin_count, 100u);
  DeleteCriticalSection(&cs);
}

TEST_F(critical_section_test, WithoutDebugInformationNeedsNoMemory) {
  CRITICAL_SECTION cs{};
  {
    plx::platform::heap_exhaustion_scope exhausted;
    ASSERT_TRUE(InitializeCriticalSectionEx(&cs, 10, CRITICAL_SECTION_NO_DEBUG_INFO));
  }
  EnterCriticalSection(&cs);
  // Starts as TRUE, so the check passes only if the thread really stored a failed try.
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

// Carries the code of a structured exception out of the translator as a C++ exception that the
// test can catch by type.
struct no_memory {
  unsigned code;
};

TEST_F(critical_section_test, InitializeWithoutMemoryRaisesNoMemory) {
  // InitializeCriticalSection returns nothing, so its failure arrives as a structured exception;
  // the translator turns that into no_memory. The previous translator is kept and put back at the
  // end.
  const auto previous = _set_se_translator([](unsigned code, EXCEPTION_POINTERS*) { throw no_memory{code}; });
  CRITICAL_SECTION cs{};
  {
    plx::platform::heap_exhaustion_scope exhausted;
    try {
      InitializeCriticalSection(&cs);
      // Reached only if the call returns normally, which is itself the failure.
      ADD_FAILURE() << "initialised without memory";
    } catch (const no_memory& e) {
      EXPECT_EQ(e.code, 0xC0000017u);
    }
  }
  _set_se_translator(previous);
}

}  // namespace
