// Job objects and the session-wide process list: a job ends its members and the processes they start after
// the assignment, closing it ends nothing, and WTSEnumerateProcessesW reports each process's session, image
// name and user.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"
#include "platform/processes/jobs.h"
#include "platform/machine/sessions/session_processes.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {
namespace {

constexpr const wchar_t* k_tree = L"C:\\Program Files\\Test\\tree_peer.exe";

class JobObjects : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_peer(machine().host_c("Program Files/Test/tree_peer.exe"), "tree_peer");
  }
  void TearDown() override {
    for (HANDLE h : opened_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    for (HANDLE h : threads_) CloseHandle(h);
    machine_test::TearDown();
  }

  // A chain of depth + 1 tree peers, created suspended; `started` is set once its last process runs.
  PROCESS_INFORMATION start_suspended(int depth, const std::wstring& event) {
    std::wstring line = L"\"" + std::wstring(k_tree) + L"\" " + std::to_wstring(depth) + L" " + event;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &si, &pi));
    opened_.push_back(pi.hProcess);
    threads_.push_back(pi.hThread);
    return pi;
  }
  // Handles of every descendant of `pid` (opened while they run, so their ends can be read later).
  std::vector<HANDLE> open_descendants(DWORD pid) {
    std::vector<DWORD> family{pid};
    std::vector<HANDLE> out;
    for (bool grew = true; grew;) {
      grew = false;
      HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
      PROCESSENTRY32W e{};
      e.dwSize = sizeof(e);
      for (BOOL ok = Process32FirstW(snapshot, &e); ok; ok = Process32NextW(snapshot, &e)) {
        if (std::find(family.begin(), family.end(), e.th32ParentProcessID) != family.end() &&
            std::find(family.begin(), family.end(), e.th32ProcessID) == family.end()) {
          family.push_back(e.th32ProcessID);
          HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                 e.th32ProcessID);
          EXPECT_TRUE(h);
          out.push_back(h);
          opened_.push_back(h);
          grew = true;
        }
      }
      CloseHandle(snapshot);
    }
    return out;
  }
  static DWORD exit_code(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    return code;
  }

  std::vector<HANDLE> opened_;
  std::vector<HANDLE> threads_;
};

TEST_F(JobObjects, TerminatingAJobEndsItsMemberAndWhatItStartedAfterTheAssignment) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"job-tree-ready");
  HANDLE outsider_ready = CreateEventW(nullptr, TRUE, FALSE, L"job-outsider-ready");
  const PROCESS_INFORMATION outsider = start_suspended(0, L"job-outsider-ready");
  const PROCESS_INFORMATION root = start_suspended(2, L"job-tree-ready");
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_TRUE(job);
  ASSERT_TRUE(AssignProcessToJobObject(job, root.hProcess));
  // Assigning again to the same job is fine; to another one is refused.
  EXPECT_TRUE(AssignProcessToJobObject(job, root.hProcess));
  HANDLE other = CreateJobObjectW(nullptr, nullptr);
  EXPECT_FALSE(AssignProcessToJobObject(other, root.hProcess));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(other);
  ASSERT_EQ(ResumeThread(root.hThread), 1u);
  ASSERT_EQ(ResumeThread(outsider.hThread), 1u);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(outsider_ready, INFINITE), WAIT_OBJECT_0);
  const std::vector<HANDLE> descendants = open_descendants(root.dwProcessId);
  ASSERT_EQ(descendants.size(), 2u);
  for (HANDLE h : descendants) {
    BOOL member = FALSE;
    ASSERT_TRUE(IsProcessInJob(h, job, &member));
    EXPECT_TRUE(member);
  }
  BOOL member = TRUE;
  ASSERT_TRUE(IsProcessInJob(outsider.hProcess, nullptr, &member));
  EXPECT_FALSE(member);

  ASSERT_TRUE(TerminateJobObject(job, 0xC0DE0666));
  EXPECT_EQ(exit_code(root.hProcess), 0xC0DE0666u);
  for (HANDLE h : descendants) EXPECT_EQ(exit_code(h), 0xC0DE0666u);
  EXPECT_EQ(WaitForSingleObject(outsider.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // An ended process cannot join a job.
  HANDLE later = CreateJobObjectW(nullptr, nullptr);
  EXPECT_FALSE(AssignProcessToJobObject(later, root.hProcess));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(later);
  CloseHandle(job);
  CloseHandle(ready);
  CloseHandle(outsider_ready);
}

TEST_F(JobObjects, ClosingAJobWithoutLimitsLeavesItsProcessesRunning) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"job-close-ready");
  const PROCESS_INFORMATION root = start_suspended(1, L"job-close-ready");
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_TRUE(AssignProcessToJobObject(job, root.hProcess));
  ASSERT_EQ(ResumeThread(root.hThread), 1u);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  const std::vector<HANDLE> descendants = open_descendants(root.dwProcessId);
  ASSERT_EQ(descendants.size(), 1u);
  ASSERT_TRUE(CloseHandle(job));
  EXPECT_EQ(WaitForSingleObject(root.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(descendants[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The closed job's handle is gone, and a named job is not kept.
  EXPECT_FALSE(TerminateJobObject(job, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateJobObjectW(nullptr, L"named"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  CloseHandle(ready);
}

TEST_F(JobObjects, TheSessionProcessListNamesEachProcessWithItsSessionAndUser) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"wts-ready");
  const PROCESS_INFORMATION peer = start_suspended(0, L"wts-ready");
  ASSERT_EQ(ResumeThread(peer.hThread), 1u);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  PWTS_PROCESS_INFOW list = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count));
  const WTS_PROCESS_INFOW* found = nullptr;
  for (DWORD i = 0; i < count; ++i) {
    if (list[i].ProcessId == peer.dwProcessId) found = &list[i];
  }
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->pProcessName, L"tree_peer.exe");
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(peer.dwProcessId, &session));
  EXPECT_EQ(found->SessionId, session);
  ASSERT_NE(found->pUserSid, nullptr);
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(found->pUserSid, &text));
  EXPECT_EQ(std::wstring(text), platform::current_machine().profile().user_sid);
  LocalFree(text);
  WTSFreeMemory(list);
  EXPECT_FALSE(WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 2, &list, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(ready);
}

}  // namespace
}  // namespace plx::testing
