// What the package engine and the install-script conditions ask of the run (IPkgEngine, IConditionCallback):
// the progress of a package, the product definition of a loaded part with its .def file, the download base
// URLs of the running brand and the auto-deployment black list of Stats.ini.
#include <chrono>
#include <limits>
#include <new>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/process/settings/setting_reads.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "packages/files/safe_names.h"
#include "packages/setup_state/stats/ini_cache.h"
#include "products/identity/this_product.h"
#include "script/actions/action.h"
#include "settings/error_texts/error_texts.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kExtractingFile = 10032;  // "Extracting file: %s"
constexpr std::uint32_t kUpdatingPackage = 10074;  // "Updating package: %s"
constexpr std::uint32_t kPackageStep = 30;
constexpr std::int64_t kDefaultTimeDelta = 31536000;  // 365 days

// The decimal value of a black-list entry; 0 when the text is not a number.
std::int64_t EntryTime(const std::wstring& text) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used, 10);
    return used == 0 ? 0 : value;
  } catch (const std::exception&) {
    return 0;
  }
}

// a + b, held at the 64-bit limits instead of overflowing.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The download base URLs of a brand, deployment settings with framework defaults.
struct BrandUrls {
  const wchar_t* definitions;
  const wchar_t* consumer;
  const wchar_t* business;
};
constexpr BrandUrls kMainBrandUrls{L"pxcfg://settings/PackageServers/DefinitionsBaseUrl",
                                   L"pxcfg://settings/PackageServers/ConsumerBaseUrl",
                                   L"pxcfg://settings/PackageServers/BusinessBaseUrl"};
constexpr BrandUrls kSisterBrandUrls{L"pxcfg://settings/PackageServers/SisterDefinitionsBaseUrl",
                                     L"pxcfg://settings/PackageServers/SisterConsumerBaseUrl",
                                     L"pxcfg://settings/PackageServers/SisterBusinessBaseUrl"};

bool IsMainBrand() {
  try {
    return branding::GetThisBrand() == branding::Brand::dorad;
  } catch (const exceptions::detail::base&) {
    return false;
  }
}

}  // namespace

bool MervikProcess::PkgPackageProgress(const std::wstring& package_name, int) {
  const std::uint32_t id = state_.start_mode == 2 ? kExtractingFile : kUpdatingPackage;
  const std::wstring text = repository::FormatDescription(id, state_.mLanguage, package_name);
  if (!progress_) return false;
  progress_->SetDescription(text.empty() ? package_name.c_str() : text.c_str());
  return progress_->AddPosition0(kPackageStep, 0);
}

void MervikProcess::PkgLoadProductInfo(const std::wstring& part_type, const std::vector<std::uint8_t>& script) {
  // The part name becomes a file name: one that could leave the folder is never written.
  if (IsSafeFileName(part_type)) {
    try {
      const std::wstring folder = state_.IsSfxStart() ? state_.container_folder
                                                      : state_.mSymbols.ExpandPath(L"%SETUPPATH%");
      files::delete_file(files::combine_path(folder, L"products.def"), 1);
      files::delete_file(files::combine_path(folder, L"products-" + part_type + L".def"), 1);
      files::set_file_content(files::combine_path(folder, part_type + L".def"), script.data(), script.size(),
                              files::content_create_always);
    } catch (const exceptions::detail::base&) {
      // The .def file is a copy for people; the definition loads without it.
    }
  } else {
    log::Warning(kSite, L"PkgLoadProductInfo: part name '{}' cannot name a file; its .def file is not written.",
                 part_type);
  }
  if (platform::iequals(part_type, L"Vusk2")) {
    log::Warning(kSite, L"PkgLoadProductInfo: product XML was ignored for part '{}'.", part_type);
    return;
  }
  if (!group_definitions_) {
    try {
      group_definitions_ = std::make_unique<GroupDefinitions>();
    } catch (const std::bad_alloc&) {
      log::Error(kSite, L"PkgLoadProductInfo: not enough memory during XML loading for part '{}'.", part_type);
      return;
    }
  }
  const int result = group_definitions_->Load(part_type, script, state_);
  if (result == 0) {
    log::Info(kSite, L"PkgLoadProductInfo: product XML was successfully loaded for part '{}'.", part_type);
  } else {
    log::Error(kSite, L"PkgLoadProductInfo: product XML was not loaded for part '{}'. Status: {}", part_type,
               FormatErrorCode(result));
  }
}

void MervikProcess::PkgGetDefinitionsBaseUrl(std::wstring& program_url, std::wstring& definitions_url) {
  const SetupIni& ini = setup_state_.setup_ini;
  std::int32_t edition = -1;
  for (const std::int32_t candidate : {state_.edition, ini.new_edition, ini.real_edition, ini.edition}) {
    if (candidate != -1) {
      edition = candidate;
      break;
    }
  }
  const BrandUrls& urls = IsMainBrand() ? kMainBrandUrls : kSisterBrandUrls;
  definitions_url = ReadStringSetting(urls.definitions).value_or(std::wstring());
  program_url = ReadStringSetting(IsBusinessEdition(edition) ? urls.business : urls.consumer).value_or(std::wstring());
}

std::int32_t MervikProcess::GetCurrentEdition() { return GetInstalledEdition(); }

bool MervikProcess::IsAutoDeploymentBlacklisted(const std::wstring& group) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t delta = local_storage_ ? local_storage_->auto_deployment_time_delta : kDefaultTimeDelta;
  const std::shared_ptr<const ini::ini_file> stats = ::StatsIniCache::Instance().GetIniFile();
  const ini::ini_section* section = stats->find_section_or_null(L"AutoDeploymentBlackList");
  if (!section) return false;
  for (const std::wstring& name : section->get_key_names()) {
    if (name != group) continue;
    // A stored time near the limit would overflow the sum: it saturates and still blocks the group.
    return SaturatingAdd(EntryTime(section->get_string(name, L"")), delta) >= now;
  }
  return false;
}

}  // namespace plx::mervik
