// Opening files into handle records, borrowed handles, and closing records.
#include <cwchar>
#include <cerrno>
#include <cwctype>
#include <new>

#include "base/root/brand.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/files_detail.h"
#include "base/root/files/open_parameters.h"
#include "base/root/files/path_forms.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/base/native.h"

namespace plx::root {

namespace files_detail {

DWORD status_error(NTSTATUS status) {
  return NtImports.RtlNtStatusToDosError ? NtImports.RtlNtStatusToDosError(status) : ERROR_GEN_FAILURE;
}

std::wstring long_form(const wchar_t* path) {
  try {
    if (!IsAbsolutePath(path)) return path;
    const auto extended = MakeExtendedPath(path);
    return extended ? std::wstring(extended.get()) : std::wstring();
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

}  // namespace files_detail

namespace {

using namespace files_detail;

FileHandleRecord* new_record() {
  auto* record = new (std::nothrow) FileHandleRecord;
  if (record) *record = FileHandleRecord{0xFFFFFFFF, kRecordKind, 0, 0, 0};
  return record;
}

// The path lies under the filter proxy's folder: after "\\?\" or "\\.\" (also "\/" or "\?" as the first two
// characters) it begins with the branded "plxMonFltProxy\".
bool under_filter_proxy(const wchar_t* path) {
  if (path[0] != L'\\' || (path[1] != L'\\' && path[1] != L'/' && path[1] != L'?')) return false;
  if ((path[2] != L'?' && path[2] != L'.') || path[3] != L'\\') return false;
  wchar_t folder[64];
  if (!MakeBrandedName(BrandPrefix(), folder, 63, L"plxMonFltProxy\\")) return false;
  const std::size_t n = std::wcslen(folder);
  for (std::size_t i = 0; i < n; ++i) {
    if (!path[4 + i] || std::towlower(path[4 + i]) != std::towlower(folder[i])) return false;
  }
  return true;
}

// The kernel-call open; on success `created` says whether the file is new.
DWORD kernel_open(const wchar_t* path, DWORD flags, const open_parameters& p, HANDLE& handle, bool& created) {
  created = false;
  handle = CreateFileW(path, p.access, p.share, nullptr, p.disposition, p.flags_and_attributes, nullptr);
  DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_ACCESS_DENIED && p.fallback_access != p.access) {
    handle = CreateFileW(path, p.fallback_access, p.share, nullptr, p.disposition, p.flags_and_attributes, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (error == ERROR_SUCCESS) {
    created = p.disposition == CREATE_NEW ||
              ((p.disposition == CREATE_ALWAYS || p.disposition == OPEN_ALWAYS) &&
               GetLastError() != ERROR_ALREADY_EXISTS);
    return ERROR_SUCCESS;
  }
  if (error == ERROR_SHARING_VIOLATION && (flags & kOpenDriverFallback)) {
    HANDLE driver_handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = self_protection_open(path, flags, p, &driver_handle);
    if (status == STATUS_SUCCESS) {
      handle = driver_handle;
      return ERROR_SUCCESS;
    }
    // Without a driver to ask the sharing violation is the answer, so that callers can wait and retry.
    if (status != STATUS_NOT_IMPLEMENTED) error = status_error(status);
  }
  return error;
}

}  // namespace

HANDLE RecordHandle(const FileHandleRecord* record) {
  return record ? to_handle(record->handle) : INVALID_HANDLE_VALUE;
}

DWORD OpenFile(const wchar_t* path, DWORD flags, FileHandleRecord** record) {
  if (!record || !path || !*path) return ERROR_INVALID_PARAMETER;
  *record = nullptr;
  if (flags & (kOpenNativeOnly1 | kOpenNativeOnly2)) return ERROR_CALL_NOT_IMPLEMENTED;
  FileHandleRecord* opened = new_record();
  if (!opened) return ERROR_NOT_ENOUGH_MEMORY;

  const open_parameters p = translate_open_flags(flags);
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool created = false;
  DWORD error;
  {
    const redirection_off redirection;
    error = kernel_open(path, flags, p, handle, created);
  }
  if (error != ERROR_SUCCESS) {
    delete opened;
    return error;
  }
  if ((flags & kOpenAppend) && !(flags & kOpenNoAppendMove)) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(handle, zero, nullptr, FILE_END);
  }
  opened->handle = from_handle(handle);
  if (created) opened->flags |= kRecordCreated;
  if (under_filter_proxy(path)) opened->flags |= kRecordUnderFilterProxy;
  *record = opened;
  return ERROR_SUCCESS;
}

DWORD OpenFileLong(const wchar_t* path, DWORD flags, FileHandleRecord** record) {
  if (!record || !path || !*path) return ERROR_INVALID_PARAMETER;
  flags |= kOpenBackup;
  if (flags & (kOpenNativeOnly1 | kOpenNativeOnly2) || !IsAbsolutePath(path)) return OpenFile(path, flags, record);
  const std::wstring extended = long_form(path);
  if (extended.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  return OpenFile(extended.c_str(), flags, record);
}

DWORD BorrowFileHandle(HANDLE handle, FileHandleRecord** record) {
  if (!record || !handle || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_PARAMETER;
  *record = nullptr;
  if (GetFileType(handle) != FILE_TYPE_DISK) return ERROR_INVALID_HANDLE;
  FileHandleRecord* borrowed = new_record();
  if (!borrowed) return ERROR_NOT_ENOUGH_MEMORY;
  borrowed->handle = from_handle(handle);
  borrowed->borrowed = 1;
  *record = borrowed;
  return ERROR_SUCCESS;
}

DWORD OpenHandleText(const wchar_t* text, FileHandleRecord** record) {
  if (!record || !text) return ERROR_INVALID_PARAMETER;
  *record = nullptr;
  if (std::wcsncmp(text, L"*FILE:", 6) != 0) return ERROR_INVALID_PARAMETER;
  const wchar_t* digits = text + 6;
  wchar_t* end = nullptr;
  errno = 0;
  const unsigned long long value = std::wcstoull(digits, &end, 16);
  if (end == digits || *end || errno == ERANGE || value > 0xFFFFFFFFull || !std::iswxdigit(*digits)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (value == 0xFFFFFFFFull) return ERROR_INVALID_PARAMETER;  // all ones names no handle
  const DWORD error = BorrowFileHandle(to_handle(static_cast<std::uint32_t>(value)), record);
  if (error != ERROR_SUCCESS) return error;
  LARGE_INTEGER zero{};
  SetFilePointerEx(RecordHandle(*record), zero, nullptr, FILE_BEGIN);
  return ERROR_SUCCESS;
}

void CloseFile(FileHandleRecord* record) {
  if (!record) return;
  if (!(record->borrowed && record->kind >= 1) && record->handle != 0xFFFFFFFF && !record->not_a_handle) {
    CloseHandle(to_handle(record->handle));
  }
  delete record;
}

}  // namespace plx::root
