#include "system/registry/key.h"

#include <stdexcept>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/security/security.h"

namespace plx::registry {
namespace {

// RegCreateKeyExW with the description's options and flags plus `extra`; a denied create is tried once more
// with the backup-restore option, whose code is then the one reported.
LONG create_key(const key_path& description, REGSAM extra, HKEY& handle, DWORD* disposition) {
  handle = nullptr;
  LONG code = RegCreateKeyExW(description.root, description.path.c_str(), 0, nullptr, description.options,
                              description.flags | extra, nullptr, &handle, disposition);
  if (code == ERROR_ACCESS_DENIED) {
    if (handle) close_key_noexcept(std::exchange(handle, nullptr));
    key_path retry = description;
    retry.options |= REG_OPTION_BACKUP_RESTORE;
    code = RegCreateKeyExW(retry.root, retry.path.c_str(), 0, nullptr, retry.options, retry.flags | extra, nullptr,
                           &handle, disposition);
  }
  return code;
}

}  // namespace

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

HKEY key_vessel::create(DWORD* disposition) const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  const key_path& description = std::get<1>(value_);
  HKEY handle = nullptr;
  throw_on_error(create_key(description, KEY_CREATE_SUB_KEY, handle, disposition),
                 context(L"Cannot create registry key"));
  return handle;
}

void key_vessel::write_value(const wchar_t* value_name, const void* data, DWORD bytes, DWORD type) const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  const std::wstring_view name = value_name ? value_name : L"";
  if (const key<>* opened = std::get_if<0>(&value_)) {
    throw_on_error(RegSetValueExW(opened->get(), value_name, 0, type, static_cast<const BYTE*>(data), bytes),
                   context(L"Cannot write key value", name));
    return;
  }
  HKEY raw = nullptr;
  throw_on_error(create_key(std::get<1>(value_), KEY_SET_VALUE | KEY_CREATE_SUB_KEY, raw, nullptr),
                 context(L"Cannot create registry key"));
  const key<> created(raw, true);
  throw_on_error(RegSetValueExW(created.get(), value_name, 0, type, static_cast<const BYTE*>(data), bytes),
                 context(L"Cannot write key value", name));
}

void key_vessel::write_dword(const wchar_t* value_name, DWORD value) const {
  write_value(value_name, &value, sizeof(value), REG_DWORD);
}

void key_vessel::write_qword(const wchar_t* value_name, std::uint64_t value) const {
  write_value(value_name, &value, sizeof(value), REG_QWORD);
}

void key_vessel::write_string(const wchar_t* value_name, std::wstring_view value) const {
  const std::wstring text(value);  // the terminator goes with the characters
  write_value(value_name, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), REG_SZ);
}

void key_vessel::write_empty_string(const wchar_t* value_name) const {
  const wchar_t terminator = L'\0';
  write_value(value_name, &terminator, sizeof(terminator), REG_SZ);
}

void key_vessel::write_binary(const wchar_t* value_name, const void* data, DWORD bytes) const {
  write_value(value_name, data, bytes, REG_BINARY);
}

void key_vessel::delete_value(const wchar_t* value_name) const {
  const key<> handle = open(KEY_SET_VALUE);
  throw_on_error(RegDeleteValueW(handle.get(), value_name),
                 context(L"Cannot delete registry value", value_name ? value_name : L""));
}

void key_vessel::delete_tree() const {
  // Deleting sub-keys takes DELETE on the handle as well.
  const key<> handle = open(DELETE | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS);
  throw_on_error(RegDeleteTreeW(handle.get(), nullptr), context(L"Cannot delete registry key tree"));
}

notify_key open_key_path(const key_path& path) {
  return notify_key(key_vessel(path).open(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY));
}

notify_key open_subkey(HKEY parent, std::wstring_view sub_key) {
  key_path path(parent, std::wstring(sub_key));
  path.flags = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
  return open_key_path(path);
}

HKEY open_current_user(REGSAM access) {
  HKEY handle = nullptr;
  throw_on_error(RegOpenCurrentUser(access, &handle), error_context{L"Cannot open impersonated user registry hive", nullptr, {}});
  return handle;
}

std::pair<HKEY, LONG> open_user_classes_root(REGSAM access) {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {nullptr, static_cast<LONG>(GetLastError())};
  }
  HKEY handle = nullptr;
  const LONG code = RegOpenUserClassesRoot(token, 0, access, &handle);
  CloseHandle(token);
  return {code == ERROR_SUCCESS ? handle : nullptr, code};
}

}  // namespace plx::registry
