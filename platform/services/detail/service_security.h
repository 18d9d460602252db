// The security descriptors of services behind SetNamedSecurityInfoW and GetNamedSecurityInfoW (SE_SERVICE),
// kept as the service manager keeps them: the "Security" value of the service key's "Security" subkey.
//
// Thread safety: any thread; concurrent writers of one service's descriptor race as on Windows.
#pragma once

#include "platform/objects/object_security.h"
#include "platform/security/security_descriptors.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

// ERROR_SERVICE_DOES_NOT_EXIST for a service the manager does not know; otherwise as the file calls.
DWORD set_service_security(LPCWSTR name, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl, PACL sacl);
DWORD get_service_security(LPCWSTR name, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                           PSECURITY_DESCRIPTOR* descriptor);

}  // namespace plx::platform::detail
