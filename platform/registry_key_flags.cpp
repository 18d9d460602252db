// NtQueryKey's flags class over the registry store: the key's volatility as it was created.
#include "platform/registry_key_flags.h"

#include <cstring>

#include "platform/detail/registry_keys.h"
#include "platform/errors.h"

namespace {

// Answers a key query in one pass: the arguments are checked first, then the key's row is read
// inside with_key, and its LSTATUS is turned into an NTSTATUS by status_of. The caller's buffer is
// written last and only on success.
constexpr NTSTATUS STATUS_KEY_DELETED = static_cast<NTSTATUS>(0xC000017C);

NTSTATUS status_of(LSTATUS code) {
  switch (code) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_KEY_DELETED: return STATUS_KEY_DELETED;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    // Any code not listed above, whatever its cause, reaches the caller as an invalid parameter.
    default: return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS NTAPI NtQueryKey(HKEY key, KEY_INFORMATION_CLASS info_class, PVOID info, ULONG length, PULONG result_length) {
  using namespace plx::platform::detail;
  if (info_class != KeyFlagsInformation) return STATUS_INVALID_INFO_CLASS;
  // Set before the size check, so a caller whose buffer is too small still learns the size to
  // bring.
  if (result_length) *result_length = sizeof(KEY_FLAGS_INFORMATION);
  if (!info || length < sizeof(KEY_FLAGS_INFORMATION)) return STATUS_BUFFER_TOO_SMALL;
  KEY_FLAGS_INFORMATION flags{};
  const LSTATUS code = with_key(key, [&](key_context& c) -> LSTATUS {
    if (!c.object) return ERROR_SUCCESS;  // a predefined root
    const key_row row = read_key(*c.store, c.ref.id);
    if (!row.exists) return ERROR_KEY_DELETED;
    if (row.is_volatile) flags.KeyFlags |= KEY_FLAG_VOLATILE;
    return ERROR_SUCCESS;
  });
  if (code != ERROR_SUCCESS) return status_of(code);
  std::memcpy(info, &flags, sizeof flags);
  return STATUS_SUCCESS;
}
