// The native calls on kernel objects: counted strings, opening a mutant by its NT name, releasing it, waiting
// and closing.
#include <cwchar>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_names.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"

using namespace plx::platform::detail;

namespace {

// Codes without a case, ERROR_SUCCESS among them, become STATUS_UNSUCCESSFUL, so callers must test
// for success first.
NTSTATUS status_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_BAD_PATHNAME: return STATUS_OBJECT_PATH_SYNTAX_BAD;
    case ERROR_INVALID_NAME: return STATUS_OBJECT_NAME_INVALID;
    case ERROR_FILENAME_EXCED_RANGE: return STATUS_OBJECT_NAME_INVALID;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_NOT_OWNER: return STATUS_MUTANT_NOT_OWNED;
    case ERROR_NO_SYSTEM_RESOURCES: return STATUS_INSUFFICIENT_RESOURCES;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// The status of a failure, with the Windows error as the thread's last error too.
NTSTATUS failed(DWORD error) {
  SetLastError(error);
  return status_of(error);
}

}  // namespace

void NTAPI RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  if (!destination) return;
  if (!source) {
    *destination = UNICODE_STRING{0, 0, nullptr};
    return;
  }
  // Leaves room for one more character so that both byte counts fit a USHORT. With a 2-byte
  // wchar_t the limit is 32766 characters, giving Length 65532 and MaximumLength 65534. A longer
  // source is cut in Length only.
  const std::size_t max_chars = (0xFFFF / sizeof(wchar_t)) - 1;
  const std::size_t chars = std::wcslen(source) < max_chars ? std::wcslen(source) : max_chars;
  destination->Length = static_cast<USHORT>(chars * sizeof(wchar_t));
  destination->MaximumLength = static_cast<USHORT>(destination->Length + sizeof(wchar_t));
  // The text is not copied: the caller's string must outlive the structure.
  destination->Buffer = const_cast<PWSTR>(source);
}

NTSTATUS NTAPI NtOpenMutant(PHANDLE handle, ACCESS_MASK desired_access, POBJECT_ATTRIBUTES attributes) {
  if (!handle || !attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
  if (attributes->RootDirectory) return STATUS_NOT_SUPPORTED;
  const UNICODE_STRING& name = *attributes->ObjectName;
  if (name.Length && !name.Buffer) return STATUS_INVALID_PARAMETER;
  std::string key;
  // Length counts bytes, hence the division. An empty name may come with a null Buffer, which is
  // replaced by an empty literal.
  const DWORD error = qualify_native_object_name(
      std::wstring_view(name.Buffer ? name.Buffer : L"", name.Length / sizeof(wchar_t)), key);
  if (error != ERROR_SUCCESS) return failed(error);
  const HANDLE opened = open_mutex_key(key, desired_access, (attributes->Attributes & OBJ_INHERIT) != 0);
  if (!opened) {
    const DWORD reason = GetLastError();
    // ERROR_INVALID_HANDLE here concerns the object found under the name, not a handle passed in,
    // so it gets its own status instead of the one status_of() would give.
    return reason == ERROR_INVALID_HANDLE ? STATUS_OBJECT_TYPE_MISMATCH : status_of(reason);
  }
  *handle = opened;
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtReleaseMutant(HANDLE mutant, PLONG previous_count) {
  const DWORD rc = release_mutex(mutant, previous_count);
  return rc == ERROR_SUCCESS ? STATUS_SUCCESS : failed(rc);
}

// A null timeout waits without limit, a negative one is relative, and zero or a positive one is an
// absolute time on the machine's clock. Zero therefore always lies in the past and only polls.
NTSTATUS NTAPI NtWaitForSingleObject(HANDLE handle, BOOLEAN alertable, PLARGE_INTEGER timeout) {
  DWORD milliseconds = INFINITE;
  if (timeout) {
    // 100-ns units, rounded up to whole milliseconds so that a wait never ends early.
    std::uint64_t ticks = 0;
    if (timeout->QuadPart < 0) {
      // Adding 1 before negating keeps the most negative value from overflowing. For -15000 this
      // gives 14999 + 1 = 15000 ticks, which round up to 2 ms below.
      ticks = static_cast<std::uint64_t>(-(timeout->QuadPart + 1)) + 1;
    } else {
      const std::uint64_t now = plx::platform::current_machine().now_filetime();
      const auto until = static_cast<std::uint64_t>(timeout->QuadPart);
      // A deadline already passed becomes 0; the unsigned subtraction would otherwise wrap to a
      // huge wait.
      ticks = until > now ? until - now : 0;
    }
    const std::uint64_t ms = ticks / 10000 + (ticks % 10000 ? 1 : 0);
    // Capped one below INFINITE, so that a very long finite timeout does not turn into an endless
    // wait.
    milliseconds = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  }
  switch (const DWORD rc = WaitForSingleObjectEx(handle, milliseconds, alertable)) {
    case WAIT_OBJECT_0: return STATUS_WAIT_0;
    case WAIT_ABANDONED: return STATUS_ABANDONED_WAIT_0;
    case WAIT_TIMEOUT: return STATUS_TIMEOUT;
    case WAIT_IO_COMPLETION: return STATUS_USER_APC;
    default: return status_of(rc == WAIT_FAILED ? GetLastError() : ERROR_GEN_FAILURE);
  }
}

// Any CloseHandle failure gives this one status, including a handle protected from closing.
NTSTATUS NTAPI NtClose(HANDLE handle) { return CloseHandle(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }
