#include "base/files/paths/reparse_points.h"

#include <cstddef>

#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/links/file_reparse.h"
#include "platform/files/files.h"

namespace plx::files {

namespace {

constexpr std::size_t k_reparse_buffer_size = 65558;
constexpr int k_unrecognized_tag = 1608;

}  // namespace

std::shared_ptr<const std::vector<unsigned char>> read_reparse_data(HANDLE file) {
  auto buffer = std::make_shared<std::vector<unsigned char>>(k_reparse_buffer_size);
  DWORD returned = 0;
  if (!DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer->data(), static_cast<DWORD>(buffer->size()),
                       &returned, nullptr)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to retrieve reparse data buffer!");
  }
  return buffer;
}

bool is_symlink(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to retrieve file attributes!");
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const auto data = read_reparse_data(file);
  return reinterpret_cast<const REPARSE_DATA_BUFFER*>(data->data())->ReparseTag == IO_REPARSE_TAG_SYMLINK;
}

bool is_symlink(const std::wstring& path) {
  wrappers::file_handle file(CreateFileW(path.c_str(), SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "Unable to open file '{}'!",
                            path);
  }
  return is_symlink(file.get());
}

std::wstring get_reparse_target(HANDLE file) {
  const auto data = read_reparse_data(file);
  const auto* reparse = reinterpret_cast<const REPARSE_DATA_BUFFER*>(data->data());
  const WCHAR* names = nullptr;
  USHORT offset = 0, length = 0;
  if (reparse->ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
    names = reparse->MountPointReparseBuffer.PathBuffer;
    offset = reparse->MountPointReparseBuffer.SubstituteNameOffset;
    length = reparse->MountPointReparseBuffer.SubstituteNameLength;
  } else if (reparse->ReparseTag == IO_REPARSE_TAG_SYMLINK) {
    names = reparse->SymbolicLinkReparseBuffer.PathBuffer;
    offset = reparse->SymbolicLinkReparseBuffer.SubstituteNameOffset;
    length = reparse->SymbolicLinkReparseBuffer.SubstituteNameLength;
  } else {
    throw exceptions::error(exceptions::error_formatted, k_unrecognized_tag, "The reparse tag is not recognized ({:#010x})!",
                            static_cast<unsigned>(reparse->ReparseTag));
  }
  // The names must lie inside the buffer the system filled.
  const std::size_t start = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(names) - data->data());
  if (start + offset + length > data->size()) {
    throw exceptions::error(static_cast<int>(ERROR_INVALID_REPARSE_DATA), "Unable to retrieve reparse data buffer!");
  }
  std::wstring target(names + offset / sizeof(WCHAR), length / sizeof(WCHAR));
  if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
  return target;
}

}  // namespace plx::files
