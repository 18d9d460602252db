// Which named items (components, install groups, packages) are selected: an entry per name that was
// deselected or selected explicitly, and one answer for every other name. Names compare exactly.
//
// Threading: one thread at a time.
#pragma once

#include <map>
#include <string>

#include "platform/types.h"

namespace plx::mervik {

class ObjectMap {
 public:
  explicit ObjectMap(bool all);
  virtual ~ObjectMap() = default;

  void DeselectAll();
  void Deselect(const std::wstring& name);
  void Select(const std::wstring& name);
  bool IsSelected(const std::wstring& name) const;

 private:
  std::map<std::wstring, bool> entries_;
  bool all_selected_ = false;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, no braces: the three fields as numbers, then the
// eight bytes in memory order.
std::wstring FormatGuid(const GUID& guid);

}  // namespace plx::mervik
