#include "platform/files/detail/file_resolve.h"

#include "platform/base/errors.h"
#include "platform/files/file_redirection.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

thread_local bool t_redirection_disabled = false;

// "rest" is the part of `full` after `prefix` when `full` is `prefix` or lies under it.
bool under(const std::wstring& full, const std::wstring& prefix, std::wstring& rest) {
  if (full.size() < prefix.size() || !iequals(std::wstring_view(full).substr(0, prefix.size()), prefix)) return false;
  if (full.size() == prefix.size()) {
    rest.clear();
    return true;
  }
  if (full[prefix.size()] != L'\\') return false;
  rest = full.substr(prefix.size());
  return true;
}

bool exempt(const std::wstring& rest) {
  // Folders under System32 that 32-bit programs share with 64-bit ones.
  static const wchar_t* const k_exempt[] = {L"\\catroot", L"\\catroot2", L"\\drivers\\etc", L"\\driverstore",
                                            L"\\logfiles", L"\\spool"};
  for (const wchar_t* e : k_exempt) {
    std::wstring tail;
    if (under(rest, e, tail)) return true;
  }
  return false;
}

}  // namespace

std::wstring redirect_path(const std::wstring& full) {
  const machine_profile& p = current_machine().profile();
  if (!p.is_wow64() || t_redirection_disabled) return full;
  const std::wstring windows = current_machine().windows_dir();
  std::wstring rest;
  if (under(full, windows + L"\\Sysnative", rest)) return windows + L"\\System32" + rest;
  if (under(full, windows + L"\\System32", rest) && !exempt(rest)) return windows + L"\\SysWOW64" + rest;
  return full;
}

DWORD resolve_path(const wchar_t* windows_path, resolved_path& out) {
  out = resolved_path{};
  if (!windows_path || !*windows_path) return ERROR_PATH_NOT_FOUND;
  DWORD rc = parse_path(windows_path, out.parsed);
  if (rc != ERROR_SUCCESS) return rc;
  if (out.parsed.kind != path_kind::drive) return ERROR_SUCCESS;
  out.parsed.full = redirect_path(out.parsed.full);
  return resolve_host_path(out.parsed, out.host);
}

std::wstring nt_path(const std::wstring& full) { return L"\\??\\" + full; }

}  // namespace plx::platform::detail

BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* old_value) {
  if (!plx::platform::current_machine().profile().is_64bit_os()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (!old_value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *old_value = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(plx::platform::detail::t_redirection_disabled));
  plx::platform::detail::t_redirection_disabled = true;
  return TRUE;
}

BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID old_value) {
  if (!plx::platform::current_machine().profile().is_64bit_os()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  plx::platform::detail::t_redirection_disabled = reinterpret_cast<ULONG_PTR>(old_value) != 0;
  return TRUE;
}

BOOLEAN WINAPI Wow64EnableWow64FsRedirection(BOOLEAN enable) {
  if (!plx::platform::current_machine().profile().is_64bit_os()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  plx::platform::detail::t_redirection_disabled = !enable;
  return TRUE;
}
