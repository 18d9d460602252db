#include "settings/product/convert/settings_archive.h"

#include <exception>
#include <locale>
#include <memory>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "packages/archive/entry_paths.h"
#include "packages/archive/unzip.h"
#include "platform/windows.h"
#include "settings/product/convert/config_folders.h"
#include "settings/product/storage/ini_registry_merge.h"
#include "settings/product/storage/nocase_compare.h"
#include "settings/product/storage/use_registry.h"
#include "settings/product_paths/product_paths.h"
#include "settings/store_paths/settings_ini_name.h"

namespace plx::projects::dorad::settings_convert {

namespace {

log::LogSite site(int line) { return log::LogSite("settingconv", "1A7C3E05", line); }

constexpr wchar_t kTempProxyIni[] = L"tmp_proxy.ini";
constexpr wchar_t kPasswordMask[] = L"pxcfg://settings/Common/PasswordMask";
constexpr std::int32_t kPasswordBit = 0x800;
// The copy beside a target, renamed over it once whole.
constexpr wchar_t kCopySuffix[] = L".imexnew";

std::wstring Joined(std::wstring first, const std::wstring& second) {
  files::JoinPath(first, second);
  return first;
}

// Two entries of one name (as the file system compares them) would unpack one over the other.
bool HasRepeatedEntry(const std::wstring& archive) {
  std::vector<std::wstring> names;
  if (packers::ListZipItemNames(archive, names) != packers::kUnzipOk) return true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (packers::SameEntryPath(packers::NormalizeEntryPath(names[i], false),
                                 packers::NormalizeEntryPath(names[j], false))) {
        return true;
      }
    }
  }
  return false;
}

// The manifest's [Settings], empty when the manifest or the section is missing.
ini::ini_section ManifestSettings(const std::wstring& manifest) {
  ini::ini_file file;
  file.load(manifest);
  return file.find_section(L"Settings");
}

bool IsIniFile(const std::wstring& file) {
  return file.size() >= 4 &&
         nocase::compare(file.c_str() + file.size() - 4, L".ini", 4, 4, 4, std::locale::classic()) == 0;
}

std::wstring StoreLocation(const std::wstring& file) {
  return file == ::GetSettingsIniName() ? std::wstring(L"settings") : files::get_file_stem(file);
}

// `source` copied beside `target` and renamed over it (write-through); false with the error logged, the
// target as it was and no copy left.
bool PlaceFile(const std::wstring& source, const std::wstring& target) {
  const std::wstring beside = target + kCopySuffix;
  const std::wstring parent = files::get_parent_directory(target);
  if ((parent.empty() || files::create_directories(parent)) && files::copy_file(source, beside, true, 1) &&
      files::move_file(beside, target, true, 1, true)) {
    return true;
  }
  const DWORD error = GetLastError();
  files::delete_file(beside, 1);
  log::Warning(site(__LINE__), L"Failed to put '{}' in place ({})", target, error);
  return false;
}

void MergeIntoStore(const std::wstring& target, const std::wstring& location) {
  try {
    settings::MergeIniIntoRegistry(true, target, location);
    files::delete_file(target, 1);
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, L"import {} failed", location);
  }
}

std::shared_ptr<settings::ISettingsModule> SettingsModuleOrNone() {
  try {
    return settings::AcquireSettingsModule();
  } catch (const std::exception& e) {
    log::Warning(site(__LINE__), e, "No settings module for the password mask");
    return nullptr;
  }
}

void ClearPasswordBit() {
  const std::shared_ptr<settings::ISettingsModule> module = SettingsModuleOrNone();
  if (!module) return;
  std::int32_t mask = 0;
  // Written back only after a read that succeeded: a failed one would clear every bit.
  if (const std::int32_t code = module->GetPropertyOrDefaultInt32(kPasswordMask, &mask)) {
    log::Warning(site(__LINE__), "Cannot read the password mask ({}), left as it is", code);
    return;
  }
  if (const std::int32_t code = module->SetPropertyInt32(kPasswordMask, mask & ~kPasswordBit)) {
    log::Warning(site(__LINE__), "Cannot write the password mask ({})", code);
  }
}

}  // namespace

std::wstring GetManifestPath(const std::wstring& folder) { return Joined(folder, L"settings.manifest"); }
std::wstring GetDefaultsFolder(const std::wstring& folder) { return Joined(folder, L"ImexDefaults"); }
std::wstring GetStagedPath(const std::wstring& folder, const std::wstring& location, const std::wstring& file) {
  return Joined(Joined(folder, location), file);
}
std::wstring GetSetupProxyIniPath(const std::wstring& programFolder) {
  return Joined(Joined(programFolder, L"setup"), L"Proxy.ini");
}
std::wstring GetTempProxyIniPath(const std::wstring& dataFolder) { return Joined(dataFolder, kTempProxyIni); }
std::wstring GetResponseFilePath(const std::wstring& folder) { return Joined(folder, L"plxResp.dat"); }

void ExtractSettingsArchive(const std::wstring& archive, const std::wstring& staging, std::uint32_t& categories) {
  if (!files::create_directories(staging)) {
    log::Warning(site(__LINE__), L"Cannot create the folder '{}' ({})", staging, GetLastError());
    return;
  }
  if (HasRepeatedEntry(archive)) {
    log::Warning(site(__LINE__), L"The settings archive '{}' is not readable or holds a name twice", archive);
    return;
  }
  if (const std::uint32_t result = packers::UnzipFileToDirectory(archive, staging)) {
    log::Warning(site(__LINE__), L"Failed to unpack the settings archive '{}' ({})", archive, result);
    return;
  }
  const ini::ini_section settings = ManifestSettings(GetManifestPath(staging));
  std::uint32_t present = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    const std::uint32_t category = 1u << bit;
    const std::wstring name = GetCategoryName(category);
    if (!name.empty() && !settings.get_string(name, L"").empty()) present |= category;
  }
  categories = present;
}

ConfigInfos GetConfigsToImport(const std::wstring& manifestPath, std::uint32_t categories) {
  ConfigInfos configs;
  if (categories == 0) return configs;
  const ini::ini_section settings = ManifestSettings(manifestPath);
  for (unsigned bit = 0; bit < 32; ++bit) {
    const std::uint32_t category = 1u << bit;
    if (!(categories & category)) continue;
    const std::wstring name = GetCategoryName(category);
    if (name.empty() || settings.get_string(name, L"").empty()) continue;
    const ConfigInfos files = GetCategoryConfigs(category);
    configs.insert(configs.end(), files.begin(), files.end());
  }
  return configs;
}

void ImportConfigs(const std::wstring& sourceFolder, const ConfigInfos& configs) {
  const bool in_registry = settings_av::UseRegistry();
  for (const ConfigInfo& config : configs) {
    const std::wstring source = GetStagedPath(sourceFolder, config.location, config.file);
    const std::wstring target = GetConfigPath(config);
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      files::delete_file(target, 1);
      continue;
    }
    if (!PlaceFile(source, target)) continue;
    // The download proxy is a file of its own that FinishImport puts in place; without the registry the
    // copied INI file is the store itself.
    if (IsIniFile(config.file) && config.file != kTempProxyIni && in_registry) {
      MergeIntoStore(target, StoreLocation(config.file));
    }
  }
}

void FinishImport(std::uint32_t categories) {
  if (categories & k_proxy_category) {
    const std::wstring proxy = GetTempProxyIniPath(::ProductDataFolder());
    // Only a proxy file the archive brought replaces the download proxy.
    if (files::file_exists(proxy) && PlaceFile(proxy, GetSetupProxyIniPath(::ProductProgramFolder()))) {
      files::delete_file(proxy, 1);
    }
  }
  // The response file stays in the data folder where ImportConfigs put it: the engine reads it there.
  if (categories & k_passwords_category) ClearPasswordBit();
}

ConfigInfos CollectMissingDefaults(const ConfigInfos& imported, const std::wstring& defaultsFolder) {
  ConfigInfos missing;
  for (const auto& [file, copy] : GetDefaultCopies()) {
    bool found = false;
    for (const ConfigInfo& entry : imported) found = found || entry == file;
    if (!found) missing.push_back(file);
  }
  return StageDefaults(missing, defaultsFolder);
}

ConfigInfos StageDefaults(const ConfigInfos& list, const std::wstring& defaultsFolder) {
  ConfigInfos staged;
  const auto& copies = GetDefaultCopies();
  for (const ConfigInfo& entry : list) {
    const auto row = copies.find(entry);
    if (row == copies.end()) continue;
    staged.push_back(entry);
    const std::wstring path = GetStagedPath(defaultsFolder, entry.location, entry.file);
    if (!files::create_directories(files::get_parent_directory(path))) {
      log::Error(site(__LINE__), "Failed to create directory with error : {}", GetLastError());
      continue;
    }
    files::copy_file(GetConfigPath(row->second), path, true, 1);
  }
  return staged;
}

}  // namespace plx::projects::dorad::settings_convert
