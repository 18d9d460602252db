// Privileges: the names and LUIDs Windows assigns, the sets each kind of token starts with, and adjustment.
#include <cwchar>
#include <iterator>

#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

struct privilege {
  DWORD value;
  const wchar_t* name;
};

// Windows' fixed LUIDs of the well-known privileges.
constexpr privilege k_privileges[] = {
    {2, SE_CREATE_TOKEN_NAME},
    {3, SE_ASSIGNPRIMARYTOKEN_NAME},
    {4, SE_LOCK_MEMORY_NAME},
    {5, SE_INCREASE_QUOTA_NAME},
    {6, SE_MACHINE_ACCOUNT_NAME},
    {7, SE_TCB_NAME},
    {8, SE_SECURITY_NAME},
    {9, SE_TAKE_OWNERSHIP_NAME},
    {10, SE_LOAD_DRIVER_NAME},
    {11, SE_SYSTEM_PROFILE_NAME},
    {12, SE_SYSTEMTIME_NAME},
    {13, SE_PROF_SINGLE_PROCESS_NAME},
    {14, SE_INC_BASE_PRIORITY_NAME},
    {15, SE_CREATE_PAGEFILE_NAME},
    {16, SE_CREATE_PERMANENT_NAME},
    {17, SE_BACKUP_NAME},
    {18, SE_RESTORE_NAME},
    {19, SE_SHUTDOWN_NAME},
    {20, SE_DEBUG_NAME},
    {21, SE_AUDIT_NAME},
    {22, SE_SYSTEM_ENVIRONMENT_NAME},
    {23, SE_CHANGE_NOTIFY_NAME},
    {24, SE_REMOTE_SHUTDOWN_NAME},
    {25, SE_UNDOCK_NAME},
    {26, SE_SYNC_AGENT_NAME},
    {27, SE_ENABLE_DELEGATION_NAME},
    {28, SE_MANAGE_VOLUME_NAME},
    {29, SE_IMPERSONATE_NAME},
    {30, SE_CREATE_GLOBAL_NAME},
    {31, SE_TRUSTED_CREDMAN_ACCESS_NAME},
    {32, SE_RELABEL_NAME},
    {33, SE_INC_WORKING_SET_NAME},
    {34, SE_TIME_ZONE_NAME},
    {35, SE_CREATE_SYMBOLIC_LINK_NAME},
    {36, SE_DELEGATE_SESSION_USER_IMPERSONATE_NAME},
};

constexpr DWORD k_on = SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED;

// An elevated administrator's token, in Windows' order (by LUID).
constexpr std::pair<DWORD, DWORD> k_admin_privileges[] = {
    {5, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0}, {12, 0},    {13, 0},    {14, 0},    {15, 0}, {17, 0}, {18, 0},
    {19, 0}, {20, 0}, {22, 0}, {23, k_on}, {24, 0}, {25, 0}, {28, 0}, {29, k_on}, {30, k_on}, {33, 0}, {34, 0},
    {35, 0}, {36, 0},
};
// LocalSystem holds every privilege; LocalService and NetworkService a few.
constexpr std::pair<DWORD, DWORD> k_system_privileges[] = {
    {2, 0},     {3, 0},  {4, k_on}, {5, 0},     {8, 0},     {9, 0},     {10, 0}, {11, k_on}, {12, 0},
    {13, k_on}, {14, k_on}, {15, k_on}, {16, k_on}, {17, 0}, {18, 0},    {19, 0},  {20, k_on}, {21, k_on},
    {22, 0},    {23, k_on}, {25, 0}, {28, 0},     {29, k_on}, {30, k_on}, {33, k_on}, {34, k_on}, {35, k_on},
    {36, 0},    {7, k_on},
};
constexpr std::pair<DWORD, DWORD> k_service_privileges[] = {{3, 0}, {5, 0}, {21, k_on}, {23, k_on}, {29, k_on},
                                                            {30, k_on}, {33, 0}, {34, 0}};
// A standard user's token, which is also what a filtered administrator keeps.
constexpr std::pair<DWORD, DWORD> k_user_privileges[] = {{19, 0}, {23, k_on}, {25, 0}, {33, 0}, {34, 0}};

}  // namespace

DWORD privilege_value(std::wstring_view name) {
  for (const privilege& p : k_privileges) {
    if (iequals(name, p.name)) return p.value;
  }
  return 0;
}

const wchar_t* privilege_name(DWORD value) {
  for (const privilege& p : k_privileges) {
    if (p.value == value) return p.name;
  }
  return nullptr;
}

std::vector<LUID_AND_ATTRIBUTES> default_privileges(token_kind kind) {
  std::vector<LUID_AND_ATTRIBUTES> out;
  out.reserve(std::size(k_system_privileges));  // the largest table: one allocation per token
  const bool admin = kind == token_kind::elevated || kind == token_kind::elevated_no_uac;
  auto add = [&](const auto& table) {
    for (const auto& [value, attributes] : table) out.push_back({LUID{value, 0}, attributes});
  };
  if (kind == token_kind::system) add(k_system_privileges);
  else if (kind == token_kind::service) add(k_service_privileges);
  else if (admin) add(k_admin_privileges);
  else add(k_user_privileges);
  return out;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool is_local_system(LPCWSTR system_name) {
  if (!system_name || !*system_name) return true;
  std::wstring_view n(system_name);
  if (n.starts_with(L"\\\\")) n.remove_prefix(2);
  return plx::platform::iequals(n, plx::platform::current_machine().profile().computer_name);
}

bool same_luid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

}  // namespace

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR system_name, LPCWSTR name, PLUID luid) {
  if (!name || !luid) return fail(ERROR_NOACCESS);
  if (!is_local_system(system_name)) return fail(ERROR_BAD_NETPATH);
  const DWORD value = privilege_value(name);
  if (!value) return fail(ERROR_NO_SUCH_PRIVILEGE);
  *luid = LUID{value, 0};
  return TRUE;
}

BOOL WINAPI LookupPrivilegeNameW(LPCWSTR system_name, PLUID luid, LPWSTR name, LPDWORD chars) {
  if (!luid || !chars) return fail(ERROR_NOACCESS);
  if (!is_local_system(system_name)) return fail(ERROR_BAD_NETPATH);
  const wchar_t* text = luid->HighPart == 0 ? privilege_name(luid->LowPart) : nullptr;
  if (!text) return fail(ERROR_NO_SUCH_PRIVILEGE);
  const DWORD length = static_cast<DWORD>(std::wcslen(text));
  if (!name || *chars < length + 1) {
    *chars = length + 1;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::wmemcpy(name, text, length + 1);
  *chars = length;
  return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state, DWORD buffer_length,
                                  PTOKEN_PRIVILEGES previous, PDWORD return_length) {
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, TOKEN_ADJUST_PRIVILEGES | (previous ? TOKEN_QUERY : 0), error);
  if (!state) return fail(error);
  if (!disable_all && !new_state) return fail(ERROR_INVALID_PARAMETER);
  if (previous && !return_length) return fail(ERROR_NOACCESS);

  std::lock_guard<std::mutex> g(state->lock);
  // Work on a copy so that nothing changes when the previous-state buffer turns out too small. The request
  // is read in full before `previous` is written: callers may pass one buffer for both.
  std::vector<LUID_AND_ATTRIBUTES> after = state->privileges;
  std::vector<LUID_AND_ATTRIBUTES> changed;  // earlier states, first change of each privilege only
  bool not_all_assigned = false;
  auto record = [&](const LUID_AND_ATTRIBUTES& before) {
    for (const auto& c : changed) {
      if (same_luid(c.Luid, before.Luid)) return;
    }
    changed.push_back(before);
  };
  if (disable_all) {
    for (auto& p : after) {
      if (p.Attributes & SE_PRIVILEGE_ENABLED) {
        record(p);
        p.Attributes &= ~SE_PRIVILEGE_ENABLED;
      }
    }
  } else {
    for (DWORD i = 0; i < new_state->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES request = new_state->Privileges[i];
      auto it = after.begin();
      while (it != after.end() && !same_luid(it->Luid, request.Luid)) ++it;
      if (it == after.end()) {
        not_all_assigned = true;
        continue;
      }
      if (request.Attributes & SE_PRIVILEGE_REMOVED) {
        record(*it);
        after.erase(it);
        continue;
      }
      const bool enable = (request.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      if (enable != ((it->Attributes & SE_PRIVILEGE_ENABLED) != 0)) {
        record(*it);
        it->Attributes = enable ? it->Attributes | SE_PRIVILEGE_ENABLED : it->Attributes & ~SE_PRIVILEGE_ENABLED;
      }
    }
  }
  const DWORD needed =
      static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + changed.size() * sizeof(LUID_AND_ATTRIBUTES));
  if (previous) {
    if (buffer_length < needed) {
      *return_length = needed;
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    previous->PrivilegeCount = static_cast<DWORD>(changed.size());
    for (std::size_t i = 0; i < changed.size(); ++i) previous->Privileges[i] = changed[i];
  }
  if (return_length) *return_length = needed;
  state->privileges = std::move(after);
  SetLastError(not_all_assigned ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

namespace plx::platform {

bool token_privilege_enabled(const wchar_t* name) {
  if (!name) return false;
  const DWORD value = detail::privilege_value(name);
  if (!value) return false;
  return detail::token_has_privilege(*detail::effective_token(), value, true);
}

}  // namespace plx::platform
