// Services and drivers as the install script and the engine see them: the state of a service, whether it
// exists or runs, starting it or sending it a control and waiting for the state it should reach, and taking
// a service out of the registry with its tag in the load-order list of its service group.
//
// The service control manager is always the local one's active database, opened for connecting only.
// Every failure throws plx::exceptions::error with the Windows error and a fixed message naming the
// service; the registry work raises the registry library's exceptions. Handles are closed on every path.
// Thread safety: every function may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/services/service_manager/services.h"
#include "platform/base/types.h"

namespace plx::systools {

// SERVICE_STATUS.dwCurrentState of the service.
DWORD QueryServiceState(const std::wstring& service_name);
bool IsServiceRunning(const std::wstring& service_name);
// False only when the manager says the service does not exist (ERROR_SERVICE_DOES_NOT_EXIST).
bool ServiceExists(const std::wstring& service_name);

// Starts the service (control code 0) or sends it `control_code`, unless it is already in `pending_state`
// or `target_state`, then polls its state every 100 ms until it reaches `target_state`. The wait is counted
// in polls, not measured: it gives up once the polls add up to `timeout_ms` (false), and a timeout of 0
// asks for no wait (true at once). A service whose registry key is missing gets a temporary one for the
// start or control (ErrorControl 1, Start 3 and its type), removed again before the wait.
bool ChangeServiceState(const std::wstring& service_name, DWORD extra_access, DWORD control_code,
                        DWORD pending_state, DWORD target_state, DWORD timeout_ms);

// The tags of a group's "GroupOrderList" value in load order: a count word, then that many tag words,
// little-endian; a count past the words present is cut to them. Raises the registry library's not-found
// exception for a missing list, and code 13 for one shorter than 4 bytes.
std::vector<DWORD> ReadGroupOrderList(const std::wstring& group_name);
// Writes the group's list: the count, then the tags. Raises the registry library's exceptions.
void WriteGroupOrderList(const std::wstring& group_name, const std::vector<DWORD>& tags);
// Removes the service's tag from its group's list (every occurrence) and deletes its "Tag" value. A missing
// key, group, tag or list stops it quietly; other failures propagate.
void RemoveFromGroupOrderList(const std::wstring& service_name);
// RemoveFromGroupOrderList, then the service's key with everything below it.
void RemoveServiceRegistration(const std::wstring& service_name);

}  // namespace plx::systools
