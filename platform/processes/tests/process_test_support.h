// Helpers for the process tests: installing peer programs into the machine, waiting on a process handle
// through its waitable object, and reading a pipe end through its stream object.
//
// Thread safety: call from the test's thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/detail/process_pipe.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

// Blocks until the object behind `h` is signalled.
inline void wait_signalled(HANDLE h) { ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); }

inline bool signalled_now(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Everything a pipe's read end delivers until every writer is gone.
inline std::string read_all(HANDLE read_end) {
  auto stream = platform::detail::lookup_handle_as<platform::detail::stream_object>(read_end);
  std::string out;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    if (stream->read(buf, sizeof(buf), got) != ERROR_SUCCESS) break;
    out.append(buf, got);
  }
  return out;
}

// The "key=value" lines of the peer's report; env lines collected separately.
struct peer_report {
  std::map<std::string, std::string> values;
  std::vector<std::string> env;
};

inline peer_report parse_report(const std::string& text) {
  peer_report r;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string key = line.substr(0, eq);
      if (key == "env") {
        r.env.push_back(line.substr(eq + 1));
      } else {
        r.values[key] = line.substr(eq + 1);
      }
    }
    start = end + 1;
  }
  return r;
}

// Waits for a started process to end and closes its handles; its exit code.
inline DWORD wait_exit_code(PROCESS_INFORMATION& pi) {
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0xDEAD;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Runs a command line to its end; its exit code (0xDEAD when it could not start).
inline DWORD run_to_exit(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  return pi.hProcess ? wait_exit_code(pi) : 0xDEAD;
}

// Where waiting_peer_test installs the peer program.
inline constexpr const wchar_t* k_installed_peer = L"C:\\Program Files\\Test\\peer.exe";

// A fresh machine with the peer program installed, and peers started to wait until they are stopped.
class waiting_peer_test : public machine_test {
 protected:

  void SetUp() override {
    machine_test::SetUp();
    install_peer(machine().host_c("Program Files/Test/peer.exe"));
  }

  PROCESS_INFORMATION start_waiting() {
    std::wstring line = L"\"" + std::wstring(k_installed_peer) + L"\" wait";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  }

  void stop(PROCESS_INFORMATION& pi) {
    TerminateProcess(pi.hProcess, 0);
    wait_signalled(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

}  // namespace plx::testing
