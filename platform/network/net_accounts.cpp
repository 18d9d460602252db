// Local group membership of the machine's accounts.
#include "platform/network/net_accounts.h"

#include <cstring>

#include "platform/security/detail/accounts.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

// Copies a user's local group names into one LocalAlloc block that a single NetApiBufferFree call
// releases. The outputs are cleared before the level, server and user are checked, so those
// failures leave a null buffer and zero counts. Groups are taken in account order until the next
// would pass the byte limit, then records and names are written in a second pass.
NET_API_STATUS WINAPI NetUserGetLocalGroups(LPCWSTR server, LPCWSTR user, DWORD level, DWORD flags, LPBYTE* buffer,
                                            DWORD preferred_bytes, LPDWORD entries_read, LPDWORD total_entries) {
  (void)flags;
  if (!buffer || !entries_read || !total_entries || !user) return ERROR_INVALID_PARAMETER;
  *buffer = nullptr;
  *entries_read = *total_entries = 0;
  if (level != 0) return ERROR_INVALID_LEVEL;
  if (server && *server) {
    std::wstring_view name(server);
    while (!name.empty() && name.front() == L'\\') name.remove_prefix(1);
    if (!iequals(name, current_machine().profile().computer_name)) return ERROR_BAD_NETPATH;
  }
  const auto who = find_account(std::wstring_view(user));
  if (!who) return NERR_UserNotFound;
  // One block: the records first, then the names they point at.
  std::size_t fit = 0, bytes = 0;
  for (const std::wstring& g : who->groups) {
    // Each group costs its record plus its name with the terminator, so "Users" counts one record
    // and six wchar_t.
    const std::size_t more = sizeof(LOCALGROUP_USERS_INFO_0) + (g.size() + 1) * sizeof(wchar_t);
    if (preferred_bytes != MAX_PREFERRED_LENGTH && bytes + more > preferred_bytes) break;
    bytes += more;
    ++fit;
  }
  // With no group to return, one byte is still allocated, so the caller gets a non-null buffer to
  // free.
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes ? bytes : 1));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* records = reinterpret_cast<LOCALGROUP_USERS_INFO_0*>(block);
  // Names start right after the last record that fits; the first pass already counted both parts.
  auto* names = reinterpret_cast<wchar_t*>(block + fit * sizeof(LOCALGROUP_USERS_INFO_0));
  for (std::size_t i = 0; i < fit; ++i) {
    const std::wstring& g = who->groups[i];
    std::memcpy(names, g.c_str(), (g.size() + 1) * sizeof(wchar_t));
    records[i].lgrui0_name = names;
    names += g.size() + 1;
  }
  *buffer = block;
  *entries_read = static_cast<DWORD>(fit);
  *total_entries = static_cast<DWORD>(who->groups.size());
  return fit < who->groups.size() ? ERROR_MORE_DATA : NERR_Success;
}

NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer) {
  if (buffer) LocalFree(buffer);
  return NERR_Success;
}
