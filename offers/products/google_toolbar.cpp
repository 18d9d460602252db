#include "offers/products/google_toolbar.h"

#include "offers/products/google_chrome.h"
#include "offers/products/registry_reads.h"
#include "products/identity/partner_codes.h"

namespace plx::offering {

namespace {

const log::LogSite kSite("toolbar", "3D81F0B6", __LINE__);

constexpr const wchar_t* kStateKey =
    L"Software\\Google\\Update\\ClientState\\{F69EABDD-A4BB-4555-BE7E-1EA5F59BBA24}\\CurrentState";
constexpr const wchar_t* kExplorerPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

std::wstring FamilyCode() { return detail::IsSisterBrand() ? branding::kToolbarCodeXal : branding::kToolbarCodeMain; }

}  // namespace

GoogleToolbar::GoogleToolbar(ProductManager* owner) : Product(kId, owner, kSite) {}

std::wstring GoogleToolbar::GetBrandCode() const { return brand_code.empty() ? FamilyCode() : brand_code; }

bool GoogleToolbar::CheckInstall(DWORD* reasons_out, const OfferRunner& runner) {
  return Check(L"CheckInstall", L"-checkGToolbar -elevated", reasons_out, runner);
}

bool GoogleToolbar::Install(DWORD* exit_code, const OfferRunner& runner) {
  const std::wstring code = FamilyCode();
  return RunInstall(L"-installGToolbar -bc=" + code + L" -bc=" + code, exit_code, runner);
}

bool GoogleToolbar::GetInstallProgress(DWORD* percent) { return detail::UpdaterProgress(kStateKey, percent); }

bool GoogleToolbar::Launch(const std::wstring& arguments, const OfferRunner& runner) {
  auto path = detail::ReadText(HKEY_LOCAL_MACHINE, kExplorerPath, KEY_WOW64_32KEY, L"");
  if (!path) path = detail::ReadText(HKEY_LOCAL_MACHINE, kExplorerPath, KEY_WOW64_64KEY, L"");
  return path && runner(*path, arguments, nullptr);
}

}  // namespace plx::offering
