#include "system/registry/key.h"

#include "platform/errors.h"

namespace plx::registry {

void close_key_noexcept(HKEY handle) noexcept {
  const LONG code = RegCloseKey(handle);
  if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
}

key_vessel::key_vessel(const key_vessel& other) {
  if (const key_path* description = other.path()) {
    value_.emplace<1>(*description);
  } else if (const key<>* opened = std::get_if<0>(&other.value_)) {
    value_.emplace<0>(opened->get(), false);
  } else {
    throw std::bad_variant_access();
  }
}

key_vessel& key_vessel::operator=(const key_vessel& other) {
  if (this != &other) *this = key_vessel(other);
  return *this;
}

open_result key_vessel::try_open(REGSAM extra_access) const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  if (const key<>* opened = std::get_if<0>(&value_)) return {key<>(opened->get(), false), ERROR_SUCCESS};
  const key_path& description = std::get<1>(value_);
  HKEY handle = nullptr;
  const LONG code = RegOpenKeyExW(description.root, description.path.c_str(), description.options,
                                  description.flags | extra_access, &handle);
  if (code != ERROR_SUCCESS) return {key<>(), code};
  return {key<>(handle, true), ERROR_SUCCESS};
}

key<> key_vessel::open(REGSAM extra_access) const {
  open_result result = try_open(extra_access);
  throw_on_error(result.code, context(L"Cannot open registry key"));
  return std::move(result.handle);
}

HKEY key_vessel::open_handle() const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  if (const key<>* opened = std::get_if<0>(&value_)) return opened->get();
  const key_path& description = std::get<1>(value_);
  HKEY handle = nullptr;
  const LONG code =
      RegOpenKeyExW(description.root, description.path.c_str(), description.options, description.flags, &handle);
  throw_on_error(code, context(L"Cannot open registry key"));
  return handle;
}

bool key_vessel::exists() const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  if (const key<>* opened = std::get_if<0>(&value_)) {
    // A handle to a deleted key answers false.
    return RegQueryInfoKeyW(opened->get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  const key_path& description = std::get<1>(value_);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(description.root, description.path.c_str(), description.options,
                    (description.flags & KEY_WOW64_RES) | KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
    return false;
  }
  close_key_noexcept(handle);
  return true;
}

bool key_vessel::value_exists(const wchar_t* value_name) const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  if (const key<>* opened = std::get_if<0>(&value_)) {
    return RegQueryValueExW(opened->get(), value_name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  const key_path& description = std::get<1>(value_);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(description.root, description.path.c_str(), description.options,
                    (description.flags & KEY_WOW64_RES) | KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
    return false;
  }
  const bool found = RegQueryValueExW(handle, value_name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  close_key_noexcept(handle);
  return found;
}

}  // namespace plx::registry
