// Key-by-key comparison of two INI trees, as the settings stores use it to report what a reread changed.
//
// Thread safety: reads both trees; the caller keeps them unchanged meanwhile.
#pragma once

#include <string>
#include <vector>

#include "base/ini/ini_section.h"

namespace plx::ini {

// One key that differs: the dotted path of its section, the key and two values: in a `changed` record the
// values in the first and in the second tree; in the other lists an empty text and the key's one value.
struct difference {
  std::wstring section;
  std::wstring key;
  std::wstring first;
  std::wstring second;

  bool operator==(const difference&) const = default;
};

// Fills the three lists (cleared first): keys only in `first` {path, key, empty, first value}, keys in both
// with different values {path, key, first value, second value}, keys only in `second` {path, key, empty,
// second value}. Values compare exactly; names without regard to ASCII case. Subsections are walked before
// a section's own keys, so records of deeper sections come before those of their parents.
void compare(const ini_section& first, const ini_section& second, std::vector<difference>& only_in_first,
             std::vector<difference>& changed, std::vector<difference>& only_in_second);

}  // namespace plx::ini
