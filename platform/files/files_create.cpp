// CreateFileW: argument checks, device paths, then the shared open path.
#include "platform/services/detail/device_open.h"
#include "platform/files/detail/file_object.h"
#include "platform/base/errors.h"
#include "platform/security/file_security.h"
#include "platform/files/files.h"

using namespace plx::platform::detail;

HANDLE WINAPI CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                          LPSECURITY_ATTRIBUTES security, DWORD creation_disposition, DWORD flags_and_attributes,
                          HANDLE /*template_file*/) {
  if (creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING ||
      (share_mode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ACCESS_MASK access = map_file_access(desired_access);
  if (creation_disposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Delete-on-close needs delete access, which CreateFileW asks for on the caller's behalf.
  if (flags_and_attributes & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;
  const bool inherit = security && security->bInheritHandle;

  resolved_path path;
  DWORD rc = resolve_path(file_name, path);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return INVALID_HANDLE_VALUE;
  }
  if (path.parsed.kind == path_kind::device) {
    DWORD error = ERROR_SUCCESS;
    auto dev = open_device(path.parsed.device_name, desired_access, share_mode, error, flags_and_attributes);
    if (!dev) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE h = insert_handle(std::move(dev), inherit);
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
  }

  if (path.host.exists) {
    // A file with a security descriptor of its own opens only for those its DACL lets in.
    rc = check_file_access(path.host.path, access, flags_and_attributes);
  } else if (creation_disposition != OPEN_EXISTING && creation_disposition != TRUNCATE_EXISTING) {
    // A new file needs the right to add one to its folder.
    rc = check_creation_in(path.host.path.parent_path(), false);
  }
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return INVALID_HANDLE_VALUE;
  }
  open_request req;
  req.access = access;
  req.share = share_mode;
  req.disposition = creation_disposition;
  req.flags_and_attributes = flags_and_attributes;
  open_result res;
  rc = open_file(path, req, res);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return INVALID_HANDLE_VALUE;
  }
  if (!res.existed) {
    // A new file takes the descriptor it is given, else what its folder passes on.
    rc = store_creation_descriptor(path.host.path, false, security ? security->lpSecurityDescriptor : nullptr);
    if (rc != ERROR_SUCCESS) {
      // A descriptor that is not valid leaves no file behind.
      res.file.reset();
      std::error_code ignored;
      std::filesystem::remove(path.host.path, ignored);
      SetLastError(rc);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = insert_handle(std::move(res.file), inherit);
  if (!h) return INVALID_HANDLE_VALUE;
  const bool reports_existing = creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS;
  SetLastError(res.existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}
