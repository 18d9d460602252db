#include "remote/kyrn/branding/branding_lib.h"

#include "remote/kyrn/branding/core_branding_node.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/paths/paths.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

std::wstring BrandingLibImpl::GetModuleProductId() {
  const branding::ThisProductInfo& identity = Identity();
  if (identity.module_id.empty()) return identity.product_id;
  const auto hyphen = identity.product_id.find(L'-');
  if (hyphen == std::wstring::npos) throw exceptions::KyrnError(13, "Invalid product id");
  return identity.product_id.substr(0, hyphen + 1) + identity.module_id;
}

std::wstring BrandingLibImpl::GetProductId() {
  return Instances().GetInternalSettings().IsSuite() ? GetThisProductId() : GetModuleProductId();
}

std::shared_ptr<ini::ini_file> BrandingDataProviderImpl::GetPolicyData(const std::shared_ptr<ICoreBrandingNode>& node,
                                                                       ProductInstanceType kind,
                                                                       const std::wstring& product_id) {
  if (!node) throw exceptions::KyrnError(-1, "Empty Node");
  const auto read = [&] {
    const std::optional<std::wstring> location = node->GetFileLocation();
    if (!location) throw exceptions::KyrnError(1168, "Failed to get fileLocation from policy node");
    return Instances().GetFileCacheManager().GetIni(*location, true);
  };
  try {
    return read();
  } catch (const plx::exceptions::detail::base&) {
    IBrandingLib& lib = Instances().GetBrandingLib();
    const bool own = kind != ProductInstanceType::Installer &&
                     (product_id == lib.GetModuleProductId() || product_id == lib.GetThisProductId());
    if (!own) throw;
  }
  Log(log::debug, __LINE__, "Policy data of {} could not be read: downloading it again", product_id);
  Instances().GetDownloadService().Download(L"policy", node);
  try {
    return read();
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, "Policy data could not be read after downloading it again");
    throw;
  }
}

}  // namespace plx::kyrn
