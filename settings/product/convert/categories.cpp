#include "settings/product/convert/categories.h"

#include "base/log/front_end.h"
#include "products/identity/this_product.h"
#include "settings/store_paths/settings_ini_name.h"

namespace plx::projects::dorad::settings_convert {

namespace {

log::LogSite site(int line) { return log::LogSite("settingconv", "5E771C0A", line); }

std::map<std::uint32_t, CategoryInfo> BuildCategories() {
  const struct {
    std::uint32_t bit;
    const wchar_t* name;
    std::wstring files;
  } rows[] = {
      {0x1, L"Scan_Tasks", ::GetSettingsIniName()},
      {0x2, L"FileSystemShield", L"FileSystemShield.ini"},
      {0x4, L"EmailShield", L"EmailShield.ini"},
      {0x8, L"WebShield", L"WebShield.ini"},
      {0x10, L"P2PShield", L"P2PShield.ini"},
      {0x20, L"IMShield", L"IMShield.ini"},
      {0x40, L"NetworkShield", L"NetworkShield.ini"},
      {0x80, L"ScriptShield", L"ScriptShield.ini"},
      {0x100, L"BehaviorShield", L"BehaviorShield.ini"},
      {0x200, L"AntiSpamShield", L"AntiSpamShield.ini:Spamconf\\approvedsenders:Spamconf\\blockedsenders"},
      {0x400, L"ZizavureDezedi", L"ZizavureDezedi.ini"},
      {0x800, L"SharepointShield", L"SharepointShield.ini"},
      {0x1000, L"SiteBlocking", L"WebShield.ini"},
      {0x2000, L"Sandbox", L"zud_lconfig.xml"},
      {0x4000, L"Firewall", L"fw\\config.xml:fw\\macaddr.db:fw\\networks.xml:fw\\ports.xml:fw\\rules.xml"},
      {0x8000, L"Passwords", L"plxResp.dat"},
      {0x20000, L"GlobalExclusions", L"exclusions.ini"},
      {0x40000, L"AntiRansomwareShield", L"AntiRansomwareShield.ini"},
      {0x80000, L"BrowserProtectionShield", L"BrowserProtection.ini"},
      {0x100000, L"Proxy", L"tmp_proxy.ini"},
      {0x200000, L"IDP", L"IDP.ini"},
      {0x400000, L"SDS", L"\\datascan.json.USRDIR:\\datascan_processes.json.USRDIR"},
      {0x800000, L"Morphisec", L""},
      {0x1000000, L"SecureDnsShield", L"SecureDnsShield.ini"},
      {0x2000000, L"DND", L"gaming_mode\\ddowignorelist.json"},
      {0x4000000, L"StreamFilter", L"StreamFilter.ini"},
      {0x8000000, L"RemoteAccessShield", L"RemoteAccessShield.ini"},
      {0x10000000, L"External", L"z4_vpn.ini:z4_cleanup.ini:z4_du.ini"},
      {0x20000000, L"Backup", L"Backup.ini"},
      {0x40000000, L"UserCfg", L"usercfg.ini"},
  };
  std::map<std::uint32_t, CategoryInfo> table;
  for (const auto& row : rows) table.emplace(row.bit, CategoryInfo{row.name, ParseConfigList(row.files)});
  return table;
}

std::map<ConfigInfo, ConfigInfo> BuildDefaultCopies() {
  std::map<ConfigInfo, ConfigInfo> table;
  table.emplace(ConfigInfo{::GetSettingsIniName(), L""},
                branding::GetThisProduct().lumic_enabled ? ConfigInfo{L"settings.ori", L""}
                                                         : ConfigInfo{L"Setup\\settings.ori", k_program_folder_kind});
  for (const wchar_t* name : {L"config", L"macaddr", L"networks", L"ports", L"rules", L"templates"}) {
    const std::wstring base = std::wstring(L"fw\\") + name;
    const wchar_t* extension = std::wstring_view(name) == L"macaddr" ? L".db" : L".xml";
    table.emplace(ConfigInfo{base + extension, L""}, ConfigInfo{base + L".ori", L""});
  }
  return table;
}

}  // namespace

ConfigInfos ParseConfigList(const std::wstring& text) {
  ConfigInfos configs;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(L':', start), text.size());
    const std::wstring piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t dot = piece.rfind(L'.');
    if (dot != std::wstring::npos && dot + 1 < piece.size()) {
      const std::wstring kind = piece.substr(dot + 1);
      if (kind == k_user_folder_kind || kind == k_program_folder_kind) {
        configs.push_back({piece.substr(0, dot), kind});
        continue;
      }
    }
    configs.push_back({piece, L""});
  }
  return configs;
}

const std::map<std::uint32_t, CategoryInfo>& GetCategories() {
  static const std::map<std::uint32_t, CategoryInfo> table = BuildCategories();
  return table;
}

std::wstring GetCategoryName(std::uint32_t category) {
  const auto& table = GetCategories();
  const auto found = table.find(category);
  return found == table.end() ? std::wstring() : found->second.name;
}

ConfigInfos GetCategoryConfigs(std::uint32_t category) {
  const auto& table = GetCategories();
  const auto found = table.find(category);
  if (found == table.end()) {
    log::Error(site(__LINE__), "Failed to find configs for given category ({})", category);
    return {};
  }
  return found->second.configs;
}

const std::map<ConfigInfo, ConfigInfo>& GetDefaultCopies() {
  static const std::map<ConfigInfo, ConfigInfo> table = BuildDefaultCopies();
  return table;
}

}  // namespace plx::projects::dorad::settings_convert
