// The native file-information calls, over the Win32 file-information functions of the machine.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/native.h"

namespace {

NTSTATUS status_of(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return STATUS_OBJECT_NAME_COLLISION;
    case ERROR_SHARING_VIOLATION: return STATUS_SHARING_VIOLATION;
    case ERROR_MORE_DATA: return STATUS_BUFFER_OVERFLOW;
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_LENGTH: return STATUS_INVALID_PARAMETER;
    case ERROR_DIR_NOT_EMPTY: return STATUS_DIRECTORY_NOT_EMPTY;
    case ERROR_NOT_SAME_DEVICE: return STATUS_NOT_SAME_DEVICE;
    default: return STATUS_UNSUCCESSFUL;
  }
}

NTSTATUS finish(PIO_STATUS_BLOCK io_status, NTSTATUS status, ULONG_PTR information) {
  if (io_status) {
    io_status->Status = status;
    io_status->Information = information;
  }
  return status;
}

// The folder of the file's current path, with its trailing backslash ("C:\folder\").
bool current_folder(HANDLE file, std::wstring& folder, DWORD& error) {
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) {
      error = GetLastError();
      return false;
    }
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
      folder = path.substr(0, path.find_last_of(L'\\') + 1);
      return true;
    }
    buffer.resize(n + 1);
  }
}

}  // namespace

NTSTATUS NTAPI NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                      FILE_INFORMATION_CLASS info_class) {
  if (info_class != FileNameInformation) return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  if (!info || length < offsetof(FILE_NAME_INFORMATION, FileName)) {
    return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
  }
  // FILE_NAME_INFO has the same layout: a byte count, then the characters.
  static_assert(offsetof(FILE_NAME_INFO, FileName) == offsetof(FILE_NAME_INFORMATION, FileName));
  std::vector<unsigned char> buffer(std::max<std::size_t>(length, sizeof(FILE_NAME_INFO)));
  const BOOL ok = GetFileInformationByHandleEx(file, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size()));
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!ok && error != ERROR_MORE_DATA) return finish(io_status, status_of(error), 0);
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  const std::size_t room = length - offsetof(FILE_NAME_INFORMATION, FileName);
  const std::size_t copied = std::min<std::size_t>(room, name->FileNameLength);
  auto* out = static_cast<FILE_NAME_INFORMATION*>(info);
  out->FileNameLength = name->FileNameLength;
  std::memcpy(out->FileName, name->FileName, copied);
  const NTSTATUS status = copied < name->FileNameLength ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
  return finish(io_status, status, offsetof(FILE_NAME_INFORMATION, FileName) + copied);
}

NTSTATUS NTAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io_status, PVOID info, ULONG length,
                                    FILE_INFORMATION_CLASS info_class) {
  if (!info) return finish(io_status, STATUS_INVALID_PARAMETER, 0);
  switch (info_class) {
    case FileDispositionInformation: {
      if (length < sizeof(FILE_DISPOSITION_INFORMATION)) return finish(io_status, STATUS_INFO_LENGTH_MISMATCH, 0);
      FILE_DISPOSITION_INFO disposition{static_cast<const FILE_DISPOSITION_INFORMATION*>(info)->DeleteFile};
      if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition))) {
        return finish(io_status, status_of(GetLastError()), 0);
      }
      return finish(io_status, STATUS_SUCCESS, 0);
    }
    case FileRenameInformation: {
      const auto* rename = static_cast<const FILE_RENAME_INFORMATION*>(info);
      if (length < offsetof(FILE_RENAME_INFORMATION, FileName) ||
          offsetof(FILE_RENAME_INFORMATION, FileName) + rename->FileNameLength > length ||
          rename->FileNameLength == 0 || rename->FileNameLength % sizeof(wchar_t) != 0) {
        return finish(io_status, STATUS_INVALID_PARAMETER, 0);
      }
      if (rename->RootDirectory) return finish(io_status, STATUS_NOT_SUPPORTED, 0);
      std::wstring target(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
      if (target.rfind(L"\\??\\", 0) == 0) {
        target.erase(0, 4);
      } else if (target.find(L'\\') == std::wstring::npos) {
        std::wstring folder;
        DWORD error = ERROR_SUCCESS;
        if (!current_folder(file, folder, error)) return finish(io_status, status_of(error), 0);
        target = folder + target;
      }
      std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t));
      auto* request = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
      request->ReplaceIfExists = rename->ReplaceIfExists;
      request->RootDirectory = nullptr;
      request->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
      std::memcpy(request->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
      if (!SetFileInformationByHandle(file, FileRenameInfo, request, static_cast<DWORD>(buffer.size()))) {
        return finish(io_status, status_of(GetLastError()), 0);
      }
      return finish(io_status, STATUS_SUCCESS, 0);
    }
    default:
      return finish(io_status, STATUS_INVALID_INFO_CLASS, 0);
  }
}
