// Stand-in of the acquired company's uninstaller. Records its command line and process id under
// HKLM\SOFTWARE\KestrinTest, then answers the engine's polls: it waits for each announcement on the event
// "KestrinPoll", deletes "RootPath" at the announcement that "RemoveAfter" names (0: never), and answers
// on "KestrinAnswer"; after "Answers" announcements it exits.
#include <string>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"

namespace {

constexpr const wchar_t* kTestKey = L"SOFTWARE\\KestrinTest";
// Ten machine hours: only reached when the engine stopped announcing.
constexpr DWORD kPatienceMs = 36000000;

DWORD ReadNumber(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  RegGetValueW(HKEY_LOCAL_MACHINE, kTestKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}

}  // namespace

int wmain(int, wchar_t**) {
  const std::wstring command_line = GetCommandLineW();
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kTestKey, L"CommandLine", REG_SZ, command_line.c_str(),
                  static_cast<DWORD>((command_line.size() + 1) * sizeof(wchar_t)));
  const DWORD pid = GetCurrentProcessId();
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kTestKey, L"Pid", REG_DWORD, &pid, sizeof(pid));
  const DWORD remove_after = ReadNumber(L"RemoveAfter");
  const DWORD answers = ReadNumber(L"Answers");
  const HANDLE poll = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"KestrinPoll");
  const HANDLE answer = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"KestrinAnswer");
  if (!poll || !answer) return 2;
  for (DWORD n = 1; n <= answers; ++n) {
    if (WaitForSingleObject(poll, kPatienceMs) != WAIT_OBJECT_0) return 3;
    if (n == remove_after) {
      HKEY product = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kestrinwerk", 0, KEY_SET_VALUE, &product) == ERROR_SUCCESS) {
        RegDeleteValueW(product, L"RootPath");
        RegCloseKey(product);
      }
    }
    SetEvent(answer);
  }
  return 0;
}
