#include "engine/state/custom_installation_ini.h"

#include "base/ini/ini_file.h"
#include "base/log/front_end.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("custini", "3F0A77C2", __LINE__);

std::map<std::wstring, std::wstring> TextValues(const ini::ini_section& section) {
  return {section.keys().begin(), section.keys().end()};
}

// A section without keys selects nothing: it makes no (empty) selection for its part.
template <typename Selections>
void SelectGroups(const ini::ini_section& section, Selections& selections, const std::wstring& part) {
  if (section.keys().empty()) return;
  auto& target = selections[part];
  for (const auto& [key, value] : section.keys()) target[key] = section.get_int(key, 0) != 0;
}

}  // namespace

bool CustomInstallationIni::Load(const std::wstring& path) {
  ini::ini_file file;
  if (!file.load(path)) return false;
  log::Debug(kSite, L"Load: Processing '{}' file ...", path);

  properties = TextValues(file.find_section(L"Properties"));

  offer_defaults.clear();
  const ini::ini_section& offers = file.find_section(L"OffersCheckboxDefault");
  for (const auto& [key, value] : offers.keys()) offer_defaults[key] = offers.get_int(key, 0);

  group_selections.clear();
  const ini::ini_section& groups = file.find_section(L"Groups");
  SelectGroups(groups, group_selections, L"program");
  // "products.<P>.<S>.groups": the scanner of product vps selects in part vps, every other one in program.
  for (const auto& [product, product_section] : file.find_section(L"products").sections()) {
    for (const auto& [sub, sub_section] : product_section.sections()) {
      const auto found = sub_section.sections().find(L"groups");
      if (found == sub_section.sections().end()) continue;
      const bool scanner = ini::same_name(product, L"vps") && ini::same_name(sub, L"scanner");
      SelectGroups(found->second, group_selections, scanner ? L"vps" : L"program");
    }
  }
  // "parts.<P>.groups", read last: its choices win over the sections above.
  for (const auto& [part, part_section] : file.find_section(L"parts").sections()) {
    const auto found = part_section.sections().find(L"groups");
    if (found != part_section.sections().end()) SelectGroups(found->second, group_selections, part);
  }

  stats = TextValues(file.find_section(L"Stats"));
  options = TextValues(file.find_section(L"Options"));
  return true;
}

}  // namespace plx::mervik
