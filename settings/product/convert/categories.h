// The two fixed tables of the settings conversion: the categories of a stored settings archive (one bit of a
// 32-bit set each, with the name its manifest uses and its settings files) and the default copies that
// installation keeps of the main settings INI file and the firewall files, which reset a file whose
// category was not imported. A file entry names its folder by a location kind: empty (the product's data
// folder), "PRGDIR" (its program folder) or "USRDIR" (the logged-on user's data folder); config_folders.h
// resolves it.
//
// Threading: the tables are built once on first use (function-local statics) and read without locks.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plx::projects::dorad::settings_convert {

inline constexpr const wchar_t* k_program_folder_kind = L"PRGDIR";
inline constexpr const wchar_t* k_user_folder_kind = L"USRDIR";

// One settings file: its path relative to the folder of its location kind. Ordered by file, then location,
// by UTF-16 units.
struct ConfigInfo {
  std::wstring file;
  std::wstring location;
  auto operator<=>(const ConfigInfo&) const = default;
};
using ConfigInfos = std::vector<ConfigInfo>;

struct CategoryInfo {
  std::wstring name;
  ConfigInfos configs;
};

// "a.USRDIR:b.ini" gives {a, USRDIR}, {b.ini, ""}: pieces between ':' (empty ones skipped), each with its
// location kind when the text after its last '.' is exactly one of the two kinds.
ConfigInfos ParseConfigList(const std::wstring& text);

// The 30 categories by bit.
const std::map<std::uint32_t, CategoryInfo>& GetCategories();
// Empty for a value without a row.
std::wstring GetCategoryName(std::uint32_t category);
// Empty, with an error logged, for a value without a row.
ConfigInfos GetCategoryConfigs(std::uint32_t category);
// A settings file to its default copy: the main settings INI file's is "settings.ori" of the data folder
// when the product has the LumicEnabled flag, else "Setup\settings.ori" of the program folder.
const std::map<ConfigInfo, ConfigInfo>& GetDefaultCopies();

}  // namespace plx::projects::dorad::settings_convert
