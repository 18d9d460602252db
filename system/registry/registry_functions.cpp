#include "system/registry/registry_functions.h"

#include <cstring>

#include "platform/environment.h"
#include "platform/errors.h"

namespace plx::registry {
namespace {

// Opens the sub-key (or takes the root itself for an empty one) and closes what it opened.
class scoped_open {
 public:
  scoped_open(HKEY root, const wchar_t* sub_key, REGSAM access) {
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

 private:
  HKEY handle_ = nullptr;
  LONG code_ = ERROR_SUCCESS;
  bool owned_ = false;
};

}  // namespace

bool query_raw(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::vector<BYTE>& bytes,
               DWORD* type, REGSAM extra_access) {
  bytes.clear();
  if (!root) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  scoped_open opened(root, sub_key, extra_access | KEY_QUERY_VALUE);
  if (opened.code() != ERROR_SUCCESS) return opened.finish(opened.code());
  DWORD found_type = REG_NONE;
  bytes.resize(512);
  DWORD size = static_cast<DWORD>(bytes.size());
  LONG code = RegQueryValueExW(opened.handle(), value_name, nullptr, &found_type, bytes.data(), &size);
  while (code == ERROR_MORE_DATA) {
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

}  // namespace plx::registry
