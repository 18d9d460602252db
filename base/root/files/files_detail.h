// What the root file layer's sources share: the WOW64 redirection switch around path operations, the
// native entry points typed at their use, status conversion and the record's handle conversions.
//
// Threading: the redirection switch is per thread; the rest has no state.
#pragma once

#include <memory>
#include <string>

#include "base/root/files/file_handles.h"
#include "base/root/root_state.h"

namespace plx::root::files_detail {

// Turns WOW64 file-system redirection off for the life of the object when the process runs under WOW64.
class redirection_off {
 public:
  redirection_off() {
    if (NtImports.Wow64EnableWow64FsRedirection) NtImports.Wow64EnableWow64FsRedirection(FALSE);
  }
  ~redirection_off() {
    if (NtImports.Wow64EnableWow64FsRedirection) NtImports.Wow64EnableWow64FsRedirection(TRUE);
  }
  redirection_off(const redirection_off&) = delete;
  redirection_off& operator=(const redirection_off&) = delete;
};

// A resolved native entry point of NtImports as the function type it has.
template <typename Function>
Function typed(FARPROC entry) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
}

// The Windows error of a native status (ERROR_GEN_FAILURE without the converter).
DWORD status_error(NTSTATUS status);

inline HANDLE to_handle(std::uint32_t value) {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
}
inline std::uint32_t from_handle(HANDLE handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(handle));
}
// True when the record carries a handle this layer may use.
inline bool usable(const FileHandleRecord* record) {
  return record && !record->not_a_handle && record->handle != 0xFFFFFFFF;
}

// The MD5 of the file's first `size` bytes from its `view`; when reading the view faults (the file got
// shorter under it), the file is hashed again in chunks from its handle.
DWORD md5_of_view(FileHandleRecord* record, const void* view, std::uint64_t size, std::uint8_t* digest);

// The "\\?\" form of a drive-absolute or UNC path, else the path itself; empty without memory.
std::wstring long_form(const wchar_t* path);

}  // namespace plx::root::files_detail
