// The controller of the machine's domain.
#include "platform/network/net_domains.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/security/detail/domain_membership.h"

// Answers with a copy of the controller name that the machine's domain membership holds, after
// checking that the question concerns this computer and its own domain. The buffer is nulled
// first, so every later failure leaves nothing to free.
NET_API_STATUS WINAPI NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  *buffer = nullptr;
  if (server && *server) {
    // Leading backslashes are dropped, so "\\PC" and "PC" name the same computer.
    std::wstring_view name(server);
    while (!name.empty() && name.front() == L'\\') name.remove_prefix(1);
    if (!plx::platform::iequals(name, plx::platform::current_machine().profile().computer_name)) {
      return ERROR_BAD_NETPATH;
    }
  }
  const auto joined = plx::platform::detail::machine_domain();
  if (!joined) return NERR_DCNotFound;
  if (domain && *domain && !plx::platform::iequals(std::wstring_view(domain), joined->name)) return NERR_DCNotFound;
  // The size includes the terminator, which the copy takes from c_str().
  const std::size_t bytes = (joined->controller.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(block, joined->controller.c_str(), bytes);
  *buffer = block;
  return NERR_Success;
}
