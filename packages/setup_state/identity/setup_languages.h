// The user-interface languages the setup offers: per language the install component that carries its files
// ("qis_dll_<code>"), its Windows language identifier and the string id of its display name. The table depends
// on the brand: the Xal brand offers 26 languages, every other brand 45.
//
// Threading: the table is built once (thread-safe static initialisation) and only read afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::mervik {

struct SetupLanguage {
  const wchar_t* component_name = nullptr;
  wchar_t display_name[30] = {};
  std::uint16_t language_id = 0;
  std::int32_t string_id = 0;
  bool flag = false;
};

std::vector<SetupLanguage>& GetLanguageTable();

// The first row with that language identifier, or null.
const SetupLanguage* FindSetupLanguage(std::uint16_t language_id);

}  // namespace plx::mervik
