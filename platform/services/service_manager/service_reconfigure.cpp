// ChangeServiceConfigW: the configuration of a registered service, in its key and in the manager's record.
#include <cwchar>
#include <string>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/registry/detail/registry_reading.h"
#include "platform/services/detail/service_accounts.h"
#include "platform/services/detail/service_handles.h"
#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager/services.h"

using namespace plx::platform::detail;

namespace {

LSTATUS write_dependencies(HKEY key, LPCWSTR dependencies) {
  std::vector<std::wstring> on_services, on_groups;
  for (const wchar_t* p = dependencies; *p; p += std::wcslen(p) + 1) {
    if (*p == SC_GROUP_IDENTIFIERW) {
      on_groups.emplace_back(p + 1);
    } else {
      on_services.emplace_back(p);
    }
  }
  RegDeleteValueW(key, L"DependOnService");
  RegDeleteValueW(key, L"DependOnGroup");
  LSTATUS rc = ERROR_SUCCESS;
  if (!on_services.empty()) rc = set_multi_text_value(key, L"DependOnService", on_services);
  if (rc == ERROR_SUCCESS && !on_groups.empty()) rc = set_multi_text_value(key, L"DependOnGroup", on_groups);
  return rc;
}

}  // namespace

BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD service_type, DWORD start_type, DWORD error_control,
                                 LPCWSTR binary_path, LPCWSTR load_order_group, LPDWORD tag_id, LPCWSTR dependencies,
                                 LPCWSTR service_start_name, LPCWSTR password, LPCWSTR display_name) {
  if (!check_service_handle(service, false, SERVICE_CHANGE_CONFIG)) return FALSE;
  if (tag_id || (start_type != SERVICE_NO_CHANGE && start_type > SERVICE_DISABLED) ||
      (error_control != SERVICE_NO_CHANGE && error_control > SERVICE_ERROR_CRITICAL) ||
      (binary_path && !*binary_path)) {
    return service_fail(ERROR_INVALID_PARAMETER);
  }
  if (service_type != SERVICE_NO_CHANGE) {
    const DWORD kind = service_type & ~SERVICE_INTERACTIVE_PROCESS;
    if (kind != SERVICE_KERNEL_DRIVER && kind != SERVICE_FILE_SYSTEM_DRIVER && kind != SERVICE_WIN32_OWN_PROCESS &&
        kind != SERVICE_WIN32_SHARE_PROCESS) {
      return service_fail(ERROR_INVALID_PARAMETER);
    }
  }
  service_lock lock;
  shared_service* s = service_of(lock.region(), service);
  if (!s) return FALSE;
  if (s->flags & k_service_delete_pending) return service_fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  const std::wstring name = service_name(*s);
  if (launch_protection(name) != SERVICE_LAUNCH_PROTECTED_NONE) return service_fail(ERROR_ACCESS_DENIED);
  const system_scope as_system;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, service_key_path(name).c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return service_fail(static_cast<DWORD>(rc));
  if (service_type != SERVICE_NO_CHANGE) rc = set_dword_value(key, L"Type", service_type);
  if (rc == ERROR_SUCCESS && start_type != SERVICE_NO_CHANGE) rc = set_dword_value(key, L"Start", start_type);
  if (rc == ERROR_SUCCESS && error_control != SERVICE_NO_CHANGE) {
    rc = set_dword_value(key, L"ErrorControl", error_control);
  }
  if (rc == ERROR_SUCCESS && binary_path) rc = set_text_value(key, L"ImagePath", binary_path, REG_EXPAND_SZ);
  if (rc == ERROR_SUCCESS && load_order_group) {
    if (*load_order_group) {
      rc = set_text_value(key, L"Group", load_order_group);
    } else {
      RegDeleteValueW(key, L"Group");
    }
  }
  if (rc == ERROR_SUCCESS && dependencies) rc = write_dependencies(key, dependencies);
  if (rc == ERROR_SUCCESS && service_start_name) rc = set_text_value(key, L"ObjectName", service_start_name);
  // A password given goes with the account named now (or already); none keeps the stored one.
  if (rc == ERROR_SUCCESS && (password || (service_start_name && is_builtin_service_account(service_start_name)))) {
    wchar_t account[260] = {};
    DWORD size = sizeof account - sizeof(wchar_t);
    if (!service_start_name) {
      RegGetValueW(key, nullptr, L"ObjectName", RRF_RT_REG_SZ, nullptr, account, &size);
    }
    rc = store_service_password(name, service_start_name ? service_start_name : account, password);
  }
  if (rc == ERROR_SUCCESS && display_name) rc = set_text_value(key, L"DisplayName", display_name);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return service_fail(static_cast<DWORD>(rc));
  if (service_type != SERVICE_NO_CHANGE) s->type = service_type;
  if (start_type != SERVICE_NO_CHANGE) s->start_type = start_type;
  if (error_control != SERVICE_NO_CHANGE) s->error_control = error_control;
  if (binary_path) set_service_image(*s, binary_path);
  notify_services(lock.region());
  return TRUE;
}
