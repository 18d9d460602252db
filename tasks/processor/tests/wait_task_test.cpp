#include <gtest/gtest.h>

#include "base/diagnostics/tests/report_recorder.h"
#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "tasks/processor/tests/processor_support.h"
#include "tasks/processor/tasks/wait_task.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;

class WaitTask : public scaled_machine_test {
 protected:
  HANDLE new_event() {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(e, nullptr);
    return e;
  }
  std::size_t live_waits() const { return detail::ValidRegCallbackHandles::count(); }
};

// Every registration is taken out of the set when its task completes: by the object, by the timeout or
// by a cancellation.
TEST_F(WaitTask, EveryCompletionAccountsForItsRegistration) {
  task_container container;
  HANDLE signalled = new_event();
  HANDLE never = new_event();
  const std::size_t before = live_waits();
  auto by_object = wait_for_object(container, "object", signalled, nullptr, infinite,
                                   [](bool timed_out) -> unsigned long { return timed_out ? 1 : 2; });
  auto by_timeout = wait_for_object(container, "timeout", never, nullptr, 0, [](bool timed_out) -> unsigned long {
    return timed_out ? 1 : 2;
  });
  auto cancelled = wait_for_object(container, "cancelled", never, nullptr, infinite, [](bool) {});
  SetEvent(signalled);
  EXPECT_EQ(by_object.get(), 2u);
  EXPECT_EQ(by_timeout.get(), 1u);
  EXPECT_EQ(live_waits(), before + 1);
  cancelled.cancel();
  EXPECT_THROW(cancelled.get(), canceled_exception);
  EXPECT_TRUE(container.cancel_and_wait(infinite));
  EXPECT_EQ(live_waits(), before);
  CloseHandle(signalled);
  CloseHandle(never);
}

DWORD WINAPI take_mutex_and_end(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE) == WAIT_OBJECT_0 ? 0 : 1;
}

TEST_F(WaitTask, AbandonedMutexCompletesTheWait) {
  task_container container;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE owner = CreateThread(nullptr, 0, take_mutex_and_end, mutex, 0, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(WaitForSingleObject(owner, INFINITE), WAIT_OBJECT_0);
  auto waited = wait_for_object(container, "mutex", mutex, nullptr, infinite, [mutex](bool timed_out) -> unsigned long {
    // The wait thread owns the abandoned mutex now.
    return !timed_out && ReleaseMutex(mutex) ? 1 : 0;
  });
  EXPECT_EQ(waited.get(), 1u);
  CloseHandle(owner);
  CloseHandle(mutex);
}

TEST_F(WaitTask, ProcessThatExitsCompletesTheWait) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/peer.exe"));
  std::wstring command_line = L"\"C:\\Program Files\\Test\\peer.exe\" exit 2a";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &si, &pi))
      << GetLastError();
  task_container container;
  HANDLE process = pi.hProcess;
  auto exited = wait_for_object(container, "process", process, nullptr, infinite, [process](bool timed_out) -> unsigned long {
    DWORD code = 0;
    return !timed_out && GetExitCodeProcess(process, &code) ? code : 0;
  });
  ResumeThread(pi.hThread);
  EXPECT_EQ(exited.get(), 0x2Au);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(WaitTask, DoubleRemovalIsReportedOnce) {
  plx::testing::report_recorder recorder;
  HANDLE fake = reinterpret_cast<HANDLE>(0x5150);
  detail::ValidRegCallbackHandles::add(fake);
  EXPECT_TRUE(detail::ValidRegCallbackHandles::remove(fake));
  EXPECT_FALSE(detail::ValidRegCallbackHandles::remove(fake));
  EXPECT_FALSE(detail::ValidRegCallbackHandles::remove(fake));
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Invalid RegisterWaitForSingleObject handle");
}

TEST_F(WaitTask, RefusedRegistrationThrowsWithTheLastError) {
  task_container container;
  try {
    wait_for_object(container, "refused", reinterpret_cast<HANDLE>(0x7FF0), nullptr, infinite, [](bool) {});
    FAIL();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), ERROR_INVALID_HANDLE);
    EXPECT_STREQ(e.what(), "plx::tasklib::detail::task_with_wait_object_base<void>::Register");
  }
  EXPECT_TRUE(container.cancel_and_wait(infinite));
}

}  // namespace
