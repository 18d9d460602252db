// The settings store that lives only in memory: sections of keys of values, of any kind (empty and narrow
// text included), with the marker kept. Names at both levels match without regard to ASCII letter case and
// keep the spelling of the call that created them; "/" and "." mean nothing in section names here.
//
// A write whose value differs from the stored one (the new value converted to the stored kind) and every
// deletion of a key are reported through the change callback while notification is on.
//
// Threading: any thread. One reader/writer lock over both levels; callbacks run on the calling thread after
// the lock is released.
#pragma once

#include <shared_mutex>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/accessors/accessor_base.h"

namespace plx::settings_accessor {

class MapAccessor final : public AccessorBase {
 public:
  MapAccessor() : AccessorBase(ReadAccess | WriteAccess) {}

  std::optional<settings_lite::Value> Read(std::wstring_view section, std::wstring_view key) override;
  void Write(std::wstring_view section, std::wstring_view key, const settings_lite::Value& value) override;
  void DeleteSection(std::wstring_view section) override;
  void DeleteValue(std::wstring_view section, std::wstring_view key) override;
  // The keys as first spelled, in the map's order; empty for a missing section.
  std::vector<std::wstring> Enumerate(std::wstring_view section) override;

 private:
  template <class V>
  using name_map = std::unordered_map<std::wstring, V, settings::PathTextHash, settings::PathTextEqual>;

  std::shared_mutex lock_;
  name_map<name_map<settings_lite::Value>> sections_;
};

}  // namespace plx::settings_accessor
