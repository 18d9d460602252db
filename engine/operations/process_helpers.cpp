#include "engine/operations/process_helpers.h"

#include "platform/windows.h"

namespace plx::mervik {

bool SetFileCompression(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA | FILE_WRITE_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  USHORT format = COMPRESSION_FORMAT_DEFAULT;
  DWORD returned = 0;
  const bool done = DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return done;
}

}  // namespace plx::mervik
