#include "offers/products/google_chrome.h"

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "offers/products/registry_reads.h"
#include "products/identity/partner_codes.h"
#include "products/identity/this_product.h"
#include "system/shell/shell_exec.h"

namespace plx::offering {

namespace {

const log::LogSite kSite("chrome", "7C4A19E2", __LINE__);

constexpr const wchar_t* kClientState = L"SOFTWARE\\Google\\Update\\ClientState\\{8A69D345-D564-463C-AFF1-A69D9E530F96}";
constexpr const wchar_t* kLaunchCommand = L"LastInstallerSuccessLaunchCmdLine";
const HKEY kRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};

const wchar_t* ReactivationCode() {
  return detail::IsSisterBrand() ? branding::kChromeReactivationXal : branding::kChromeReactivationMain;
}

}  // namespace

namespace detail {

bool IsSisterBrand() {
  try {
    return branding::GetThisBrand() == branding::Brand::xal;
  } catch (const exceptions::detail::base&) {
    return false;  // no identity: the main family
  }
}

bool UpdaterProgress(const wchar_t* key, DWORD* percent) {
  for (const REGSAM view : kViews) {
    if (const auto install = ReadDword(HKEY_LOCAL_MACHINE, key, view, L"InstallProgressPercent")) {
      *percent = 75 + *install * 25 / 100;
      return true;
    }
    if (const auto download = ReadDword(HKEY_LOCAL_MACHINE, key, view, L"DownloadProgressPercent")) {
      *percent = *download * 75 / 100;
      return true;
    }
  }
  return false;
}

}  // namespace detail

GoogleChrome::GoogleChrome(ProductManager* owner) : Product(kId, owner, kSite) {}

std::wstring GoogleChrome::GetBrandCode() const {
  if (!brand_code.empty()) return brand_code;
  const branding::ChromeCodeFamily& f = detail::IsSisterBrand() ? branding::kChromeCodesXal : branding::kChromeCodesMain;
  const bool windows10 = environment::os_version::is_windows10_build_or_later(0);
  const bool windows8 = environment::os_version::is_windows8_or_later();
  if (install_kind == 1) return windows10 ? f.kind1_windows10 : windows8 ? f.kind1_windows8 : f.kind1_older;
  return windows10 ? f.other_windows10 : windows8 ? f.other_windows8 : f.other_older;
}

bool GoogleChrome::CheckPresence(bool* installed_by_us) {
  for (const HKEY root : kRoots) {
    for (const REGSAM view : kViews) {
      if (!detail::HasValue(root, kClientState, view, kLaunchCommand) &&
          !detail::HasValue(root, kClientState, view, L"UninstallString")) {
        continue;
      }
      if (installed_by_us) {
        const auto brand = detail::ReadText(root, kClientState, view, L"brand");
        *installed_by_us = brand && branding::PartnerBrandCodeSet().contains(*brand);
      }
      log::Debug(kSite, "CheckPresence returned true");
      return true;
    }
  }
  log::Debug(kSite, "CheckPresence returned false");
  return false;
}

bool GoogleChrome::CheckInstall(DWORD* reasons_out, const OfferRunner& runner) {
  return Check(L"CheckInstall", L"-checkChrome -elevated", reasons_out, runner);
}

bool GoogleChrome::CheckTry(DWORD* reasons_out, const OfferRunner& runner) {
  return Check(L"CheckTry", L"-checkChromeReactivation -elevated -bc=" + GetBrandCode(), reasons_out, runner);
}

bool GoogleChrome::Install(DWORD* exit_code, const OfferRunner& runner) {
  std::wstring arguments = L"-installChrome -bc=" + GetBrandCode();
  if (state == 2) arguments += L" -default";
  if (const std::wstring config = ConfigDefForTool(); !config.empty()) arguments += L" /config_def:\"" + config + L"\"";
  return RunInstall(arguments, exit_code, runner);
}

bool GoogleChrome::ConfirmTry(DWORD* exit_code, const OfferRunner& runner) {
  brand_code = ReactivationCode();
  DWORD code = 0;
  const bool started = RunTool(L"ConfirmTry", L"-setReactivation -elevated -bc=" + brand_code, code, runner);
  if (exit_code) *exit_code = code;
  return started && code == 0;
}

bool GoogleChrome::GetInstallProgress(DWORD* percent) { return detail::UpdaterProgress(kClientState, percent); }

bool GoogleChrome::Launch(const std::wstring& arguments, const OfferRunner& runner) {
  for (const HKEY root : kRoots) {
    for (const REGSAM view : kViews) {
      const auto command = detail::ReadText(root, kClientState, view, kLaunchCommand);
      if (!command) continue;
      if (root == HKEY_LOCAL_MACHINE) return runner(*command, arguments, nullptr);
      // The user can write this key: what it names never gets the engine's token.
      const HRESULT result = systools::ShellExecuteThroughDesktop(*command, arguments, L"", L"open");
      if (FAILED(result)) log::Warning(kSite, L"Launch of '{}' through the shell failed: 0x{:08X}", *command,
                                       static_cast<std::uint32_t>(result));
      return SUCCEEDED(result);
    }
  }
  return false;
}

}  // namespace plx::offering
