#include "base/files/operations/file_info.h"

#include <exception>
#include <vector>

#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/modules/resources.h"
#include "platform/machine/system_info/system_info.h"
#include "system/processes/launch/process_launcher.h"

namespace plx::files {

namespace {

constexpr std::uint64_t k_ticks_1601_to_1970 = 116444736000000000ULL;
constexpr std::uint64_t k_ticks_per_second = 10000000ULL;
constexpr DWORD k_fixed_info_signature = 0xFEEF04BD;

std::uint64_t to_unix(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - k_ticks_1601_to_1970) / k_ticks_per_second;
}

WIN32_FILE_ATTRIBUTE_DATA attribute_data(const std::wstring& path, const char* text, bool with_path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    if (with_path) throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "{} '{}'", text, path);
    throw exceptions::error(static_cast<int>(GetLastError()), text);
  }
  return data;
}

bool is_driver(const std::wstring& path) {
  if (path.size() <= 3) return false;
  const std::wstring tail = path.substr(path.size() - 4);
  return (tail[0] == L'.') && (tail[1] == L's' || tail[1] == L'S') && (tail[2] == L'y' || tail[2] == L'Y') &&
         (tail[3] == L's' || tail[3] == L'S');
}

file_version read_version(const std::wstring& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) throw exceptions::error(static_cast<int>(GetLastError()), "GetFileVersionInfoSizeW");
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
    throw exceptions::error(static_cast<int>(GetLastError()), "GetFileVersionInfoW");
  }
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || value == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "VerQueryValueW");
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed->dwSignature != k_fixed_info_signature) throw exceptions::error(-1, "VerQueryValueW signature is invalid");
  file_version version;
  version.parts[0] = static_cast<std::uint16_t>(fixed->dwFileVersionMS >> 16);
  version.parts[1] = static_cast<std::uint16_t>(fixed->dwFileVersionMS);
  version.parts[2] = static_cast<std::uint16_t>(fixed->dwFileVersionLS >> 16);
  version.parts[3] = static_cast<std::uint16_t>(fixed->dwFileVersionLS);
  return version;
}

}  // namespace

std::uint64_t get_file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to get size of file '{}'!", path);
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::uint64_t get_file_write_time(const std::wstring& path) {
  const auto data = attribute_data(path, "Failed to get file write time", true);
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::uint64_t get_file_write_time_unix(const std::wstring& path) {
  return to_unix(attribute_data(path, "Failed to get file write time", true).ftLastWriteTime);
}

std::uint64_t get_file_creation_time_unix(const std::wstring& path) {
  return to_unix(attribute_data(path, "Failed to get file creation time", false).ftCreationTime);
}

void flush_file(const std::wstring& path) {
  wrappers::file_handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "Unable to open file '{}'!",
                            path);
  }
  if (!FlushFileBuffers(file.get())) throw exceptions::error(static_cast<int>(GetLastError()), "Unable to flush file buffer!");
}

file_version get_version(const std::wstring& path) {
  delete_file_guard copy;
  try {
    std::wstring source = path;
    if (is_driver(path)) {
      // A protected process light cannot read drivers through a copy.
      if (systools::ProcessLauncher::IsProtectedProcessLight()) {
        throw exceptions::error(exceptions::error_formatted, -1, "Cannot query a .sys file version from PPL process '{}'",
                                path);
      }
      copy.set_path(get_unique_file_name(get_temp_folder(), L"plx", L"tmp"));
      if (!copy_file(path, copy.path(), true, 1)) throw exceptions::error(-1, "Unable to make a .sys copy");
      source = copy.path();
    }
    return read_version(source);
  } catch (const std::exception&) {
    std::throw_with_nested(exceptions::error(exceptions::error_formatted, -1, "get_version: '{}'", path));
  }
}

}  // namespace plx::files
