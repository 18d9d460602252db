// Test helper: changes reported by a store, collected from any thread, compared whole and printed readably;
// waiting for a number of them uses explicit synchronisation with a generous bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "settings/accessors/accessor_base.h"
#include "settings/values/value_text.h"

namespace plx::settings_accessor::testing {

struct recorded {
  ChangeType type;
  std::wstring section, key;
  settings_lite::Value value;
  bool operator==(const recorded& o) const {
    return type == o.type && section == o.section && key == o.key && value.value == o.value.value;
  }
};

inline void PrintTo(const recorded& r, std::ostream* out) {
  *out << static_cast<int>(r.type) << " " << strings::ToUtf8(fmt::format(L"{}/{} {}", r.section, r.key, r.value));
}

class change_log {
 public:
  void attach(AccessorBase& store) {
    store.SetChangeCallback([this](ChangeType type, std::wstring_view section, std::wstring_view key,
                                   const settings_lite::Value& value) { add(type, section, key, value); });
  }
  void add(ChangeType type, std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) {
    const std::lock_guard<std::mutex> guard(lock_);
    changes_.push_back({type, std::wstring(section), std::wstring(key), value});
    changed_.notify_all();
  }
  // The records themselves, for tests whose stores report on the test's own thread.
  std::vector<recorded>& records() { return changes_; }
  std::vector<recorded> take() {
    const std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(changes_, {});
  }
  // The changes once at least `count` arrived (or what there is after a long bound).
  std::vector<recorded> wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::seconds(60), [&] { return changes_.size() >= count; });
    return std::exchange(changes_, {});
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<recorded> changes_;
};

}  // namespace plx::settings_accessor::testing
