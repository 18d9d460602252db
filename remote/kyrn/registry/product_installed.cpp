#include "remote/kyrn/registry/product_installed.h"

namespace plx::kyrn {

namespace {

constexpr std::int64_t k_cache_validity_ms = 60000;
// Every kind of installation: in a suite and standalone.
constexpr std::uint32_t k_any_installation = 255;

}  // namespace

ProductInstalledImpl::ProductInstalledImpl(IObjectInstances& instances,
                                           const framework::product_installed::factory& factory)
    : ObjectBase(instances, "kyrn_pinst", "6D2A90F3"),
      query_(factory.create_installed_with_cache(k_cache_validity_ms)) {}

bool ProductInstalledImpl::IsInstalled(branding::Brand brand, branding::Product product) {
  return query_->is_installed(brand, product, k_any_installation);
}

void ProductInstalledImpl::ClearCache() { query_->clear_cache(); }

}  // namespace plx::kyrn
