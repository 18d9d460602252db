// A fresh machine with the test peers installed, and helpers that start them and stop them again.
//
// Thread safety: the test's thread.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "system/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

inline constexpr const wchar_t* k_peer = L"C:\\Program Files\\Test\\peer.exe";
inline constexpr const wchar_t* k_tree_peer = L"C:\\Program Files\\Test\\tree_peer.exe";
inline constexpr const wchar_t* k_other_peer = L"C:\\Program Files\\Test\\other_peer.exe";

class process_machine_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_peer(machine().host_c("Program Files/Test/peer.exe"));
    install_peer(machine().host_c("Program Files/Test/tree_peer.exe"), "tree_peer");
    install_peer(machine().host_c("Program Files/Test/other_peer.exe"), "tree_peer");
  }

  void TearDown() override {
    // Whole trees: a grandchild left running would hold the test's output open.
    for (PROCESS_INFORMATION& pi : started_) {
      systools::TerminateProcessTree(pi.dwProcessId, 0);
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    machine_test::TearDown();
  }

  PROCESS_INFORMATION start(std::wstring line, DWORD flags = 0) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi))
        << GetLastError();
    started_.push_back(pi);
    return pi;
  }

  PROCESS_INFORMATION start_waiting() { return start(L"\"" + std::wstring(k_peer) + L"\" wait"); }

  // A chain of `depth` + 1 processes; returns once its last process is running.
  PROCESS_INFORMATION start_tree(int depth, const std::wstring& child_image = {}) {
    const std::wstring event_name =
        L"tree-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++trees_);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    PROCESS_INFORMATION pi =
        start(L"\"" + std::wstring(k_tree_peer) + L"\" " + std::to_wstring(depth) + L" " + event_name +
              (child_image.empty() ? L"" : L" \"" + child_image + L"\""));
    HANDLE both[2] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the chain's root ended early";
    CloseHandle(ready);
    return pi;
  }

 private:
  std::vector<PROCESS_INFORMATION> started_;
  int trees_ = 0;
};

}  // namespace plx::testing
