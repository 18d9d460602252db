// LoadStringW over RT_STRING blocks: string n is slot n % 16 of block n / 16 + 1.
#include <cstring>

#include "platform/modules/detail/module_table.h"
#include "platform/modules/detail/resource_image.h"
#include "platform/base/errors.h"
#include "platform/modules/resources.h"

namespace detail = plx::platform::detail;

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<const detail::resource_image> image;
  if (const DWORD e = detail::module_resources(instance, image); e != ERROR_SUCCESS) {
    SetLastError(e);
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  DWORD error = ERROR_SUCCESS;
  detail::resource_key type, block;
  type.id = 6;
  block.id = static_cast<WORD>((id >> 4) + 1);
  const std::vector<std::wstring>* strings = nullptr;
  if (id <= 0xFFFF) {
    if (const auto* entry = image->find(type, block, 0, error)) {
      strings = image->string_block(*entry);
      if (!strings) error = ERROR_RESOURCE_NAME_NOT_FOUND;
    }
  } else {
    error = ERROR_RESOURCE_NAME_NOT_FOUND;
  }
  const std::wstring* text = strings ? &(*strings)[id & 15] : nullptr;
  if (!text || text->empty()) {
    SetLastError(text ? ERROR_RESOURCE_NAME_NOT_FOUND : error);
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  if (size == 0) {
    // The decoded block is owned by the module's image, so the pointer stays valid while the module is loaded.
    *reinterpret_cast<LPCWSTR*>(buffer) = text->c_str();
    return static_cast<int>(text->size());
  }
  const std::size_t n = std::min<std::size_t>(text->size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text->data(), n * sizeof(wchar_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}
