// Typed reads of single values and the enumeration of sub-keys on a key vessel. The registry can change
// between the call that reports a size and the one that fetches the data: the reads retry a fixed number of
// times and then give up with a named error.
#include <cstring>
#include <cwchar>
#include <string>

#include <fmt/xchar.h>

#include "framework/strings/conversions.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "system/registry/key.h"

namespace plx::registry {
namespace {

constexpr int max_size_changes = 5;

struct raw_data {
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
};

// Reads a value of any size: first into `first_bytes`, then into a buffer of the reported size while the
// value keeps growing.
raw_data read_value_data(HKEY handle, const wchar_t* value_name, DWORD first_bytes) {
  raw_data result;
  result.bytes.resize(first_bytes);
  DWORD size = first_bytes;
  LONG code = RegQueryValueExW(handle, value_name, nullptr, &result.type, result.bytes.data(), &size);
  const std::wstring_view name = value_name ? value_name : L"";
  if (code == ERROR_SUCCESS) {
    result.bytes.resize(size);
    return result;
  }
  if (code != ERROR_MORE_DATA) throw_on_error(code, error_context{L"Cannot query registry value size", nullptr, name});
  if (size == 0) {
    result.bytes.clear();
    return result;
  }
  for (int attempt = 0;; ++attempt) {
    result.bytes.resize(size);
    code = RegQueryValueExW(handle, value_name, nullptr, &result.type, result.bytes.data(), &size);
    if (code != ERROR_MORE_DATA) break;
    if (attempt + 1 == max_size_changes) {
      throw exceptions::registry_error(
          fmt::format("Cannot query registry data due to '{}' value changed too often", strings::to_narrow_utf8(name)));
    }
  }
  throw_on_error(code, error_context{L"Cannot query registry value data", nullptr, name});
  result.bytes.resize(size);
  return result;
}

template <class T>
T query_fixed(const key_vessel& vessel, const wchar_t* value_name, DWORD expected_type) {
  const key<> handle = vessel.open(KEY_QUERY_VALUE);
  T value{};
  DWORD type = REG_NONE;
  DWORD size = sizeof(T);
  const LONG code = RegQueryValueExW(handle.get(), value_name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  const std::wstring_view name = value_name ? value_name : L"";
  throw_on_error(code, error_context{L"Cannot query registry value", nullptr, name});
  if (type != expected_type) throw exceptions::bad_type_queried(name, expected_type, type);
  return value;
}

std::wstring expand(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) throw exceptions::registry_error("String environment expansion failed");
  std::wstring result(needed - 1, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(text.c_str(), result.data(), needed);
  if (written == 0) throw exceptions::registry_error("String environment expansion failed");
  if (written != needed) {
    throw exceptions::registry_error("String environment expansion failed due to unexpected buffer size");
  }
  return result;
}

}  // namespace

DWORD key_vessel::query_dword(const wchar_t* value_name) const {
  return query_fixed<DWORD>(*this, value_name, REG_DWORD);
}

std::uint64_t key_vessel::query_qword(const wchar_t* value_name) const {
  return query_fixed<std::uint64_t>(*this, value_name, REG_QWORD);
}

std::wstring key_vessel::query_string(const wchar_t* value_name) const {
  const key<> handle = open(KEY_QUERY_VALUE);
  const raw_data data = read_value_data(handle.get(), value_name, 128 * sizeof(wchar_t));
  if (data.type != REG_SZ && data.type != REG_EXPAND_SZ && data.type != REG_LINK) {
    throw exceptions::bad_type_queried(value_name ? value_name : L"", REG_SZ, data.type);
  }
  // A partial last character is dropped.
  std::wstring text(data.bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.bytes.data(), text.size() * sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  if (data.type == REG_EXPAND_SZ && text.find(L'%') != std::wstring::npos) return expand(text);
  return text;
}

std::vector<BYTE> key_vessel::query_binary(const wchar_t* value_name) const {
  const key<> handle = open(KEY_QUERY_VALUE);
  raw_data data = read_value_data(handle.get(), value_name, 128);
  if (data.type != REG_BINARY) throw exceptions::bad_type_queried(value_name ? value_name : L"", REG_BINARY, data.type);
  return std::move(data.bytes);
}

std::vector<std::wstring> key_vessel::enum_subkeys() const {
  const key<> handle = open(KEY_ENUMERATE_SUB_KEYS);
  std::vector<std::wstring> names;
  wchar_t buffer[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LONG code = RegEnumKeyExW(handle.get(), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (code == ERROR_NO_MORE_ITEMS) break;
    throw_on_error(code, context(L"Cannot enumerate subkeys"));
    // A name whose reported length runs past an embedded NUL cannot be opened by its text.
    if (wcsnlen(buffer, length) < length) continue;
    names.emplace_back(buffer, length);
  }
  return names;
}

std::vector<value_name_entry> key_vessel::enum_value_names() const {
  const key<> handle = open(KEY_QUERY_VALUE);
  std::vector<value_name_entry> entries;
  LONG code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < max_size_changes; ++attempt) {
    DWORD count = 0;
    DWORD longest = 0;
    throw_on_error(RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                    &longest, nullptr, nullptr, nullptr),
                   context(L"Cannot query key info to enumerate key value names"));
    entries.clear();
    entries.reserve(count);
    std::wstring name(longest + 1, L'\0');
    code = ERROR_SUCCESS;
    for (DWORD index = 0; index < count; ++index) {
      DWORD length = longest + 1;
      DWORD type = REG_NONE;
      code = RegEnumValueW(handle.get(), index, name.data(), &length, nullptr, &type, nullptr, nullptr);
      if (code != ERROR_SUCCESS) break;
      // A name with an embedded NUL cannot be queried by its text.
      if (wcsnlen(name.c_str(), length) < length) continue;
      entries.push_back(value_name_entry{name.substr(0, length), type});
    }
    // A value that disappeared or a longer name that appeared meanwhile: enumerate again.
    if (code != ERROR_NO_MORE_ITEMS && code != ERROR_MORE_DATA) break;
  }
  throw_on_error(code, context(L"Cannot enumerate key value names"));
  return entries;
}

}  // namespace plx::registry
