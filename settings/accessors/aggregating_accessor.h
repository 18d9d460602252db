// A stack of stores read as one: a read takes the value of the first member that has one, enumeration
// merges the members' key names, and changes reported by the members are passed on only when they are
// visible through the stack (a change hidden by a member of higher priority is dropped). Writes and
// deletions are possible only while the stack has exactly one member.
//
// While monitoring is on, the stack remembers for every key it read which member supplied it; that cache
// decides which reported changes are visible without asking the members again.
//
// Threading: any thread. Members report on their own threads. Lock order: callback lock, members lock,
// cache mutex. The callback runs with the callback lock held shared, so it must not replace the stack's
// callback or destroy the stack.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/accessors/accessor_base.h"

namespace plx::settings_accessor {

class aggregating_accessor final : public AccessorBase {
 public:
  aggregating_accessor() : AccessorBase(ReadAccess) {}
  ~aggregating_accessor() override;

  // Appends a member (of lowest priority so far) and takes over its change callback.
  void AddAccessor(std::shared_ptr<AccessorBase> accessor);

  // Members that throw a standard exception count as having no value.
  std::optional<settings_lite::Value> Read(std::wstring_view section, std::wstring_view key) override;
  // Standard runtime error "Operation not supported" unless there is exactly one member.
  void Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) override;
  void DeleteSection(std::wstring_view section) override;
  void DeleteValue(std::wstring_view section, std::wstring_view key) override;
  // Names in member order, each once (exact comparison).
  std::vector<std::wstring> Enumerate(std::wstring_view section) override;
  void DisableMonitoring() override;
  void DisableNotifications() override;
  void SetChangeCallback(ChangeCallback callback) override;

  std::shared_ptr<AccessorBase> SingleAccessor();

  // Reports through `fresh`'s callback every key that `old` had read whose value differs through `fresh`;
  // marks `fresh` accessed when `old` was. std::bad_function_call when a difference meets no callback.
  static void Resynchronize(aggregating_accessor& fresh, aggregating_accessor& old);

 private:
  struct cache_entry {
    std::uint8_t position = 0;  // the member that supplied the value, the member count when none did
    std::optional<settings_lite::Value> value;
  };

  void OnAccessorChanged(std::size_t position, ChangeType type, std::wstring_view section, std::wstring_view key,
                         const settings_lite::Value& value);
  static std::wstring cache_key(std::wstring_view section, std::wstring_view key);

  std::shared_mutex members_lock_;
  std::vector<std::shared_ptr<AccessorBase>> members_;
  std::mutex cache_lock_;
  std::unordered_map<std::wstring, cache_entry, settings::PathTextHash, settings::PathTextEqual> cache_;
  std::shared_mutex callback_lock_;
  ChangeCallback callback_;
  std::atomic<bool> accessed_{false};
};

}  // namespace plx::settings_accessor
