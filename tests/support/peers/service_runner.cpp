// A service that runs one command line under the service's account, as the product's service starts the
// updater: the service's only argument is a job folder of the machine holding command.txt (the command line,
// UTF-8); the child's exit code is written to exit.txt there (decimal) before the service reports stopped.
#include <string>

#include "platform/base/wide.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_files.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
std::wstring g_job;

void report(DWORD state) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, 0, 0, 0, 0, state == SERVICE_RUNNING ? 0u : 3000u};
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void write_text(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The child's exit code; a failure to start it as 0x8000xxxx with the error.
DWORD run(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (command.empty() ||
      !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return 0x80000000u | GetLastError();
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

void WINAPI service_main(DWORD, LPWSTR* argv) {
  g_status = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
  report(SERVICE_RUNNING);
  const DWORD code = run(plx::platform::from_utf8(plx::testing::read_machine_file(g_job + L"\\command.txt")));
  write_text(g_job + L"\\exit.txt", std::to_string(code));
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  g_job = argv[1];
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
