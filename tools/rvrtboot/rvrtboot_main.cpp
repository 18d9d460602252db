// rvrtboot <prefix>: the boot-time revert driver's stand-in, a boot-execute program. When the service key
// "<prefix>Rvrt" is registered as a boot driver ("Type" 1, "Start" 0) it carries out every script subkey
// "Mervik_*" of its Parameters key that has no "StartBootCounter", oldest first by the time in its name, line
// by line: MoveFile and MoveDir replacing, DeleteFile, RemoveDir of an empty folder. It prints each line with
// its outcome, goes on after a failure, deletes the subkey and exits with the number of failed lines.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "script/transaction/rvrt_store.h"
#include "system/registry/registry_functions.h"

namespace {

using plx::registry::get_dword;

// The time after the last "_" of a script's name; scripts without one come first.
long long ScriptTime(const std::wstring& name) {
  const std::size_t underscore = name.rfind(L'_');
  return underscore == std::wstring::npos ? 0 : std::wcstoll(name.c_str() + underscore + 1, nullptr, 10);
}

DWORD Carry(const std::wstring& line) {
  const auto paths = plx::repository::ParseRevertLine(line);
  if (!paths) return ERROR_INVALID_DATA;
  const std::wstring word = line.substr(0, line.find(L'('));
  if (word == L"MoveFile" || word == L"MoveDir") {
    if (MoveFileExW(paths->first.c_str(), paths->second.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
  } else if (word == L"DeleteFile") {
    if (DeleteFileW(paths->first.c_str())) return ERROR_SUCCESS;
  } else if (RemoveDirectoryW(paths->first.c_str())) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rvrtboot <prefix>\n");
    return -1;
  }
  const std::wstring service = std::wstring(L"SYSTEM\\CurrentControlSet\\services\\") + argv[1] + L"Rvrt";
  DWORD type = 0, start = 0;
  if (!get_dword(HKEY_LOCAL_MACHINE, service.c_str(), L"Type", type) ||
      !get_dword(HKEY_LOCAL_MACHINE, service.c_str(), L"Start", start) || type != 1 || start != 0) {
    std::printf("rvrtboot: %ls is not a boot driver\n", service.c_str());
    return 0;
  }
  const std::wstring parameters = service + L"\\Parameters";
  std::vector<std::wstring> scripts;
  plx::registry::enum_subkeys(HKEY_LOCAL_MACHINE, parameters.c_str(), scripts);
  std::erase_if(scripts, [&](const std::wstring& name) {
    DWORD counter = 0;
    return name.rfind(L"Mervik_", 0) != 0 ||
           get_dword(HKEY_LOCAL_MACHINE, (parameters + L"\\" + name).c_str(), L"StartBootCounter", counter);
  });
  std::stable_sort(scripts.begin(), scripts.end(),
                   [](const std::wstring& a, const std::wstring& b) { return ScriptTime(a) < ScriptTime(b); });
  int failed = 0;
  for (const std::wstring& name : scripts) {
    const std::wstring key = parameters + L"\\" + name;
    std::vector<std::wstring> lines;
    plx::registry::get_multi_string(HKEY_LOCAL_MACHINE, key.c_str(), L"SetupOperations", lines);
    for (const std::wstring& line : lines) {
      if (line.empty()) continue;
      const DWORD result = Carry(line);
      std::printf("%ls: %ls => %lu\n", name.c_str(), line.c_str(), static_cast<unsigned long>(result));
      failed += result != ERROR_SUCCESS;
    }
    plx::registry::delete_key_tree(HKEY_LOCAL_MACHINE, key.c_str());
  }
  return failed;
}
