// The accounts services run under: the token a service's process gets from the account its configuration
// names (ObjectName), and the passwords of user accounts given to the service manager, kept as a salted
// hash (PBKDF2) in the manager's secret store in the machine root, never as the text itself.
//
// Thread safety: any thread; the callers hold the service lock where they change a service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/security/detail/security_token.h"
#include "platform/windows.h"

namespace plx::platform::detail {

// The token a service running as `object_name` gets, in session 0: LocalSystem (also for an empty name),
// LocalService, NetworkService, a virtual account "NT SERVICE\<name>", or a user of the machine whose
// password matches the one stored for `service`; nullopt with ERROR_SERVICE_LOGON_FAILED otherwise.
std::optional<token_identity> service_logon(std::wstring_view service, std::wstring_view object_name, DWORD& error);

// Whether the account is one of the machine's own (LocalSystem, LocalService, NetworkService, NT SERVICE\...),
// which needs no password.
bool is_builtin_service_account(std::wstring_view object_name);

// Keeps the salted hash of `password` (nullptr: empty) for `service`'s user account; forgets it for a
// built-in account. ERROR_SUCCESS or ERROR_WRITE_FAULT.
LSTATUS store_service_password(std::wstring_view service, std::wstring_view object_name, LPCWSTR password);
void forget_service_password(std::wstring_view service);

}  // namespace plx::platform::detail
