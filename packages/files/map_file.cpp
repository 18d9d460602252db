#include "packages/files/map_file.h"

namespace plx::mervik {

DWORD CMapFile::OpenMapping(const std::wstring& path) {
  if (open_) return last_error_ = ERROR_INVALID_HANDLE;
  file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return last_error_ = GetLastError();
  LARGE_INTEGER size{};
  DWORD error = ERROR_SUCCESS;
  void* view = nullptr;
  if (!GetFileSizeEx(file_, &size)) {
    error = GetLastError();
  } else if (size.QuadPart > LONGLONG{UINT32_MAX}) {
    error = ERROR_FILE_TOO_LARGE;
  } else if (size.QuadPart == 0) {
    // Windows refuses to map an empty file.
    error = ERROR_FILE_INVALID;
  } else if (!(mapping_ = CreateFileMappingW(file_, nullptr, PAGE_WRITECOPY, 0, 0, nullptr))) {
    error = GetLastError();
  } else if (!(view = MapViewOfFile(mapping_, FILE_MAP_COPY, 0, 0, 0))) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    Close();
    return last_error_ = error;
  }
  path_ = path;
  Attach(static_cast<std::uint8_t*>(view), static_cast<std::uint32_t>(size.QuadPart));
  return last_error_ = ERROR_SUCCESS;
}

std::uint32_t CMapFile::GetSize() {
  LARGE_INTEGER size{};
  if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) return size_;
  return static_cast<std::uint32_t>(size.QuadPart);
}

void CMapFile::Close() {
  if (data_) UnmapViewOfFile(data_);
  if (mapping_) CloseHandle(mapping_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (file_ != INVALID_HANDLE_VALUE && delete_on_close_) DeleteFileW(path_.c_str());
  mapping_ = nullptr;
  file_ = INVALID_HANDLE_VALUE;
  path_.clear();
  CMFile::Close();
}

}  // namespace plx::mervik
