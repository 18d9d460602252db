// NtOpenFile: NT object names of files, folders and devices mapped onto the Win32 forms the file family
// resolves, then opened through the same open path as CreateFileW.
#include <string>
#include <string_view>

#include "platform/services/detail/device_open.h"
#include "platform/files/detail/file_meta.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/native_file_status.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

bool drive_form(std::wstring_view rest) {
  const wchar_t letter = rest.empty() ? L'\0' : plx::platform::upcase(rest[0]);
  return rest.size() >= 2 && rest[1] == L':' && letter >= L'A' && letter <= L'Z';
}

// The Win32 form of an object name: "\??\C:\x" is "\\?\C:\x", "\??\C:" the volume "\\.\C:", "\??\Name" the
// device "\\.\Name", and "\Device\HarddiskVolume<N>..." the drive whose volume that is.
NTSTATUS win32_name(const UNICODE_STRING* name, std::wstring& out) {
  if (!name || name->Length % sizeof(wchar_t) != 0 || (name->Length && !name->Buffer)) {
    return STATUS_OBJECT_NAME_INVALID;
  }
  const std::wstring_view text(name->Buffer, name->Length / sizeof(wchar_t));
  if (text.empty()) return STATUS_OBJECT_NAME_INVALID;
  if (text.front() != L'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
  if (text.starts_with(L"\\??\\")) {
    const std::wstring_view rest = text.substr(4);
    const bool file_system =
        (drive_form(rest) && rest.size() > 2) || plx::platform::iequals(rest.substr(0, 4), L"UNC\\");
    out = (file_system ? L"\\\\?\\" : L"\\\\.\\") + std::wstring(rest);
    return STATUS_SUCCESS;
  }
  for (const wchar_t drive : plx::platform::current_machine().profile().drives) {
    const std::wstring device = volume_device_name(plx::platform::upcase(drive));
    if (text.size() < device.size() || !plx::platform::iequals(text.substr(0, device.size()), device)) continue;
    const std::wstring_view rest = text.substr(device.size());
    if (!rest.empty() && rest.front() != L'\\') continue;  // HarddiskVolume1 is not HarddiskVolume12
    const std::wstring letter(1, plx::platform::upcase(drive));
    out = rest.empty() ? L"\\\\.\\" + letter + L":" : L"\\\\?\\" + letter + L":" + std::wstring(rest);
    return STATUS_SUCCESS;
  }
  return STATUS_OBJECT_PATH_NOT_FOUND;
}

NTSTATUS check_options(ACCESS_MASK access, ULONG share, ULONG options) {
  constexpr ULONG synchronous = FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT;
  if ((share & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) || (options & ~FILE_VALID_OPTION_FLAGS) ||
      ((options & FILE_DIRECTORY_FILE) && (options & FILE_NON_DIRECTORY_FILE)) ||
      (options & synchronous) == synchronous || ((options & synchronous) && !(access & SYNCHRONIZE)) ||
      ((options & FILE_DELETE_ON_CLOSE) && !(access & DELETE))) {
    return STATUS_INVALID_PARAMETER;
  }
  if (options & FILE_OPEN_BY_FILE_ID) return STATUS_NOT_SUPPORTED;
  return STATUS_SUCCESS;
}

// The FILE_FLAG_* of open_file that the open options stand for. Directories open on the native layer
// without backup intent: there the directory options decide what may be opened.
DWORD flags_of(ULONG options) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!(options & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT))) flags |= FILE_FLAG_OVERLAPPED;
  if (options & FILE_WRITE_THROUGH) flags |= FILE_FLAG_WRITE_THROUGH;
  if (options & FILE_OPEN_REPARSE_POINT) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  if (options & FILE_DELETE_ON_CLOSE) flags |= FILE_FLAG_DELETE_ON_CLOSE;
  return flags;
}

NTSTATUS open_named(const resolved_path& path, ACCESS_MASK desired, ACCESS_MASK access, ULONG share, ULONG options,
                    std::shared_ptr<object>& out) {
  if (path.parsed.kind == path_kind::device) {
    // A volume or other device is no directory.
    if (options & FILE_DIRECTORY_FILE) return STATUS_NOT_A_DIRECTORY;
    DWORD error = ERROR_SUCCESS;
    out = open_device(path.parsed.device_name, desired, share, error);
    return out ? STATUS_SUCCESS : file_status(error);
  }
  open_request request;
  request.access = access;
  request.share = share;
  request.disposition = OPEN_EXISTING;
  request.flags_and_attributes = flags_of(options);
  open_result opened;
  const DWORD rc = open_file(path, request, opened);
  if (rc != ERROR_SUCCESS) return file_status(rc);
  const bool directory = opened.file->directory;
  if (((options & FILE_DIRECTORY_FILE) && !directory) || ((options & FILE_NON_DIRECTORY_FILE) && directory)) {
    opened.file->delete_pending = false;  // refused, so not to be deleted either
    return directory ? STATUS_FILE_IS_A_DIRECTORY : STATUS_NOT_A_DIRECTORY;
  }
  out = std::move(opened.file);
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NTAPI NtOpenFile(PHANDLE handle, ACCESS_MASK desired_access, POBJECT_ATTRIBUTES attributes,
                          PIO_STATUS_BLOCK io_status, ULONG share_access, ULONG open_options) {
  if (!handle || !attributes || !io_status) return STATUS_ACCESS_VIOLATION;
  *handle = nullptr;
  const ACCESS_MASK access = map_file_access(desired_access);
  NTSTATUS status = check_options(access, share_access, open_options);
  if (status != STATUS_SUCCESS) return finish(io_status, status, 0);
  if (attributes->RootDirectory) return finish(io_status, STATUS_NOT_SUPPORTED, 0);
  std::wstring name;
  status = win32_name(attributes->ObjectName, name);
  if (status != STATUS_SUCCESS) return finish(io_status, status, 0);
  resolved_path path;
  const DWORD rc = resolve_path(name.c_str(), path);
  if (rc != ERROR_SUCCESS) return finish(io_status, file_status(rc), 0);
  std::shared_ptr<object> opened;
  status = open_named(path, desired_access, access, share_access, open_options, opened);
  if (status != STATUS_SUCCESS) return finish(io_status, status, 0);
  const HANDLE h = insert_handle(std::move(opened), (attributes->Attributes & OBJ_INHERIT) != 0);
  if (!h) return finish(io_status, STATUS_INSUFFICIENT_RESOURCES, 0);
  *handle = h;
  return finish(io_status, STATUS_SUCCESS, FILE_OPENED);
}
