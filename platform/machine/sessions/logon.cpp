// The RunOnce values of an administrator's logon.
#include "platform/machine/sessions/logon.h"

#include <utility>

#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"

namespace plx::platform {

namespace {

constexpr const wchar_t* kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The string values of the key, in the registry's order.
std::vector<std::pair<std::wstring, std::wstring>> run_once_values(HKEY key) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD name_chars = 16384;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegEnumValueW(key, index, name, &name_chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    name_chars = 16384;
    if (RegEnumValueW(key, index, name, &name_chars, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS) {
      continue;
    }
    data.resize(wcsnlen(data.c_str(), data.size()));
    if (type == REG_EXPAND_SZ) {
      const DWORD needed = ExpandEnvironmentStringsW(data.c_str(), nullptr, 0);
      std::wstring expanded(needed, L'\0');
      if (needed && ExpandEnvironmentStringsW(data.c_str(), expanded.data(), needed)) {
        expanded.resize(needed - 1);
        data = std::move(expanded);
      }
    }
    values.emplace_back(name, std::move(data));
  }
  return values;
}

// Starts the command and waits for it; the report's ending.
std::wstring run(std::wstring command, bool& started) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    started = false;
    return L"not started: " + system_message(GetLastError());
  }
  started = true;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return L"exit code " + std::to_wstring(code);
}

void run_key(HKEY root, const wchar_t* root_name, bool safe_mode, logon_report& report) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kRunOnce, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  for (const auto& [name, command] : run_once_values(key)) {
    if (safe_mode && !name.starts_with(L'*')) continue;
    const bool after = name.starts_with(L'!');
    if (!after) RegDeleteValueW(key, name.c_str());
    bool started = false;
    const std::wstring ending = run(command, started);
    if (after) RegDeleteValueW(key, name.c_str());
    report.ok = report.ok && started;
    report.run_once.push_back(std::wstring(root_name) + L"\\" + name + L": " + command + L" => " + ending);
  }
  RegCloseKey(key);
}

}  // namespace

logon_report logon_machine() {
  logon_report report;
  const bool safe_mode = current_machine().safe_mode() != 0;
  run_key(HKEY_LOCAL_MACHINE, L"HKLM", safe_mode, report);
  run_key(HKEY_CURRENT_USER, L"HKCU", safe_mode, report);
  return report;
}

}  // namespace plx::platform
