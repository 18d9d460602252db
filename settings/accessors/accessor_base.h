// A settings store as the settings framework sees it: values addressed by a section and a key (the last two
// parts of a property path), read, written, deleted and listed, and every change the store notices, its own
// writes among them, reported through one change callback.
//
// Two flags, both set at construction and never set again once cleared: monitoring (the store watches its
// backing store for outside changes) and notification (the store reports changes through the callback).
//
// Threading: the operations may be called from any thread; concrete stores say where their callbacks run.
// The callback is copied under a small lock before each call, so replacing it never races with a report; a
// callback must not replace the callback of the store that is calling it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/values/value.h"

namespace plx::settings_accessor {

// Added is what the file, memory and registry stores report for a new key; Changed and Modified name the
// same kind, a key that now has the reported value.
enum class ChangeType : std::int32_t {
  Added = 0,
  Changed = 1,
  Modified = 1,
  Removed = 2,
};

enum AccessRights : std::uint32_t {
  ReadAccess = 1,
  WriteAccess = 2,
};

// (change type, section, key, value); a removal carries an empty value.
using ChangeCallback =
    std::function<void(ChangeType, std::wstring_view, std::wstring_view, const settings_lite::Value&)>;

namespace Change {
struct Record {
  ChangeType type = ChangeType::Changed;
  std::wstring section;
  std::wstring key;
  settings_lite::Value value;
};
}  // namespace Change

class AccessorBase {
 public:
  explicit AccessorBase(std::uint32_t rights) : rights_(rights) {}
  virtual ~AccessorBase() = default;
  AccessorBase(const AccessorBase&) = delete;
  AccessorBase& operator=(const AccessorBase&) = delete;

  virtual std::optional<settings_lite::Value> Read(std::wstring_view section, std::wstring_view key) = 0;
  virtual void Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) = 0;
  virtual void DeleteSection(std::wstring_view section) = 0;
  virtual void DeleteValue(std::wstring_view section, std::wstring_view key) = 0;
  virtual std::vector<std::wstring> Enumerate(std::wstring_view section) = 0;
  virtual void DisableMonitoring() { monitoring_.exchange(false); }
  virtual void DisableNotifications() { notifying_.exchange(false); }
  virtual void SetChangeCallback(ChangeCallback callback);

  std::uint32_t Rights() const noexcept { return rights_; }
  bool Monitoring() const noexcept { return monitoring_.load(); }
  bool Notifying() const noexcept { return notifying_.load(); }

 protected:
  // Clears a flag; true when it was set.
  bool ClearMonitoring() noexcept { return monitoring_.exchange(false); }
  bool ClearNotifications() noexcept { return notifying_.exchange(false); }

  bool HasCallback() const;
  // The notification flag is set and a callback is present.
  bool ShouldNotify() const { return Notifying() && HasCallback(); }
  ChangeCallback Callback() const;
  // Calls the callback for each record in order, outside every lock of the store. A framework error thrown
  // by the callback is dropped and the next record delivered; any other exception propagates.
  void Deliver(const std::vector<Change::Record>& records) const;
  void Deliver(ChangeType type, std::wstring_view section, std::wstring_view key,
               const settings_lite::Value& value) const;

 private:
  const std::uint32_t rights_;
  mutable std::mutex callback_lock_;
  ChangeCallback callback_;
  std::atomic<bool> monitoring_{true};
  std::atomic<bool> notifying_{true};
};

}  // namespace plx::settings_accessor
