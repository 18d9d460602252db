// The NT device names of mapped files and of the process image (psapi).
#include <cwchar>
#include <string>

#include "platform/modules/detail/module_table.h"
#include "platform/volumes/detail/volume_table.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"

using namespace plx::platform::detail;

namespace {

bool is_current(HANDLE process) {
  return process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId();
}

DWORD put_device_path(const std::wstring& windows_path, LPWSTR buffer, DWORD size) {
  const std::wstring device = nt_device_path(windows_path);
  if (device.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (device.size() >= size) {
    std::wmemcpy(buffer, device.c_str(), size - 1);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size - 1;
  }
  std::wmemcpy(buffer, device.c_str(), device.size() + 1);
  return static_cast<DWORD>(device.size());
}

}  // namespace

DWORD WINAPI K32GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR file_name, DWORD size) {
  if (!is_current(process)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  loaded_module m;
  if (!address) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return 0;
  }
  if (!find_loaded(static_cast<HMODULE>(address), m)) {
    void* owner = module_of_address(address);
    if (!owner || !find_loaded(static_cast<HMODULE>(owner), m)) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return 0;
    }
  }
  return put_device_path(m.windows_path, file_name, size);
}

DWORD WINAPI K32GetProcessImageFileNameW(HANDLE process, LPWSTR image_file_name, DWORD size) {
  if (is_current(process)) return put_device_path(process_image_path(), image_file_name, size);
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &length)) return 0;
  image.resize(length);
  return put_device_path(image, image_file_name, size);
}
