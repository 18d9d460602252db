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
#include "settings/product/settings_archive.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("w10upd", "6F81B5F3", __LINE__);

namespace convert = projects::dorad::settings_convert;

// Settings of this installation that the import must not take from the archive.
constexpr std::array<const wchar_t*, 4> kPreserved = {
    L"pxcfg://settings/Languages/Engine", L"pxcfg://settings/Common/InstallTime",
    L"pxcfg://settings/Common/ShowChrome", L"pxcfg://settings/Common/ChromeInstallStarted"};

constexpr std::uint32_t kUnlistedGroups = 0x10000;
constexpr std::uint32_t kExternalSettings = 0x10000000;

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

// The default values of the listed configurations, imported from a scratch folder that is removed after.
void ImportDefaults(const convert::ConfigInfos& configs) {
  const std::wstring folder = files::combine_path(files::get_temp_folder(), L"ImexDefaults");
  files::ensure_writable_directory(folder);
  const convert::ConfigInfos defaults = convert::GetDefaultConfigInfos(configs, folder);
  if (!defaults.empty()) convert::ImportConfigInfos(folder, defaults);
  files::remove_directory(true, folder, false, 1);
}

void Import(const std::wstring& archive, const std::wstring& target) {
  std::uint32_t mask = 0;
  unpackSettingsArchive(archive, target, mask);
  std::array<std::int32_t, kPreserved.size()> kept{};
  for (std::size_t i = 0; i < kPreserved.size(); ++i) kept[i] = ReadInt32Setting(kPreserved[i]).value_or(0);

  const std::uint32_t groups = mask & ~kUnlistedGroups;
  const convert::ConfigInfos configs = convert::GetConfigInfos(target + L"settings.manifest", groups);
  if (mask & kExternalSettings) convert::ApplyExternalSettings(configs, target);
  convert::ImportConfigInfos(target, configs);
  convert::ApplyImportFlags(groups);
  ImportDefaults(configs);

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
    Import(archive, storage.settings_unpack_folder + L"\\");
  } catch (const exceptions::error& error) {
    log::Warning(kSite, L"unpackSettingsArchive failed, return code {}", FormatErrorCode(error.code()));
  }
}

}  // namespace plx::mervik
