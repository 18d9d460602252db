/*
 * Carries out a restart of the simulated machine in a fixed order and reports each step.
 * restart_machine first runs the boot-execute programs one by one, then the pending file
 * operations, and only then drops the old boot's registry keys and kernel objects and starts the
 * new boot in the Safe Mode that boot_next_entry answers. A failing program or file operation is
 * noted in the report and does not stop the steps after it.
 */
#include "platform/boot/boot.h"

#include <cwchar>
#include <filesystem>

#include "platform/boot/boot_configuration.h"
#include "platform/boot/detail/file_boot.h"
#include "platform/files/detail/pending_renames.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/detail/registry_store.h"
#include "platform/registry/registry.h"

namespace plx::platform {

namespace {

constexpr wchar_t k_session_manager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// A missing key, a missing value or one of another type gives an empty list, so the restart simply
// has no programs to run.
std::vector<std::wstring> boot_execute_entries() {
  std::vector<std::wstring> entries;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_session_manager, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return entries;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"BootExecute", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ && size > 0) {
    // The extra zero character ends the list even when the stored data lacks its final terminator;
    // the loop below stops at the first empty string.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, L"BootExecute", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      for (const wchar_t* p = data.c_str(); *p; p += wcslen(p) + 1) entries.emplace_back(p);
    }
  }
  RegCloseKey(key);
  return entries;
}

// Runs one boot-execute entry: "[autocheck] image args", the image being System32\<image>.exe.
std::wstring run_boot_execute(const std::wstring& entry) {
  std::wstring rest = entry;
  if (rest.rfind(L"autocheck ", 0) == 0) rest = rest.substr(10);
  // For "autocheck autochk *" the prefix is cut, rest is "autochk *" and image is "autochk", so
  // the entry is skipped.
  const std::wstring image = rest.substr(0, rest.find(L' '));
  // The disk check is Windows' own and has nothing to do on the simulated drives.
  if (image == L"autochk") return entry + L" => skipped";
  std::wstring path = L"C:\\Windows\\System32\\" + image;
  // The search for a dot starts at the last backslash, so a dot in a folder name would not count
  // as an extension.
  if (path.find(L'.', path.rfind(L'\\')) == std::wstring::npos) path += L".exe";
  // CreateProcessW may write into its command line, hence a buffer of its own.
  std::wstring command_line = rest;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return entry + L" => error " + std::to_wstring(GetLastError());
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return entry + L" => " + std::to_wstring(code);
}

}  // namespace

restart_report restart_machine() {
  restart_report report;
  for (const auto& entry : boot_execute_entries()) {
    report.boot_execute.push_back(run_boot_execute(entry));
    if (report.boot_execute.back().find(L"error") != std::wstring::npos) report.ok = false;
  }

  std::vector<detail::pending_rename> pending;
  if (detail::take_pending_renames(pending) != ERROR_SUCCESS) report.ok = false;
  // Operations run in list order, since a later one may depend on what an earlier one left behind.
  for (const auto& op : pending) {
    std::wstring line = op.target.empty() ? op.source + L" deleted" : op.source + L" -> " + op.target;
    const DWORD rc = detail::perform_pending_rename(op);
    // A delete finds its work done when the file or folder is already gone: no failure of the boot.
    if (op.target.empty() && (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)) {
      line += L" (already gone)";
    } else if (rc != ERROR_SUCCESS) {
      line += L" failed: " + std::to_wstring(rc);
      report.ok = false;
    }
    report.renames.push_back(line);
  }

  detail::registry_drop_volatile_keys();

  // Kernel objects and memory-backed mappings do not survive a boot; processes that still map the old
  // region keep their copy.
  const std::filesystem::path root = current_machine().root();
  std::error_code ec;
  std::filesystem::remove(root / "kernel.shm", ec);
  std::filesystem::remove_all(root / "objects", ec);
  // The argument is evaluated first: the store's current entry and sequence are updated before the
  // new boot begins. The boot's registry keys come after that, out of reach of the drop above.
  start_new_boot(boot_next_entry());
  detail::registry_make_boot_keys();
  return report;
}

}  // namespace plx::platform
