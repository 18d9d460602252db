#include "tests/support/local_system_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/wide.h"
#include "platform/services/service_manager/services.h"

namespace plx::testing {

namespace {

std::atomic<int> g_runs{0};

}  // namespace

DWORD run_as_local_system(const temp_machine& machine, const std::wstring& command_line) {
  const std::filesystem::path image = machine.host_c("Program Files/Test/service_runner.exe");
  if (!std::filesystem::exists(image)) install_peer(image, "service_runner");
  const std::wstring run = std::to_wstring(++g_runs);
  const std::filesystem::path job = machine.host_c("ProgramData/PlxServiceRunner/" + platform::to_utf8(run));
  std::filesystem::create_directories(job);
  std::ofstream(job / "command.txt", std::ios::binary) << platform::to_utf8(command_line);

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    ADD_FAILURE() << "OpenSCManagerW: " << GetLastError();
    return 0xFFFFFFFF;
  }
  const std::wstring name = L"PlxServiceRunner" + run;
  const std::wstring binary =
      L"\"C:\\Program Files\\Test\\service_runner.exe\" \"C:\\ProgramData\\PlxServiceRunner\\" + run + L"\"";
  // No account named: the service runs as LocalSystem.
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  DWORD code = 0xFFFFFFFF;
  if (!service) {
    ADD_FAILURE() << "CreateServiceW: " << GetLastError();
  } else if (!StartServiceW(service, 0, nullptr)) {
    ADD_FAILURE() << "StartServiceW: " << GetLastError();
  } else {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                             &needed) &&
        status.dwProcessId != 0) {
      if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId)) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
      }
    }
    std::ifstream in(job / "exit.txt");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty()) {
      ADD_FAILURE() << "the service runner wrote no exit code for " << platform::to_utf8(command_line);
    } else {
      code = static_cast<DWORD>(std::stoul(text));
    }
  }
  if (service) {
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return code;
}

}  // namespace plx::testing
