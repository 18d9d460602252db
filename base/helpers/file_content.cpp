#include "base/helpers/file_content.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::files {

std::vector<std::uint8_t> get_file_content(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"get_file_content '{}'",
                            path);
  }
  struct closer {
    HANDLE handle;
    ~closer() { CloseHandle(handle); }
  } close_at_end{file};
  return get_file_content(file);
}

std::vector<std::uint8_t> get_file_content(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "get_file_content: GetFileSizeEx");
  }
  if (size.QuadPart >= (LONGLONG{1} << 31)) throw exceptions::error(ERROR_FILE_TOO_LARGE, "get_file_content");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  if (bytes.empty()) return bytes;
  OVERLAPPED at_start{};
  DWORD read = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at_start)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "get_file_content: ReadFile");
  }
  bytes.resize(read);
  return bytes;
}

}  // namespace plx::files
