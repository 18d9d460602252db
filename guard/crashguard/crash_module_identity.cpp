/*
 * Finds the module that contains this code from the address of one of its own functions, and
 * derives path, folder and the library test from that handle.
 */
#include "guard/crashguard/crash_module_identity.h"

#include "platform/windows.h"

namespace plx::crashguard {

HMODULE CrashGuardModuleHandle() {
  HMODULE module = nullptr;
  // The reference count stays unchanged, so callers must not free the handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CrashGuardModuleHandle), &module);
  return module;
}

std::wstring CrashGuardModulePath() {
  // Sized for the longest Windows path, then cut to the length returned.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(CrashGuardModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring CrashGuardModuleFolder() {
  const std::wstring path = CrashGuardModulePath();
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool CrashGuardInLibrary() { return CrashGuardModuleHandle() != GetModuleHandleW(nullptr); }

}  // namespace plx::crashguard
