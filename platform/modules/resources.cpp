// FindResourceW/ExW, LoadResource, LockResource and SizeofResource.
#include "platform/modules/resources.h"

#include "platform/modules/detail/module_table.h"
#include "platform/modules/detail/resource_image.h"
#include "platform/base/errors.h"

namespace detail = plx::platform::detail;

namespace {

const detail::resource_entry* as_entry(HRSRC resource) {
  return reinterpret_cast<const detail::resource_entry*>(resource);
}

}  // namespace

HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!type || !name) {
    SetLastError(!type ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::shared_ptr<const detail::resource_image> image;
  if (const DWORD e = detail::module_resources(module, image); e != ERROR_SUCCESS) {
    SetLastError(e);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  // The entry lives as long as the module's image, which the module table holds until the module is freed.
  const auto* entry = image->find(detail::resource_key::from_api(type), detail::resource_key::from_api(name),
                                  language, error);
  if (!entry) {
    SetLastError(error);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<detail::resource_entry*>(entry));
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<std::uint8_t*>(as_entry(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return as_entry(resource)->size;
}
