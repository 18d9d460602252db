// The operations of a key vessel that reach below the Win32 registry functions: removal of a key known only
// by its handle (through its kernel path), volatile keys, key information and change notification.
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/base/native.h"
#include "system/registry/key.h"

namespace plx::registry {
namespace {

// NtQueryKey statuses and Win32 codes share the mapping; statuses are never translated.
LONG as_code(NTSTATUS status) { return static_cast<LONG>(status); }

class native_key {
 public:
  explicit native_key(HANDLE handle) : handle_(handle) {}
  native_key(const native_key&) = delete;
  native_key& operator=(const native_key&) = delete;
  ~native_key() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::wstring key_vessel::kernel_path() const {
  const key<> handle = open(KEY_QUERY_VALUE);
  // Room for the name length and 254 characters, whatever the size of a character.
  constexpr std::size_t max_path_chars = 254;
  alignas(ULONG) std::byte buffer[offsetof(KEY_NAME_INFORMATION, Name) + max_path_chars * sizeof(wchar_t)];
  ULONG returned = 0;
  const NTSTATUS status =
      NtQueryKey(reinterpret_cast<HANDLE>(handle.get()), KeyNameInformation, buffer, sizeof(buffer), &returned);
  if (status != STATUS_SUCCESS) {
    throw_on_error(as_code(status), context(L"Cannot query kernel mode registry key path"));
  }
  ULONG name_bytes = 0;
  std::memcpy(&name_bytes, buffer, sizeof(name_bytes));
  std::wstring path(name_bytes / sizeof(wchar_t), L'\0');
  std::memcpy(path.data(), buffer + offsetof(KEY_NAME_INFORMATION, Name), path.size() * sizeof(wchar_t));
  return path;
}

HANDLE open_kernel_key(std::wstring_view kernel_path) {
  std::wstring text(kernel_path);
  const std::size_t length = text.size() * sizeof(wchar_t);
  if (length > std::numeric_limits<USHORT>::max()) throw std::range_error("narrowing error");
  const auto bytes = static_cast<USHORT>(length);
  UNICODE_STRING name{bytes, bytes, text.data()};
  OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
  HANDLE handle = nullptr;
  if (NtOpenKey(&handle, DELETE, &attributes) != STATUS_SUCCESS) {
    throw exceptions::registry_error("Unable to open registry key handle using NtOpenKey");
  }
  return handle;
}

void key_vessel::remove() const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  if (const key_path* description = path()) {
    delete_tree();
    throw_on_error(RegDeleteKeyExW(description->root, description->path.c_str(), description->flags & KEY_WOW64_RES, 0),
                   context(L"Cannot delete registry key"));
    return;
  }
  // Known only by its handle: empty it through the handle itself, then delete it by its kernel path.
  const key_vessel unowned(std::get<0>(value_).get(), false);
  unowned.delete_tree();
  const native_key deletable(open_kernel_key(unowned.kernel_path()));
  const NTSTATUS status = NtDeleteKey(deletable.get());
  if (status != STATUS_SUCCESS) throw_on_error(as_code(status), context(L"Cannot delete registry key"));
}

bool key_vessel::is_volatile() const {
  const key<> handle = open(KEY_QUERY_VALUE);
  KEY_FLAGS_INFORMATION flags{};
  ULONG returned = 0;
  const NTSTATUS status =
      NtQueryKey(reinterpret_cast<HANDLE>(handle.get()), KeyFlagsInformation, &flags, sizeof(flags), &returned);
  if (status < 0) throw_on_error(as_code(status), context(L"Cannot query key flags information"));
  return (flags.KeyFlags & REG_FLAG_VOLATILE) != 0;
}

bool key_vessel::remove_volatile_in_path() const {
  if (value_.valueless_by_exception()) throw std::bad_variant_access();
  const key_path& description = std::get<1>(value_);
  std::size_t position = 0;
  for (;;) {
    const std::size_t separator = description.path.find(L'\\', position);
    key_path candidate(description.root, description.path.substr(0, separator));
    // The prefixes are looked at in the key's own registry view.
    candidate.flags = KEY_READ | (description.flags & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    candidate.options = description.options;
    const key_vessel prefix(std::move(candidate));
    bool found = false;
    try {
      found = prefix.is_volatile();
    } catch (const exceptions::key_not_exists&) {
      return false;  // nothing exists below a prefix that does not exist yet, so nothing volatile either
    }
    if (found) {
      prefix.remove();
      return true;
    }
    if (separator == std::wstring::npos) return false;
    position = separator + 1;
  }
}

key_info key_vessel::query_info() const {
  const key<> handle = open(KEY_QUERY_VALUE);
  DWORD class_chars = 0;
  LONG code = RegQueryInfoKeyW(handle.get(), nullptr, &class_chars, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
  throw_on_error(code, context(L"Cannot query key info class length"));
  key_info info;
  FILETIME written{};
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::wstring name(class_chars + 1, L'\0');
    DWORD capacity = class_chars + 1;
    code = RegQueryInfoKeyW(handle.get(), name.data(), &capacity, nullptr, &info.subkeys, nullptr, nullptr,
                            &info.values, nullptr, nullptr, &info.security_descriptor_bytes, &written);
    if (code == ERROR_MORE_DATA) {
      class_chars = capacity;
      continue;
    }
    throw_on_error(code, context(L"Cannot query key info"));
    name.resize(capacity);
    info.class_name = std::move(name);
    const std::uint64_t ticks = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    info.last_write_filetime = ticks;
    if (ticks != 0) {
      info.last_write_time = (static_cast<std::int64_t>(ticks) - 116444736000000000LL) / 10000000;
    }
    return info;
  }
  throw exceptions::registry_error("Cannot query key info due to value changed too often");
}

void key_vessel::notify_change(HKEY handle, bool watch_subtree, DWORD filter, HANDLE event, bool close_after) {
  const LONG code = RegNotifyChangeKeyValue(handle, watch_subtree ? TRUE : FALSE, filter, event, TRUE);
  if (close_after) close_key_noexcept(handle);
  throw_on_error(code, error_context{L"Failed to register change async notification", nullptr, {}});
}

}  // namespace plx::registry
