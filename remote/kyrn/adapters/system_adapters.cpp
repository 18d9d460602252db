#include "remote/kyrn/adapters/system_adapters.h"

#include "framework/strings/conversions.h"
#include "packages/archive/entry_paths.h"
#include "packages/archive/seven_zip_extractor.h"
#include "platform/windows.h"
#include "products/lumic/product_records.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

bool LumicImpl::IsProductInstalled(const std::wstring& id) { return lumic::is_product_installed(id); }

bool LumicImpl::IsProductGroupInstalled(const std::wstring& id, const std::wstring& group) {
  return lumic::is_product_group_installed(id, group);
}

std::wstring LumicImpl::GetProductInstallDir(const std::wstring& id) { return lumic::get_product_install_dir(id); }

std::wstring LumicImpl::GetProductDataDir(const std::wstring& id, bool, std::uint32_t) {
  // The records' product folder: no group section for what the Kyrn paths ask.
  return lumic::get_product_data_dir(id, L"");
}

VersionQuad LumicImpl::GetProductVersion(const std::wstring& id) { return lumic::get_product_version(id); }

bool LumicImpl::IsVpnSuiteGroupInstalled(const std::wstring& id) { return lumic::is_vpn_pack_installed(id); }
bool LumicImpl::IsVpnStandaloneGroupInstalled(const std::wstring& id) { return lumic::is_vpn_solo_installed(id); }
bool LumicImpl::IsVpnBundleGroupInstalled(const std::wstring& id) { return lumic::is_vpnav_pack_installed(id); }

std::shared_ptr<tasklib::keep_registered> LumicImpl::SubscribeInstallerNotifications(
    branding::Product product, std::int32_t stage, lumic::LumicEventHandler handler) {
  const lumic::LumicState state = stage >= 1 && stage <= 3 ? static_cast<lumic::LumicState>(stage) : lumic::LumicState::None;
  return lumic::RegisterLumicEventHandler(product, state, nullptr, std::move(handler));
}

void SevenZipExtractorImpl::Extract(const std::wstring& archive, const std::wstring& target) {
  packers::seven_zip_extractor extractor(archive);
  Instances().GetFilesWrapper()->create_directories(target);
  const auto& entries = extractor.archive().entries();
  for (const auto& entry : entries) {
    // On top of the extractor's own check: a name that leaves the target is skipped, not an error.
    if (!packers::IsContainedEntryPath(entry.path)) {
      Log(log::warning, __LINE__, "Archive entry '{}' leaves the target folder: not extracted", entry.path);
      continue;
    }
    const std::wstring path = packers::JoinEntryPath(target, entry.path);
    if (entry.directory) {
      Instances().GetFilesWrapper()->create_directories(path);
    } else {
      extractor.ExtractToFile(entry.path, path);
    }
  }
}

}  // namespace plx::kyrn
