// Operations by path: attributes, probing, directories; and the delete disposition of a record.
#include "base/root/files/file_handles.h"
#include "base/root/files/files_detail.h"
#include "base/root/files/path_forms.h"
#include "base/root/os_version.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/base/native.h"

namespace plx::root {

namespace {

using namespace files_detail;

NTSTATUS set_disposition(HANDLE handle, DWORD flags) {
  const auto set = typed<decltype(&NtSetInformationFile)>(NtImports.NtSetInformationFile);
  IO_STATUS_BLOCK io{};
  if (OsVersion >= 20) {
    FILE_DISPOSITION_INFORMATION_EX ex{FILE_DISPOSITION_DELETE | FILE_DISPOSITION_POSIX_SEMANTICS};
    if (OsVersion > 22 && (flags & kDeleteClearReadOnly)) ex.Flags |= FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE;
    const NTSTATUS status = set(handle, &io, &ex, sizeof ex, FileDispositionInformationEx);
    if (status != STATUS_NOT_IMPLEMENTED && status != STATUS_INVALID_INFO_CLASS &&
        status != STATUS_INVALID_PARAMETER && status != STATUS_NOT_SUPPORTED) {
      return status;
    }
  }
  FILE_DISPOSITION_INFORMATION plain{TRUE};
  return set(handle, &io, &plain, sizeof plain, FileDispositionInformation);
}

// Clears a read-only attribute; false when there was none to clear or it could not be cleared.
bool clear_read_only(HANDLE handle) {
  if (!NtImports.NtQueryInformationFile) return false;
  const auto query = typed<decltype(&NtQueryInformationFile)>(NtImports.NtQueryInformationFile);
  const auto set = typed<decltype(&NtSetInformationFile)>(NtImports.NtSetInformationFile);
  IO_STATUS_BLOCK io{};
  FILE_BASIC_INFORMATION basic{};
  if (query(handle, &io, &basic, sizeof basic, FileBasicInformation) != STATUS_SUCCESS) return false;
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) return false;
  FILE_BASIC_INFORMATION change{};  // times of 0 stay as they are
  change.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return set(handle, &io, &change, sizeof change, FileBasicInformation) == STATUS_SUCCESS;
}

}  // namespace

DWORD GetAttributes(const wchar_t* path, DWORD* attributes) {
  if (!path || !attributes) return ERROR_INVALID_PARAMETER;
  *attributes = INVALID_FILE_ATTRIBUTES;
  const std::wstring target = long_form(path);
  if (target.empty()) return *path ? ERROR_NOT_ENOUGH_MEMORY : ERROR_PATH_NOT_FOUND;
  const redirection_off redirection;
  *attributes = GetFileAttributesW(target.c_str());
  return *attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
}

int ProbePath(const wchar_t* path, DWORD probe_flags) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (GetAttributes(path, &attributes) != 0) return 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return (probe_flags & kProbeDirectoryIsNothing) ? 0 : -1;
  if (!(probe_flags & (kProbeRead | kProbeReadWithDriver))) return 1;
  DWORD flags = kOpenRead | kOpenShareAll | kOpenWaitOplockBreak;
  FileHandleRecord* record = nullptr;
  DWORD error = 0;
  if (probe_flags & kProbeReadWithDriver) {
    error = OpenFileLong(path, flags | kOpenDriverFallback, &record);  // with backup semantics
  } else {
    // The plain probe reads as the caller could, without backup semantics.
    const std::wstring target = long_form(path);
    error = target.empty() ? DWORD(ERROR_NOT_ENOUGH_MEMORY) : OpenFile(target.c_str(), flags, &record);
  }
  if (error != 0) return -2;
  std::uint8_t byte = 0;
  DWORD count = 0;
  error = ReadByte(record, &byte, &count);
  CloseFile(record);
  return error == 0 ? 1 : -2;
}

DWORD MarkDeleteOnClose(FileHandleRecord* record, DWORD flags) {
  if (!usable(record)) return ERROR_INVALID_PARAMETER;
  if (!NtImports.NtSetInformationFile) return ERROR_CALL_NOT_IMPLEMENTED;
  const HANDLE handle = RecordHandle(record);
  NTSTATUS status = set_disposition(handle, flags);
  if (status == STATUS_CANNOT_DELETE && (flags & kDeleteClearReadOnly) && clear_read_only(handle)) {
    status = set_disposition(handle, flags);
  }
  return status == STATUS_SUCCESS ? 0 : status_error(status);
}

DWORD CreateDirectory(const wchar_t* path, SECURITY_ATTRIBUTES* security) {
  if (!path || !*path) return ERROR_INVALID_PARAMETER;
  const std::wstring target = long_form(path);
  if (target.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  const redirection_off redirection;
  return CreateDirectoryW(target.c_str(), security) ? 0 : GetLastError();
}

}  // namespace plx::root
