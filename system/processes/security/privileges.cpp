// Switching privileges of the process token and, for a scope, of the thread's token.
#include "system/processes/security/privileges.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::systools {

namespace {

#define PRIVILEGES_SITE ::plx::log::LogSite("system", "5E1A90C3", __LINE__)

// Adjusts one privilege; the previous-state attributes, or a Windows error. ERROR_NOT_ALL_ASSIGNED counts
// as the error it is: the token does not hold the privilege.
DWORD adjust(HANDLE token, const LUID& luid, bool enable, DWORD& previous_attributes) {
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Luid = luid;
  wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous, &length)) return GetLastError();
  if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) return ERROR_NOT_ALL_ASSIGNED;
  // An unchanged privilege has no previous entry: it already was as asked.
  previous_attributes = previous.PrivilegeCount ? previous.Privileges[0].Attributes : (enable ? SE_PRIVILEGE_ENABLED : 0);
  return ERROR_SUCCESS;
}

}  // namespace

bool EnablePrivilege(const wchar_t* name, bool enable, bool* previous_enabled) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  bool ok = false;
  LUID luid{};
  if (LookupPrivilegeValueW(nullptr, name, &luid)) {
    DWORD previous = 0;
    ok = adjust(token, luid, enable, previous) == ERROR_SUCCESS;
    if (ok && previous_enabled) *previous_enabled = previous == SE_PRIVILEGE_ENABLED;
  }
  CloseHandle(token);
  return ok;
}

ThreadPrivileges::ThreadPrivileges() {
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token_)) {
    if (GetLastError() != ERROR_NO_TOKEN) {
      throw exceptions::error(static_cast<int>(GetLastError()), "Unable to obtain the thread access token!");
    }
    if (!ImpersonateSelf(SecurityImpersonation)) {
      throw exceptions::error(static_cast<int>(GetLastError()),
                              "Unable to assign the process impersonation token to the thread!");
    }
    impersonating_ = true;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token_)) {
      const DWORD error = GetLastError();
      RevertToSelf();
      throw exceptions::error(static_cast<int>(error), "Unable to obtain the thread access token!");
    }
  }
}

ThreadPrivileges::ThreadPrivileges(bool enable, const wchar_t* name) : ThreadPrivileges() {
  try {
    Adjust(enable, name);
  } catch (...) {
    try {
      Restore();
    } catch (const std::exception& e) {
      log::Error(PRIVILEGES_SITE, e, "ThreadPrivileges: the thread's token could not be restored");
    }
    throw;
  }
}

ThreadPrivileges::~ThreadPrivileges() {
  try {
    Restore();
  } catch (const std::exception& e) {
    log::Error(PRIVILEGES_SITE, e, "ThreadPrivileges: the thread's token could not be restored");
  }
}

void ThreadPrivileges::Adjust(bool enable, const wchar_t* name) {
  LUID luid{};
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"Unable to lookup privilege '{}'!", std::wstring(name));
  }
  DWORD previous = 0;
  if (const DWORD error = adjust(token_, luid, enable, previous); error != ERROR_SUCCESS) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            L"Unable to adjust token privilege '{}'!", std::wstring(name));
  }
  previous_.emplace(name, previous == SE_PRIVILEGE_ENABLED);
}

void ThreadPrivileges::Restore() {
  if (!token_) return;
  std::map<std::wstring, bool> recorded;
  recorded.swap(previous_);
  HANDLE token = std::exchange(token_, nullptr);
  const bool impersonating = std::exchange(impersonating_, false);
  DWORD failed = ERROR_SUCCESS;
  std::wstring failed_name;
  for (const auto& [name, was_enabled] : recorded) {
    LUID luid{};
    DWORD ignored = 0;
    const DWORD error = LookupPrivilegeValueW(nullptr, name.c_str(), &luid) ? adjust(token, luid, was_enabled, ignored)
                                                                            : GetLastError();
    if (error != ERROR_SUCCESS && failed == ERROR_SUCCESS) {
      failed = error;
      failed_name = name;
    }
  }
  CloseHandle(token);
  if (impersonating && !RevertToSelf()) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to remove the impersonation token from the thread!");
  }
  if (failed != ERROR_SUCCESS) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(failed),
                            L"Unable to adjust token privilege '{}'!", failed_name);
  }
}

}  // namespace plx::systools
