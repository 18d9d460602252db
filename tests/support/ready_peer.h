// Starting a peer program that tells it is in place by setting a named event.
//
// Threading: any thread; one start at a time for one ready event.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"

namespace plx::testing {

// Starts `line` (as `token`'s user when it is not null) and waits until the program sets `ready` (then reset
// for the next start) or ends. The process handle (its thread's closed), or null with the test failed.
inline HANDLE start_ready_peer(std::wstring line, HANDLE ready, HANDLE token = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL ok = token ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                               nullptr, &si, &pi)
                        : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  EXPECT_TRUE(ok) << GetLastError();
  if (!ok) return nullptr;
  CloseHandle(pi.hThread);
  HANDLE both[2] = {ready, pi.hProcess};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
  ResetEvent(ready);
  return pi.hProcess;
}

}  // namespace plx::testing
