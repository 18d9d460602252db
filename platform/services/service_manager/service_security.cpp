// SetNamedSecurityInfoW and GetNamedSecurityInfoW for services (SE_SERVICE): the descriptor is kept where the
// service manager keeps it, as the REG_BINARY "Security" of the service key's "Security" subkey; a service
// without one has the manager's default.
#include <string>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/security/detail/descriptor_image.h"
#include "platform/services/detail/service_security.h"
#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager/services.h"

namespace plx::platform::detail {

namespace {

// The manager's descriptor of a new service: SYSTEM and the administrators control it, interactive and
// service users may query and interrogate it.
constexpr wchar_t k_default_service_sddl[] =
    L"O:SYG:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLOCRRC;;;IU)"
    L"(A;;CCLCSWLOCRRC;;;SU)";

std::wstring security_key(const std::wstring& name) { return service_key_path(name) + L"\\Security"; }

DWORD default_descriptor(descriptor_bytes& out) {
  PSECURITY_DESCRIPTOR made = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(k_default_service_sddl, SDDL_REVISION_1, &made, &size)) {
    return GetLastError();
  }
  const auto* bytes = static_cast<const BYTE*>(made);
  out.assign(bytes, bytes + size);
  LocalFree(made);
  return ERROR_SUCCESS;
}

// The service's stored descriptor, or the default; ERROR_SERVICE_DOES_NOT_EXIST for a name the manager
// does not know.
DWORD current_descriptor(LPCWSTR name, descriptor_bytes& out) {
  if (!name) return ERROR_INVALID_PARAMETER;
  {
    service_lock lock;
    if (!find_service(lock.region(), name)) return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  const system_scope as_system;
  DWORD type = 0;
  DWORD size = 0;
  const std::wstring key = security_key(name);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Security", RRF_RT_REG_BINARY, &type, nullptr, &size) ==
      ERROR_SUCCESS) {
    descriptor_bytes stored(size);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Security", RRF_RT_REG_BINARY, &type, stored.data(), &size) ==
            ERROR_SUCCESS &&
        well_formed_descriptor(stored.data(), size)) {
      stored.resize(size);
      out = std::move(stored);
      return ERROR_SUCCESS;
    }
  }
  return default_descriptor(out);
}

}  // namespace

DWORD set_service_security(LPCWSTR name, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl, PACL sacl) {
  descriptor_bytes current;
  if (const DWORD rc = current_descriptor(name, current); rc != ERROR_SUCCESS) return rc;
  descriptor_bytes next;
  if (const DWORD rc = replace_descriptor_parts(current, info, owner, group, dacl, sacl, next); rc != ERROR_SUCCESS) {
    return rc;
  }
  const system_scope as_system;
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, security_key(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                               &key, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueExW(key, L"Security", 0, REG_BINARY, next.data(), static_cast<DWORD>(next.size()));
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

DWORD get_service_security(LPCWSTR name, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                           PSECURITY_DESCRIPTOR* descriptor) {
  descriptor_bytes current;
  if (const DWORD rc = current_descriptor(name, current); rc != ERROR_SUCCESS) return rc;
  return answer_descriptor_parts(current, info, owner, group, dacl, sacl, descriptor);
}

}  // namespace plx::platform::detail
