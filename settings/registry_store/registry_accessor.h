// The settings store kept in the registry: the store is a key below a predefined root, a section is a subkey
// ("/" in a section means "\"), a key is a value name, and each value kind has one registry type (numbers
// REG_DWORD or REG_QWORD, text REG_SZ, lists REG_MULTI_SZ, bytes REG_BINARY). Values come back with their
// registry kind (a bool or int32 reads as uint32); values of other registry types are refused with 1630.
//
// The store reports its own writes and deletions through the change callback, and, while monitoring and
// notification are both on, watches its key tree so that changes made by others are reported as well. Its own
// changes are fed into the watch's cache, so the watcher does not report them a second time.
//
// Threading: any thread. The two handles are opened lazily, re-tested before each use (a deleted and
// re-created store key is reopened) and shared by the operations; only opening and replacing them is
// serialised. Own changes are reported on the caller's thread, others' changes on the watcher's thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/registry.h"
#include "settings/accessors/accessor_base.h"
#include "system/registry/key.h"
#include "system/registry/value_queries.h"

namespace plx::settings_accessor {

// A registry value as a settings value; none for a type the store does not read. 13 for a number shorter than
// its type.
std::optional<settings_lite::Value> parse_raw(const registry::raw_value_view& raw);

class RegistryAccessor : public AccessorBase {
 public:
  RegistryAccessor(HKEY root, std::wstring_view store_path);
  ~RegistryAccessor() override;

  std::optional<settings_lite::Value> Read(std::wstring_view section, std::wstring_view key) override;
  // Empty values and narrow texts are refused with code 50 before anything is written.
  void Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) override;
  // With notification on, a missing section fails with the registry's key_not_exists.
  void DeleteSection(std::wstring_view section) override;
  void DeleteValue(std::wstring_view section, std::wstring_view key) override;
  std::vector<std::wstring> Enumerate(std::wstring_view section) override;
  void DisableMonitoring() override;
  void DisableNotifications() override;

  HKEY Root() const { return root_; }
  const std::wstring& StorePath() const { return store_path_; }

  class watching_data;

 private:
  using shared_key = std::shared_ptr<registry::key<>>;

  shared_key OpenReadKey();
  shared_key OpenWriteKey();
  void StartWatchingIfNeeded();
  std::shared_ptr<watching_data> Watching() const;
  void ApplyOwnChanges(const std::vector<Change::Record>& records);
  // Withdraws announced own changes that did not happen.
  void ForgetOwnChanges(const std::vector<Change::Record>& records);
  // Success clears the failure flag; a failure logs once per run of failures and throws the code.
  void ReportWriteResult(bool success, LONG code, std::wstring_view subkey, std::wstring_view value_name);
  void DeliverChanges(const std::vector<Change::Record>& records) const;

  const HKEY root_;
  const std::wstring store_path_;
  std::mutex handle_lock_;
  shared_key read_key_;
  shared_key write_key_;
  std::atomic<bool> failure_reported_{false};
  mutable std::mutex watching_lock_;
  std::shared_ptr<watching_data> watching_;
};

}  // namespace plx::settings_accessor
