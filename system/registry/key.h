// A registry key as the rest of the system handles it. `key_path` describes where a key lives (root or parent
// handle, sub-key path, view and access flags, open/create options); `key<access>` is an opened key that
// closes its handle when it owns it; `key_vessel` is either of the two and offers the typed operations, each
// opening what it needs for the call and closing it again. Failures raise the exceptions of
// registry_exceptions.h.
//
// Thread safety: objects are not shared between threads by the library; separate objects may be used from any
// thread at the same time. Nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/registry_exceptions.h"

namespace plx::registry {

struct key_path {
  key_path() = default;
  key_path(HKEY root_key, std::wstring sub_key) : root(root_key), path(std::move(sub_key)) {}
  key_path(HKEY root_key, const wchar_t* sub_key, std::size_t length) : root(root_key), path(sub_key, length) {}
  // A key below HKEY_LOCAL_MACHINE.
  key_path(const wchar_t* sub_key, std::size_t length) : key_path(HKEY_LOCAL_MACHINE, sub_key, length) {}
  explicit key_path(std::wstring sub_key) : key_path(HKEY_LOCAL_MACHINE, std::move(sub_key)) {}

  HKEY root = nullptr;
  std::wstring path;
  REGSAM flags = 0;    // view bits and access wanted on every open
  DWORD options = 0;   // options of both RegOpenKeyExW and RegCreateKeyExW
};

// An opened key; `Access` records what it was opened with. Move-only: only one object closes a handle.
template <REGSAM Access = 0>
class key {
 public:
  key() = default;
  key(HKEY handle, bool owned) : handle_(handle), owned_(owned) {}
  template <REGSAM Other>
  key(key<Other>&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), owned_(std::exchange(other.owned_, false)) {}
  key(key&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), owned_(std::exchange(other.owned_, false)) {}
  key& operator=(key&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
      owned_ = std::exchange(other.owned_, false);
    }
    return *this;
  }
  key(const key&) = delete;
  key& operator=(const key&) = delete;
  ~key() { reset(); }

  HKEY get() const noexcept { return handle_; }
  bool owned() const noexcept { return owned_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Gives up the handle without closing it; the caller takes over what this object owned.
  HKEY release() noexcept {
    owned_ = false;
    return std::exchange(handle_, nullptr);
  }
  // Closes an owned handle; a failing close only sets the thread's last error.
  void reset() noexcept;

 private:
  template <REGSAM>
  friend class key;
  HKEY handle_ = nullptr;
  bool owned_ = false;
};

void close_key_noexcept(HKEY handle) noexcept;

template <REGSAM Access>
void key<Access>::reset() noexcept {
  if (handle_ && owned_) close_key_noexcept(handle_);
  handle_ = nullptr;
  owned_ = false;
}

// The access the change watcher's keys are opened with.
using notify_key = key<KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY>;

struct open_result {
  key<> handle;
  LONG code = ERROR_SUCCESS;
};

// What query_info reports of a key; the last write time in seconds since 1970-01-01 UTC (0 for a zero
// FILETIME) and as the FILETIME itself.
struct key_info {
  std::wstring class_name;
  DWORD subkeys = 0;
  DWORD values = 0;
  DWORD security_descriptor_bytes = 0;
  std::int64_t last_write_time = 0;
  // The last write time as its FILETIME, whole (100 ns units).
  std::uint64_t last_write_filetime = 0;
};

struct value_name_entry {
  std::wstring name;
  DWORD type = REG_NONE;
};

class key_vessel {
 public:
  // A key of the path kind.
  key_vessel(HKEY root, const wchar_t* path, std::size_t length) : value_(key_path(root, path, length)) {}
  key_vessel(key_path path) : value_(std::move(path)) {}  // NOLINT: a description is a key
  // A key of the handle kind.
  key_vessel(HKEY handle, bool owned) : value_(std::in_place_index<0>, handle, owned) {}
  template <REGSAM Access>
  key_vessel(key<Access>&& opened) : value_(std::in_place_index<0>, key<>(std::move(opened))) {}  // NOLINT

  static key_vessel from_path(const key_path& path) { return key_vessel(path); }

  // A copy of a handle-kind key uses the same handle without owning it.
  key_vessel(const key_vessel& other);
  key_vessel& operator=(const key_vessel& other);
  key_vessel(key_vessel&&) noexcept = default;
  key_vessel& operator=(key_vessel&&) noexcept = default;

  bool is_path() const noexcept { return value_.index() == 1; }
  // The description of a path-kind key, else null.
  const key_path* path() const noexcept { return std::get_if<1>(&value_); }

  // Never raises (bar a valueless key): the stored handle unowned, or a handle opened with the key's flags
  // and `extra_access`.
  open_result try_open(REGSAM extra_access) const;
  key<> open(REGSAM extra_access) const;
  // A bare handle opened with the key's own flags; the caller closes it.
  HKEY open_handle() const;

  // A handle the caller closes; on ERROR_ACCESS_DENIED the create is tried again with the backup-restore
  // option. Only a path-kind key can be created.
  HKEY create(DWORD* disposition = nullptr) const;

  // No throw (bar a valueless key); a handle to a deleted key does not exist.
  bool exists() const;
  bool value_exists(const wchar_t* value_name) const;

  // A path-kind key is created along its path for the write.
  void write_value(const wchar_t* value_name, const void* data, DWORD bytes, DWORD type) const;
  void write_dword(const wchar_t* value_name, DWORD value) const;
  void write_qword(const wchar_t* value_name, std::uint64_t value) const;
  void write_string(const wchar_t* value_name, std::wstring_view value) const;
  void write_empty_string(const wchar_t* value_name) const;
  void write_binary(const wchar_t* value_name, const void* data, DWORD bytes) const;

  void delete_value(const wchar_t* value_name) const;
  // Everything below the key; the key stays.
  void delete_tree() const;
  // The key with everything below it; a handle-kind key is deleted through its kernel path.
  void remove() const;

  bool is_volatile() const;
  // Removes the first (shortest) volatile prefix of the path and answers true; false when there is none or a
  // prefix does not exist yet.
  bool remove_volatile_in_path() const;
  // The kernel object path of the opened key, e.g. "\REGISTRY\MACHINE\SOFTWARE\X".
  std::wstring kernel_path() const;
  key_info query_info() const;
  // Arms an asynchronous change notification on `handle`, closing it afterwards when asked.
  static void notify_change(HKEY handle, bool watch_subtree, DWORD filter, HANDLE event, bool close_after);

  DWORD query_dword(const wchar_t* value_name) const;
  std::uint64_t query_qword(const wchar_t* value_name) const;
  // REG_SZ, REG_EXPAND_SZ (expanded when it holds "%") or REG_LINK, trailing NULs removed.
  std::wstring query_string(const wchar_t* value_name) const;
  std::wstring query_string(const wchar_t* value_name, std::size_t length) const {
    return query_string(std::wstring(value_name, length).c_str());
  }
  std::vector<BYTE> query_binary(const wchar_t* value_name) const;
  std::vector<std::wstring> enum_subkeys() const;
  std::vector<value_name_entry> enum_value_names() const;

  // The context of a failure: the key part is present only for a path-kind key.
  error_context context(std::wstring_view message, std::wstring_view value_name = {}) const {
    return error_context{message, path(), value_name};
  }

 private:
  std::variant<key<>, key_path> value_;
};

// Keys opened with the change watcher's access (25).
notify_key open_key_path(const key_path& path);
notify_key open_subkey(HKEY parent, std::wstring_view sub_key);

// A native key handle opened by kernel path with DELETE access; the caller closes it.
HANDLE open_kernel_key(std::wstring_view kernel_path);

// The hive of the user the thread impersonates; the caller closes it.
HKEY open_current_user(REGSAM access);
// The classes root of the thread's user (the process's when the thread has no token), and the Win32 code;
// never raises. The caller closes the handle.
std::pair<HKEY, LONG> open_user_classes_root(REGSAM access);

}  // namespace plx::registry
