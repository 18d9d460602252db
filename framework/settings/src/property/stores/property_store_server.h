// The settings module's front to its own stores: every local property operation reaches the settings-lite
// storage through it. It keeps the optional store-access log (values of keys that hold secrets are written
// masked), unquotes string values read from file stores, and ends store monitoring once the product service
// has taken the stores over.
//
// Codes: 0 the store's value, 3567 a default (`isDefault` set), 3 nothing found, else the code of the
// framework error the storage raised.
//
// Threading: any thread; no lock of its own (the storage and its accessors serialise their work). The
// destructor waits for a store termination still running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/property_path.h"
#include "settings/values/value.h"
#include "tasks/processor/tasks/task.h"

namespace plx::settings {

class SettingsModule;

inline constexpr std::int32_t k_value_is_default = 0xDEF;

class PropertyStoreServer {
 public:
  explicit PropertyStoreServer(SettingsModule& owner) : owner_(owner) {}
  ~PropertyStoreServer();
  PropertyStoreServer(const PropertyStoreServer&) = delete;
  PropertyStoreServer& operator=(const PropertyStoreServer&) = delete;

  std::int32_t ReadValue(const PropertyPath& path, std::optional<settings_lite::Value>& value);
  std::int32_t ReadString(const PropertyPath& path, std::wstring& value);
  std::int32_t ReadStringToBuffer(const PropertyPath& path, wchar_t* buffer, std::size_t size);
  // The typed reads; the output is changed only for codes 0 and 3567.
  std::int32_t ReadProperty(const PropertyPath& path, std::int32_t& value);
  std::int32_t ReadProperty(const PropertyPath& path, std::int64_t& value);
  std::int32_t ReadProperty(const PropertyPath& path, std::wstring& value) { return ReadString(path, value); }
  std::int32_t ReadProperty(const PropertyPath& path, settings_lite::WStringList& value);
  std::int32_t ReadProperty(const PropertyPath& path, settings_lite::Blob& value);
  // A path without a key deletes instead.
  std::int32_t Write(const PropertyPath& path, const settings_lite::Value& value);
  std::int32_t Delete(const PropertyPath& path);
  // Replaces `paths` on success.
  std::int32_t Enumerate(const PropertyPath& path, std::vector<PropertyPath>& paths);
  // Switches the stores' monitoring and notifications off on the global task processor.
  void TerminateStore();

 private:
  template <class T>
  std::int32_t read_typed(const PropertyPath& path, T& value);
  void log_access(std::int32_t result, std::string_view operation, const PropertyPath& path,
                  const settings_lite::Value* value) const;

  SettingsModule& owner_;
  std::mutex termination_lock_;
  tasklib::task<void> termination_;
};

// Keys whose values are secrets: their names hold "password", "secret" or "token", or end in "key" (any
// letter case).
bool IsSecretKey(std::wstring_view key);
// The value's log text, or a mask for a secret key.
std::string LoggedValueText(std::wstring_view key, const settings_lite::Value& value);

}  // namespace plx::settings
