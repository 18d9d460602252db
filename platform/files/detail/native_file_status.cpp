/*
 * Translates Win32 error codes to NTSTATUS values in two layers and fills the optional I/O status
 * block. The outer table covers errors about names and sharing and passes the rest to the general
 * one, whose default computes a status, so no error is left without one.
 */
#include "platform/files/detail/native_file_status.h"

#include "platform/base/errors.h"
#include "platform/base/native.h"

namespace plx::platform::detail {

NTSTATUS status_of_error(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_MORE_DATA: return STATUS_BUFFER_OVERFLOW;
    // The low 16 bits of the error go under a fixed upper half, so error 32 gives 0xC0070020;
    // higher bits of the error are dropped.
    default: return static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFF));
  }
}

NTSTATUS file_status(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return STATUS_OBJECT_NAME_COLLISION;
    case ERROR_SHARING_VIOLATION: return STATUS_SHARING_VIOLATION;
    case ERROR_INVALID_PARAMETER: return STATUS_INVALID_PARAMETER;
    case ERROR_NOT_SAME_DEVICE: return STATUS_NOT_SAME_DEVICE;
    case ERROR_INVALID_NAME: return STATUS_OBJECT_NAME_INVALID;
    case ERROR_FILENAME_EXCED_RANGE: return STATUS_NAME_TOO_LONG;
    case ERROR_BAD_NETPATH: return STATUS_BAD_NETWORK_PATH;
    default: return status_of_error(error);
  }
}

NTSTATUS finish(PIO_STATUS_BLOCK io_status, NTSTATUS status, ULONG_PTR information) {
  if (io_status) {
    io_status->Status = status;
    io_status->Information = information;
  }
  return status;
}

}  // namespace plx::platform::detail
