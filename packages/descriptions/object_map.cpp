#include "packages/descriptions/object_map.h"

#include <fmt/xchar.h>

namespace plx::mervik {

ObjectMap::ObjectMap(bool all) {
  all_selected_ = all;
}

void ObjectMap::DeselectAll() {
  all_selected_ = false;
  for (auto& entry : entries_) entry.second = 0;
}

void ObjectMap::Deselect(const std::wstring& name) { entries_[name] = 0; }

void ObjectMap::Select(const std::wstring& name) { entries_[name] = 1; }

bool ObjectMap::IsSelected(const std::wstring& name) const {
  const auto found = entries_.find(name);
  return found != entries_.end() ? found->second != 0 : all_selected_;
}

std::wstring FormatGuid(const GUID& g) {
  return fmt::format(L"{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.Data1, g.Data2,
                     g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                     g.Data4[7]);
}

}  // namespace plx::mervik
