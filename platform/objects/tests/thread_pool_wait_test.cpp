// Thread-pool waits: when callbacks run and with what, how each form of unregistration ends a wait, and
// waits on objects that end badly (an abandoned mutex, a process that exits).
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

// Machine milliseconds; under the profile's time scale a second of machine time is 10 ms.
constexpr double k_time_scale = 100.0;
// How long a test waits for something that must happen: a minute of real time.
constexpr DWORD k_patience = 6'000'000;

class ThreadPoolWait : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = k_time_scale;
    return p;
  }
};

// What the callbacks saw; `called` is released once per callback.
struct probe {
  probe() : called(CreateSemaphoreW(nullptr, 0, 1000, nullptr)) {}
  ~probe() { CloseHandle(called); }
  HANDLE called;
  std::atomic<int> count{0};
  std::atomic<int> timeouts{0};
  std::atomic<int> signals{0};

  void record(BOOLEAN timed_out) {
    ++(timed_out ? timeouts : signals);
    ++count;
    ReleaseSemaphore(called, 1, nullptr);
  }
  bool wait_calls(int n) {
    for (int i = 0; i < n; ++i) {
      if (WaitForSingleObject(called, k_patience) != WAIT_OBJECT_0) return false;
    }
    return true;
  }
};

void CALLBACK record_call(PVOID context, BOOLEAN timed_out) { static_cast<probe*>(context)->record(timed_out); }

TEST_F(ThreadPoolWait, OneShotWaitReportsSignalOrTimeout) {
  struct row {
    const char* name;
    BOOL signalled;
    ULONG milliseconds;
    BOOLEAN timed_out;
  };
  const row rows[] = {
      {"signalled, no timeout", TRUE, INFINITE, FALSE},
      {"signalled, zero timeout", TRUE, 0, FALSE},
      {"unsignalled, zero timeout", FALSE, 0, TRUE},
      {"unsignalled, timeout", FALSE, 1000, TRUE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    HANDLE event = CreateEventW(nullptr, TRUE, r.signalled, nullptr);
    probe p;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &p, r.milliseconds, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(p.wait_calls(1));
    ASSERT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    EXPECT_EQ(p.count, 1) << "a manual-reset event stays set, yet a one-shot wait calls back once";
    EXPECT_EQ(p.timeouts, r.timed_out ? 1 : 0);
    CloseHandle(event);
  }
}

TEST_F(ThreadPoolWait, RepeatingWaitCallsBackForEverySignalAndEveryTimeout) {
  // Each release of the semaphore is taken by one wait and gives one callback.
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 10, nullptr);
  probe signals;
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, semaphore, record_call, &signals, INFINITE, WT_EXECUTEDEFAULT));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    ASSERT_TRUE(signals.wait_calls(1));
  }
  ASSERT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(signals.signals, 3);
  EXPECT_EQ(signals.timeouts, 0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT) << "every release was consumed by the wait";

  // Without a signal the timer starts again after each callback.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  probe timeouts;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, never, record_call, &timeouts, 500, WT_EXECUTEDEFAULT));
  ASSERT_TRUE(timeouts.wait_calls(3));
  ASSERT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  const int after_unregistration = timeouts.count;
  EXPECT_GE(after_unregistration, 3);
  EXPECT_EQ(timeouts.signals, 0);
  // The blocking unregistration returned after the last callback: the count never moves again.
  Sleep(2000);
  EXPECT_EQ(timeouts.count, after_unregistration);
  CloseHandle(semaphore);
  CloseHandle(never);
}

DWORD WINAPI take_mutex_and_end(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), 0) == WAIT_OBJECT_0 ? 0 : 1;
}

struct mutex_probe {
  probe p;
  HANDLE mutex = nullptr;
  std::atomic<bool> released{false};
};

void CALLBACK release_mutex(PVOID context, BOOLEAN timed_out) {
  auto* m = static_cast<mutex_probe*>(context);
  // The wait took the mutex for the wait thread, where the callback runs.
  m->released = ReleaseMutex(m->mutex) != FALSE;
  m->p.record(timed_out);
}

TEST_F(ThreadPoolWait, AbandonedMutexCountsAsSignalledAndIsOwnedByTheWaitThread) {
  mutex_probe m;
  m.mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, take_mutex_and_end, m.mutex, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, k_patience), WAIT_OBJECT_0);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  ASSERT_EQ(code, 0u);

  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, m.mutex, release_mutex, &m, INFINITE, WT_EXECUTEONLYONCE));
  ASSERT_TRUE(m.p.wait_calls(1));
  ASSERT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(m.p.signals, 1);
  EXPECT_TRUE(m.released);
  EXPECT_EQ(WaitForSingleObject(m.mutex, 0), WAIT_OBJECT_0) << "the abandonment went to the wait, once";
  EXPECT_TRUE(ReleaseMutex(m.mutex));
  CloseHandle(thread);
  CloseHandle(m.mutex);
}

struct process_probe {
  probe p;
  HANDLE process = nullptr;
  std::atomic<DWORD> exit_code{0};
};

void CALLBACK read_exit_code(PVOID context, BOOLEAN timed_out) {
  auto* pp = static_cast<process_probe*>(context);
  DWORD code = 0;
  if (GetExitCodeProcess(pp->process, &code)) pp->exit_code = code;
  pp->p.record(timed_out);
}

TEST_F(ThreadPoolWait, ProcessThatExitsSignalsTheWait) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/peer.exe"));
  std::wstring command_line = L"\"C:\\Program Files\\Test\\peer.exe\" exit 2a";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &si, &pi))
      << GetLastError();
  process_probe pp;
  pp.process = pi.hProcess;
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, pi.hProcess, read_exit_code, &pp, INFINITE, WT_EXECUTEONLYONCE));
  ASSERT_EQ(ResumeThread(pi.hThread), 1u);
  ASSERT_TRUE(pp.p.wait_calls(1));
  ASSERT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(pp.p.signals, 1);
  EXPECT_EQ(pp.exit_code, 0x2Au);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// A callback that stays inside until released, so unregistrations meet it running.
struct blocking_probe {
  probe p;
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> returned{0};
  DWORD pause_ms = 0;  // a pause before returning, for the blocking unregistration to wait through
  ~blocking_probe() {
    CloseHandle(entered);
    CloseHandle(release);
  }
};

void CALLBACK block_until_released(PVOID context, BOOLEAN timed_out) {
  auto* b = static_cast<blocking_probe*>(context);
  b->p.record(timed_out);
  SetEvent(b->entered);
  WaitForSingleObject(b->release, k_patience);
  if (b->pause_ms) Sleep(b->pause_ms);
  ++b->returned;
}

TEST_F(ThreadPoolWait, UnregistrationMeetingARunningCallback) {
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);

  {
    SCOPED_TRACE("no completion event: returns at once, reporting the running callback");
    blocking_probe b;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, block_until_released, &b, INFINITE, WT_EXECUTEDEFAULT));
    ASSERT_EQ(WaitForSingleObject(b.entered, k_patience), WAIT_OBJECT_0);
    SetLastError(0);
    EXPECT_FALSE(UnregisterWait(wait));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(b.returned, 0);
    // No callback starts after the unregistration, even for a signal that comes later.
    ASSERT_TRUE(SetEvent(event));
    SetEvent(b.release);
    Sleep(2000);
    EXPECT_EQ(b.p.count, 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the ended wait did not take the signal";
  }
  {
    SCOPED_TRACE("a completion event: signalled once the callback returned");
    ASSERT_TRUE(SetEvent(event));
    blocking_probe b;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, block_until_released, &b, INFINITE, WT_EXECUTEDEFAULT));
    ASSERT_EQ(WaitForSingleObject(b.entered, k_patience), WAIT_OBJECT_0);
    EXPECT_TRUE(UnregisterWaitEx(wait, done));
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT) << "the callback is still inside";
    SetEvent(b.release);
    ASSERT_EQ(WaitForSingleObject(done, k_patience), WAIT_OBJECT_0);
    EXPECT_EQ(b.returned, 1);
    CloseHandle(done);
  }
  {
    SCOPED_TRACE("INVALID_HANDLE_VALUE: returns after the callback returned");
    ASSERT_TRUE(SetEvent(event));
    blocking_probe b;
    b.pause_ms = 1000;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, block_until_released, &b, INFINITE, WT_EXECUTEDEFAULT));
    ASSERT_EQ(WaitForSingleObject(b.entered, k_patience), WAIT_OBJECT_0);
    SetEvent(b.release);
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    EXPECT_EQ(b.returned, 1);
  }
  CloseHandle(event);
}

TEST_F(ThreadPoolWait, IdleWaitUnregistersAndAWaitHandleIsRemovedOnce) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE completions[] = {nullptr, INVALID_HANDLE_VALUE, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  for (HANDLE completion : completions) {
    probe p;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &p, INFINITE, WT_EXECUTEDEFAULT));
    EXPECT_TRUE(UnregisterWaitEx(wait, completion));
    if (completion && completion != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(WaitForSingleObject(completion, k_patience), WAIT_OBJECT_0);
    }
    SetLastError(0);
    EXPECT_FALSE(UnregisterWaitEx(wait, completion)) << "a second removal";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(p.count, 0);
  }
  CloseHandle(completions[2]);

  // A one-shot wait whose callback ran is still a registration until it is unregistered.
  ASSERT_TRUE(SetEvent(event));
  probe once;
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, record_call, &once, INFINITE, WT_EXECUTEONLYONCE));
  ASSERT_TRUE(once.wait_calls(1));
  // The probe is released from inside the callback, so only a blocking removal is sure to find it returned.
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  SetLastError(0);
  EXPECT_FALSE(UnregisterWait(wait));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

struct self_unregistering {
  probe p;
  HANDLE wait = nullptr;
  HANDLE completion = nullptr;
  HANDLE registered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<BOOL> result{TRUE};
  std::atomic<DWORD> error{0};
  ~self_unregistering() { CloseHandle(registered); }
};

void CALLBACK unregister_self(PVOID context, BOOLEAN timed_out) {
  auto* s = static_cast<self_unregistering*>(context);
  WaitForSingleObject(s->registered, k_patience);  // the handle is the caller's once Register returned
  if (s->p.count == 0) {
    SetLastError(0);
    s->result = UnregisterWaitEx(s->wait, s->completion);
    s->error = GetLastError();
  }
  s->p.record(timed_out);
}

TEST_F(ThreadPoolWait, CallbackThatUnregistersItsOwnWait) {
  struct row {
    const char* name;
    bool with_event;
    HANDLE completion;
    BOOL result;
    DWORD error;
  };
  const row rows[] = {
      {"no completion event", false, nullptr, FALSE, ERROR_IO_PENDING},
      {"INVALID_HANDLE_VALUE does not wait for itself", false, INVALID_HANDLE_VALUE, FALSE, ERROR_IO_PENDING},
      {"a completion event", true, nullptr, TRUE, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A manual-reset event stays set: only the unregistration stops the callbacks.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    self_unregistering s;
    HANDLE done = r.with_event ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    s.completion = r.with_event ? done : r.completion;
    ASSERT_TRUE(RegisterWaitForSingleObject(&s.wait, event, unregister_self, &s, INFINITE, WT_EXECUTEDEFAULT));
    SetEvent(s.registered);
    ASSERT_TRUE(s.p.wait_calls(1));
    if (done) {
      ASSERT_EQ(WaitForSingleObject(done, k_patience), WAIT_OBJECT_0);
      EXPECT_EQ(s.p.count, 1);
      CloseHandle(done);
    } else {
      Sleep(2000);
      EXPECT_EQ(s.p.count, 1);
    }
    EXPECT_EQ(s.result, r.result);
    if (!r.result) {
      EXPECT_EQ(s.error, r.error);
    }
    EXPECT_FALSE(UnregisterWait(s.wait)) << "already removed by the callback";
    CloseHandle(event);
  }
}

TEST_F(ThreadPoolWait, RefusedRegistrations) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  probe p;
  HANDLE wait = nullptr;
  SetLastError(0);
  EXPECT_FALSE(RegisterWaitForSingleObject(nullptr, event, record_call, &p, INFINITE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(RegisterWaitForSingleObject(&wait, event, nullptr, &p, INFINITE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  EXPECT_FALSE(RegisterWaitForSingleObject(&wait, closed, record_call, &p, INFINITE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(UnregisterWait(event)) << "an object handle is no wait handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The wait keeps its own reference: closing the caller's handle does not end it.
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, copy, record_call, &p, INFINITE, WT_EXECUTEONLYONCE));
  CloseHandle(copy);
  ASSERT_TRUE(SetEvent(event));
  ASSERT_TRUE(p.wait_calls(1));
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(p.signals, 1);
  CloseHandle(event);
}

}  // namespace
