// The per-product records of the installed-products registry: what "lumic.ini" of a product id says about
// the product (installed, when, where its files, data and registry key are, its packages and groups, its
// edition), its installed version, and the package identifiers that setup writes.
//
// Every query reads the file afresh and nothing is cached; a missing file, section or key gives the default.
// Thread safety: any thread of any process; file locks order the accesses (ini_accessor.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "framework/engine_values/version_quad.h"
#include "platform/base/types.h"

namespace plx::lumic {

bool is_product_installed(const std::wstring& id);
bool is_product_group_installed(const std::wstring& id, const std::wstring& group);

// Installed and the suite group of the name set.
bool is_av_pack_installed(const std::wstring& id);
bool is_vpn_pack_installed(const std::wstring& id);
bool is_vpn_solo_installed(const std::wstring& id);
bool is_vpnav_pack_installed(const std::wstring& id);
bool is_zolt_pack_installed(const std::wstring& id);
bool is_zolt_solo_installed(const std::wstring& id);
bool is_zyrd_pack_installed(const std::wstring& id);
bool is_zyrd_solo_installed(const std::wstring& id);
bool is_zwex_pack_installed(const std::wstring& id);
bool is_zwex_solo_installed(const std::wstring& id);
bool is_family_pack_installed(const std::wstring& id);
bool is_family_solo_installed(const std::wstring& id);

// A suite with the antivirus: by its packages and its "vpnav_pack" group.
bool is_vavovorav_installed(const std::wstring& id);

std::int64_t get_product_install_time(const std::wstring& id);
// The suites "dorad-suite" and "tolvar-suite" answer 1 and 26 as soon as their file exists, -1 without one.
int get_product_edition(const std::wstring& id);
// "config-def-url" without one leading "http://" and then one leading "https://".
std::wstring get_product_config_def_url(const std::wstring& id);
std::wstring get_product_dir(const std::wstring& id);
std::wstring get_product_install_dir(const std::wstring& id);
// Below this product's company data folder, whatever the id's brand; `section` may be empty.
std::wstring get_product_data_dir(const std::wstring& id, const std::wstring& section);
// "Software\<company of the id>\<key>", or empty; `group` may be empty.
std::wstring get_product_registry_key(const std::wstring& id, const std::wstring& group);
std::set<std::wstring> get_product_packages(const std::wstring& id);
// The version in the product's "product-info.xml"; zeros when there is none.
VersionQuad get_product_info_version(const std::wstring& id);
// product-info.xml, else the product's registry key, else (for this module's own product only) this module's
// file version; zeros when none.
VersionQuad get_product_version(const std::wstring& id);

// "{}.{}.{}.{}".
std::wstring format_version(const VersionQuad& version);

// Writes the present values into [package.<package>]; 0, or the Windows error of the first failed write.
DWORD set_package_ids(const std::wstring& id, const std::wstring& package, const std::optional<std::wstring>& pid,
                      const std::optional<std::wstring>& puid, const std::optional<std::wstring>& skup);

}  // namespace plx::lumic
