// A service program of the machine that tests install and start through the service control manager. It
// reports start pending, then running, and stops on SERVICE_CONTROL_STOP or the user control 255. Words of
// its command line change it: "nostop" accepts no controls (only 255 stops it), "crash" ends the process on
// the user control 200 without reporting a stop, "console" never connects to the manager. The user control
// 201 answers whether the service's key holds ErrorControl 1, Start 3 and Type 0x10 (else ERROR_INVALID_DATA).
// The user control 202 makes the service's own thread end the process with ExitProcess(9) while the main
// thread is still in the dispatcher. With "whoami" it writes its token's user SID and session, one line, to
// C:\ProgramData\whoami-<service>.txt before it reports running.
#include <cwchar>
#include <string>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
std::wstring g_name;
HANDLE g_stop = nullptr;
HANDLE g_exit = nullptr;
DWORD g_accepted = SERVICE_ACCEPT_STOP;

void report(DWORD state, DWORD checkpoint = 0) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, state == SERVICE_RUNNING ? g_accepted : 0, 0, 0,
                        checkpoint, state == SERVICE_RUNNING ? 0u : 3000u};
  SetServiceStatus(g_status, &status);
}

bool has_word(const wchar_t* word) { return std::wcsstr(GetCommandLineW(), word) != nullptr; }

void write_whoami() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
  BYTE user[256];
  DWORD size = 0;
  DWORD session = 0xFFFFFFFF;
  std::wstring line = L"?";
  if (GetTokenInformation(token, TokenUser, user, sizeof user, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
      line = text;
      LocalFree(text);
    }
  }
  GetTokenInformation(token, TokenSessionId, &session, sizeof session, &size);
  CloseHandle(token);
  line += L" " + std::to_wstring(session);
  const std::string bytes(line.begin(), line.end());
  const std::wstring path = L"C:\\ProgramData\\whoami-" + g_name + L".txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool key_value_is(const wchar_t* value, DWORD expected) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + g_name;
  DWORD data = 0;
  DWORD size = sizeof(data);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &data, &size) ==
             ERROR_SUCCESS &&
         data == expected;
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case 255:
      report(SERVICE_STOP_PENDING, 1);
      SetEvent(g_stop);
      return NO_ERROR;
    case 200:
      if (has_word(L"crash")) ExitProcess(7);
      return NO_ERROR;
    case 201:
      return key_value_is(L"ErrorControl", 1) && key_value_is(L"Start", 3) && key_value_is(L"Type", 0x10)
                 ? NO_ERROR
                 : ERROR_INVALID_DATA;
    case 202:
      SetEvent(g_exit);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI service_main(DWORD, LPWSTR* argv) {
  g_name = argv[0];
  g_status = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
  report(SERVICE_START_PENDING, 1);
  if (has_word(L"whoami")) write_whoami();
  report(SERVICE_RUNNING);
  const HANDLE ends[] = {g_stop, g_exit};
  if (WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ExitProcess(9);
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int, wchar_t**) {
  if (has_word(L"console")) return 0;
  if (has_word(L"nostop")) g_accepted = 0;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_exit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) return static_cast<int>(GetLastError());
  return 0;
}
