// Ends the processes that services of a test still run, so that a test that fails half-way leaves no
// service process behind its machine, and closes the service handles.
//
// Thread safety: the test's thread.
#pragma once

#include <vector>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"

namespace plx::testing {

inline void end_services(std::vector<SC_HANDLE>& services) {
  for (SC_HANDLE h : services) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s), &needed) &&
        s.dwProcessId != 0) {
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, s.dwProcessId)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
      }
    }
    CloseServiceHandle(h);
  }
  services.clear();
}

}  // namespace plx::testing
