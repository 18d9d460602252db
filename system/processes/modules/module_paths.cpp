// Module paths and the owned module handle.
#include "system/processes/modules/module_paths.h"

#include <utility>
#include <vector>

#include "platform/base/errors.h"

namespace plx::systools {

std::string GetModuleFileNameA(HMODULE module) {
  for (DWORD size = 256;; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD length = ::GetModuleFileNameA(module, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return std::string(buffer.data(), length);
    if (size > 65536) return {};
  }
}

std::wstring GetModuleDirectory(HMODULE module) {
  wchar_t buffer[261] = {};
  ::GetModuleFileNameW(module, buffer, 261);
  buffer[260] = 0;
  const std::wstring path(buffer);
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

ModuleHandle::ModuleHandle(ModuleHandle&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}

ModuleHandle& ModuleHandle::operator=(ModuleHandle&& other) noexcept {
  if (this != &other) {
    Release();
    module_ = std::exchange(other.module_, nullptr);
  }
  return *this;
}

DWORD ModuleHandle::Release() noexcept {
  HMODULE module = std::exchange(module_, nullptr);
  if (!module || FreeLibrary(module)) return ERROR_SUCCESS;
  return GetLastError();
}

}  // namespace plx::systools
