#include "system/registry/registry_functions.h"

#include <cstring>
#include <cwchar>

#include "platform/locales/code_pages.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"

namespace plx::registry {
namespace {

// Opens the sub-key (or takes the root itself for an empty one) and closes what it opened.
class scoped_open {
 public:
  scoped_open(HKEY root, const wchar_t* sub_key, REGSAM access, bool required = false) {
    if (!root || (required && (!sub_key || !*sub_key))) {
      code_ = ERROR_INVALID_PARAMETER;
      return;
    }
    if (!sub_key || !*sub_key) {
      handle_ = root;
      return;
    }
    code_ = RegOpenKeyExW(root, sub_key, 0, access, &handle_);
    owned_ = code_ == ERROR_SUCCESS;
  }
  scoped_open(const scoped_open&) = delete;
  scoped_open& operator=(const scoped_open&) = delete;
  // Stores the final code; a failing close overwrites it as the last error.
  bool finish(LONG code) {
    SetLastError(static_cast<DWORD>(code));
    if (owned_) {
      owned_ = false;
      const LONG closed = RegCloseKey(handle_);
      if (closed != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(closed));
    }
    return code == ERROR_SUCCESS;
  }
  ~scoped_open() {
    if (owned_) RegCloseKey(handle_);
  }
  HKEY handle() const { return handle_; }
  LONG code() const { return code_; }
  // Ends with the code of a failed open.
  bool failed() const { return code_ != ERROR_SUCCESS; }
  bool finish_failed() { return finish(code_); }

 private:
  HKEY handle_ = nullptr;
  LONG code_ = ERROR_SUCCESS;
  bool owned_ = false;
};

constexpr int max_size_changes = 5;

LONG delete_tree_below(HKEY root, const wchar_t* sub_key, REGSAM extra_access) {
  HKEY handle = nullptr;
  LONG code = RegOpenKeyExW(root, sub_key, 0, extra_access | KEY_ENUMERATE_SUB_KEYS, &handle);
  if (code != ERROR_SUCCESS) return code;
  wchar_t name[256];
  for (;;) {
    DWORD length = 256;
    // Always index 0: each deletion shifts the rest.
    if (RegEnumKeyExW(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      RegCloseKey(handle);
      return RegDeleteKeyExW(root, sub_key, extra_access & KEY_WOW64_RES, 0);
    }
    code = delete_tree_below(handle, name, extra_access);
    if (code != ERROR_SUCCESS) {
      RegCloseKey(handle);
      return code;
    }
  }
}

}  // namespace

bool create_key(HKEY root, const wchar_t* sub_key, REGSAM extra_access) {
  if (!root || !sub_key || !*sub_key) return scoped_open(nullptr, nullptr, 0).finish_failed();
  HKEY handle = nullptr;
  const LONG code = RegCreateKeyExW(root, sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, extra_access | KEY_QUERY_VALUE,
                                    nullptr, &handle, nullptr);
  SetLastError(static_cast<DWORD>(code));
  if (code == ERROR_SUCCESS) {
    const LONG closed = RegCloseKey(handle);
    if (closed != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(closed));
  }
  return code == ERROR_SUCCESS;
}

bool delete_key_tree(HKEY root, const wchar_t* sub_key, REGSAM extra_access) {
  if (!root || !sub_key || !*sub_key) return scoped_open(nullptr, nullptr, 0).finish_failed();
  const LONG code = delete_tree_below(root, sub_key, extra_access);
  SetLastError(static_cast<DWORD>(code));
  return code == ERROR_SUCCESS;
}

bool delete_value(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, REGSAM extra_access) {
  scoped_open opened(root, sub_key, extra_access | KEY_SET_VALUE, true);
  if (opened.failed()) return opened.finish_failed();
  return opened.finish(RegDeleteValueW(opened.handle(), value_name));
}

bool enum_subkeys(HKEY root, const wchar_t* sub_key, std::vector<std::wstring>& names, REGSAM extra_access) {
  names.clear();
  scoped_open opened(root, sub_key, extra_access | KEY_ENUMERATE_SUB_KEYS);
  if (opened.failed()) return opened.finish_failed();
  wchar_t name[256];
  LONG code = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    code = RegEnumKeyExW(opened.handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (code != ERROR_SUCCESS) break;
    if (wcsnlen(name, length) == length) names.emplace_back(name, length);
  }
  return opened.finish(code == ERROR_NO_MORE_ITEMS ? LONG{ERROR_SUCCESS} : code);
}

bool enum_values(HKEY root, const wchar_t* sub_key, std::vector<std::pair<std::wstring, DWORD>>& values,
                 REGSAM extra_access) {
  values.clear();
  scoped_open opened(root, sub_key, extra_access | KEY_QUERY_VALUE);
  if (opened.failed()) return opened.finish_failed();
  std::wstring name(16384, L'\0');
  LONG code = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    DWORD type = REG_NONE;
    code = RegEnumValueW(opened.handle(), index, name.data(), &length, nullptr, &type, nullptr, nullptr);
    if (code != ERROR_SUCCESS) break;
    if (wcsnlen(name.c_str(), length) == length) values.emplace_back(name.substr(0, length), type);
  }
  return opened.finish(code == ERROR_NO_MORE_ITEMS ? LONG{ERROR_SUCCESS} : code);
}

bool value_exists(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, REGSAM extra_access) {
  scoped_open opened(root, sub_key, extra_access | KEY_QUERY_VALUE);
  LONG code = opened.code();
  if (code == ERROR_SUCCESS && (!sub_key || !*sub_key)) {
    code = RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
  }
  if (code == ERROR_SUCCESS && value_name) {
    code = RegQueryValueExW(opened.handle(), value_name, nullptr, nullptr, nullptr, nullptr);
  }
  const bool found = code == ERROR_SUCCESS;
  opened.finish(code == ERROR_FILE_NOT_FOUND ? LONG{ERROR_SUCCESS} : code);
  return found;
}

bool query_raw(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::vector<BYTE>& bytes,
               DWORD* type, REGSAM extra_access) {
  bytes.clear();
  scoped_open opened(root, sub_key, extra_access | KEY_QUERY_VALUE);
  if (opened.failed()) return opened.finish_failed();
  DWORD found_type = REG_NONE;
  bytes.resize(512);
  DWORD size = static_cast<DWORD>(bytes.size());
  LONG code = RegQueryValueExW(opened.handle(), value_name, nullptr, &found_type, bytes.data(), &size);
  // Bounded: a value that keeps changing size must not hold the caller forever.
  for (int attempt = 0; attempt < max_size_changes && code == ERROR_MORE_DATA; ++attempt) {
    bytes.resize(size);
    code = RegQueryValueExW(opened.handle(), value_name, nullptr, &found_type, bytes.data(), &size);
  }
  if (code == ERROR_SUCCESS) {
    bytes.resize(size);
    if (type) *type = found_type;
  } else {
    bytes.clear();
  }
  return opened.finish(code);
}

LONG raw_to_string(const std::vector<BYTE>& bytes, DWORD type, std::wstring& text) {
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes.size() % sizeof(wchar_t) != 0) return ERROR_INVALID_DATA;
  std::wstring value(bytes.size() / sizeof(wchar_t), L'\0');
  if (!value.empty()) std::memcpy(value.data(), bytes.data(), bytes.size());
  value.resize(wcsnlen(value.c_str(), value.size()));
  if (type == REG_EXPAND_SZ) {
    std::wstring expanded;
    for (;;) {
      const DWORD answer =
          ExpandEnvironmentStringsW(value.c_str(), expanded.empty() ? nullptr : expanded.data(),
                                    static_cast<DWORD>(expanded.size()));
      if (answer == 0) return static_cast<LONG>(GetLastError());
      if (answer <= expanded.size()) {
        expanded.resize(answer - 1);
        break;
      }
      expanded.resize(answer);
    }
    value = std::move(expanded);
  }
  text = std::move(value);
  return ERROR_SUCCESS;
}

bool get_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring& value,
                REGSAM extra_access) {
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  if (!query_raw(root, sub_key, value_name, bytes, &type, extra_access)) return false;
  const LONG code = raw_to_string(bytes, type, value);
  SetLastError(static_cast<DWORD>(code));
  return code == ERROR_SUCCESS;
}

namespace {

template <class T>
bool get_fixed(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, T& value, REGSAM extra_access,
               DWORD expected_type) {
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  if (!query_raw(root, sub_key, value_name, bytes, &type, extra_access)) return false;
  if (type != expected_type || bytes.size() != sizeof(T)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::memcpy(&value, bytes.data(), sizeof(T));
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

bool get_dword(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD& value, REGSAM extra_access) {
  return get_fixed(root, sub_key, value_name, value, extra_access, REG_DWORD);
}

bool get_qword(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::uint64_t& value,
               REGSAM extra_access) {
  return get_fixed(root, sub_key, value_name, value, extra_access, REG_QWORD);
}

bool get_multi_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::vector<std::wstring>& value,
                      REGSAM extra_access) {
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  if (!query_raw(root, sub_key, value_name, bytes, &type, extra_access)) return false;
  if (type != REG_MULTI_SZ) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // A partial last character: a zero byte still ends the text, another one is dropped.
  const std::size_t partial = bytes.size() % sizeof(wchar_t);
  std::wstring text((bytes.size() - partial) / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  if (partial && bytes.back() == 0) text.push_back(L'\0');
  for (int i = 0; i < 2 && !text.empty() && text.back() == L'\0'; ++i) text.pop_back();
  std::vector<std::wstring> strings;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L'\0', start);
    strings.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  value = std::move(strings);
  SetLastError(partial ? ERROR_INVALID_DATA : ERROR_SUCCESS);
  return true;
}

bool set_raw(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const void* data, DWORD bytes, DWORD type,
             REGSAM extra_access) {
  if (!root || (!data && bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto* first = static_cast<const BYTE*>(data);
  if (!sub_key || !*sub_key) {
    const LONG code = RegSetValueExW(root, value_name, 0, type, first, bytes);
    SetLastError(static_cast<DWORD>(code));
    return code == ERROR_SUCCESS;
  }
  HKEY handle = nullptr;
  LONG code = RegCreateKeyExW(root, sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, extra_access | KEY_SET_VALUE,
                              nullptr, &handle, nullptr);
  if (code == ERROR_ACCESS_DENIED) {
    code = RegCreateKeyExW(root, sub_key, 0, nullptr, REG_OPTION_BACKUP_RESTORE, extra_access | KEY_SET_VALUE,
                           nullptr, &handle, nullptr);
    if (code != ERROR_SUCCESS) code = ERROR_ACCESS_DENIED;
  }
  if (code == ERROR_SUCCESS) {
    code = RegSetValueExW(handle, value_name, 0, type, first, bytes);
    SetLastError(static_cast<DWORD>(code));
    const LONG closed = RegCloseKey(handle);
    if (closed != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(closed));
    return code == ERROR_SUCCESS;
  }
  SetLastError(static_cast<DWORD>(code));
  return false;
}

bool set_string_w(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring_view text, DWORD type,
                  REGSAM extra_access) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::wstring data(text.substr(0, text.find(L'\0')));
  return set_raw(root, sub_key, value_name, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)),
                 type, extra_access);
}

bool set_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const wchar_t* text, DWORD type,
                REGSAM extra_access) {
  return set_string_w(root, sub_key, value_name, text ? std::wstring_view(text) : std::wstring_view(), type,
                      extra_access);
}

bool set_string_utf8(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const char* text,
                     REGSAM extra_access) {
  const char* source = text ? text : "";
  const int chars = MultiByteToWideChar(CP_UTF8, 0, source, -1, nullptr, 0);
  if (chars == 0) return false;  // the conversion's own last error
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, source, -1, wide.data(), chars) == 0) return false;
  wide.resize(static_cast<std::size_t>(chars) - 1);
  return set_string_w(root, sub_key, value_name, wide, REG_SZ, extra_access);
}

}  // namespace plx::registry
