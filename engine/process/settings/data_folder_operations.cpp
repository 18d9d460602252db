// The program-update mode and the move of the data folder (see local_storage_operations.h).
#include <algorithm>
#include <cwctype>
#include <exception>
#include <memory>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/settings/src/property/settings.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/error_texts/error_texts.h"
#include "settings/product_paths/product_paths.h"
#include "settings/store_paths/settings_ini_name.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("chgupdate", "6F81B5F3", __LINE__);

constexpr std::size_t kMaxFolderLength = 259;

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

std::wstring SettingsFile(const std::wstring& folder) { return files::combine_path(folder, GetSettingsIniName()); }

// A language recorded only in the current settings file is carried into the new one. Answers the language
// the new file already held (empty for none): the copy of the tree overwrites that file, so the caller puts
// it back afterwards.
std::wstring CarryLanguage(const std::wstring& current, const std::wstring& target) {
  const std::wstring current_file = SettingsFile(current);
  const std::wstring target_file = SettingsFile(target);
  if (!files::file_exists(current_file) || !files::file_exists(target_file)) return {};
  const std::wstring present = ini::read_string(target_file, L"Languages", L"Engine", L"");
  if (!present.empty()) {
    log::Info(kSite, L"Language value ('{}') has already been present in the new file.", present);
    return present;
  }
  const std::wstring language = ini::read_string(current_file, L"Languages", L"Engine", L"");
  if (language.empty()) return {};
  ini::write_string(target_file, L"Languages", L"Engine", language);
  log::Info(kSite, L"Language has been set to '{}'", language);
  return {};
}

}  // namespace

namespace detail {

std::wstring StandardDataFolder() {
  wchar_t common[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common)) || common[0] == L'\0') {
    log::Warning(kSite, "Unable to retrieve all users application data directory.");
    return {};
  }
  const std::wstring folder = std::wstring(common) + L'\\' + branding::GetThisProduct().company_name + L'\\' +
                              branding::GetThisShortProductName();
  return folder.size() > kMaxFolderLength ? std::wstring() : folder;
}

}  // namespace detail

void ChangeProgramUpdateMode(LocalStorage* storage) {
  log::Info(kSite, "Change update mode");
  if (!storage) {
    log::Warning(kSite, "Local storage is not available");
    return;
  }
  const std::wstring file = SettingsFile(storage->data_folder);
  if (!files::file_exists(file)) {
    log::Warning(kSite, L"Cannot read property, code {}", FormatErrorCode(0));
    return;
  }
  const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
  std::wstring mode;
  if (!module || module->GetIniPropertyString(file.c_str(), L"Common", L"ProgramUpdate", L"", &mode) != 0) return;
  if (mode == L"Ask" || mode == L"Manual") return;
  if (const std::int32_t code = module->SetPropertyString(L"pxcfg://settings/Common/ProgramUpdate", L"Auto")) {
    log::Warning(kSite, L"Cannot write property, code {}", FormatErrorCode(code));
  }
}

void MoveDataFolder(LocalStorage& storage) {
  const std::wstring target = detail::StandardDataFolder();
  if (target.empty()) return;
  const std::wstring& current = storage.data_folder;
  if (SameFolder(current, target)) return;

  log::Info(kSite, L"Current data folder: {}", current);
  log::Info(kSite, L"Moving to data folder: {}", target);
  const std::wstring kept_language = CarryLanguage(current, target);
  // The product keeps a folder it can use: the new one is recorded only once it holds everything.
  if (!files::copy_directory(current, target)) {
    log::Error(kSite, L"Unable to copy the data folder '{}' to '{}', code {}; the data folder is kept.", current,
               target, FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
    return;
  }
  if (!kept_language.empty()) ini::write_string(SettingsFile(target), L"Languages", L"Engine", kept_language);
  registry::set_string(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), L"DataFolder", target.c_str(), REG_SZ);
}

}  // namespace plx::mervik
