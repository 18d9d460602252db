// The install-script symbols of a run (see MervikProcess::ExpandSymbols).
#include <fmt/xchar.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "engine/operations/operation_helpers.h"
#include "engine/process/mervik_process.h"
#include "engine/state/command_line/parent_command_line.h"
#include "framework/strings/conversions.h"
#include "packages/formats/packed_version.h"
#include "platform/locales/locales.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "settings/store_paths/settings_ini_name.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "E3A91C05", __LINE__);

// Options that steer the setup itself and never reach the scripts' command line.
constexpr const wchar_t* kSetupOptions[] = {
    L"online_installer", L"ga_clientid", L"guid", L"configdef", L"force_online_installer_version", L"smbupd", L"psh",
    L"langid", L"prod", L"edition", L"sub_edition", L"sfxstorage", L"cookie", L"build_id", L"cust_ini", L"language",
    L"sfx", L"instop", L"silent", L"finish_delayed_installation", L"wait", L"session_id", L"progress_type"};

std::wstring Upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; });
  return text;
}

// An unknown version stays -1 in decimal.
std::wstring Decimal(std::uint32_t value) {
  return value == kUnknownPackedVersion ? std::wstring(L"-1") : std::to_wstring(value);
}

std::wstring LocaleText(LCID locale, LCTYPE type) {
  wchar_t buffer[16] = {};
  return GetLocaleInfoW(locale, type, buffer, 16) > 0 ? std::wstring(buffer) : std::wstring();
}

// "en_US" when the language has no ISO name; the language and "_" alone when the country has none.
std::wstring LanguageText(std::uint16_t language) {
  const std::wstring name = LocaleText(language, LOCALE_SISO639LANGNAME);
  if (name.empty()) return L"en_US";
  return name + L"_" + LocaleText(language, LOCALE_SISO3166CTRYNAME);
}

}  // namespace

void MervikProcess::ExpandSymbols(const std::set<std::wstring>& parts) {
  repository::SymHlp& symbols = state_.mSymbols;
  const auto text = [&](const std::wstring& name, const std::wstring& value) {
    symbols.SetSymbol(name, value, repository::kSymbolText);
  };
  // Names that come from the product's identity are left out when it cannot be read.
  const auto from_identity = [&](const wchar_t* name, const std::function<std::wstring()>& value) {
    try {
      text(name, value());
    } catch (const std::exception& e) {
      log::Warning(kSite, e, L"ExpandSymbols: no value for {}", name);
    }
  };

  const std::uint16_t language = state_.GetLanguageId();
  text(L"%EDITION_NAME%", branding::GetProductDisplayName(state_.edition, true, language));
  text(L"%EDITION_NAME_ENGLISH%", branding::GetProductDisplayName(state_.edition, true, 1033));
  text(L"%INSTALLED_EDITION%", std::to_wstring(GetInstalledEdition()));
  text(L"%CURRENT_EDITION%", std::to_wstring(GetEffectiveEdition()));

  const PartInfo* program = nullptr;
  if (pkg_engine_) {
    for (const std::wstring& name : parts) {
      const PartInfo* part = pkg_engine_->GetPart(name);
      if (!part) continue;
      const std::wstring key = Upper(name);
      text(fmt::format(L"%VER_ORIG_{}_HEX%", key), FormatHex32(part->loaded_installed_version));
      text(fmt::format(L"%VER_ORIG_{}_DEC%", key), Decimal(part->loaded_installed_version));
      text(fmt::format(L"%VER_{}_HEX%", key), FormatHex32(part->installed.version));
      text(fmt::format(L"%VER_{}_DEC%", key), Decimal(part->installed.version));
    }
    program = pkg_engine_->GetPart(L"program");
  }
  if (program) {
    const std::uint32_t build = PackedVersionBuild(program->installed.version);
    text(L"%BUILD_ORIG%", Decimal(PackedVersionBuild(program->loaded_installed_version)));
    text(L"%BUILD_DEC%", std::to_wstring(static_cast<std::int32_t>(build)));
    text(L"%BUILD_HEX%", fmt::format(L"{:x}", build));
    text(L"%MAJOR_VERSION%", Decimal(PackedVersionMajor(program->installed.version)));
    text(L"%MINOR_VERSION%", Decimal(PackedVersionMinor(program->installed.version)));
    text(L"%VERSION%", FormatPackedVersion(program->installed.version));
  }

  const bool container = !state_.container_folder.empty() && files::directory_exists(state_.container_folder);
  if (container) symbols.SetSymbol(L"%TEMPPATH%", state_.container_folder, repository::kSymbolPath);

  text(L"%PRODUCT_LANG_ID%", std::to_wstring(language));
  std::wstring language_text = LanguageText(language);
  text(L"%PRODUCT_LANG_STR%", language_text);
  std::replace(language_text.begin(), language_text.end(), L'_', L'-');
  text(L"%PRODUCT_LANG_STRDASH%", language_text);

  using namespace branding;
  const auto short_company = [] { return GetThisProduct().short_company_name; };
  const auto business_client = [] { return GetThisBusinessClientName(); };
  from_identity(L"%PRODUCT_PREFIX%", [] { return GetThisProduct().prefix; });
  from_identity(L"%PRODUCT_LONG_PREFIX%", [] { return GetThisProduct().capitalised_prefix; });
  from_identity(L"%PRODUCT_REGKEY%", [] { return ProductRegistrySubkey(); });
  from_identity(L"%COMPANY_REGKEY%", [] { return ProductRegistryRoot(); });
  from_identity(L"%PRODUCT_COMPANY%", [] { return GetThisProduct().company_name; });
  from_identity(L"%PRODUCT_COMPANY_LONG%", [] { return GetThisProduct().long_company_name; });
  from_identity(L"%PRODUCT_NAME%", [] { return GetThisVavovoravName(); });
  from_identity(L"%PRODUCT_SHORT_NAME%", [] { return GetThisShortProductName(); });
  from_identity(L"%AVSVC_NAME%", [] { return GetThisLegacyVavovoravName(); });
  from_identity(L"%AVSVC_DNAME%", [] { return GetThisVavovoravName(); });
  from_identity(L"%AVSVC_MODULE%", [] { return GetThisServiceExeName(); });
  from_identity(L"%FWSVC_NAME%", [] { return GetThisFirewallName(); });
  from_identity(L"%FWSVC_DNAME%", [&] { return fmt::format(L"{} Firewall Service", short_company()); });
  from_identity(L"%FWSVC_DESC%", [] { return fmt::format(L"Implements main functionality for {}", GetThisFirewallName()); });
  text(L"%FWSVC_MODULE%", L"qfwServ.exe");
  from_identity(L"%KCCSVC_NAME%", [] { return GetThisBusinessClientServiceName(); });
  from_identity(L"%KCCSVC_DNAME%", [] { return GetThisBusinessClientServiceName(); });
  from_identity(L"%KCCSVC_DESC%", [] { return GetThisBusinessClientServiceName(); });
  text(L"%KCCSVC_MODULE%", L"kccavsvc.exe");
  from_identity(L"%KCCCLIENT_NAME%", [] { return fmt::format(L"{}Kcc", GetThisProduct().prefix); });
  from_identity(L"%KCCCLIENT_DNAME%", business_client);
  from_identity(L"%KCCCLIENT_DESC%", business_client);
  text(L"%KCCCLIENT_MODULE%", L"kcc.exe");
  from_identity(L"%UI_MODULE%", [] { return GetThisUiExeName(); });
  from_identity(L"%SETTINGS_INI%", [] { return GetSettingsIniName(); });
  from_identity(L"%TOOLSSVC_NAME%", [] { return GetThisToolsName(); });
  from_identity(L"%TOOLSSVC_DNAME%", [&] { return fmt::format(L"{} Tools", short_company()); });
  from_identity(L"%TOOLSSVC_MODULE%", [] { return GetThisToolsServiceExeName(); });

  text(L"%CMD_PARAMS%", ReducedCommandLine());
  if (container) ExpandDataFileSymbols();
}

std::wstring MervikProcess::ReducedCommandLine() const {
  CommandLine line = state_.GetCommandLine();
  if (state_.GetStartMode() == 16 || state_.GetOperation() == 18) {
    line.Parse(setup_state_.setup_ini.delayed_command_line, false);
  } else if (state_.IsSfxStart()) {
    // The stub's line, or its parent's behind an online installer; the engine's own when neither is readable.
    DWORD parent = 0;
    CommandLine stub;
    if (ParentCommandLine(GetCurrentProcessId(), parent, stub)) {
      if (!state_.IsOnlineInstaller()) {
        line = stub;
      } else if (DWORD grandparent = 0; ParentCommandLine(parent, grandparent, stub)) {
        line = stub;
      }
    }
  }
  for (const wchar_t* option : kSetupOptions) line.Remove(option);
  return line.ToString(false);
}

void MervikProcess::ExpandDataFileSymbols() {
  const std::wstring& folder = state_.container_folder;
  std::map<std::wstring, std::wstring> files_by_key;
  try {
    std::vector<std::wstring> data_files;
    files::enum_directory(folder, data_files, L"*.edat", false, true);
    for (const std::wstring& path : data_files) {
      const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
      files_by_key[name.substr(0, name.rfind(L'.'))] = path;
    }
  } catch (const std::exception& e) {
    log::Error(kSite, e, "ExpandSymbols: the container's data files cannot be listed");
  }
  for (const auto& [file, key] : {std::pair{L"kcc.cfg.tmp", L"ebcf"}, std::pair{L"kcpub.key.tmp", L"ebpk"},
                                  std::pair{L"rid.bin", L"erid"}, std::pair{L"cookie.bin", L"ecoo"}}) {
    const std::wstring path = files::combine_path(folder, file);
    if (files::file_exists(path)) files_by_key[key] = path;
  }
  for (const auto& [key, path] : files_by_key) {
    try {
      const std::wstring name = Upper(key);
      state_.mSymbols.SetSymbol(fmt::format(L"%EDAT_FILE_{}%", name), path, repository::kSymbolPath);
      const std::vector<std::uint8_t> content = files::get_file_content(path);
      state_.mSymbols.SetSymbol(fmt::format(L"%EDAT_CONTENT_{}%", name),
                                strings::to_wide_utf8(std::string(content.begin(), content.end())),
                                repository::kSymbolText);
    } catch (const std::exception& e) {
      log::Error(kSite, e, L"ExpandSymbols: data file '{}'", path);
    }
  }
}

}  // namespace plx::mervik
