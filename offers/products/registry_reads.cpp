#include "offers/products/registry_reads.h"

#include <algorithm>
#include <vector>

namespace plx::offering::detail {

namespace {

// An open key, closed on scope exit.
class OpenKey {
 public:
  OpenKey(HKEY root, const wchar_t* path, REGSAM view) {
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool HasValue(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name) {
  const OpenKey key(root, path, view);
  return key.get() && RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadText(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name) {
  const OpenKey key(root, path, view);
  if (!key.get()) return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(text.data(), std::min<std::size_t>(bytes / sizeof(wchar_t), text.size() - 1));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name) {
  const OpenKey key(root, path, view);
  if (!key.get()) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof(value);
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace plx::offering::detail
