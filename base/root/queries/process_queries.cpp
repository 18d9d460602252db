#include "base/root/queries/process_queries.h"

#include <memory>
#include <new>
#include <vector>

#include "base/root/queries/native_entry_points.h"
#include "base/root/queries/query_errors.h"
#include "base/root/queries/root_facts.h"
#include "platform/base/native.h"
#include "platform/windows.h"

namespace plx::root {

namespace {

constexpr DWORD k_first_buffer = MAX_PATH;
constexpr DWORD k_long_buffer = 32768;


// The prefix that lets a long absolute path through the file functions: "\\?\" for a drive path,
// "\\?\UNC\" (in place of the first backslashes) for a share; none for a short or already prefixed path.
std::wstring extended_prefix(const std::wstring& path) {
  if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return {};
  if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\";
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\";
  return {};
}

// A path the file functions gave back, in the form the caller knows.
std::wstring from_extended(const std::wstring& path, const std::wstring& prefix) {
  if (prefix.empty() || path.rfind(prefix, 0) != 0) return path;
  return (prefix.size() == 8 ? L"\\\\" : L"") + path.substr(prefix.size());
}

bool token_holds_administrators(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length) ||
      !elevation.TokenIsElevated) {
    return false;
  }
  GetTokenInformation(token, TokenGroups, nullptr, 0, &length);
  if (length == 0) return false;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), length, &length)) return false;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                0, 0, 0, &administrators)) {
    return false;
  }
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  bool found = false;
  for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(groups->Groups[i].Sid, administrators);
  FreeSid(administrators);
  return found;
}

}  // namespace

DWORD GetModulePath(HMODULE module, std::wstring& path, bool short_form) {
  std::vector<wchar_t> buffer(k_first_buffer);
  DWORD n = GetModuleFileNameW(module, buffer.data(), k_first_buffer);
  if (n == 0) return GetLastError();
  if (n >= k_first_buffer) {
    try {
      buffer.assign(k_long_buffer, L'\0');
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    n = GetModuleFileNameW(module, buffer.data(), k_long_buffer);
    if (n == 0) return GetLastError();
    if (n >= k_long_buffer) return ERROR_INSUFFICIENT_BUFFER;
  }
  path.assign(buffer.data(), n);
  if (!short_form) return ERROR_SUCCESS;

  PVOID redirection = nullptr;
  const bool redirection_off = Wow64DisableWow64FsRedirection(&redirection);
  const std::wstring prefix = extended_prefix(path);
  const std::wstring query = prefix + (prefix.size() == 8 ? path.substr(2) : path);
  DWORD result = ERROR_SUCCESS;
  if (GetFileAttributesW(query.c_str()) == INVALID_FILE_ATTRIBUTES) {
    result = GetLastError();
  } else {
    wchar_t short_path[k_first_buffer];
    const DWORD s = GetShortPathNameW(query.c_str(), short_path, k_first_buffer);
    if (s > 0 && s < k_first_buffer) path = from_extended(std::wstring(short_path, s), prefix);
  }
  if (redirection_off) Wow64RevertWow64FsRedirection(redirection);
  return result;
}

DWORD GetParentProcessId(DWORD process_id, DWORD* parent) {
  if (!parent) return k_error_bad_arguments;
  using query_fn = decltype(&NtQueryInformationProcess);
  const auto query64 = queries_detail::ntdll_entry<query_fn>("NtWow64QueryInformationProcess64");
  const auto query = queries_detail::ntdll_entry<query_fn>("NtQueryInformationProcess");
  BOOL wow64 = FALSE;
  const bool use64 = query64 && IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  if (!use64 && !query) return ERROR_PROC_NOT_FOUND;

  queries_detail::process_handle process(process_id, PROCESS_QUERY_INFORMATION, PROCESS_QUERY_LIMITED_INFORMATION);
  const HANDLE h = process.get();
  if (!h) return GetLastError();

  NTSTATUS status;
  if (use64) {
    PROCESS_BASIC_INFORMATION64 info{};
    status = query64(h, ProcessBasicInformation, &info, sizeof info, nullptr);
    if (status == STATUS_SUCCESS) *parent = static_cast<DWORD>(info.InheritedFromUniqueProcessId);
  } else {
    PROCESS_BASIC_INFORMATION info{};
    status = query(h, ProcessBasicInformation, &info, sizeof info, nullptr);
    if (status == STATUS_SUCCESS) *parent = static_cast<DWORD>(info.InheritedFromUniqueProcessId);
  }
  return status == STATUS_SUCCESS ? ERROR_SUCCESS : queries_detail::status_to_error(status);
}

bool IsElevatedAdministrator() {
  if (queries_detail::os_version_code() >= 16) return token_holds_administrators(GetCurrentProcessToken());
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const bool result = token_holds_administrators(token);
  CloseHandle(token);
  return result;
}

}  // namespace plx::root
