#include "packages/setup_state/identity/installation_identity.h"

#include <fmt/xchar.h>

#include "base/files/folders/folders.h"
#include "base/ini/ini_values.h"
#include "framework/strings/hex.h"
#include "packages/setup_state/identity/install_markers.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/setup_state/state.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/registry/registry.h"
#include "products/identity/this_product.h"
#include "products/lumic/lumic_paths.h"
#include "products/lumic/product_records.h"
#include "products/lumic/volatile_state.h"
#include "settings/product_paths/product_paths.h"
#include "system/hardware/midex.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

using plx::branding::Brand;
using plx::branding::GetThisProduct;

bool framework_enabled() { return GetThisProduct().lumic_enabled; }

bool this_module_is_the_suite() { return GetThisProduct().product == plx::branding::Product::suite; }

std::wstring persistent_data_folder() {
  try {
    return PersistentDataFolder();
  } catch (const std::exception&) {
    return {};
  }
}

bool edition_21_or_22() {
  const std::int32_t edition = GetInstalledEdition();
  return edition == 21 || edition == 22;
}

}  // namespace

std::wstring MachineIdText() {
  std::uint8_t digests[32] = {};
  if (plx::utils::ComputeMidex(1, nullptr, digests, nullptr) != 0) return {};
  return plx::strings::BytesToHexW(digests, sizeof(digests), false, L"");
}

bool InstallationIdentity::Load() {
  *this = InstallationIdentity();
  machine_id = MachineIdText();
  const auto& self = GetThisProduct();
  if (framework_enabled()) {
    const std::wstring& id = self.product_id;
    const std::wstring ini = plx::lumic::get_product_lumic_ini_path(id);
    program_folder = plx::lumic::get_product_install_dir(id);
    setup_folder = program_folder;
    installation_guid = plx::ini::read_string(ini, id, L"install_guid", L"");
    cookie = plx::ini::read_string(ini, id, L"cookie", L"");
    psh = plx::ini::read_string(ini, id, L"psh", L"");
    ga_cid = plx::ini::read_string(ini, id, L"gacid", L"");
    edition = real_edition = plx::lumic::get_product_edition(id);
    sub_edition = plx::ini::read_string(ini, id + L".product", L"SubEdition", L"");
    reboot_pending = plx::lumic::is_volatile_flag_set(id, L"");
    // The GUID that outlives reinstallations lives in the persistent-storage key in this mode too.
    persistent_guid = SetupIni().persistent_guid;
    return true;
  }
  State state;
  const bool loaded = state.Load();
  persistent_guid = state.setup_ini.persistent_guid;
  reboot_pending = MarkerExists(persistent_data_folder(), kRebootMarker);
  if (!loaded) return false;
  const SetupIni& ini = state.setup_ini;
  program_folder = state.program_folder;
  setup_folder = state.setup_folder;
  installation_guid = ini.guid;
  cookie = ini.cookie;
  psh = ini.psh;
  ga_cid = ini.ga_cid;
  previous_editions = ini.previous_editions;
  sub_edition = ini.sub_edition;
  edition = ini.edition;
  real_edition = ini.real_edition != -1 ? ini.real_edition : ini.edition;
  reboot_pending = MarkerExists(setup_folder, kRebootMarker);
  zud_reboot_pending = MarkerExists(setup_folder, kZudRebootMarker);
  firewall_reboot_pending = MarkerExists(setup_folder, kFirewallRebootMarker);
  delayed_installation = ini.delayed_needed;
  return true;
}

std::int32_t GetInstalledEdition() {
  if (framework_enabled()) return plx::lumic::get_product_edition(GetThisProduct().product_id);
  State state;  // the edition alone: no identity, fingerprint or markers
  return state.Load() ? state.setup_ini.edition : -1;
}

bool IsVpnSuiteProduct() {
  if (this_module_is_the_suite()) {
    return plx::lumic::is_product_group_installed(GetThisProduct().product_id, L"vpn_pack");
  }
  return GetThisProduct().brand == Brand::dorad && edition_21_or_22();
}

bool IsZoltSuiteProduct() {
  if (this_module_is_the_suite()) {
    return plx::lumic::is_product_group_installed(GetThisProduct().product_id, L"zolt_pack");
  }
  return GetThisProduct().brand == Brand::yelda || (GetThisProduct().brand == Brand::dorad && edition_21_or_22());
}

bool IsZyrdSuiteProduct() {
  if (this_module_is_the_suite()) {
    return plx::lumic::is_product_group_installed(GetThisProduct().product_id, L"zyrd_pack");
  }
  return GetThisProduct().brand == Brand::yelda || (GetThisProduct().brand == Brand::dorad && edition_21_or_22());
}

std::int32_t ProductTypeToProductCode(std::uint32_t edition) {
  if (this_module_is_the_suite() && GetThisProduct().brand == Brand::dorad) return 245;
  switch (edition) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 12: return 130;
    case 14: return 185;
    case 15: return 70;
    case 16: return 71;
    case 17: return 75;
    case 18: return 86;
    case 19: return 5;
    case 20: return 168;
    case 21: return 161;
    case 22: return 162;
    case 23: return 193;
    case 24: return 195;
    case 25: return 196;
    case 33: return 194;
    default: return edition >= 26 && edition <= 32 ? 207 : -1;
  }
}

bool GetProgramVersions(std::uint32_t* installed, std::uint32_t* running) {
  const auto& self = GetThisProduct();
  if (self.product != plx::branding::Product::av || framework_enabled()) {
    if (installed) *installed = plx::lumic::get_product_info_version(self.product_id).Pack();
    if (running) *running = plx::lumic::get_product_version(self.product_id).Pack();
    return true;
  }
  State state;
  if (!state.Load()) {
    if (installed) *installed = 0;
    if (running) *running = 0;
    return true;
  }
  const auto program = state.setup_ini.parts.find(L"program");
  const std::uint32_t version =
      program == state.setup_ini.parts.end() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(program->second.current.version);
  if (installed) *installed = version;
  if (running) {
    DWORD value = 0;
    const std::wstring key = ProductRegistrySubkey() + L"\\Volatile";
    *running = plx::registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"RunningVersion", value) ? value : version;
  }
  return true;
}

std::wstring FormatVpsVersion(std::uint32_t version) {
  return fmt::format(L"{:06x}-{:x}", version >> 8, version & 0xFF);
}

bool IsGroupInstalledOnMachine(const std::wstring& group) {
  if (framework_enabled()) {
    const std::wstring& id =
        group == L"vps_defs_boot" ? plx::branding::GetThisDefinitionsProductId() : GetThisProduct().product_id;
    return plx::lumic::is_product_group_installed(id, group);
  }
  State state;
  return state.Load() && state.setup_ini.IsGroupInstalled(group);
}

std::wstring HxbDataFolder() {
  return fmt::format(L"{}\\{}\\{}", plx::files::get_known_folder_path(FOLDERID_ProgramData),
                     GetThisProduct().company_name, L"HXBrowser");
}

std::wstring TabsweepRegistryKey() {
  return fmt::format(L"{}\\{} {}", ProductRegistryRoot(), GetThisProduct().short_company_name, L"Tabsweep");
}

}  // namespace plx::mervik
