// The service control manager's handles and its database: opening the manager and services, creating a
// service with its registry key, deleting it, and closing handles.
#include "platform/security/detail/access_check.h"
#include "platform/services/service_manager/services.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/security/detail/accounts.h"
#include "platform/registry/detail/registry_reading.h"
#include "platform/security/detail/security_token.h"
#include "platform/services/detail/service_accounts.h"
#include "platform/services/detail/service_handles.h"
#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/machine/power/power.h"

namespace plx::platform::detail {

namespace {

std::mutex g_handles_lock;
std::set<SC_HANDLE>& live_handles() {
  static auto* handles = new std::set<SC_HANDLE>;
  return *handles;
}

constexpr DWORD k_limited_manager =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
constexpr DWORD k_limited_service = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                    SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;

// Generic rights as the manager maps them.
struct generic_mapping {
  DWORD read;
  DWORD write;
  DWORD execute;
  DWORD all;
};
constexpr generic_mapping k_manager_mapping{
    READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK, SC_MANAGER_ALL_ACCESS};
constexpr generic_mapping k_service_mapping{
    READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS,
    READ_CONTROL | SERVICE_CHANGE_CONFIG,
    READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS};

DWORD map_generic(DWORD access, const generic_mapping& m) {
  DWORD mapped = access & ~(GENERIC_ALL | MAXIMUM_ALLOWED | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (access & GENERIC_READ) mapped |= m.read;
  if (access & GENERIC_WRITE) mapped |= m.write;
  if (access & GENERIC_EXECUTE) mapped |= m.execute;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= m.all;
  return mapped;
}

bool full_token() { return full_administrator(process_token()->kind); }

// The rights granted for `desired`: MAXIMUM_ALLOWED gets what the token may have; anything else beyond
// that is refused (false).
bool grant(DWORD desired, const generic_mapping& m, DWORD limited, DWORD& granted) {
  granted = map_generic(desired, m);
  if (full_token()) return true;
  if (desired & MAXIMUM_ALLOWED) granted &= limited;
  return (granted & ~limited) == 0;
}

constexpr std::size_t k_max_name_chars = 256;

// The record of a name brought up to date (lock held): one marked for delete whose last holder ended
// without closing its handle goes now.
shared_service* find_current(service_region& r, std::wstring_view name) {
  shared_service* s = find_service(r, name);
  if (s) refresh_service(r, *s);
  return s && s->used ? s : nullptr;
}

// The profile's "faults.service_open_denied": the services whose access list denies the caller every open.
bool open_denied_by_profile(LPCWSTR name) {
  const Json::Value& names = current_machine().profile().document["faults"]["service_open_denied"];
  if (!names.isArray()) return false;
  for (const Json::Value& denied : names) {
    if (denied.isString() && iequals(from_utf8(denied.asString()), name)) return true;
  }
  return false;
}

bool valid_name(LPCWSTR name) {
  if (!name || !*name) return false;
  const std::wstring_view view(name);
  return view.size() <= k_max_name_chars && view.find_first_of(L"/\\") == std::wstring_view::npos;
}

std::wstring display_name_of(std::wstring_view service) {
  const system_scope as_system;
  wchar_t text[k_max_name_chars + 1] = {};
  DWORD bytes = sizeof(text) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, service_key_path(service).c_str(), L"DisplayName", RRF_RT_REG_SZ, nullptr,
                   text, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

// Whether another registered service has `display` as its name or its display name (lock held).
bool display_name_taken(service_region& r, std::wstring_view display) {
  for (const auto& other : r.services) {
    if (!other.used) continue;
    const std::wstring name = service_name(other);
    if (iequals(name, display) || iequals(display_name_of(name), display)) return true;
  }
  return false;
}

bool is_local_system(LPCWSTR start_name) {
  return !start_name || iequals(start_name, L"LocalSystem") || iequals(start_name, L".\\LocalSystem");
}

// Whether a service may run as `start_name`: LocalSystem, the two service accounts, a virtual service
// account, or a user of the machine named "DOMAIN\user" (".\user" for a local one).
bool known_account(LPCWSTR start_name) {
  if (is_local_system(start_name)) return true;
  const std::wstring_view name(start_name);
  for (const wchar_t* service_account :
       {L"NT AUTHORITY\\LocalService", L"NT AUTHORITY\\LOCAL SERVICE", L"NT AUTHORITY\\NetworkService",
        L"NT AUTHORITY\\NETWORK SERVICE"}) {
    if (iequals(name, service_account)) return true;
  }
  const std::size_t sep = name.find(L'\\');
  if (sep == std::wstring_view::npos || sep == 0 || sep + 1 == name.size()) return false;
  const std::wstring_view domain = name.substr(0, sep);
  const std::wstring_view user = name.substr(sep + 1);
  if (iequals(domain, L"NT SERVICE")) return true;
  for (const account& a : machine_accounts()) {
    if (iequals(a.name, user) && (domain == L"." || iequals(a.domain, domain))) return true;
  }
  return false;
}

bool depends_on_itself(std::wstring_view name, LPCWSTR dependencies) {
  for (const wchar_t* p = dependencies; p && *p; p += std::wcslen(p) + 1) {
    if (*p != SC_GROUP_IDENTIFIERW && iequals(p, name)) return true;
  }
  return false;
}

// The next tag of a group: one above the highest any service of the group has.
DWORD next_tag(std::wstring_view group) {
  DWORD highest = 0;
  for_each_service_key([&](HKEY services, const wchar_t* name) {
    wchar_t other[257] = {};
    DWORD bytes = sizeof(other) - sizeof(wchar_t);
    DWORD tag = 0;
    DWORD tag_bytes = sizeof(tag);
    if (RegGetValueW(services, name, L"Group", RRF_RT_REG_SZ, nullptr, other, &bytes) == ERROR_SUCCESS &&
        iequals(other, group) &&
        RegGetValueW(services, name, L"Tag", RRF_RT_REG_DWORD, nullptr, &tag, &tag_bytes) == ERROR_SUCCESS) {
      highest = std::max(highest, tag);
    }
  });
  return highest + 1;
}

struct create_request {
  std::wstring name;
  LPCWSTR display_name;
  DWORD type;
  DWORD start_type;
  DWORD error_control;
  std::wstring image;
  LPCWSTR group;
  LPDWORD tag;
  LPCWSTR dependencies;
  LPCWSTR start_name;
};

LSTATUS write_service_key(const create_request& q) {
  const system_scope as_system;
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, service_key_path(q.name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::wstring> on_services;
  std::vector<std::wstring> on_groups;
  for (const wchar_t* p = q.dependencies; p && *p; p += std::wcslen(p) + 1) {
    if (*p == SC_GROUP_IDENTIFIERW) {
      on_groups.emplace_back(p + 1);
    } else {
      on_services.emplace_back(p);
    }
  }
  const bool win32 = (q.type & SERVICE_WIN32) != 0;
  rc = set_dword_value(key, L"Type", q.type);
  if (rc == ERROR_SUCCESS) rc = set_dword_value(key, L"Start", q.start_type);
  if (rc == ERROR_SUCCESS) rc = set_dword_value(key, L"ErrorControl", q.error_control);
  if (rc == ERROR_SUCCESS) rc = set_text_value(key, L"ImagePath", q.image, REG_EXPAND_SZ);
  if (rc == ERROR_SUCCESS) rc = set_text_value(key, L"DisplayName", q.display_name ? q.display_name : q.name);
  if (rc == ERROR_SUCCESS && (win32 || q.start_name)) {
    rc = set_text_value(key, L"ObjectName", q.start_name ? q.start_name : L"LocalSystem");
  }
  if (rc == ERROR_SUCCESS && q.group && *q.group) {
    rc = set_text_value(key, L"Group", q.group);
    if (rc == ERROR_SUCCESS && q.tag) {
      *q.tag = next_tag(q.group);
      rc = set_dword_value(key, L"Tag", *q.tag);
    }
  }
  if (rc == ERROR_SUCCESS && !on_services.empty()) rc = set_multi_text_value(key, L"DependOnService", on_services);
  if (rc == ERROR_SUCCESS && !on_groups.empty()) rc = set_multi_text_value(key, L"DependOnGroup", on_groups);
  RegCloseKey(key);
  return rc;
}

}  // namespace

SC_HANDLE make_service_handle(bool manager, DWORD access, std::wstring name, std::uint64_t id) {
  auto* h = new SC_HANDLE__{manager, access, std::move(name), id};
  std::lock_guard<std::mutex> g(g_handles_lock);
  live_handles().insert(h);
  return h;
}

bool check_service_handle(SC_HANDLE h, bool manager, DWORD needed) {
  {
    std::lock_guard<std::mutex> g(g_handles_lock);
    if (!live_handles().count(h) || h->manager != manager) return service_fail(ERROR_INVALID_HANDLE);
  }
  if ((h->access & needed) != needed) return service_fail(ERROR_ACCESS_DENIED);
  return true;
}

shared_service* service_of(service_region& r, SC_HANDLE h) {
  shared_service* s = find_service(r, h->name);
  if (!s || s->id != h->id) {
    SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
    return nullptr;
  }
  refresh_service(r, *s);
  if (!s->used || s->id != h->id) {  // removed by the refresh: a deleted service that has now stopped
    SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
    return nullptr;
  }
  return s;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine_name, LPCWSTR database_name, DWORD desired_access) {
  if (plx::platform::shutdown_pending()) {
    SetLastError(ERROR_SHUTDOWN_IN_PROGRESS);
    return nullptr;
  }
  if (machine_name && *machine_name) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (database_name && !plx::platform::iequals(database_name, SERVICES_ACTIVE_DATABASEW)) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  DWORD access = 0;
  if (!grant(desired_access | SC_MANAGER_CONNECT, k_manager_mapping, k_limited_manager, access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return make_service_handle(true, access, {}, 0);
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR service_name, DWORD desired_access) {
  if (plx::platform::shutdown_pending()) {
    SetLastError(ERROR_SHUTDOWN_IN_PROGRESS);
    return nullptr;
  }
  if (!check_service_handle(manager, true, SC_MANAGER_CONNECT)) return nullptr;
  if (!valid_name(service_name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  DWORD access = 0;
  if (!grant(desired_access, k_service_mapping, k_limited_service, access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  service_lock lock;
  shared_service* s = find_current(lock.region(), service_name);
  if (s && open_denied_by_profile(service_name)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!s) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  if (!add_handle_ref(lock.region(), s->id)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return make_service_handle(false, access, service_name, s->id);
}

SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR service_name, LPCWSTR display_name, DWORD desired_access,
                                DWORD service_type, DWORD start_type, DWORD error_control, LPCWSTR binary_path,
                                LPCWSTR load_order_group, LPDWORD tag_id, LPCWSTR dependencies,
                                LPCWSTR service_start_name, LPCWSTR password) {
  if (!check_service_handle(manager, true, SC_MANAGER_CREATE_SERVICE)) return nullptr;
  if (!valid_name(service_name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (display_name && std::wcslen(display_name) > k_max_name_chars) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const DWORD kind = service_type & ~SERVICE_INTERACTIVE_PROCESS;
  const bool driver = kind == SERVICE_KERNEL_DRIVER || kind == SERVICE_FILE_SYSTEM_DRIVER;
  const bool win32 = kind == SERVICE_WIN32_OWN_PROCESS || kind == SERVICE_WIN32_SHARE_PROCESS;
  const bool interactive = (service_type & SERVICE_INTERACTIVE_PROCESS) != 0;
  if ((!driver && !win32) || start_type > SERVICE_DISABLED || (win32 && start_type < SERVICE_AUTO_START) ||
      error_control > SERVICE_ERROR_CRITICAL || !binary_path || !*binary_path || (tag_id && !load_order_group) ||
      (interactive && (!win32 || !is_local_system(service_start_name)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (depends_on_itself(service_name, dependencies)) {
    SetLastError(ERROR_CIRCULAR_DEPENDENCY);
    return nullptr;
  }
  if (win32 && !known_account(service_start_name)) {
    SetLastError(ERROR_INVALID_SERVICE_ACCOUNT);
    return nullptr;
  }
  service_lock lock;
  if (shared_service* existing = find_current(lock.region(), service_name)) {
    SetLastError(existing->flags & k_service_delete_pending ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  if (display_name_taken(lock.region(), display_name ? display_name : service_name)) {
    SetLastError(ERROR_DUPLICATE_SERVICE_NAME);
    return nullptr;
  }
  const create_request request{service_name, display_name,     service_type, start_type,        error_control,
                               binary_path,  load_order_group, tag_id,       dependencies,      service_start_name};
  LSTATUS rc = write_service_key(request);
  if (rc == ERROR_SUCCESS && win32) {
    rc = store_service_password(service_name, service_start_name ? service_start_name : L"", password);
  }
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  shared_service* s = add_service(lock.region(), service_name, service_type, start_type, error_control, binary_path);
  if (!s || !add_handle_ref(lock.region(), s->id)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  notify_services(lock.region());
  return make_service_handle(false, map_generic(desired_access, k_service_mapping), service_name, s->id);
}

BOOL WINAPI DeleteService(SC_HANDLE service) {
  if (!check_service_handle(service, false, DELETE)) return FALSE;
  service_lock lock;
  shared_service* s = service_of(lock.region(), service);
  if (!s) return FALSE;
  if (s->flags & k_service_delete_pending) return service_fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  // The mark outlives a restart of the machine: the next boot removes the key instead of registering it.
  const system_scope as_system;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, service_key_path(service_name(*s)).c_str(), 0, KEY_SET_VALUE, &key) ==
      ERROR_SUCCESS) {
    set_dword_value(key, L"DeleteFlag", 1);
    RegCloseKey(key);
  }
  s->flags |= k_service_delete_pending;
  refresh_service(lock.region(), *s);
  return TRUE;
}

// A service marked for delete goes with the last handle once it is stopped.
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) {
  {
    std::lock_guard<std::mutex> g(g_handles_lock);
    if (!live_handles().erase(handle)) return service_fail(ERROR_INVALID_HANDLE);
  }
  const std::unique_ptr<SC_HANDLE__> closed(handle);
  if (closed->manager) return TRUE;
  service_lock lock;
  drop_handle_ref(lock.region(), closed->id);
  shared_service* s = find_service(lock.region(), closed->name);
  if (s && s->id == closed->id && (s->flags & k_service_delete_pending)) refresh_service(lock.region(), *s);
  return TRUE;
}

namespace plx::platform {

DWORD service_status_queries(const wchar_t* service_name) {
  service_lock lock;
  const detail::shared_service* s = detail::find_service(lock.region(), service_name);
  return s ? s->status_queries : 0;
}

}  // namespace plx::platform
