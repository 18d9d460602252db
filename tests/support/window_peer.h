// A peer program of the machine that shows windows, for the window command tests: started as
// `"C:\Test\<program>.exe" <mode> C:\Test\peer-<n>.log peer-heard-<n> peer-ready-<n> peer-stop-<n>`, waited for
// until it signals that its windows are painted, its log read line by line as it announces each line on the
// semaphore, and stopped by the event when the object goes. The peer side is tests/support/window_peer_side.h.
//
// Thread safety: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

class window_peer {
 public:
  window_peer(const temp_machine& m, const std::wstring& program, const std::wstring& mode, const std::wstring& n)
      : machine_(m), n_(n) {
    heard_ = CreateSemaphoreW(nullptr, 0, 1000, (L"peer-heard-" + n).c_str());
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (L"peer-ready-" + n).c_str());
    stop_ = CreateEventW(nullptr, TRUE, FALSE, (L"peer-stop-" + n).c_str());
    std::wstring line = L"\"C:\\Test\\" + program + L".exe\" " + mode + L" C:\\Test\\peer-" + n + L".log peer-heard-" +
                        n + L" peer-ready-" + n + L" peer-stop-" + n;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_));
    const HANDLE either[] = {ready, pi_.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
    CloseHandle(ready);
  }
  ~window_peer() {
    SetEvent(stop_);
    WaitForSingleObject(pi_.hProcess, INFINITE);
    for (HANDLE h : {pi_.hProcess, pi_.hThread, stop_, heard_}) CloseHandle(h);
  }
  window_peer(const window_peer&) = delete;
  window_peer& operator=(const window_peer&) = delete;

  // The next `count` lines the peer logged, waiting for each up to `machine_ms` (fewer when the peer ended or
  // a line did not come in time).
  std::vector<std::string> next_lines(std::size_t count, DWORD machine_ms = INFINITE) {
    for (std::size_t i = 0; i < count; ++i) {
      const HANDLE either[] = {heard_, pi_.hProcess};
      if (WaitForMultipleObjects(2, either, FALSE, machine_ms) != WAIT_OBJECT_0) break;
    }
    std::ifstream in(machine_.host_c("Test/peer-" + std::string(n_.begin(), n_.end()) + ".log"));
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(read_, all.size())), all.end());
    read_ = all.size();
    return out;
  }
  HANDLE process() const { return pi_.hProcess; }
  std::string pid() const { return std::to_string(pi_.dwProcessId); }

 private:
  const temp_machine& machine_;
  std::wstring n_;
  HANDLE heard_ = nullptr;
  HANDLE stop_ = nullptr;
  PROCESS_INFORMATION pi_{};
  std::size_t read_ = 0;
};

}  // namespace plx::testing
