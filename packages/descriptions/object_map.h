// Which named items (components, install groups, packages) are selected: a 32-bit value per name that was
// set explicitly (not 0 selects; a group state may be kept as its value), one answer for every other name,
// and a scalar tag that travels with the entries when a map is copied. Names compare exactly.
//
// Threading: one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/base/types.h"

namespace plx::mervik {

class ObjectMap {
 public:
  explicit ObjectMap(bool all);
  virtual ~ObjectMap() = default;

  // Every entry and the all-selected flag become 0.
  void DeselectAll();
  void Deselect(const std::wstring& name);
  void Select(const std::wstring& name);
  void Set(const std::wstring& name, std::int32_t value) { entries_[name] = value; }
  // The entry's value as a flag, else the all-selected flag.
  bool IsSelected(const std::wstring& name) const;

  const std::map<std::wstring, std::int32_t>& entries() const { return entries_; }
  bool all_selected() const { return all_selected_; }

  std::int32_t tag = 0;

 private:
  std::map<std::wstring, std::int32_t> entries_;
  bool all_selected_ = false;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, no braces: the three fields as numbers, then the
// eight bytes in memory order.
std::wstring FormatGuid(const GUID& guid);

}  // namespace plx::mervik
