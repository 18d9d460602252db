#include "products/lumic/product_records.h"

#include <exception>

#include <cwctype>
#include "base/files/directories/directories.h"
#include "base/files/operations/file_info.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/text_forms.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "products/lumic/file_access.h"
#include "products/lumic/ini_accessor.h"
#include "products/lumic/lumic_paths.h"
#include "system/registry/registry_functions.h"

namespace plx::lumic {

namespace {

log::LogSite site(int line) { return log::LogSite("lumic_fwk", "4B7E0D15", line); }

std::wstring read_key(const std::wstring& id, const std::wstring& section, const wchar_t* key) {
  return ini::read_string(get_product_lumic_ini_path(id), section, key, L"");
}

bool in_group(const std::wstring& id, const wchar_t* group) {
  return is_product_installed(id) && is_product_group_installed(id, group);
}

bool starts_with_no_case(const std::wstring& text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

bool is_this_product(const std::wstring& id) {
  try {
    return platform::iequals(id, branding::GetThisProduct().product_id);
  } catch (const exceptions::error&) {
    return false;  // a module without a product id is no product's
  }
}

HMODULE own_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_module), &module);
  return module;
}

// The first of the default, 32-bit and 64-bit views that answers.
template <class Read>
bool in_some_view(Read read) {
  for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
    if (read(view)) return true;
  }
  return false;
}

VersionQuad version_from_registry(const std::wstring& key) {
  std::wstring text;
  DWORD setup_version = 0;
  VersionQuad version;
  if (in_some_view(
          [&](REGSAM view) { return registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Version", text, view); }) &&
      in_some_view([&](REGSAM view) {
        return registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"SetupVersion", setup_version, view);
      })) {
    // The build is the low half of "SetupVersion"; the text's third number is not used.
    const VersionQuad parsed(text);
    version.major = parsed.major;
    version.minor = parsed.minor;
    version.build = std::uint16_t(setup_version & 0xFFFF);
    version.revision = parsed.revision;
  }
  log::Info(site(80), L"Backup version from registry: {}", format_version(version));
  return version;
}

}  // namespace

bool is_product_installed(const std::wstring& id) {
  return ini::read_int(get_product_lumic_ini_path(id), id, L"installed", 0) != 0;
}

bool is_product_group_installed(const std::wstring& id, const std::wstring& group) {
  return ini::read_int(get_product_lumic_ini_path(id), id + L".groups", group, 0) != 0;
}

bool is_av_pack_installed(const std::wstring& id) { return in_group(id, L"av_pack"); }
bool is_vpn_pack_installed(const std::wstring& id) { return in_group(id, L"vpn_pack"); }
bool is_vpn_solo_installed(const std::wstring& id) { return in_group(id, L"vpn_solo"); }
bool is_vpnav_pack_installed(const std::wstring& id) { return in_group(id, L"vpnav_pack"); }
bool is_zolt_pack_installed(const std::wstring& id) { return in_group(id, L"zolt_pack"); }
bool is_zolt_solo_installed(const std::wstring& id) { return in_group(id, L"zolt_solo"); }
bool is_zyrd_pack_installed(const std::wstring& id) { return in_group(id, L"zyrd_pack"); }
bool is_zyrd_solo_installed(const std::wstring& id) { return in_group(id, L"zyrd_solo"); }
bool is_zwex_pack_installed(const std::wstring& id) { return in_group(id, L"zwex_pack"); }
bool is_zwex_solo_installed(const std::wstring& id) { return in_group(id, L"zwex_solo"); }
bool is_family_pack_installed(const std::wstring& id) { return in_group(id, L"family_pack"); }
bool is_family_solo_installed(const std::wstring& id) { return in_group(id, L"family_solo"); }

bool is_vavovorav_installed(const std::wstring& id) {
  const std::set<std::wstring> packages = get_product_packages(id);
  if (packages.empty()) return is_product_installed(id);
  if (!is_product_installed(id)) return false;
  if (packages.count(L"av")) return true;
  return packages.count(L"suite") && !is_product_group_installed(id, L"vpnav_pack");
}

std::int64_t get_product_install_time(const std::wstring& id) {
  return ini::read_int64(get_product_lumic_ini_path(id), id, L"install_time");
}

int get_product_edition(const std::wstring& id) {
  if (id == L"dorad-suite" || id == L"tolvar-suite") {
    if (!files::file_exists(get_product_lumic_ini_path(id))) return -1;
    return id == L"dorad-suite" ? 1 : 26;
  }
  return ini::read_int(get_product_lumic_ini_path(id), id + L".product", L"Edition", -1);
}

std::wstring get_product_config_def_url(const std::wstring& id) {
  std::wstring url = read_key(id, id, L"config-def-url");
  if (starts_with_no_case(url, L"http://")) url.erase(0, 7);
  if (starts_with_no_case(url, L"https://")) url.erase(0, 8);
  return url;
}

std::wstring get_product_dir(const std::wstring& id) { return read_key(id, id, L"product-dir"); }

std::wstring get_product_install_dir(const std::wstring& id) {
  const std::wstring product_dir = get_product_dir(id);
  if (product_dir.empty()) return {};
  const std::wstring company_path = ini::read_string(get_product_lumic_ini_path(id), id, L"company-install-path",
                                                     files::CombinePath(native_program_files(), company_of(id)));
  return files::CombinePath(company_path, product_dir);
}

std::wstring get_product_data_dir(const std::wstring& id, const std::wstring& section) {
  if (!section.empty()) {
    const std::wstring data_dir = read_key(id, section, L"data-dir");
    if (!data_dir.empty()) return files::CombinePath(get_company_program_data_dir(), data_dir);
  }
  std::wstring folder = read_key(id, id, L"program-data-dir");
  if (folder.empty()) folder = get_product_dir(id);
  if (folder.empty()) return {};
  return files::CombinePath(get_company_program_data_dir(), folder);
}

std::wstring get_product_registry_key(const std::wstring& id, const std::wstring& group) {
  const std::wstring key = group.empty() ? read_key(id, id, L"product-reg-key") : read_key(id, group, L"reg-key");
  if (key.empty()) return {};
  return L"Software\\" + company_of(id) + L"\\" + key;
}

std::set<std::wstring> get_product_packages(const std::wstring& id) {
  std::set<std::wstring> packages;
  load_options options;
  options.attempts = 3;
  options.missing_ok = true;
  const load_result loaded = ini_accessor::factory().create()->load(get_product_lumic_ini_path(id), options);
  if (!loaded.ok) return packages;
  if (const ini::ini_section* package = loaded.ini->find_section_or_null(L"package")) {
    for (const std::wstring& name : package->get_section_names()) {
      if (name.find(L'.') == std::wstring::npos) packages.insert(name);
    }
  }
  if (const ini::ini_section* product = loaded.ini->find_section_or_null(id)) {
    // Empty pieces of the list name no package.
    const std::wstring list = product->get_string(L"package", L"");
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t comma = list.find(L',', at);
      const std::wstring piece = list.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at);
      if (!piece.empty()) packages.insert(piece);
      if (comma == std::wstring::npos) break;
      at = comma + 1;
    }
  }
  return packages;
}

VersionQuad get_product_info_version(const std::wstring& id) {
  try {
    const std::wstring path = get_product_info_path(id);
    if (!files::file_exists(path)) return {};
    const auto document = xml_load(path, false, L"version");
    if (!document) return {};
    const std::string text = document->child("product-info").child("version").text().get();
    return VersionQuad(std::wstring(text.begin(), text.end()));
  } catch (const std::exception& e) {
    log::Error(site(56), e, "Could not load product-info (version)");
    return {};
  }
}

VersionQuad get_product_version(const std::wstring& id) {
  VersionQuad version = get_product_info_version(id);
  if (version == VersionQuad()) {
    const std::wstring key = get_product_registry_key(id, L"");
    if (!key.empty()) version = version_from_registry(key);
  }
  // This module's file version stands for its own product only: another product's version comes from that
  // product's records, or it is unknown.
  if (version == VersionQuad() && is_this_product(id)) {
    try {
      const files::file_version own = files::get_version(files::get_module_path(own_module()));
      version.major = own.parts[0];
      version.minor = own.parts[1];
      version.build = own.parts[2];
      version.revision = own.parts[3];
    } catch (const std::exception& e) {
      log::Warning(site(189), e, "Could not read this module's version");
    }
    log::Info(site(191), L"Backup version from exe: {}", format_version(version));
  }
  return version;
}

std::wstring format_version(const VersionQuad& version) {
  return FormatVersionQuad(std::uint64_t(version.major) << 48 | std::uint64_t(version.minor) << 32 |
                           std::uint64_t(version.build) << 16 | version.revision);
}

DWORD set_package_ids(const std::wstring& id, const std::wstring& package, const std::optional<std::wstring>& pid,
                      const std::optional<std::wstring>& puid, const std::optional<std::wstring>& skup) {
  const std::wstring path = get_product_lumic_ini_path(id);
  const std::wstring section = L"package." + package;
  const struct {
    const std::optional<std::wstring>& value;
    const wchar_t* key;
    const char* failure;
  } writes[] = {
      {pid, L"pid", "set pid FAILED!"}, {puid, L"puid", "set puid FAILED!"}, {skup, L"skup", "set skup FAILED!"}};
  for (const auto& write : writes) {
    if (!write.value) continue;
    if (!ini_SetString(path, section, write.key, *write.value)) {
      const DWORD error = GetLastError();
      log::Error(site(208), write.failure);
      return error;
    }
  }
  return 0;
}

}  // namespace plx::lumic
