// Threads: start, suspension, exit codes, identities, the current-thread pseudo handle and TLS.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

using thread_test = plx::testing::machine_test;

// Checks threads through their handles, exit codes, ids, suspend counts and TLS slots. Where a
// test needs to look at a thread that is still running, an event holds the thread until the test
// has done so. Results come back through a struct or captured locals that live on the test's
// stack, so a thread has to be waited for or joined before they go out of scope. The fields a test
// may read while the thread runs are atomic.
struct start_data {
  HANDLE release = nullptr;
  std::atomic<bool> ran{false};
  std::atomic<DWORD> seen_id{0};
  DWORD result = 0;
};

// Records that it ran and its id before it blocks. With a null release it returns at once, which
// the suspension test relies on.
DWORD WINAPI wait_then_return(LPVOID p) {
  auto* d = static_cast<start_data*>(p);
  d->ran = true;
  d->seen_id = GetCurrentThreadId();
  if (d->release) WaitForSingleObject(d->release, INFINITE);
  return d->result;
}

TEST_F(thread_test, HandleIsSignalledWithTheExitCodeWhenTheThreadReturns) {
  // The value 0xC0000005 looks like an exception status but must come back unchanged. None of the
  // three equals STILL_ACTIVE, which would make a finished thread look like a running one.
  for (const DWORD result : {0u, 42u, 0xC0000005u}) {
    start_data d;
    // Manual reset and initially unset: the thread stays blocked until SetEvent, so the
    // STILL_ACTIVE and timeout checks can't race with its end.
    d.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d.result = result;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, wait_then_return, &d, 0, &id);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(d.release);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, result);
    EXPECT_EQ(id, d.seen_id.load());
    EXPECT_EQ(GetThreadId(t), id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "a thread handle stays signalled";
    CloseHandle(t);
    CloseHandle(d.release);
  }
}

// Thread ids come from the space of process ids, and no thread has the id of its process.
TEST_F(thread_test, ThreadIdsNeverEqualTheirProcessId) {
  ASSERT_EQ(::gettid(), ::getpid());  // gtest runs the test on the main thread, whose host id is the process's
  EXPECT_NE(GetCurrentThreadId(), GetCurrentProcessId());
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  // Both ids are taken inside the new thread, because gettid answers only for its caller.
  struct ids {
    DWORD machine = 0;
    DWORD host = 0;
  } other;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* out = static_cast<ids*>(p);
        out->machine = GetCurrentThreadId();
        out->host = static_cast<DWORD>(::gettid());
        return 0;
      },
      &other, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetThreadId(t), other.machine);
  EXPECT_EQ(other.machine, other.host);  // a thread other than the main one keeps its host id
  EXPECT_NE(other.machine, GetCurrentThreadId());
  CloseHandle(t);
}

TEST_F(thread_test, ForkedChildKnowsItsOwnThreadId) {
  const DWORD parent = GetCurrentThreadId();  // the parent's thread has asked for its id before the fork
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child can't report through gtest, so its verdict is the exit status. _exit skips the exit
  // handlers and buffers copied from the parent.
  if (child == 0) {
    // An id remembered from before the fork would still be the parent's, so the child has to find
    // its own.
    const DWORD own = GetCurrentThreadId();
    ::_exit(own != GetCurrentProcessId() && own != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Suspend and resume return the count from before the call. The thread starts at 1, the suspend
// returns 1 and makes it 2, the first resume returns 2 and leaves 1, and the second returns 1 and
// lets it run.
TEST_F(thread_test, SuspendedThreadStartsWhenItsCountReachesZero) {
  start_data d;
  HANDLE t = CreateThread(nullptr, 0, wait_then_return, &d, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(GetThreadId(t), 0u);
  EXPECT_EQ(SuspendThread(t), 1u);
  // The short wait gives a thread that wrongly started the time to set ran before the flag is
  // checked.
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(d.ran.load());
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(d.ran.load());
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(d.ran.load());
  EXPECT_EQ(ResumeThread(t), 0u) << "a thread that is not suspended has a count of 0";
  CloseHandle(t);
}

// Its destructor sets the flag, so the flag shows whether the stack frame holding it was unwound.
struct sets_on_destruction {
  std::atomic<bool>* flag;
  ~sets_on_destruction() { *flag = true; }
};

std::atomic<bool> g_unwound{false};

DWORD WINAPI exit_early(LPVOID) {
  sets_on_destruction guard{&g_unwound};
  // Doesn't return, so the function has no return statement. The guard's destructor runs only if
  // ExitThread unwinds this frame.
  ExitThread(1234);
}

TEST_F(thread_test, ExitThreadUnwindsAndSetsTheExitCode) {
  HANDLE t = CreateThread(nullptr, 64 * 1024, exit_early, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_TRUE(g_unwound.load());
  CloseHandle(t);
}

TEST_F(thread_test, PseudoHandleDuplicatesIntoARealHandle) {
  HANDLE real = nullptr;
  DWORD tid = 0;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    tid = GetCurrentThreadId();
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it, so the
    // duplication has to happen on the thread it is meant to name.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    WaitForSingleObject(go, INFINITE);
  });
  while (!real) Sleep(1);
  EXPECT_NE(real, GetCurrentThread());
  EXPECT_EQ(GetThreadId(real), tid);
  EXPECT_EQ(WaitForSingleObject(real, 0), WAIT_TIMEOUT);
  SetEvent(go);
  other.join();
  EXPECT_EQ(WaitForSingleObject(real, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(real, &code));
  // The variable starts at 1, so the 0 was really written: a std::thread whose function returns
  // ends with exit code 0.
  EXPECT_EQ(code, 0u);
  // Waiting on yourself never succeeds.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
  CloseHandle(real);
  CloseHandle(go);
}

TEST_F(thread_test, BadThreadHandlesAndArguments) {
  // An open handle of the wrong type; the calls must refuse it just like a null or unknown handle.
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(e, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Failure is -1 and not 0, because 0 is a valid earlier count for a thread that isn't suspended.
  EXPECT_EQ(ResumeThread(e), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SuspendThread(reinterpret_cast<HANDLE>(0x4440)), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetThreadId(e), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // 0x1 isn't an accepted creation flag. The call must fail before a thread starts, since
  // wait_then_return would use the null argument.
  EXPECT_EQ(CreateThread(nullptr, 0, wait_then_return, nullptr, 0x1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(e);
}

TEST_F(thread_test, TlsSlotsArePerThreadAndClearedByFree) {
  const DWORD a = TlsAlloc();
  const DWORD b = TlsAlloc();
  ASSERT_NE(a, TLS_OUT_OF_INDEXES);
  ASSERT_NE(b, TLS_OUT_OF_INDEXES);
  EXPECT_NE(a, b);
  int x = 0, y = 0;
  EXPECT_TRUE(TlsSetValue(a, &x));
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(a), nullptr);
    // An empty slot also reads as null, so the last error tells it from a bad index: ERROR_SUCCESS
    // here, ERROR_INVALID_PARAMETER for slot 5000 below.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(TlsSetValue(a, &y));
    EXPECT_EQ(TlsGetValue(a), &y);
  }).join();
  EXPECT_EQ(TlsGetValue(a), &x);
  EXPECT_TRUE(TlsFree(a));
  // This has to come before the next TlsAlloc, which hands out the same index again and would make
  // the second free valid.
  EXPECT_FALSE(TlsFree(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Slot b is still held, so a is the lowest free index. It held &x when it was freed, and must
  // read as null now.
  const DWORD again = TlsAlloc();
  EXPECT_EQ(again, a) << "the lowest free slot is reused";
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a freed slot starts empty";
  EXPECT_FALSE(TlsSetValue(5000, &x));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TlsGetValue(5000), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  TlsFree(again);
  TlsFree(b);
}


}  // namespace
