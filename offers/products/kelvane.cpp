#include "offers/products/kelvane.h"

#include "base/files/directories/directories.h"
#include "framework/exceptions/exceptions.h"
#include "offers/products/registry_reads.h"
#include "products/identity/partner_codes.h"
#include "script/command_line/command_line.h"
#include "settings/product_paths/product_paths.h"

namespace plx::offering {

namespace {

const log::LogSite kSite("jzq", "9A06E4D1", __LINE__);

std::wstring ToolOptions(const mervik::CommandLine& line) { return line.ToString(false); }

}  // namespace

Kelvane::Kelvane(ProductManager* owner) : Product(kId, owner, kSite) {}

std::wstring Kelvane::GetBrandCode() const { return brand_code.empty() ? branding::kKelvaneCode : brand_code; }

bool Kelvane::CheckPresence(bool* installed_by_us) {
  bool present = false;
  try {
    const std::wstring key = ::ProductRegistryRoot() + L"\\Browser";
    auto folder = detail::ReadText(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, L"ProgramFolder");
    if (!folder) folder = detail::ReadText(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, L"ProgramFolder");
    present = folder && !folder->empty() && files::directory_exists(*folder);
  } catch (const exceptions::detail::base&) {
    present = false;  // no registry name of the product: no record to read
  }
  if (present && installed_by_us) *installed_by_us = false;
  log::Debug(kSite, "CheckPresence returned {}", present ? "true" : "false");
  return present;
}

bool Kelvane::CheckInstall(DWORD* reasons_out, const OfferRunner& runner) {
  mervik::CommandLine line;
  line.SetProgramPath(ToolPath());
  line.GetOrAddString(L"check_kelvane");
  return Check(L"CheckInstall", ToolOptions(line), reasons_out, runner);
}

bool Kelvane::Install(DWORD* exit_code, const OfferRunner& runner) {
  mervik::CommandLine line;
  line.SetProgramPath(ToolPath());
  line.GetOrAddString(L"install_kelvane");
  line.GetOrAddString(L"brandcode") = GetBrandCode();
  if (state == 2) line.GetOrAddString(L"default");
  if (!additional_arguments.empty()) line.GetOrAddString(L"cmd") = additional_arguments;
  if (const std::wstring config = ConfigDefForTool(); !config.empty()) line.GetOrAddString(L"config_def") = config;
  return RunInstall(ToolOptions(line), exit_code, runner);
}

}  // namespace plx::offering
