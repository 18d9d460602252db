// The import of a settings archive that an earlier installation left behind (see local_storage_operations.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/environment/environment.h"
#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "offers/local_storage.h"
#include "products/identity/this_product.h"
#include "settings/error_texts/error_texts.h"
#include "settings/product/convert/external_settings.h"
#include "settings/product/convert/import_folders.h"
#include "settings/product/convert/settings_archive.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("w10upd", "6F81B5F3", __LINE__);

namespace convert = projects::dorad::settings_convert;

// Settings of this installation that the import must not take from the archive.
constexpr std::array<const wchar_t*, 4> kPreserved = {
    L"pxcfg://settings/Languages/Engine", L"pxcfg://settings/Common/InstallTime",
    L"pxcfg://settings/Common/ShowChrome", L"pxcfg://settings/Common/ChromeInstallStarted"};

constexpr std::uint32_t kUnlistedGroups = 0x10000;

// The archive of the run, or the default one; empty when neither can be named.
std::wstring ArchivePath(const LocalStorage& storage) {
  if (!storage.stored_settings.empty()) return storage.stored_settings;
  try {
    return environment::expand_environment_strings(L"%CommonProgramFiles%") + L"\\AV\\" +
           branding::GetThisLegacyVavovoravName() + L"\\userdata.cab";
  } catch (const exceptions::error&) {
    return {};
  }
}

// A scratch folder of the import made new; its failure ends the import.
void MakeImportFolder(const std::wstring& folder) {
  if (!convert::MakeImportFolder(folder)) throw exceptions::error(static_cast<int>(GetLastError()));
}

// The default copies of the files the archive did not bring, staged in a folder of their own and imported.
void ImportDefaults(const std::wstring& temp, const convert::ConfigInfos& configs) {
  const std::wstring defaults = convert::GetDefaultsFolder(temp);
  const convert::ImportFolderGuard RemoveDefaultsFolder(defaults);
  MakeImportFolder(defaults);
  const convert::ConfigInfos staged = convert::CollectMissingDefaults(configs, defaults);
  if (!staged.empty()) convert::ImportConfigs(defaults, staged);
}

void Import(const std::wstring& archive) {
  // Never the storage's unpack folder: a fresh folder of the import's own that only administrators write.
  const std::wstring temp = files::get_temp_folder();
  const std::wstring staging = convert::GetStagingFolder(temp);
  const convert::ImportFolderGuard remove_staging(staging);
  MakeImportFolder(staging);
  std::uint32_t categories = 0;
  convert::ExtractSettingsArchive(archive, staging, categories);
  // An archive that does not unpack, or names no category, changes nothing.
  categories &= ~kUnlistedGroups;
  if (categories == 0) return;

  std::array<std::int32_t, kPreserved.size()> kept{};
  for (std::size_t i = 0; i < kPreserved.size(); ++i) kept[i] = ReadInt32Setting(kPreserved[i]).value_or(0);

  const convert::ConfigInfos configs = convert::GetConfigsToImport(convert::GetManifestPath(staging), categories);
  if (categories & convert::k_external_category) convert::ApplyExternalSettings(configs, staging);
  convert::ImportConfigs(staging, configs);
  convert::FinishImport(categories);
  ImportDefaults(temp, configs);

  if (const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone()) {
    for (std::size_t i = 0; i < kPreserved.size(); ++i) module->SetPropertyInt32(kPreserved[i], kept[i]);
  }
}

}  // namespace

void ApplyStoredSettings(LocalStorage& storage) {
  const std::wstring archive = ArchivePath(storage);
  if (archive.empty() || !files::file_exists(archive)) return;
  log::Info(kSite, L"Applying stored settings from '{}'", archive);
  try {
    Import(archive);
  } catch (const exceptions::error& error) {
    log::Warning(kSite, L"unpackSettingsArchive failed, return code {}", FormatErrorCode(error.code()));
  }
}

}  // namespace plx::mervik
