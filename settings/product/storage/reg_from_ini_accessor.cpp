#include "settings/product/storage/reg_from_ini_accessor.h"

#include <functional>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "settings/product/storage/ini_registry_merge.h"
#include "system/processes/security/tokens.h"

namespace plx::projects::settings_av {

namespace {

log::LogSite site(int line) { return log::LogSite("settings_av", "65C86C2D", line); }

// The stem of the main brand's settings file, which the framework maps to the location "settings".
constexpr std::wstring_view k_obsolete_store_name = L"rider5";

// Every section below `section` with its dotted path.
void for_each_section(const ini::ini_section& section, const std::wstring& prefix,
                      const std::function<void(const std::wstring&, const ini::ini_section&)>& visit) {
  for (const auto& [name, child] : section.sections()) {
    const std::wstring path = prefix.empty() ? name : prefix + L"." + name;
    visit(path, child);
    for_each_section(child, path, visit);
  }
}

}  // namespace

std::wstring RegistryStoreName(const std::wstring& iniPath) {
  const std::wstring stem = files::get_file_stem(iniPath);
  return ini::same_name(stem, k_obsolete_store_name) ? std::wstring(L"settings") : stem;
}

RegFromIniAccessor::RegFromIniAccessor(HKEY hive, const std::wstring& key, const std::wstring& iniPath)
    : RegistryAccessor(hive, key) {
  try {
    if (!files::file_exists(iniPath)) return;
    if (!systools::RunningUnderServiceAccount()) return;
    const std::wstring name = RegistryStoreName(iniPath);
    settings::MergeIniIntoRegistry(false, iniPath, name);
    const std::wstring obsolete = iniPath + L".obsolete";
    if (files::file_exists(obsolete)) {
      log::Warning(site(__LINE__), L"ini file {} merged to registry {}.  this should not happen more than once", iniPath,
                   name);
      MergeIniIntoObsoleteFile(iniPath, obsolete);
      files::delete_file(iniPath, 1);
    } else {
      log::Info(site(__LINE__), L"ini file {} moved to registry {}", iniPath, name);
      files::move_file(iniPath, obsolete, true, 1);
    }
  } catch (const exceptions::error& error) {
    log::Error(site(__LINE__), error, "Failed to move the ini file into the registry");
  }
}

void MergeIniIntoObsoleteFile(const std::wstring& iniPath, const std::wstring& obsoletePath) {
  ini::ini_file source;
  ini::ini_file target;
  if (!source.load(iniPath) || !target.load(obsoletePath)) return;
  for_each_section(source, L"", [&](const std::wstring& path, const ini::ini_section& section) {
    ini::ini_section* existing = target.find_section_or_null(path);
    if (!existing) return;
    for (const auto& [key, value] : section.keys()) {
      existing->set_string(key, value);
      log::Warning(site(__LINE__), L"ini value {}\\{} merged from file {}", path, key, iniPath);
    }
  });
  target.save(obsoletePath);
}

}  // namespace plx::projects::settings_av
