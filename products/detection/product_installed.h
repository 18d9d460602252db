// Whether a product of one of the maker's brands is installed here, with its version and display name, and the
// same for three external products: from the installed-products registry ("lumic.ini", suite groups and
// packages), the antivirus's "setup.ini" when this product does not use that registry, and the registry
// entries the products' own installers leave (vendor keys, Uninstall keys). Detection only reads.
//
// A cached variant keeps yes/no answers for a validity given at creation, in one process-wide cache.
//
// Thread safety: `installed` has no state and may be shared; the cached queries serialise on one process-wide
// mutex, held while a missed query runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/engine_values/version_quad.h"
#include "products/identity/brands.h"

namespace plx::framework::product_installed {

using branding::Brand;
using branding::Product;

enum installed_flags : std::uint32_t {
  in_suite = 1,
  standalone = 2,
};

enum class external_product : std::uint32_t {
  driver_updater = 0,
  anti_tracking = 1,
  cleaner = 2,
};

// Pairs without a rule throw exceptions::error 50 "Support for brand {} and product {} is not implemented yet.".
class installed_intf {
 public:
  virtual bool is_external_installed(Brand brand, external_product product) const = 0;
  virtual bool is_installed(Brand brand, Product product, std::uint32_t flags) const = 0;
  // Fills what is asked for about an installed external product; asking for a version throws error 50.
  virtual bool get_external_info(Brand brand, external_product product, VersionQuad* version,
                                 std::wstring* display_version, std::wstring* display_name) const = 0;
  // Fills what is asked for about an installed product; false when nothing is asked for or it is not installed.
  virtual bool get_info(Brand brand, Product product, std::uint32_t flags, VersionQuad* version,
                        std::wstring* display_version, std::wstring* display_name) const = 0;
  virtual ~installed_intf() = default;
};

class installed : public installed_intf {
 public:
  bool is_external_installed(Brand brand, external_product product) const override;
  bool is_installed(Brand brand, Product product, std::uint32_t flags) const override;
  bool get_external_info(Brand brand, external_product product, VersionQuad* version, std::wstring* display_version,
                         std::wstring* display_name) const override;
  bool get_info(Brand brand, Product product, std::uint32_t flags, VersionQuad* version, std::wstring* display_version,
                std::wstring* display_name) const override;
};

class installed_with_cache_intf {
 public:
  virtual ~installed_with_cache_intf() = default;
  virtual bool is_external_installed(Brand brand, external_product product) = 0;
  virtual bool is_installed(Brand brand, Product product, std::uint32_t flags) = 0;
  // Forgets every cached answer of the process.
  virtual void clear_cache() = 0;
};

// The wall clock in 100-ns units since 1601 (the system time).
using wall_clock = std::function<std::int64_t()>;
std::int64_t system_time_now();

class installed_with_cache : public installed_with_cache_intf {
 public:
  // An answer younger than `validity_ms` is reused; `clock` is the system time unless a test gives its own.
  explicit installed_with_cache(std::int64_t validity_ms, wall_clock clock = system_time_now);
  bool is_external_installed(Brand brand, external_product product) override;
  bool is_installed(Brand brand, Product product, std::uint32_t flags) override;
  void clear_cache() override;

 private:
  std::int64_t validity_ms_;
  wall_clock clock_;
};

class factory {
 public:
  virtual ~factory() = default;
  virtual std::unique_ptr<installed_intf> create_installed() const;
  virtual std::unique_ptr<installed_with_cache_intf> create_installed_with_cache(std::int64_t validity_ms) const;
};

}  // namespace plx::framework::product_installed
